/*
 * Turns one snapshot of the screen's model and one of the stored settings into the counts, texts
 * and colours of the board. The two gathering functions near the end copy the live values, and the
 * computation then works on those copies alone, so equal inputs give equal figures, apart from the
 * local time zone used for the sync date. Inside it the order matters: counts and hub identity
 * come first, because the labels, the page's texts and the pane's texts are built from them. The
 * last function is separate: it acts on the running effects and then on the model.
 */
#include "main_state/board_figures.h"

#include "main_state/home_labels.h"

#include "base/async.h"
#include "base/date_time.h"
#include "base/json_depth.h"
#include "bridge/hue_bridge_discovery_logic.h"
#include "local_sync/local_sync_service.h"
#include "magic_zone/magic_zone_controller.h"
#include "main_state/main_screen_state.h"
#include "store/preferences.h"

#include <QDateTime>
#include <nlohmann/json.hpp>

namespace {

// Pads with a zero on the left, so 7 gives "07" and 12 stays "12"; a longer number is not cut.
QString twoDigits(int value) { return QStringLiteral("%1").arg(value, 2, 10, QLatin1Char('0')); }

// The home page's two labels, from the board's copy of the model.
QString lightStateLabel(const BoardModelValues &model)
{
    return homeLightStateLabel(model.currentState, model.currentTargetLabel, model.lights, model.groups);
}

QString modeStateLabel(const BoardModelValues &model)
{
    // The disco counts as running for the label only when it is no preview, the same rule as
    // `discoRuns` in boardFigures.
    HomeModeInputs inputs;
    inputs.discoRunsForReal = model.discoRunning && !model.discoPreview;
    inputs.multiHueOneRunning = model.magicZoneMultiHueOneRunning;
    inputs.hueOneRunning = model.magicZoneHueOneRunning;
    inputs.magicZoneRunning = model.magicZoneRunning;
    inputs.modeLabel = model.currentState.modeLabel;
    return homeModeStateLabel(inputs);
}

// An integer written as text or as a JSON integer; none otherwise.
std::optional<int> jsonInteger(const nlohmann::ordered_json &value)
{
    // Both spellings go through text so that they meet the same int range check: 3000000000 fits
    // the long long but fails toInt and gives none. Blanks around a text number are accepted; a
    // fraction such as 12.0 is not an integer in JSON and gives none.
    QString text;
    if (value.is_string())
        text = QString::fromStdString(value.get<std::string>());
    else if (value.is_number_integer())
        text = QString::number(value.get<long long>());
    else
        return std::nullopt;
    bool ok = false;
    const int parsed = text.trimmed().toInt(&ok);
    return ok ? std::optional<int>(parsed) : std::nullopt;
}

// Reduces an id to its hexadecimal digits in upper case, so that spellings differing in case or
// separators compare equal: "00:17:88:ab" becomes "001788AB". A value that is neither text nor
// null is read from its JSON spelling; null gives an empty id, which cannot match a non-empty
// wanted one.
QString syncedEntryId(const nlohmann::ordered_json &value)
{
    QString text;
    if (value.is_string())
        text = QString::fromStdString(value.get<std::string>());
    else if (!value.is_null())
        text = QString::fromStdString(value.dump());
    text = text.toUpper();
    QString id;
    for (QChar c : text)
        if ((c >= QLatin1Char('0') && c <= QLatin1Char('9')) || (c >= QLatin1Char('A') && c <= QLatin1Char('F')))
            id.append(c);
    return id;
}

} // namespace

// French keeps the singular for 0 as well as for 1, so the limit is 2.
QString boardPlural(int count) { return count >= 2 ? QStringLiteral("s") : QString(); }

QStringList activeAutomationLabels(const QList<BoardTimerSlot> &autoOnTimers, const QList<BoardTimerSlot> &autoOffTimers,
                                   const QList<BoardTimerSlot> &wakeTimers)
{
    QStringList labels;
    // One helper serves the three lists, so their lines share a format; slots keep their order
    // within a list, and a disabled slot leaves no line.
    const auto add = [&labels](const QString &prefix, const QList<BoardTimerSlot> &slots) {
        for (const BoardTimerSlot &slot : slots)
            if (slot.enabled)
                labels.append(prefix + slot.name + QStringLiteral(" · ") + twoDigits(slot.hour) + QLatin1Char(':')
                              + twoDigits(slot.minute));
    };
    add(QStringLiteral("AUTO ON · "), autoOnTimers);
    add(QStringLiteral("AUTO OFF · "), autoOffTimers);
    add(QStringLiteral("RÉVEIL · "), wakeTimers);
    return labels;
}

