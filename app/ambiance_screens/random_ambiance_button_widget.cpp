#include "ambiance_screens/random_ambiance_button_widget.h"

#include "ambiance_screens/ambiance_orb_widget.h"
#include "base/clock.h"
#include "widgets/focus_ring.h"
#include "widgets/neon_action_widget.h"
#include "widgets/on_screen_watch.h"
#include "widgets/zelvane_fonts.h"

#include <QEvent>
#include <QKeyEvent>
#include <QPainter>
#include <algorithm>
#include <cmath>

namespace {

constexpr char16_t kShuffle = 0xe043;
constexpr double kGlowOpacity = 0.65;

QColor wheel(double hue) { return QColor::fromHsvF(float(std::fmod(hue, 360.0) / 360.0), 0.8f, 1.0f); }

} // namespace

RandomButtonFrame zelvaneRandomButtonFrame(double v, bool active)
{
    v = std::clamp(v, 0.0, 1.0);
    const double a = 4 * v;
    const double k = std::floor(a);
    const double f = a - k;
    const QColor step = wheel(137.5 * k);
    if (!active)
        return {wheel(360 * v), Qt::black};
    // (Within rounding of the two thirds counts as there: 4 s into the
    // cycle is the third step's flash, not the black before it.)
    if (f + 1e-9 < 2.0 / 3.0)
        return {step, Qt::black};
    // The step's hue, fading to black over the last third of its 1.5 s.
    const double t = std::clamp(3 * (f - 2.0 / 3.0), 0.0, 1.0);
    const QColor fill = QColor::fromRgbF(float(step.redF() * (1 - t)), float(step.greenF() * (1 - t)),
                                         float(step.blueF() * (1 - t)));
    return {step, fill};
}

ZelvaneRandomButton::ZelvaneRandomButton(bool active, QWidget *parent) : QAbstractButton(parent), m_active(active)
{
    setObjectName(QStringLiteral("zelvaneRandomButton"));
    // A plain tooltip, in French whatever the language.
    setToolTip(QStringLiteral("RANDOM AMBIANCE"));
    setAccessibleName(QStringLiteral("RANDOM AMBIANCE"));
    setFocusPolicy(Qt::StrongFocus);
    setCursor(Qt::PointingHandCursor);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    connect(this, &QAbstractButton::clicked, this, &ZelvaneRandomButton::tapped);
    m_ticker = new ZelvaneSeenTicker(this, kFrameMs, [this] { return m_moving; }, [this] { frame(); });
    updateMotion();
}

ZelvaneRandomButton::~ZelvaneRandomButton()
{
    // Before the button's own fields go (see the orb).
    delete m_ticker;
}

bool ZelvaneRandomButton::ticking() const { return m_ticker->ticking(); }

QSize ZelvaneRandomButton::sizeHint() const { return {kDiscSize + 2 * kGlowMargin, kDiscSize + 2 * kGlowMargin}; }

void ZelvaneRandomButton::setActive(bool active)
{
    if (active == m_active)
        return;
    m_active = active;
    updateMotion();
}

void ZelvaneRandomButton::setGround(const QColor &ground)
{
    m_ground = ground;
    applyGround();
    update();
}

void ZelvaneRandomButton::applyGround()
{
    // The window's style sheet clears the flag whenever it polishes the
    // button; set again after each polish.
    setAttribute(Qt::WA_OpaquePaintEvent, m_ground.isValid() && m_ground.alpha() == 255);
}

bool ZelvaneRandomButton::event(QEvent *event)
{
    const bool done = QAbstractButton::event(event);
    if (event->type() == QEvent::Polish)
        applyGround();
    return done;
}

void ZelvaneRandomButton::updateMotion()
{
    m_value = 0;
    m_moving = zelvaneAnimationsAllowed();
    m_startedMs = zelvaneClock().monotonicMillis();
    // The cycle starts again from here, on a beat of its own.
    m_ticker->setFrameMs(m_active ? kFrameMs : kWheelFrameMs);
    m_ticker->restart();
    update();
}

void ZelvaneRandomButton::frame()
{
    const int64_t into = ((zelvaneClock().monotonicMillis() - m_startedMs) % kCycleMs + kCycleMs) % kCycleMs;
    m_value = double(into) / double(kCycleMs);
    const RandomButtonFrame now = shownFrame();
    if (now.ring != m_painted.ring || now.fill != m_painted.fill)
        update();
}

void ZelvaneRandomButton::changeEvent(QEvent *event)
{
    QAbstractButton::changeEvent(event);
    if (event->type() == QEvent::StyleChange)
        applyGround();
    // The platform's settings changed: its animation switch may have.
    const bool settings = event->type() == QEvent::StyleChange || event->type() == QEvent::ThemeChange;
    if (settings && m_moving != zelvaneAnimationsAllowed())
        updateMotion();
}

