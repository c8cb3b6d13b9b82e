/*
 * Loads, edits and saves the personal ambiances and HYBRID AMBY presets of the current storage
 * scope, merges the bridge's scenes into the same list, and applies an ambiance as an effect, a
 * scene recall or a palette. `applyAmbiance` is the fork between those three, and edits end in a
 * save of the whole list. Visible changes mostly go through `repaint`. Coroutines that wait on the
 * editor or the bridge note the bridge selection revision first, and those applying an ambiance
 * the OFF revision too; they compare them afterwards and drop a late result. A `QPointer` to the
 * member `model` stands for the life of the whole object and has to be tested before any other
 * member is touched.
 */
#include "ambiances/ambiance_operations.h"

#include "ambiances/ambiance_catalogue.h"
#include "ambiances/ambiance_editor.h"
#include "ambiances/scene_catalogue.h"
#include "ambiances/scene_recall.h"
#include "base/clock.h"
#include "base/program.h"
#include "base/random.h"
#include "bridge/bridge_profiles.h"
#include "bridge/bridge_selection.h"
#include "bridge/hue_bridge_discovery_logic.h"
#include "diagnostics/notifications.h"
#include "lights/group_screen_hooks.h"
#include "lights/light_commands.h"
#include "link/hue_http.h"
#include "link/reply_confirmations.h"
#include "magic_zone/magic_zone_controller.h"
#include "main_state/bridge_link.h"
#include "main_state/main_screen_state.h"
#include "pimp/pimp_colors.h"
#include "store/active_bridge.h"
#include "store/preferences.h"
#include "sync/sync_schedule.h"

#include <QPointer>
#include <QSet>
#include <algorithm>

namespace {
const QString kCustomAmbiancesKey = QStringLiteral("zelvane_custom_ambiances_v1");

// Picks the entries that belong to one bridge or storage scope; what remains in the list survives
// a reload. A null pointer gives false.
bool personalOrScene(const AmbianceItemPtr &ambiance) { return ambiance && (ambiance->custom || ambiance->hueSceneId); }

// The name alone is not enough: a personal ambiance the user called "MAGIC ZONE" must still be
// applied as a palette.
bool isEffectAmbiance(const AmbianceItem &ambiance, const QString &name)
{
    return ambiance.name == name && !ambiance.custom && !ambiance.hueSceneId;
}

QString storedBridgeId() { return hueNormalizeBridgeIdentity(hueGetString(QStringLiteral("zelvane_bridge_id")).value_or(QString())); }

// Compares with the access as it is now, so no active bridge, a new address or a new key all count
// as a different bridge.
bool sameAccess(const QString &address, const QString &key)
{
    const std::optional<ActiveBridgeAccess> access = zelvaneActiveBridgeAccess();
    return access && access->address == address && access->key == key;
}

constexpr int kMessageMs = 4000;

// Fetched from `program()` by its type, both when the opener is set and when it is used, hence a
// type of its own.
struct EditorOpenerSlot {
    AmbianceEditorOpener opener;
};

void notify(const QString &message, const QString &level)
{
    HueNotificationOptions options;
    options.level = level;
    // Applying the same ambiance twice produces the same text twice, and both notices are wanted.
    options.deduplicate = false;
    addHueNotification(message, options);
}
} // namespace

// Members are built in declaration order, so `model` has to stay declared before `effects`, which
// receives it here.
MainScreenAmbianceOperations::MainScreenAmbianceOperations(MainScreenState &state)
    : MainScreenAmbiancesGroup(state), effects(state, model)
{
}

MainScreenAmbianceOperations::~MainScreenAmbianceOperations() = default;

// Callers pass lambdas that capture their locals by reference, so this relies on `update` running
// the change before it returns. `changed` is emitted afterwards, when listeners can read the
// finished values.
void MainScreenAmbianceOperations::repaint(const std::function<void()> &change)
{
    m_state.update(change);
    Q_EMIT model.changed();
}

// ---- Personal ambiances ---------------------------------------------------------------

