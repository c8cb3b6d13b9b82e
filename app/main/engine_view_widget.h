#pragma once
// The engine's view: the widget the host embeds in its window. It holds the
// app root and tells the host when a frame has been drawn.
#include <QPointer>
#include <QWidget>
#include <functional>

class EngineView : public QWidget {
    Q_OBJECT
public:
    explicit EngineView(QWidget *parent = nullptr);

    // The app root, which fills the view.
    void setRoot(QWidget *root);
    QWidget *root() const { return m_root; }

    // Calls `callback` once, after the next frame has been drawn.
    void setNextFrameCallback(std::function<void()> callback);
    // Draws a frame now, also while the view is not on screen yet (the host
    // shows its window only once a first frame exists).
    void forceRedraw();

protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    void frameDrawn();

    QPointer<QWidget> m_root;
    std::function<void()> m_nextFrame;
    bool m_frameNoticeQueued = false;
};
