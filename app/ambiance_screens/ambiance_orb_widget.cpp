/*
 * Draws a glowing disc that steps through a list of colours, and builds the blurred mask its glow
 * is tinted from. The ticker calls frame(), which turns the clock into a place in the cycle, moves
 * the colours on when that place falls back, and asks for a repaint if the disc would look
 * different. paintEvent() records the colour it painted, for frame() to compare with, and tints
 * the glow again only on a change. start() and stopBlack() switch the running flag that the
 * ticker's condition reads.
 */
#include "ambiance_screens/ambiance_orb_widget.h"

#include "base/clock.h"
#include "widgets/on_screen_watch.h"

#include <QHash>
#include <QPainter>
#include <algorithm>
#include <array>
#include <cmath>
#include <vector>

namespace {

const QColor kDeepPurpleAccent = QColor::fromRgba(0xFF7C4DFF);
constexpr double kGlowOpacity = 0.65;

QColor blend(const QColor &from, const QColor &to, double t)
{
    // Out-of-range positions stick to an end colour instead of running past it.
    t = std::clamp(t, 0.0, 1.0);
    const auto mix = [t](double a, double b) { return a + (b - a) * t; };
    return QColor::fromRgbF(float(mix(from.redF(), to.redF())), float(mix(from.greenF(), to.greenF())),
                            float(mix(from.blueF(), to.blueF())), float(mix(from.alphaF(), to.alphaF())));
}

// Three box blurs in a row come close to a Gaussian of deviation `sigma`.
void boxBlurAlpha(std::vector<float> &alpha, int side, double sigma)
{
    // The ideal box width for three passes is sqrt(12 * sigma² / 3 + 1), and the radius is half of
    // it. Sigma 16.67 gives a width of about 33.3 and a radius of 17, so 35 samples are averaged.
    // At least 1, so a tiny sigma still blurs.
    const int radius = std::max(1, int(std::lround(std::sqrt(12.0 * sigma * sigma / 3.0 + 1.0) / 2.0)));
    std::vector<float> line(static_cast<size_t>(side));
    for (int pass = 0; pass < 3; ++pass)
        for (int axis = 0; axis < 2; ++axis)
            for (int row = 0; row < side; ++row) {
                // Axis 0 walks along a row and axis 1 down a column, so one loop serves both
                // directions.
                const auto at = [&](int i) -> float & {
                    return axis == 0 ? alpha[size_t(row * side + i)] : alpha[size_t(i * side + row)];
                };
                // A running sum over the window: each step adds one sample and drops one, so the
                // cost does not grow with the radius. Samples outside the square count as 0.
                double sum = 0;
                for (int i = -radius; i <= radius; ++i)
                    sum += (i >= 0 && i < side) ? at(i) : 0.0f;
                for (int i = 0; i < side; ++i) {
                    // Results go to `line` first, because the sum still has to subtract the
                    // unblurred value of pixels already passed.
                    line[size_t(i)] = float(sum / (2 * radius + 1));
                    const int out = i - radius;
                    const int in = i + radius + 1;
                    sum += (in < side ? at(in) : 0.0f) - (out >= 0 ? at(out) : 0.0f);
                }
                for (int i = 0; i < side; ++i)
                    at(i) = line[size_t(i)];
            }
}

} // namespace

