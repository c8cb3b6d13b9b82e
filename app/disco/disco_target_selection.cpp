#include "disco/disco_target_selection.h"

#include "disco/disco_operations.h"
#include "main_state/main_screen_state.h"

#include <functional>

namespace {

// One state update: `change` writes the disco's selection, then the shared
// target, its mirror and its label follow; every observer is told once,
// after all of it.
void updateTarget(MainScreenState &state, const std::function<void(DiscoModel &, HueCurrentState &)> &change)
{
    DiscoModel &model = zelvaneDiscoOperations(state).model;
    state.update([&] {
        model.discoFollowHomeTarget = false;
        change(model, state.currentState);
        state.syncLegacyHomeTargetFromCurrentState();
        state.currentTargetLabel = state.currentState.lightLabel();
        Q_EMIT model.changed();
    });
}

// Adds `name` to `names` (dropping `others`) or removes it; the disco goes
// back to all lights when the last name goes (and then no name is left in
// either set).
void toggleName(DiscoModel &model, HueNameSet &names, HueNameSet &others, const QString &name)
{
    if (names.contains(name)) {
        names.remove(name);
        if (names.isEmpty()) {
            model.discoAllLights = true;
            others.clear();
        }
        return;
    }
    model.discoAllLights = false;
    others.clear();
    names.insert(name);
}

} // namespace

void selectDiscoGroupChip(MainScreenState &state, const QString &group)
{
    updateTarget(state, [&](DiscoModel &model, HueCurrentState &current) {
        toggleName(model, model.discoGroupNames, model.discoLightNames, group);
        if (model.discoAllLights) {
            current.selectAllLights();
            return;
        }
        current.kind = HueLightTargetKind::groups;
        current.lightNames.clear();
        current.groupNames = model.discoGroupNames;
    });
}

void selectDiscoLightChip(MainScreenState &state, const QString &light)
{
    updateTarget(state, [&](DiscoModel &model, HueCurrentState &current) {
        toggleName(model, model.discoLightNames, model.discoGroupNames, light);
        if (model.discoAllLights)
            current.selectAllLights();
        else
            current.selectIndividualLights(model.discoLightNames.values());
    });
}

void selectDiscoAllLightsChip(MainScreenState &state)
{
    updateTarget(state, [](DiscoModel &model, HueCurrentState &current) {
        model.discoAllLights = true;
        model.discoGroupNames.clear();
        model.discoLightNames.clear();
        current.selectAllLights();
    });
}

void showDiscoTargetTab(MainScreenState &state, bool lights)
{
    DiscoModel &model = zelvaneDiscoOperations(state).model;
    if (model.discoTargetTabLights == lights)
        return;
    model.update([&] { model.discoTargetTabLights = lights; });
}

QString discoGroupSelectorCount(bool allLights, const HueNameSet &shownNames, qsizetype listed)
{
    if (allLights)
        return QStringLiteral("ALL");
    return QString::number(shownNames.size()) + QLatin1Char('/') + QString::number(listed);
}