// Looks for the first entry that stands for the current bridge and takes its two counts. No list,
// a text that is not a JSON array, or no matching entry leaves the stored hub count and 0 groups.
BoardSyncedCounts boardSyncedCounts(const std::optional<QString> &syncedList, const QString &storedBridgeId,
                                    int storedHubLights)
{
    BoardSyncedCounts counts{.hubLights = storedHubLights, .groups = 0};
    try {
        const auto stored = zelvaneDecodeJson(syncedList.value_or(QStringLiteral("[]")).toUtf8());
        if (!stored || !stored->is_array())
            return counts;
        const nlohmann::ordered_json &decoded = *stored;
        // The stored id decides how an entry is matched: with one, the entry's id must equal it in
        // normal form; without one, the entry flagged as primary is taken.
        const QString wantedId = hueNormalizeBridgeIdentity(storedBridgeId);
        for (const auto &entry : decoded) {
            if (!entry.is_object())
                continue;
            bool matches = false;
            if (!wantedId.isEmpty()) {
                const auto id = entry.find("id");
                matches = id != entry.end() && syncedEntryId(*id) == wantedId;
            } else {
                const auto primary = entry.find("primary");
                // The type is tested before the read because get<bool> throws on another type, and
                // that would abandon the whole list for one odd entry.
                matches = primary != entry.end() && primary->is_boolean() && primary->get<bool>();
            }
            if (!matches)
                continue;
            const auto lights = entry.find("lights");
            const int syncedLights = lights == entry.end() ? 0 : jsonInteger(*lights).value_or(0);
            // The list can only raise the hub count: 12 stored and 9 synced stay 12, while 15
            // synced give 15. A missing or unreadable count is 0.
            counts.hubLights = std::max(counts.hubLights, syncedLights);
            const auto groups = entry.find("groups");
            const int syncedGroups = groups == entry.end() ? 0 : jsonInteger(*groups).value_or(0);
            counts.groups = std::max(0, syncedGroups);
            // The first match ends the search, so a later duplicate of the same bridge has no
            // effect.
            break;
        }
    } catch (const std::exception &) {
        // Built again from the arguments, since `counts` may already hold part of an entry when
        // something throws.
        return BoardSyncedCounts{.hubLights = storedHubLights, .groups = 0};
    }
    return counts;
}

QString boardReadableSyncDate(const std::optional<QString> &iso)
{
    if (!iso || iso->isEmpty())
        return QStringLiteral("Jamais synchronisé");
    const auto parsed = ZelvaneDateTime::parseIso(*iso);
    if (!parsed)
        return *iso;
    // Integer division rounds towards zero, so a time before 1970 with a part of a millisecond
    // would land one too late: -1500 micros gives -1 and is then lowered to -2, the millisecond
    // that contains it.
    int64_t millis = parsed->micros / 1000;
    if (parsed->micros < 0 && parsed->micros % 1000 != 0)
        --millis;
    const QDateTime local = QDateTime::fromMSecsSinceEpoch(millis, Qt::LocalTime);
    const QDate date = local.date();
    const QTime time = local.time();
    return twoDigits(date.day()) + QLatin1Char('.') + twoDigits(date.month()) + QLatin1Char('.')
        + QString::number(date.year()) + QStringLiteral(" à ") + twoDigits(time.hour()) + QLatin1Char(':')
        + twoDigits(time.minute());
}

QString boardCurrentStateText(const QString &lightLabel, const QString &modeLabel, bool fitsOnOneLine)
{
    return fitsOnOneLine ? lightLabel + kBoardCurrentStateSeparator + modeLabel
                         : lightLabel + QLatin1Char('\n') + modeLabel;
}

