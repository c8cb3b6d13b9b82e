#include "main_state/main_screen_state.h"

#include <QSet>
#include <algorithm>

MainScreenState::MainScreenState(QObject *parent) : QObject(parent) {}

MainScreenState::~MainScreenState() = default;

void MainScreenState::update(const std::function<void()> &change)
{
    if (change)
        change();
    Q_EMIT changed();
}

LightList MainScreenState::currentTargetLights() const
{
    LightList result;
    switch (currentState.kind) {
    case HueLightTargetKind::allLights:
        return lights;
    case HueLightTargetKind::individualLights:
        for (const LightItemPtr &light : lights)
            if (currentState.lightNames.contains(light->name))
                result.push_back(light);
        return result;
    case HueLightTargetKind::groups: {
        QSet<QString> members;
        for (const GroupItemPtr &group : currentTargetGroups())
            for (const QString &name : group->lightNames)
                members.insert(name);
        for (const LightItemPtr &light : lights)
            if (members.contains(light->name))
                result.push_back(light);
        return result;
    }
    }
    return result;
}

GroupList MainScreenState::currentTargetGroups() const
{
    GroupList result;
    if (currentState.kind == HueLightTargetKind::allLights)
        return result;
    for (const GroupItemPtr &group : groups)
        if (currentState.groupNames.contains(group->name))
            result.push_back(group);
    return result;
}

bool MainScreenState::isHomeCurrentTargetOn() const
{
    auto allOn = [](const LightList &list) {
        return !list.empty() && std::all_of(list.begin(), list.end(), [](const LightItemPtr &l) { return l->on; });
    };
    switch (currentState.kind) {
    case HueLightTargetKind::allLights:
        return allOn(lights);
    case HueLightTargetKind::individualLights:
        return allOn(currentTargetLights());
    case HueLightTargetKind::groups: {
        const GroupList targeted = currentTargetGroups();
        return !targeted.empty()
            && std::all_of(targeted.begin(), targeted.end(), [](const GroupItemPtr &g) { return g->anyOn; });
    }
    }
    return false;
}

void MainScreenState::syncLegacyHomeTargetFromCurrentState()
{
    allLightsSelected = currentState.kind == HueLightTargetKind::allLights;
    selectedGroups.clear();
    for (const GroupItemPtr &group : currentTargetGroups())
        if (std::find(selectedGroups.begin(), selectedGroups.end(), group) == selectedGroups.end())
            selectedGroups.push_back(group);
}

QString MainScreenState::homeTargetLabelForPower() const { return currentState.lightLabel(); }

void MainScreenState::selectGroupTarget(const GroupItemPtr &group)
{
    if (!group)
        return;
    update([&] {
        currentState.selectOnlyGroup(group->name);
        syncLegacyHomeTargetFromCurrentState();
        currentTargetLabel = currentState.lightLabel();
    });
}
