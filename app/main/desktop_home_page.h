#pragma once
// The desktop home (page 0 on a wide window while the colour panel is
// closed): the house name as a title that renames it, the all-lights panel
// (power ring, ON/OFF, whole-house brightness), the active-ambiance panel,
// and up to six group panels (or the active ambiance's details). The
// widgets are made once and refreshed from the model.
#include <QCoro/QCoroTask>
#include <QDialog>
#include <QPointer>
#include <QWidget>
#include <array>
#include <memory>

#include "link/group_item.h"

class DesktopGroupPanel;
class DesktopOutlinedPanel;
class ElidedLabel;
class HomePowerRing;
class MainScreen;
class MainScreenState;
class QAbstractButton;
class QBoxLayout;
class QGridLayout;
class QLabel;
class QLineEdit;
class QVBoxLayout;
class QPushButton;
class RainbowHueSlider;
class ZelvaneText;

// "Renommer ma maison": one field (at most 32 characters) pre-filled with
// the name; "ENREGISTRER" or Enter closes with the trimmed text, "ANNULER"
// or Escape without a value.
class RenameDesktopHomeDialog : public QDialog {
    Q_OBJECT
public:
    RenameDesktopHomeDialog(const QString &name, QWidget *parent = nullptr);
    QLineEdit *field() const { return m_field; }
    // The trimmed text when saved.
    std::optional<QString> result() const { return m_result; }

private:
    QLineEdit *m_field;
    std::optional<QString> m_result;
};

class DesktopHomePage : public QWidget {
    Q_OBJECT
public:
    // Built whole, or (`inSteps`) a part at each buildStep() call, so that a
    // hand-over can spread it over turns of the event loop; a page shown
    // before it is whole finishes at once.
    DesktopHomePage(MainScreen &screen, QWidget *parent = nullptr, bool inSteps = false);
    // Builds the next part; false once the page is whole (and refreshed).
    bool buildStep();
    void refresh();

    // The rename dialog, then the model's rename.
    QCoro::Task<> renameDesktopHome();
    // The group's screen in the centre navigator (full screen without one).
    void openDesktopGroupDetails(const GroupItemPtr &group);

protected:
    void showEvent(QShowEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    void buildFrame();
    void buildGroupsHeader();
    void buildNoGroupRow();
    void buildEnd();
    QWidget *buildAllLightsPanel();
    QWidget *buildAmbiancePanel();
    QWidget *buildDetailsPanel();
    void layoutForWidth();
    void refreshGroups();

    MainScreen &m_screen;
    MainScreenState &m_state;
    int m_buildStep = 0;
    bool m_built = false;
    QVBoxLayout *m_column = nullptr;
    QVBoxLayout *m_groupsColumn = nullptr;
    QWidget *m_content = nullptr;
    QAbstractButton *m_title = nullptr;
    ElidedLabel *m_titleName = nullptr;
    QBoxLayout *m_topRow = nullptr;
    DesktopOutlinedPanel *m_allLights = nullptr;
    HomePowerRing *m_power = nullptr;
    QPushButton *m_on = nullptr;
    QPushButton *m_off = nullptr;
    QLabel *m_brightnessValue = nullptr;
    RainbowHueSlider *m_slider = nullptr;
    DesktopOutlinedPanel *m_ambiancePanel = nullptr;
    QLabel *m_ambianceName = nullptr;
    QWidget *m_groupsOverview = nullptr;
    QWidget *m_details = nullptr;
    DesktopOutlinedPanel *m_detailsPanel = nullptr;
    QWidget *m_groupsGrid = nullptr;
    QGridLayout *m_grid = nullptr;
    int m_columns = 0;
    std::array<DesktopGroupPanel *, 6> m_groupPanels{};
    DesktopOutlinedPanel *m_noGroupPanel = nullptr;
    QWidget *m_noGroupLeading = nullptr;
    QLabel *m_noGroupIcon = nullptr;
    ZelvaneText *m_noGroupText = nullptr;
    QLabel *m_noGroupChevron = nullptr;
    int m_noGroupRow = -1;
};
