#pragma once
// The disco's controls, shared by the full page and the wide home's pane:
// the START/STOP button (or the local-connection card in its place), the
// audio source carousel, the LIVE CONSOLE header and the control panel.
// Each part reads the model in `refresh()` and repaints only what changed;
// the view that holds them calls it once per event-loop turn.
#include <QAbstractButton>
#include <QColor>
#include <QPixmap>
#include <QString>
#include <QStringList>
#include <QWidget>
#include <optional>

class DiscoLiveConsoleMeter;
class DiscoMixer;
class MainScreenState;
class MainScreenDiscoOperations;
class QLabel;
class QPainter;
class QVBoxLayout;
class ZelvaneStyledButton;
class ZelvaneText;

// A soft glow around a rounded rectangle, drawn once per size and colour
// and kept (no graphics effect).
QPixmap discoGlowPixmap(QSize size, int radius, QColor color, int blur);
// The same glow over `size` from a small one's corners and sides, so that a
// tall panel that changes height costs no more than a small one.
void discoDrawGlow(QPainter &painter, QSize size, int radius, QColor color, int blur);

// The painted buttons of the disco: focusable, Return and Enter act as
// Space does.
class DiscoPaintedButton : public QAbstractButton {
    Q_OBJECT
public:
    explicit DiscoPaintedButton(QWidget *parent = nullptr);

protected:
    void keyPressEvent(QKeyEvent *event) override;
};

// The full-width START DISCO / STOP DISCO button: cyan or pink fill, a black
// frame with a 2-pixel border and a glow in the same colour.
class DiscoStartStopButton : public DiscoPaintedButton {
    Q_OBJECT
public:
    explicit DiscoStartStopButton(QWidget *parent = nullptr);
    // Shows "STOP DISCO" (true) or "START DISCO".
    void setStop(bool stop);
    bool isStop() const { return m_stop; }
    QColor fill() const;
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;
    void changeEvent(QEvent *event) override;

private:
    bool m_stop = false;
    QString m_shown;
};

// What stands in the start/stop place: the button, or the local-connection
// card while a remote connection is in use and no show runs.
class DiscoStartStop : public QWidget {
    Q_OBJECT
public:
    DiscoStartStop(MainScreenState &state, const QString &name, QWidget *parent = nullptr);
    void refresh();
    DiscoStartStopButton *button() const { return m_button; }
    QWidget *localCard() const { return m_card; }

private:
    MainScreenState &m_state;
    DiscoStartStopButton *m_button;
    QWidget *m_card;
};

// The source carousel's arrow: "previous" for a negative direction.
class DiscoSourceNavigationButton : public DiscoPaintedButton {
    Q_OBJECT
public:
    DiscoSourceNavigationButton(int direction, QColor accent, QWidget *parent = nullptr);
    QSize sizeHint() const override { return {40, 40}; }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    int m_direction;
    QColor m_accent;
};

// "SOURCE : EXTERNE" / "SOURCE : INTERNE" between its two arrows.
class DiscoAudioSourceSelector : public QWidget {
    Q_OBJECT
public:
    DiscoAudioSourceSelector(MainScreenState &state, QColor accent, QWidget *parent = nullptr);
    void refresh();

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    MainScreenState &m_state;
    QColor m_accent;
    QLabel *m_icon;
    ZelvaneText *m_label;
    int m_shown = -1;
};

// The "LIVE CONSOLE" row: a glowing disc holding the meter, the title and a
// fading line.
class DiscoSectionHeader : public QWidget {
    Q_OBJECT
public:
    DiscoSectionHeader(MainScreenState &state, QColor accent, QWidget *parent = nullptr);
    void refresh();
    DiscoLiveConsoleMeter *meter() const { return m_meter; }

protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    MainScreenState &m_state;
    QColor m_accent;
    QWidget *m_disc;
    DiscoLiveConsoleMeter *m_meter;
    ZelvaneText *m_title;
};

class DiscoTempoDisplay;
class DiscoLevelBar;
class DiscoTargetChips;
class DiscoLightChoiceButton;
class DiscoBackgroundsSection;
class DiscoModesFavoritesSection;

// The control panel: the source, the tempo, the active selection, the
// start/stop button, the sound area (level, audio failure and retry, help),
// the light choice, the favourites' record button, and the places the
// modes, favourites, backgrounds and mixer panels take.
class DiscoBpmMicroPanel : public QWidget {
    Q_OBJECT
public:
    DiscoBpmMicroPanel(MainScreenState &state, QColor accent, QWidget *parent = nullptr);
    void refresh();

    // Empty columns for the panels built elsewhere, in the panel's order:
    // the group selector (under the light choice, while it is unfolded),
    // the modes and favourites (under "MODE & FAVORIS", before the record
    // button), the backgrounds (after it) and the rhythm and light mixer
    // (under "RHYTHM & LIGHT MIXER").
    QVBoxLayout *groupSelectorSlot() const { return m_groupSelectorSlot; }
    QVBoxLayout *modesFavoritesSlot() const { return m_modesFavoritesSlot; }
    QVBoxLayout *backgroundsSlot() const { return m_backgroundsSlot; }
    QVBoxLayout *mixerSlot() const { return m_mixerSlot; }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    MainScreenState &m_state;
    MainScreenDiscoOperations &m_ops;
    QColor m_accent;
    std::optional<bool> m_glowRunning;
    QLabel *m_sourceIcon;
    ZelvaneText *m_sourceLabel;
    DiscoTempoDisplay *m_tempo;
    ZelvaneText *m_selection;
    DiscoStartStop *m_startStop;
    QWidget *m_autoArea;
    QLabel *m_levelIcon;
    DiscoLevelBar *m_level;
    QWidget *m_failure;
    ZelvaneText *m_status;
    ZelvaneStyledButton *m_retry;
    QWidget *m_sharingHelp;
    QAbstractButton *m_sharingToggle;
    QWidget *m_sharingTexts;
    ZelvaneText *m_microLine;
    DiscoLightChoiceButton *m_lightChoice;
    DiscoTargetChips *m_chips;
    QWidget *m_groupSelector;
    QVBoxLayout *m_groupSelectorSlot;
    QVBoxLayout *m_modesFavoritesSlot;
    QVBoxLayout *m_backgroundsSlot;
    QVBoxLayout *m_mixerSlot;
    DiscoMixer *m_mixer;
    ZelvaneStyledButton *m_record;
    ZelvaneText *m_savedLine;
    DiscoBackgroundsSection *m_backgrounds;
    DiscoModesFavoritesSection *m_modesFavorites;
};
