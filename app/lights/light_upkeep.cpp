/*
 * Renames, deletes and creates lights and groups, searches for new lights, and keeps the main
 * screen's model in step with what the bridge accepted. The OnBridge functions send one request
 * and judge its answer without touching the model. The renames and the light deletion change the
 * model first, await the request and undo the change when it is not confirmed. After an await, the
 * functions working on the state check that it still exists and is mounted before they use it. The
 * deletion and the search also compare the bridge selection revision with the one they started
 * under, so that a result for one bridge is not applied to another.
 */
#include "lights/light_upkeep.h"

#include "base/async.h"
#include "base/clock.h"
#include "bridge/bridge_selection.h"
#include "link/hue_http.h"
#include "link/hue_json.h"
#include "link/resource_id.h"
#include "main_state/bridge_link.h"
#include "main_state/main_screen_state.h"
#include "store/active_bridge.h"

#include <QCoreApplication>
#include <QPointer>
#include <QSet>
#include <algorithm>
#include <coroutine>

namespace {

const QString kNotConnected = QStringLiteral("Bridge non connecté");
const QString kRenameRefused = QStringLiteral("Renommage impossible");
const QString kDeleteRefused = QStringLiteral("Suppression impossible");

// Six pauses of 5000 ms make about 30 seconds of waiting at most, plus the time of the reads. The
// progress text in searchHueNewLight spells out "/6", so the two must change together.
constexpr int kSearchAttempts = 6;
constexpr int64_t kSearchPauseMs = 5000;

// The path brings its own leading slash: "/lights/4" ends the address as "/api/<key>/lights/4".
QString v1Url(const ActiveBridgeAccess &access, const QString &path)
{
    return QStringLiteral("http://") + access.address + QStringLiteral("/api/") + access.key + path;
}

HueHttpOptions jsonRequest(const QString &method, const HueJson &body)
{
    HueHttpOptions options;
    options.method = method;
    options.sendData = hueJsonText(body);
    options.requestHeaders.insert(QStringLiteral("Content-Type"), QStringLiteral("application/json"));
    return options;
}

// The description of a v1 error entry, when it gives one.
std::optional<QString> errorDescription(const HueJson &error)
{
    const std::optional<QString> description = error.is_object() ? hueStringMember(error, "description") : std::nullopt;
    // A blank description counts as none, so the caller's own message is shown instead of an empty
    // status line.
    if (!description || description->trimmed().isEmpty())
        return std::nullopt;
    return description;
}

// What a v1 answer list says of one resource: confirmed when it holds no
// error entry and a success entry that `proves`; else the first error's
// description, or `refused` when there is none.
HueBridgeEditResult examineAnswer(const QString &body, const std::function<bool(const HueJson &)> &proves,
                                  const QString &refused)
{
    const std::optional<HueJson> answer = hueDecodeJson(body);
    if (!answer || !answer->is_array())
        return {false, refused};
    bool proved = false;
    for (const HueJson &entry : *answer) {
        if (!entry.is_object())
            continue;
        // An error decides at once, even after a success entry that proved the edit. A list
        // holding a success and then an error is therefore a refusal.
        if (const HueJson *error = hueMember(entry, "error"))
            return {false, errorDescription(*error).value_or(refused)};
        // One proving entry is enough; success entries about something else are passed over and do
        // not count against the edit.
        if (const HueJson *success = hueMember(entry, "success"); success && proves(*success))
            proved = true;
    }
    return proved ? HueBridgeEditResult{true, QString()} : HueBridgeEditResult{false, refused};
}

// A success entry {"<address>": <string>}.
std::function<bool(const HueJson &)> namedStringSuccess(const QString &address)
{
    // The key is held in the closure because the test runs after the request, when the caller's
    // string may be gone. For "/lights/4/name" the entry {"/lights/4/name": "Salon"} passes; the
    // returned text is not compared with the name requested.
    return [key = address.toStdString()](const HueJson &success) {
        const HueJson *value = success.is_object() ? hueMember(success, key.c_str()) : nullptr;
        return value && value->is_string();
    };
}

// One rename or delete request; a failure of the request is a refusal.
QCoro::Task<HueBridgeEditResult> sendEdit(QString url, HueHttpOptions options,
                                          std::function<bool(const HueJson &)> proves, QString refused)
{
    // The request and the reading of its answer share this block, so an exception from either
    // becomes a refusal and the callers can go straight on to their undo.
    try {
        const HueHttpResponse response = co_await hueHttpRequest(url, std::move(options));
        co_return examineAnswer(response.body, proves, refused);
    } catch (...) {
        co_return HueBridgeEditResult{false, refused};
    }
}

// DELETE of a resource, confirmed by its success entry "<resource> deleted".
QCoro::Task<HueBridgeEditResult> deleteResource(ActiveBridgeAccess access, QString resource)
{
    HueHttpOptions options;
    options.method = QStringLiteral("DELETE");
    // The whole string must match: deleting "/lights/4" is proved by "/lights/4 deleted" and not
    // by the same words about "/lights/40".
    const std::string deleted = (resource + QStringLiteral(" deleted")).toStdString();
    co_return co_await sendEdit(
        v1Url(access, resource), options,
        [deleted](const HueJson &success) { return success.is_string() && success.get<std::string>() == deleted; },
        kDeleteRefused);
}

bool holds(const LightList &lights, const LightItemPtr &light)
{
    // This compares the shared pointers, not the ids. A record kept from an earlier read is not
    // held, even when the list has a newer record with the same id.
    return std::find(lights.begin(), lights.end(), light) != lights.end();
}

// The first member entry equal to `from` becomes `to`, in every group.
void renameFirstMember(const GroupList &groups, const QString &from, const QString &to)
{
    for (const GroupItemPtr &group : groups) {
        // Groups list their members by name, so a light's rename has to be carried into them.
        // Where a group has the same name twice, the second entry stays as it is.
        const qsizetype index = group->lightNames.indexOf(from);
        if (index >= 0)
            group->lightNames[index] = to;
    }
}

// Completes after `ms` on the program's clock, or soon after the bridge
// selection moves (on the event loop, after the selection's own listeners).
class PauseUnlessBridgeMoves {
public:
    // The handle, timer and connection sit in a shared block because a queued wake-up can outlive
    // this object; the wake-ups hold it weakly.
    explicit PauseUnlessBridgeMoves(int64_t ms) : m_ms(ms), m_shared(std::make_shared<Shared>()) {}
    ~PauseUnlessBridgeMoves()
    {
        // When the waiting coroutine is destroyed before the pause ends, a wake-up still in the
        // event queue finds no handle and resumes nothing.
        m_shared->handle = {};
        QObject::disconnect(m_shared->connection);
    }
    PauseUnlessBridgeMoves(const PauseUnlessBridgeMoves &) = delete;
    PauseUnlessBridgeMoves &operator=(const PauseUnlessBridgeMoves &) = delete;

