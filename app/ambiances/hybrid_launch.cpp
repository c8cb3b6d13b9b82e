// Running HYBRID AMBY presets on the main screen: the launch, the stop, the
// close, and the editor's flows.
#include "ambiances/ambiance_operations.h"

#include "ambiances/hybrid_run.h"
#include "base/async.h"
#include "base/program.h"
#include "bridge/bridge_selection.h"
#include "diagnostics/notifications.h"
#include "lights/light_commands.h"
#include "link/hue_http.h"
#include "magic_zone/magic_zone_controller.h"
#include "main_state/bridge_link.h"
#include "main_state/main_screen_state.h"
#include "pimp/pimp_colors.h"

#include <QPointer>
#include <algorithm>
#include <cmath>

namespace {
constexpr int kMessageMs = 4000;
constexpr uint32_t kSparklesGlyph = 0xe65f;
const QColor kRefusedBar = QColor::fromRgba(0xFFB71C1C);
const QColor kPartialBar = QColor::fromRgba(0xFFEF6C00);

// The engine's speed slider for a period of 1..8 s: 8 s is 0, 1 s is 1.
double speedSliderOf(double speedSeconds) { return std::clamp((8.0 - speedSeconds) / 7.0, 0.0, 1.0); }

// The pseudo group an engine runs a zone on: its lamps by name, never all lights.
GroupItemPtr zoneGroup(const HybridAmbyPreset &preset, const HybridAmbyZone &zone, const LightList &lights)
{
    // The caller passes the zone's own lamps, already filtered; the full list would make the
    // engine's group cover the whole house.
    QStringList names;
    for (const LightItemPtr &light : lights)
        names << light->name;
    return std::make_shared<GroupItem>(QStringLiteral("HYBRID:") + preset.id + QStringLiteral(":") + zone.id, true,
                                       names);
}

void notify(const QString &message, const QString &level)
{
    // Deduplication is off so that launching the same preset twice is reported twice.
    HueNotificationOptions options;
    options.level = level;
    options.deduplicate = false;
    addHueNotification(message, options);
}

// One try of a lamp's first colour; false without a request once `current` says no.
QCoro::Task<bool> sendFirstColor(LightItemPtr light, ArgbColor color, double brightness, std::function<bool()> current)
{
    // Asked at each try, since zelvaneRetryHybridColor calls this again after a failure. An ended
    // launch sends nothing more, though its remaining tries still run through their pauses.
    if (!current())
        co_return false;
    HueLightColorOptions options;
    options.brightnessPercent = brightness;
    // Single failures stay silent here; applyHybridAmby gathers the names of the lamps that
    // refused and reports them together.
    options.onError = [](const QString &) {};
    try {
        co_return co_await zelvaneSendLightColor(std::move(light), color, std::move(options));
    } catch (...) {
        // An exception counts as a failed try, so it is retried like a refusal and does not break
        // off the launch for the other lamps.
        co_return false;
    }
}
// The installed way to open the editor, held in the program's registry. While it is empty,
// createHybridAmby and editHybridAmby return without doing anything.
struct EditorOpener {
    HybridAmbyEditorOpener open;
};

// The editor's preview: marks that one ran, then launches the preset.
QCoro::Task<> previewFromEditor(QPointer<QObject> alive, MainScreenAmbianceOperations *operations,
                                std::shared_ptr<bool> previewed, HybridAmbyPresetPtr preset)
{
    *previewed = true;
    // `alive` watches the model and stands in for the raw operations pointer, which must not be
    // followed once the model is gone.
    if (alive)
        co_await operations->applyHybridAmby(std::move(preset));
}

// After the editor's first frame: the lamps and groups read again, then
// zones for an editor that had no lamp to propose.
QCoro::Task<> reloadForEditor(QPointer<QObject> alive, MainScreenState *state, QPointer<HybridAmbyEditor> editor)
{
    co_await state->bridgeLink().loadHueLightsIntoOriginalLayout();
    // Either the main screen or the editor may have closed during the reload, so both are tested
    // before the editor is touched.
    if (alive && editor)
        editor->refreshBridgeTargets();
}
} // namespace

void zelvaneInstallHybridAmbyEditor(HybridAmbyEditorOpener opener) { program().get<EditorOpener>().open = std::move(opener); }

