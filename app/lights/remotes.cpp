/*
 * Turns the bridge's sensor list into the remotes shown on their page, and runs the read, identify
 * and rename requests behind that page. A read fetches the CLIP v1 list, keeps the remotes,
 * overlays later CLIP v2 button times, sorts, and then publishes the list in the main screen's
 * lights model. Identification compares repeated snapshots with a first one and ends in such a
 * read; a rename edits the shown item in place and undoes that when a request brings no proof. The
 * operations share one model for the loading flag, status text and open or detected card. They are
 * coroutines, so after a wait they check that the main state still exists before touching it.
 */
#include "lights/remotes.h"

#include "bridge/bridge_selection.h"
#include "base/clock.h"
#include "diagnostics/notifications.h"
#include "lights/light_commands.h"
#include "link/hue_api_engine.h"
#include "link/hue_http.h"
#include "link/resource_id.h"
#include "main_state/main_screen_state.h"
#include "store/active_bridge.h"

#include <QDateTime>
#include <QPointer>
#include <QRegularExpression>
#include <algorithm>

namespace {

const QString kNotConnected = QStringLiteral("Bridge non connecté");
const QString kReadFailed = QStringLiteral("Lecture des dimmers impossible");
const QString kRenameRefused = QStringLiteral("Renommage impossible");

QString sensorsUrl(const QString &address, const QString &key)
{
    return QStringLiteral("http://") + address + QStringLiteral("/api/") + key + QStringLiteral("/sensors");
}

// A JSON value "taken as text": a string as it is, a number or boolean as
// written, nothing else (absent, null, objects) as empty.
QString jsonText(const HueJson *value)
{
    // Accepting a null pointer lets callers pass the result of a member lookup straight in. The
    // number 87 gives "87" and true gives "true".
    if (!value || value->is_null() || value->is_object() || value->is_array())
        return QString();
    if (value->is_string())
        return QString::fromStdString(value->get_ref<const std::string &>());
    return QString::fromStdString(value->dump());
}

// Keeps an absent member apart from an empty one: a null pointer gives no value, while a JSON null
// gives an empty string.
std::optional<QString> jsonTextIfPresent(const HueJson *value)
{
    if (!value)
        return std::nullopt;
    return jsonText(value);
}

} // namespace

// ---- Activity times -------------------------------------------------------------

std::optional<ZelvaneDateTime> parseDimmerActivity(const std::optional<QString> &text)
{
    const QString trimmed = text.value_or(QString()).trimmed();
    if (trimmed.isEmpty() || trimmed.toLower() == QStringLiteral("none"))
        return std::nullopt;
    // Matches an offset at the end of the text, as in "+02:00" or "+0200". The day of a plain date
    // such as "2024-05-01" does not match, since four digits must follow the sign.
    static const QRegularExpression offset(QStringLiteral("[+-]\\d{2}:?\\d{2}$"));
    const bool zoned = trimmed.endsWith(u'Z') || trimmed.endsWith(u'z') || offset.match(trimmed).hasMatch();
    // Without a zone a "Z" is added before parsing, so "2024-05-01T10:00:00" is read as 10:00 UTC
    // and not as local time. With "+02:00" the same clock time comes out as 08:00 UTC.
    std::optional<ZelvaneDateTime> parsed = ZelvaneDateTime::parseIso(zoned ? trimmed : trimmed + u'Z');
    if (!parsed)
        return std::nullopt;
    return parsed->toUtc();
}

// Several button entries can point to the same sensor, so the map is filled by keeping the latest
// report for each id. Entries of another type, without a sensor path or without a readable time
// are passed over, and one bad entry does not spoil the rest.
QMap<QString, QString> dimmerButtonActivity(const HueJson &data)
{
    QMap<QString, QString> activity;
    if (!data.is_array())
        return activity;
    // Takes "12" from "/sensors/12". A longer path or one to another kind of resource does not
    // match, so the captured id can be compared directly with the keys of the v1 sensor list.
    static const QRegularExpression sensorPath(QStringLiteral("^/sensors/([^/]+)$"));
    for (const HueJson &element : data) {
        if (!element.is_object() || hueStringMember(element, "type") != QStringLiteral("button"))
            continue;
        const QRegularExpressionMatch match = sensorPath.match(jsonText(hueMember(element, "id_v1")));
        if (!match.hasMatch())
            continue;
        const HueJson *button = hueObjectMember(element, "button");
        const HueJson *report = button ? hueObjectMember(*button, "button_report") : nullptr;
        if (!report)
            continue;
        const std::optional<ZelvaneDateTime> when = parseDimmerActivity(jsonText(hueMember(*report, "updated")));
        if (!when)
            continue;
        const QString id = match.captured(1);
        // The map holds text, so the stored time is parsed again to compare instants. With reports
        // at 10:00:00 and 10:00:05 the second stays, whichever comes first in the list.
        const std::optional<ZelvaneDateTime> known =
            activity.contains(id) ? parseDimmerActivity(activity.value(id)) : std::nullopt;
        if (!known || known->micros < when->micros)
            activity.insert(id, when->toIso());
    }
    return activity;
}