QImage zelvaneGlowSprite(int discSize, double blurRadius, double spread, int margin)
{
    // Built once per shape: a white disc grown by the spread, blurred as a
    // shadow of that blur radius is, inside a square with `margin` around
    // the disc.
    static QHash<QString, QImage> sprites;
    const QString key = QStringLiteral("%1/%2/%3/%4").arg(discSize).arg(blurRadius).arg(spread).arg(margin);
    if (const auto found = sprites.constFind(key); found != sprites.constEnd())
        return *found;
    const int side = discSize + 2 * margin;
    std::vector<float> alpha(size_t(side * side), 0.0f);
    const double centre = side / 2.0;
    // With a disc of 116, a spread of 4 and a margin of 36, the radius is 62 in a square of side
    // 188.
    const double radius = discSize / 2.0 + spread;
    for (int y = 0; y < side; ++y)
        for (int x = 0; x < side; ++x) {
            const double d = std::hypot(x + 0.5 - centre, y + 0.5 - centre);
            // A ramp one pixel wide smooths the rim: at radius 62 a pixel centre 61.5 away gets 1,
            // one at 62 gets 0.5 and one at 62.5 gets 0.
            alpha[size_t(y * side + x)] = float(std::clamp(radius - d + 0.5, 0.0, 1.0));
        }
    boxBlurAlpha(alpha, side, blurRadius * 0.57735 + 0.5);
    // The blur's far tail fades out before the square's edge, so the glow
    // ends round and never shows the square it is drawn in.
    QImage sprite(side, side, QImage::Format_Alpha8);
    for (int y = 0; y < side; ++y) {
        uchar *line = sprite.scanLine(y);
        for (int x = 0; x < side; ++x) {
            const double d = std::hypot(x + 0.5 - centre, y + 0.5 - centre);
            // Fades over the outer 40% of the margin, which must be above 0 as it divides here. A
            // margin of 36 gives 14.4 pixels: full strength up to 79.6 from the centre, nothing
            // from 94 on.
            const double fade = std::clamp((centre - d) / (margin * 0.4), 0.0, 1.0);
            line[x] = uchar(std::lround(std::clamp(double(alpha[size_t(y * side + x)]) * fade, 0.0, 1.0) * 255));
        }
    }
    sprites.insert(key, sprite);
    return sprite;
}

void zelvaneTintGlow(const QImage &sprite, const QColor &color, double opacity, QImage &into)
{
    // A new image starts with undefined pixels, which is fine since the loop below writes each
    // one.
    if (into.size() != sprite.size() || into.format() != QImage::Format_ARGB32_Premultiplied)
        into = QImage(sprite.size(), QImage::Format_ARGB32_Premultiplied);
    into.setDevicePixelRatio(sprite.devicePixelRatio());
    // The format is premultiplied, so the colour channels are scaled by this same alpha.
    const double a = std::clamp(opacity * color.alphaF(), 0.0, 1.0);
    const double r = color.redF() * a;
    const double g = color.greenF() * a;
    const double b = color.blueF() * a;
    // One premultiplied colour per mask level, then a lookup per pixel: the
    // glow is tinted again on every colour change of an animation.
    std::array<QRgb, 256> levels;
    for (int level = 0; level < 256; ++level) {
        const double m = level / 255.0;
        levels[size_t(level)] = qRgba(int(r * m * 255 + 0.5), int(g * m * 255 + 0.5), int(b * m * 255 + 0.5),
                                      int(a * m * 255 + 0.5));
    }
    const int width = sprite.width();
    const int height = sprite.height();
    for (int y = 0; y < height; ++y) {
        const uchar *mask = sprite.constScanLine(y);
        auto *out = reinterpret_cast<QRgb *>(into.scanLine(y));
        for (int x = 0; x < width; ++x)
            out[x] = levels[size_t(mask[x])];
    }
}

QColor desktopAmbianceOrbColor(const QColor &current, const QColor &next, double ms)
{
    if (ms <= 3000)
        return current;
    // At 3050 ms the colour is halfway from `current` to white. Past 3200 ms the clamp in blend()
    // holds `next`.
    if (ms <= 3100)
        return blend(current, Qt::white, (ms - 3000) / 100.0);
    return blend(Qt::white, next, (ms - 3100) / 100.0);
}

DesktopAmbianceOrb::DesktopAmbianceOrb(const QList<QColor> &colors, QWidget *parent)
    : QWidget(parent), m_colors(colors)
{
    setObjectName(QStringLiteral("desktopAmbianceOrb"));
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    // Created before start(), which already calls it.
    m_ticker = new ZelvaneSeenTicker(this, kFrameMs, [this] { return m_running; }, [this] { frame(); });
    start();
}

DesktopAmbianceOrb::~DesktopAmbianceOrb()
{
    // Before the orb's own fields go: a hide during the widget's teardown
    // must not reach them through the ticker.
    delete m_ticker;
}

