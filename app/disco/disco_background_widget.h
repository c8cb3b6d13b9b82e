#pragma once
// The disco's animated backgrounds on screen: the toggle that folds the
// choice out, the choice's tiles, the preview that steps with each beat and
// the full-window view that steps four times per beat of the tempo.
#include "disco/disco_background_patterns_widget.h"
#include "disco/disco_panel_widget.h"

#include <QCoro/QCoroTask>
#include <QDialog>
#include <QPixmap>
#include <QWidget>
#include <cstdint>
#include <memory>

class ClockTimer;
class MainScreenState;
class MainScreenDiscoOperations;
class ZelvaneIconButton;
class ZelvaneOnScreenWatch;
class ZelvanePanel;

// Repaints one widget at most 30 times a second, on the program's clock:
// a frame asked for less than a frame's time after the last one waits.
class DiscoFramePacer {
public:
    static constexpr int kFrameMs = 34;
    explicit DiscoFramePacer(QWidget *widget);
    ~DiscoFramePacer();
    // A frame no sooner than `frameMs` after the last one.
    void request(int frameMs = kFrameMs);
    // Called by each paint of the widget.
    void painted();
    void cancel();
    bool pending() const { return m_due; }

private:
    QWidget *m_widget;
    int64_t m_lastMs = std::numeric_limits<int64_t>::min() / 2;
    bool m_due = false;
    std::unique_ptr<ClockTimer> m_timer;
};

// The toggle's box: its three gradient opacities, the gradient's ends
// (alignments), its border and its glow.
struct DiscoToggleLook {
    std::array<double, 3> alpha{};
    QPointF begin;
    QPointF end;
    QColor border;
    double borderWidth = 0;
    double glowAlpha = 0;
    double glowWidth = 0;
    bool operator==(const DiscoToggleLook &) const = default;
};
DiscoToggleLook discoToggleLook(bool open, bool blinkPhase);
DiscoToggleLook discoLerp(const DiscoToggleLook &a, const DiscoToggleLook &b, double t);

// "CHOIX DU FOND ANIMÉ" / "FERMER LES FONDS ANIMÉS". Closed, it pulses with
// the page's blink; its box moves to each new look in 850 ms.
class DiscoBackgroundToggleButton : public DiscoPaintedButton {
    Q_OBJECT
public:
    explicit DiscoBackgroundToggleButton(QWidget *parent = nullptr);
    ~DiscoBackgroundToggleButton() override;
    void setState(bool open, bool blinkPhase);
    bool isOpen() const { return m_open; }
    bool blinkPhase() const { return m_phase; }
    // Closed, on screen and motion allowed: it shows the page's blink.
    bool showsBlink() const;
    DiscoToggleLook look() const;
    bool animating() const;
    int64_t paints() const { return m_paints; }
    QSize sizeHint() const override { return {320, 64}; }
    QSize minimumSizeHint() const override { return {200, 64}; }

Q_SIGNALS:
    void showsBlinkChanged();

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    bool m_open = false;
    bool m_phase = false;
    bool m_lookSet = false;
    int64_t m_paints = 0;
    ZelvaneOnScreenWatch *m_watch;
    DiscoTween<DiscoToggleLook> m_look{850, true};
    DiscoFramePacer m_frames{this};
};

// One choice: a dense row, its icon (a check when chosen), its label and,
// but for "none", a full-window button.
class DiscoBackgroundChoiceTile : public DiscoPaintedButton {
    Q_OBJECT
public:
    DiscoBackgroundChoiceTile(const QString &id, QColor accent, QWidget *parent = nullptr);
    const QString &id() const { return m_id; }
    void setSelected(bool selected);
    bool isSelected() const { return m_selected; }
    ZelvaneIconButton *fullScreenButton() const { return m_fullScreen; }
    QSize sizeHint() const override { return {300, 52}; }

Q_SIGNALS:
    void fullScreenRequested();

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QString m_id;
    QColor m_accent;
    bool m_selected = false;
    ZelvaneIconButton *m_fullScreen = nullptr;
};

