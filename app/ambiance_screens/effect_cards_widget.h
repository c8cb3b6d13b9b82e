#pragma once
// The control cards of the three effects ("MAGIC ZONE", "VOVIR ARU VID",
// "ZADAZ AZIVA DIV") that unfold under their ambiance, the slider row they
// share, and the column of effect ambiances with their cards. The cards hold
// no state of their own: they show the shared effect engine and the
// ambiances' part of the model, and run the effect controls.
#include "link/argb_color.h"
#include "link/group_item.h"
#include "widgets/hue_sliders_widget.h"

#include <QColor>
#include <QList>
#include <QPointer>
#include <QString>
#include <QWidget>
#include <functional>
#include <map>
#include <optional>

class MainScreenState;
class MainScreenAmbianceOperations;
class QLabel;
class QVBoxLayout;
class QHBoxLayout;
class ZelvaneStyledButton;
class ZelvaneText;

// A slider over 0..1 (or `divisions` steps of it) drawn over a thin line: a
// gradient, or translucent white without one; white thumb, halo in the accent.
class EffectSlider : public HueSliderBase {
    Q_OBJECT
public:
    EffectSlider(int steps, std::function<void(int)> onRelease, std::function<void(int)> onChange,
                 QWidget *parent = nullptr);
    void setTrack(const QList<QColor> &gradient) { m_gradient = gradient; update(); }
    void setAccent(const QColor &accent) { m_accent = accent; update(); }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QList<QColor> m_gradient;
    QColor m_accent;
};

// The slider row of the cards (`magicHueOneSlider`): a decorative "remove"
// and "add" icon around the slider and its value label at the right.
struct EffectSliderOptions {
    std::optional<QColor> accentColor; // none: the VOVIR ARU VID colour
    int divisions = 0;                 // 0: continuous
    QList<QColor> gradient;
};
class EffectSliderRow : public QWidget {
    Q_OBJECT
public:
    EffectSliderRow(std::function<void(double)> onRelease, std::function<void(double)> onChange,
                    EffectSliderOptions options = {}, QWidget *parent = nullptr);
    // Shows a value (0..1) and its label without running a callback.
    void show(double value, const QString &label);
    void setAccent(const QColor &accent);
    EffectSlider *slider() const { return m_slider; }
    QString label() const;

private:
    int steps() const;
    EffectSlider *m_slider;
    QLabel *m_label;
    int m_divisions;
    bool m_followsHueOne;
};

// A card framed by a border that may turn (sweep gradient) or by one colour.
class EffectCardFrame : public QWidget {
    Q_OBJECT
public:
    explicit EffectCardFrame(QWidget *parent = nullptr);
    // A sweep gradient over `colors`, turned by `turnDegrees`, `width` wide.
    void setSweepBorder(const QList<QColor> &colors, double turnDegrees, double width = 2.2);
    void setUniformBorder(const QColor &color, double width);
    QVBoxLayout *column() const { return m_column; }

protected:
    // Runs `refresh` whenever what the card shows may have changed (the
    // model, the ambiances' part, the engine, the main screen's repaint)
    // while the card is visible, and when it is shown.
    void follow(MainScreenState &state, std::function<void()> refresh);
    void paintEvent(QPaintEvent *event) override;
    void showEvent(QShowEvent *event) override;

private:
    QList<QColor> m_colors;
    double m_turn = 0;
    double m_width = 2;
    QVBoxLayout *m_column;
    std::function<void()> m_refresh;
};

// "MAGIC ZONE": brightness, speed and the start / stop button.
class MagicZoneControlsCard : public EffectCardFrame {
    Q_OBJECT
public:
    MagicZoneControlsCard(MainScreenState &state, QWidget *parent = nullptr);
    void refresh();
    void repaintBorder();

private:
    MainScreenState &m_state;
    EffectSliderRow *m_brightness;
    QLabel *m_brightnessLine;
    EffectSliderRow *m_speed;
    QLabel *m_speedLine;
    ZelvaneStyledButton *m_button;
};

// "VOVIR ARU VID": colour, speed and the start / stop button.
class MagicHueOneControlsCard : public EffectCardFrame {
    Q_OBJECT
public:
    MagicHueOneControlsCard(MainScreenState &state, QWidget *parent = nullptr);
    void refresh();

private:
    MainScreenState &m_state;
    EffectSliderRow *m_color;
    ZelvaneText *m_colorHint;
    EffectSliderRow *m_speed;
    QLabel *m_speedLine;
    ZelvaneStyledButton *m_button;
};

// One group of ZADAZ AZIVA DIV: its colour and speed.
class MultiMagicOneZoneCard : public EffectCardFrame {
    Q_OBJECT
public:
    MultiMagicOneZoneCard(MainScreenState &state, GroupItemPtr group, QWidget *parent = nullptr);
    void refresh();
    const GroupItemPtr &group() const { return m_group; }

private:
    MainScreenState &m_state;
    GroupItemPtr m_group;
    QLabel *m_icon;
    QLabel *m_name;
    QLabel *m_count;
    ZelvaneText *m_colorTitle;
    EffectSliderRow *m_color;
    QLabel *m_speedTitle;
    EffectSliderRow *m_speed;
};

// "ZADAZ AZIVA DIV": the group chips, a zone card per shown group and the
// start / stop button.
class MultiMagicOneControlsCard : public EffectCardFrame {
    Q_OBJECT
public:
    MultiMagicOneControlsCard(MainScreenState &state, QWidget *parent = nullptr);
    void refresh();

private:
    void rebuildGroups();
    // Places the chips left to right, wrapping over as many rows as needed.
    void layoutChips();
    MainScreenState &m_state;
    QWidget *m_chips;
    QList<QPointer<QWidget>> m_chipOrder;
    ZelvaneText *m_noGroup;
    ZelvaneText *m_zonesTitle;
    QVBoxLayout *m_zones;
    ZelvaneStyledButton *m_button;
    QStringList m_shownChips;
    QStringList m_shownZones;
    std::map<QString, QPointer<QWidget>> m_chipByName;
    std::map<QString, QPointer<MultiMagicOneZoneCard>> m_zoneByName;
};

// The effect ambiances in their order, each followed by its control card
// while unfolded (`zelvaneAmbianceCards`). A tap on an ambiance unfolds its
// card and folds the others. The cards move with the main screen's repaint.
class EffectAmbianceCards : public QWidget {
    Q_OBJECT
public:
    explicit EffectAmbianceCards(MainScreenState &state, QWidget *parent = nullptr);
    MagicZoneControlsCard *magicZoneCard() const { return m_magicZone; }
    MagicHueOneControlsCard *magicHueOneCard() const { return m_hueOne; }
    MultiMagicOneControlsCard *multiMagicOneCard() const { return m_multi; }
    void refresh();

private:
    MainScreenState &m_state;
    QList<QWidget *> m_tiles;
    MagicZoneControlsCard *m_magicZone;
    MagicHueOneControlsCard *m_hueOne;
    MultiMagicOneControlsCard *m_multi;
};

// The label of an effect's colour slider: round(360 x value) and "°".
QString zelvaneEffectDegreesLabel(double value);
// A zone's colour label: round((value x 360) mod 360) and "°".
QString zelvaneZoneDegreesLabel(double value);