bool boardBubbleHighlighted(int index, int64_t wallClockMs)
{
    // The step number grows by one per 400 ms. At 800 ms it is 2, so bubbles 1, 4 and 7 are lit;
    // at 1200 ms it is 3 and 0, 3 and 6 are lit: the highlight moves towards the lower index.
    const int64_t step = wallClockMs / kBoardBubbleStepMs;
    return (int64_t(index) + step) % 3 == 0;
}

namespace {
// Shared by the page's and the pane's hub texts, so an unreachable hub reads the same in both.
const QString kUnreachableSuffix = QStringLiteral(" · injoignable");
}

// Fills the result from top to bottom; later steps read fields set earlier, such as `hubLabel`,
// `activeBridges` and `paneHubLights`, so a step must stay below the ones it uses.
BoardFigures boardFigures(const BoardModelValues &model, const BoardStoredValues &stored)
{
    BoardFigures f;
    f.lightCount = int(model.lights.size());
    // The pointers are shared with the model, not copies of the lights, and each must be non-null;
    // the ambiances further down are tested for null instead.
    for (const LightItemPtr &light : model.lights)
        if (light->on)
            f.lightsOn.push_back(light);
    f.groupCount = int(model.groups.size());

    // The hub.
    const auto &profile = stored.activeProfile;
    // The two flags differ on purpose: an address alone makes a hub "piloted", but the pane's
    // state line also wants a key. With an address and no key the page names the hub while the
    // pane says that none is connected.
    f.piloted = !stored.bridgeIp.isEmpty();
    f.hubConfigured = !stored.bridgeIp.trimmed().isEmpty() && !stored.applicationKey.trimmed().isEmpty();
    // The saved profile's model wins over the one stored on its own, which serves only when no
    // profile was found.
    f.hubType = zelvaneHubTypeLabel(profile ? profile->model : stored.bridgeModel);
    const QString customName = profile ? profile->customName.trimmed() : QString();
    // A custom name goes before the type, as in "Salon · Hub Pro"; a name of blanks was trimmed to
    // nothing and leaves the type alone.
    f.hubLabel = customName.isEmpty() ? f.hubType : customName + QStringLiteral(" · ") + f.hubType;
    f.pilotedLine = f.piloted ? QStringLiteral("Piloté : ") + f.hubLabel + QStringLiteral(" · ") + stored.bridgeIp
                              : QStringLiteral("Aucun Hub piloté");
    if (!stored.privateProfiles.isEmpty()) {
        f.savedBridges = int(stored.privateProfiles.size());
        // A profile is active when it is enabled or when it is the current bridge by id or by
        // address. One condition joins the three tests, so a profile meeting several counts once.
        // Empty stored values are kept out, or a profile without an address would match a store
        // without one.
        const QString storedId = hueNormalizeBridgeIdentity(stored.bridgeId);
        for (const HuePrivateBridgeProfile &saved : stored.privateProfiles)
            if (saved.enabled || (!storedId.isEmpty() && hueNormalizeBridgeIdentity(saved.id) == storedId)
                || (!stored.bridgeIp.isEmpty() && saved.ip == stored.bridgeIp))
                ++f.activeBridges;
    } else {
        // Without any saved profile, an address together with a key still stands for one bridge,
        // both saved and active.
        f.savedBridges = !stored.bridgeIp.isEmpty() && !stored.applicationKey.isEmpty() ? 1 : 0;
        f.activeBridges = f.savedBridges;
    }
    // A negative count in the profile is passed over in favour of the number of lights loaded; a
    // count of 0 is accepted as it is.
    f.pageHubLights = profile && profile->lightCount >= 0 ? profile->lightCount : f.lightCount;

    // The pane's counts: the profile's, raised by the synced list.
    const int storedHubLights = profile && profile->lightCount >= 0 ? profile->lightCount : 0;
    const BoardSyncedCounts synced = boardSyncedCounts(stored.syncedBridgeList, stored.bridgeId, storedHubLights);
    // Loaded lights settle both pane counts; the stored ones fill in only while the list is empty.
    // With 8 loaded the pane says 8 even if the list says 15; with none loaded, a profile of 12
    // and a list of 15, it says 15.
    f.paneHubLights = f.lightCount > 0 ? f.lightCount : synced.hubLights;
    f.paneGroupCount = f.lightCount > 0 ? f.groupCount : std::max(f.groupCount, synced.groups);

    // Automations, ambiances, effects.
    for (const BoardTimerSlot &slot : model.autoOnTimers)
        f.automationCount += slot.enabled ? 1 : 0;
    for (const BoardTimerSlot &slot : model.autoOffTimers)
        f.automationCount += slot.enabled ? 1 : 0;
    for (const BoardTimerSlot &slot : model.wakeTimers)
        f.automationCount += slot.enabled ? 1 : 0;
    f.automationLabels = activeAutomationLabels(model.autoOnTimers, model.autoOffTimers, model.wakeTimers);
    for (const AmbianceItemPtr &ambiance : model.ambiances)
        f.personalAmbiances += ambiance && ambiance->custom ? 1 : 0;
    f.discoRuns = model.discoRunning && !model.discoPreview;
    // A disco preview alone does not animate the board, while the shared effect engine or a hybrid
    // preset does.
    f.somethingAnimates = f.discoRuns || model.magicZoneRunning || model.hybridPresetActive;
    f.lightStateLabel = lightStateLabel(model);
    f.modeStateLabel = modeStateLabel(model);

    // The page's texts.
    const bool hubPro = f.hubType == QLatin1String("Hub Pro");
    if (f.piloted) {
        // Two lines, for example "Salon · Hub Pro · 12 lumières" above "1 Hub actif"; with two
        // active hubs the second reads "2 Hubs actifs".
        f.hubValue = f.hubLabel + QStringLiteral(" · ") + QString::number(f.pageHubLights) + QStringLiteral(" lumière")
            + boardPlural(f.pageHubLights) + QLatin1Char('\n') + QString::number(f.activeBridges)
            + QStringLiteral(" Hub") + boardPlural(f.activeBridges) + QStringLiteral(" actif")
            + boardPlural(f.activeBridges);
        f.hubColor = QColor::fromRgba(hubPro ? board_colors::amberAccent : board_colors::piloted);
        if (model.bridgeUnreachable) {
            // Swaps the light count for the suffix and keeps everything from the line break on:
            // "Salon · Hub Pro · injoignable" above "1 Hub actif". It relies on the line break put
            // in just above.
            f.hubValue = f.hubLabel + kUnreachableSuffix + f.hubValue.mid(f.hubValue.indexOf(QLatin1Char('\n')));
            f.hubColor = QColor::fromRgba(board_colors::orangeAccent);
        }
    } else {
        f.hubValue = QStringLiteral("Aucun Hub sélectionné");
        f.hubColor = QColor::fromRgba(board_colors::orangeAccent);
    }
    f.automationValue = QStringLiteral("AUTO : ") + QString::number(f.automationCount)
        + QStringLiteral("  -  PRÉSENCE : ") + QString::number(0);
    f.automationColor = QColor::fromRgba(f.automationCount >= 1 ? board_colors::lightGreenAccent : board_colors::dimWhite);
    f.ambiancesValue = QString::number(f.personalAmbiances) + QStringLiteral(" ambiance(s) personnelle(s)");
    f.discoSubtitle = (f.discoRuns ? QStringLiteral("Musique détectée · en cours") : QStringLiteral("Arrêté"))
        + QStringLiteral(" · ") + QString::number(model.discoFavoriteCount) + QStringLiteral(" favori(s) créé(s)");
    f.pimpValue = QString::number(model.pimpPresetCount) + QStringLiteral(" preset(s) créé(s)");
    f.groupsValue = QString::number(f.groupCount) + QStringLiteral(" groupe(s)");
    f.lightsValue = QString::number(f.lightCount) + QStringLiteral(" lumière(s) reconnue(s) par le Bridge");
    f.lightsColor = QColor::fromRgba(f.lightCount == 0 ? board_colors::orangeAccent : board_colors::cyanAccent);
    const int onCount = int(f.lightsOn.size());
    f.lightsOnLine = QString::number(onCount) + QStringLiteral(" lumière(s) active(s)");
    // With two saved bridges and one active, the first line is "2 Bridges enregistrés" and the
    // second starts with "1 actif", followed by the piloted line.
    if (f.savedBridges >= 1) {
        f.bridgesValue = QString::number(f.savedBridges) + QStringLiteral(" Bridge") + boardPlural(f.savedBridges)
            + QStringLiteral(" enregistré") + boardPlural(f.savedBridges) + QLatin1Char('\n')
            + QString::number(f.activeBridges) + QStringLiteral(" actif") + boardPlural(f.activeBridges)
            + QStringLiteral(" · ") + f.pilotedLine;
        f.bridgesColor = QColor::fromRgba(board_colors::greenAccent);
    } else {
        f.bridgesValue = QStringLiteral("Aucun Bridge enregistré");
        f.bridgesColor = QColor::fromRgba(board_colors::orangeAccent);
    }
    if (stored.localSyncEnabled) {
        f.localSyncValue = QString::number(stored.localSyncDeviceCount) + QStringLiteral(" appareil(s) · ")
            + stored.localSyncRoleLabel;
        f.localSyncColor = QColor::fromRgba(board_colors::cyanAccent);
    } else {
        f.localSyncValue = QStringLiteral("Désactivé");
        f.localSyncColor = QColor::fromRgba(board_colors::dimWhite);
    }
    // The pane shows the bare date and the page puts its prefix before the same text, so the two
    // cannot disagree.
    f.paneSyncValue = boardReadableSyncDate(stored.lastSync);
    f.syncValue = QStringLiteral("Dernière synchronisation : ") + f.paneSyncValue;

    // The pane's texts.
    if (!f.hubConfigured)
        f.paneStateLine = QStringLiteral("Aucun Hub connecté · détectez votre Hub");
    else if (model.bridgeUnreachable)
        f.paneStateLine = QStringLiteral("Hub injoignable · état des lampes inconnu");
    else if (f.lightCount > 0)
        f.paneStateLine = QString::number(onCount) + QStringLiteral(" / ") + QString::number(f.paneHubLights)
            + QStringLiteral(" lumière(s) allumée(s)");
    else if (model.bridgeBusy)
        f.paneStateLine = QString::number(f.paneHubLights) + QStringLiteral(" lumière(s) enregistrée(s)")
            + QStringLiteral(" · synchronisation en cours");
    else
        f.paneStateLine = QStringLiteral("Aucune lampe chargée · actualisez les lampes");
    if (f.piloted) {
        f.paneHubValue = f.hubLabel + QStringLiteral(" · ") + QString::number(f.paneHubLights)
            + QStringLiteral(" lumière(s)");
        f.paneHubColor = QColor::fromRgba(hubPro ? board_colors::amberAccent : board_colors::cyanAccent);
        // The pane's text is one line, so it is replaced whole here, where the page had a second
        // line to keep.
        if (model.bridgeUnreachable) {
            f.paneHubValue = f.hubLabel + kUnreachableSuffix;
            f.paneHubColor = QColor::fromRgba(board_colors::orangeAccent);
        }
    } else {
        f.paneHubValue = QStringLiteral("Aucun Hub sélectionné");
        f.paneHubColor = QColor::fromRgba(board_colors::orangeAccent);
    }
    f.paneAutomationValue = QStringLiteral("AUTO : ") + QString::number(f.automationCount)
        + QStringLiteral(" - PRÉSENCE : ") + QString::number(f.presenceCount);
    f.paneAutomationColor = QColor::fromRgba(f.automationCount + f.presenceCount >= 1 ? board_colors::lightGreenAccent
                                                                                      : board_colors::grey);
    f.paneDiscoValue = (f.discoRuns ? QStringLiteral("En cours") : QStringLiteral("Arrêté")) + QStringLiteral(" · ")
        + QString::number(model.discoFavoriteCount) + QStringLiteral(" favori(s)");
    f.paneDiscoColor = QColor::fromRgba(f.discoRuns ? board_colors::pinkAccent : board_colors::grey);
    f.paneGroupsLightsValue = QString::number(f.paneGroupCount) + QStringLiteral(" groupe(s) · ")
        + QString::number(f.paneHubLights) + QStringLiteral(" lumière(s)");
    return f;
}

