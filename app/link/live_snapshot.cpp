/*
 * Reads the bridge's lights and groups and brings them into the program's shared records. Two
 * requests started together fetch them, through CLIP v2 where allowed and otherwise, or on
 * failure, through CLIP v1. Both routes end in the same CLIP v1 shaped JSON keyed by v1 id, so
 * applying a snapshot handles a single form. Lights are applied before groups, because a group's
 * member names and on state are worked out from the lights' new values.
 */
#include "link/live_snapshot.h"

#include "base/json_depth.h"
#include "link/light_capabilities.h"
#include "link/color_conversions.h"

#include <algorithm>
#include <exception>

namespace {

// The CLIP v1 id of a CLIP v2 object: from its "id_v1" ("/<kind>/<id>"), else
// the first v1 id the map gives for its "id".
std::optional<QString> v1IdOf(const HueJson &object, const char *kind, const HueIdMap &ids)
{
    // With kind "lights", "/lights/12" gives "12". Another kind, an empty rest or a further slash,
    // as in "/lights/12/x", falls through to the map.
    if (const auto idV1 = hueStringMember(object, "id_v1")) {
        const QString prefix = QLatin1Char('/') + QLatin1String(kind) + QLatin1Char('/');
        if (idV1->startsWith(prefix)) {
            const QString rest = idV1->mid(prefix.size());
            if (!rest.isEmpty() && !rest.contains(QLatin1Char('/')))
                return rest;
        }
    }
    if (const auto id = hueStringMember(object, "id")) {
        // The map is keyed by v1 id, so the v2 id has to be searched for among the values.
        for (const auto &[v1, v2] : ids)
            if (v2 == *id)
                return v1;
    }
    return std::nullopt;
}

// Null when "data" is not an array or when "errors" has entries, even if data came along with
// them: a partial answer is not used. An absent or empty "errors" passes.
const HueJson *usableV2Data(const HueJson &answer)
{
    const HueJson *data = hueArrayMember(answer, "data");
    if (!data)
        return nullptr;
    if (const HueJson *errors = hueArrayMember(answer, "errors"); errors && !errors->empty())
        return nullptr;
    return data;
}

// Awaits a task and keeps its outcome, so that two requests started together
// are both waited for even when the first fails.
template <typename T> struct Outcome {
    std::optional<T> value;
    std::exception_ptr error;
};
// The task is taken by value, so this coroutine owns it while suspended. A failure is stored and
// not thrown, which leaves the caller free to rethrow or drop it.
template <typename T> QCoro::Task<Outcome<T>> settle(QCoro::Task<T> task)
{
    Outcome<T> outcome;
    try {
        outcome.value.emplace(co_await std::move(task));
    } catch (...) {
        outcome.error = std::current_exception();
    }
    co_return outcome;
}

bool renameIn(QStringList &names, const QString &from, const QString &to)
{
    bool changed = false;
    for (QString &name : names) {
        if (name == from) {
            name = to;
            changed = true;
        }
    }
    return changed;
}

} // namespace

// Strict for lights, lenient for groups: a light without a v1 id voids the whole snapshot, whereas
// a group that lacks its id or its on state is just left out.
std::optional<HueBridgeLiveSnapshot> HueBridgeLiveSnapshot::fromV2(const HueJson &lightAnswer,
                                                                   const HueJson &groupAnswer, const HueIdMap &groupIds,
                                                                   const HueIdMap &lightIds)
{
    const HueJson *lightData = usableV2Data(lightAnswer);
    const HueJson *groupData = usableV2Data(groupAnswer);
    if (!lightData || !groupData)
        return std::nullopt;

    HueBridgeLiveSnapshot snapshot;
    ZelvaneJsonObjectWriter lights(snapshot.lights);
    ZelvaneJsonObjectWriter groups(snapshot.groups);
    for (const HueJson &light : *lightData) {
        if (!light.is_object())
            continue;
        const auto v1Id = v1IdOf(light, "lights", lightIds);
        if (!v1Id)
            return std::nullopt; // one light we cannot place: the whole read goes through CLIP v1
        HueJson state = HueJson::object();
        if (const HueJson *power = hueObjectMember(light, "on")) {
            if (const auto on = hueBoolMember(*power, "on"))
                state["on"] = *on;
        }
        if (const HueJson *dimming = hueObjectMember(light, "dimming")) {
            // Percent becomes the 0..254 scale: 50 gives 127 and 100 gives 254. A very low 0.1
            // gives 0, which `applyTo` later raises to 1.
            if (const auto brightness = hueNumberMember(*dimming, "brightness"))
                state["bri"] = std::clamp(hueRoundToInt(*brightness * 254.0 / 100.0), 0, 254);
        }
        if (const HueJson *color = hueObjectMember(light, "color")) {
            if (const HueJson *xy = hueObjectMember(*color, "xy")) {
                const auto x = hueNumberMember(*xy, "x");
                const auto y = hueNumberMember(*xy, "y");
                if (x && y) {
                    state["xy"] = {*x, *y};
                    state["colormode"] = "xy";
                }
            }
        }
        // Handled after the colour on purpose: when both are present and the mirek is valid, "ct"
        // replaces "xy" as the colour mode, while the xy values stay in the state.
        if (const HueJson *temperature = hueObjectMember(light, "color_temperature")) {
            const auto mirek = hueNumberMember(*temperature, "mirek");
            // A missing "mirek_valid" compares unequal to true, so the temperature is then
            // ignored.
            if (hueBoolMember(*temperature, "mirek_valid") == true && mirek) {
                state["ct"] = (*temperature)["mirek"];
                state["colormode"] = "ct";
            }
        }
        HueJson object = HueJson::object();
        if (const HueJson *metadata = hueObjectMember(light, "metadata")) {
            // Without a text name the member is left out, and `applyTo` keeps the name the record
            // has.
            if (const HueJson *name = hueMember(*metadata, "name"); name && name->is_string())
                object["name"] = *name;
        }
        object["state"] = std::move(state);
        lights[v1Id->toStdString()] = std::move(object);
    }
    for (const HueJson &group : *groupData) {
        if (!group.is_object())
            continue;
        const auto v1Id = v1IdOf(group, "groups", groupIds);
        const HueJson *on = hueObjectMember(group, "on");
        const auto anyOn = on ? hueBoolMember(*on, "on") : std::nullopt;
        if (!v1Id || !anyOn)
            continue;
        // The nested pairs build {"state": {"any_on": true}}. No "name" or "lights" is written, so
        // `applyTo` leaves the group's name and member list as they are.
        groups[v1Id->toStdString()] = {{"state", {{"any_on", *anyOn}}}};
    }
    return snapshot;
}

