#pragma once
// The disco's "RHYTHM & LIGHT MIXER": the AUTO / MANUEL selector, the manual
// tempo with TAP, the mixer's slider rows, the speed buttons, the advanced
// options and the flashes per pulse. Every control writes the disco's model
// in one update; the tempo, speed and flash-time controls re-time a running
// show at once. The model is read in `refresh()` only: a slider shown from
// the model never calls its setter.
#include "disco/disco_mixer_values.h"
#include "disco/disco_panel_widget.h"

#include <QList>
#include <QWidget>
#include <functional>

class DiscoModel;
class MainScreenState;
class MainScreenDiscoOperations;
class ThinHueSlider;
class ZelvaneText;

// A painted choice button: filled with the accent and dark text when
// chosen, else its idle fill, text and border.
class DiscoChoiceButton : public DiscoPaintedButton {
    Q_OBJECT
public:
    DiscoChoiceButton(const QString &label, QColor accent, QWidget *parent = nullptr);
    void setChosen(bool chosen);
    bool isChosen() const { return m_chosen; }
    // The idle look (default: transparent, accent text and border).
    void setIdleLook(QColor fill, QColor text, QColor border);
    void setChosenText(QColor text) { m_chosenText = text; }
    void setMinimumHeightHint(int height) { m_height = height; }
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QString m_label;
    QColor m_accent;
    QColor m_chosenText = QColor::fromRgba(kDiscoChoiceText);
    QColor m_idleFill = Qt::transparent;
    QColor m_idleText;
    QColor m_idleBorder;
    bool m_chosen = false;
    int m_height = 40;
};

// One titled slider row: the title and its value text (or the stacked head
// of the lamp-share row), the help line and the slider.
class DiscoMixerSliderRow : public QWidget {
    Q_OBJECT
public:
    DiscoMixerSliderRow(const DiscoMixerRow &row, QColor fallback, std::function<void(double)> setter,
                        QWidget *parent = nullptr);
    // Shows `value` (text and clamped slider) without calling the setter.
    void display(double value);
    ThinHueSlider *slider() const { return m_slider; }
    QString valueText() const;

private:
    const DiscoMixerRow &m_row;
    ZelvaneText *m_value;
    ThinHueSlider *m_slider;
};

class DiscoMixer : public QWidget {
    Q_OBJECT
public:
    DiscoMixer(MainScreenState &state, QColor accent, QWidget *parent = nullptr);
    void refresh();

private:
    // Writes the model in one update; `retime` restarts a running show's
    // manual chain with the new values.
    void set(const std::function<void()> &change, bool retime);
    // A slider row writing `field` of the model.
    DiscoMixerSliderRow *sliderRow(const DiscoMixerRow &row, QColor fallback, double DiscoModel::*field, bool retime,
                                   const QString &sliderName);
    ZelvaneText *caption(const QString &french, int size, QColor color, bool bold);
    QWidget *choiceRow(const QString &title, const QStringList &ids, const QStringList &labels,
                       QList<DiscoChoiceButton *> &buttons, const std::function<void(const QString &)> &choose);

    MainScreenState &m_state;
    MainScreenDiscoOperations &m_ops;
    QColor m_accent;
    DiscoChoiceButton *m_auto;
    DiscoChoiceButton *m_manual;
    DiscoMixerSliderRow *m_bpm;
    DiscoMixerSliderRow *m_sensitivity;
    DiscoMixerSliderRow *m_speed;
    QList<DiscoChoiceButton *> m_speedButtons;
    DiscoMixerSliderRow *m_brightness;
    DiscoMixerSliderRow *m_colorPower;
    DiscoMixerSliderRow *m_smooth;
    DiscoMixerSliderRow *m_flashOn;
    QList<DiscoChoiceButton *> m_bandButtons;
    DiscoMixerSliderRow *m_floor;
    QList<DiscoChoiceButton *> m_movementButtons;
    ZelvaneText *m_burstHelp;
    QList<DiscoChoiceButton *> m_burstButtons;
    DiscoMixerSliderRow *m_lampBatch;
};