QString formatDimmerActivity(const std::optional<QString> &text)
{
    const std::optional<ZelvaneDateTime> when = parseDimmerActivity(text);
    if (!when)
        return QStringLiteral("non communiquée par le Bridge");
    // The parsed time is in microseconds since the epoch and Qt wants milliseconds;
    // fromMSecsSinceEpoch then yields local time.
    const QDateTime local = QDateTime::fromMSecsSinceEpoch(when->micros / 1000);
    return local.toString(QStringLiteral("dd.MM.yyyy HH:mm:ss"));
}

// ---- The sensor list --------------------------------------------------------------

bool hueSensorIsRemote(const HueJson &sensor)
{
    // The type decides first and must match exactly. The model id is a fallback for other types,
    // compared as a lower-case fragment anywhere in the text: "RWL021" passes through "rwl". A
    // sensor without a model id gives an empty text, which holds none of the fragments.
    if (!sensor.is_object())
        return false;
    const QString type = jsonText(hueMember(sensor, "type"));
    if (type == QStringLiteral("ZLLSwitch") || type == QStringLiteral("ZGPSwitch")
        || type == QStringLiteral("ZLLRelativeRotary"))
        return true;
    const QString model = jsonText(hueMember(sensor, "modelid")).toLower();
    for (const char *fragment : {"rwl", "rom", "tap", "but"})
        if (model.contains(QLatin1String(fragment)))
            return true;
    return false;
}

DimmerList hueRemotesFromSensors(const HueJson &sensors)
{
    DimmerList remotes;
    if (!sensors.is_object())
        return remotes;
    for (auto it = sensors.begin(); it != sensors.end(); ++it) {
        if (!hueSensorIsRemote(it.value()))
            continue;
        // Members missing from the sensor leave the item's own defaults in place, so a remote
        // without battery or state still gets a card.
        auto remote = std::make_shared<DimmerItem>();
        if (const HueJson *name = hueMember(it.value(), "name"))
            remote->name = jsonText(name);
        if (const HueJson *config = hueObjectMember(it.value(), "config")) {
            if (const HueJson *battery = hueMember(*config, "battery")) {
                bool ok = false;
                // Going through text accepts both 87 and "87". A null, an object or "87.5" fails
                // the conversion, and the battery then stays unset instead of becoming 0.
                const int level = jsonText(battery).toInt(&ok);
                if (ok)
                    remote->battery = level;
            }
        }
        if (const HueJson *state = hueObjectMember(it.value(), "state"))
            remote->lastUpdated = jsonTextIfPresent(hueMember(*state, "lastupdated"));
        // The id is the entry's key in the sensor object, not a member of the sensor. Renaming,
        // button times and snapshots all rely on it.
        remote->id = QString::fromStdString(it.key());
        remotes.push_back(std::move(remote));
    }
    return remotes;
}

// Names that differ in case only count as equal, and the stable sort keeps those in the order they
// had in the list.
void hueSortRemotes(DimmerList &remotes)
{
    // Character code order of the lower-cased names.
    std::stable_sort(remotes.begin(), remotes.end(), [](const DimmerItemPtr &a, const DimmerItemPtr &b) {
        return a->name.toLower() < b->name.toLower();
    });
}

// Uses the same filter as the list, so a change in another kind of sensor, such as a motion
// sensor, cannot pass for a pressed remote.
DimmerSnapshot hueRemoteSnapshot(const HueJson &sensors)
{
    DimmerSnapshot snapshot;
    if (!sensors.is_object())
        return snapshot;
    for (auto it = sensors.begin(); it != sensors.end(); ++it) {
        if (!hueSensorIsRemote(it.value()))
            continue;
        const HueJson *state = hueObjectMember(it.value(), "state");
        const QString last = state ? jsonText(hueMember(*state, "lastupdated")) : QString();
        const QString event = state ? jsonText(hueMember(*state, "buttonevent")) : QString();
        // Both parts are needed. Pressing the same button again may leave the event number as it
        // was and move only the time, while two different events may carry the same time. A remote
        // without state gives "|", which stays equal from one snapshot to the next.
        snapshot.emplace_back(QString::fromStdString(it.key()), last + u'|' + event);
    }
    return snapshot;
}

