#pragma once
// What the lights and groups page does besides drawing: the light card's
// power toggle, the group summary's bulbs, the group field's add and its
// empty-name blink, and what follows a group screen that deleted a group.
#include "link/group_item.h"
#include "link/light_item.h"

#include <QColor>
#include <QCoro/QCoroTask>
#include <QObject>
#include <QString>
#include <functional>
#include <memory>
#include <vector>

class ClockTimer;
class MainScreenState;

// For each member name of `group`, in order, the first light of the list
// with that name, or none.
LightList lightsForGroupSummary(const MainScreenState &state, const GroupItemPtr &group);
// A summary bulb: the light's colour at clamp(brightness / 100, 0.35, 1)
// when it exists and is on, else white at 24 %.
QColor hueSummaryBulbColor(const LightItemPtr &light);
// The group is part of the target (not all lights, and its name is one of
// the target's groups).
bool hueGroupIsTargeted(const MainScreenState &state, const GroupItemPtr &group);

// The power button of a light card: the target becomes that light and the
// new state shows at once; with a saved bridge the command follows.
QCoro::Task<> toggleLightFromPage(MainScreenState &state, LightItemPtr light);

enum class HueAddGroupOutcome { blankName, exists, created, refused };
// The add button: blank names blink, an existing name (exact) does nothing.
HueAddGroupOutcome addGroupFromPage(MainScreenState &state, const QString &fieldText);

// After a group screen closed. `deleted`: the group that screen deleted
// (whichever it showed last), which goes by identity from the groups and by
// name from the target; none: the target follows a started effect.
void afterGroupScreen(MainScreenState &state, const GroupItemPtr &deleted);

// The label warning of an empty group name: highlighted at 0, 600 and
// 1200 ms, plain at 300, 900 and 1500 ms where it stays (300 ms ticks on
// the program's clock). Typing stops it at once.
class GroupNameBlink : public QObject {
    Q_OBJECT
public:
    GroupNameBlink();
    ~GroupNameBlink() override;
    bool highlighted() const { return m_highlighted; }
    bool running() const { return bool(m_timer); }
    void start();
    void typed();
    void cancel();
Q_SIGNALS:
    void changed();

private:
    void set(bool highlighted);
    std::unique_ptr<ClockTimer> m_timer;
    bool m_highlighted = false;
    int m_ticks = 0;
};
