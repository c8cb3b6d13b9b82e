/*
 * Starts, adjusts and stops the magic effects on the one engine returned by zelvaneMagicZone(),
 * and keeps the screen's target, mode label and active ambiance in step with it. A start works out
 * its lights first, then ends disco and hybrid playback, starts the engine and repaints. The
 * sliders act on the engine or the model at once, while preferences are written by separate save
 * methods. The multi-group selection lives in the ambiance model and is turned into engine zones
 * whenever a run starts or changes. In the other direction, syncCurrentStateFromMagicZone rebuilds
 * the screen's target from a running engine.
 */
#include "ambiances/effect_controls.h"

#include "ambiances/ambiance_catalogue.h"
#include "ambiances/ambiance_operations.h"
#include "base/async.h"
#include "base/clock.h"
#include "bridge/bridge_selection.h"
#include "diagnostics/notifications.h"
#include "main_state/main_screen_state.h"
#include "store/preferences.h"
#include "sync/sync_schedule.h"

#include <QPointer>
#include <algorithm>

namespace {
constexpr int kMessageMs = 4000;
constexpr int64_t kRevealDelayMs = 280;
// Values already stored are found only under these exact keys; changing one leaves the old value
// behind.
const QString kMultiMagicOneKey = QStringLiteral("zelvane_multi_magic_one_v1");
const QString kMagicZoneBrightnessKey = QStringLiteral("zelvane_magic_zone_brightness_v1");
const QString kMagicZoneSpeedKey = QStringLiteral("zelvane_magic_zone_speed_v1");
const QString kMagicHueOneColorKey = QStringLiteral("zelvane_magic_hue_one_color_v1");
const QString kMagicHueOneSpeedKey = QStringLiteral("zelvane_magic_hue_one_speed_v1");
const QString kMagicZone = QStringLiteral("MAGIC ZONE");
const QString kHueOne = QStringLiteral("VOVIR ARU VID");
const QString kMulti = QStringLiteral("ZADAZ AZIVA DIV");
const QString kNormal = QStringLiteral("Normal");
// The colours given to newly selected groups, in turn.
constexpr double kSelectionColors[6] = {0.56, 0.93, 0.08, 0.33, 0.74, 0.16};

// The finite test is needed because std::clamp lets NaN through; NaN and infinities become 0.
double clamp01(double value) { return std::isfinite(value) ? std::clamp(value, 0.0, 1.0) : 0.0; }
// Turns a 0 to 1 slider into a percentage with a floor of 1: 0.4 gives 40, while 0 and NaN both
// give 1.
double percentOfSlider(double slider) { return std::isfinite(slider) ? std::clamp(slider * 100.0, 1.0, 100.0) : 1.0; }
} // namespace

// Ends disco and hybrid playback before another ambiance takes the lights. It also works on an
// unmounted screen, where the flag is set without an update.
void zelvaneStopDiscoForAmbiance(MainScreenState &state)
{
    MainEffectsModel &effects = state.effects;
    // A hybrid launch under way ends too.
    auto *operations = dynamic_cast<MainScreenAmbianceOperations *>(&state.ambiancesGroup());
    // With the full operations object, its busy test decides; with another implementation only the
    // active preset flag is available. The hybrid stop is spawned, not awaited, so it may still be
    // under way when this function returns.
    if (operations ? operations->hybridAmbyBusy() : effects.hasActiveHybridPreset)
        zelvaneSpawn(state.ambiancesGroup().stopHybridAmby(QStringLiteral("nouvelle ambiance"), false),
                     "arrêt HYBRID AMBY");
    state.discoGroup().stopDiscoAudio();
    // Beat timers can be active without the running flag, so either one is enough to cancel them.
    if (effects.discoRunning || effects.discoBeatTimerActive) {
        state.discoGroup().cancelBeatTimers();
        effects.discoBeatTimerActive = false;
    }
    if (state.mounted())
        effects.update([&] { effects.discoRunning = false; });
    else
        effects.discoRunning = false;
}

MainScreenEffectControls::MainScreenEffectControls(MainScreenState &state, AmbianceModel &model)
    : m_state(state), m_model(model)
{
}

