#pragma once
// The personal ambiance editor, pushed full screen: a row per light (its
// colour, intensity and include box) in the lights tab or under its group in
// the groups tab, the colour and intensity dialog that previews a colour on
// the row's own lamp, the icon grid, the name, and the save, duplicate,
// delete and cancel actions. The working state is `AmbianceEditor`
// (ambiances/ambiance_editor.h); this is its view. Also the AMBIANCES page's
// entry cards of the editor, of "Random Hue" and of saving the present
// colours.
#include "ambiances/ambiance_editor.h"
#include "ambiances/ambiance_operations.h"
#include "main/screen_shell.h"

#include "widgets/lamp_action_dialog.h"

#include <QAbstractButton>
#include <QDialog>
#include <QPointer>
#include <QWidget>
#include <functional>
#include <memory>
#include <optional>

class QLineEdit;
class ThinHueSlider;
class ZelvaneText;
class AmbianceLightRow;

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

class CreateAmbianceScreen : public QWidget {
    Q_OBJECT
public:
    // `onResult` hears once what the screen closes with (none: closed
    // without a result), before it goes.
    CreateAmbianceScreen(AmbianceEditorRequest request, const LightList &lights, const GroupList &groups,
                         std::function<void(std::optional<AmbianceEditResult>)> onResult, QWidget *parent = nullptr);
    ~CreateAmbianceScreen() override;

    AmbianceEditor &editor() { return *m_editor; }
    QString title() const;
    // The message bar's text ("" when none is shown).
    QString shownMessage() const;

    // The colour dialog of `row`, then on "OK" the row's colour sent to its lamp.
    QCoro::Task<> openColorIntensityPopup(size_t row);
    // Asks first; a yes closes the editor as deleted.
    QCoro::Task<> deleteAmbiance();

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    void build();
    QWidget *buildLightsTab(QWidget *parent);
    AmbianceLightRow *makeRow(size_t index, QWidget *parent);
    void rebuildGroupsTab();
    void rebuildIconGrid();
    void refreshRows();
    void refreshTabs();
    void orderFocus();
    void showTab(int index);
    void selectIcon(uint32_t glyph);
    void save();
    void duplicate();
    void closeWith(std::optional<AmbianceEditResult> result);
    void showMessage(const QString &text);

    std::unique_ptr<AmbianceEditor> m_editor;
    QString m_title;
    std::function<void(std::optional<AmbianceEditResult>)> m_onResult;
    bool m_closing = false;

    class AmbianceHeaderTile *m_header = nullptr;
    class AmbianceTabButton *m_lightsTabButton = nullptr;
    class AmbianceTabButton *m_groupsTabButton = nullptr;
    QWidget *m_lightsTab = nullptr;
    QWidget *m_groupsTab = nullptr;
    QWidget *m_groupsList = nullptr;
    QWidget *m_iconGrid = nullptr;
    QLineEdit *m_nameField = nullptr;
    std::vector<AmbianceLightRow *> m_rows;
    class ZelvaneFootMessage *m_message = nullptr;
};

// Pushes the editor over the main screen of `state` and completes when it
// has gone, with what it closed with.
QCoro::Task<std::optional<AmbianceEditResult>> openCreateAmbianceScreen(MainScreenState &state,
                                                                         AmbianceEditorRequest request);

// The AMBIANCES page's entry cards: a dark card with a leading icon, a title
// and a chevron, run by a click, Return, Enter or Space.
// "Ambiance aléatoire" (casino icon) runs "Random Hue"; named "randomAmbianceMenuCard".
QAbstractButton *randomAmbianceMenuCard(MainScreenState &state, QWidget *parent = nullptr);
// "+ Créer une ambiance" (palette, cyan) opens the editor; named "createAmbianceMenuCard".
QAbstractButton *createAmbianceMenuCard(MainScreenState &state, QWidget *parent = nullptr);
// "Sauver ambiance actuelle" (heart, red) keeps the present colours; named "saveCurrentAmbianceMenuCard".
QAbstractButton *saveCurrentAmbianceMenuCard(MainScreenState &state, QWidget *parent = nullptr);
