#pragma once
// The screen of one group, pushed over the main screen (or shown in the wide
// frame's centre): steps through every group, switches and dims the one
// shown, starts its effects and ambiances (group_effects_widget.h), adds and
// removes its members and saves them on the bridge, opens a member's colour
// picker, renames, duplicates and deletes it. It works on the main screen's
// own records and lists.
#include "light_screens/shown_record.h"
#include "link/group_item.h"
#include "link/light_item.h"

#include <QCoro/QCoroTask>
#include <QPointer>
#include <QWidget>
#include <functional>

class GroupEffectsSection;
class HueGroupBrightnessBar;
class MainScreenState;
class QLabel;
class QMenu;
class QVBoxLayout;
class ZelvaneDetailActionButton;
class ZelvaneMessageBar;
class ZelvaneText;

struct GroupDetailOptions {
    // In the wide frame's centre: no top bar, drawer or bottom bar.
    bool embedded = false;
    // The "HOME" action (none: the shell's own).
    std::function<void()> onHome;
    // After the first frame: start MAGIC ZONE, start VOVIR ARU VID, or open
    // the ambiance picker (at most one).
    bool autoStartMagicZone = false;
    bool autoStartMagicLuxOne = false;
    bool openAmbiancePicker = false;
    // Told once, when the screen closes after deleting a group: that group.
    std::function<void(GroupItemPtr deleted)> onDeleted;
};

class GroupDetailScreen : public QWidget {
    Q_OBJECT
public:
    GroupDetailScreen(MainScreenState &state, GroupItemPtr initialGroup, GroupDetailOptions options = {},
                      QWidget *parent = nullptr);
    ~GroupDetailScreen() override;

    MainScreenState &state() const { return m_state; }
    const GroupDetailOptions &options() const { return m_options; }
    // The group shown (none while the list is empty), its member lights in
    // the order of the lights list, and their mean brightness.
    GroupItemPtr group() const;
    LightList groupLights() const;
    double groupBrightness() const;
    int currentGroupIndex() const { return m_shown.index(); }
    // Still open and on a model that lives.
    bool shown() const;

    void showNextGroup();
    void showPreviousGroup();
    // Power of the shown group: every member at once on the screen, then on
    // the bridge light by light.
    void toggleGroup();
    QCoro::Task<> addLightToCurrentGroup(QString lightName);
    QCoro::Task<> removeLightFromCurrentGroup(QString lightName);
    QCoro::Task<> renameSelectedGroupFromDetail();
    QCoro::Task<> renameSelectedGroup(QString newName);
    QCoro::Task<> duplicateRealHueGroupFromDetail();
    QCoro::Task<> deleteSelectedGroupFromDetail();
    QCoro::Task<> openGroupLightColorPicker(LightItemPtr light);
    void stopZelvaneAnimation(const QString &reason);

    bool duplicating() const { return m_duplicating; }
    GroupEffectsSection *effects() const { return m_effects; }
    // The menu of the lights that may join the group (built when opened).
    QMenu *lightMenu() const { return m_lightMenu; }
    void openLightMenu();

    // A message bar for 4 s; `error` colours it red.
    void showMessage(const QString &text, bool error = true);
    QString shownMessage() const;
    // Closes the page; `deleted` is told to the opener first.
    void closeScreen(GroupItemPtr deleted = {});

protected:
    void showEvent(QShowEvent *event) override;

private:
    void refresh();
    void rebuildMembers();
    QCoro::Task<> saveRealHueGroupLightsFromDetail(GroupItemPtr target, QStringList before);

    MainScreenState &m_state;
    QPointer<MainScreenState> m_alive;
    GroupDetailOptions m_options;
    ZelvaneShownRecord<GroupItem> m_shown;
    bool m_duplicating = false;
    bool m_firstFrameSeen = false;
    bool m_closing = false;
    QString m_membersSignature;

    ZelvaneText *m_nameLabel;
    QWidget *m_nameButton;
    QWidget *m_power;
    QLabel *m_powerState;
    QVBoxLayout *m_brightnessBox;
    HueGroupBrightnessBar *m_brightness = nullptr;
    GroupItemPtr m_brightnessGroup;
    GroupEffectsSection *m_effects;
    QLabel *m_noLight;
    QVBoxLayout *m_memberRows;
    QWidget *m_menuRow;
    QWidget *m_menuField;
    QWidget *m_addButton;
    QVBoxLayout *m_candidateRows;
    QMenu *m_lightMenu;
    ZelvaneDetailActionButton *m_duplicate;
    ZelvaneMessageBar *m_message;
};

// Pushes the screen of `group` full screen over `context` and completes when
// it has gone, with the group it deleted (none otherwise).
QCoro::Task<GroupItemPtr> openGroupDetailScreen(QPointer<QWidget> context, MainScreenState &state,
                                                GroupItemPtr group, GroupDetailOptions options = {});