HybridAmbyTargets MainScreenAmbianceOperations::resolvedHybridTargets(const HybridAmbyPreset &preset) const
{
    return zelvaneResolvedHybridTargets(preset, m_state.lights, m_state.groups);
}

LightList MainScreenAmbianceOperations::hybridZoneLights(const HybridAmbyZone &zone) const
{
    return zelvaneHybridZoneLights(zone, m_state.lights, m_state.groups);
}

bool MainScreenAmbianceOperations::hybridAmbyBusy() const
{
    // Three signs are needed: the count covers a launch that has not recorded anything yet, the
    // engines cover those still held, and the active preset covers one made of fixed colours,
    // which has no engine.
    return model.activeHybridPreset || !hybridZoneControllers.empty() || m_hybridLaunchesUnderWay > 0;
}

bool MainScreenAmbianceOperations::hybridZoneEnginesRunning(bool lit) const
{
    // With `lit`, a running engine counts only once it has touched at least one lamp.
    return std::any_of(hybridZoneControllers.begin(), hybridZoneControllers.end(), [lit](const auto &engine) {
        return engine && engine->isRunning() && (!lit || !engine->touchedLightIds().isEmpty());
    });
}

bool MainScreenAmbianceOperations::isHybridPresetRunning(const HybridAmbyPreset &preset) const
{
    // Compares ids, not pointers, because the editor's previews are new objects with the id of the
    // edited preset.
    return model.activeHybridPreset && model.activeHybridPreset->id == preset.id;
}

