#pragma once
// What the two home pages (phone and desktop) compute from the model: the
// status labels of the home target and the running mode, the captions and
// figures of the whole-house controls, the desktop's group layout and
// overflow rule, the house name, and the animated card colours. Pure
// functions, so the pages only lay them out.
#include "link/group_item.h"
#include "link/hue_current_state.h"
#include "link/light_item.h"

#include <QColor>
#include <QCoro/QCoroTask>
#include <QList>
#include <QString>
#include <cstdint>
#include <functional>
#include <optional>

class MainScreenState;

// What the home target lights: the target's own label unless it is
// "Aucune cible"; then, from the lights and groups that are on, "Aucune
// lumière", "Plusieurs groupes", the target label, the one lit group,
// "All lights", the group whose lights are exactly those on, or
// "Lumières individuelles".
QString homeLightStateLabel(const HueCurrentState &currentState, const std::optional<QString> &currentTargetLabel,
                            const LightList &lights, const GroupList &groups);
QString homeLightStateLabel(const MainScreenState &state);

// Which mode runs, first match wins: the disco for real, the effect engine's
// multi and single-light modes, the engine at all, else the target's mode.
struct HomeModeInputs {
    bool discoRunsForReal = false;
    bool multiHueOneRunning = false;
    bool hueOneRunning = false;
    bool magicZoneRunning = false;
    QString modeLabel = QStringLiteral("Normal");
};
QString homeModeStateLabel(const HomeModeInputs &inputs);
QString homeModeStateLabel(const MainScreenState &state);

// The status line: both labels, each through `translate`, joined by five
// spaces, a hyphen and six spaces.
QString homeDashboardStatusText(const QString &lightLabel, const QString &modeLabel,
                                const std::function<QString(const QString &)> &translate);

// The power caption: "ON" when a loaded light is on, else "OFF".
QString homePowerCaption(const LightList &lights);
// The brightness value row: the percent rounded, then "%".
QString homeBrightnessValueText(double percent);
// The slider's position for a percent: rounded, within 1..100.
int homeSliderValue(double percent);

// The running disco card's colour at a beat.
QColor homeDiscoBeatColor(int beatIndex);
// The active-ambiance card's title: "RANDOM AMBIANCE" for "Random Hue".
QString homeActiveAmbianceTitle(const QString &ambianceName);
// The random ambiance arrow's pulse (0..1, period 1.8 s) at a wall time.
double homeArrowPulse(int64_t wallTimeMs);

// The animated border of the active-ambiance card.
struct HomeAmbianceBorder {
    enum class Kind { sweep, leftToRight, uniform };
    Kind kind = Kind::uniform;
    QList<QColor> colors;
    // A sweep's turn, clockwise from its start at the top.
    double turnDegrees = 0;
};
// By the running ambiance's name, at an animation time; none for a name
// that has no border.
std::optional<HomeAmbianceBorder> activeAmbianceAnimatedGradient(const QString &ambianceName, int64_t wallTimeMs);

// Desktop page.
inline constexpr int kDesktopHomeNameMaxLength = 32;
inline constexpr int kDesktopGroupsShown = 6;
inline constexpr int kDesktopGroupLightsShown = 12;

// A group's loaded lights: the lights whose name is among the group's, in
// the order of `lights`.
LightList desktopGroupLights(const LightList &lights, const GroupItem &group);

// The light circles of a group panel: every light up to twelve; beyond,
// eleven circles and one overflow circle for the others.
struct DesktopLightSlots {
    int circles = 0;
    int overflow = 0; // 0: no overflow circle
};
DesktopLightSlots desktopGroupLightSlots(int lightCount);
// The overflow circle's tooltip: "4 lumières en plus".
QString desktopOverflowTooltip(int count);

// Three columns from 860 wide, else two; the panel width with 14 px gaps.
int desktopGroupColumns(double width);
double desktopGroupPanelWidth(double width, int columns);
// The outline of group panel `index` (cycling over three colours).
QColor desktopGroupOutlineColor(int index);

// The all-lights panel is all on when every loaded light is on; with no
// light loaded, when `anyLightOn`.
bool desktopAllLightsOn(const LightList &lights, bool anyLightOn);
// A brighter or darker step: the percent plus the step, within 1..100.
double desktopSteppedBrightness(double percent, int step);

// The house name shown for a stored value: "MA MAISON" when absent or blank.
QString desktopHomeNameFromStored(const std::optional<QString> &stored);
// A rename's value: the text trimmed and cut to 32 characters; none when it
// is blank (the name stays).
std::optional<QString> desktopRenameValue(const QString &text);

// The row shown by the groups overview when there is no group.
enum class DesktopNoGroupRow { syncing, syncPrompt, connectHub };
DesktopNoGroupRow desktopNoGroupRow(bool hubConfigured, bool bridgeBusy);

// The stored bridge address and application key are both non-empty after
// trimming.
bool hasConfiguredHueHub();

// The rename's model part: with a non-blank `text`, the house name becomes
// it in one update, the preference is written and the write awaited, then
// the account sync is scheduled. A blank text changes nothing.
QCoro::Task<> renameDesktopHome(MainScreenState &state, QString text);

// Shows the active ambiance's details on the desktop home: the centre goes
// back to its base page (`popCenterToBase`, may be empty), then in one
// update the colour panel closes, page 0 shows with the details open and
// no shortcut, and `anyLightOn` follows the home target.
void openDesktopActiveAmbianceDetails(MainScreenState &state, const std::function<void()> &popCenterToBase);