MainScreenEffectControls::~MainScreenEffectControls() = default;

void MainScreenEffectControls::repaint(const std::function<void()> &change)
{
    // The change may be empty: the slider setters pass {} to redraw after changing only the
    // engine.
    m_state.update(change);
    Q_EMIT m_model.changed();
}

void MainScreenEffectControls::showMessage(const QString &text) { Q_EMIT m_model.message(text, kMessageMs); }

// Builds a temporary group from the lights the home currently targets, or returns null when there
// are none. The item is new at each call and is not one of the bridge's groups, which
// syncCurrentStateFromMagicZone relies on to tell the two apart.
GroupItemPtr MainScreenEffectControls::preferredMagicHueOneGroup() const
{
    const HueCurrentState &target = m_state.currentState;
    // A groups target with no group selected counts as the whole house.
    const bool wholeHouse = target.kind == HueLightTargetKind::allLights
        || (target.kind == HueLightTargetKind::groups && target.groupNames.isEmpty());
    const LightList candidates = wholeHouse ? m_state.lights : m_state.currentTargetLights();
    if (candidates.empty())
        return nullptr;
    QStringList names;
    bool anyOn = false;
    for (const LightItemPtr &light : candidates) {
        names << light->name;
        anyOn = anyOn || light->on;
    }
    return std::make_shared<GroupItem>(wholeHouse ? QStringLiteral("ALL LIGHTS") : target.lightLabel(), anyOn, names);
}

bool MainScreenEffectControls::isRandomMagicZoneRunning() const
{
    const ZelvaneMagicZoneController &engine = zelvaneMagicZone();
    return engine.isRunning() && engine.mode() == ZelvaneMagicZoneMode::randomColors;
}

bool MainScreenEffectControls::startSingle(bool hueOne)
{
    // Read before the start, because the repaint below turns this empty target into an explicit
    // choice of all lights, matching what the engine was given.
    const bool emptyGroupsTarget = m_state.currentState.kind == HueLightTargetKind::groups
        && m_state.currentState.groupNames.isEmpty();
    const GroupItemPtr group = preferredMagicHueOneGroup();
    // Checked before anything is stopped, so a start without lights leaves the current playback
    // alone.
    if (!group) {
        showMessage(QStringLiteral("Aucune lampe contrôlable sur le Hub actuellement piloté."));
        return false;
    }
    zelvaneStopDiscoForAmbiance(m_state);
    ZelvaneMagicZoneController &engine = zelvaneMagicZone();
    const ZelvaneEffectLights lights(&m_state, &m_state.lights);
    if (hueOne) {
        engine.startHueOne(group, lights);
    } else {
        engine.start(group, lights, QStringLiteral("bouton MAGIC ZONE"));
        // Only the random colours take the brightness slider; setMagicZoneBrightness makes the
        // same distinction while they run.
        engine.setBrightnessOverride(m_state.effects.magicZoneBrightness);
    }
    const QString name = hueOne ? kHueOne : kMagicZone;
    repaint([&] {
        m_state.effects.activeAmbiance = zelvaneEffectAmbiance(name);
        if (emptyGroupsTarget)
            m_state.currentState.selectAllLights();
        m_state.currentState.modeLabel = name;
        // The legacy target and the label are derived from currentState, so they come after the
        // changes to its selection and mode.
        m_state.syncLegacyHomeTargetFromCurrentState();
        m_state.currentTargetLabel = m_state.currentState.lightLabel();
        m_state.target.anyLightOn = true;
    });
    addHueNotification(name + QStringLiteral(" activé sur ") + group->name);
    return true;
}

bool MainScreenEffectControls::startMagicZone() { return startSingle(false); }
bool MainScreenEffectControls::startMagicHueOne() { return startSingle(true); }

// Stops the engine, then resets the mode label. The active ambiance is cleared only if it bears
// the given name, so one that has since taken its place stays.
void MainScreenEffectControls::stopWithState(const QString &reason, const QString &ambianceName)
{
    zelvaneMagicZone().stop(reason);
    repaint([&] {
        if (m_state.effects.activeAmbiance && m_state.effects.activeAmbiance->name == ambianceName)
            m_state.effects.activeAmbiance.reset();
        m_state.currentState.modeLabel = kNormal;
    });
}

