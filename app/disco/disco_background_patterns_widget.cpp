/*
 * Paints the animated disco backgrounds from an integer step: positions, colours and symbols are
 * computed from it, so no pattern remembers the previous frame. paintDiscoBackgroundPattern clips
 * to the area and chooses the painter by id. The laser, lamp and casino also need a look, either
 * the resting one of discoPatternLook or the blended one of DiscoPatternMotion, whose follow()
 * takes each new step before look() and moving() are asked. Expensive pieces are kept in
 * function-level statics without a lock, shared by all callers, so painting has to stay on the GUI
 * thread.
 */
#include "disco/disco_background_patterns_widget.h"

#include "widgets/zelvane_fonts.h"

#include <QFontMetricsF>
#include <QHash>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QPixmap>
#include <QRadialGradient>
#include <algorithm>
#include <cmath>
#include <functional>

namespace {

// discoNeon and casinoColor reduce their index modulo 6, so a change in the length of either table
// must be made there too.
constexpr QRgb kNeon[6] = {0xFF00F5F5, 0xFFFF1493, 0xFF7C4DFF, 0xFF00FF66, 0xFFFFFF00, 0xFFFF4B00};
constexpr QRgb kCasino[6] = {0xFFFF2D95, 0xFFFF1744, 0xFFFFD54F, 0xFF00F5F5, 0xFF9C27B0, 0xFFFFFFFF};
constexpr QRgb kViolet = 0xFF7C4DFF;
constexpr QRgb kPink = 0xFFFF2D95;
constexpr QRgb kGold = 0xFFFFD54F;

// The slot symbols; the four pictures among them are drawn by hand (no
// colour emoji font is needed).
const QString &symbolAt(int64_t k);

int64_t mod(int64_t a, int64_t b)
{
    // The remainder of % takes the sign of a: -1 % 6 is -1, which would index before a table. Here
    // it becomes 5. b must be positive.
    const int64_t r = a % b;
    return r < 0 ? r + b : r;
}

int64_t divFloor(int64_t a, int64_t b)
{
    // Rounds towards minus infinity: divFloor(-1, 6) is -1, where plain division gives 0. Thus a
    // colour lasts equally long on both sides of step zero.
    return (a - mod(a, b)) / b;
}

QColor withAlpha(QColor color, double alpha)
{
    return discoWithAlpha(color, alpha);
}

QColor casinoColor(int64_t k)
{
    return QColor::fromRgba(kCasino[mod(k, 6)]);
}

// A soft round glow, drawn once per colour and size step and kept.
const QPixmap &glowSprite(QColor color)
{
    // The key is the colour with its alpha and nothing else; one 64 by 64 sprite serves boxes of
    // all sizes. The returned reference may dangle after the next call, which can clear or grow
    // the hash, so it must be drawn at once.
    static QHash<QRgb, QPixmap> sprites;
    const QRgb key = color.rgba();
    auto found = sprites.constFind(key);
    if (found != sprites.constEnd())
        return *found;
    if (sprites.size() > 256)
        sprites.clear();
    QPixmap sprite(64, 64);
    sprite.fill(Qt::transparent);
    QPainter painter(&sprite);
    QRadialGradient gradient(32, 32, 32);
    gradient.setColorAt(0, color);
    gradient.setColorAt(0.45, withAlpha(color, color.alphaF() * 0.45));
    gradient.setColorAt(1, Qt::transparent);
    painter.fillRect(sprite.rect(), gradient);
    painter.end();
    return *sprites.insert(key, sprite);
}

// A glow around `box`, reaching `blur` beyond it.
void glow(QPainter &painter, const QRectF &box, QColor color, double blur)
{
    // The sprite is stretched to the enlarged box, so the glow is brightest in the middle of the
    // box and becomes an ellipse around a long one.
    painter.drawPixmap(box.adjusted(-blur, -blur, blur, blur), glowSprite(color), QRectF(0, 0, 64, 64));
}

// A picture drawn once and kept (per key: what it shows, its size and
// colour), `size` in device-independent pixels.
QPixmap keptPicture(const QString &key, QSizeF size, double ratio, const std::function<void(QPainter &)> &draw)
{
    // Kept up to 48 MB (a few sizes' grounds and many small sprites); the
    // oldest go first.
    static QHash<QString, QPixmap> pictures;
    // The order is that of insertion; a hit does not move a picture to the back. A ground of 1920
    // by 1080 at ratio 1 costs 8,294,400 bytes, so six fit into the limit.
    static QList<QString> order;
    static qint64 bytes = 0;
    // The ratio belongs to the key because the same picture needs another number of pixels on a
    // screen with another scale.
    const QString fullKey = key + QLatin1Char('@') + QString::number(ratio);
    auto found = pictures.constFind(fullKey);
    if (found != pictures.constEnd())
        return *found;
    const QSize pixels = (size * ratio).toSize().expandedTo({1, 1});
    const qint64 cost = 4LL * pixels.width() * pixels.height();
    // The loop also ends when nothing is left to drop, so a single picture larger than the limit
    // is still kept.
    while (!order.isEmpty() && bytes + cost > 48LL * 1024 * 1024) {
        const QPixmap old = pictures.take(order.takeFirst());
        bytes -= 4LL * old.width() * old.height();
    }
    bytes += cost;
    order.append(fullKey);
    QPixmap picture(pixels);
    picture.setDevicePixelRatio(ratio);
    picture.fill(Qt::transparent);
    QPainter painter(&picture);
    painter.setRenderHint(QPainter::Antialiasing);
    // The callback draws in device-independent units, since the ratio is already set on the
    // pixmap. Whatever it depends on must be in the key, or a later call gets a stale picture.
    draw(painter);
    painter.end();
    return *pictures.insert(fullKey, picture);
}

double ratioOf(const QPainter &painter)
{
    return painter.device() ? painter.device()->devicePixelRatioF() : 1.0;
}

// A straight beam along the area's axis: plain fills, the glow a gradient
// across the beam (`across` is the direction the glow fades in).
void beam(QPainter &painter, const QRectF &core, QColor color, double glowWidth, Qt::Orientation across)
{
    // The halo grows only in the direction of the fade; along the beam it keeps the length of the
    // core, so no glow shows beyond the ends.
    const QRectF halo = across == Qt::Horizontal ? core.adjusted(-glowWidth, 0, glowWidth, 0)
                                                 : core.adjusted(0, -glowWidth, 0, glowWidth);
    QLinearGradient fade = across == Qt::Horizontal ? QLinearGradient(halo.topLeft(), halo.topRight())
                                                    : QLinearGradient(halo.topLeft(), halo.bottomLeft());
    fade.setColorAt(0, Qt::transparent);
    fade.setColorAt(0.5, withAlpha(color, color.alphaF() * 0.35));
    fade.setColorAt(1, Qt::transparent);
    painter.fillRect(halo, fade);
    // The core goes on last, over the brightest part of the halo.
    painter.fillRect(core, color);
}

QFont heavyFont(double pixelSize)
{
    // A pixel size must be above zero, hence the lower limit of 1 for very small areas.
    QFont font = zelvaneFont(std::max(1, int(std::lround(pixelSize))), QFont::Black);
    return font;
}

QFont iconFont(double pixelSize)
{
    return discoIconFont(pixelSize);
}

void drawIcon(QPainter &painter, char16_t glyph, QPointF centre, double size, QColor color)
{
    painter.setFont(iconFont(size));
    painter.setPen(color);
    // The text box is twice the icon size on each side, which leaves room for the glyph while its
    // centre stays on the given point.
    painter.drawText(QRectF(centre.x() - size, centre.y() - size, 2 * size, 2 * size), Qt::AlignCenter,
                     QString(QChar(glyph)));
}

// ---- The slot symbols ----------------------------------------------------------------------------------

void drawCherries(QPainter &painter, QPointF c, double z, QColor color)
{
    // Offsets and radii are fractions of z, so the picture scales with it. The stems come first:
    // at z = 100 the left one starts at y = 8, inside the fruit whose top is at y = 3, and is
    // covered there. Only the fruits take `color`.
    painter.setPen(QPen(QColor(0xFF3DDC84), z * 0.07, Qt::SolidLine, Qt::RoundCap));
    painter.setBrush(Qt::NoBrush);
    QPainterPath stems;
    stems.moveTo(c + QPointF(-z * 0.2, z * 0.08));
    stems.quadTo(c + QPointF(-z * 0.05, -z * 0.3), c + QPointF(z * 0.12, -z * 0.38));
    stems.moveTo(c + QPointF(z * 0.2, z * 0.12));
    stems.quadTo(c + QPointF(z * 0.15, -z * 0.2), c + QPointF(z * 0.12, -z * 0.38));
    painter.drawPath(stems);
    painter.setPen(Qt::NoPen);
    painter.setBrush(color);
    painter.drawEllipse(c + QPointF(-z * 0.2, z * 0.2), z * 0.17, z * 0.17);
    painter.drawEllipse(c + QPointF(z * 0.2, z * 0.24), z * 0.17, z * 0.17);
    painter.setBrush(QColor(255, 255, 255, 150));
    painter.drawEllipse(c + QPointF(-z * 0.25, z * 0.15), z * 0.04, z * 0.04);
    painter.drawEllipse(c + QPointF(z * 0.15, z * 0.19), z * 0.04, z * 0.04);
}

void drawDiamond(QPainter &painter, QPointF c, double z, QColor color)
{
    QPainterPath gem;
    gem.moveTo(c + QPointF(-z * 0.22, -z * 0.28));
    gem.lineTo(c + QPointF(z * 0.22, -z * 0.28));
    gem.lineTo(c + QPointF(z * 0.38, -z * 0.1));
    gem.lineTo(c + QPointF(0, z * 0.38));
    gem.lineTo(c + QPointF(-z * 0.38, -z * 0.1));
    gem.closeSubpath();
    painter.setPen(QPen(QColor(255, 255, 255, 200), z * 0.035));
    painter.setBrush(color);
    painter.drawPath(gem);
    // The facet lines share the pen of the outline and end on its corners and lower tip, so a
    // change of the outline's points must be repeated here.
    painter.drawLine(c + QPointF(-z * 0.38, -z * 0.1), c + QPointF(z * 0.38, -z * 0.1));
    painter.drawLine(c + QPointF(-z * 0.1, -z * 0.1), c + QPointF(0, z * 0.38));
    painter.drawLine(c + QPointF(z * 0.1, -z * 0.1), c + QPointF(0, z * 0.38));
}

void drawBell(QPainter &painter, QPointF c, double z, QColor color)
{
    QPainterPath bell;
    bell.moveTo(c + QPointF(-z * 0.34, z * 0.22));
    bell.cubicTo(c + QPointF(-z * 0.22, z * 0.1), c + QPointF(-z * 0.3, -z * 0.34), c + QPointF(0, -z * 0.34));
    bell.cubicTo(c + QPointF(z * 0.3, -z * 0.34), c + QPointF(z * 0.22, z * 0.1), c + QPointF(z * 0.34, z * 0.22));
    bell.closeSubpath();
    painter.setPen(Qt::NoPen);
    painter.setBrush(color);
    painter.drawPath(bell);
    painter.drawEllipse(c + QPointF(0, z * 0.3), z * 0.08, z * 0.08);
    painter.drawEllipse(c + QPointF(0, -z * 0.38), z * 0.05, z * 0.05);
}

void drawLemon(QPainter &painter, QPointF c, double z, QColor color)
{
    painter.setPen(QPen(color.darker(140), z * 0.03));
    painter.setBrush(color);
    painter.drawEllipse(c, z * 0.36, z * 0.26);
    painter.setPen(Qt::NoPen);
    painter.drawEllipse(c + QPointF(-z * 0.36, 0), z * 0.06, z * 0.05);
    painter.drawEllipse(c + QPointF(z * 0.36, 0), z * 0.06, z * 0.05);
    painter.setBrush(QColor(255, 255, 255, 120));
    painter.drawEllipse(c + QPointF(-z * 0.12, -z * 0.1), z * 0.1, z * 0.05);
}

// A symbol centred at `c`, `size` being its font size.
void drawSymbol(QPainter &painter, const QString &symbol, QPointF c, double size, QColor color)
{
    // The symbol painters change pen, brush and font; the save keeps that from the caller.
    painter.save();
    if (symbol == QStringLiteral("🍒"))
        drawCherries(painter, c, size, color);
    else if (symbol == QStringLiteral("💎"))
        drawDiamond(painter, c, size, color);
    else if (symbol == QStringLiteral("🔔"))
        drawBell(painter, c, size, color);
    else if (symbol == QStringLiteral("🍋"))
        drawLemon(painter, c, size, color);
    else {
        painter.setFont(heavyFont(size));
        painter.setPen(color);
        painter.drawText(QRectF(c.x() - 2 * size, c.y() - size, 4 * size, 2 * size), Qt::AlignCenter, symbol);
    }
    painter.restore();
}

double symbolSize(const QString &symbol)
{
    // "BAR" is three letters wide, so it gets a smaller font size than the single symbols.
    return symbol == QStringLiteral("BAR") ? 22 : 36;
}

// A symbol drawn once per size and colour and kept; `color`'s alpha is the
// opacity it is drawn with.
void drawKeptSymbol(QPainter &painter, const QString &symbol, QPointF c, double size, QColor color)
{
    // The alpha is taken out before the key is made. The casino changes it with nearly each step,
    // and with it in the key each shade would fill the cache with a new picture.
    const double opacity = color.alphaF();
    color.setAlpha(255);
    const QSizeF box(4 * size, 2 * size);
    // Sizes are told apart in quarters of a pixel: 24.3 and 24.25 both give 97 and share a
    // picture.
    const QString key = QStringLiteral("symbol/%1/%2/%3").arg(symbol).arg(std::lround(size * 4)).arg(color.rgba());
    const QPixmap picture = keptPicture(key, box, ratioOf(painter), [&](QPainter &p) {
        drawSymbol(p, symbol, {box.width() / 2, box.height() / 2}, size, color);
    });
    const double before = painter.opacity();
    // Multiplied with the opacity already set, because reel() uses that one to fade two symbols
    // into each other.
    painter.setOpacity(before * opacity);
    painter.drawPixmap(QPointF(c.x() - box.width() / 2, c.y() - box.height() / 2), picture);
    painter.setOpacity(before);
}

// ---- The patterns ----------------------------------------------------------------------------------------

void paintEqualizer(QPainter &painter, int64_t s, const QRectF &a)
{
    const double W = a.width(), H = a.height();
    painter.setPen(Qt::NoPen);
    for (int k = 1; k <= 5; ++k)
        painter.fillRect(QRectF(a.left(), a.bottom() - H * k / 6, W, 1), QColor(255, 255, 255, 26));
    // A slot is a fourteenth of the width: at 1400 wide it is 100 and the bar 92, at 140 wide the
    // slot is 10 and the lower limit makes the bar 5.
    const double barWidth = std::max(5.0, W / 14 - 8);
    const double slot = W / 14;
    for (int i = 0; i < 14; ++i) {
        // The sine is brought to 0..1 and then to 16..92 % of the height: 80 to 460 in an area 500
        // high. A bar is at least 20 high, but the outer limit keeps it inside a lower area.
        const double height =
            std::min(H, std::max(20.0, ((std::sin(0.72 * i + 0.09 * double(s)) + 1) / 2 * 0.76 + 0.16) * H));
        // After six steps a bar takes the colour its right neighbour had, so the colours wander to
        // the left.
        const QColor c = discoNeon(divFloor(s, 6) + i);
        const QRectF bar(a.left() + slot * i + (slot - barWidth) / 2, a.bottom() - height, barWidth, height);
        glow(painter, bar, withAlpha(c, 0.35), std::min(14.0, barWidth));
        QLinearGradient fill(bar.bottomLeft(), bar.topLeft());
        fill.setColorAt(0, withAlpha(c, 0.3));
        fill.setColorAt(0.7, c);
        fill.setColorAt(1, Qt::white);
        QPainterPath path;
        const double r = std::min(8.0, barWidth / 2);
        path.addRoundedRect(bar, r, r);
        // The plain rectangle squares off the lower corners and leaves only the top rounded. The
        // two shapes overlap, and under the path's odd-even rule the overlap would be a hole;
        // simplified() merges them first.
        path.addRect(bar.adjusted(0, r, 0, 0));
        painter.setBrush(fill);
        painter.drawPath(path.simplified());
    }
}

void paintTunnel(QPainter &painter, int64_t s, const QRectF &a)
{
    const double side = std::min(a.width(), a.height());
    // setTransform replaces the painter's transform, so the one in force is kept, combined with
    // each turn and put back at the end.
    const QTransform base = painter.transform();
    // Each outline as a few concentric one-pixel lines (about 2.2 wide),
    // the glow's fainter ones outside and inside: thin lines are drawn
    // along their length, where a wide outline fills every row it crosses.
    static const struct {
        double offset;
        double alpha;
    } lines[] = {{-3, 0.10}, {-2, 0.22}, {-1, 1}, {0, 1}, {1, 1}, {2, 0.22}, {3, 0.10}};
    painter.setBrush(Qt::NoBrush);
    for (int i = 0; i < 11; ++i) {
        const QColor c = withAlpha(discoNeon(divFloor(s, 4) + i), 0.78);
        QTransform turn;
        turn.translate(a.center().x(), a.center().y());
        // Each square is turned about 14 degrees further than the one inside it, and the step
        // turns them all together.
        turn.rotateRadians(0.24 * i + 0.012 * double(s));
        painter.setTransform(turn * base);
        // With a shorter side of 400 the edges run from 40 to 460; the outermost squares pass the
        // area and are cut by the clip set in paintDiscoBackgroundPattern.
        const double edge = std::max(26.0, (0.1 + 0.105 * i) * side);
        // Odd squares may be rounded up to a radius of 80, even ones only up to 18; half the edge
        // is the most a square can take, and makes it a circle.
        const double radius = std::min(edge / 2, i % 2 ? 80.0 : 18.0);
        for (const auto &line : lines) {
            QPen pen(withAlpha(c, c.alphaF() * line.alpha), 1);
            pen.setCosmetic(true);
            painter.setPen(pen);
            // The offset applies on both sides, so the edge changes by twice as much, and the
            // radius changes by it once; this keeps the lines of an outline parallel round the
            // corners.
            const double e = edge + 2 * line.offset;
            const double r = std::max(0.0, radius + line.offset);
            painter.drawRoundedRect(QRectF(-e / 2, -e / 2, e, e), r, r);
        }
    }
    painter.setTransform(base);
    painter.setPen(Qt::NoPen);
}

// The laser's beams: they change only when s div 7, 8, 11 or 12 does, so
// the last grid drawn is kept and drawn again until then.
void paintLaserBeams(QPainter &painter, int64_t s, const QRectF &a, double ratio)
{
    const double W = a.width(), H = a.height();
    // A vertical beam is the same all the way down: the beams are drawn on
    // one row and the row stretched over the height; the horizontal ones on
    // one column stretched over the width. Axis-aligned fills need no
    // smoothing.
    QImage row(QSize(int(std::ceil(W * ratio)), 1), QImage::Format_ARGB32_Premultiplied);
    row.setDevicePixelRatio(ratio);
    row.fill(Qt::transparent);
    QPainter across(&row);
    for (int i = 0; i < 12; ++i) {
        // Twelve beams at thirteenths of the width: at 1300 wide they stand at 100 to 1200, none
        // on the border.
        const double x = (i + 1) * W / 13;
        const double width = discoLaserBeamWidth(s, i);
        // A width above 4 means the strong beam of discoLaserBeamWidth (4.5), which alone gets the
        // wide halo.
        beam(across, QRectF(x - width / 2, 0, width, 1), withAlpha(discoNeon(divFloor(s, 7) + i), 0.78),
             width > 4 ? 8 : 3.5, Qt::Horizontal);
    }
    across.end();
    QImage column(QSize(1, int(std::ceil(H * ratio))), QImage::Format_ARGB32_Premultiplied);
    column.setDevicePixelRatio(ratio);
    column.fill(Qt::transparent);
    QPainter down(&column);
    for (int j = 0; j < 17; ++j) {
        const double y = (j + 1) * H / 18;
        const double height = discoLaserBeamHeight(s, j);
        beam(down, QRectF(0, y - height / 2, 1, height), withAlpha(discoNeon(divFloor(s, 7) + j + 2), 0.72),
             height > 4 ? 7 : 3, Qt::Vertical);
    }
    down.end();
    // Without smoothing, stretching the strips repeats their pixels exactly and the beams keep
    // sharp edges. The column is drawn second, so horizontal beams lie over vertical ones.
    painter.setRenderHint(QPainter::SmoothPixmapTransform, false);
    painter.drawImage(a, row);
    painter.drawImage(a, column);
}

void paintLaser(QPainter &painter, int64_t s, const QRectF &a, const DiscoPatternLook &look)
{
    static QPixmap grid;
    static QString gridKey;
    const double ratio = ratioOf(painter);
    // The quotients are those used for the beams' colours and thicknesses. Steps 1 to 6 all give
    // zeros and reuse the grid; step 7 redraws it. A beam that depended on another divisor would
    // need it here, or it would stand still.
    const QString key = QStringLiteral("%1x%2@%3/%4/%5/%6/%7")
                            .arg(a.width())
                            .arg(a.height())
                            .arg(ratio)
                            .arg(divFloor(s, 7))
                            .arg(divFloor(s, 8))
                            .arg(divFloor(s, 11))
                            .arg(divFloor(s, 12));
    if (key != gridKey) {
        const QSize pixels = (a.size() * ratio).toSize().expandedTo({1, 1});
        if (grid.size() != pixels) {
            grid = QPixmap(pixels);
            grid.setDevicePixelRatio(ratio);
        }
        grid.fill(Qt::transparent);
        QPainter beams(&grid);
        paintLaserBeams(beams, s, QRectF(QPointF(0, 0), a.size()), ratio);
        beams.end();
        gridKey = key;
    }
    painter.drawPixmap(a.topLeft(), grid);
    painter.setRenderHint(QPainter::Antialiasing, true);
    // The disc is drawn afresh on each call, outside the kept grid, because its size and colour
    // can be blended between two steps.
    const double d = look.discDiameter;
    const QColor c = look.discColour;
    const QRectF disc(a.center().x() - d / 2, a.center().y() - d / 2, d, d);
    glow(painter, disc, withAlpha(c, 0.6), d * 0.5);
    QRadialGradient fill(disc.center(), d / 2);
    fill.setColorAt(0, Qt::white);
    fill.setColorAt(0.16, c);
    fill.setColorAt(0.58, withAlpha(c, 0.16));
    fill.setColorAt(1, Qt::transparent);
    painter.setPen(Qt::NoPen);
    painter.setBrush(fill);
    painter.drawEllipse(disc);
    drawIcon(painter, 0xe3e4, disc.center(), 0.48 * d, Qt::white); // flare
}

void paintBulbs(QPainter &painter, int64_t s, const QRectF &a, int targets)
{
    const DiscoBulbLayout layout = discoBulbLayout(targets, a.size(), s);
    const double z = layout.size;
    for (int i = 0; i < layout.centres.size(); ++i) {
        // The layout counts from the corner of the area, so the area's position is added here.
        const QPointF c = layout.centres[i] + a.topLeft();
        // Each step moves a bulb on to the next neon colour, and neighbours differ by one colour.
        const QColor colour = discoNeon(s + i);
        const QRectF circle(c.x() - z / 2, c.y() - z / 2, z, z);
        glow(painter, circle, withAlpha(colour, 0.55), z * 0.45);
        painter.setPen(QPen(withAlpha(colour, 0.72), 2));
        painter.setBrush(withAlpha(colour, 0.16));
        painter.drawEllipse(circle);
        drawIcon(painter, 0xe0f0, c, 0.72 * z, colour); // light bulb
    }
}

// The program's lamp picture, scaled once per width and kept.
const QPixmap &lampPicture(int width)
{
    static const QPixmap source(QStringLiteral(":/assets/images/zelvane_genie_lamp_cutout.png"));
    static QHash<int, QPixmap> pictures;
    auto found = pictures.constFind(width);
    if (found != pictures.constEnd())
        return *found;
    if (pictures.size() > 8)
        pictures.clear();
    // A missing picture gives a null pixmap, which is kept as well; its width is 0 and drawing it
    // does nothing.
    QPixmap picture = source.isNull() ? QPixmap() : source.scaledToWidth(width, Qt::SmoothTransformation);
    return *pictures.insert(width, picture);
}

void paintLampAura(QPainter &painter, int64_t s, const QRectF &a, const DiscoPatternLook &look)
{
    // auraCentre counts in half areas from the middle: 0.25 in an area 800 wide is 100 to the
    // right, and 1 would be the border.
    const QPointF centre(a.center().x() + look.auraCentre.x() * a.width() / 2,
                         a.center().y() + look.auraCentre.y() * a.height() / 2);
    QRadialGradient aura(centre, 1.05 * std::min(a.width(), a.height()) / 2 * 1.6);
    aura.setColorAt(0, look.auraInner);
    aura.setColorAt(0.34, look.auraMiddle);
    aura.setColorAt(0.72, QColor(0xFF07020E));
    aura.setColorAt(1, Qt::black);
    painter.fillRect(a, aura);
    const double circle = std::min({210.0, a.width() * 0.8, a.height() * 0.8});
    const QRectF disc(a.center().x() - circle / 2, a.center().y() - circle / 2, circle, circle);
    glow(painter, disc, withAlpha(discoNeon(divFloor(s, 5)), 0.75), circle * 0.35);
    // The last limit assumes a picture 0.8 times as high as wide: a height of 160 allows a width
    // of 180, thus a lamp 144 high, 90 % of the area.
    const int lampWidth = int(std::min({230.0, a.width() * 0.9, a.height() * 0.9 / 0.8}));
    // Below 8 pixels only the aura and glow are shown; this also keeps a width of zero away from
    // the scaling.
    if (lampWidth < 8)
        return;
    const QPixmap &lamp = lampPicture(lampWidth);
    painter.drawPixmap(QPointF(a.center().x() - lamp.width() / 2.0, a.center().y() - lamp.height() / 2.0), lamp);
}

void paintGalaxy(QPainter &painter, int64_t s, const QRectF &a)
{
    const double W = a.width(), H = a.height();
    // A quarter of the height or so, at least 110, yet never higher than the area.
    const QRectF band(0, 0, 0.92 * W, std::min(H, std::max(110.0, 0.26 * H)));
    painter.save();
    // The origin moves to the middle of the band before the rotation; otherwise the band would
    // swing around the area's corner.
    painter.translate(a.left() + 0.03 * W + band.width() / 2, a.top() + 0.14 * H + band.height() / 2);
    // The angle is given in radians and converted: about -24 degrees, swaying by less than 5 to
    // either side.
    painter.rotate((0.08 * std::sin(0.012 * double(s)) - 0.42) * 180 / M_PI);
    const QRectF centred = band.translated(-band.width() / 2, -band.height() / 2);
    QLinearGradient nebula(centred.topLeft(), centred.topRight());
    nebula.setColorAt(0, Qt::transparent);
    nebula.setColorAt(0.3, withAlpha(QColor::fromRgba(kPink), 0.22));
    nebula.setColorAt(0.55, withAlpha(QColor(0xFF744BFF), 0.42));
    nebula.setColorAt(0.8, withAlpha(QColor(0xFF00E5FF), 0.18));
    nebula.setColorAt(1, Qt::transparent);
    painter.setPen(Qt::NoPen);
    painter.setBrush(nebula);
    painter.drawRoundedRect(centred, band.height() / 2, band.height() / 2);
    // Restored before the stars, which are placed in the area's own, unrotated coordinates.
    painter.restore();

    const int64_t wi = std::max<int64_t>(1, int64_t(std::floor(W)));
    const int64_t hi = std::max<int64_t>(1, int64_t(std::floor(H)));
    for (int i = 0; i < 70; ++i) {
        // A star drifts by 1 to 3 pixels a step across and 1 or 2 down, and wraps at the border.
        // Star 1 at step 10 in an area 800 wide is at 83 + 20 = 103. The multipliers scatter the
        // starting places without random numbers, so a repaint finds the stars where they were.
        const double x = a.left() + double(mod(83 * i + s * (i % 3 + 1), wi));
        const double y = a.top() + double(mod(137 * i + s * (i % 2 + 1), hi));
        const double r = 1.5 + 0.8 * (i % 4);
        QColor colour;
        if (i % 7 == 0) {
            colour = discoNeon(divFloor(s, 8) + i);
            glow(painter, QRectF(x - r, y - r, 2 * r, 2 * r), withAlpha(colour, 0.6), 6);
        } else {
            colour = withAlpha(Qt::white, 0.55 + 0.12 * (i % 4));
        }
        painter.setPen(Qt::NoPen);
        painter.setBrush(colour);
        painter.drawEllipse(QPointF(x, y), r, r);
    }

    const double d = 112 * (0.82 + 0.18 * std::sin(0.08 * double(s)));
    // The diameter pulses between about 72 and 112. It is subtracted from fixed right and lower
    // margins, so the core grows up and to the left.
    const QRectF core(a.right() - 0.08 * W - d, a.bottom() - 0.18 * H - d, d, d);
    glow(painter, core, withAlpha(QColor::fromRgba(kViolet), 0.55), d * 0.4);
    QRadialGradient fill(core.center(), d / 2);
    fill.setColorAt(0, Qt::white);
    fill.setColorAt(0.08, QColor(0xFF00E5FF));
    fill.setColorAt(0.32, QColor::fromRgba(kViolet));
    fill.setColorAt(1, Qt::transparent);
    painter.setBrush(fill);
    painter.drawEllipse(core);
}

// The casino's title on one centred line at `top`, scaled to `fitWidth`.
void casinoTitle(QPainter &painter, int64_t s, const QRectF &a, double top, double fitWidth, double v)
{
    static const QString title = QStringLiteral("VELMORE CASINO");
    QFont font = heavyFont(36);
    font.setLetterSpacing(QFont::AbsoluteSpacing, 0.8);
    const double natural = QFontMetricsF(font).horizontalAdvance(title);
    // The title only shrinks: a natural width of 700 in a space of 350 gives 0.5, while a wider
    // space leaves it at full size.
    const double scale = natural > fitWidth && natural > 0 ? fitWidth / natural : 1.0;
    const double height = QFontMetricsF(font).height();
    // The title with its glow, drawn once per width and colour.
    const QColor colour = casinoColor(divFloor(s, 2));
    const QSizeF box(natural * scale + 48, height * scale + 32);
    // The colour takes six values, so one width needs at most six pictures per ratio. The pulsing
    // opacity stays out of the key and is applied when the picture is drawn.
    const QString key = QStringLiteral("title/%1/%2").arg(std::lround(fitWidth)).arg(colour.rgba());
    const QPixmap picture = keptPicture(key, box, ratioOf(painter), [&](QPainter &p) {
        p.translate(box.width() / 2, box.height() / 2);
        p.scale(scale, scale);
        const QRectF text(-natural / 2 - 4, -height / 2, natural + 8, height);
        glow(p, text.adjusted(10, 6, -10, -6), withAlpha(QColor::fromRgba(kPink), 0.28), 14);
        p.setFont(font);
        p.setPen(colour);
        p.drawText(text, Qt::AlignCenter, title);
    });
    const double before = painter.opacity();
    // v runs from 0.45 to 0.87 in paintCasino, so the title pulses between about 0.90 and 0.98 of
    // the opacity in force.
    painter.setOpacity(before * std::clamp(0.82 + 0.18 * v, 0.0, 1.0));
    painter.drawPixmap(QPointF(a.center().x() - box.width() / 2, top + height * scale / 2 - box.height() / 2), picture);
    painter.setOpacity(before);
}

void symbolLine(QPainter &painter, int64_t s, const QRectF &a, int i, double rw, double v)
{
    const double centreY = a.top() + 0.16 * a.height() + i * 0.39 * a.height() / 7;
    for (int k = 0; k < 3; ++k) {
        // Each step puts the next symbol in each place; the factor i + 1 makes the three columns
        // differ more from line to line.
        const QString &symbol = symbolAt(2 * i + s + (i + 1) * k);
        // Shifts the symbol by -6 to 5 pixels, advancing one per step and then jumping back.
        const double shift = double(mod(5 * i + s + 4 * k, 12) - 6);
        // The spacing comes to rw + 12, the same as that of the reels, so the columns stand
        // exactly above them.
        const double x = a.center().x() + (k - 1) * (rw - 24 + 36);
        drawKeptSymbol(painter, symbol, {x, centreY + shift}, symbolSize(symbol) * std::min(1.0, rw / 96),
                       withAlpha(casinoColor(i + k + s), 0.7 + 0.3 * v));
    }
}

void reel(QPainter &painter, const QRectF &box, const DiscoReelLook &shown)
{
    glow(painter, box, withAlpha(QColor::fromRgba(kPink), shown.glowAlpha), shown.glowBlur);
    QLinearGradient metal(box.topLeft(), box.bottomLeft());
    metal.setColorAt(0, QColor(0xFF7A7A7A));
    metal.setColorAt(0.5, QColor(0xFFECECEC));
    metal.setColorAt(1, QColor(0xFF8A8A8A));
    painter.setBrush(metal);
    painter.setPen(QPen(shown.border, shown.borderWidth));
    painter.drawRoundedRect(box, 12, 12);
    // Symbols shrink with reels narrower than 80: at 54 wide the factor is 0.675 and a symbol of
    // 36 becomes 24.3.
    const double scale = std::min(1.0, box.width() / 80);
    const double opacity = painter.opacity();
    // The old symbol fades out under the new one with the complementary opacity; at a fade of 1 it
    // is skipped, as nothing of it would show.
    if (shown.fade < 1) {
        painter.setOpacity(opacity * (1 - shown.fade));
        drawKeptSymbol(painter, shown.previousSymbol, box.center(), symbolSize(shown.previousSymbol) * scale,
                       shown.previousColour);
    }
    painter.setOpacity(opacity * shown.fade);
    drawKeptSymbol(painter, shown.symbol, box.center(), symbolSize(shown.symbol) * scale, shown.colour);
    painter.setOpacity(opacity);
}

void paintCasino(QPainter &painter, int64_t s, const QRectF &a, const DiscoPatternLook &look)
{
    const double W = a.width(), H = a.height();
    // A sawtooth over eight steps: 0.45 at step 0, 0.87 at step 7, then back to 0.45. It drives
    // the brightness of haze, frame, symbols and titles together.
    const double v = 0.45 + 0.42 * double(mod(s, 8)) / 7;
    // Three reels and their margins share the width: at 250 wide a reel gets 66, at 400 the limit
    // of 96 applies.
    const double rw = std::clamp((W - 52) / 3, 54.0, 96.0);
    const double rh = std::clamp(0.23 * H, 70.0, 128.0);
    const double mw = std::min(W - 18, 3 * rw + 92);

    const QRectF frame(a.center().x() - mw / 2, a.top() + 0.045 * H, mw, 0.65 * H);
    // What does not move (the dark ground, the frame's pink and violet
    // glows), drawn once per size.
    const QString key = QStringLiteral("casino/%1x%2").arg(std::lround(W)).arg(std::lround(H));
    painter.drawPixmap(a.topLeft(), keptPicture(key, a.size(), ratioOf(painter), [&](QPainter &p) {
        const QRectF local(QPointF(0, 0), a.size());
        QLinearGradient back(local.topLeft(), local.bottomLeft());
        back.setColorAt(0, Qt::black);
        back.setColorAt(0.5, QColor(0xFF08000D));
        back.setColorAt(1, Qt::black);
        p.fillRect(local, back);
        // The frame is in the painter's coordinates, the kept picture starts at zero; without the
        // shift it would be right only for an area at the origin.
        const QRectF box = frame.translated(-a.topLeft());
        p.setBrush(Qt::NoBrush);
        p.setPen(QPen(withAlpha(QColor::fromRgba(kPink), 0.25), 12));
        p.drawRoundedRect(box, 18, 18);
        p.setPen(QPen(withAlpha(QColor::fromRgba(kViolet), 0.3), 7));
        p.drawRoundedRect(box, 18, 18);
    }));

    // The purple haze: soft all over, so drawn at a quarter of the size
    // and stretched.
    const QRectF purple(a.left() - 0.12 * W, a.top() + 0.13 * H, 1.24 * W, 0.48 * H);
    static QImage hazeImage;
    const QSize hazeSize = (purple.size() / 4).toSize().expandedTo({1, 1});
    if (hazeImage.size() != hazeSize)
        hazeImage = QImage(hazeSize, QImage::Format_ARGB32_Premultiplied);
    // The image is reused from call to call, so the haze of the previous step has to be wiped.
    hazeImage.fill(Qt::transparent);
    {
        // The inner block ends this painter before the image is drawn below; an image should not
        // be read while it is still being painted on.
        QPainter small(&hazeImage);
        small.setRenderHint(QPainter::Antialiasing);
        const QRectF box(QPointF(0, 0), QSizeF(hazeSize));
        // The middle wanders with periods of 12 steps across and 10 down, so the path repeats
        // after 60.
        QRadialGradient haze(box.center() + QPointF(double(mod(s, 12) - 6) / 32 * box.width() / 2,
                                                    double(mod(s, 10) - 5) / 32 * box.height() / 2),
                             std::max(box.width(), box.height()) / 2);
        haze.setColorAt(0, withAlpha(QColor(0xFFB000FF), 0.25 + 0.35 * v));
        haze.setColorAt(0.48, withAlpha(QColor(0xFF650098), 0.15 + 0.25 * v));
        haze.setColorAt(1, Qt::transparent);
        small.setPen(Qt::NoPen);
        small.setBrush(haze);
        small.drawEllipse(box);
    }
    painter.save();
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    painter.drawImage(purple, hazeImage);
    painter.restore();

    // The frame's line (3.4 wide) as four concentric thin lines.
    painter.setBrush(Qt::NoBrush);
    for (const double offset : {-1.5, -0.5, 0.5, 1.5}) {
        QPen pen(withAlpha(casinoColor(divFloor(s, 3)), 0.74 + 0.24 * v), 1);
        pen.setCosmetic(true);
        painter.setPen(pen);
        // The radius grows with the offset, which keeps the four lines at an even distance round
        // the corners.
        painter.drawRoundedRect(frame.adjusted(-offset, -offset, offset, offset), 18 + offset, 18 + offset);
    }

    for (int i = 0; i < 7; ++i)
        symbolLine(painter, s, a, i, rw, v);
    // Both titles have the same width and colour in a given step and therefore share one kept
    // picture.
    casinoTitle(painter, s, a, a.top() + 0.075 * H, 3 * rw + 48, v);
    casinoTitle(painter, s, a, a.top() + 0.6 * H, 3 * rw + 48, v);

    const double rowWidth = 3 * rw + 24;
    const double bottom = a.bottom() - std::max(18.0, 0.1 * H);
    for (int k = 0; k < 3; ++k)
        reel(painter, QRectF(a.center().x() - rowWidth / 2 + k * (rw + 12), bottom - rh, rw, rh), look.reels[k]);
}

// Nine symbols, matching the modulus. Their order matters beyond the look: discoCasinoReels picks
// its results from places 0, 3 and 6 only.
const QString &symbolAt(int64_t k)
{
    static const QString symbols[9] = {QStringLiteral("🍒"), QStringLiteral("7"), QStringLiteral("💎"),
                                       QStringLiteral("BAR"), QStringLiteral("🔔"), QStringLiteral("♥"),
                                       QStringLiteral("🍋"), QStringLiteral("♠"), QStringLiteral("★")};
    return symbols[mod(k, 9)];
}

} // namespace

