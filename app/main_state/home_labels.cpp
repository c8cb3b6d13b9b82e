/*
 * Computes what the home pages show from the lights, groups, running modes and stored values, and
 * carries out two actions of the desktop home. Most functions work on their arguments alone; the
 * overloads taking a MainScreenState collect their inputs from it and from the effect engine, then
 * hand over to the plain version. The animated border also asks the engine for its current colour,
 * and the hub check reads the stored bridge. Renaming the house and opening the ambiance details
 * change the model through `state.update`, the former also writing the preference and scheduling a
 * sync.
 */
#include "main_state/home_labels.h"

#include "magic_zone/effect_borders.h"

#include "magic_zone/magic_zone_controller.h"
#include "main_state/main_screen_state.h"
#include "store/active_bridge.h"
#include "store/preferences.h"
#include "sync/sync_schedule.h"

#include <QSet>
#include <algorithm>
#include <cmath>
#include <numbers>

namespace {
const QString kNoTarget = QStringLiteral("Aucune cible");
const QString kAllLights = QStringLiteral("All lights");
const QString kDesktopHomeNameKey = QStringLiteral("zelvane_desktop_home_name_v1");

// Material accent colours of the animated borders.
const QColor kCyanAccent = QColor::fromRgba(0xFF18FFFF);
const QColor kBlueAccent = QColor::fromRgba(0xFF448AFF);
const QColor kDeepPurpleAccent = QColor::fromRgba(0xFF7C4DFF);
const QColor kPinkAccent = QColor::fromRgba(0xFFFF4081);
const QColor kOrangeAccent = QColor::fromRgba(0xFFFFAB40);
const QColor kYellowAccent = QColor::fromRgba(0xFFFFFF00);
const QColor kRedAccent = QColor::fromRgba(0xFFFF5252);
const QColor kGreenAccent = QColor::fromRgba(0xFF69F0AE);
const QColor kPurpleAccent = QColor::fromRgba(0xFFE040FB);

// A border colour breathing with the time: brighter and dimmer around its
// own value, each index a little later than the one before.
QColor animatedIntensity(const QColor &color, int index, int64_t wallTimeMs)
{
    return QColor::fromRgba(zelvaneAmbianceAnimatedIntensity(ArgbColor(uint32_t(color.rgba())), index, wallTimeMs).argb);
}
} // namespace

// Each return rules out a case for the tests below it, so their order is part of the result. With
// two lit groups and no target label the answer is "Plusieurs groupes", but with the target "All
// lights" it is that label.
QString homeLightStateLabel(const HueCurrentState &currentState, const std::optional<QString> &currentTargetLabel,
                            const LightList &lights, const GroupList &groups)
{
    const QString label = currentState.lightLabel();
    if (label != kNoTarget)
        return label;
    // A set of names, because groups refer to their lights by name; lights sharing a name count
    // once.
    QSet<QString> onNames;
    for (const LightItemPtr &light : lights)
        if (light->on)
            onNames.insert(light->name);
    if (onNames.isEmpty())
        return QStringLiteral("Aucune lumière");
    GroupList lit;
    for (const GroupItemPtr &group : groups)
        if (group->anyOn)
            lit.push_back(group);
    // An absent target label also differs from "All lights", so it takes this branch.
    if (lit.size() > 1 && currentTargetLabel != kAllLights)
        return QStringLiteral("Plusieurs groupes");
    if (currentTargetLabel)
        return *currentTargetLabel;
    if (lit.size() == 1)
        return lit.front()->name;
    // `onNames` is not empty here, so at least one light is loaded and all_of cannot succeed on an
    // empty list.
    if (std::all_of(lights.begin(), lights.end(), [](const LightItemPtr &light) { return light->on; }))
        return kAllLights;
    // No group has `anyOn` set by now: one or several lit groups have already returned. The lights
    // that are on are therefore matched with the groups by name.
    GroupList matching;
    for (const GroupItemPtr &group : groups) {
        const QSet<QString> names(group->lightNames.begin(), group->lightNames.end());
        // Equality, not inclusion: with A and B on, a group of A, B and C does not match. Two
        // groups made of the same lights are ambiguous and fall through to the last label.
        if (names == onNames)
            matching.push_back(group);
    }
    if (matching.size() == 1)
        return matching.front()->name;
    return QStringLiteral("Lumières individuelles");
}

QString homeLightStateLabel(const MainScreenState &state)
{
    return homeLightStateLabel(state.currentState, state.currentTargetLabel, state.lights, state.groups);
}

QString homeModeStateLabel(const HomeModeInputs &inputs)
{
    // The engine's two specific modes are tested before its general running flag; otherwise the
    // general name would hide them whenever both are set.
    if (inputs.discoRunsForReal)
        return QStringLiteral("Disco");
    if (inputs.multiHueOneRunning)
        return QStringLiteral("ZADAZ AZIVA DIV");
    if (inputs.hueOneRunning)
        return QStringLiteral("VOVIR ARU VID");
    if (inputs.magicZoneRunning)
        return QStringLiteral("MAGIC ZONE");
    return inputs.modeLabel;
}

