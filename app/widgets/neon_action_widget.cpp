/*
 * Paints a button whose outline carries a moving light, and runs its action on a click. The
 * light's position is never stored step by step: motion() works it out from a resting position, a
 * start time and the clock, while the ticker merely asks for repaints. Show, hide, style and
 * palette events lead to updateMotion(), which starts the ticker or freezes the position. The
 * label goes another way: retranslate() makes the shown text from the source label, and the size
 * hint and painting both use that text.
 */
#include "widgets/neon_action_widget.h"

#include "base/clock.h"
#include "base/revision_notifier.h"
#include "localization/published_texts.h"
#include "localization/text_ids.h"
#include "localization/translated_text.h"
#include "widgets/focus_ring.h"
#include "widgets/lamp_action_widget.h"
#include "widgets/zelvane_fonts.h"

#include <QAccessible>
#include <QApplication>
#include <QConicalGradient>
#include <QEvent>
#include <QKeyEvent>
#include <QPainter>
#include <QPainterPath>
#include <algorithm>
#include <cmath>

namespace {

constexpr int kTickMs = 33; // about 30 steps a second
constexpr double kRadius = 18;
constexpr int kMinimumHeight = 64;

// Uses floor, not truncation, so negative turns also land in 0..1: 2.25 gives 0.25 and -0.25 gives
// 0.75.
double wrapped(double turns) { return turns - std::floor(turns); }

// The reader is a local static, built on first use, so it can be set from any other static
// initialiser without depending on their order.
std::function<bool()> &animationsAllowedReader()
{
    static std::function<bool()> reader;
    return reader;
}

} // namespace

void zelvaneSetAnimationsAllowedReader(std::function<bool()> reader) { animationsAllowedReader() = std::move(reader); }

bool zelvaneAnimationsAllowed()
{
    if (animationsAllowedReader())
        return animationsAllowedReader()();
#ifdef Q_OS_WIN
    // Windows' "show animations" setting reaches Qt as its UI effects.
    return QApplication::isEffectEnabled(Qt::UI_General);
#else
    return true;
#endif
}

// The period is raised to at least 1 because motion() divides by it. m_restingMotion copies the
// wrapped m_phase, which works because m_phase is declared before it in the class.
ZelvaneNeonAction::ZelvaneNeonAction(char16_t icon, const QString &label, double phase, int periodMs, QWidget *parent)
    : QAbstractButton(parent), m_icon(icon), m_label(label), m_phase(wrapped(phase)),
      m_periodMs(std::max(1, periodMs)), m_restingMotion(m_phase)
{
    setCursor(Qt::PointingHandCursor);
    setAccessibleName(label);
    QFont font(kZelvaneFontFamily);
    font.setPixelSize(16);
    font.setWeight(QFont::Bold);
    setFont(font);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    connect(this, &QAbstractButton::clicked, this, [this] {
        if (m_onPressed)
            m_onPressed();
    });
    connect(&PublishedTexts::instance().revision(), &RevisionNotifier::changed, this, [this] { retranslate(); });
    retranslate();
    // No action is known yet, so the button starts disabled and without focus until a caller gives
    // it one.
    setOnPressed({});
}

ZelvaneNeonAction::~ZelvaneNeonAction() = default;

void ZelvaneNeonAction::retranslate()
{
    // m_label keeps the source text and only m_shown changes, so each language change translates
    // from the source and not from an earlier translation.
    m_shown = zelvaneTranslatedText(m_label, {zelvaneTextId(m_label)});
    setText(m_shown);
    updateGeometry();
    update();
}

void ZelvaneNeonAction::setOnPressed(std::function<void()> onPressed)
{
    m_onPressed = std::move(onPressed);
    // Enabled state and focus policy follow the action here, so a button with nothing to run
    // cannot be clicked or reached with Tab.
    setEnabled(bool(m_onPressed));
    setFocusPolicy(m_onPressed ? Qt::StrongFocus : Qt::NoFocus);
    update();
}