void MainScreenEffectControls::toggleMagicZone()
{
    // If the engine runs in another mode, the press starts MAGIC ZONE instead of stopping that
    // mode.
    if (!isRandomMagicZoneRunning()) {
        startMagicZone();
        return;
    }
    ++m_state.effects.automationGeneration;
    stopWithState(QStringLiteral("bouton MAGIC ZONE"), kMagicZone);
}

void MainScreenEffectControls::toggleMagicHueOne()
{
    if (zelvaneMagicZone().isHueOneRunning())
        stopWithState(QStringLiteral("bouton VOVIR ARU VID"), kHueOne);
    else
        startMagicHueOne();
}

void MainScreenEffectControls::toggleMultiMagicOne()
{
    if (zelvaneMagicZone().isMultiHueOneRunning())
        stopWithState(QStringLiteral("bouton ZADAZ AZIVA DIV"), kMulti);
    else
        startMultiMagicOne();
}

void MainScreenEffectControls::storeSetting(const QString &key, double value)
{
    // A NaN or infinite value is dropped, and the last stored one stays.
    if (!std::isfinite(value))
        return;
    zelvanePrefs().setDouble(key, value);
    zelvaneScheduleSync();
}

void MainScreenEffectControls::setMagicZoneSpeed(double slider)
{
    // The engine is changed even when the screen is unmounted; only the redraw depends on it.
    zelvaneMagicZone().setSpeedFromSlider(slider);
    if (m_state.mounted())
        repaint({});
}

void MainScreenEffectControls::saveMagicZoneSpeed(double slider) { storeSetting(kMagicZoneSpeedKey, slider); }

void MainScreenEffectControls::setMagicZoneBrightness(double slider)
{
    repaint([&] { m_state.effects.magicZoneBrightness = percentOfSlider(slider); });
    // In other cases the value just waits in the state, and startSingle applies it at the next
    // MAGIC ZONE start.
    if (isRandomMagicZoneRunning())
        zelvaneMagicZone().setBrightnessOverride(m_state.effects.magicZoneBrightness);
}

void MainScreenEffectControls::saveMagicZoneBrightness(double slider)
{
    // Stored as a percentage, unlike the speed and colour sliders, which are stored as they come:
    // slider 0.4 is written as 40. A non-finite slider has already become 1 here, so storeSetting
    // does not drop it.
    storeSetting(kMagicZoneBrightnessKey, percentOfSlider(slider));
}

void MainScreenEffectControls::setMagicHueOneSpeed(double slider)
{
    zelvaneMagicZone().setHueOneSpeedFromSlider(slider);
    if (m_state.mounted())
        repaint({});
}

void MainScreenEffectControls::saveMagicHueOneSpeed(double slider) { storeSetting(kMagicHueOneSpeedKey, slider); }

void MainScreenEffectControls::setMagicHueOneColor(double slider)
{
    // Acts on the engine only; the preference is written by saveMagicHueOneColor.
    zelvaneMagicZone().setHueOneColorFromSlider(slider);
    if (m_state.mounted())
        repaint({});
}

void MainScreenEffectControls::saveMagicHueOneColor(double slider) { storeSetting(kMagicHueOneColorKey, slider); }

// ---- ZADAZ AZIVA DIV ---------------------------------------------------------------

int MainScreenEffectControls::loadedLampCount(const GroupItem &group) const
{
    // Counts the group's names that match a loaded light: four names of which three are loaded
    // give 3.
    int count = 0;
    for (const QString &name : group.lightNames)
        if (std::any_of(m_state.lights.begin(), m_state.lights.end(),
                        [&](const LightItemPtr &light) { return light->name == name; }))
            ++count;
    return count;
}

GroupList MainScreenEffectControls::availableMultiMagicOneGroups() const
{
    GroupList available;
    // A group without a single loaded lamp is not offered, since currentMultiMagicOneZones would
    // make no zone of it.
    for (const GroupItemPtr &group : m_state.groups)
        if (loadedLampCount(*group) > 0)
            available.push_back(group);
    return available;
}