void MainScreenAmbianceOperations::loadCustomAmbiancesFromStorage()
{
    AmbianceList &ambiances = m_state.lightsModel.ambiances;
    // Scenes go as well as personal ambiances, since both belong to the bridge that was selected;
    // scenes come back through `loadHueScenesFromBridge`. Clearing before the read means an empty
    // or unreadable document leaves nothing of the previous scope behind.
    std::erase_if(ambiances, personalOrScene);
    if (personalOrScene(m_state.effects.activeAmbiance))
        m_state.effects.activeAmbiance.reset();
    const QString stored = hueGetString(kCustomAmbiancesKey).value_or(QString());
    if (stored.isEmpty())
        return;
    CustomAmbiancesRead read = zelvaneReadCustomAmbiances(stored, zelvaneCurrentBridgeStorageScope());
    if (read.unreadable) {
        zelvaneKeepUnreadableDocument(kCustomAmbiancesKey, stored);
        return;
    }
    // Loading writes to the store only when the reader hands back a replacement text.
    if (read.rewritten)
        hueSetString(kCustomAmbiancesKey, *read.rewritten);
    ambiances.insert(ambiances.end(), read.ambiances.begin(), read.ambiances.end());
}

void MainScreenAmbianceOperations::saveCustomAmbiancesToStorage()
{
    // The document holds other scopes too, so the stored text is read again and given to the
    // writer along with the current scope, instead of being built from the list alone.
    const QString stored = hueGetString(kCustomAmbiancesKey).value_or(QString());
    bool unreadable = false;
    const QString written = zelvaneWriteCustomAmbiances(stored, zelvaneCurrentBridgeStorageScope(),
                                                        m_state.lightsModel.ambiances, &unreadable);
    // Has to come before the write below, which replaces the unreadable text.
    if (unreadable)
        zelvaneKeepUnreadableDocument(kCustomAmbiancesKey, stored);
    hueSetString(kCustomAmbiancesKey, written);
}

QString MainScreenAmbianceOperations::saveCurrentAmbiance()
{
    // One entry per light, repeats kept: two red lamps and a blue one give red, red, blue, so red
    // holds two of the three places `applyPalette` draws from.
    std::vector<ArgbColor> colors;
    for (const LightItemPtr &light : m_state.lights)
        colors.push_back(light->color);
    // With no lights the current colour stands in, because `applyPalette` sends nothing for an
    // empty palette.
    if (colors.empty())
        colors.push_back(ArgbColor(zelvaneCurrentColor().rgba()));
    const QString name = generateNewAmbianceName(m_state.lightsModel.ambiances);
    auto ambiance = std::make_shared<AmbianceItem>(name, zelvaneAmbianceIconGlyph("palette"), colors,
                                                   AmbianceOptions{.custom = true});
    repaint([&] {
        m_state.lightsModel.ambiances.push_back(ambiance);
        m_state.effects.activeAmbiance = ambiance;
    });
    // Comes after the list has grown, since the save writes the list as it stands.
    saveCustomAmbiancesToStorage();
    const QString message = name + QStringLiteral(" sauvegardée");
    if (m_state.mounted())
        Q_EMIT model.message(message, kMessageMs);
    return message;
}

void zelvaneSetAmbianceEditorOpener(AmbianceEditorOpener opener)
{
    program().get<EditorOpenerSlot>().opener = std::move(opener);
}

QCoro::Task<std::optional<AmbianceEditResult>> MainScreenAmbianceOperations::openEditor(AmbianceEditorRequest request)
{
    // A copy, kept in this coroutine's frame: if the opener is a lambda that captures, its
    // captures must outlive the wait even when another opener is installed meanwhile.
    const AmbianceEditorOpener opener = program().get<EditorOpenerSlot>().opener;
    if (!opener)
        co_return std::nullopt;
    QPointer<QObject> alive(&model);
    const int64_t selection = zelvaneBridgeSelectionRevision().value();
    // The user may keep the editor open for long, so all that was true before this wait is checked
    // again after it.
    std::optional<AmbianceEditResult> result = co_await opener(m_state, std::move(request));
    // The list belongs to the bridge the editor was opened for.
    if (!alive || !m_state.mounted() || zelvaneBridgeSelectionRevision().value() != selection)
        co_return std::nullopt;
    co_return result;
}