QColor discoWithAlpha(QColor color, double alpha)
{
    // Replaces the alpha and does not multiply it; callers that want to weaken a colour pass its
    // own alpha times a factor.
    color.setAlphaF(float(std::clamp(alpha, 0.0, 1.0)));
    return color;
}

QFont discoIconFont(double pixelSize)
{
    QFont font(kZelvaneIconFontFamily);
    font.setPixelSize(std::max(1, int(std::lround(pixelSize))));
    // NoFontMerging stops Qt from taking a glyph from some other font when the icon font lacks it.
    font.setStyleStrategy(QFont::StyleStrategy(QFont::PreferAntialias | QFont::NoFontMerging));
    return font;
}

const QList<DiscoBackgroundChoice> &discoBackgroundChoices()
{
    // The ids are compared as text in discoBackgroundGradient and paintDiscoBackgroundPattern; a
    // new entry needs a branch in both, or it gets the accent ground with the equalizer.
    static const QList<DiscoBackgroundChoice> choices = {
        {QStringLiteral("none"), QStringLiteral("NO SCREEN"), 0xe14b},
        {QStringLiteral("equalizer"), QStringLiteral("EQUALIZER BARS"), 0xe01d},
        {QStringLiteral("tunnel"), QStringLiteral("NEON TUNNEL"), 0xe3a5},
        {QStringLiteral("laser"), QStringLiteral("LASER GRID"), 0xe3ec},
        {QStringLiteral("bulbs"), QStringLiteral("AMPOULES LIVE"), 0xe0f0},
        {QStringLiteral("zelvane"), QStringLiteral("ZELVANE LAMP AURA"), 0xe65f},
        {QStringLiteral("galaxy"), QStringLiteral("GALAXY PULSE"), 0xe80b},
        {QStringLiteral("casino"), QStringLiteral("CASINO VELMORE"), 0xeb40},
    };
    return choices;
}