QCoro::Task<> MainScreenAmbianceOperations::applyHybridAmby(HybridAmbyPresetPtr preset)
{
    if (!preset)
        co_return;
    // Comes before the general OFF, so a refused preset leaves whatever is running on the lamps
    // untouched.
    if (const std::optional<QString> refusal = zelvaneValidateHybridAmby(*preset, resolvedHybridTargets(*preset))) {
        if (m_state.mounted())
            Q_EMIT model.coloredMessage(*refusal, kRefusedBar, kMessageMs);
        co_return;
    }
    QPointer<QObject> alive(&model);
    ++m_hybridLaunchesUnderWay;
    // Lowers the count on every way out, early returns and exceptions included. The count is a
    // reference into the operations, so it is left alone once the model is gone.
    struct UnderWay {
        QPointer<QObject> alive;
        int &count;
        ~UnderWay()
        {
            if (alive)
                --count;
        }
    } underWay{alive, m_hybridLaunchesUnderWay};

    HueGeneralOffOptions off;
    off.reason = QStringLiteral("nouvelle HYBRID AMBY");
    // A QCoro task starts running at the call, not at co_await, so the part of the OFF before its
    // first wait is already done when the marks are read below.
    QCoro::Task<> generalOff = m_state.stopAllRunningLightProcesses(off);
    // The general OFF has moved both marks before its first wait: what moves
    // them again from here on ends this launch.
    const int64_t offRevision = hueOffRevision();
    const int64_t selection = zelvaneBridgeSelectionRevision().value();
    const uint64_t launch = m_hybridLaunch;
    // True while this launch is still the one wanted: no later OFF, no other bridge selected, and
    // no stopHybridAmby or close, which both raise m_hybridLaunch. `alive` is tested first because
    // the last comparison reads a member.
    auto current = [this, alive, offRevision, selection, launch] {
        return alive && hueOffRevision() == offRevision && zelvaneBridgeSelectionRevision().value() == selection
            && m_hybridLaunch == launch;
    };
    co_await std::move(generalOff);
    if (!current() || !m_state.mounted())
        co_return;

    QStringList refused;
    // Zones are coloured one after the other, the lamps of a zone side by side. The launch is
    // checked again between zones, so one that has ended does not start on the next zone.
    for (const HybridAmbyZone &zone : preset->zones) {
        if (!current())
            co_return;
        const LightList lamps = hybridZoneLights(zone);
        const int count = int(lamps.size());
        std::vector<QCoro::Task<bool>> tries;
        tries.reserve(lamps.size());
        for (int index = 0; index < count; ++index) {
            const LightItemPtr lamp = lamps[size_t(index)];
            const ArgbColor color = zelvaneHybridInitialColor(zone, index, count);
            const double brightness = zone.brightness;
            // The lambda captures by value since its retries go on after this turn of the loop is
            // over.
            tries.push_back(zelvaneRetryHybridColor(
                [lamp, color, brightness, current] { return sendFirstColor(lamp, color, brightness, current); }));
        }
        // The tries are already running; this loop only collects their answers, in lamp order. A
        // lamp that refused every try is noted and does not stop the launch.
        for (int index = 0; index < count; ++index) {
            const bool taken = co_await std::move(tries[size_t(index)]);
            if (!taken)
                refused << lamps[size_t(index)]->name;
        }
    }
    // Nothing waits from here to the end, so the engines start and the preset is recorded without
    // a stop coming in between. A wait added below would need this check again after it.
    if (!current() || !m_state.mounted())
        co_return;

    const QString label = QStringLiteral("HYBRID AMBY : ") + preset->name;
    const ZelvaneEffectLights lights(&m_state, &m_state.lights);
    std::vector<ZelvaneMultiMagicOneZone> multiZones;
    for (const HybridAmbyZone &zone : preset->zones) {
        const LightList lamps = hybridZoneLights(zone);
        // These zones are only gathered here, because one shared engine runs them together after
        // the loop.
        if (zone.mode == HybridAmbyMode::multiMagicOne) {
            QStringList names;
            for (const LightItemPtr &lamp : lamps)
                names << lamp->name;
            multiZones.push_back({.id = preset->id + QStringLiteral(":") + zone.id,
                                  .lightNames = names,
                                  .colorSlider = zone.colorSlider,
                                  .speedSeconds = zone.speedSeconds,
                                  .brightness = zone.brightness});
            continue;
        }
        // A fixed colour needs no engine: the first colour sent above is already its final state.
        if (zone.mode != HybridAmbyMode::magicZone && zone.mode != HybridAmbyMode::magicHueOne)
            continue;
        auto engine = std::make_shared<ZelvaneMagicZoneController>();
        // Registered before it starts, so that stopHybridAmby and close find the engine through
        // this list.
        hybridZoneControllers.push_back(engine);
        const GroupItemPtr group = zoneGroup(*preset, zone, lamps);
        // The engine's slider runs the other way from the period: 4.5 s gives (8 - 4.5) / 7 = 0.5,
        // and 1 s gives 1.
        const double slider = speedSliderOf(zone.speedSeconds);
        if (zone.mode == HybridAmbyMode::magicZone) {
            engine->start(group, lights, label, {.speedSeconds = zone.speedSeconds, .speedSlider = slider});
        } else {
            engine->configureHueOne(zone.colorSlider, slider);
            engine->startHueOne(group, lights);
        }
        engine->setBrightnessOverride(zone.brightness);
    }
    if (multiZones.size() >= 2) {
        auto engine = std::make_shared<ZelvaneMagicZoneController>();
        hybridZoneControllers.push_back(engine);
        engine->startMultiHueOne(lights, multiZones);
    }

    const int zones = int(preset->zones.size());
    std::vector<ArgbColor> colors = preset->previewColors();
    auto entry = std::make_shared<AmbianceItem>(preset->name, kSparklesGlyph, colors, AmbianceOptions{.custom = true});
    // The preset, the mode label and the target change inside one repaint. All lamps are selected
    // even if the zones cover only some of them, and the target label gives the number of zones
    // instead.
    repaint([&] {
        setActiveHybridPreset(preset);
        m_state.effects.activeAmbiance = entry;
        m_state.currentState.modeLabel = QStringLiteral("HYBRID AMBY · ") + preset->name;
        m_state.currentState.selectAllLights();
        m_state.syncLegacyHomeTargetFromCurrentState();
        m_state.currentTargetLabel = QString::number(zones) + QStringLiteral(" zones");
        m_state.target.anyLightOn = true;
        hueSetHomeTargetOn(true);
    });
    // Raised once the preset is recorded. A stopHybridAmby still waiting for older engines
    // compares this number and then leaves the new preset in place.
    ++m_hybridRunsRecorded;
    if (refused.isEmpty()) {
        notify(QStringLiteral("HYBRID AMBY « ") + preset->name + QStringLiteral(" » lancée sur ")
                   + QString::number(zones) + QStringLiteral(" zone(s)"),
               QStringLiteral("success"));
    } else {
        // The preset stays active despite the refusals; the message only names the lamps that did
        // not take their first colour.
        const QString names = refused.join(QStringLiteral(", "));
        notify(QStringLiteral("HYBRID AMBY : couleur refusée par ") + names, QStringLiteral("warning"));
        Q_EMIT model.coloredMessage(QStringLiteral("Couleur non appliquée sur : ") + names, kPartialBar, kMessageMs);
    }
}