    // The coroutine suspends even for a zero pause, so it continues from the event loop in every
    // case.
    bool await_ready() const noexcept { return false; }
    void await_suspend(std::coroutine_handle<> handle)
    {
        m_shared->handle = handle;
        // The block owns the timer and the timer owns its callback, so a strong pointer captured
        // there would keep the block alive through itself.
        std::weak_ptr<Shared> weak = m_shared;
        // Both wake-ups resume from the event loop, never from inside the
        // timer's own callback or the selection's signal.
        m_shared->timer = zelvaneClock().startTimer(m_ms, [weak] { post(weak); });
        m_shared->connection = QObject::connect(&zelvaneBridgeSelectionRevision(), &RevisionNotifier::changed,
                                                [weak](int) { post(weak); });
    }
    void await_resume() {}

private:
    struct Shared {
        std::coroutine_handle<> handle;
        std::unique_ptr<ClockTimer> timer;
        QMetaObject::Connection connection;
    };
    static void post(std::weak_ptr<Shared> weak)
    {
        QMetaObject::invokeMethod(
            QCoreApplication::instance(),
            [weak] {
                const std::shared_ptr<Shared> shared = weak.lock();
                // The timer and the selection can both post before either call runs. The first
                // call takes the handle; the second stops here, so the coroutine is resumed once.
                if (!shared || !shared->handle)
                    return;
                QObject::disconnect(shared->connection);
                shared->timer.reset();
                // The handle is emptied before resuming, since the coroutine may run on and
                // destroy the awaiter during this call. The local shared pointer keeps the block
                // valid until it returns.
                std::exchange(shared->handle, {}).resume();
            },
            Qt::QueuedConnection);
    }

    int64_t m_ms;
    std::shared_ptr<Shared> m_shared;
};

} // namespace