QString discoBackgroundLabel(const QString &id)
{
    for (const DiscoBackgroundChoice &choice : discoBackgroundChoices())
        if (choice.id == id)
            return choice.label;
    return QStringLiteral("NO SCREEN");
}

QBrush discoBackgroundGradient(const QString &id, const QRectF &area, QColor accent)
{
    // The alignment runs from -1 to 1 across the area, and the radius is a share of its shorter
    // side. Three colours land at 0, 0.5 and 1; at least two are needed, because n - 1 is the
    // divisor.
    auto radial = [&](QPointF alignment, double radius, std::initializer_list<QRgb> colours) {
        const QPointF centre(area.center().x() + alignment.x() * area.width() / 2,
                             area.center().y() + alignment.y() * area.height() / 2);
        QRadialGradient gradient(centre, radius * std::min(area.width(), area.height()));
        const int n = int(colours.size());
        int i = 0;
        for (QRgb colour : colours)
            gradient.setColorAt(double(i++) / (n - 1), QColor::fromRgba(colour));
        return QBrush(gradient);
    };
    auto linear = [&](QColor top, QColor middle, QColor bottom) {
        QLinearGradient gradient(area.topLeft(), area.bottomLeft());
        gradient.setColorAt(0, top);
        gradient.setColorAt(0.5, middle);
        gradient.setColorAt(1, bottom);
        return QBrush(gradient);
    };
    if (id == QStringLiteral("equalizer"))
        return linear(QColor(0xFF101026), QColor(0xFF06060B), Qt::black);
    if (id == QStringLiteral("tunnel"))
        return radial({0, 0}, 0.5, {0xFF160A35, 0xFF05020D, 0xFF000000});
    if (id == QStringLiteral("laser"))
        return linear(QColor(0xFF071C25), QColor(0xFF060711), Qt::black);
    if (id == QStringLiteral("bulbs"))
        return radial({0, 0}, 1.1, {0xFF24132F, 0xFF090912, 0xFF000000});
    if (id == QStringLiteral("zelvane"))
        return radial({0, 0}, 1.25, {0xFF241046, 0xFF080312, 0xFF000000});
    if (id == QStringLiteral("galaxy"))
        return radial({-0.45, -0.28}, 1.35, {0xFF35106E, 0xFF0A1239, 0xFF02030B});
    if (id == QStringLiteral("casino"))
        return radial({0, 0}, 1.25, {0xFF301050, 0xFF100018, 0xFF000000});
    // "none" and unknown ids end here, the only place where the accent is used.
    QLinearGradient gradient(area.topLeft(), area.bottomLeft());
    gradient.setColorAt(0, withAlpha(accent, 0.9));
    gradient.setColorAt(1, QColor(0xFF101010));
    return QBrush(gradient);
}