QCoro::Task<> MainScreenAmbianceOperations::launchHybridAmby(HybridAmbyPresetPtr preset)
{
    QPointer<QObject> alive(&model);
    // Reads the lamps and groups again first, so that the zones resolve against what the bridge
    // has now. Without a connection the lists are used as they stand.
    if (m_state.bridgeLink().isHueConnected()) {
        co_await m_state.bridgeLink().loadHueLightsIntoOriginalLayout();
        if (!alive)
            co_return;
    }
    co_await applyHybridAmby(std::move(preset));
}

QCoro::Task<> MainScreenAmbianceOperations::stopHybridAmby(QString reason, bool updateUi)
{
    // A launch under way ends at its next step; the engines leave the model
    // before the first wait, so a later launch's engines are not touched.
    ++m_hybridLaunch;
    // Read before the first wait, to tell afterwards whether another preset was recorded in the
    // meantime.
    const uint64_t recordedBefore = m_hybridRunsRecorded;
    std::vector<std::shared_ptr<ZelvaneMagicZoneController>> taken;
    taken.swap(hybridZoneControllers);
    QPointer<QObject> alive(&model);
    std::vector<QCoro::Task<>> stops;
    stops.reserve(taken.size());
    // Every stop is started before one is awaited, so the engines wind down side by side and not
    // one after the other.
    for (const auto &engine : taken)
        stops.push_back(engine->stopAndWait(reason));
    for (QCoro::Task<> &stop : stops)
        co_await std::move(stop);
    // The engines are released only now: `taken` holds them while their stop tasks are still
    // running.
    taken.clear();
    // A preset launched while this stop waited stays recorded.
    if (!alive || m_hybridRunsRecorded != recordedBefore)
        co_return;
    setActiveHybridPreset(nullptr);
    // With `updateUi` false the preset is still cleared, but the active ambiance and the mode
    // label are left for the caller.
    if (updateUi && m_state.mounted())
        repaint([&] {
            m_state.effects.activeAmbiance.reset();
            m_state.currentState.modeLabel = QStringLiteral("Normal");
        });
}

void MainScreenAmbianceOperations::close()
{
    // Ends a launch under way at its next check. Unlike stopHybridAmby, this waits for nothing and
    // leaves the recorded preset and the screen state as they are.
    ++m_hybridLaunch;
    std::vector<std::shared_ptr<ZelvaneMagicZoneController>> taken;
    taken.swap(hybridZoneControllers);
    for (const auto &engine : taken)
        engine->stop(QStringLiteral("fermeture Zelvane"));
}

// ---- The editor's flows ---------------------------------------------------------------------

namespace {
// Builds what the new and edit flows share. The callbacks carry `alive` because the editor may
// call them after the main screen is gone, and `previewed` is shared so that the flow can read it
// once the editor has closed.
HybridAmbyEditorRequest editorRequest(MainScreenAmbianceOperations *operations, MainScreenState &state,
                                      QPointer<QObject> alive, std::shared_ptr<bool> previewed)
{
    HybridAmbyEditorRequest request;
    // Passes its captures as arguments to a separate coroutine. A lambda that was itself the
    // coroutine would lose them if the lambda were destroyed during a wait.
    request.previewAction = [alive, operations, previewed](HybridAmbyPresetPtr preset) {
        return previewFromEditor(alive, operations, previewed, std::move(preset));
    };
    MainScreenState *model = &state;
    // Spawned and not awaited, so the editor can be used while the lists are being read.
    request.onShown = [alive, model](HybridAmbyEditor *editor) {
        if (!alive || !model->mounted() || !model->bridgeLink().isHueConnected())
            return;
        zelvaneSpawn(reloadForEditor(alive, model, editor), "relecture des lampes pour HYBRID AMBY");
    };
    return request;
}
} // namespace