QString homeModeStateLabel(const MainScreenState &state)
{
    const ZelvaneMagicZoneController &engine = zelvaneMagicZone();
    HomeModeInputs inputs;
    // A disco that is only previewed does not count, so the label falls to the engine or the
    // target's mode.
    inputs.discoRunsForReal = state.effects.discoRunning && !state.effects.discoPreview;
    inputs.multiHueOneRunning = engine.isMultiHueOneRunning();
    inputs.hueOneRunning = engine.isHueOneRunning();
    inputs.magicZoneRunning = engine.isRunning();
    inputs.modeLabel = state.currentState.modeLabel;
    return homeModeStateLabel(inputs);
}

QString homeDashboardStatusText(const QString &lightLabel, const QString &modeLabel,
                                const std::function<QString(const QString &)> &translate)
{
    // An empty `translate` leaves both texts as they are.
    auto shown = [&](const QString &text) { return translate ? translate(text) : text; };
    return shown(lightLabel) + QStringLiteral("     -      ") + shown(modeLabel);
}

QString homePowerCaption(const LightList &lights)
{
    const bool anyOn = std::any_of(lights.begin(), lights.end(), [](const LightItemPtr &light) { return light->on; });
    return anyOn ? QStringLiteral("ON") : QStringLiteral("OFF");
}

QString homeBrightnessValueText(double percent)
{
    // A percent that is not finite shows as 0, since lround has no defined result for it. Nothing
    // is clamped here: 104.6 gives "105%".
    return QString::number(std::isfinite(percent) ? std::lround(percent) : 0) + QStringLiteral("%");
}

int homeSliderValue(double percent)
{
    // Unlike the value text, the slider never goes to 0: 0.4 rounds to 0 and is raised to 1, the
    // same position as for a percent that is not finite.
    if (!std::isfinite(percent))
        return 1;
    return int(std::clamp(std::lround(percent), 1L, 100L));
}

QColor homeDiscoBeatColor(int beatIndex)
{
    static const QRgb colors[4] = {0xFFFF1493, 0xFFB026FF, 0xFFFF5ACD, 0xFF7C4DFF};
    // The remainder of a negative number is negative in C++, hence the second step: -1 gives -1,
    // then 3, the last colour.
    const int index = ((beatIndex % 4) + 4) % 4;
    return QColor::fromRgba(colors[index]);
}

QString homeActiveAmbianceTitle(const QString &ambianceName)
{
    return ambianceName == QStringLiteral("Random Hue") ? QStringLiteral("RANDOM AMBIANCE") : ambianceName;
}

double homeArrowPulse(int64_t wallTimeMs)
{
    // The sine is moved from -1..1 to 0..1: 0.5 at 0 ms, 1 at 450 ms, 0 at 1350 ms.
    const double t = double(wallTimeMs) / 1000.0;
    return (std::sin(2 * std::numbers::pi * t / 1.8) + 1) / 2;
}

std::optional<HomeAmbianceBorder> activeAmbianceAnimatedGradient(const QString &ambianceName, int64_t wallTimeMs)
{
    using Kind = HomeAmbianceBorder::Kind;
    if (ambianceName == QStringLiteral("MAGIC ZONE")) {
        HomeAmbianceBorder border{Kind::sweep, {}};
        for (const ArgbColor &color : magicZoneAnimatedBorderColors(wallTimeMs))
            border.colors << QColor::fromRgba(color.argb);
        border.turnDegrees = magicZoneAnimatedBorderTurnDegrees(wallTimeMs);
        return border;
    }
    if (ambianceName == QStringLiteral("VOVIR ARU VID"))
        return HomeAmbianceBorder{
            // The only border that depends on more than the name and the time: its single colour
            // is animated from the engine's present one.
            Kind::uniform,
            {QColor::fromRgba(magicHueOneAnimatedBorderColor(zelvaneMagicZone().hueOneColor(), wallTimeMs).argb)}};
    if (ambianceName == QStringLiteral("ZADAZ AZIVA DIV")) {
        HomeAmbianceBorder border{Kind::sweep, {}};
        const QColor colors[] = {kCyanAccent, kBlueAccent, kDeepPurpleAccent, kPinkAccent, kOrangeAccent, kYellowAccent};
        // The position in the list is also the animation index, so neighbouring colours breathe
        // out of step. The bound must match the length of `colors`.
        for (int i = 0; i < 6; ++i)
            border.colors << animatedIntensity(colors[i], i, wallTimeMs);
        return border;
    }
    if (ambianceName == QStringLiteral("Random Hue") || ambianceName == QStringLiteral("RANDOM AMBIANCE")
        || ambianceName == QStringLiteral("Ambiance aléatoire")) {
        HomeAmbianceBorder border{Kind::leftToRight, {}};
        const QColor colors[] = {kRedAccent, kOrangeAccent, kYellowAccent, kGreenAccent, kBlueAccent, kPurpleAccent};
        for (int i = 0; i < 6; ++i)
            border.colors << animatedIntensity(colors[i], i, wallTimeMs);
        return border;
    }
    return std::nullopt;
}