QPixmap discoBackgroundGroundPicture(const QString &id, QSize size, double ratio, QColor accent)
{
    const QString key = QStringLiteral("ground/%1/%2x%3/%4").arg(id).arg(size.width()).arg(size.height()).arg(accent.rgba());
    return keptPicture(key, QSizeF(size), ratio, [&](QPainter &p) {
        const QRectF area(QPointF(0, 0), QSizeF(size));
        // The accent gradient starts with an alpha of 0.9, so black goes underneath to make the
        // picture opaque.
        p.fillRect(area, Qt::black);
        p.fillRect(area, discoBackgroundGradient(id, area, accent));
    });
}

int discoFullScreenStepMs(double bpm)
{
    // Four steps make a beat: 60 BPM gives 250 ms, 120 gives 125 and 360 gives 42. A tempo that is
    // not finite counts as 120.
    const double tempo = std::isfinite(bpm) ? std::clamp(bpm, 60.0, 360.0) : 120.0;
    return std::clamp(int(std::lround(60000.0 / tempo / 4)), 40, 250);
}

QColor discoNeon(int64_t k)
{
    return QColor::fromRgba(kNeon[mod(k, 6)]);
}

QString discoSlotSymbol(int64_t k)
{
    return symbolAt(k);
}

DiscoBulbLayout discoBulbLayout(int targets, QSizeF size, int64_t step)
{
    const int n = std::max(1, targets);
    const double W = size.width(), H = size.height();
    const bool big = H > 300;
    const double top = big ? 64 : 4;
    // The lower limit keeps the height positive in very low areas, as it is a divisor in the next
    // line.
    const double h = std::max(40.0, H - top - (big ? 92 : 4));
    // Chooses columns so that the cells come out roughly square. Eight bulbs in 800 by 600 leave a
    // height of 444: the root of 14.4 is rounded up to 4 columns, which makes 2 rows and a bulb
    // size of 79.9.
    const int columns = std::clamp(int(std::ceil(std::sqrt(n * W / h))), 1, std::min(n, 6));
    const int rows = (n + columns - 1) / columns;
    DiscoBulbLayout layout;
    layout.size = std::clamp(std::min(W / (columns + 1) * 0.52, h / (rows + 1) * 0.54), big ? 28.0 : 16.0,
                             big ? 82.0 : 32.0);
    for (int i = 0; i < n; ++i) {
        const int u = i % columns, v = i / columns;
        // A last row that is not full is spread by its own count: the second row of 7 bulbs in 4
        // columns has 3, at quarters of the width.
        const int m = std::min(columns, n - columns * v);
        const double x = (u + 1) * W / (m + 1);
        // Each bulb bobs eight steps ahead of the one before it, so a wave runs through the grid.
        const double y = (v + 1) * h / (rows + 1) + top + std::sin(0.06 * double(step + 8 * i)) * (big ? 12 : 4);
        layout.centres.append({x, y});
    }
    return layout;
}