std::optional<QString> hueFirstChangedRemote(const DimmerSnapshot &baseline, const DimmerSnapshot &now)
{
    // When several remotes changed, the first in list order wins. A remote that is in the baseline
    // but gone from the new snapshot is not reported.
    for (const auto &[id, text] : now) {
        const auto before = std::find_if(baseline.begin(), baseline.end(),
                                         [&](const auto &entry) { return entry.first == id; });
        if (before == baseline.end() || before->second != text)
            return id;
    }
    return std::nullopt;
}

DimmerBatteryLevel dimmerBatteryLevel(const std::optional<int> &battery)
{
    if (!battery)
        return DimmerBatteryLevel::unknown;
    // The bounds belong to the lower level: 20 is low, 21 and 50 are medium, 51 is high.
    if (*battery <= 20)
        return DimmerBatteryLevel::low;
    if (*battery <= 50)
        return DimmerBatteryLevel::medium;
    return DimmerBatteryLevel::high;
}

// ---- Operations ---------------------------------------------------------------------

void HueRemotes::setStatus(const QString &text)
{
    model.update([&] { model.dimmerStatusText = text; });
}

// Works on a list of its own and publishes it only after the last check, so a failed or outdated
// read leaves the shown remotes untouched. Address and key must be those of the active bridge,
// surrounding blanks aside; otherwise the call returns without sending anything.
QCoro::Task<> HueRemotes::loadHueDimmersFromBridge(QString address, QString applicationKey, bool silent)
{
    MainScreenState &state = m_state;
    QPointer<MainScreenState> alive(&state);
    const int selection = zelvaneBridgeSelectionRevision().value();
    const ActiveBridgeAccess given{address.trimmed(), applicationKey.trimmed()};
    // Asked again after each request. The revision catches a switch away and back to the same
    // bridge, which comparing address and key alone would miss. The pointer test must come first,
    // because the state may be gone by then.
    auto stillCurrent = [&] {
        return alive && state.mounted() && zelvaneBridgeSelectionRevision().value() == selection
               && zelvaneActiveBridgeAccess() == given;
    };
    // Only a read that is not silent raises this flag, but while it is up silent reads return here
    // as well.
    if (!stillCurrent() || model.dimmersLoading)
        co_return;
    if (!silent) {
        model.update([&] {
            model.dimmersLoading = true;
            model.dimmerStatusText = QStringLiteral("Lecture des télécommandes Hue...");
        });
    }
    // Every way out after the flag was raised has to pass here, or dimmersLoading would stay set
    // and block later reads. It does not ask for the same bridge, because the flag must also drop
    // after a bridge change.
    auto finish = [&] {
        if (alive && state.mounted() && !silent)
            model.update([&] { model.dimmersLoading = false; });
    };
    try {
        const QString body = co_await hueHttpGetString(sensorsUrl(given.address, given.key));
        if (!stillCurrent()) {
            finish();
            co_return;
        }
        const std::optional<HueJson> sensors = hueDecodeJson(body);
        // A list of errors (or anything but the sensor object) is a failed
        // read: the list stays, and a read the user asked for says so.
        if (!sensors || !sensors->is_object() || sensors->contains("error"))
            throw HueFormatError(kReadFailed);
        DimmerList remotes = hueRemotesFromSensors(*sensors);

        // The second request is made only when there are remotes to improve and the key is not one
        // for remote access. Its own try block keeps a failure there from failing the whole read.
        if (!remotes.empty() && !zelvaneUsesRemoteBridgeAccess(given.key)) {
            std::optional<HueJson> answer;
            try {
                answer = co_await HueApiEngine(given.address, given.key).getV2Resource(QStringLiteral("/button"));
            } catch (...) {
                // The CLIP v1 times stay.
            }
            // The request above was another wait, so the bridge may have changed since the
            // previous check.
            if (!stillCurrent()) {
                finish();
                co_return;
            }
            if (answer) {
                const HueJson *data = hueMember(*answer, "data");
                const QMap<QString, QString> activity = data ? dimmerButtonActivity(*data) : QMap<QString, QString>();
                for (const DimmerItemPtr &remote : remotes) {
                    if (!remote->id || !activity.contains(*remote->id))
                        continue;
                    const QString report = activity.value(*remote->id);
                    const std::optional<ZelvaneDateTime> reported = parseDimmerActivity(report);
                    const std::optional<ZelvaneDateTime> known = parseDimmerActivity(remote->lastUpdated);
                    // The later time wins. With 10:00:00 from v1 and 10:00:07 from v2 the card
                    // gets the second; a v1 time of "none" counts as unknown and gives way to any
                    // readable report.
                    if (reported && (!known || known->micros < reported->micros))
                        remote->lastUpdated = report;
                }
            }
        }
        if (!stillCurrent()) {
            finish();
            co_return;
        }
        hueSortRemotes(remotes);
        // The list and its read mark change in one update, also when the list is empty. A failed
        // read changes neither.
        state.lightsModel.update([&] {
            state.lightsModel.dimmers = remotes;
            state.lightsModel.dimmersRead = true;
        });
        // Silent reads set this line too; what they leave out is the progress line, the battery
        // warnings and the failure text.
        setStatus(remotes.empty() ? QStringLiteral("Aucune télécommande Hue trouvée")
                                  : QString::number(remotes.size()) + QStringLiteral(" télécommande(s) Hue trouvée(s)"));
        if (!silent) {
            for (const DimmerItemPtr &remote : remotes) {
                // A level of 19 raises a warning and 20 does not. A remote without a known level
                // is skipped.
                if (remote->battery && *remote->battery < 20)
                    addHueNotification(QStringLiteral("Batterie faible : ") + remote->name + QStringLiteral(" (")
                                           + QString::number(*remote->battery) + QStringLiteral("%)"),
                                       {.level = QStringLiteral("warning")});
            }
        }
    } catch (...) {
        // A failure that arrives after a bridge change says nothing, since it concerns a bridge
        // that is no longer shown.
        if (stillCurrent() && !silent)
            setStatus(kReadFailed);
    }
    finish();
}