// The box on the page: the chosen pattern at the disco's beat, its label
// in the colour of the beat and the page's blink (changing over 700 ms). It
// repaints only itself, at a beat, a blink or during its transitions; the
// ground and the pattern are kept while they stand still.
class DiscoBackgroundPreview : public QWidget {
    Q_OBJECT
public:
    DiscoBackgroundPreview(QColor accent, QWidget *parent = nullptr);
    ~DiscoBackgroundPreview() override;
    void display(const QString &id, int64_t step, bool running, int targets, bool blinkPhase);
    int64_t step() const { return m_step; }
    const QString &id() const { return m_id; }
    int64_t paints() const { return m_paints; }
    // The label's colour now, and whether a transition runs.
    QColor labelColour() const;
    bool animating() const;
    const DiscoPatternMotion &motion() const { return m_motion; }
    // On screen and motion allowed: it shows the page's blink.
    bool showsBlink() const;
    QSize sizeHint() const override { return {300, 120 + 2 * kGlowRoom}; }

    static constexpr int kGlowRoom = 12;

Q_SIGNALS:
    void clicked();
    void showsBlinkChanged();

protected:
    void paintEvent(QPaintEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;

private:
    QColor m_accent;
    QString m_id;
    int64_t m_step = -1;
    bool m_running = false;
    int m_targets = 0;
    int64_t m_paints = 0;
    ZelvaneOnScreenWatch *m_watch;
    DiscoTween<QColor> m_label{700};
    DiscoPatternMotion m_motion;
    DiscoFramePacer m_frames{this};
    // The ground and pattern as last painted at rest, and what they show.
    QPixmap m_still;
    QString m_stillKey;
};

// The full-window view: over the whole window, its own step timer (four
// steps per beat of the tempo); a click, "Retour" or Escape closes it.
class DiscoBackgroundFullScreen : public QDialog {
    Q_OBJECT
public:
    DiscoBackgroundFullScreen(const QString &id, int64_t step, double bpm, int targets, QColor accent,
                              QWidget *window);
    ~DiscoBackgroundFullScreen() override;
    int64_t step() const { return m_step; }
    int periodMs() const { return m_periodMs; }
    bool ticking() const { return m_timer != nullptr; }
    int64_t paints() const { return m_paints; }
    // The label chip's colour now (it changes over 520 ms).
    QColor chipColour() const;
    const DiscoPatternMotion &motion() const { return m_motion; }
    // Closes the view and ends its timer; nothing when already closed.
    void closeFullScreen();

protected:
    void paintEvent(QPaintEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void showEvent(QShowEvent *event) override;
    void done(int result) override;

private:
    void syncTimer();
    void fitWindow();

    QString m_id;
    int64_t m_step;
    int m_periodMs;
    int m_targets;
    QColor m_accent;
    bool m_closed = false;
    int64_t m_paints = 0;
    ZelvaneIconButton *m_close;
    ZelvaneOnScreenWatch *m_watch;
    std::unique_ptr<ClockTimer> m_timer;
    DiscoTween<QColor> m_chip{520};
    DiscoPatternMotion m_motion;
    DiscoFramePacer m_frames{this};
};

// Opens the full-window view of the chosen background over `from`'s window;
// completes when it is closed.
QCoro::Task<> openDiscoBackgroundFullScreen(MainScreenState &state, QColor accent, QWidget *from);

// What the disco panel holds for the backgrounds: the toggle, the choice
// (while unfolded) and the preview (unless "none" is chosen).
class DiscoBackgroundsSection : public QWidget {
    Q_OBJECT
public:
    DiscoBackgroundsSection(MainScreenState &state, QColor accent, QWidget *parent = nullptr);
    // Reads the model; called once per turn by the view.
    void refresh();
    DiscoBackgroundToggleButton *toggle() const { return m_toggle; }
    DiscoBackgroundPreview *preview() const { return m_preview; }
    QWidget *panel() const { return m_panel; }

private:
    void choose(const QString &id);
    void openFullScreen();

    MainScreenState &m_state;
    MainScreenDiscoOperations &m_ops;
    QColor m_accent;
    DiscoBackgroundToggleButton *m_toggle;
    QWidget *m_panel;
    QList<DiscoBackgroundChoiceTile *> m_tiles;
    DiscoBackgroundPreview *m_preview;
    bool m_viewOpen = false;
};