BoardModelValues boardModelValues(const MainScreenState &state)
{
    // Gathers by value what boardFigures needs, so the computation does not touch the screen or
    // the effect engine again.
    BoardModelValues model;
    model.lights = state.lightsModel.lights;
    model.groups = state.lightsModel.groups;
    model.ambiances = state.lightsModel.ambiances;
    model.currentState = state.target.currentState;
    model.currentTargetLabel = state.target.currentTargetLabel;
    // Fills the three slot lists of `model` in place.
    state.automationGroup().readBoardTimerSlots(model);
    model.discoRunning = state.effects.discoRunning;
    model.discoPreview = state.effects.discoPreview;
    model.discoFavoriteCount = state.discoGroup().discoFavoriteCount();
    model.pimpPresetCount = int(state.theme.pimpPresets.size());
    model.hybridPresetActive = state.effects.hasActiveHybridPreset;
    // These three states come from the shared engine itself, not from a copy of them in the
    // screen's model.
    const ZelvaneMagicZoneController &engine = zelvaneMagicZone();
    model.magicZoneRunning = engine.isRunning();
    model.magicZoneHueOneRunning = engine.isHueOneRunning();
    model.magicZoneMultiHueOneRunning = engine.isMultiHueOneRunning();
    model.bridgeBusy = state.connection.bridgeBusy;
    model.bridgeUnreachable = state.connection.bridgeUnreachable;
    return model;
}

