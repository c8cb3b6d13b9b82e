#pragma once
// The effect and ambiance section of the group screen: the selector that
// opens the list of effects and ambiances, the controls of the effect chosen
// (MAGIC ZONE: its speed panel and its button; VOVIR ARU VID: its colour and
// speed and its button), the ambiance picker, and the line that names the
// ambiance applied last. Every control shows the shared effect engine's
// present state; the section redraws at each of its changes.
#include "link/ambiance_item.h"

#include <QAbstractButton>
#include <QCoro/QCoroTask>
#include <QPointer>
#include <QSlider>
#include <QString>
#include <QWidget>
#include <functional>
#include <optional>

class GroupDetailScreen;
class QLabel;
class QTimer;
class ZelvaneText;

// A symbol filled with a turning gradient of cyan, violet, pink and amber
// (one turn every 8 s, at most 30 frames a second while shown).
class GroupEffectAnimatedIcon : public QWidget {
    Q_OBJECT
public:
    explicit GroupEffectAnimatedIcon(char16_t glyph, QWidget *parent = nullptr);
    void setGlyph(char16_t glyph);
    char16_t glyph() const { return m_glyph; }
    QSize sizeHint() const override { return {34, 34}; }

protected:
    void paintEvent(QPaintEvent *event) override;
    void showEvent(QShowEvent *event) override;
    void hideEvent(QHideEvent *event) override;

private:
    char16_t m_glyph;
    QTimer *m_timer;
};

// A slider from 0 to 1 (`divisions` steps, or continuous for 0) over a thin
// line (the gradient given, else white at 38 %), between a minus and a plus
// symbol, with its label. `onChanged` runs on every move, `onChangeEnd` once
// when a drag ends (a keyboard step ends at once). The wheel moves it only
// while it has the focus.
class GroupEffectSlider : public QWidget {
    Q_OBJECT
public:
    GroupEffectSlider(int divisions, QList<QColor> gradient, std::function<void(double)> onChanged,
                      std::function<void(double)> onChangeEnd, QWidget *parent = nullptr);
    // Shows a value (clamped to 0..1) and its label, unless dragged.
    void showValue(double value, const QString &label);
    double value() const;
    QString labelText() const;
    QSlider *slider() const { return m_slider; }

private:
    QSlider *m_slider;
    QLabel *m_label;
    int m_steps;
    bool m_showing = false;
};

// The MAGIC ZONE button: its gradient tells pressed or hovered, running, or
// idle, and moves to a new look over 220 ms; the gear at its end opens or
// closes the speed panel.
class ZelvaneMagicButton : public QAbstractButton {
    Q_OBJECT
public:
    explicit ZelvaneMagicButton(QWidget *parent = nullptr);
    void setRunning(bool running);
    bool running() const { return m_running; }
    QAbstractButton *gear() const { return m_gear; }
    QSize sizeHint() const override { return {280, 58}; }
    QSize minimumSizeHint() const override { return {200, 58}; }

protected:
    void paintEvent(QPaintEvent *event) override;
    void enterEvent(QEnterEvent *event) override;
    void leaveEvent(QEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;

private:
    struct Look {
        QColor from, to, glow;
    };
    Look target() const;
    void lookChanged();
    bool m_running = false;
    bool m_hovered = false;
    QAbstractButton *m_gear;
    Look m_shown;
    Look m_previous;
    qint64 m_changeStarted = 0;
    QTimer *m_fade;
};

class GroupEffectsSection : public QWidget {
    Q_OBJECT
public:
    explicit GroupEffectsSection(GroupDetailScreen &screen, QWidget *parent = nullptr);

    std::optional<QString> selectedGroupEffect() const { return m_selected; }
    bool magicZoneSettingsOpen() const { return m_settingsOpen; }
    std::optional<QString> groupStatusText() const { return m_statusText; }
    bool hueOneRunningForGroup() const;

    // What the openers asked for, after the screen's first frame.
    void afterFirstFrame();
    QCoro::Task<> openGroupEffectList();
    void openGroupDisco();
    void toggleZelvaneAnimation();
    void toggleGroupHueOne();
    void setZelvaneSpeed(double slider);
    // `scenesOnly` none: both sections.
    QCoro::Task<> openGroupAmbiancePicker(std::optional<bool> scenesOnly);
    QCoro::Task<bool> applyAmbianceToGroup(AmbianceItemPtr ambiance);

    // Shows the engine's and the screen's present state.
    void refresh();

private:
    void select(const QString &kind);

    GroupDetailScreen &m_screen;
    std::optional<QString> m_selected;
    bool m_settingsOpen = false;
    std::optional<QString> m_statusText;

    GroupEffectAnimatedIcon *m_icon;
    ZelvaneText *m_title;
    QWidget *m_controls;
    QWidget *m_magicBox;
    QWidget *m_speedPanel;
    GroupEffectSlider *m_speed;
    ZelvaneMagicButton *m_magicButton;
    ZelvaneText *m_magicLabel;
    QWidget *m_hueOneBox;
    GroupEffectSlider *m_hueOneColor;
    GroupEffectSlider *m_hueOneSpeed;
    QLabel *m_hueOneLine;
    QAbstractButton *m_hueOneButton;
    QLabel *m_status;
};