QCoro::Task<> MainScreenAmbianceOperations::createAmbiance()
{
    const AmbianceEditorRequest request;
    const std::optional<AmbianceEditResult> result = co_await openEditor(request);
    // Closing without a result changes nothing. A result that gets here has passed `openEditor`'s
    // checks, so the list is still that of the same bridge.
    if (!result || !result->ambiance || result->deleted)
        co_return;
    const AmbianceItemPtr created = result->ambiance;
    repaint([&] {
        m_state.lightsModel.ambiances.push_back(created);
        m_state.effects.activeAmbiance = created;
    });
    m_state.setPage(main_pages::home);
    saveCustomAmbiancesToStorage();
}

// The pointer is held by value across the wait because its identity, not its name, later finds the
// entry to change.
QCoro::Task<> MainScreenAmbianceOperations::editCustomAmbiance(AmbianceItemPtr ambiance)
{
    if (!ambiance)
        co_return;
    AmbianceEditorRequest request{.initialName = ambiance->name,
                                  .initialColors = ambiance->colors,
                                  .initialIcon = ambiance->icon,
                                  .isEditing = true};
    const std::optional<AmbianceEditResult> result = co_await openEditor(std::move(request));
    if (!result)
        co_return;
    // Only a duplicate brings back a message; deleting and replacing are silent.
    if (const std::optional<QString> message = applyAmbianceEditResult(ambiance, *result))
        Q_EMIT model.message(*message, kMessageMs);
}

std::optional<QString> MainScreenAmbianceOperations::applyAmbianceEditResult(const AmbianceItemPtr &edited,
                                                                            const EditResult &result)
{
    AmbianceList &ambiances = m_state.lightsModel.ambiances;
    std::optional<QString> message;
    // Deletion is tested first, so a result that carries both an ambiance and `deleted` deletes.
    if (result.deleted) {
        repaint([&] {
            std::erase(ambiances, edited);
            if (m_state.effects.activeAmbiance == edited)
                m_state.effects.activeAmbiance.reset();
        });
    } else if (!result.ambiance) {
        // Nothing changed, so this leaves before the save at the end.
        return std::nullopt;
    } else if (result.duplicate) {
        // The copy takes the name and colours as they stood in the editor, while the original
        // entry keeps its stored ones and the active ambiance stays as it is.
        const QString copyName = generateCopyName(ambiances, result.ambiance->name);
        auto copy = std::make_shared<AmbianceItem>(copyName, result.ambiance->icon, result.ambiance->colors,
                                                   AmbianceOptions{.custom = true});
        repaint([&] { ambiances.push_back(copy); });
        message = QStringLiteral("« ") + copyName + QStringLiteral(" » a été dupliquée.");
    } else {
        repaint([&] {
            const auto place = std::find(ambiances.begin(), ambiances.end(), edited);
            if (place != ambiances.end())
                *place = result.ambiance;
            // The active ambiance is compared by pointer, so it has to move to the new object;
            // otherwise a later edit or delete would no longer recognise it as active.
            if (m_state.effects.activeAmbiance == edited)
                m_state.effects.activeAmbiance = result.ambiance;
        });
    }
    saveCustomAmbiancesToStorage();
    return message;
}

void MainScreenAmbianceOperations::sayBridgeNotConnected()
{
    m_state.setStatusText(QStringLiteral("Bridge non connecté"));
    notify(QStringLiteral("Bridge non connecté"), QStringLiteral("warning"));
}

void MainScreenAmbianceOperations::stopDiscoForAmbiance() { zelvaneStopDiscoForAmbiance(m_state); }

// ---- HYBRID AMBY presets ----------------------------------------------------------------

void MainScreenAmbianceOperations::loadHybridAmbiesFromStorage()
{
    // Emptied before the read, so that each early return below leaves an empty list and not the
    // previous scope's presets.
    model.hybridPresets.clear();
    // Engines that still run are not stopped here: the bridge change stops them.
    setActiveHybridPreset(nullptr);
    const QString stored = hueGetString(kHybridAmbiesKey).value_or(QString());
    if (stored.isEmpty())
        return;
    HybridAmbiesRead read = zelvaneReadHybridAmbies(stored, zelvaneCurrentBridgeStorageScope());
    if (read.unreadable) {
        // Kept aside so that the next save, which starts a new document,
        // loses no other bridge's presets for good.
        zelvaneKeepUnreadableDocument(kHybridAmbiesKey, stored);
        return;
    }
    if (read.rewritten)
        hueSetString(kHybridAmbiesKey, *read.rewritten);
    model.hybridPresets = std::move(read.presets);
}

