/*
 * Maps a timer kind onto its list, selected index and slot fields, turns slot values into row
 * texts, and holds the rules of the pickers and pop-ups. The accessors return references, so the
 * same function serves to read and to assign. The two write functions at the end test that the
 * screen is mounted, run the caller's change inside the model's update, and then save once. The
 * setters of the pending targets touch only their own struct, whose content reaches a slot through
 * automationSetTargets.
 */
#include "auto/auto_page_logic.h"

#include "main_state/main_screen_state.h"

#include <algorithm>
#include <cmath>
#include <set>

AutomationTimerList &automationList(AutomationModel &model, AutomationKind kind)
{
    // There is no default label, so a compiler that warns about unhandled enumerators points here
    // when a kind is added.
    switch (kind) {
    case AutomationKind::on:
        return model.autoOnTimers;
    case AutomationKind::off:
        return model.autoOffTimers;
    case AutomationKind::wake:
        break;
    }
    return model.wakeTimers;
}

int &automationSelectedIndex(AutomationModel &model, AutomationKind kind)
{
    switch (kind) {
    case AutomationKind::on:
        return model.selectedAutoOnTimerIndex;
    case AutomationKind::off:
        return model.selectedAutoOffTimerIndex;
    case AutomationKind::wake:
        break;
    }
    return model.selectedWakeTimerIndex;
}

AutomationTimerPtr automationShownTimer(AutomationModel &model, AutomationKind kind)
{
    // An index outside the list, negative included, gives a default-constructed pointer, so
    // callers must test the result.
    return automationList(model, kind).value(automationSelectedIndex(model, kind));
}

namespace {

// The three fields must have one type. For a const slot T is deduced as const, which lets
// automationTargets read through the same helper that automationSetTargets assigns through.
template <class T> T &pick(AutomationKind kind, T &on, T &off, T &wake)
{
    return kind == AutomationKind::on ? on : kind == AutomationKind::off ? off : wake;
}

} // namespace

bool &automationEnabled(AutomationTimerConfig &s, AutomationKind kind)
{
    return pick(kind, s.autoOnEnabled, s.autoOffEnabled, s.wakeEnabled);
}

AutomationTime &automationTime(AutomationTimerConfig &s, AutomationKind kind)
{
    return pick(kind, s.autoOnTime, s.autoOffTime, s.wakeTime);
}

AutomationDays &automationDays(AutomationTimerConfig &s, AutomationKind kind)
{
    return pick(kind, s.autoOnDays, s.autoOffDays, s.wakeDays);
}

std::optional<QString> &automationAmbiance(AutomationTimerConfig &s, AutomationKind kind)
{
    return pick(kind, s.autoOnAmbianceTarget, s.autoOffAmbianceTarget, s.wakeAmbianceTarget);
}

QString &automationEffect(AutomationTimerConfig &s, AutomationKind kind)
{
    return pick(kind, s.autoOnEffectMode, s.autoOffEffectMode, s.wakeEffectMode);
}

AutomationTargets automationTargets(const AutomationTimerConfig &slot, AutomationKind kind)
{
    const AutomationTimerConfig &s = slot;
    // The values follow the member order of AutomationTargets. The name lists are copied, so
    // editing the result leaves the slot alone.
    return {pick(kind, s.autoOnAllTargets, s.autoOffAllTargets, s.wakeAllTargets),
            pick(kind, s.autoOnLightTargets, s.autoOffLightTargets, s.wakeLightTargets),
            pick(kind, s.autoOnGroupTargets, s.autoOffGroupTargets, s.wakeGroupTargets)};
}

void automationSetTargets(AutomationTimerConfig &s, AutomationKind kind, const AutomationTargets &targets)
{
    pick(kind, s.autoOnAllTargets, s.autoOffAllTargets, s.wakeAllTargets) = targets.allTargets;
    pick(kind, s.autoOnLightTargets, s.autoOffLightTargets, s.wakeLightTargets) = targets.lightTargets;
    pick(kind, s.autoOnGroupTargets, s.autoOffGroupTargets, s.wakeGroupTargets) = targets.groupTargets;
}

QString targetsSummary(bool allTargets, const QStringList &lightNames, const QStringList &groupNames)
{
    const QString prefix = QStringLiteral("Lampes / Groupes : ");
    if (allTargets)
        return prefix + QStringLiteral("Tout");
    // Two lights and one group give "3 sélectionné(s)". The test above wins even when the lists
    // still hold names.
    const qsizetype count = lightNames.size() + groupNames.size();
    if (count > 0)
        return prefix + QString::number(count) + QStringLiteral(" sélectionné(s)");
    return prefix + QStringLiteral("Aucun");
}

QString automationEffectLabel(const QString &mode)
{
    if (mode == QStringLiteral("magic"))
        return QStringLiteral("Magic Zone");
    if (mode == QStringLiteral("disco"))
        return QStringLiteral("Zelvane DISCO");
    return QStringLiteral("Aucun");
}

QString automationDurationText(const AutomationTimerConfig &slot)
{
    if (slot.wakeMode == QStringLiteral("speed"))
        return QStringLiteral("Durée : ") + QString::number(slot.wakeBlinkSeconds) + QStringLiteral(" s");
    return QStringLiteral("Durée : ") + QString::number(slot.wakeDuration) + QStringLiteral(" min");
}

QString automationAmbianceText(const std::optional<QString> &name)
{
    return QStringLiteral("Ambiance : ") + (name ? *name : QStringLiteral("Aucune"));
}

