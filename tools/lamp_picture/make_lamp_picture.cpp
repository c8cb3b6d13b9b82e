// Draws Zelvane's lamp picture: a golden genie lamp with a wisp of magic
// smoke, on a transparent background. Writes the start screen's PNG and the
// Windows icon (seven 32-bit images, 16 to 256 pixels, stored as PNG).
//
//   zelvane_make_lamp_picture <picture.png> <icon.ico>
#include <QBuffer>
#include <QFile>
#include <QGuiApplication>
#include <QImage>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QRadialGradient>
#include <QtEndian>
#include <cstdio>

namespace {

// The drawing lives in a 100 × 80 box.
constexpr double kBoxWidth = 100;
constexpr double kBoxHeight = 80;

// The four tips lie at distance r from the centre, and each curve uses the centre as its control
// point, which bends the sides inward. The middle of a side is a quarter of r away on each axis,
// 0.8 for r = 3.2.
QPainterPath sparkle(QPointF c, double r)
{
    QPainterPath p;
    p.moveTo(c.x(), c.y() - r);
    p.quadTo(c, QPointF(c.x() + r, c.y()));
    p.quadTo(c, QPointF(c.x(), c.y() + r));
    p.quadTo(c, QPointF(c.x() - r, c.y()));
    p.quadTo(c, QPointF(c.x(), c.y() - r));
    return p;
}

// Paints the parts from back to front in box units; the caller sets the scale and position. Later
// shapes hide the joints of earlier ones, so the order of the blocks matters.
void drawLamp(QPainter &painter, bool withSmoke)
{
    painter.setRenderHint(QPainter::Antialiasing);
    const QColor outline(0x6B, 0x42, 0x0A);
    // The gradient is fixed to the box and not to each shape, so parts at the same height get the
    // same gold. Above 26 and below 72 the end colours carry on.
    QLinearGradient gold(QPointF(0, 26), QPointF(0, 72));
    gold.setColorAt(0.0, QColor(0xFF, 0xF1, 0xB0));
    gold.setColorAt(0.35, QColor(0xFF, 0xC1, 0x2E));
    gold.setColorAt(0.75, QColor(0xE0, 0x8E, 0x0B));
    gold.setColorAt(1.0, QColor(0x9C, 0x5B, 0x08));
    QPen pen(outline, 1.1);
    pen.setJoinStyle(Qt::RoundJoin);

    // The smoke comes first, so the spout's tip covers the place where it rises.
    if (withSmoke) {
        // A wisp rising from the spout, cyan turning to magenta.
        QPainterPath smoke;
        smoke.moveTo(96, 27);
        smoke.cubicTo(99, 20, 88, 17, 91, 11);
        smoke.cubicTo(94, 5, 86, 3, 80, 4);
        smoke.cubicTo(86, 6, 88, 9, 85, 12);
        smoke.cubicTo(81, 17, 92, 20, 93, 27);
        smoke.closeSubpath();
        QLinearGradient mist(QPointF(95, 28), QPointF(80, 2));
        mist.setColorAt(0, QColor(0x00, 0xE5, 0xFF, 220));
        mist.setColorAt(0.55, QColor(0x7C, 0x4D, 0xFF, 190));
        mist.setColorAt(1, QColor(0xFF, 0x2B, 0xD6, 120));
        painter.setPen(Qt::NoPen);
        painter.setBrush(mist);
        painter.drawPath(smoke);
        painter.setBrush(QColor(0xE0, 0xFF, 0xFF, 230));
        painter.drawPath(sparkle(QPointF(74, 10), 3.2));
        painter.drawPath(sparkle(QPointF(99, 10), 2.2));
        painter.drawPath(sparkle(QPointF(84, 22), 1.6));
    }

    // Handle: a ring on the left, behind the body.
    QPainterPath handle;
    handle.addEllipse(QPointF(13, 47), 10, 9);
    QPainterPath hole;
    hole.addEllipse(QPointF(13, 47), 5.5, 4.8);
    // Subtracting the inner ellipse leaves a real opening through which the background shows. The
    // ring is 4.5 units thick at the sides and 4.2 at top and bottom.
    handle = handle.subtracted(hole);
    painter.setPen(pen);
    painter.setBrush(gold);
    painter.drawPath(handle);

    // Foot.
    QPainterPath foot;
    // The foot's top edge at 60 ends up under the body, which reaches down to 62.
    foot.moveTo(37, 60);
    foot.lineTo(53, 60);
    foot.cubicTo(54, 65, 58, 67, 60, 69);
    foot.cubicTo(50, 72, 40, 72, 30, 69);
    foot.cubicTo(32, 67, 36, 65, 37, 60);
    painter.drawPath(foot);

    // Spout, then the body over its root.
    QPainterPath spout;
    // The root at x = 66 lies inside the body, whose right end is at 72, so the body hides the
    // straight edge.
    spout.moveTo(66, 43);
    spout.cubicTo(80, 44, 88, 38, 94, 27);
    spout.lineTo(99, 25);
    spout.cubicTo(97, 30, 95, 33, 92, 38);
    spout.cubicTo(86, 48, 78, 55, 66, 56);
    spout.closeSubpath();
    painter.drawPath(spout);

    QPainterPath body;
    body.moveTo(16, 50);
    body.cubicTo(16, 41, 30, 36, 45, 36);
    body.cubicTo(60, 36, 72, 41, 72, 50);
    body.cubicTo(72, 58, 60, 62, 45, 62);
    body.cubicTo(30, 62, 16, 58, 16, 50);
    painter.drawPath(body);

    // A band around the body.
    QPainterPath band;
    band.moveTo(18, 53);
    band.cubicTo(30, 58, 60, 58, 71, 52);
    QPen bandPen(QColor(0xB8, 0x6E, 0x05), 1.6);
    bandPen.setCapStyle(Qt::RoundCap);
    painter.strokePath(band, bandPen);

    // Lid and knob.
    painter.setPen(pen);
    painter.setBrush(gold);
    QPainterPath lid;
    lid.moveTo(32, 38);
    lid.cubicTo(34, 29, 56, 29, 58, 38);
    lid.cubicTo(50, 40, 40, 40, 32, 38);
    painter.drawPath(lid);
    // The stem ends at 31 and the middle of the lid's top is at (38 + 3 * 29 + 3 * 29 + 38) / 8 =
    // 31.25, so their outlines meet. The knob, drawn last, covers the stem's upper end.
    painter.drawRect(QRectF(43.2, 26, 3.6, 5));
    painter.drawEllipse(QPointF(45, 24.5), 3.4, 3.4);

    // Shine.
    QRadialGradient shine(QPointF(33, 44), 12);
    shine.setColorAt(0, QColor(255, 255, 255, 200));
    shine.setColorAt(1, QColor(255, 255, 255, 0));
    painter.setPen(Qt::NoPen);
    painter.setBrush(shine);
    painter.drawEllipse(QPointF(33, 44), 12, 5.5);
    painter.setBrush(QColor(255, 255, 255, 150));
    painter.drawEllipse(QPointF(42.5, 23.5), 1.1, 1.1);
}

// Fits the box into the picture with its proportions kept, at least margin pixels from each edge,
// and centres it. For 600 by 480 with margin 6 the scale is the smaller of 5.88 and 5.85, which
// gives a lamp of 585 by 468 pixels.
QImage render(int width, int height, bool withSmoke, double margin)
{
    QImage image(width, height, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    const double scale = std::min((width - 2 * margin) / kBoxWidth, (height - 2 * margin) / kBoxHeight);
    // The shift comes before the scaling because it is measured in pixels.
    painter.translate((width - kBoxWidth * scale) / 2, (height - kBoxHeight * scale) / 2);
    painter.scale(scale, scale);
    drawLamp(painter, withSmoke);
    painter.end();
    return image.convertToFormat(QImage::Format_ARGB32);
}

// All pictures are encoded first, since the directory at the head of the file states the length
// and position of each one.
bool writeIcon(const QString &path)
{
    const int sizes[] = {16, 24, 32, 48, 64, 128, 256};
    QList<QByteArray> images;
    for (int size : sizes) {
        QByteArray png;
        QBuffer buffer(&png);
        buffer.open(QIODevice::WriteOnly);
        // Below 48 pixels the smoke is left out. The margin grows with the size, from 1 pixel at
        // 16 to 16 pixels at 256.
        render(size, size, size >= 48, size / 16.0).save(&buffer, "PNG");
        images.append(png);
    }
    QByteArray ico;
    // Numbers are written low byte first, as the icon format wants, whatever the byte order of the
    // machine.
    auto put16 = [&ico](quint16 v) { ico.append(char(v & 0xFF)).append(char(v >> 8)); };
    auto put32 = [&ico](quint32 v) {
        for (int i = 0; i < 4; ++i)
            ico.append(char((v >> (8 * i)) & 0xFF));
    };
    put16(0);            // reserved
    put16(1);            // icon
    put16(quint16(images.size()));
    // The header takes 6 bytes and each directory entry 16, so with seven images the first one
    // starts at 6 + 16 * 7 = 118. Each next one starts where the one before it ends.
    quint32 offset = 6 + 16 * quint32(images.size());
    for (int i = 0; i < images.size(); ++i) {
        const int size = sizes[i];
        // Width and height have one byte each. 256 does not fit, and the format uses 0 for it.
        ico.append(char(size == 256 ? 0 : size)).append(char(size == 256 ? 0 : size));
        ico.append(char(0)).append(char(0)); // no palette, reserved
        put16(1);                            // planes
        put16(32);                           // bits per pixel
        put32(quint32(images[i].size()));
        put32(offset);
        offset += quint32(images[i].size());
    }
    // The images must follow in the order of their entries, or the offsets would point to the
    // wrong ones.
    for (const QByteArray &png : images)
        ico.append(png);
    QFile file(path);
    // A write that takes fewer bytes than the whole icon counts as a failure, just like a file
    // that cannot be opened.
    return file.open(QIODevice::WriteOnly) && file.write(ico) == ico.size();
}

} // namespace

// Returns 2 for a wrong number of arguments, 1 when a file cannot be written and 0 on success. The
// picture is written first, so it stays on disk if the icon then fails.
int main(int argc, char **argv)
{
    if (argc != 3) {
        std::fprintf(stderr, "usage: %s <picture.png> <icon.ico>\n", argv[0]);
        return 2;
    }
    // The platform is read when the application object is created, so it must be set before that.
    // With offscreen the tool needs no display.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication application(argc, argv);
    if (!render(600, 480, true, 6).save(QString::fromLocal8Bit(argv[1]), "PNG")) {
        std::fprintf(stderr, "cannot write %s\n", argv[1]);
        return 1;
    }
    if (!writeIcon(QString::fromLocal8Bit(argv[2]))) {
        std::fprintf(stderr, "cannot write %s\n", argv[2]);
        return 1;
    }
    return 0;
}
