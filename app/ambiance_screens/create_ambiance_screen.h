#pragma once
// The personal ambiance editor, pushed full screen: a row per light (its
// colour, intensity and include box) in the lights tab or under its group in
// the groups tab, the colour and intensity dialog that previews a colour on
// the row's own lamp, the icon grid, the name, and the save, duplicate,
// delete and cancel actions (its dialogs: ambiance_editor_dialog.h). The working state is `AmbianceEditor`
// (ambiances/ambiance_editor.h); this is its view. Also the AMBIANCES page's
// entry cards of the editor, of "Random Hue" and of saving the present
// colours.
#include "ambiance_screens/ambiance_editor_dialog.h"
#include "ambiances/ambiance_editor.h"
#include "ambiances/ambiance_operations.h"
#include "main/screen_shell.h"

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