AutomationTabWidths automationTabWidths(double available)
{
    // The 16 is the four gaps of 4 pixels, and 230 is the width aimed at for the selected tab.
    // With 350 available the others get 26 and the selected one 230; with 376 they stop at 30 and
    // it gets 240; with 300 they stay at 24 and it shrinks to 188. Under 148 both minimums hold
    // and the row is wider than the space.
    const double other = std::clamp((available - 230 - 16) / 4, 24.0, 30.0);
    return {other, std::max(available - 4 * other - 16, 36.0)};
}

std::optional<QString> automationRenameResult(const QString &typed)
{
    const QString name = typed.trimmed();
    if (name.isEmpty())
        return std::nullopt;
    return name;
}

int automationWakeModeIndex(const AutomationTimerConfig &slot)
{
    // Tested before the mode, because a disabled slot keeps its last wakeMode.
    if (!slot.wakeEnabled)
        return 2;
    return slot.wakeMode == QStringLiteral("speed") ? 1 : 0;
}

void automationApplyWakeMode(AutomationTimerConfig &slot, int button)
{
    if (button == 2) {
        slot.wakeEnabled = false;
        return;
    }
    slot.wakeEnabled = true;
    slot.wakeMode = button == 1 ? QStringLiteral("speed") : QStringLiteral("progressive");
}

QString autoPopupTitle(const QString &title)
{
    QString shown = title;
    shown.remove(QStringLiteral("??"));
    return shown.trimmed();
}

int automationWrap(int value, int count)
{
    // In C++ the remainder takes the sign of the value: -1 with a count of 60 gives -1, then 59.
    // The count must be above zero.
    const int rest = value % count;
    return rest < 0 ? rest + count : rest;
}

const QList<int> &automationDurationValues()
{
    static const QList<int> values{1, 2, 3, 4, 5, 10, 15, 20, 25, 30, 35, 40, 45, 50, 55, 60};
    return values;
}

int automationDurationPosition(int minutes)
{
    const QList<int> &values = automationDurationValues();
    const qsizetype at = values.indexOf(minutes);
    // 45 gives position 12; 7 is not offered and gives 9, the place of 30. The fallback needs 30
    // to stay in the list.
    return int(at >= 0 ? at : values.indexOf(30));
}

const QList<int> &automationBlinkValues()
{
    static const QList<int> values{15, 30, 60};
    return values;
}

AmbianceList dedupeAmbiances(const AmbianceList &ambiances)
{
    AmbianceList kept;
    std::set<QString> seen;
    for (const AmbianceItemPtr &ambiance : ambiances) {
        if (!ambiance)
            continue;
        const QString key = ambiance->name.trimmed().toLower();
        // The first of several equal names is kept, with its own spelling: after "Soirée", "
        // soirée " is dropped.
        if (key.isEmpty() || !seen.insert(key).second)
            continue;
        kept.push_back(ambiance);
    }
    return kept;
}

QStringList automationToggleName(QStringList selection, const QString &name, bool ticked)
{
    if (ticked) {
        if (!selection.contains(name))
            selection << name;
    } else {
        selection.removeAll(name);
    }
    return selection;
}

void AutomationPendingTargets::setAll(bool all)
{
    // The name lists stay as they are, so turning the flag off brings the earlier selection back.
    marker.reset();
    targets.allTargets = all;
}

void AutomationPendingTargets::sameAs(AutomationKind kind, const AutomationTargets &loaded)
{
    // A second tap on the ticked row only clears the mark; the targets are loaded in both cases.
    if (marker == kind)
        marker.reset();
    else
        marker = kind;
    targets = loaded;
}

void AutomationPendingTargets::setLights(const QStringList &names)
{
    marker.reset();
    targets.lightTargets = names;
    // Naming a light ends "all", but emptying both lists does not turn it back on.
    if (!targets.lightTargets.isEmpty() || !targets.groupTargets.isEmpty())
        targets.allTargets = false;
}

void AutomationPendingTargets::setGroups(const QStringList &names)
{
    marker.reset();
    targets.groupTargets = names;
    if (!targets.lightTargets.isEmpty() || !targets.groupTargets.isEmpty())
        targets.allTargets = false;
}

bool automationWriteSlot(MainScreenState &state, AutomationKind kind, const AutomationTimerPtr &captured, int index,
                         const std::function<void(AutomationTimerConfig &)> &write)
{
    if (!state.mounted())
        return false;
    MainScreenAutoTimers &timers = zelvaneAutoTimers(state);
    const AutomationTimerList &list = automationList(timers.model, kind);
    // After a reload the captured pointer is no longer found, so an edit begun on slot 2 goes to
    // the new object at index 2. An index past the end gives null, and nothing is written or
    // saved.
    const AutomationTimerPtr slot = list.contains(captured) ? captured : list.value(index);
    if (!slot)
        return false;
    timers.model.update([&] { write(*slot); });
    // Saved after the update, so that the stored settings include the new value.
    timers.saveAutomationSettingsToStorage();
    return true;
}

bool automationWritePage(MainScreenState &state, const std::function<void(AutomationModel &)> &write)
{
    if (!state.mounted())
        return false;
    MainScreenAutoTimers &timers = zelvaneAutoTimers(state);
    timers.model.update([&] { write(timers.model); });
    timers.saveAutomationSettingsToStorage();
    return true;
}