void MainScreenAmbianceOperations::saveHybridAmbiesToStorage()
{
    // Same scheme as for the personal ambiances: the stored text is the base, so presets of other
    // scopes are carried over by the writer.
    const QString stored = hueGetString(kHybridAmbiesKey).value_or(QString());
    bool unreadable = false;
    const QString written =
        zelvaneWriteHybridAmbies(stored, zelvaneCurrentBridgeStorageScope(), model.hybridPresets, &unreadable);
    if (unreadable)
        zelvaneKeepUnreadableDocument(kHybridAmbiesKey, stored);
    hueSetString(kHybridAmbiesKey, written);
}

void MainScreenAmbianceOperations::setActiveHybridPreset(HybridAmbyPresetPtr preset)
{
    // Compared before the move, by pointer: setting the same preset again emits nothing. The
    // effects flag is brought in line before the signal, so listeners see both agree.
    const bool changed = model.activeHybridPreset != preset;
    model.activeHybridPreset = std::move(preset);
    m_state.effects.hasActiveHybridPreset = model.activeHybridPreset != nullptr;
    if (changed)
        Q_EMIT model.activeHybridPresetChanged();
}

// ---- Bridge scenes ----------------------------------------------------------------------

QCoro::Task<> MainScreenAmbianceOperations::loadHueScenesFromBridge(QString address, QString applicationKey, bool silent)
{
    QPointer<QObject> alive(&model);
    const int64_t selection = zelvaneBridgeSelectionRevision().value();
    // Captures by reference, which holds because it is used only inside this coroutine. `alive`
    // comes first: once it is null, `m_state` must not be read.
    auto valid = [&] {
        return alive && m_state.mounted() && zelvaneBridgeSelectionRevision().value() == selection
            && sameAccess(address, applicationKey);
    };
    // The flag is raised by announced reads only. One of those under way turns further reads away,
    // while a silent read holds nothing back.
    if (!valid() || model.hueScenesLoading)
        co_return;
    if (!silent)
        repaint([&] {
            model.hueScenesLoading = true;
            model.hueScenesStatus = QStringLiteral("Lecture des ambiances Hue...");
        });
    try {
        const QString url = QStringLiteral("http://") + address + QStringLiteral("/api/") + applicationKey
            + QStringLiteral("/scenes");
        const QString body = co_await hueHttpGetString(url);
        if (valid()) {
            const HueSceneCatalogue catalogue = hueReadSceneCatalogue(body, storedBridgeId(), address);
            // Taken before the profile is updated, to compare with the count after it: 12 then 12
            // schedules no sync, 12 then 13 does.
            const std::optional<int> countBefore = zelvaneSafeBridgeProfileSceneCount();
            HueSafeProfileCounts counts;
            counts.scenes = catalogue.members;
            co_await zelvaneUpdateSafeBridgeProfile(counts);
            // The profile update was another wait, during which the bridge may have changed; the
            // list must not receive the old bridge's scenes.
            if (valid()) {
                // The account hears of the bridge's scenes only when their count moved.
                if (zelvaneSafeBridgeProfileSceneCount() != countBefore)
                    zelvaneScheduleSync();
                repaint([&] {
                    AmbianceList &ambiances = m_state.lightsModel.ambiances;
                    // With scenes S2 and S3 read, a list of effect E, scene S1 and personal C
                    // becomes S2, S3, C. With none read, only the scenes are taken out, leaving E
                    // and C.
                    if (!catalogue.ambiances.empty()) {
                        AmbianceList next = catalogue.ambiances;
                        for (const AmbianceItemPtr &ambiance : ambiances)
                            if (ambiance->custom)
                                next.push_back(ambiance);
                        ambiances = std::move(next);
                    } else {
                        std::erase_if(ambiances, [](const AmbianceItemPtr &a) { return bool(a->hueSceneId); });
                    }
                    model.hueScenesStatus = hueSceneReadStatus(int(catalogue.ambiances.size()), catalogue.hidden);
                });
            }
        }
    } catch (...) {
        // A failed read ends here without passing the exception on; the list keeps its entries,
        // and a silent read does not touch the status line either.
        if (valid() && !silent)
            repaint([&] { model.hueScenesStatus = QStringLiteral("Lecture des ambiances Hue impossible"); });
    }
    // Tests less than `valid()` on purpose: after a bridge change the flag must still come down,
    // or the check at the top would turn away every later read.
    if (!silent && alive && m_state.mounted())
        repaint([&] { model.hueScenesLoading = false; });
}

