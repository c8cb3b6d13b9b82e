#pragma once
// The colour wheel of the colour-theme panel: a disc white at the centre and
// fully saturated at the rim, red at the right, and its confirm button.
// A press or a drag applies the picked colour at most once a frame, and the
// colour is stored once, when the drag ends; the arrow keys step the hue
// (left, right) and the saturation (up, down) and store when the key is let
// go; Return confirms the shown colour.
#include "base/clock.h"

#include <QAbstractButton>
#include <QColor>
#include <QPixmap>
#include <QPointF>
#include <QWidget>
#include <functional>
#include <memory>
#include <optional>

// The wheel's picture: a disc white at the centre and fully saturated at the
// rim, red at the right. Drawn once per size and pixel ratio.
class HuePimpColorWheelPainter {
public:
    static QPixmap picture(int diameter, qreal pixelRatio);
    // How many pictures were drawn so far (each size and ratio once).
    static int picturesDrawn();
};

class HuePimpColorWheel : public QWidget {
    Q_OBJECT
public:
    static constexpr int kWheelSize = 190;
    static constexpr int kRadius = 95;
    static constexpr int kFrameMs = 16;

    explicit HuePimpColorWheel(QWidget *parent = nullptr);

    // The colour of a point in the wheel's own coordinates; nothing farther
    // than the radius from the centre.
    static std::optional<QColor> pick(QPointF point);

    // The colour the confirm button shows.
    void setColor(const QColor &color);
    const QColor &color() const { return m_color; }
    QAbstractButton *confirmButton() const { return m_confirm; }

    // A picked point (a press, a drag, an arrow key): the colour is shown,
    // not stored.
    std::function<void(QColor)> onPreview;
    // The gesture ended after it picked something: store once.
    std::function<void()> onCommit;
    // The confirm button or Return: the shown colour, stored.
    std::function<void(QColor)> onChanged;

    QSize sizeHint() const override { return {242, kWheelSize}; }

protected:
    void paintEvent(QPaintEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void keyReleaseEvent(QKeyEvent *event) override;
    void focusOutEvent(QFocusEvent *event) override;

private:
    void pickAt(QPointF point);
    void apply(const QColor &color);
    void flushFrame();
    void endGesture();

    QColor m_color = Qt::white;
    QAbstractButton *m_confirm;
    bool m_dragging = false;
    bool m_picked = false;
    std::optional<QColor> m_pending;
    std::unique_ptr<ClockTimer> m_frame;
};

