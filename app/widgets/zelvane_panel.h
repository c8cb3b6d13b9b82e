#pragma once
// Plain backgrounds without a style sheet per widget.
//
// ZelvanePanel fills its rectangle with one colour, its corners rounded the
// way the style sheets round them (a clipped fill, no smoothing), so that a
// panel looks the same next to the widgets the window's sheet still draws.
#include <QColor>
#include <QWidget>

class QAbstractScrollArea;
class QPainter;

// Fills a rectangle with rounded corners as the style sheets do.
void zelvaneFillRounded(QPainter &painter, const QRect &rect, int radius, const QColor &fill);

class ZelvanePanel : public QWidget {
    Q_OBJECT
public:
    explicit ZelvanePanel(const QColor &fill, int radius = 0, QWidget *parent = nullptr);

    QColor fill() const { return m_fill; }
    void setFill(const QColor &fill);

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QColor m_fill;
    int m_radius;
};

// A scroll area that shows what lies behind it: its viewport and the page it
// scrolls take a transparent background. Call before the area is shown.
void zelvaneClearScrollBackground(QAbstractScrollArea *area);