QCoro::Task<> MainScreenAmbianceOperations::refreshHueScenes()
{
    const std::optional<ActiveBridgeAccess> access = zelvaneActiveBridgeAccess();
    if (!access) {
        repaint([&] { model.hueScenesStatus = QStringLiteral("Bridge non connecté"); });
        co_return;
    }
    co_await loadHueScenesFromBridge(access->address, access->key, false);
}

// ---- Applying ---------------------------------------------------------------------------

QCoro::Task<> MainScreenAmbianceOperations::applyAmbiance(AmbianceItemPtr ambiance)
{
    if (!ambiance)
        co_return;
    // Read at the very start and handed to `applyPalette`, so that an OFF from here on ends the
    // palette run.
    const int64_t offRevision = hueOffRevision();
    // The effect ambiances start their effect, as their cards do.
    if (isEffectAmbiance(*ambiance, QStringLiteral("VOVIR ARU VID"))) {
        effects.startMagicHueOne();
        co_return;
    }
    if (isEffectAmbiance(*ambiance, QStringLiteral("MAGIC ZONE"))) {
        effects.startMagicZone();
        co_return;
    }
    if (isEffectAmbiance(*ambiance, QStringLiteral("ZADAZ AZIVA DIV"))) {
        effects.startMultiMagicOne();
        co_return;
    }
    // Both are stopped before anything is sent, so that neither keeps running beside the new
    // ambiance.
    stopDiscoForAmbiance();
    if (zelvaneMagicZone().isRunning())
        zelvaneMagicZone().stop(QStringLiteral("nouvelle ambiance appliquée"));
    // A scene is recalled on the bridge even when it carries colours; the palette path is for the
    // rest.
    if (ambiance->hueSceneId) {
        co_await applyHueScene(ambiance);
        co_return;
    }
    co_await applyPalette(ambiance, offRevision);
}

QCoro::Task<> MainScreenAmbianceOperations::applyPalette(AmbianceItemPtr ambiance, int64_t offRevision)
{
    if (!zelvaneActiveBridgeAccess()) {
        // Nothing can reach the lamps: nothing is shown as applied.
        sayBridgeNotConnected();
        co_return;
    }
    QPointer<QObject> alive(&model);
    const int64_t selection = zelvaneBridgeSelectionRevision().value();
    const LightList lights = m_state.lights; // a copy: the list may be refilled meanwhile
    RandomSource &random = zelvaneRandom();
    QSet<QString> confirmedNames;
    for (const LightItemPtr &light : lights) {
        // An OFF between two lamps ends the run at once, with no notice and no repaint, so lamps
        // just switched off are not lit again by the next send.
        if (hueOffRevision() != offRevision || !alive)
            co_return;
        // Also keeps the draw below from asking for an index into nothing. The run then ends as
        // "0/n" and is reported as not applied.
        if (ambiance->colors.empty())
            break;
        // Each lamp draws on its own, so neighbours can get the same colour and some palette
        // colours may go unused.
        const ArgbColor color = ambiance->colors[size_t(random.bounded(int64_t(ambiance->colors.size())))];
        HueLightColorOptions options;
        options.onError = [](const QString &) {};
        bool confirmed = false;
        try {
            // A lamp that throws counts as unconfirmed and the loop goes on with the next one.
            confirmed = co_await zelvaneSendLightColor(light, color, options);
        } catch (...) {
        }
        if (confirmed)
            confirmedNames.insert(light->name);
    }
    if (!alive || !m_state.mounted() || hueOffRevision() != offRevision
        || zelvaneBridgeSelectionRevision().value() != selection)
        co_return;
    const int total = int(lights.size());
    const int confirmed = int(confirmedNames.size());
    // With 5 lamps, 5 confirmed shows the ambiance as active; 3 shows "Normal", no active ambiance
    // and a warning "3/5". No lamps at all gives "0/0" and counts as not applied.
    const bool all = total > 0 && confirmed == total;
    const QString count = QString::number(confirmed) + QStringLiteral("/") + QString::number(total)
        + QStringLiteral(" lampe(s) confirmée(s)");
    // No lamp changed as far as is known, so what the screen showed before stays.
    if (confirmed == 0) {
        notify(QStringLiteral("Ambiance ") + ambiance->name + QStringLiteral(" non appliquée : ") + count,
               QStringLiteral("warning"));
        co_return;
    }
    repaint([&] {
        m_state.currentState.selectAllLights();
        m_state.currentState.modeLabel = all ? ambiance->name : QStringLiteral("Normal");
        m_state.syncLegacyHomeTargetFromCurrentState();
        if (all)
            m_state.effects.activeAmbiance = ambiance;
        else
            m_state.effects.activeAmbiance.reset();
        m_state.target.anyLightOn = true;
        m_state.currentTargetLabel = QStringLiteral("All lights");
        // Flags are only raised here: a group without a confirmed lamp keeps the state it had.
        for (const GroupItemPtr &group : m_state.groups)
            if (std::any_of(group->lightNames.begin(), group->lightNames.end(),
                            [&](const QString &name) { return confirmedNames.contains(name); }))
                group->anyOn = true;
    });
    notify(QStringLiteral("Ambiance ") + ambiance->name + QStringLiteral(" appliquée : ") + count,
           all ? QStringLiteral("success") : QStringLiteral("warning"));
}