std::array<DiscoReel, 3> discoCasinoReels(int64_t step)
{
    // A round lasts 160 steps. The reels stop at 52, 64 and 76, from left to right, and all three
    // then show the result until the round ends.
    const int64_t p = mod(step, 160);
    // The factor 3 over nine symbols makes the rounds end on cherries, "BAR", lemon and then
    // cherries again.
    const QString &result = symbolAt(3 * divFloor(step, 160));
    std::array<DiscoReel, 3> reels;
    for (int k = 0; k < 3; ++k) {
        reels[k].spinning = p < 12 * k + 52;
        // A spinning reel changes every third step and skips further the more it is to the right.
        // At p = 30 reel 1 shows symbol 10 * 3 + 5 = 35, which is place 8, the star.
        reels[k].symbol = reels[k].spinning ? symbolAt(divFloor(p, 3) * (k + 2) + 5 * k) : result;
    }
    return reels;
}

double discoLaserBeamWidth(int64_t step, int i)
{
    // At steps 0 to 6 beams 0 and 11 are strong; at step 7 it is beam 7, so the strong beam jumps
    // about instead of sliding. This test comes first and wins when a beam also meets the medium
    // one.
    if (mod(divFloor(step, 7) + 3 * i, 11) == 0)
        return 4.5;
    return mod(divFloor(step, 11) + i, 7) == 0 ? 2.6 : 1.2;
}