BoardStoredValues boardStoredValues()
{
    BoardStoredValues stored;
    // With the store not open the defaults go back as they are: an empty address, hence no piloted
    // hub, no profiles and local sync shown as disabled.
    if (!zelvanePrefsOpen())
        return stored;
    // An absent setting becomes an empty text, so boardFigures needs only isEmpty to cover both
    // cases.
    stored.bridgeIp = hueGetString(zelvane_keys::kBridgeIp).value_or(QString());
    stored.applicationKey = hueGetString(zelvane_keys::kApplicationKey).value_or(QString());
    stored.bridgeId = hueGetString(zelvane_keys::kBridgeId).value_or(QString());
    stored.bridgeModel = hueGetString(zelvane_keys::kBridgeModel).value_or(QString());
    stored.privateProfiles = zelvaneLoadPrivateBridgeProfiles();
    stored.activeProfile = zelvaneFindPrivateBridgeProfile(HueFindProfileOptions{
        .bridgeId = stored.bridgeId,
        .ip = stored.bridgeIp,
    });
    // Kept as raw text; it is decoded in boardSyncedCounts, where an unreadable list costs only
    // its counts.
    stored.syncedBridgeList = zelvanePrefs().getString(zelvane_keys::kBridgeProfiles);
    stored.lastSync = zelvanePrefs().getString(QStringLiteral("zelvane_last_sync_v1"));
    HueLocalSyncService &sharing = hueLocalSync();
    stored.localSyncEnabled = sharing.enabled();
    stored.localSyncDeviceCount = sharing.connectedDeviceCount();
    stored.localSyncRoleLabel = sharing.roleLabel();
    return stored;
}

void stopBoardLightAnimation(MainScreenState &state)
{
    // The disco's stop for an ambiance: the hybrid preset, the audio, the
    // beat timers.
    zelvaneSpawn(state.ambiancesGroup().stopHybridAmby(QStringLiteral("nouvelle ambiance"), true), "arrêt HYBRID AMBY");
    // The audio and the beat timers stop before the flags below are cleared, so the model does not
    // say "stopped" ahead of them.
    state.discoGroup().stopDiscoAudio();
    state.discoGroup().cancelBeatTimers();
    zelvaneMagicZone().stop(QStringLiteral("arrêt depuis BOARD"));
    zelvaneSpawn(state.ambiancesGroup().stopHybridAmby(QStringLiteral("arrêt depuis BOARD"), false), "arrêt HYBRID AMBY");
    // The four values change in one update, without waiting for the two spawned stops to end.
    state.update([&state] {
        state.effects.discoRunning = false;
        state.effects.discoBeatTimerActive = false;
        state.effects.activeAmbiance = nullptr;
        state.currentState.modeLabel = QStringLiteral("Normal");
    });
}