QCoro::Task<> MainScreenAmbianceOperations::prepareHueGroupScene(GroupItemPtr group)
{
    (void)group;
    stopDiscoForAmbiance();
    // Waits for the MAGIC ZONE to have stopped, where `applyAmbiance` merely asks it to; the
    // caller sends its scene after this returns.
    co_await zelvaneMagicZone().stopAndWait(QStringLiteral("scène Philips Hue"));
}

QCoro::Task<> MainScreenAmbianceOperations::applyHueScene(AmbianceItemPtr ambiance)
{
    // One recall at a time: a second call while one is under way is dropped, not queued.
    if (!ambiance || model.hueSceneApplying)
        co_return;
    const std::optional<ActiveBridgeAccess> access = zelvaneActiveBridgeAccess();
    if (!access || !ambiance->hueSceneId)
        co_return;
    const QString address = access->address;
    const QString key = access->key;
    const QString name = ambiance->name;
    QPointer<QObject> alive(&model);
    const int64_t selection = zelvaneBridgeSelectionRevision().value();
    const int64_t offRevision = hueOffRevision();
    // Captures by value, unlike the check in `loadHueScenesFromBridge`, because it is also handed
    // to the HTTP request as `commandValid` and must not depend on this function's locals.
    auto valid = [alive, this, selection, offRevision, address, key] {
        return alive && m_state.mounted() && zelvaneBridgeSelectionRevision().value() == selection
            && hueOffRevision() == offRevision && sameAccess(address, key);
    };
    const QString impossible = QStringLiteral("Impossible d’appliquer ") + name;
    const std::vector<HueSceneRecall> recalls = hueSceneRecalls(*ambiance);
    // A scene of another bridge, or one with nothing to recall, is refused before anything that
    // runs is stopped.
    if (!hueSceneBelongsToBridge(*ambiance, storedBridgeId(), address) || recalls.empty()) {
        repaint([&] { model.hueScenesStatus = impossible; });
        co_return;
    }
    stopDiscoForAmbiance();
    Clock &clock = zelvaneClock();
    // Monotonic time, so a change of the system clock cannot distort the seconds shown at the end.
    const int64_t startedAt = clock.monotonicMillis();
    std::vector<HueSceneRecall> confirmed;
    repaint([&] {
        model.hueSceneApplying = true;
        model.hueSceneApplyingName = name;
        model.hueScenesStatus = QStringLiteral("Application de ") + name + QStringLiteral("…");
    });
    // Has to run on every way out from here on: a flag left up would block all later recalls. It
    // asks only for a living, mounted screen, since the flag must come down after an OFF or a
    // bridge change too.
    auto finish = [this, alive] {
        if (alive && m_state.mounted())
            repaint([&] {
                model.hueSceneApplying = false;
                model.hueSceneApplyingName.reset();
            });
    };
    try {
        auto preparing = std::make_shared<GroupItem>(name, false, QStringList());
        co_await prepareHueGroupScene(preparing);
        if (!valid()) {
            finish();
            co_return;
        }
        for (const HueSceneRecall &recall : recalls) {
            if (!valid()) {
                finish();
                co_return;
            }
            // Group 0 is the Hue API's group of all lights, used when the recall names no group.
            const QString group = recall.groupId && !recall.groupId->isEmpty() ? *recall.groupId : QStringLiteral("0");
            const QString url = QStringLiteral("http://") + address + QStringLiteral("/api/") + key
                + QStringLiteral("/groups/") + group + QStringLiteral("/action");
            // For scene "abc" in group 3, this sends {"scene":"abc"} by PUT to groups/3/action.
            nlohmann::ordered_json body = {{"scene", recall.sceneId.toStdString()}};
            HueHttpOptions put;
            put.method = QStringLiteral("PUT");
            put.sendData = hueJsonText(body);
            put.requestHeaders = {{QStringLiteral("Content-Type"), QStringLiteral("application/json")}};
            // The request carries the same conditions as the loop: the OFF revision and the
            // validity check.
            put.offRevision = offRevision;
            put.commandValid = valid;
            try {
                const HueHttpResponse answer = co_await hueHttpRequest(url, put);
                if (!valid()) {
                    finish();
                    co_return;
                }
                // An HTTP answer is no proof by itself, as the Hue API can report an error in the
                // body of a successful one; only a confirmed recall is counted.
                if (hueSceneRecallConfirmed(answer.body, group, recall.sceneId))
                    confirmed.push_back(recall);
            } catch (...) {
                // A failed recall is simply left out of `confirmed` and the next one is tried,
                // unless the whole run has become stale.
                if (!valid()) {
                    finish();
                    co_return;
                }
            }
        }
        if (!valid()) {
            finish();
            co_return;
        }
        const bool all = !confirmed.empty() && confirmed.size() == recalls.size();
        // The bridge's state is read back before the outcome is painted, because
        // `applyRecallOutcome` works out from the model whether the target is on. With nothing
        // confirmed there is nothing new to read.
        if (!confirmed.empty()) {
            bool synced = true;
            try {
                HueLiveSyncOptions forced;
                forced.force = true;
                co_await m_state.bridgeLink().syncHueBridgeState(forced);
            } catch (...) {
                synced = false;
            }
            // Without a fresh state the target and active ambiance are left alone and only the
            // status line changes, even though recalls were confirmed.
            if (!synced) {
                if (valid())
                    repaint([&] { model.hueScenesStatus = impossible; });
                finish();
                co_return;
            }
            if (!valid()) {
                finish();
                co_return;
            }
        }
        // Covers the preparation, all recalls and the reading back, not just the requests.
        const double elapsedSeconds = double(clock.monotonicMillis() - startedAt) / 1000.0;
        repaint([&] { applyRecallOutcome(ambiance, recalls, confirmed, elapsedSeconds); });
        if (all)
            notify(QStringLiteral("Ambiance ") + name + QStringLiteral(" appliquée"), QStringLiteral("success"));
    } catch (...) {
        // Lowers the flag before the exception goes on to the caller.
        finish();
        throw;
    }
    finish();
}