void ZelvaneRandomButton::keyPressEvent(QKeyEvent *event)
{
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
        click();
        return;
    }
    QAbstractButton::keyPressEvent(event);
}

bool ZelvaneRandomButton::hitButton(const QPoint &pos) const
{
    const QPointF centre = QRectF(rect()).center();
    return std::hypot(pos.x() - centre.x(), pos.y() - centre.y()) <= kDiscSize / 2.0;
}

void ZelvaneRandomButton::prepareLayers(qreal ratio)
{
    if (!m_glowMask.isNull() && m_layersRatio == ratio)
        return;
    m_layersRatio = ratio;
    m_glowMask = zelvaneGlowSprite(kDiscSize, 14, 2, kGlowMargin);
    m_icon.setText(QString(QChar(kShuffle)));
    m_icon.setTextFormat(Qt::PlainText);
    m_iconFont = QFont(kZelvaneIconFontFamily);
    m_iconFont.setPixelSize(25);
    m_icon.prepare(QTransform::fromScale(ratio, ratio), m_iconFont);
    const QSize side = m_glowMask.size();
    const QPointF centre(side.width() / 2.0, side.height() / 2.0);
    // The 1-pixel ring, as a mask tinted with the glow.
    m_ringMask = QImage(side * ratio, QImage::Format_Alpha8);
    m_ringMask.setDevicePixelRatio(ratio);
    m_ringMask.fill(0);
    {
        QPainter painter(&m_ringMask);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(QPen(Qt::white, 1.0));
        painter.drawEllipse(centre, kDiscSize / 2.0 - 0.5, kDiscSize / 2.0 - 0.5);
    }
    // The dark disc with the icon, as it stands whenever the inner button is
    // black and not pressed (most frames).
    m_still = QImage(side * ratio, QImage::Format_ARGB32_Premultiplied);
    m_still.setDevicePixelRatio(ratio);
    m_still.fill(Qt::transparent);
    QPainter painter(&m_still);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(Qt::black);
    painter.drawEllipse(centre, kDiscSize / 2.0 - 0.5, kDiscSize / 2.0 - 0.5);
    drawIcon(painter, centre);
    m_glowTint = QColor();
}

void ZelvaneRandomButton::drawIcon(QPainter &painter, const QPointF &centre) const
{
    painter.setFont(m_iconFont);
    painter.setPen(Qt::white);
    const QSizeF iconSize = m_icon.size();
    painter.drawStaticText(QPointF(centre.x() - iconSize.width() / 2.0, centre.y() - iconSize.height() / 2.0), m_icon);
}

void ZelvaneRandomButton::paintEvent(QPaintEvent *)
{
    ++m_paints;
    m_painted = shownFrame();
    prepareLayers(devicePixelRatioF());
    QPainter painter(this);
    if (m_ground.isValid())
        painter.fillRect(rect(), m_ground);
    const QPointF centre = QRectF(rect()).center();
    if (m_painted.ring != m_glowTint) {
        zelvaneTintGlow(m_glowMask, m_painted.ring, kGlowOpacity, m_glow);
        zelvaneTintGlow(m_ringMask, m_painted.ring, 1.0, m_ring);
        m_glowTint = m_painted.ring;
    }
    const QPointF corner(centre.x() - m_glowMask.width() / 2.0, centre.y() - m_glowMask.height() / 2.0);
    painter.drawImage(corner, m_glow);
    // The dark disc, the inner button and its icon: drawn ready when all
    // of it is black, live during a flash or a press.
    if (m_painted.fill == QColor(Qt::black) && !isDown()) {
        painter.drawImage(corner, m_still);
    } else {
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(Qt::NoPen);
        painter.setBrush(Qt::black);
        painter.drawEllipse(centre, kDiscSize / 2.0 - 0.5, kDiscSize / 2.0 - 0.5);
        painter.setBrush(m_painted.fill);
        painter.drawEllipse(centre, kInnerSize / 2.0, kInnerSize / 2.0);
        if (isDown()) {
            painter.setBrush(QColor(255, 255, 255, 40));
            painter.drawEllipse(centre, kInnerSize / 2.0, kInnerSize / 2.0);
        }
        drawIcon(painter, centre);
    }
    // The 1-pixel ring in the cycle's colour.
    painter.drawImage(corner, m_ring);
    if (hasFocus()) {
        painter.setRenderHint(QPainter::Antialiasing);
        zelvaneDrawFocusCircle(painter, centre, kDiscSize / 2.0 + 2);
    }
}