// Sends the rename alone and leaves the light's record as it is. A missing bridge is reported
// before a missing light or an unusable id.
QCoro::Task<HueBridgeEditResult> renameZelvaneLightOnBridge(LightItemPtr light, QString newName)
{
    const std::optional<ActiveBridgeAccess> access = zelvaneActiveBridgeAccess();
    if (!access)
        co_return HueBridgeEditResult{false, kNotConnected};
    if (!light || !hueIsSafeResourceId(light->id))
        co_return HueBridgeEditResult{false, kRenameRefused};
    // The same path serves as the request address and as the start of the success key, so the
    // proof always concerns the light that was addressed.
    const QString resource = QStringLiteral("/lights/") + light->id;
    co_return co_await sendEdit(v1Url(*access, resource),
                                jsonRequest(QStringLiteral("PUT"), HueJson{{"name", newName.toStdString()}}),
                                namedStringSuccess(resource + QStringLiteral("/name")), kRenameRefused);
}

// Leaves the model alone; deleteLightFromMain does the removal and the undo around this call.
QCoro::Task<HueBridgeEditResult> deleteZelvaneLightOnBridge(LightItemPtr light)
{
    const std::optional<ActiveBridgeAccess> access = zelvaneActiveBridgeAccess();
    if (!access)
        co_return HueBridgeEditResult{false, kNotConnected};
    if (!light || !hueIsSafeResourceId(light->id))
        co_return HueBridgeEditResult{false, kDeleteRefused};
    co_return co_await deleteResource(*access, QStringLiteral("/lights/") + light->id);
}

QCoro::Task<HueGroupCreateResult> createHueGroupOnBridge(QString name, QStringList lightIds)
{
    const std::optional<ActiveBridgeAccess> access = zelvaneActiveBridgeAccess();
    if (!access)
        co_return HueGroupCreateResult{false, std::nullopt, kNotConnected};
    HueJson ids = HueJson::array();
    for (const QString &id : lightIds)
        ids.push_back(id.toStdString());
    const HueJson body{{"name", name.toStdString()}, {"type", "LightGroup"}, {"lights", ids}};
    // From here on the first field is true; it is false when there was no saved bridge. This
    // message stays for a failed request, an unreadable answer or one without a usable id.
    HueGroupCreateResult result{true, std::nullopt, QStringLiteral("Bridge indisponible")};
    std::optional<HueJson> answer;
    try {
        const HueHttpResponse response =
            co_await hueHttpRequest(v1Url(*access, QStringLiteral("/groups")), jsonRequest(QStringLiteral("POST"), body));
        answer = hueDecodeJson(response.body);
    } catch (...) {
        co_return result;
    }
    if (!answer || !answer->is_array())
        co_return result;
    for (const HueJson &entry : *answer) {
        if (!entry.is_object())
            continue;
        if (const HueJson *error = hueMember(entry, "error")) {
            result.message = errorDescription(*error).value_or(result.message);
            co_return result;
        }
        const HueJson *success = hueObjectMember(entry, "success");
        const HueJson *id = success ? hueMember(*success, "id") : nullptr;
        if (!id)
            continue;
        // The id goes into later request paths: only a plain one is taken.
        const QString text = id->is_string() ? QString::fromStdString(id->get<std::string>())
                             : id->is_number_integer() ? QString::number(id->get<int64_t>())
                                                       : QString();
        // The string "7" and the number 7 both arrive here as "7". If several success entries
        // carry a usable id, the last one is kept.
        if (hueIsSafeResourceId(text)) {
            result.id = text;
            result.message.clear();
        }
    }
    co_return result;
}

// The caller has to take the group out of its own list. A group without an id was not given one by
// the bridge, so there is nothing to address and it is refused.
QCoro::Task<HueBridgeEditResult> deleteHueGroupOnBridge(GroupItemPtr group)
{
    const std::optional<ActiveBridgeAccess> access = zelvaneActiveBridgeAccess();
    if (!access)
        co_return HueBridgeEditResult{false, kNotConnected};
    if (!group || !group->id || !hueIsSafeResourceId(*group->id))
        co_return HueBridgeEditResult{false, kDeleteRefused};
    co_return co_await deleteResource(*access, QStringLiteral("/groups/") + *group->id);
}

