#pragma once
// Page 1 of the main screen, "LIGHTS / GROUPES": the groups tab (all lights,
// the group cards with their summary, bar and shortcuts, the new group
// field) and the lights tab (the search for new lamps and one card per
// light), or the prompt to connect a bridge when none is saved.
#include "link/group_item.h"
#include "link/light_item.h"

#include <QCoro/QCoroTask>
#include <QWidget>
#include <functional>
#include <vector>

class GroupNameBlink;
class MainScreenState;
class QLabel;
class QLineEdit;
class QStackedWidget;
class QTabBar;
class QVBoxLayout;
class ZelvaneBusyRing;
class ZelvaneTapCard;
class ZelvaneText;

// One light: power button, name, specifications and state, colour dot.
// Named "lightCard-<light id>".
class LightsPageLightCard : public QWidget {
    Q_OBJECT
public:
    LightsPageLightCard(MainScreenState &state, LightItemPtr light, std::function<void(LightItemPtr)> onOpen,
                        std::function<void(LightItemPtr)> onColor, QWidget *parent = nullptr);
    const LightItemPtr &light() const { return m_light; }
    void refresh();

private:
    MainScreenState &m_state;
    LightItemPtr m_light;
    QWidget *m_power;
    ZelvaneText *m_name;
    QLabel *m_specs;
    QLabel *m_level;
    QWidget *m_dot;
};

// One group: name, power, summary, brightness bar and the four shortcuts.
// Named "groupCard-<name>".
class LightsPageGroupCard : public QWidget {
    Q_OBJECT
public:
    enum class Start { none, magicZone, magicLuxOne, disco, ambiances };
    LightsPageGroupCard(MainScreenState &state, GroupItemPtr group, std::function<void(GroupItemPtr, Start)> onOpen,
                        QWidget *parent = nullptr);
    const GroupItemPtr &group() const { return m_group; }
    void refresh();

private:
    MainScreenState &m_state;
    GroupItemPtr m_group;
    ZelvaneTapCard *m_card;
    ZelvaneText *m_name;
    QWidget *m_power;
    QLabel *m_count;
    QWidget *m_bulbs;
};

class LightsGroupsPage : public QWidget {
    Q_OBJECT
public:
    LightsGroupsPage(MainScreenState &state, std::function<void()> onHome, QWidget *parent = nullptr);
    ~LightsGroupsPage() override;

    // The colour picker for `light`, unless it takes neither colour nor
    // white (then a 4 s message).
    QCoro::Task<> openLightColorPicker(LightItemPtr light);
    // The light screen on `light`; the page is refreshed when it closes.
    void openLightDetail(LightItemPtr light);
    // The group's screen (a start request or none); what it deleted goes.
    QCoro::Task<> openGroupScreen(GroupItemPtr group, LightsPageGroupCard::Start start);
    void addGroup();
    // The message shown at the page's foot ("" when none).
    QString shownMessage() const;

private:
    void refresh();
    void refreshLists();
    void showMessage(const QString &text);
    QWidget *buildConnectPrompt();
    QWidget *buildGroupsTab(const std::function<void()> &onHome);
    QWidget *buildLightsTab(const std::function<void()> &onHome);

    MainScreenState &m_state;
    std::unique_ptr<GroupNameBlink> m_blink;
    QStackedWidget *m_mode;
    QTabBar *m_tabs;
    QStackedWidget *m_tabViews;
    ZelvaneTapCard *m_allLights;
    QLabel *m_allLightsDisc;
    ZelvaneText *m_allLightsCount;
    QLabel *m_allLightsTrail;
    QVBoxLayout *m_groupCards;
    std::vector<LightsPageGroupCard *> m_groupWidgets;
    QLineEdit *m_groupName;
    ZelvaneText *m_groupNameLabel;
    ZelvaneTapCard *m_searchCard;
    ZelvaneBusyRing *m_searchRing;
    QLabel *m_searchIcon;
    ZelvaneText *m_searchSubtitle;
    QVBoxLayout *m_lightCards;
    std::vector<LightsPageLightCard *> m_lightWidgets;
    QLabel *m_message;
    std::unique_ptr<class ClockTimer> m_messageTimer;
};