// Opens an empty editor and acts on how it closes: a saved preset is added, stored and launched,
// while closing without a result stops the lamps if a preview ran. Other results change nothing.
QCoro::Task<> MainScreenAmbianceOperations::createHybridAmby()
{
    const HybridAmbyEditorOpener open = program().get<EditorOpener>().open;
    if (!open)
        co_return;
    QPointer<QObject> alive(&model);
    auto previewed = std::make_shared<bool>(false);
    HybridAmbyEditorRequest request = editorRequest(this, m_state, alive, previewed);
    const std::optional<HybridAmbyEditResult> result = co_await open(m_state, std::move(request));
    if (!alive || !m_state.mounted())
        co_return;
    if (result && result->preset && !result->deleted && !result->duplicate) {
        // Added and stored before the launch, so the preset is kept even if the launch is refused
        // or ends early.
        repaint([&] {
            model.hybridPresets.push_back(result->preset);
            m_state.setPage(main_pages::home);
        });
        saveHybridAmbiesToStorage();
        co_await applyHybridAmby(result->preset);
    } else if (!result && *previewed) {
        co_await stopHybridAmby(QStringLiteral("test HYBRID AMBY annulé"));
    }
}

// Opens the editor on a stored preset and handles four endings: deleted, duplicated, saved, or
// closed without a result. Whatever a preview left on the lamps is dealt with in each of them.
QCoro::Task<> MainScreenAmbianceOperations::editHybridAmby(HybridAmbyPresetPtr preset)
{
    const HybridAmbyEditorOpener open = program().get<EditorOpener>().open;
    if (!open || !preset)
        co_return;
    QPointer<QObject> alive(&model);
    auto previewed = std::make_shared<bool>(false);
    // Read before the editor opens: a preview launches under the same id, so afterwards the preset
    // would look active even if it had not been.
    const bool wasActive = isHybridPresetRunning(*preset);
    HybridAmbyEditorRequest request = editorRequest(this, m_state, alive, previewed);
    request.preset = preset;
    request.livePreview = wasActive;
    const std::optional<HybridAmbyEditResult> result = co_await open(m_state, std::move(request));
    if (!alive || !m_state.mounted())
        co_return;
    const QString id = preset->id;
    if (result && result->deleted) {
        // The lamps are stopped only if this preset or a preview of it was launched; otherwise
        // another ambiance may be running and is left alone.
        if (wasActive || *previewed) {
            co_await stopHybridAmby(QStringLiteral("HYBRID AMBY effacée"));
            if (!alive || !m_state.mounted())
                co_return;
        }
        repaint([&] {
            std::erase_if(model.hybridPresets, [&](const HybridAmbyPresetPtr &p) { return p->id == id; });
            m_state.setPage(main_pages::home);
        });
        saveHybridAmbiesToStorage();
    } else if (result && result->duplicate && result->preset) {
        // Undoes the preview first: the stored preset is launched again if it was active before,
        // otherwise the lamps are stopped. The copy takes the edited zones, the original keeps its
        // own, and the copy is not launched.
        if (*previewed) {
            if (wasActive)
                co_await applyHybridAmby(preset);
            else
                co_await stopHybridAmby(QStringLiteral("duplication HYBRID AMBY terminée"));
            if (!alive || !m_state.mounted())
                co_return;
        }
        auto copy = std::make_shared<HybridAmbyPreset>();
        copy->id = HybridAmbyPreset::newId();
        // Named against the stored list before the copy joins it, so the copy does not clash with
        // itself.
        copy->name = zelvaneHybridCopyName(result->preset->name, model.hybridPresets);
        copy->zones = result->preset->zones;
        repaint([&] { model.hybridPresets.push_back(copy); });
        saveHybridAmbiesToStorage();
        Q_EMIT model.message(QStringLiteral("« ") + copy->name + QStringLiteral(" » a été dupliquée."), kMessageMs);
    } else if (result && result->preset) {
        // Replaced in place by id, so the preset keeps its position in the list.
        repaint([&] {
            for (HybridAmbyPresetPtr &stored : model.hybridPresets)
                if (stored->id == id)
                    stored = result->preset;
            m_state.setPage(main_pages::home);
        });
        saveHybridAmbiesToStorage();
        co_await applyHybridAmby(result->preset);
    } else if (!result && *previewed) {
        // Closed without saving: `preset` still holds the zones from before the edit, so launching
        // it again brings back what was active.
        if (wasActive)
            co_await applyHybridAmby(preset);
        else
            co_await stopHybridAmby(QStringLiteral("modification HYBRID AMBY annulée"));
    }
}