double discoLaserBeamHeight(int64_t step, int j)
{
    // At step 0 this picks beams 0 and 13. The divisors 8 and 12 differ from the 7 and 11 of the
    // vertical beams, so the two directions do not change in unison.
    if (mod(divFloor(step, 8) + 5 * j, 13) == 0)
        return 4.2;
    return mod(divFloor(step, 12) + j, 8) == 0 ? 2.4 : 1.1;
}

void paintDiscoBackgroundPattern(QPainter &painter, const QString &id, int64_t step, const QRectF &area, int targets,
                                 QColor, const DiscoPatternLook *look)
{
    if (area.width() < 1 || area.height() < 1)
        return;
    const bool moves = id == QStringLiteral("laser") || id == QStringLiteral("zelvane") || id == QStringLiteral("casino");
    // The resting look is computed only for the three patterns that read it, and only when the
    // caller gave none.
    const DiscoPatternLook rest = moves && !look ? discoPatternLook(step) : DiscoPatternLook();
    const DiscoPatternLook &shown = look ? *look : rest;
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    // Several patterns draw beyond the area, such as the tunnel's outer squares and the casino's
    // haze. Intersecting keeps a clip the caller has already set.
    painter.setClipRect(area, Qt::IntersectClip);
    // An id without a branch, "none" included, falls through to the equalizer; a caller that wants
    // no pattern must not call this.
    if (id == QStringLiteral("tunnel"))
        paintTunnel(painter, step, area);
    else if (id == QStringLiteral("laser"))
        paintLaser(painter, step, area, shown);
    else if (id == QStringLiteral("bulbs"))
        paintBulbs(painter, step, area, targets);
    else if (id == QStringLiteral("zelvane"))
        paintLampAura(painter, step, area, shown);
    else if (id == QStringLiteral("galaxy"))
        paintGalaxy(painter, step, area);
    else if (id == QStringLiteral("casino"))
        paintCasino(painter, step, area, shown);
    else
        paintEqualizer(painter, step, area);
    painter.restore();
}