QSize DesktopAmbianceOrb::sizeHint() const { return {kDiscSize + 2 * kGlowMargin, kDiscSize + 2 * kGlowMargin}; }

void DesktopAmbianceOrb::start()
{
    if (m_colors.isEmpty())
        return;
    m_index = 0;
    m_current = m_colors.first();
    // A single colour is its own successor, so the disc just flashes white and returns to it.
    m_next = m_colors.size() >= 2 ? m_colors.at(1) : m_colors.first();
    m_value = 0;
    m_running = true;
    m_startedMs = zelvaneClock().monotonicMillis();
    // The new cycle's frames count from here.
    m_ticker->restart();
    update();
}

void DesktopAmbianceOrb::stopBlack()
{
    // Cleared before sync(), as the ticker's condition reads this flag.
    m_running = false;
    m_ticker->sync();
    m_current = Qt::black;
    m_next = Qt::black;
    update();
}

void DesktopAmbianceOrb::setColors(const QList<QColor> &colors)
{
    // Read before the list is replaced: only a change from empty restarts the cycle.
    const bool wasEmpty = m_colors.isEmpty();
    m_colors = colors;
    if (m_colors.isEmpty())
        stopBlack();
    else if (wasEmpty)
        start();
}

void DesktopAmbianceOrb::frame()
{
    // The second modulo keeps the result in 0..3199 even if the clock lies before the start: -50
    // becomes 3150.
    const int64_t into = ((zelvaneClock().monotonicMillis() - m_startedMs) % kCycleMs + kCycleMs) % kCycleMs;
    const double value = double(into) / double(kCycleMs);
    // A wrap shows as a value lower than the last frame's, so one frame moves on by one colour at
    // most.
    if (value < m_value && !m_colors.isEmpty()) {
        // The cycle wrapped: the next colour becomes the current one, with
        // the list as it is now.
        const int n = int(m_colors.size());
        // Taken from m_next, not from the list: the flash has just faded into that colour, and a
        // replaced list must not make it jump.
        m_current = m_next;
        // With three colours, index 2 goes to 0 and the next colour is the one at 1. The modulo
        // also brings an index from a longer, older list back into range.
        m_index = (m_index + 1) % n;
        m_next = m_colors.at((m_index + 1) % n);
    }
    // Stored before the comparison, because discColor() reads it.
    m_value = value;
    if (discColor() != m_painted)
        update();
    // The colour holds until the flash at 3000 ms of the cycle: no frames
    // until then.
    if (into < kFlashStartMs)
        m_ticker->restFor(int(kFlashStartMs - into));
}

QColor DesktopAmbianceOrb::discColor() const
{
    if (m_colors.isEmpty())
        return Qt::black;
    return desktopAmbianceOrbColor(m_current, m_next, m_value * kCycleMs);
}

bool DesktopAmbianceOrb::ticking() const { return m_ticker->ticking(); }

QColor DesktopAmbianceOrb::glowColor() const { return m_colors.isEmpty() ? kDeepPurpleAccent : discColor(); }

void DesktopAmbianceOrb::paintEvent(QPaintEvent *)
{
    ++m_paints;
    m_painted = discColor();
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // Centres the square when a layout gives the widget another size than its hint.
    const QRectF square = QRectF(QPointF(0, 0), QSizeF(sizeHint())).translated(
        (width() - sizeHint().width()) / 2.0, (height() - sizeHint().height()) / 2.0);
    const QColor glow = glowColor();
    // m_glowTint starts as an invalid colour, so the first paint tints the glow.
    if (glow != m_glowTint) {
        zelvaneTintGlow(zelvaneGlowSprite(kDiscSize, 28, 4, kGlowMargin), glow, kGlowOpacity, m_glow);
        m_glowTint = glow;
    }
    painter.drawImage(square.topLeft(), m_glow);
    painter.setPen(Qt::NoPen);
    painter.setBrush(m_painted);
    painter.drawEllipse(square.adjusted(kGlowMargin, kGlowMargin, -kGlowMargin, -kGlowMargin));
}