void MainScreenAmbianceOperations::applyRecallOutcome(const AmbianceItemPtr &ambiance,
                                                      const std::vector<HueSceneRecall> &recalls,
                                                      const std::vector<HueSceneRecall> &confirmed,
                                                      double elapsedSeconds)
{
    const QString &name = ambiance->name;
    const bool all = !confirmed.empty() && confirmed.size() == recalls.size();
    // A missing, empty or "0" group means the whole home, matching the fallback to group 0 used
    // when the recall was sent.
    auto realGroup = [](const HueSceneRecall &recall) {
        return recall.groupId && !recall.groupId->isEmpty() && *recall.groupId != QLatin1String("0");
    };
    if (!confirmed.empty()) {
        QSet<QString> groupIds;
        QSet<QString> lightIds;
        bool everyOnGroup = true;
        for (const HueSceneRecall &recall : confirmed) {
            if (realGroup(recall))
                groupIds.insert(*recall.groupId);
            else
                everyOnGroup = false;
            if (recall.lightIds)
                for (const QString &id : *recall.lightIds)
                    lightIds.insert(id);
        }
        // Follows the order of the model's groups, not that of the recalls; ids the model does not
        // know drop out.
        GroupList hit;
        for (const GroupItemPtr &group : m_state.groups)
            if (group->id && groupIds.contains(*group->id))
                hit.push_back(group);
        HueCurrentState &target = m_state.currentState;
        // `selectOnlyGroup` replaces the old target and the other groups are added to it:
        // confirmed groups 4 and 7 end up selected together. One confirmed recall on the whole
        // home rules this branch out.
        if (!hit.empty() && everyOnGroup) {
            target.selectOnlyGroup(hit.front()->name);
            for (size_t i = 1; i < hit.size(); ++i)
                target.groupNames.insert(hit[i]->name);
        } else if (!lightIds.isEmpty()) {
            QStringList names;
            for (const LightItemPtr &light : m_state.lights)
                if (lightIds.contains(light->id))
                    names << light->name;
            target.selectIndividualLights(names);
        }
        if (all)
            m_state.effects.activeAmbiance = ambiance;
        else
            m_state.effects.activeAmbiance.reset();
        target.modeLabel = all ? name : QStringLiteral("Normal");
        m_state.syncLegacyHomeTargetFromCurrentState();
        // Needs the new target and the state just read back, so it comes after both.
        m_state.target.anyLightOn = m_state.isHomeCurrentTargetOn();
        m_state.currentTargetLabel = m_state.homeTargetLabelForPower();
    }
    // With 1 of 2 recalls confirmed, the target above follows the one that worked, but the mode is
    // "Normal" and the status line reports failure.
    if (!all) {
        model.hueScenesStatus = QStringLiteral("Impossible d’appliquer ") + name;
        return;
    }
    // A set, so two scenes in one room count once. Rooms 4 and 7 in 2340 ms give "appliquée en 2.3
    // s · 2 pièces"; a recall on the whole home gets the plain text below, without time or rooms.
    if (std::all_of(confirmed.begin(), confirmed.end(), realGroup)) {
        QSet<QString> rooms;
        for (const HueSceneRecall &recall : confirmed)
            rooms.insert(recall.groupId.value_or(QStringLiteral("0")));
        const QString roomText = rooms.size() == 1 ? QStringLiteral("1 pièce")
                                                   : QString::number(rooms.size()) + QStringLiteral(" pièces");
        model.hueScenesStatus = name + QStringLiteral(" appliquée en ") + QString::number(elapsedSeconds, 'f', 1)
            + QStringLiteral(" s · ") + roomText;
    } else {
        model.hueScenesStatus = QStringLiteral("Ambiance ") + name + QStringLiteral(" appliquée");
    }
}