// Returns true just for a rename the bridge confirmed. An empty or unchanged name gives false as
// well, without a status text.
QCoro::Task<bool> renameLightFromMain(MainScreenState &state, LightItemPtr light, QString newName)
{
    newName = newName.trimmed();
    if (!light || newName.isEmpty() || newName == light->name)
        co_return false;
    if (!zelvaneActiveBridgeAccess()) {
        state.setStatusText(kNotConnected);
        co_return false;
    }
    // A record of another bridge's read must not send its id to this one.
    if (!holds(state.lights, light)) {
        state.setStatusText(kRenameRefused);
        co_return false;
    }
    // The screen can be destroyed while the request runs. This pointer then turns null, and it
    // must be tested before the state reference is used.
    QPointer<MainScreenState> alive(&state);
    const QString oldName = light->name;
    // The selection and the groups refer to the light by name, so the record, both of these and
    // the label change within one update; otherwise the selection would point at a name no light
    // bears.
    state.update([&] {
        light->name = newName;
        state.currentState.lightNames.rename(oldName, newName);
        renameFirstMember(state.groups, oldName, newName);
        state.currentTargetLabel = state.currentState.lightLabel();
    });
    const HueBridgeEditResult result = co_await renameZelvaneLightOnBridge(light, newName);
    // Without a screen there is nothing to undo or announce, but the caller still learns the
    // bridge's verdict.
    if (!alive || !state.mounted())
        co_return result.confirmed;
    if (result.confirmed) {
        state.noteBridgeAnswered();
        state.setStatusText(QStringLiteral("Lampe renommée ?"));
        co_return true;
    }
    state.update([&] {
        // The record goes back only while it still bears the name given here, so a different name
        // set during the request is kept.
        if (light->name == newName)
            light->name = oldName;
        state.currentState.lightNames.rename(newName, oldName);
        renameFirstMember(state.groups, newName, oldName);
        state.currentTargetLabel = state.currentState.lightLabel();
        state.status.statusText = kRenameRefused;
    });
    co_return false;
}

// Asks through confirm when one is given, removes the light from the model, then sends the
// deletion. An empty confirm means the removal starts without a question.
QCoro::Task<bool> deleteLightFromMain(MainScreenState &state, LightItemPtr light, HueConfirmLightDelete confirm)
{
    if (!light)
        co_return false;
    if (!zelvaneActiveBridgeAccess()) {
        state.setStatusText(kNotConnected);
        co_return false;
    }
    if (!holds(state.lights, light)) {
        state.setStatusText(kDeleteRefused);
        co_return false;
    }
    QPointer<MainScreenState> alive(&state);
    // Taken before the question, and compared both after it and in the undo, so a change of bridge
    // at either moment is noticed.
    const int selection = zelvaneBridgeSelectionRevision().value();
    if (confirm) {
        // The state may be gone when the answer comes, so alive is tested before anything is read
        // through the reference.
        const bool confirmed = co_await confirm(light);
        if (!alive || !confirmed)
            co_return false;
        // The dialog stayed open while anything could happen.
        if (!state.mounted() || zelvaneBridgeSelectionRevision().value() != selection || !zelvaneActiveBridgeAccess()
            || !holds(state.lights, light))
            co_return false;
    }

    // What the removal takes away, to put back that one light on a refusal.
    const QString name = light->name;
    // The position is taken after the question, because the list may have changed while it was
    // open, and before the erase. The checks above ensure the light is in the list.
    const auto lightIndex = std::find(state.lights.begin(), state.lights.end(), light) - state.lights.begin();
    std::vector<std::pair<GroupItemPtr, qsizetype>> memberships;
    const bool wasTargeted = state.currentState.lightNames.contains(name);
    state.update([&] {
        for (const GroupItemPtr &group : state.groups) {
            const qsizetype index = group->lightNames.indexOf(name);
            if (index < 0)
                continue;
            // The position is noted before the entry goes: removing B from [A, B, C] stores 1 and
            // leaves [A, C], and inserting at 1 restores the order. Holding the group pointer
            // keeps that record valid even if the list is replaced.
            memberships.emplace_back(group, index);
            group->lightNames.removeAt(index);
        }
        std::erase(state.lights, light);
        state.currentState.lightNames.remove(name);
        state.currentTargetLabel = state.currentState.lightLabel();
    });

    const HueBridgeEditResult result = co_await deleteZelvaneLightOnBridge(light);
    if (!alive || !state.mounted())
        co_return result.confirmed;
    if (result.confirmed) {
        state.noteBridgeAnswered();
        state.setStatusText(QStringLiteral("Lampe supprimée ?"));
        co_return true;
    }
    state.update([&] {
        // The lists may have been read again meanwhile (the bridge kept the
        // light, so a new read holds it already), or belong to another
        // bridge now: only this light goes back, and only where it is
        // missing from the lists it was taken from.
        const bool sameBridge = zelvaneBridgeSelectionRevision().value() == selection;
        // The comparison is by id because a new read may hold the same light in another record,
        // which a pointer comparison would miss and so list the light twice.
        const bool listed = std::any_of(state.lights.begin(), state.lights.end(),
                                        [&](const LightItemPtr &other) { return other->id == light->id; });
        if (sameBridge && !listed) {
            // The list may have become shorter: a light taken from position 4 goes to the end,
            // position 2, when two lights are left.
            const auto at = std::min<std::ptrdiff_t>(lightIndex, std::ptrdiff_t(state.lights.size()));
            state.lights.insert(state.lights.begin() + at, light);
            // A group that is no longer in the list gets nothing back, and the member position is
            // limited to the current length in the same way.
            for (const auto &[group, index] : memberships)
                if (std::find(state.groups.begin(), state.groups.end(), group) != state.groups.end())
                    group->lightNames.insert(std::min(index, group->lightNames.size()), name);
        }
        // This does not depend on listed: even when a new read already brought the light back, the
        // removal had taken its name out of the selection.
        if (sameBridge && wasTargeted)
            state.currentState.lightNames.insert(name);
        state.currentTargetLabel = state.currentState.lightLabel();
        state.status.statusText = kDeleteRefused;
    });
    co_return false;
}