// ---- Transitions -------------------------------------------------------------------------------------------

double discoLerp(double a, double b, double t)
{
    // t is not clamped here or in the overloads below, so a value outside 0..1 goes past the end
    // points.
    return a + (b - a) * t;
}

QPointF discoLerp(QPointF a, QPointF b, double t)
{
    return a + (b - a) * t;
}

QColor discoLerp(const QColor &a, const QColor &b, double t)
{
    // An invalid colour has no usable components to mix; the first one holds until t reaches 1,
    // then the second takes over.
    if (!a.isValid() || !b.isValid())
        return t < 1 ? a : b;
    return QColor::fromRgbF(float(discoLerp(a.redF(), b.redF(), t)), float(discoLerp(a.greenF(), b.greenF(), t)),
                            float(discoLerp(a.blueF(), b.blueF(), t)), float(discoLerp(a.alphaF(), b.alphaF(), t)));
}

// The usual ease in and out: the cubic Bezier (0.42, 0) (0.58, 1).
double discoEaseInOut(double t)
{
    t = std::clamp(t, 0.0, 1.0);
    // One coordinate of the curve. The end points are 0 and 1, so the first term drops out and the
    // last is simply the cube of u.
    const auto bezier = [](double p1, double p2, double u) {
        const double v = 1 - u;
        return 3 * v * v * u * p1 + 3 * v * u * u * p2 + u * u * u;
    };
    // Find u with x(u) = t by bisection (x is increasing), then y(u).
    double low = 0, high = 1, u = t;
    // Thirty halvings narrow u to less than a billionth, far below what a colour or a position can
    // show.
    for (int i = 0; i < 30; ++i) {
        u = (low + high) / 2;
        (bezier(0.42, 0.58, u) < t ? low : high) = u;
    }
    // With control values 0 and 1 this is 3u² - 2u³; a t of 0.5 gives 0.5, as the curve is
    // symmetric.
    return bezier(0, 1, (low + high) / 2);
}

