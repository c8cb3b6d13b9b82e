#pragma once
// The colour-theme panel ("PIMP ZELVANE") of the phone home page: the
// target and its hint, the ON / OFF sides, the colour wheel, the presets, the
// reset, the colour animation and its speed. It keeps no state: every
// refresh reads the main screen's model, and every control runs one of the
// model's colour-theme operations (app/pimp/pimp_operations.h).
#include "base/clock.h"
#include "main/pimp_color_wheel_widget.h"
#include "main_state/pimp_preset.h"
#include "widgets/lamp_action_widget.h"

#include <QAbstractButton>
#include <QCoro/QCoroTask>
#include <QPointer>
#include <QColor>
#include <QPixmap>
#include <QPointF>
#include <QWidget>
#include <functional>
#include <memory>
#include <optional>

class MainScreen;
class MainScreenPimpOperations;
class MainScreenState;
class QLabel;
class QVBoxLayout;
class RainbowHueSlider;
class ZelvaneText;

// The animation button: "STOP ANIM !" on the edited colour while the
// animation runs, else "ANIME ZELVANE !" on a neon colour that changes every
// second (only while it is shown, and when the platform allows animations).
class PimpAnimateButton : public ZelvaneStyledButton {
    Q_OBJECT
public:
    explicit PimpAnimateButton(QWidget *parent = nullptr);
    ~PimpAnimateButton() override;
    void setState(bool animating, const QColor &color);
    int neonIndex() const { return m_neonIndex; }
    bool ticking() const { return m_ticker != nullptr; }
    static const QRgb kNeonColors[6];

protected:
    void showEvent(QShowEvent *event) override;
    void hideEvent(QHideEvent *event) override;

private:
    void updateMotion();
    void applyLook();
    bool m_animating = false;
    QColor m_color;
    int m_neonIndex = 0;
    std::unique_ptr<ClockTimer> m_ticker;
};

// One preset: its colours, name, "PIMP sélectionné" when selected, a rename
// and a delete button. A click (Return, Space) applies it.
class PimpPresetCard : public QAbstractButton {
    Q_OBJECT
public:
    PimpPresetCard(PimpPresetPtr preset, QWidget *parent = nullptr);
    const PimpPresetPtr &preset() const { return m_preset; }
    void refresh(bool selected, const QColor &current);
    QAbstractButton *renameButton() const { return m_rename; }
    QAbstractButton *deleteButton() const { return m_delete; }
    QSize sizeHint() const override { return {300, 64}; }

protected:
    void paintEvent(QPaintEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;

private:
    PimpPresetPtr m_preset;
    bool m_selected = false;
    QColor m_current;
    QAbstractButton *m_rename;
    QAbstractButton *m_delete;
};

class PimpZelvanePanel : public QWidget {
    Q_OBJECT
public:
    PimpZelvanePanel(MainScreen &screen, QWidget *parent = nullptr);
    // Reads the model again.
    void refresh();
    HuePimpColorWheel *wheel() const { return m_wheel; }

protected:
    void paintEvent(QPaintEvent *event) override;
    void showEvent(QShowEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;

private:
    void build();
    void close();
    void openTargetMenu();
    void rebuildPresets();
    MainScreenPimpOperations *operations() const;

    MainScreen &m_screen;
    MainScreenState &m_state;
    QAbstractButton *m_targetMenu = nullptr;
    ZelvaneText *m_hint = nullptr;
    QLabel *m_selectedName = nullptr;
    QWidget *m_sides = nullptr;
    ZelvaneStyledButton *m_on = nullptr;
    ZelvaneStyledButton *m_off = nullptr;
    HuePimpColorWheel *m_wheel = nullptr;
    ZelvaneStyledButton *m_new = nullptr;
    QLabel *m_savedMessage = nullptr;
    QWidget *m_presets = nullptr;
    QVBoxLayout *m_presetColumn = nullptr;
    QList<PimpPresetCard *> m_presetCards;
    PimpAnimateButton *m_animate = nullptr;
    QWidget *m_speed = nullptr;
    RainbowHueSlider *m_speedSlider = nullptr;
    QLabel *m_speedValue = nullptr;
};

// The two preset dialogs, opened with open() over `parent` and awaited.
// The new name (blanks trimmed), "__DELETE_PIMP_PRESET__", or nothing.
QCoro::Task<std::optional<QString>> pimpAskPresetName(QPointer<QWidget> parent, PimpPresetPtr preset);
// True only for "EFFACER".
QCoro::Task<bool> pimpConfirmPresetDelete(QPointer<QWidget> parent, PimpPresetPtr preset);

// The speed control's value label: "0.2 s", else the period rounded and " s".
QString pimpAnimPeriodLabel(double period);