QCoro::Task<> HueRemotes::refreshHueDimmers()
{
    const std::optional<ActiveBridgeAccess> access = zelvaneActiveBridgeAccess();
    if (!access) {
        setStatus(kNotConnected);
        co_return;
    }
    co_await loadHueDimmersFromBridge(access->address, access->key, false);
}

// An answer that is not a JSON object gives an empty snapshot, so during polling it just means
// that no change was seen in that round.
QCoro::Task<DimmerSnapshot> HueRemotes::readDimmerEventSnapshot(QString address, QString applicationKey)
{
    const QString body = co_await hueHttpGetString(sensorsUrl(address, applicationKey));
    const std::optional<HueJson> sensors = hueDecodeJson(body);
    co_return sensors ? hueRemoteSnapshot(*sensors) : DimmerSnapshot();
}

// Takes one snapshot, then polls until a remote differs from it or the polls run out. A find opens
// that remote's card and reads the list again.
QCoro::Task<> HueRemotes::identifyHueDimmer()
{
    MainScreenState &state = m_state;
    const std::optional<ActiveBridgeAccess> access = zelvaneActiveBridgeAccess();
    if (!access) {
        setStatus(kNotConnected);
        co_return;
    }
    QPointer<MainScreenState> alive(&state);
    model.update([&] {
        model.identifyingDimmer = true;
        model.detectedDimmerId.reset();
        model.dimmerStatusText = QStringLiteral("Appuie sur une télécommande maintenant...");
    });
    try {
        const DimmerSnapshot baseline = co_await readDimmerEventSnapshot(access->address, access->key);
        std::optional<QString> found;
        // At most 20 polls with 500 ms before each: about 10 s of pauses, plus the time the
        // requests take. Each round compares with the first snapshot, not with the previous round.
        for (int poll = 0; poll < kDimmerIdentifyPolls && !found; ++poll) {
            co_await zelvaneClock().sleepFor(kDimmerIdentifyPauseMs);
            if (!alive || !state.mounted())
                co_return;
            const DimmerSnapshot now = co_await readDimmerEventSnapshot(access->address, access->key);
            found = hueFirstChangedRemote(baseline, now);
        }
        if (!alive)
            co_return;
        if (!found) {
            setStatus(QStringLiteral("Aucune télécommande détectée"));
        } else {
            const QString id = *found;
            // Stays empty when the pressed remote is not in the list read so far; the texts below
            // then leave out the name, and the id alone marks the card.
            DimmerItemPtr match;
            for (const DimmerItemPtr &remote : state.lightsModel.dimmers)
                if (hueSameRemoteId(remote->id, id)) {
                    match = remote;
                    break;
                }
            model.update([&] {
                model.detectedDimmerId = id;
                model.expandedDimmerId = id;
                model.dimmerStatusText = match ? QStringLiteral("Télécommande détectée : ") + match->name
                                                     + QStringLiteral(" ?")
                                               : QStringLiteral("Télécommande détectée ?");
            });
            addHueNotification(match ? QStringLiteral("Télécommande détectée : ") + match->name
                                     : QStringLiteral("Télécommande détectée"),
                               {.level = QStringLiteral("success")});
            // Brings in the new activity time, and a pressed remote that the list did not hold
            // yet.
            co_await refreshHueDimmers();
            if (!alive)
                co_return;
            // Set again because a tap on a card during the refresh may have changed which one is
            // open.
            model.update([&] {
                model.detectedDimmerId = id;
                model.expandedDimmerId = id;
            });
        }
    } catch (...) {
        if (alive)
            setStatus(QStringLiteral("Identification impossible"));
    }
    // Reached after a find, after a search without result and after a failure alike, so the page
    // does not stay in its searching state.
    if (alive && state.mounted())
        model.update([&] { model.identifyingDimmer = false; });
}

