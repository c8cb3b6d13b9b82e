#pragma once
// The disco page's two small live elements: the LIVE CONSOLE meter (five
// bars that pulse with the manual tempo or the sound while a real show
// runs) and the microphone monitor (runs the panel's start rule after its
// first paint and its stop rule when its view stops showing).
#include <QColor>
#include <QObject>
#include <QPointer>
#include <QWidget>
#include <array>
#include <cstdint>
#include <functional>
#include <memory>

class ClockTimer;
class ZelvaneOnScreenWatch;

// Whether the platform asks for reduced motion; false when it says nothing.
// Tests install their own reader.
using DiscoReducedMotionReader = std::function<bool()>;
void zelvaneSetReducedMotionReader(DiscoReducedMotionReader reader);
bool zelvaneReducedMotion();

// The 19 × 19 meter. Its one ticker runs (at most 30 frames a second) only
// while a pulse is wanted, the meter can be seen and motion is allowed; the
// phase comes from the program clock's monotonic time.
class DiscoLiveConsoleMeter : public QWidget {
    Q_OBJECT
public:
    explicit DiscoLiveConsoleMeter(QWidget *parent = nullptr);
    ~DiscoLiveConsoleMeter() override;

    // New inputs; repaints only when what it shows changed.
    void configure(bool active, bool manualRhythm, double level, double tempo, QColor color);

    // The controller: its period, whether it animates and its value (0..1).
    int periodMs() const { return m_periodMs; }
    bool animating() const { return m_ticker != nullptr; }
    double phase() const;
    std::array<double, 5> barHeights() const;
    // Frames painted so far (the benchmark counts them).
    int64_t paints() const { return m_paints; }

    QSize sizeHint() const override { return {19, 19}; }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    void sync();

    bool m_active = false;
    bool m_manual = false;
    double m_level = 0;
    double m_tempo = 120;
    QColor m_color = Qt::black;
    int m_periodMs = 900;
    // The value when the controller last stopped or restarted, and the
    // clock's time of that restart.
    double m_restValue = 0;
    int64_t m_startedMs = 0;
    std::unique_ptr<ClockTimer> m_ticker;
    ZelvaneOnScreenWatch *m_watch;
    int64_t m_paints = 0;
    std::array<double, 5> m_painted{};
};

// Watches one disco view (`view`) and the control panel inside it
// (`panel`). When the view starts to show, the start rule runs after the
// panel's next paint; when it stops showing (page left, pane no longer
// showing it, window minimised) or the monitor goes, the stop rule runs.
// `restart()` is the replacement of the monitor on a new audio source.
class DiscoMicroMonitor : public QObject {
    Q_OBJECT
public:
    DiscoMicroMonitor(QWidget *view, QWidget *panel, std::function<void()> onStart, std::function<void()> onStop,
                      std::function<void(bool)> onShown = {});
    ~DiscoMicroMonitor() override;

    bool shown() const { return m_shown; }
    bool startPending() const { return m_startPending; }
    void restart();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void follow(bool shown);

    QPointer<QWidget> m_panel;
    std::function<void()> m_onStart;
    std::function<void()> m_onStop;
    std::function<void(bool)> m_onShown;
    ZelvaneOnScreenWatch *m_watch;
    bool m_shown = false;
    bool m_startPending = false;
};
