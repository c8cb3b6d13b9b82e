/*
 * Shows the app root filling a black view and reports finished frames to the host. Each paint ends
 * in frameDrawn, which posts the one-shot callback to the event loop; forceRedraw takes the same
 * path by rendering off screen while the view is hidden.
 */
#include "main/engine_view_widget.h"

#include <QImage>
#include <QPainter>
#include <QTimer>

EngineView::EngineView(QWidget *parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("engineView"));
    setFocusPolicy(Qt::StrongFocus);
}

void EngineView::setRoot(QWidget *root)
{
    // Deleting later lets a handler of the former root ask for the swap.
    if (m_root)
        m_root->deleteLater();
    m_root = root;
    if (m_root) {
        m_root->setParent(this);
        m_root->setGeometry(rect());
        m_root->show();
    }
    update();
}

void EngineView::setNextFrameCallback(std::function<void()> callback) { m_nextFrame = std::move(callback); }

void EngineView::forceRedraw()
{
    if (isVisible()) {
        update();
        return;
    }
    // Not on screen: draw the frame off screen.
    QImage frame(size().expandedTo(QSize(1, 1)) * devicePixelRatioF(), QImage::Format_ARGB32_Premultiplied);
    frame.setDevicePixelRatio(devicePixelRatioF());
    render(&frame);
}

void EngineView::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.fillRect(rect(), Qt::black);
    frameDrawn();
}

void EngineView::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    if (m_root)
        m_root->setGeometry(rect());
}

void EngineView::frameDrawn()
{
    // Repeated paints before the event loop turns share one notice.
    if (!m_nextFrame || m_frameNoticeQueued)
        return;
    // The children paint after this widget in the same pass: the frame is
    // complete once the event loop turns.
    m_frameNoticeQueued = true;
    QTimer::singleShot(0, this, [this] {
        m_frameNoticeQueued = false;
        // Emptied before the call, so the callback can register the next one.
        if (auto callback = std::exchange(m_nextFrame, nullptr))
            callback();
    });
}