// Turns the selection into engine zones, in the order of the screen's groups. A selected name that
// matches no current group is passed over, though it stays in the selection.
std::vector<ZelvaneMultiMagicOneZone> MainScreenEffectControls::currentMultiMagicOneZones() const
{
    const MultiMagicOneSelection &selection = m_model.multiMagicOne;
    std::vector<ZelvaneMultiMagicOneZone> zones;
    for (const GroupItemPtr &group : m_state.groups) {
        if (!selection.groups.contains(group->name))
            continue;
        ZelvaneMultiMagicOneZone zone;
        zone.id = group->name;
        // Only lamps that are loaded go into the zone; a group left with none gives no zone at
        // all.
        for (const QString &name : group->lightNames)
            if (std::any_of(m_state.lights.begin(), m_state.lights.end(),
                            [&](const LightItemPtr &light) { return light->name == name; }))
                zone.lightNames << name;
        zone.colorSlider = selection.colorOf(group->name);
        // The selection holds slider positions, while the engine takes seconds.
        zone.speedSeconds = zelvaneMagicSecondsFromSlider(selection.speedOf(group->name));
        zone.brightness = 90;
        if (!zone.lightNames.isEmpty())
            zones.push_back(std::move(zone));
    }
    return zones;
}

void MainScreenEffectControls::startMultiMagicOne()
{
    const std::vector<ZelvaneMultiMagicOneZone> zones = currentMultiMagicOneZones();
    // Counts usable zones, not selected groups: with three groups selected and two of them without
    // loaded lamps, one zone is left and the start is refused.
    if (zones.size() < 2) {
        showMessage(QStringLiteral("Sélectionne au moins deux groupes différents pour ZADAZ AZIVA DIV."));
        return;
    }
    zelvaneStopDiscoForAmbiance(m_state);
    zelvaneMagicZone().startMultiHueOne(ZelvaneEffectLights(&m_state, &m_state.lights), zones);
    QStringList ids;
    for (const ZelvaneMultiMagicOneZone &zone : zones)
        ids << zone.id;
    repaint([&] {
        m_state.effects.activeAmbiance = zelvaneEffectAmbiance(kMulti);
        m_state.currentState.kind = HueLightTargetKind::groups;
        m_state.currentState.lightNames.clear();
        // The home target becomes exactly the groups that run, so a selected group that gave no
        // zone is not shown as lit by the effect.
        m_state.currentState.groupNames = HueNameSet(ids);
        m_state.currentState.modeLabel = kMulti;
        m_state.syncLegacyHomeTargetFromCurrentState();
        m_state.currentTargetLabel = m_state.currentState.lightLabel();
        m_state.target.anyLightOn = true;
    });
    addHueNotification(kMulti + QStringLiteral(" activé sur ") + ids.join(QStringLiteral(", ")));
}

// Compares lamp names; the order of the two groups does not matter, and a group without lamps
// overlaps nothing.
bool MainScreenEffectControls::multiMagicGroupsOverlap(const GroupItem &group, const GroupItem &other)
{
    return std::any_of(group.lightNames.begin(), group.lightNames.end(),
                       [&](const QString &name) { return other.lightNames.contains(name); });
}

