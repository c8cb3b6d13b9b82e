#pragma once
// What the automation page shows and writes, without widgets: the row
// texts, the tab widths, the wake modes, the pickers' values, the pending
// targets of the targets pop-up, and the write of one control into the
// selected slot of its block followed by one save.
#include "auto/auto_timers.h"
#include "link/ambiance_item.h"

#include <QList>
#include <QString>
#include <QStringList>
#include <functional>
#include <optional>

class MainScreenState;

// The three blocks of the page, one per list.
enum class AutomationKind { on, off, wake };

// The list of a kind, and the slot its block shows.
AutomationTimerList &automationList(AutomationModel &model, AutomationKind kind);
int &automationSelectedIndex(AutomationModel &model, AutomationKind kind);
AutomationTimerPtr automationShownTimer(AutomationModel &model, AutomationKind kind);

// A slot's fields of one kind.
bool &automationEnabled(AutomationTimerConfig &slot, AutomationKind kind);
AutomationTime &automationTime(AutomationTimerConfig &slot, AutomationKind kind);
AutomationDays &automationDays(AutomationTimerConfig &slot, AutomationKind kind);
std::optional<QString> &automationAmbiance(AutomationTimerConfig &slot, AutomationKind kind);
QString &automationEffect(AutomationTimerConfig &slot, AutomationKind kind);

struct AutomationTargets {
    bool allTargets = true;
    QStringList lightTargets;
    QStringList groupTargets;
    friend bool operator==(const AutomationTargets &, const AutomationTargets &) = default;
};
AutomationTargets automationTargets(const AutomationTimerConfig &slot, AutomationKind kind);
void automationSetTargets(AutomationTimerConfig &slot, AutomationKind kind, const AutomationTargets &targets);

// "Lampes / Groupes : Tout", "… : 3 sélectionné(s)" or "… : Aucun".
QString targetsSummary(bool allTargets, const QStringList &lightNames, const QStringList &groupNames);
// "Magic Zone", "Zelvane DISCO", or "Aucun" for any other mode.
QString automationEffectLabel(const QString &mode);
// "Durée : 30 min", or the blink length in seconds for the speed wake.
QString automationDurationText(const AutomationTimerConfig &slot);
// "Ambiance : <name>" or "Ambiance : Aucune".
QString automationAmbianceText(const std::optional<QString> &name);

// The widths of a row of five tabs in `available` pixels: each tab not
// selected, and the selected one.
struct AutomationTabWidths {
    double other = 0;
    double selected = 0;
};
AutomationTabWidths automationTabWidths(double available);
inline constexpr int kAutomationTabHeight = 36;
inline constexpr int kAutomationTabGap = 4;

// The new name the rename dialog's text gives: trimmed, none when empty.
std::optional<QString> automationRenameResult(const QString &typed);

// The wake mode selector: the button shown as selected (0 PROGRESSIF,
// 1 RÉVEIL SPEED, 2 OFF), and what a tap on a button writes.
int automationWakeModeIndex(const AutomationTimerConfig &slot);
void automationApplyWakeMode(AutomationTimerConfig &slot, int button);

// A pop-up's title without any "??", trimmed.
QString autoPopupTitle(const QString &title);

// `value` modulo `count`, never negative.
int automationWrap(int value, int count);

// The wake lengths offered (minutes), and the position a length opens on
// (that of 30 when it is not offered).
const QList<int> &automationDurationValues();
int automationDurationPosition(int minutes);
// The speed wake's blink lengths (seconds).
const QList<int> &automationBlinkValues();

// The ambiances in their order, without an empty name and without a name
// met before (compared trimmed and in lower case).
AmbianceList dedupeAmbiances(const AmbianceList &ambiances);

// A list pop-up's selection after a box changed: a ticked name goes to the
// end when it is not there yet; an unticked one leaves.
QStringList automationToggleName(QStringList selection, const QString &name, bool ticked);

// The pending targets of the targets pop-up.
struct AutomationPendingTargets {
    AutomationTargets targets;
    // The same-lamps row that is ticked.
    std::optional<AutomationKind> marker;

    void setAll(bool all);
    // A tap on "Mêmes lampes que …" of `kind`: `loaded` is the set that
    // kind's block shows.
    void sameAs(AutomationKind kind, const AutomationTargets &loaded);
    void setLights(const QStringList &names);
    void setGroups(const QStringList &names);
};

// Writes one control's result into a slot of `kind` and saves once; nothing
// when the main screen is no longer mounted. The slot is `captured` (the one
// the block showed when the control was used) while it is still in its list;
// when a reload replaced the list meanwhile, the slot now at `index` of the
// same list, so that a confirmed edit is not lost. False when nothing was
// written.
bool automationWriteSlot(MainScreenState &state, AutomationKind kind, const AutomationTimerPtr &captured, int index,
                         const std::function<void(AutomationTimerConfig &)> &write);
// Writes a page field (selected index, tab) and saves once, while mounted.
bool automationWritePage(MainScreenState &state, const std::function<void(AutomationModel &)> &write);
