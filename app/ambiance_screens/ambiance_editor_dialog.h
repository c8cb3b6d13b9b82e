#pragma once
// The personal ambiance editor's two dialogs: a row's colour and intensity
// (with its colour wheel), and the question before deleting.
#include "ambiances/ambiance_editor.h"
#include "widgets/lamp_action_dialog.h"

#include <QPointF>
#include <QString>
#include <QWidget>
#include <functional>

class ThinHueSlider;
class ZelvaneText;

// The colour wheel of the dialog (230 × 230): a sweep of hues clockwise from
// the right, the working colour in a disc with a check mark at its centre.
// A press or a drag picks (points beyond the wheel are ignored); with the
// focus the arrows turn the hue (Left/Right) and the saturation (Up/Down).
class AmbianceColorWheel : public QWidget {
    Q_OBJECT
public:
    explicit AmbianceColorWheel(std::function<void(QPointF)> onPick, QWidget *parent = nullptr);
    void setColor(ArgbColor color);
    QSize sizeHint() const override { return {230, 230}; }

protected:
    void paintEvent(QPaintEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;

private:
    std::function<void(QPointF)> m_onPick;
    ArgbColor m_color;
};

// The colour and intensity of one row (`openColorIntensityPopup`): the
// light's name in amber, the wheel, "Intensité N%" and its slider (10..100),
// "ANNULER" and "OK" (Enter). Named "ambianceColorDialog"; its parts
// "ambianceColorWheel", "ambianceIntensityText", "ambianceIntensitySlider",
// "ambianceColorCancel" and "ambianceColorOk".
class AmbianceColorDialog : public ZelvaneLampDialog {
    Q_OBJECT
public:
    AmbianceColorDialog(const AmbianceLightSetting &setting, QWidget *parent);
    ArgbColor color() const { return m_color; }
    double brightness() const { return m_brightness; }
    // A point on the wheel, in its own coordinates.
    void pickAt(QPointF point);
    void setBrightness(int percent);
    // Set once "OK" closed it.
    bool confirmed() const { return m_confirmed; }

protected:
    void showEvent(QShowEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;

private:
    void refresh();
    ArgbColor m_color;
    double m_brightness;
    bool m_confirmed = false;
    AmbianceColorWheel *m_wheel;
    ZelvaneText *m_intensity;
    ThinHueSlider *m_slider;
};

// "Effacer cette ambiance ?": "ANNULER" (no) and "EFFACER" (yes). Named
// "ambianceDeleteDialog", its buttons "ambianceDeleteCancel" and
// "ambianceDeleteConfirm".
class AmbianceDeleteDialog : public ZelvaneLampDialog {
    Q_OBJECT
public:
    AmbianceDeleteDialog(const QString &fieldText, QWidget *parent);
    bool confirmed() const { return m_confirmed; }
    static QString contentText(const QString &fieldText);

private:
    bool m_confirmed = false;
};