// Gives the resting position while stopped, and otherwise adds the turns made since the start.
// Resting at 0.25 with a 4000 ms period, 5000 ms later it is 0.25 + 1.25 = 1.5, wrapped to 0.5.
double ZelvaneNeonAction::motion() const
{
    if (!m_ticker)
        return m_restingMotion;
    const int64_t elapsed = zelvaneClock().monotonicMillis() - m_startedAtMs;
    return wrapped(m_restingMotion + double(elapsed) / double(m_periodMs));
}

void ZelvaneNeonAction::updateMotion()
{
    const bool wanted = isVisible() && zelvaneAnimationsAllowed();
    // Nothing may be reset when the state stays the same: a new start time without a new resting
    // position would throw the light back to where it last started.
    if (wanted == moving())
        return;
    if (wanted) {
        m_startedAtMs = zelvaneClock().monotonicMillis();
        // The tick only repaints. A late or dropped tick makes the light less smooth but does not
        // slow it, since motion() reads the clock.
        m_ticker = zelvaneClock().startTimer(kTickMs, [this] { update(); }, true);
    } else {
        // The position must be taken before the ticker goes: without a ticker motion() returns the
        // old resting value, and the light would jump back.
        m_restingMotion = motion();
        m_ticker.reset();
    }
}

void ZelvaneNeonAction::showEvent(QShowEvent *event)
{
    QAbstractButton::showEvent(event);
    updateMotion();
}

void ZelvaneNeonAction::hideEvent(QHideEvent *event)
{
    QAbstractButton::hideEvent(event);
    updateMotion();
}

void ZelvaneNeonAction::changeEvent(QEvent *event)
{
    QAbstractButton::changeEvent(event);
    switch (event->type()) {
    case QEvent::EnabledChange: {
        QAccessible::State disabled;
        // The event carries which states changed, not their new values, so the flag is set both
        // when the button becomes disabled and when it becomes enabled.
        disabled.disabled = true;
        QAccessibleStateChangeEvent changed(this, disabled);
        QAccessible::updateAccessibility(&changed);
        break;
    }
    case QEvent::StyleChange:
    case QEvent::ApplicationPaletteChange:
    case QEvent::PaletteChange:
        // The surroundings changed: the platform may have turned animations
        // on or off meanwhile.
        updateMotion();
        break;
    case QEvent::FontChange:
        updateGeometry();
        break;
    default:
        break;
    }
}

QSize ZelvaneNeonAction::sizeHint() const
{
    const QFontMetrics metrics(font());
    return {metrics.horizontalAdvance(m_shown) + 2 * 56 + 2 * kGlowMargin, kMinimumHeight + 2 * kGlowMargin};
}

QSize ZelvaneNeonAction::minimumSizeHint() const { return {160 + 2 * kGlowMargin, kMinimumHeight + 2 * kGlowMargin}; }