// Unlike renameLightFromMain, this does not trim or refuse an empty name, and an unchanged name
// counts as success. The caller has to pass a name fit for use.
QCoro::Task<bool> renameHueGroup(MainScreenState &state, GroupItemPtr group, QString newName)
{
    if (!group)
        co_return false;
    const QString oldName = group->name;
    if (newName == oldName)
        co_return true;
    const std::optional<ActiveBridgeAccess> access = zelvaneActiveBridgeAccess();
    // Only a group with an id needs the bridge; one without an id is renamed in the model alone.
    if (group->id && !access) {
        state.setStatusText(kNotConnected);
        co_return false;
    }
    // Serves both directions, the rename and its undo, and has to run inside an update. The
    // selected names change before the sync and the label, which are taken from the current state.
    // The group's own name changes only if it is still the one expected.
    auto applyName = [&state, group](const QString &from, const QString &to) {
        if (group->name == from)
            group->name = to;
        state.currentState.groupNames.rename(from, to);
        state.syncLegacyHomeTargetFromCurrentState();
        state.currentTargetLabel = state.currentState.lightLabel();
    };
    state.update([&] { applyName(oldName, newName); });
    if (!group->id)
        co_return true;

    QPointer<MainScreenState> alive(&state);
    // An id that cannot go into a path sends no request; this initial refusal then leads to the
    // undo below.
    HueBridgeEditResult result{false, kRenameRefused};
    if (hueIsSafeResourceId(*group->id)) {
        const QString resource = QStringLiteral("/groups/") + *group->id;
        result = co_await sendEdit(v1Url(*access, resource),
                                   jsonRequest(QStringLiteral("PUT"), HueJson{{"name", newName.toStdString()}}),
                                   namedStringSuccess(resource + QStringLiteral("/name")), kRenameRefused);
    }
    if (!alive || !state.mounted())
        co_return result.confirmed;
    if (result.confirmed) {
        state.noteBridgeAnswered();
        state.setStatusText(QStringLiteral("Groupe renommé ?"));
        co_return true;
    }
    state.update([&] {
        applyName(newName, oldName);
        state.status.statusText = kRenameRefused;
    });
    co_return false;
}

// Adds an empty group to the model without any request. A blank name or one already taken gives a
// null pointer, so callers must test the result; the comparison is exact, so "Salon" and "salon"
// can both exist.
GroupItemPtr createHueGroup(MainScreenState &state, QString name)
{
    name = name.trimmed();
    if (name.isEmpty())
        return {};
    if (std::any_of(state.groups.begin(), state.groups.end(), [&](const GroupItemPtr &g) { return g->name == name; }))
        return {};
    auto group = std::make_shared<GroupItem>(name, true, QStringList{});
    state.update([&] {
        state.groups.push_back(group);
        state.status.statusText = QStringLiteral("Groupe créé localement");
    });
    return group;
}

