/*
 * Two widgets that show who is signed in. Neither keeps a copy of the name: rebuild() reads it
 * again and shows, hides or rewords child widgets made once in the constructor. The identity
 * widget rebuilds at construction and at each show event, while the greeting rebuilds at
 * construction and again after the name refresh it starts. Both take their text size from the
 * width of the top-level frame, so the same name can appear larger in a wide window.
 */
#include "main/account_identity_widget.h"

#include "base/async.h"
#include "base/stale_guard.h"
#include "main/app_theme.h"
#include "store/preferences.h"
#include "sync/account_sync.h"
#include "widgets/zelvane_text_widget.h"
#include "widgets/text_color.h"

#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>

namespace {
bool tokenStored()
{
    // The preferences must be open before the key is read, hence the order. A missing token and an
    // empty one both count as signed out.
    return zelvanePrefsOpen() && !hueGetString(kZelvaneSyncTokenKey).value_or(QString()).isEmpty();
}

// The width of the screen the widget shows on: its top-level frame.
int screenWidthOf(const QWidget *widget)
{
    // Climbs until a window or a widget without a parent. Before the widget is placed in its
    // window this measures only the part built so far, so a size taken from it can change later.
    const QWidget *top = widget;
    while (top->parentWidget() && !top->isWindow())
        top = top->parentWidget();
    return top->width();
}

// The pointer is passed by value so the coroutine holds its own copy across the wait. The greeting
// may be gone when the refresh ends, which is why the guard is set up before the wait and asked
// after it.
QCoro::Task<> refreshName(QPointer<ZelvaneAccountGreeting> greeting)
{
    const StaleGuard guard(greeting);
    co_await zelvaneRefreshAccountName();
    if (!guard.moved())
        greeting->rebuild();
}
} // namespace

int zelvaneAccountNamePixelSize(int screenWidth) { return screenWidth >= 600 ? 20 : 16; }

ZelvaneAccountIdentity::ZelvaneAccountIdentity(std::function<void()> onConnect, bool centered, bool nameOnly,
                                               QWidget *parent)
    : QWidget(parent), m_onConnect(std::move(onConnect)), m_centered(centered), m_nameOnly(nameOnly)
{
    setObjectName(QStringLiteral("zelvaneAccountIdentity"));
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    m_name = new ZelvaneText(QString(), {}, this);
    m_name->setObjectName(QStringLiteral("accountIdentityName"));
    // A name is outside text: characters such as < and & are shown as they are and not read as
    // markup.
    m_name->setTextFormat(Qt::PlainText);
    m_name->setWordWrap(true);
    m_name->setMaxLines(2);
    m_name->setOverflow(ZelvaneText::Overflow::Ellipsis);
    m_name->setAlignment(centered ? Qt::AlignHCenter : Qt::AlignLeft);
    m_name->setContentsMargins(0, 5, 0, 0);
    column->addWidget(m_name);

    m_connect = new QPushButton(QStringLiteral("Compte Zelvane à connecter"), this);
    m_connect->setObjectName(QStringLiteral("accountIdentityConnect"));
    m_connect->setFlat(true);
    m_connect->setCursor(Qt::PointingHandCursor);
    m_connect->setMinimumHeight(36);
    connect(m_connect, &QPushButton::clicked, this, [this] {
        if (m_onConnect)
            m_onConnect();
    });
    column->addWidget(m_connect, 0, centered ? Qt::AlignHCenter : Qt::AlignLeft);
    // Last, because it touches both `m_name` and `m_connect`.
    rebuild();
}

void ZelvaneAccountIdentity::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    // By now the widget normally sits in its window, so the text size follows the real width, and
    // an account change made while it was hidden shows up.
    rebuild();
}

void ZelvaneAccountIdentity::rebuild()
{
    const std::optional<QString> firstName = zelvaneAccountFirstName();
    if (!firstName) {
        m_name->hide();
        // The label is only hidden and keeps its former text, so shownText() has to ask what is
        // hidden and not what is empty.
        m_connect->setVisible(!tokenStored());
        return;
    }
    m_connect->hide();
    ZelvaneText *name = m_name;
    // For the name Ana this gives "Ana" alone, or "Hello Zelvane Ana !" in the other form.
    if (m_nameOnly) {
        name->setComposite(false);
        name->setSourceText(*firstName);
    } else {
        name->setComposite(true);
        name->setSourceText(QStringLiteral("Hello Zelvane ") + *firstName + QStringLiteral(" !"));
    }
    QFont font(kZelvaneFontFamily);
    font.setPixelSize(zelvaneAccountNamePixelSize(screenWidthOf(this)));
    font.setWeight(QFont::DemiBold);
    m_name->setFont(font);
    zelvaneSetTextColor(m_name, QColor(255, 255, 255, 179));
    m_name->show();
}

QString ZelvaneAccountIdentity::shownText() const
{
    // isHidden() tells only of this label's own state. isVisible() would also be false while a
    // parent is not shown yet, and the text would come back empty.
    if (!m_name->isHidden())
        return m_name->text();
    if (!m_connect->isHidden())
        return m_connect->text();
    return QString();
}

ZelvaneAccountGreeting::ZelvaneAccountGreeting(QWidget *parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("zelvaneAccountGreeting"));
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 6, 0, 0);
    m_label = new ZelvaneText(QString(), {}, this);
    m_label->setComposite(true);
    m_label->setObjectName(QStringLiteral("accountGreeting"));
    column->addWidget(m_label);
    rebuild();
    // Comes after rebuild(), so a name already known shows at once and the refresh only updates
    // it.
    zelvaneSpawn(refreshName(this), "compte : prénom");
}

void ZelvaneAccountGreeting::rebuild()
{
    const std::optional<QString> firstName = zelvaneAccountFirstName();
    m_label->setVisible(firstName.has_value());
    if (!firstName)
        return;
    m_label->setSourceText(QStringLiteral("Hello Zelvane ") + *firstName + QStringLiteral(" !"));
    QFont font(kZelvaneFontFamily);
    font.setPixelSize(screenWidthOf(this) >= 600 ? 24 : 18);
    font.setWeight(QFont::Bold);
    m_label->setFont(font);
    // fromRgb gives an opaque colour, so the value needs no alpha byte.
    zelvaneSetTextColor(m_label, QColor::fromRgb(0x18FFFF));
}

QString ZelvaneAccountGreeting::shownText() const { return m_label->isHidden() ? QString() : m_label->text(); }