// Names in the group without a loaded light add nothing, and loaded lights sharing a listed name
// are all taken.
LightList desktopGroupLights(const LightList &lights, const GroupItem &group)
{
    LightList members;
    for (const LightItemPtr &light : lights)
        if (group.lightNames.contains(light->name))
            members.push_back(light);
    return members;
}

DesktopLightSlots desktopGroupLightSlots(int lightCount)
{
    const int count = std::max(0, lightCount);
    if (count <= kDesktopGroupLightsShown)
        return {count, 0};
    // The overflow circle takes the twelfth place, so it stands for at least two lights: 12 lights
    // give 12 and 0, 13 give 11 and 2, 15 give 11 and 4.
    return {kDesktopGroupLightsShown - 1, count - (kDesktopGroupLightsShown - 1)};
}

QString desktopOverflowTooltip(int count)
{
    return QString::number(count) + QStringLiteral(" lumière") + (count >= 2 ? QStringLiteral("s") : QString())
           + QStringLiteral(" en plus");
}

int desktopGroupColumns(double width) { return width >= 860 ? 3 : 2; }

double desktopGroupPanelWidth(double width, int columns)
{
    // At least one column, which avoids a division by zero. For 900 wide and 3 columns, two gaps
    // take 28 and each panel gets about 290.7.
    const int n = std::max(1, columns);
    return std::max(0.0, (width - 14.0 * (n - 1)) / n);
}

QColor desktopGroupOutlineColor(int index)
{
    static const QRgb colors[3] = {0xFF3FA7B5, 0xFFB85B82, 0xFF617FB5};
    return QColor::fromRgba(colors[((index % 3) + 3) % 3]);
}

bool desktopAllLightsOn(const LightList &lights, bool anyLightOn)
{
    // all_of is true on an empty list, so without this test a house with no loaded light would
    // always show as on.
    if (lights.empty())
        return anyLightOn;
    return std::all_of(lights.begin(), lights.end(), [](const LightItemPtr &light) { return light->on; });
}

double desktopSteppedBrightness(double percent, int step)
{
    // A percent that is not finite counts as 1 before the step; 95 plus 10 stops at 100.
    const double base = std::isfinite(percent) ? percent : 1.0;
    return std::clamp(base + step, 1.0, 100.0);
}

QString desktopHomeNameFromStored(const std::optional<QString> &stored)
{
    const QString name = stored.value_or(QString()).trimmed();
    return name.isEmpty() ? QStringLiteral("MA MAISON") : name;
}

std::optional<QString> desktopRenameValue(const QString &text)
{
    // The second trim is needed because the cut can end on a space: 31 letters, a space and
    // another word leave 31 letters.
    const QString trimmed = text.trimmed().left(kDesktopHomeNameMaxLength).trimmed();
    if (trimmed.isEmpty())
        return std::nullopt;
    return trimmed;
}

DesktopNoGroupRow desktopNoGroupRow(bool hubConfigured, bool bridgeBusy)
{
    // `bridgeBusy` matters only once a hub is configured.
    if (hubConfigured)
        return bridgeBusy ? DesktopNoGroupRow::syncing : DesktopNoGroupRow::syncPrompt;
    return DesktopNoGroupRow::connectHub;
}

bool hasConfiguredHueHub()
{
    const ActiveBridge stored = zelvaneActiveBridge();
    return !stored.address.value_or(QString()).trimmed().isEmpty()
           && !stored.key.value_or(QString()).trimmed().isEmpty();
}

// `text` is taken by value because a coroutine can outlive its caller's argument. `state` is a
// reference, used only before the first co_await; keep it so, as the screen may be gone after the
// wait.
QCoro::Task<> renameDesktopHome(MainScreenState &state, QString text)
{
    const std::optional<QString> name = desktopRenameValue(text);
    if (!name)
        co_return;
    state.update([&] { state.shell.desktopHomeName = *name; });
    zelvanePrefs().setString(kDesktopHomeNameKey, *name);
    // The sync is scheduled after the flush has been awaited, so it does not start ahead of the
    // stored name.
    co_await zelvanePrefs().flush();
    zelvaneScheduleSync();
}

void openDesktopActiveAmbianceDetails(MainScreenState &state, const std::function<void()> &popCenterToBase)
{
    if (popCenterToBase)
        popCenterToBase();
    state.update([&] {
        state.shell.pimpPanelOpen = false;
        state.shell.desktopAmbianceDetailsOpen = true;
        state.shell.desktopSelectedEffect.reset();
        state.target.anyLightOn = state.isHomeCurrentTargetOn();
    });
    // The page changes after the update, so the details flag is already set when page 0 is
    // selected.
    state.setPage(0);
}