QCoro::Task<> HueRemotes::renameHueDimmer(DimmerItemPtr remote, QString newName)
{
    newName = newName.trimmed();
    if (!remote || newName.isEmpty() || newName == remote->name)
        co_return;
    MainScreenState &state = m_state;
    QPointer<MainScreenState> alive(&state);
    const QString oldName = remote->name;
    state.lightsModel.update([&] { remote->name = newName; });
    const std::optional<ActiveBridgeAccess> access = zelvaneActiveBridgeAccess();
    if (!access || !remote->id)
        co_return;
    // Puts the old name back only if the item still bears the name this call gave it. If "A"
    // became "B" and then "C" during the request, a refusal of "B" leaves "C" alone. The item is
    // held by this coroutine's own pointer, so it outlives a list replaced meanwhile.
    auto putBack = [&](const QString &reason) {
        state.lightsModel.update([&] {
            if (remote->name == newName)
                remote->name = oldName;
        });
        setStatus(reason);
    };
    // The id becomes part of the request path, so one that fails this check is not sent and the
    // old name returns.
    if (!hueIsSafeResourceId(*remote->id)) {
        putBack(kRenameRefused);
        co_return;
    }
    const QString resource = QStringLiteral("/sensors/") + *remote->id;
    HueHttpOptions options;
    options.method = QStringLiteral("PUT");
    options.sendData = hueJsonText(HueJson{{"name", newName.toStdString()}});
    options.requestHeaders.insert(QStringLiteral("Content-Type"), QStringLiteral("application/json"));
    QString reason = kRenameRefused;
    bool proved = false;
    try {
        const HueHttpResponse response = co_await hueHttpRequest(
            QStringLiteral("http://") + access->address + QStringLiteral("/api/") + access->key + resource, options);
        const std::optional<HueJson> answer = hueDecodeJson(response.body);
        // The bridge names the changed field by its path: for id 7 the success entry must hold the
        // key "/sensors/7/name". The value behind it is not compared with the name sent.
        const std::string address = (resource + QStringLiteral("/name")).toStdString();
        if (answer && answer->is_array()) {
            for (const HueJson &entry : *answer) {
                // One error entry outweighs a success found earlier and ends the scan. Its
                // description, unless blank, replaces the general refusal text in the status line.
                if (const HueJson *error = hueObjectMember(entry, "error")) {
                    const QString description = hueStringMember(*error, "description").value_or(QString()).trimmed();
                    if (!description.isEmpty())
                        reason = description;
                    proved = false;
                    break;
                }
                const HueJson *success = hueObjectMember(entry, "success");
                if (success && hueMember(*success, address.c_str()))
                    proved = true;
            }
        }
    } catch (...) {
        // A failed request proves nothing, so the name goes back as it does after a refusal.
        proved = false;
    }
    if (!alive)
        co_return;
    if (proved)
        setStatus(QStringLiteral("Télécommande renommée ?"));
    else
        putBack(reason);
}

// There is one open id for the whole page, so opening a card closes the one open before. A remote
// without an id cannot be opened.
void HueRemotes::toggleExpanded(const DimmerItemPtr &remote)
{
    if (!remote || !remote->id)
        return;
    model.update([&] {
        if (hueSameRemoteId(model.expandedDimmerId, remote->id))
            model.expandedDimmerId.reset();
        else
            model.expandedDimmerId = remote->id;
    });
}

bool HueRemotes::isExpanded(const DimmerItemPtr &remote) const
{
    // With no card open the comparison is false even for a remote without an id, because two
    // absent ids do not count as equal.
    return remote && hueSameRemoteId(model.expandedDimmerId, remote->id);
}

bool HueRemotes::isDetected(const DimmerItemPtr &remote) const
{
    return remote && hueSameRemoteId(model.detectedDimmerId, remote->id);
}

HueRemotes &zelvaneRemotes(MainScreenState &state) { return zelvaneLightOperations(state).remotes; }