MainScreenAmbianceOperations &zelvaneAmbianceOperations(MainScreenState &state)
{
    // The state holds its group as the base type. If another kind is installed this throws instead
    // of returning a wrong reference; the state keeps ownership of what is returned.
    auto *operations = dynamic_cast<MainScreenAmbianceOperations *>(&state.ambiancesGroup());
    if (!operations)
        throw std::logic_error("the ambiance operations are not installed");
    return *operations;
}

void zelvaneInstallAmbianceOperations()
{
    MainScreenGroupMakers makers;
    // Each main screen state gets its own operations object, bound to that state.
    makers.ambiances = [](MainScreenState &state) { return std::make_unique<MainScreenAmbianceOperations>(state); };
    zelvaneInstallMainScreenGroups(makers);
    // The group screen hands its group to ZADAZ AZIVA DIV and prepares a
    // bridge scene through the same operations as the rest of the screen.
    hueGroupScreenHooks() = {
        .openMultiMagicOneForGroup = [](MainScreenState &state,
                                        const GroupItemPtr &group) { state.ambiancesGroup().openMultiMagicOneForGroup(group); },
        .prepareHueGroupScene = [](MainScreenState &state, GroupItemPtr group) -> QCoro::Task<> {
            // This lambda is a coroutine without captures: `group` lives in its own frame during
            // the wait, while `state` is a reference and has to outlive it.
            co_await state.ambiancesGroup().prepareHueGroupScene(std::move(group));
        },
    };
}