namespace {
// The CLIP v1 snapshot of two decoded answers; throws HueFormatError.
HueBridgeLiveSnapshot v1Snapshot(std::optional<HueJson> lights, std::optional<HueJson> groups)
{
    // CLIP v1 reports errors as an array, which fails the object test; an object with an "error"
    // member is refused too.
    auto collection = [](const std::optional<HueJson> &value) {
        return value && value->is_object() && !value->contains("error");
    };
    if (!collection(lights) || !collection(groups))
        throw HueFormatError(QStringLiteral("État Hue invalide"));
    HueBridgeLiveSnapshot snapshot;
    snapshot.lights = std::move(*lights);
    snapshot.groups = std::move(*groups);
    return snapshot;
}
} // namespace

// Decodes both texts on the calling thread, unlike `read`, which may hand long ones to a worker.
HueBridgeLiveSnapshot HueBridgeLiveSnapshot::fromV1(const QString &lightsAnswer, const QString &groupsAnswer)
{
    return v1Snapshot(hueDecodeJson(lightsAnswer), hueDecodeJson(groupsAnswer));
}

// The maps and readers are taken by value so that they live in the coroutine frame across each
// suspension.
QCoro::Task<HueBridgeLiveSnapshot> HueBridgeLiveSnapshot::read(HueIdMap groupIds, HueIdMap lightIds, bool v1Only,
                                                               V1Reader v1Reader, V2Reader v2Reader)
{
    if (!v1Only && v2Reader) {
        // QCoro tasks start running when called, so both requests are under way before the first
        // await.
        auto lightTask = settle(v2Reader(QStringLiteral("/light")));
        auto groupTask = settle(v2Reader(QStringLiteral("/grouped_light")));
        const Outcome<HueJson> lightAnswer = co_await std::move(lightTask);
        const Outcome<HueJson> groupAnswer = co_await std::move(groupTask);
        // Any failure of the CLIP v2 read (unreachable, HTTP error, cancelled,
        // unexpected shape) falls back to CLIP v1.
        if (lightAnswer.value && groupAnswer.value) {
            if (auto snapshot = fromV2(*lightAnswer.value, *groupAnswer.value, groupIds, lightIds))
                co_return std::move(*snapshot);
        }
    }
    auto lightsTask = settle(v1Reader(QStringLiteral("/lights")));
    auto groupsTask = settle(v1Reader(QStringLiteral("/groups")));
    const Outcome<QString> lights = co_await std::move(lightsTask);
    const Outcome<QString> groups = co_await std::move(groupsTask);
    // Both requests have ended by now. If both failed, the lights' error is the one thrown and the
    // groups' error is dropped.
    if (lights.error)
        std::rethrow_exception(lights.error);
    if (groups.error)
        std::rethrow_exception(groups.error);
    // The rethrows above guarantee that both values are set. Text that does not decode gives none,
    // which `v1Snapshot` turns into a HueFormatError.
    std::optional<HueJson> lightsAnswer = co_await hueDecodeJsonOffLoop(*lights.value);
    std::optional<HueJson> groupsAnswer = co_await hueDecodeJsonOffLoop(*groups.value);
    co_return v1Snapshot(std::move(lightsAnswer), std::move(groupsAnswer));
}