DiscoPatternLook discoPatternLook(int64_t step)
{
    const double s = double(step);
    DiscoPatternLook look;
    // The sine gives a diameter from 38 to 72.
    look.discDiameter = (std::sin(0.09 * s) + 1) / 2 * 34 + 38;
    look.discColour = discoNeon(divFloor(step, 5));
    look.auraCentre = QPointF(0.25 * std::sin(0.025 * s), 0.2 * std::cos(0.021 * s));
    look.auraInner = withAlpha(discoNeon(divFloor(step, 5)), 0.58);
    look.auraMiddle = withAlpha(discoNeon(divFloor(step, 5) + 2), 0.22);
    const std::array<DiscoReel, 3> reels = discoCasinoReels(step);
    for (int k = 0; k < 3; ++k) {
        DiscoReelLook &r = look.reels[k];
        // Old and new symbol are the same at rest, so a look made here shows no trace of an
        // earlier one.
        r.symbol = r.previousSymbol = reels[k].symbol;
        // "BAR" stays black, while other symbols take the next casino colour with each step.
        r.colour = r.previousColour = reels[k].symbol == QStringLiteral("BAR") ? QColor(Qt::black) : casinoColor(k + step);
        r.spinning = reels[k].spinning;
        r.border = QColor::fromRgba(r.spinning ? kPink : kGold);
        r.borderWidth = r.spinning ? 2 : 3;
        r.glowAlpha = r.spinning ? 0.7 : 0.3;
        r.glowBlur = r.spinning ? 16 : 8;
    }
    return look;
}

void DiscoPatternMotion::follow(const QString &id, int64_t step, int64_t nowMs)
{
    const DiscoPatternLook rest = discoPatternLook(step);
    // Compared before m_id is overwritten. Another pattern starts directly at its resting values,
    // without blending in from the state left by the previous one.
    const bool jump = id != m_id;
    m_id = id;
    m_step = step;
    if (jump) {
        m_disc.reset(rest.discDiameter);
        m_discColour.reset(rest.discColour);
        m_auraCentre.reset(rest.auraCentre);
        m_auraInner.reset(rest.auraInner);
        m_auraMiddle.reset(rest.auraMiddle);
    } else {
        m_disc.moveTo(rest.discDiameter, nowMs);
        m_discColour.moveTo(rest.discColour, nowMs);
        m_auraCentre.moveTo(rest.auraCentre, nowMs);
        m_auraInner.moveTo(rest.auraInner, nowMs);
        m_auraMiddle.moveTo(rest.auraMiddle, nowMs);
    }
    for (int k = 0; k < 3; ++k) {
        Reel &reel = m_reels[k];
        const DiscoReelLook &next = rest.reels[k];
        if (jump) {
            reel.previousSymbol = next.symbol;
            reel.previousColour = next.colour;
            reel.fade.reset(1);
            reel.border.reset(next.border);
            reel.borderWidth.reset(next.borderWidth);
            reel.glowAlpha.reset(next.glowAlpha);
            reel.glowBlur.reset(next.glowBlur);
        } else {
            // reel.rest still holds the step before, so this must run before it is replaced below.
            // A change of colour alone starts no fade; it happens with nearly each step and would
            // restart the fade all the time.
            if (next.symbol != reel.rest.symbol || next.spinning != reel.rest.spinning) {
                // The symbol shown so far fades out under the new one.
                reel.previousSymbol = reel.rest.symbol;
                reel.previousColour = reel.rest.colour;
                // Set to 0 first, so that a fade still running starts over for the new symbol.
                reel.fade.reset(0);
                reel.fade.moveTo(1, nowMs);
            }
            reel.border.moveTo(next.border, nowMs);
            reel.borderWidth.moveTo(next.borderWidth, nowMs);
            reel.glowAlpha.moveTo(next.glowAlpha, nowMs);
            reel.glowBlur.moveTo(next.glowBlur, nowMs);
        }
        reel.rest = next;
    }
}

DiscoPatternLook DiscoPatternMotion::look(int64_t nowMs) const
{
    DiscoPatternLook look;
    look.discDiameter = m_disc.value(nowMs);
    look.discColour = m_discColour.value(nowMs);
    look.auraCentre = m_auraCentre.value(nowMs);
    look.auraInner = m_auraInner.value(nowMs);
    look.auraMiddle = m_auraMiddle.value(nowMs);
    for (int k = 0; k < 3; ++k) {
        const Reel &reel = m_reels[k];
        DiscoReelLook &r = look.reels[k];
        // The whole resting state is copied first and the blended values are put over it; in the
        // other order the copy would undo them. Symbol, colour and spinning are not blended and
        // switch at the step.
        r = reel.rest;
        r.previousSymbol = reel.previousSymbol;
        r.previousColour = reel.previousColour;
        r.fade = reel.fade.value(nowMs);
        r.border = reel.border.value(nowMs);
        r.borderWidth = reel.borderWidth.value(nowMs);
        r.glowAlpha = reel.glowAlpha.value(nowMs);
        r.glowBlur = reel.glowBlur.value(nowMs);
    }
    return look;
}

bool DiscoPatternMotion::moving(int64_t nowMs) const
{
    // follow() moves the values of all three patterns whatever the id, so only those the current
    // pattern draws are asked; otherwise a pattern would be repainted for a change nobody sees.
    if (m_id == QStringLiteral("laser"))
        return m_disc.moving(nowMs) || m_discColour.moving(nowMs);
    if (m_id == QStringLiteral("zelvane"))
        return m_auraCentre.moving(nowMs) || m_auraInner.moving(nowMs) || m_auraMiddle.moving(nowMs);
    if (m_id == QStringLiteral("casino"))
        return std::any_of(m_reels.begin(), m_reels.end(), [nowMs](const Reel &reel) {
            return reel.fade.moving(nowMs) || reel.border.moving(nowMs) || reel.borderWidth.moving(nowMs);
        });
    // The other patterns take no look and change only with the step, so they need no frames in
    // between.
    return false;
}