void ZelvaneNeonAction::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // The visible button is the widget's rectangle less the glow margin on each side; everything
    // below is placed from it, so the glow stays inside the widget.
    const QRectF button = QRectF(rect()).adjusted(kGlowMargin, kGlowMargin, -kGlowMargin, -kGlowMargin);
    const bool enabled = isEnabled();

    // The glow: the violet at 22 % fading out over the margin, as a blur of
    // the button's shape would.
    painter.setBrush(Qt::NoBrush);
    // One outline per pixel of margin, drawn from the outside in. The opacity falls with the
    // square of the distance: about 0.213 at ring 1 (t = 0.1) and 0.011 at ring 10 (t = 1). The
    // 1.2 pen is wider than the 1 pixel step, so neighbouring rings overlap without gaps.
    for (int ring = kGlowMargin; ring >= 1; --ring) {
        const double t = double(ring) / kGlowMargin;
        QColor glow = QColor::fromRgba(kGlow);
        glow.setAlphaF(float(0.22 * std::exp(-3.0 * t * t)));
        painter.setPen(QPen(glow, 1.2));
        const QRectF around = button.adjusted(-ring, -ring, ring, ring);
        painter.drawRoundedRect(around, kRadius + ring, kRadius + ring);
    }

    // The ground.
    QColor ground = QColor::fromRgba(enabled ? kGround : kDisabledGround);
    if (enabled && isDown())
        ground = ground.lighter(125);
    else if (enabled && underMouse())
        ground = ground.lighter(112);
    painter.setPen(Qt::NoPen);
    painter.setBrush(ground);
    painter.drawRoundedRect(button, kRadius, kRadius);

    // The icon and the label, centred together.
    const QColor ink = enabled ? QColor(Qt::white) : QColor(255, 255, 255, 110);
    QFont labelFont = font();
    const int iconBox = 30;
    // The width left for text after 48 of padding and the icon's box, kept at 1 or more for very
    // narrow buttons.
    const int room = std::max(1, int(button.width()) - 48 - iconBox);
    int size = labelFont.pixelSize();
    // Shrinks the label one pixel at a time until it fits. Size 9 is the floor and is accepted
    // unmeasured; a label still too long there is cut by elidedText below.
    for (; size > 9; --size) {
        labelFont.setPixelSize(size);
        if (QFontMetrics(labelFont).horizontalAdvance(m_shown) <= room)
            break;
    }
    labelFont.setPixelSize(size);
    const QFontMetrics metrics(labelFont);
    const int textWidth = std::min(room, metrics.horizontalAdvance(m_shown));
    const double left = button.center().x() - (iconBox + textWidth) / 2.0;
    zelvaneDrawGlyph(painter, QRectF(left, button.top(), 24, button.height()), m_icon, ink, 24);
    painter.setFont(labelFont);
    painter.setPen(ink);
    painter.drawText(QRectF(left + iconBox, button.top(), textWidth + 1, button.height()), Qt::AlignVCenter | Qt::AlignLeft,
                     metrics.elidedText(m_shown, Qt::ElideRight, textWidth + 1));

    // The outline and its running light. The light's colours run clockwise
    // over the last 80° of the turn; Qt's conical gradient runs the other
    // way, so its stops are mirrored and its start angle negated.
    const QRectF outline = button.adjusted(0.5, 0.5, -0.5, -0.5);
    painter.setBrush(Qt::NoBrush);
    painter.setPen(QPen(QColor::fromRgba(kOutline), 1));
    painter.drawRoundedRect(outline, kRadius, kRadius);
    // At motion 0 the start angle is 90, the top of the button in Qt's anticlockwise degrees from
    // the right; at 0.25 it is 0, the right side, so the light runs clockwise.
    const double rotationDegrees = motion() * 360.0 - 90.0;
    QConicalGradient light(outline.center(), -rotationDegrees);
    const struct {
        double at;
        QRgb color;
    } stops[] = {{0.0, 0x009CA3AA},        {280.0 / 360, 0x009CA3AA}, {310.0 / 360, 0x339CA3AA},
                 {335.0 / 360, 0xBBE5E7EB}, {350.0 / 360, 0x66AEB4BA}, {1.0, 0x00AEB4BA}};
    // Mirroring puts the brightest stop, 335/360, at 25/360. The first and last stops are both
    // fully transparent, so no seam shows where the turn closes.
    for (const auto &stop : stops)
        light.setColorAt(1.0 - stop.at, QColor::fromRgba(stop.color));
    painter.setPen(QPen(QBrush(light), 1));
    painter.drawRoundedRect(outline, kRadius, kRadius);

    if (hasFocus())
        zelvaneDrawFocusRing(painter, button.adjusted(-4, -4, 4, 4), kRadius + 4);
}

void ZelvaneNeonAction::keyPressEvent(QKeyEvent *event)
{
    // Held-down repeats are left out so that one long press starts one click. animateClick shows
    // the pressed ground before clicked is sent.
    if ((event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) && !event->isAutoRepeat()) {
        animateClick();
        return;
    }
    QAbstractButton::keyPressEvent(event);
}
