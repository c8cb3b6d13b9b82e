#pragma once
// Whether a widget can be seen: shown, in a window that is not minimised,
// and at least partly inside the widgets that hold it (not scrolled or
// clipped away). Animations tick only while their widget can be seen.
#include <QList>
#include <functional>
#include <memory>
#include <QObject>
#include <QPointer>

class QWidget;

class ZelvaneOnScreenWatch : public QObject {
    Q_OBJECT
public:
    // Watches `widget` (its child: it goes with it).
    explicit ZelvaneOnScreenWatch(QWidget *widget);

    bool onScreen() const { return m_onScreen; }
    // Reads the widget's state again (after a change the watch cannot see).
    void check();

Q_SIGNALS:
    void onScreenChanged(bool onScreen);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    // The widget and every widget above it: a move or resize of any of them
    // (a scroll, a new layout) may bring it into sight or out of it.
    void watchAncestors();

    QWidget *m_widget;
    QList<QPointer<QWidget>> m_watched;
    bool m_onScreen = false;
};

// True when `widget` is shown, its window is not minimised and a part of it
// lies inside the widgets that hold it.
bool zelvaneOnScreen(const QWidget *widget);

class ClockTimer;

// Frames of an animation on the program clock, every `frameMs`, only while
// the animation is wanted and its widget can be seen. A ticker that starts
// (or comes back into sight) runs the frame of the moment at once.
class ZelvaneSeenTicker : public QObject {
    Q_OBJECT
public:
    ZelvaneSeenTicker(QWidget *widget, int frameMs, std::function<bool()> wanted, std::function<void()> onFrame);
    ~ZelvaneSeenTicker() override;

    // Reads `wanted` and the widget's sight again.
    void sync();
    // A new beat from now (the frames of a restarted cycle fall on it).
    void restart();
    // Another frame period, from the next restart.
    void setFrameMs(int frameMs) { m_frameMs = frameMs; }
    // For an animation that stands still for a while: the frame after this
    // one comes in `ms` (not before the period's), and the beat goes on from
    // there. Nothing when not ticking.
    void restFor(int ms);
    bool ticking() const { return m_timer != nullptr; }

private:
    // Frames every m_frameMs from now.
    void beat();

    ZelvaneOnScreenWatch *m_watch;
    int m_frameMs;
    std::function<bool()> m_wanted;
    std::function<void()> m_onFrame;
    std::unique_ptr<ClockTimer> m_timer;
};