// Changes the shared records in place and returns whether a compared field differs afterwards.
// Records that the snapshot does not mention keep their light values.
bool HueBridgeLiveSnapshot::applyTo(const LightList &lightRecords, const GroupList &groupRecords,
                                    HueCurrentState &currentState) const
{
    bool changed = false;
    const ZelvaneJsonMemberIndex lightEntries(lights);
    const ZelvaneJsonMemberIndex groupEntries(groups);
    auto objectEntry = [](const ZelvaneJsonMemberIndex &entries, const QString &id) -> const HueJson * {
        const HueJson *entry = entries.find(id.toStdString());
        return entry && entry->is_object() ? entry : nullptr;
    };
    for (const LightItemPtr &light : lightRecords) {
        const HueJson *entry = objectEntry(lightEntries, light->id);
        const HueJson *state = entry ? hueObjectMember(*entry, "state") : nullptr;
        if (!state)
            continue;
        // A full copy, compared with the record once the updates are done.
        const LightItem before = *light;

        if (const auto name = hueStringMember(*entry, "name"); name && !name->isEmpty() && *name != light->name) {
            // Groups refer to their lights by name, so the name table and the member lists are
            // changed while `light->name` still holds the old name; assigning it first would leave
            // nothing to match.
            currentState.lightNames.rename(light->name, *name);
            for (const GroupItemPtr &group : groupRecords)
                renameIn(group->lightNames, light->name, *name);
            light->name = *name;
        }
        if (const auto on = hueBoolMember(*state, "on"))
            light->on = *on;
        if (const auto bri = hueNumberMember(*state, "bri")) {
            // The record's range starts at 1, so a 0 is raised to 1, about 0.39 percent; 127 gives
            // 50 percent. The on state is not touched here.
            light->bri = std::clamp(hueRoundToInt(*bri), 1, 254);
            light->brightness = *light->bri / 254.0 * 100.0;
        }
        const HueJson *xy = hueArrayMember(*state, "xy");
        if (xy && xy->size() >= 2) {
            const auto x = hueNumber((*xy)[0]);
            const auto y = hueNumber((*xy)[1]);
            // Both coordinates are taken or neither, so the pair never mixes an old value with a
            // new one.
            if (x && y) {
                light->x = *x;
                light->y = *y;
            }
        }
        if (const auto mode = hueStringMember(*state, "colormode"))
            light->colorMode = *mode;
        const auto ct = hueNumberMember(*state, "ct");
        if (ct) {
            light->ct = hueRoundToInt(*ct);
            // The warmth is placed between the limits already in the record; the snapshot does not
            // update those.
            light->warmth = zelvaneWarmthFromCt(light->ct, light->minCt, light->maxCt);
        }
        // Without colour data the old display colour is kept. An entry built from CLIP v2 has no
        // "type", so if its state yields no colour the result is the warm white default.
        if (xy || ct || hueNumberMember(*state, "hue"))
            light->color = zelvaneColorFromHueLight(*entry);

        // Exact comparison of the doubles works because the same bridge values go through the same
        // arithmetic and give the same result.
        if (light->name != before.name || light->on != before.on || light->brightness != before.brightness
            || light->color != before.color || light->x != before.x || light->y != before.y || light->ct != before.ct
            || light->colorMode != before.colorMode)
            changed = true;
    }

    // Built after the light loop so that the member lists below receive the new names.
    std::map<QString, QString> nameById;
    for (const LightItemPtr &light : lightRecords)
        nameById[light->id] = light->name;

    for (const GroupItemPtr &group : groupRecords) {
        const QString nameBefore = group->name;
        const bool anyOnBefore = group->anyOn;
        // Already holds names renamed by the light loop; such a rename was counted there as a
        // change of the light.
        const QStringList membersBefore = group->lightNames;

        // A group without an id or entry skips the bridge's data, but its on state is still
        // computed from its members.
        const HueJson *entry = group->id ? objectEntry(groupEntries, *group->id) : nullptr;
        if (entry) {
            if (const auto name = hueStringMember(*entry, "name"); name && !name->isEmpty() && *name != group->name) {
                currentState.groupNames.rename(group->name, *name);
                group->name = *name;
            }
            // The bridge's list replaces the old one whole. Ids with no light record are dropped,
            // and an empty array empties the group.
            if (const HueJson *members = hueArrayMember(*entry, "lights")) {
                QStringList names;
                for (const HueJson &id : *members) {
                    if (!id.is_string())
                        continue;
                    const auto found = nameById.find(QString::fromStdString(id.get<std::string>()));
                    if (found != nameById.end())
                        names.append(found->second);
                }
                group->lightNames = names;
            }
        }
        bool anyMember = false, someOn = false;
        for (const LightItemPtr &light : lightRecords) {
            if (group->lightNames.contains(light->name)) {
                anyMember = true;
                someOn = someOn || light->on;
            }
        }
        // With no known member there is nothing to compute from, so the earlier flag stays unless
        // the bridge gives one below.
        if (anyMember)
            group->anyOn = someOn;
        if (entry) {
            const HueJson *state = hueObjectMember(*entry, "state");
            if (const auto anyOn = state ? hueBoolMember(*state, "any_on") : std::nullopt)
                group->anyOn = *anyOn; // the bridge's word wins over the computation
        }
        if (group->name != nameBefore || group->anyOn != anyOnBefore || group->lightNames != membersBefore)
            changed = true;
    }
    return changed;
}