void MainScreenEffectControls::toggleMultiMagicOneGroup(const GroupItemPtr &group, bool selected)
{
    if (!group)
        return;
    MultiMagicOneSelection &selection = m_model.multiMagicOne;
    if (selected) {
        // Checked before the selection changes, so a refusal leaves it as it was. The group itself
        // is skipped, which lets an already selected group be selected again.
        for (const GroupItemPtr &other : m_state.groups) {
            if (other->name == group->name || !selection.groups.contains(other->name))
                continue;
            if (multiMagicGroupsOverlap(*group, *other)) {
                showMessage(group->name + QStringLiteral(" et ") + other->name
                            + QStringLiteral(" partagent au moins une lampe. Une lampe ne peut appartenir qu’à une "
                                             "seule zone active."));
                return;
            }
        }
    }
    repaint([&] {
        if (!selected) {
            // Only the membership goes; the group's colour and speed stay, so selecting it again
            // brings them back.
            selection.groups.remove(group->name);
            return;
        }
        selection.groups.insert(group->name);
        // The group is already in the set, hence the minus one: the second group selected takes
        // index 1, 0.93, and a seventh starts over at 0.56.
        if (!selection.colors.contains(group->name))
            selection.colors[group->name] = kSelectionColors[(selection.groups.size() - 1) % 6];
        if (!selection.speeds.contains(group->name))
            selection.speeds[group->name] = kMultiMagicOneDefaultSpeed;
    });
    // Tested on the zones after the change, so a run also ends when two groups are still selected
    // but only one has loaded lamps.
    if (zelvaneMagicZone().isMultiHueOneRunning() && currentMultiMagicOneZones().size() < 2) {
        zelvaneMagicZone().stop(QStringLiteral("moins de deux groupes Multi Magic One"));
        repaint([&] {
            if (m_state.effects.activeAmbiance && m_state.effects.activeAmbiance->name == kMulti)
                m_state.effects.activeAmbiance.reset();
            m_state.currentState.modeLabel = kNormal;
        });
        addHueNotification(QStringLiteral("ZADAZ AZIVA DIV arrêté : deux groupes minimum sont nécessaires."));
    } else {
        // Without a multi-group run this does nothing, and the new selection waits for the next
        // start.
        updateRunningMultiMagicOne();
    }
    // Comes after the change, since the save reads the selection from the model. It is not
    // awaited, so the lights do not wait for storage.
    zelvaneSpawn(saveMultiMagicOneToStorage(), "ZADAZ AZIVA DIV : enregistrement");
}

void MainScreenEffectControls::setMultiMagicOneColor(const QString &name, double slider)
{
    // Indexing adds an entry if the group has none, so a colour can be set before the group is
    // selected. Nothing is written to storage here.
    repaint([&] { m_model.multiMagicOne.colors[name] = clamp01(slider); });
    updateRunningMultiMagicOne();
}

void MainScreenEffectControls::setMultiMagicOneSpeed(const QString &name, double slider)
{
    // Holds the slider position between 0 and 1; the conversion to seconds happens when the zones
    // are built.
    repaint([&] { m_model.multiMagicOne.speeds[name] = clamp01(slider); });
    updateRunningMultiMagicOne();
}

void MainScreenEffectControls::updateRunningMultiMagicOne()
{
    // The zones are rebuilt whole from the selection, so a single colour or speed change sends all
    // of them to the engine.
    if (zelvaneMagicZone().isMultiHueOneRunning())
        zelvaneMagicZone().updateMultiHueOneZones(currentMultiMagicOneZones());
}

void MainScreenEffectControls::loadMultiMagicOneFromStorage()
{
    // Starts from an empty selection, so nothing of the previous bridge remains while the stored
    // text is read.
    m_model.multiMagicOne = {};
    const QString stored = hueGetString(kMultiMagicOneKey).value_or(QString());
    // The selection is read under the current bridge's scope, so this has to run again after a
    // change of bridge. A missing key is read as empty text.
    MultiMagicOneRead read = zelvaneReadMultiMagicOne(stored, zelvaneCurrentBridgeStorageScope());
    if (read.unreadable)
        zelvaneKeepUnreadableDocument(kMultiMagicOneKey, stored);
    m_model.multiMagicOne = std::move(read.selection);
    Q_EMIT m_model.changed();
}

QCoro::Task<> MainScreenEffectControls::saveMultiMagicOneToStorage()
{
    const QString stored = hueGetString(kMultiMagicOneKey).value_or(QString());
    // Taken once, so both write attempts below use the same bridge.
    const QString scope = zelvaneCurrentBridgeStorageScope();
    std::optional<QString> written = zelvaneWriteMultiMagicOne(stored, scope, m_model.multiMagicOne);
    if (!written) {
        // Text that is no document of ours is kept aside, never dropped.
        zelvaneKeepUnreadableDocument(kMultiMagicOneKey, stored);
        // The second attempt starts from an empty document, and the unreadable text has been set
        // aside before its key is overwritten.
        written = zelvaneWriteMultiMagicOne(QString(), scope, m_model.multiMagicOne);
    }
    zelvanePrefs().setString(kMultiMagicOneKey, *written);
    // There is no wait between reading the stored text and setting the new one, so another save
    // cannot slip in between. After this wait nothing of the object is used, and the sync is
    // scheduled once the flush is done.
    co_await zelvanePrefs().flush();
    zelvaneScheduleSync();
}

