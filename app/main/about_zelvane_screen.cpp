/*
 * Builds the whole page in one constructor: a scrolling frame holds a column, and the column holds
 * a dark rounded card, a second slogan and the home buttons. A click on the card's surface, its
 * texts or its picture reaches the card, whose `onTap` leads to goHomeAction(); links and buttons
 * take their own clicks. Both round buttons lead to goBack(), which pops the page from its
 * navigator if it can and otherwise falls back to goHomeAction(). That method in turn prefers the
 * `onHome` callback given at construction, so an empty callback is allowed.
 */
#include "main/about_zelvane_screen.h"

#include "base/app_title.h"
#include "localization/text_ids.h"
#include "main/home_controls_widget.h"
#include "main/main_routes.h"
#include "main/navigator_widget.h"
#include "main/round_icon_button_widget.h"
#include "main/screen_shell.h"
#include "main/scrolling_screen_frame.h"
#include "main_state/main_navigation.h"
#include "widgets/animated_title_widget.h"
#include "widgets/focus_ring.h"
#include "widgets/lamp_action_widget.h"
#include "widgets/text_color.h"
#include "widgets/zelvane_panel.h"
#include "widgets/zelvane_fonts.h"
#include "widgets/zelvane_pointer_widget.h"
#include "widgets/zelvane_text_widget.h"

#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollArea>
#include <QUrl>
#include <QVBoxLayout>

namespace {
constexpr char16_t kWindowIcon = 0xe30c; // desktop_windows
constexpr char16_t kAppleIcon = 0xe320;  // laptop_mac
// Alpha is the first byte, FF for opaque. QColor::fromRgba keeps it, so a colour written here
// without that byte would be invisible.
constexpr QRgb kCardColor = 0xFF161616;
constexpr QRgb kLinkBlue = 0xFF80D8FF;
const QColor kLightGrey = QColor::fromRgba(0xFFBDBDBD);

// The card: a click on it (not on a link or a button) runs `onTap`.
class AboutCard : public QWidget {
public:
    // May stay empty: the release handler tests it before the call.
    std::function<void()> onTap;
    explicit AboutCard(QWidget *parent = nullptr) : QWidget(parent) { ZelvanePointer::apply(this, true); }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(QPen(QColor(255, 255, 255, 30), 1));
        painter.setBrush(QColor::fromRgba(kCardColor));
        // A 1 wide pen is centred on its path, so the path is pulled in by half a pixel on each
        // side. For a card 300 wide it runs from 0.5 to 299.5 and the stroke fills 0 to 300, with
        // nothing cut off at the edge.
        painter.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 22, 22);
    }
    // Accepting the press makes this widget the mouse grabber, so the matching release arrives
    // here. The default handler would ignore the press and pass it to the parent.
    void mousePressEvent(QMouseEvent *event) override { event->accept(); }
    void mouseReleaseEvent(QMouseEvent *event) override
    {
        // The release must still be inside the card, so dragging out before letting go cancels the
        // click.
        if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()) && onTap)
            onTap();
    }
};

// A link: the host of its address, light blue and underlined; it opens the
// address in the browser.
class AboutLink : public QAbstractButton {
public:
    AboutLink(const QString &url, bool bold, QWidget *parent = nullptr) : QAbstractButton(parent), m_url(url)
    {
        // The address needs its scheme: without one QUrl takes the name for a path, host() is
        // empty and the link shows no text.
        setText(QUrl(url).host());
        setAccessibleName(text());
        setFocusPolicy(Qt::StrongFocus);
        setFont(zelvaneFont(15, bold ? QFont::Bold : QFont::Normal));
        // The size hint is the greatest width; in a tight row the link may shrink, and paintEvent
        // then elides the text.
        setSizePolicy(QSizePolicy::Maximum, QSizePolicy::Fixed);
        ZelvanePointer::apply(this, true);
        // Mouse and keyboard both end in `clicked`, so this is the one place that opens the
        // address.
        connect(this, &QAbstractButton::clicked, this, [this] { hueOpenExternal(m_url); });
    }
    const QString &url() const { return m_url; }
    QSize sizeHint() const override
    {
        const QFontMetrics metrics(font());
        // Leaves 4 free on each side, which gives the focus ring room around the text: a host
        // measuring 120 by 18 asks for 128 by 26.
        return {metrics.horizontalAdvance(text()) + 8, metrics.height() + 8};
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        QFont font = this->font();
        // The underline goes on a copy of the font. Calling setFont() on the widget from its own
        // paint event would ask for another update.
        font.setUnderline(true);
        painter.setFont(font);
        painter.setPen(QColor::fromRgba(kLinkBlue));
        painter.drawText(rect(), Qt::AlignCenter, QFontMetrics(font).elidedText(text(), Qt::ElideRight, width()));
        if (hasFocus()) {
            painter.setRenderHint(QPainter::Antialiasing);
            zelvaneDrawFocusRing(painter, QRectF(rect()).adjusted(1, 1, -1, -1), 6);
        }
    }
    void keyPressEvent(QKeyEvent *event) override
    {
        // Return and Enter become a click here. animateClick() presses at once and releases a
        // moment later, so the address opens at that release and not inside this call. Other keys,
        // Space among them, keep the base class's handling.
        if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
            animateClick();
            return;
        }
        QAbstractButton::keyPressEvent(event);
    }