QCoro::Task<> searchHueNewLight(MainScreenState &state)
{
    // The same flag is raised below for the whole search, so a second call made meanwhile ends
    // here.
    if (state.connection.bridgeBusy)
        co_return;
    const std::optional<ActiveBridgeAccess> access = zelvaneActiveBridgeAccess();
    if (!access) {
        state.setStatusText(QStringLiteral("Bridge non connecte"));
        co_return;
    }
    QPointer<MainScreenState> alive(&state);
    // The search belongs to the bridge chosen now: lights of another one are
    // not "new".
    const int selection = zelvaneBridgeSelectionRevision().value();
    // The access is compared as well as the revision, so a changed address or key also ends the
    // search. It reads only global state and the copies taken here, not the screen.
    auto moved = [&] {
        return zelvaneBridgeSelectionRevision().value() != selection || zelvaneActiveBridgeAccess() != access;
    };
    auto gone = [&] { return !alive || !state.mounted(); };

    // Ids are remembered, not records, because the reads during the search may replace the records
    // and names can change.
    QSet<QString> known;
    for (const LightItemPtr &light : state.lights)
        known.insert(light->id);
    state.update([&] {
        // From here each path that leaves the screen in place must reach the reset at the end, or
        // later searches would be turned away. The early returns below are taken only when the
        // screen is gone.
        state.connection.bridgeBusy = true;
        state.status.statusText = QStringLiteral("Recherche de nouvelle lampe...");
    });

    bool bridgeMoved = false;
    try {
        // A POST to "/lights" with an empty object starts the bridge's own search. It runs on
        // after the answer, which is why the list is read repeatedly below.
        const HueHttpResponse started =
            co_await hueHttpRequest(v1Url(*access, QStringLiteral("/lights")),
                                    jsonRequest(QStringLiteral("POST"), HueJson::object()));
        if (gone())
            co_return;
        const std::optional<HueJson> answer = hueDecodeJson(started.body);
        const bool refused = !answer || !answer->is_array()
                             || std::any_of(answer->begin(), answer->end(), [](const HueJson &entry) {
                                    return entry.is_object() && entry.contains("error");
                                });
        // Thrown to the handler below, so that a refusal and a failed request share one message
        // and both reach the reset of the flag.
        if (refused)
            throw HueFormatError(QStringLiteral("Recherche refusée"));

        bool found = false;
        // A round is a pause followed by a read. Both suspend, so the screen and the bridge are
        // checked again after each of them before the state is touched.
        for (int attempt = 1; attempt <= kSearchAttempts && !found; ++attempt) {
            if (gone())
                co_return;
            // The assignment is intended: it records why the loop ended, which decides the final
            // message and the reload after it.
            if ((bridgeMoved = moved()))
                break;
            state.setStatusText(QStringLiteral("Recherche en cours... synchronisation ") + QString::number(attempt)
                                + QStringLiteral("/6"));
            co_await PauseUnlessBridgeMoves(kSearchPauseMs);
            if (gone())
                co_return;
            if ((bridgeMoved = moved()))
                break;
            const bool read = co_await state.bridgeLink().readHueLightsQuietly(access->address, access->key);
            if (gone())
                co_return;
            if ((bridgeMoved = moved()))
                break;
            // A failed read uses up its attempt and the search goes on; one missed answer does not
            // end it.
            if (!read)
                continue;
            // The first light whose id was not known at the start ends the search. With known ids
            // 1 and 2 and a list of 1, 2, 5 and 6, light 5 is named and 6 is merely listed.
            for (const LightItemPtr &light : state.lights) {
                if (!known.contains(light->id)) {
                    state.setStatusText(QStringLiteral("Nouvelle lampe trouvee : ") + light->name);
                    found = true;
                    break;
                }
            }
        }
        // After a change of bridge no closing text is written, since the count would describe a
        // search that no longer concerns the chosen bridge.
        if (!found && !bridgeMoved)
            state.setStatusText(QStringLiteral("Synchronisation terminee - ") + QString::number(state.lights.size())
                                + QStringLiteral(" lampe(s)"));
    } catch (...) {
        if (gone())
            co_return;
        // The exception may have skipped the checks in the loop, so the bridge is compared again
        // here.
        bridgeMoved = moved();
        if (!bridgeMoved)
            state.setStatusText(QStringLiteral("Recherche lampe impossible"));
    }
    if (gone())
        co_return;
    // The flag must be down before the reload below starts, because a reconnect does nothing while
    // a search is marked as running.
    state.connection.update([&] { state.connection.bridgeBusy = false; });
    // The new bridge's reconnect found the search running and did nothing.
    if (bridgeMoved)
        zelvaneSpawn(state.bridgeLink().loadHueLightsIntoOriginalLayout(), "reconnexion Hue");
}
