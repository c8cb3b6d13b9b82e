/*
 * Opens and closes a help text with a short eased movement. A click reaches toggle(), which
 * records the present openness and the time; step() then moves the openness towards its end on
 * each clock tick. Both hand over to place(), the one spot that turns the openness into the
 * arrow's angle, the text's visibility and the region's height. Resizing goes through place() as
 * well, because a new width wraps the text anew.
 */
#include "widgets/presence_help_widget.h"

#include "base/clock.h"
#include "localization/text_ids.h"
#include "widgets/focus_ring.h"
#include "widgets/text_color.h"
#include "widgets/zelvane_fonts.h"
#include "widgets/zelvane_text_widget.h"

#include <QAbstractButton>
#include <QKeyEvent>
#include <QPainter>
#include <QVBoxLayout>
#include <algorithm>
#include <cmath>

namespace {

constexpr int kTurnMs = 180;
constexpr int kButtonSize = 40;

// The round arrow button; `turn` is 0..1 of a half turn.
class DisclosureButton : public QAbstractButton {
public:
    explicit DisclosureButton(QWidget *parent) : QAbstractButton(parent)
    {
        setCursor(Qt::PointingHandCursor);
        setFocusPolicy(Qt::StrongFocus);
        setFixedSize(kButtonSize, kButtonSize);
    }
    double turn = 0;

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(QPen(QColor(255, 255, 255, 120), 1.2));
        painter.setBrush(QColor(255, 255, 255, underMouse() || isDown() ? 40 : 18));
        painter.drawEllipse(QRectF(rect()).adjusted(1, 1, -1, -1));
        // The origin moves to the middle first so that the arrow turns about its own centre; a
        // turn of 0.5 draws it at 90 degrees.
        painter.translate(width() / 2.0, height() / 2.0);
        painter.rotate(180.0 * turn);
        QFont font(kZelvaneIconFontFamily);
        font.setPixelSize(26);
        painter.setFont(font);
        painter.setPen(Qt::white);
        painter.drawText(QRectF(-width() / 2.0, -height() / 2.0, width(), height()), Qt::AlignCenter,
                         QString(QChar(char16_t(0xe5cf))));
        // The focus circle is given in widget coordinates, so the shift and rotation must be
        // undone before it is drawn.
        painter.resetTransform();
        if (hasFocus())
            zelvaneDrawFocusCircle(painter, QRectF(rect()).center(), kButtonSize / 2.0 - 1);
    }
    void keyPressEvent(QKeyEvent *event) override
    {
        if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
            click();
            return;
        }
        QAbstractButton::keyPressEvent(event);
    }
};

QString tooltipFor(bool expanded)
{
    return expanded ? QStringLiteral("Masquer les explications") : QStringLiteral("Afficher les explications");
}

} // namespace

PresenceHelpDisclosure::PresenceHelpDisclosure(const QString &text, const QString &key, QWidget *parent)
    : QWidget(parent)
{
    const QString name = key.isEmpty() ? QStringLiteral("presence-help") : key;
    setObjectName(name);
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(6);
    m_button = new DisclosureButton(this);
    m_button->setObjectName(name + QStringLiteral("-button"));
    m_button->setAccessibleName(tooltipFor(false));
    m_tooltip = new ZelvaneTooltip(m_button, tooltipFor(false));
    column->addWidget(m_button, 0, Qt::AlignHCenter);
    m_region = new QWidget(this);
    m_region->setFixedHeight(0);
    m_region->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    column->addWidget(m_region);
    // The text is a child of the region but in no layout: place() sets its geometry by hand, and
    // the region clips whatever lies below its current height.
    m_text = new ZelvaneText(text, {zelvaneTextId(text)}, m_region);
    m_text->setObjectName(name + QStringLiteral("-text"));
    m_text->setWordWrap(true);
    m_text->setFont(zelvaneFont(14));
    zelvaneSetTextColor(m_text, QColor(255, 255, 255, 200));
    m_text->hide();
    connect(m_button, &QAbstractButton::clicked, this, &PresenceHelpDisclosure::toggle);
}

PresenceHelpDisclosure::~PresenceHelpDisclosure() = default;

void PresenceHelpDisclosure::toggle()
{
    m_expanded = !m_expanded;
    m_tooltip->setMessage(tooltipFor(m_expanded));
    m_button->setAccessibleName(tooltipFor(m_expanded));
    // Starting from the present openness, not from 0 or 1, lets a click in mid-movement reverse
    // the block from where it stands without a jump.
    m_from = m_openness;
    m_startMs = zelvaneClock().monotonicMillis();
    // A hidden block has no movement to show, so it goes straight to its end state.
    if (isVisible())
        m_timer = zelvaneClock().startTimer(33, [this] { step(); }, true);
    else
        m_openness = m_expanded ? 1 : 0;
    place();
}

void PresenceHelpDisclosure::step()
{
    const double t = std::clamp(double(zelvaneClock().monotonicMillis() - m_startMs) / kTurnMs, 0.0, 1.0);
    // A cubic ease-out, quick at first and slow at the end. Halfway in time, t = 0.5, it gives 1 -
    // 0.125 = 0.875, so an opening block is already at 0.875 and one closing from 1 is at 0.125.
    const double eased = 1 - std::pow(1 - t, 3);
    const double to = m_expanded ? 1 : 0;
    m_openness = m_from + (to - m_from) * eased;
    if (t >= 1) {
        // Sets the exact end value, since place() hides the text only when the openness is not
        // above 0 and a rounding remainder would keep it visible.
        m_openness = to;
        m_timer.reset();
    }
    place();
}

void PresenceHelpDisclosure::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    place();
}

void PresenceHelpDisclosure::place()
{
    static_cast<DisclosureButton *>(m_button)->turn = m_openness;
    m_button->update();
    // heightForWidth can return -1 when there is no height for a width, hence the max with 0 in
    // the lines that use it.
    const int full = m_text->heightForWidth(std::max(1, width()));
    m_text->setGeometry(0, 0, width(), std::max(full, 0));
    m_text->setVisible(m_expanded || m_openness > 0);
    // The text keeps its full height throughout and only the region changes, so the lines are
    // uncovered from the top and never squeezed: with a full height of 120 and an openness of
    // 0.875 the region is 105 high.
    m_region->setFixedHeight(int(std::lround(m_openness * std::max(full, 0))));
}