void MainScreenEffectControls::openMultiMagicOneForGroup(const GroupItemPtr &group)
{
    if (!group)
        return;
    repaint([&] {
        m_state.currentState.selectOnlyGroup(group->name);
        m_state.syncLegacyHomeTargetFromCurrentState();
        m_state.currentTargetLabel = m_state.currentState.lightLabel();
        MultiMagicOneSelection &selection = m_model.multiMagicOne;
        // The group joins those already selected, although the home target is narrowed to it
        // alone. A missing colour gets the fixed default here, not the next one of the palette.
        selection.groups.insert(group->name);
        if (!selection.colors.contains(group->name))
            selection.colors[group->name] = kMultiMagicOneDefaultColor;
        if (!selection.speeds.contains(group->name))
            selection.speeds[group->name] = kMultiMagicOneDefaultSpeed;
        // The other two control panels are closed in the same update that opens this one.
        m_model.magicZoneControlsOpen = false;
        m_model.magicLuxOneControlsOpen = false;
        m_model.multiMagicLuxControlsOpen = true;
    });
    m_state.setPage(main_pages::ambiances);
    // The card is scrolled into view once the page had time to show it.
    QPointer<MainScreenState> alive(&m_state);
    // `alive` is tested before m_state is used, because the screen may be destroyed during the
    // delay. An unmounted screen gets no signal either.
    m_revealTimer = zelvaneClock().startTimer(kRevealDelayMs, [this, alive] {
        if (alive && m_state.mounted())
            Q_EMIT m_model.revealMultiMagicOneCard();
    });
}

// Brings the home target back in line with an engine that is already running. It assigns the
// fields directly, without an update or a signal, so the caller has to announce the change.
void MainScreenEffectControls::syncCurrentStateFromMagicZone()
{
    const ZelvaneMagicZoneController &engine = zelvaneMagicZone();
    if (!engine.isRunning())
        return;
    HueCurrentState &target = m_state.currentState;
    if (engine.mode() == ZelvaneMagicZoneMode::multiHueOne) {
        m_state.effects.activeAmbiance = zelvaneEffectAmbiance(kMulti);
        target.kind = HueLightTargetKind::groups;
        target.lightNames.clear();
        target.groupNames.clear();
        // The zone ids are group names, as set in currentMultiMagicOneZones, so they can serve as
        // the target's names.
        for (const ZelvaneMultiMagicOneZone &zone : engine.multiZones())
            target.groupNames.insert(zone.id);
        target.modeLabel = kMulti;
    } else {
        const GroupItemPtr &group = engine.group();
        // A group of the bridge becomes the target; the whole house selects
        // every light; a group made for the run (a light, a set of lights)
        // leaves the target as the user chose it.
        if (!group || ZelvaneMagicZoneController::isAllLightsGroup(*group))
            target.selectAllLights();
        // Compared by pointer, not by name, so the temporary group from preferredMagicHueOneGroup
        // does not match even if its label equals a real group's name.
        if (group && std::find(m_state.groups.begin(), m_state.groups.end(), group) != m_state.groups.end())
            target.selectOnlyGroup(group->name);
        const QString label = engine.mode() == ZelvaneMagicZoneMode::hueOne ? kHueOne : kMagicZone;
        m_state.effects.activeAmbiance = zelvaneEffectAmbiance(label);
        target.modeLabel = label;
    }
    // Comes last, since both the legacy target and the label are derived from the target rebuilt
    // above.
    m_state.syncLegacyHomeTargetFromCurrentState();
    m_state.currentTargetLabel = target.lightLabel();
}