private:
    QString m_url;
};

// Makes one of the card's text labels, owned by `parent`; the caller still names it and adds it to
// a layout. `centred` is false for texts placed in a row with other widgets, where the row's
// stretches do the centring.
ZelvaneText *aboutText(const QString &text, int size, QFont::Weight weight, const QColor &color, QWidget *parent,
                       bool centred = true)
{
    auto *label = new ZelvaneText(text, {zelvaneTextId(text)}, parent);
    label->setFont(zelvaneFont(size, weight));
    label->setWordWrap(true);
    if (centred)
        label->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
    // Lets the pointer through to the card, so a click on a text counts as a click on the card.
    label->setAttribute(Qt::WA_TransparentForMouseEvents);
    zelvaneSetTextColor(label, color);
    return label;
}
} // namespace

AboutZelvaneScreen::AboutZelvaneScreen(bool embedded, std::function<void()> onHome, QWidget *parent)
    : QWidget(parent), m_embedded(embedded), m_onHome(std::move(onHome))
{
    setObjectName(QStringLiteral("aboutZelvaneScreen"));
    setAccessibleName(QStringLiteral("About ZELVANE"));
    // Must come before any widget is made, since it supplies the `content` parent and the `column`
    // used below.
    const ZelvaneScrollingFrame frame = zelvaneScrollingFrame(this, embedded, [this] { goHomeAction(); },
                                                              QStringLiteral("about"));
    QWidget *content = frame.content;
    QVBoxLayout *column = frame.column;

    auto *card = new AboutCard(content);
    card->setObjectName(QStringLiteral("aboutCard"));
    card->onTap = [this] { goHomeAction(); };
    auto *inside = new QVBoxLayout(card);
    inside->setContentsMargins(18, 14, 18, 24);
    inside->setSpacing(10);

    // 1. Back and close.
    auto *top = new QHBoxLayout;
    // Both buttons run goBack(); they differ only in icon, label and place. The stretch between
    // them pushes them to opposite corners.
    auto *back = new ZelvaneRoundIconButton(material_icons::arrowBack, QStringLiteral("Retour"), card);
    back->setObjectName(QStringLiteral("aboutBack"));
    connect(back, &QAbstractButton::clicked, this, [this] { goBack(); });
    auto *close = new ZelvaneRoundIconButton(material_icons::close, QStringLiteral("Fermer"), card);
    close->setObjectName(QStringLiteral("aboutClose"));
    connect(close, &QAbstractButton::clicked, this, [this] { goBack(); });
    top->addWidget(back);
    top->addStretch(1);
    top->addWidget(close);
    inside->addLayout(top);

    // 2. to 6.
    auto *picture = new QLabel(card);
    picture->setObjectName(QStringLiteral("aboutPicture"));
    const QPixmap lamp(QStringLiteral(":/assets/images/zelvane_genie_lamp_cutout.png"));
    if (!lamp.isNull()) {
        // Scaled to 444 pixels high, then marked as 3 pixels per unit, so it shows 148 high and
        // keeps its detail on dense screens. Without the ratio it would be drawn three times too
        // large.
        QPixmap scaled = lamp.scaledToHeight(148 * 3, Qt::SmoothTransformation);
        scaled.setDevicePixelRatio(3);
        picture->setPixmap(scaled);
    }
    // Fixed even when the picture could not be loaded, so the texts below keep their place.
    picture->setFixedHeight(148);
    picture->setAlignment(Qt::AlignCenter);
    picture->setAttribute(Qt::WA_TransparentForMouseEvents);
    inside->addWidget(picture);
    auto *name = aboutText(QStringLiteral("ZELVANE"), 34, QFont::Black, Qt::white, card);
    name->setObjectName(QStringLiteral("aboutName"));
    inside->addWidget(name);
    auto *version = aboutText(kZelvaneAppTitle, 15, QFont::Normal, kLightGrey, card);
    version->setObjectName(QStringLiteral("aboutVersion"));
    inside->addWidget(version);
    auto *slogan = new AnimatedSlogan(18, 10, card);
    slogan->setObjectName(QStringLiteral("aboutCardSlogan"));
    inside->addWidget(slogan);
    auto *purpose = aboutText(QStringLiteral("Créé pour rendre Philips Hue\nplus simple a utiliser."), 16,
                              QFont::DemiBold, Qt::white, card);
    purpose->setObjectName(QStringLiteral("aboutPurpose"));
    inside->addWidget(purpose);

    // 7. and 8.
    auto *maker = new AboutLink(kZelvaneMakerSite, true, card);
    maker->setObjectName(QStringLiteral("aboutMakerLink"));
    // The alignment keeps the link at its own width. Stretched over the row, it would take clicks
    // that belong to the card beside it.
    inside->addWidget(maker, 0, Qt::AlignHCenter);
    auto *divider = new QWidget(card);
    divider->setFixedHeight(1);
    // A plain QWidget paints no background of its own; with this set, Qt fills it with the
    // palette's Window colour, here white at 40 of 255, about 16 %, over the card.
    divider->setAutoFillBackground(true);
    QPalette line = divider->palette();
    line.setColor(QPalette::Window, QColor(255, 255, 255, 40));
    divider->setPalette(line);
    inside->addWidget(divider);

    // 9. Windows and macOS.
    auto *platforms = new QHBoxLayout;
    platforms->addStretch(1);
    // Adds one icon, its label and a gap of 14 to the row. The calls below run between the two
    // stretches, which keep the pairs in the middle.
    const auto platform = [card, platforms](char16_t icon, const QString &label, const char *name) {
        platforms->addWidget(homeIconLabel(icon, 22, Qt::white, card));
        auto *text = aboutText(label, 15, QFont::Bold, Qt::white, card, false);
        // aboutText() turned wrapping on; in this row the label has to stay on one line.
        text->setWordWrap(false);
        text->setObjectName(QString::fromUtf8(name));
        platforms->addWidget(text);
        platforms->addSpacing(14);
    };
    platform(kWindowIcon, QStringLiteral("Windows"), "aboutWindows");
    platform(kAppleIcon, QStringLiteral("macOS"), "aboutMacos");
    platforms->addStretch(1);
    inside->addLayout(platforms);

    // 10. to 14.
    auto *download = aboutText(QStringLiteral("Télécharge les programmes pour Windows et macOS sur"), 14,
                               QFont::Normal, kLightGrey, card);
    download->setObjectName(QStringLiteral("aboutDownload"));
    inside->addWidget(download);
    auto *service = new AboutLink(kZelvaneServiceSite, false, card);
    service->setObjectName(QStringLiteral("aboutServiceLink"));
    inside->addWidget(service, 0, Qt::AlignHCenter);
    auto *console = aboutText(QStringLiteral("La console de connexion Zelvane."), 14, QFont::Normal, kLightGrey, card);
    console->setObjectName(QStringLiteral("aboutConsole"));
    inside->addWidget(console);
    auto *onRow = new QHBoxLayout;
    onRow->setSpacing(4);
    onRow->addStretch(1);
    auto *on = aboutText(QStringLiteral("Sur"), 14, QFont::Normal, kLightGrey, card, false);
    on->setObjectName(QStringLiteral("aboutOn"));
    on->setWordWrap(false);
    onRow->addWidget(on);
    // The same address a second time, within a sentence. Its own object name keeps the two links
    // apart in a lookup.
    auto *serviceAgain = new AboutLink(kZelvaneServiceSite, false, card);
    serviceAgain->setObjectName(QStringLiteral("aboutServiceLinkInline"));
    onRow->addWidget(serviceAgain);
    onRow->addStretch(1);
    inside->addLayout(onRow);
    auto *web = aboutText(QStringLiteral("tu as accès aussi à ZELVANE WEB partout où tu as un accès Internet."), 14,
                          QFont::Normal, kLightGrey, card);
    web->setObjectName(QStringLiteral("aboutWeb"));
    inside->addWidget(web);
    column->addWidget(card);

    // 15. and 16.
    auto *after = new AnimatedSlogan(14, 8, content);
    after->setObjectName(QStringLiteral("aboutSlogan"));
    column->addWidget(after);
    // Takes the member and not the parameter `onHome`, which the initializer list has already
    // moved from.
    column->addWidget(retourHomeButtons(content, {}, m_onHome));
    // Takes the spare height, so the card stays at the top of a tall window.
    column->addStretch(1);

    // Closes what zelvaneScrollingFrame() began, with the same `embedded` value, once the column
    // is filled.
    zelvaneFinishScrollingFrame(this, embedded);
}

void AboutZelvaneScreen::goHomeAction()
{
    if (m_onHome)
        m_onHome();
    else
        goHome(this);
}

void AboutZelvaneScreen::goBack()
{
    ZelvaneNavigator *navigator = ZelvaneNavigator::of(this);
    // The order matters: `navigator` may be null and is tested first. The last test keeps a page
    // that is not the current one from popping another page.
    if (navigator && navigator->canPop() && navigator->currentPage() == this)
        navigator->pop();
    else
        goHomeAction();
}

void AboutZelvaneScreen::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.fillRect(rect(), Qt::black);
}
