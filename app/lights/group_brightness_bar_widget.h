#pragma once
// The brightness bar of a group or of all lights: a row with a brightness
// icon, its label ("Luminosité globale" or "Intensité du groupe") and the
// percent ("—" while it has no light), over a rainbow slider from 1 to 100.
// Dragging previews at once; the bridge gets what the group's coalescer
// lets through (group_brightness.h), which outlives the widget.
#include "link/group_item.h"

#include <QPointer>
#include <QWidget>

class MainScreenState;
class QLabel;
class RainbowHueSlider;
class ZelvaneText;

class HueGroupBrightnessBar : public QWidget {
    Q_OBJECT
public:
    // `group` none: all lights.
    HueGroupBrightnessBar(MainScreenState &state, GroupItemPtr group, QWidget *parent = nullptr);

    // Shows the model's values again (not during a drag).
    void refresh();

    double value() const { return m_value; }
    bool barEnabled() const { return m_enabled; }
    bool isGlobal() const { return !m_group; }
    QString valueText() const;
    RainbowHueSlider *slider() const { return m_slider; }

private:
    QPointer<MainScreenState> m_state;
    GroupItemPtr m_group;
    double m_value = 1;
    bool m_enabled = false;
    ZelvaneText *m_label = nullptr;
    QLabel *m_valueLabel = nullptr;
    RainbowHueSlider *m_slider = nullptr;
};

// The bar of `group`, or of all lights for none.
HueGroupBrightnessBar *groupsBrightnessBar(MainScreenState &state, const GroupItemPtr &group, QWidget *parent = nullptr);
