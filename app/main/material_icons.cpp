/*
 * Turns a single font glyph into a QIcon by drawing it as text on request. The engine keeps only
 * the glyph and its colour, and pixmap and scaledPixmap both end in paint, so no picture is stored
 * and each size is drawn afresh.
 */
#include "main/material_icons.h"

#include "main/app_theme.h"

#include <QIconEngine>
#include <QPainter>

namespace {
class GlyphIconEngine : public QIconEngine {
public:
    GlyphIconEngine(char16_t glyph, QColor color) : m_glyph(glyph), m_color(color) {}

    void paint(QPainter *painter, const QRect &rect, QIcon::Mode mode, QIcon::State) override
    {
        QColor color = m_color;
        // Scales the colour's own alpha: 0.5 becomes 0.19.
        if (mode == QIcon::Disabled)
            color.setAlphaF(color.alphaF() * 0.38);
        painter->save();
        painter->setRenderHint(QPainter::TextAntialiasing);
        painter->setFont(zelvaneIconFont(std::min(rect.width(), rect.height())));
        painter->setPen(color);
        painter->drawText(rect, Qt::AlignCenter, QString(QChar(m_glyph)));
        painter->restore();
    }

    QPixmap pixmap(const QSize &size, QIcon::Mode mode, QIcon::State state) override
    {
        return scaledPixmap(size, mode, state, 1.0);
    }

    QPixmap scaledPixmap(const QSize &size, QIcon::Mode mode, QIcon::State state, qreal scale) override
    {
        QPixmap pixmap(size * scale);
        // The painter then works in unscaled units: size 24 at scale 2.0 gives 48 x 48 pixels,
        // while paint still sees a rectangle of 24.
        pixmap.setDevicePixelRatio(scale);
        pixmap.fill(Qt::transparent);
        QPainter painter(&pixmap);
        paint(&painter, QRect(QPoint(0, 0), size), mode, state);
        return pixmap;
    }

    QIconEngine *clone() const override { return new GlyphIconEngine(m_glyph, m_color); }

private:
    char16_t m_glyph;
    QColor m_color;
};
} // namespace

QIcon zelvaneMaterialIcon(char16_t glyph, QColor color) { return QIcon(new GlyphIconEngine(glyph, color)); }
