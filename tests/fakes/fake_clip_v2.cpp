/*
 * Serves a CLIP v2 view of the v1 lights and groups that the bridge holds. The constructor
 * registers a route, and handle() checks availability, key and path before it reads or writes
 * anything. A GET rebuilds the list with resources() and filters it; a PUT goes to put(), which
 * writes into the bridge's own v1 light state, so the next GET shows the change. Ids are hashes
 * that can't be turned back, so put() computes the id of each candidate and compares. Scenes,
 * buttons and the list of recalls are kept here, not in the bridge.
 */
#include "fakes/fake_clip_v2.h"

#include <QUuid>
#include <algorithm>
#include <cmath>

using ordered_json = nlohmann::ordered_json;

namespace {

// No Content-Type is set here, so the server adds its JSON default. The fields are written in the
// order they were added, which ordered_json keeps.
FakeResponse answer(int status, const ordered_json &body)
{
    FakeResponse response;
    response.status = status;
    response.body = QByteArray::fromStdString(body.dump());
    return response;
}

// Errors have the same shape as successes, with "data" present but empty, so a client can parse
// both alike.
FakeResponse failure(int status, const std::string &description)
{
    return answer(status, {{"errors", ordered_json::array({{{"description", description}}})},
                           {"data", ordered_json::array()}});
}

std::string s(const QString &text) { return text.toStdString(); }

} // namespace

FakeClipV2::FakeClipV2(FakeBridge &bridge) : m_bridge(bridge)
{
    // The route takes any method and each path that starts with "/clip/v2/". The callback holds
    // this object's address, so the object must live as long as the bridge can still call the
    // route.
    bridge.route("*", QStringLiteral("/clip/v2/*"), [this](const FakeRequest &request) { return handle(request); });
}

// A version 5 UUID is a hash of the namespace and the name, so equal inputs give equal ids in
// every run. The kind is part of the name because v1 numbers repeat between types: light "1" and
// group "1" must not share an id.
QString FakeClipV2::uuid(const QString &kind, const QString &v1Id) const
{
    static const QUuid space(QStringLiteral("{6ba7b811-9dad-11d1-80b4-00c04fd430c8}"));
    return QUuid::createUuidV5(space, m_bridge.bridgeId() + QLatin1Char('/') + kind + QLatin1Char('/') + v1Id)
        .toString(QUuid::WithoutBraces);
}

QString FakeClipV2::lightId(const QString &v1Id) const { return uuid(QStringLiteral("light"), v1Id); }
QString FakeClipV2::groupedLightId(const QString &v1GroupId) const
{
    return uuid(QStringLiteral("grouped_light"), v1GroupId);
}
// Zones use the "room" kind too, so a group keeps its id whichever of the two types it has.
QString FakeClipV2::roomId(const QString &v1GroupId) const { return uuid(QStringLiteral("room"), v1GroupId); }
QString FakeClipV2::sceneId(const QString &v1SceneId) const { return uuid(QStringLiteral("scene"), v1SceneId); }

// A v1 id used before replaces the earlier scene. The group is stored by id only and looked up at
// each listing, so it may be added to the bridge later.
void FakeClipV2::addScene(const QString &v1Id, const QString &name, const QString &v1GroupId)
{
    m_scenes[s(v1Id)] = {{"name", s(name)}, {"group", s(v1GroupId)}};
}

// Decides which v1 groups show in CLIP v2. Callers take an empty result as "not shown"; the match
// is exact, so "Room" counts and "room" does not.
QString FakeClipV2::roomType(const QString &v1GroupId) const
{
    const ordered_json &groups = m_bridge.groups();
    // operator[] on a const JSON object requires the key to exist, so this check must come first.
    if (!groups.contains(s(v1GroupId)))
        return {};
    const std::string type = groups[s(v1GroupId)].value("type", "");
    if (type == "Room")
        return QStringLiteral("room");
    if (type == "Zone")
        return QStringLiteral("zone");
    return {};
}

// Builds lights, then rooms and zones, then grouped lights, then scenes, then buttons. The owner
// and child ids of "device" and "bridge_home" are links only: no entries are built for them here.
ordered_json FakeClipV2::resources() const
{
    ordered_json data = ordered_json::array();
    const ordered_json &lights = m_bridge.lights();
    const ordered_json &groups = m_bridge.groups();
    for (auto it = lights.begin(); it != lights.end(); ++it) {
        const QString v1 = QString::fromStdString(it.key());
        const ordered_json &state = it.value()["state"];
        const bool ctMode = state.value("colormode", "") == "ct";
        // The v1 brightness of 1 to 254 becomes a percentage: 127 gives 50 and 254 gives 100. A
        // light without "bri" counts as full.
        ordered_json light = {{"id", s(lightId(v1))},
                              {"id_v1", "/lights/" + it.key()},
                              {"owner", {{"rid", s(uuid(QStringLiteral("device"), v1))}, {"rtype", "device"}}},
                              {"metadata", {{"name", it.value().value("name", "")}, {"archetype", "sultan_bulb"}}},
                              {"on", {{"on", state.value("on", false)}}},
                              {"dimming", {{"brightness", state.value("bri", 254) / 254.0 * 100.0}}}};
        // In another colour mode the stored "ct" is stale, so "mirek" is null and "mirek_valid"
        // false. A light without "ct" gets no "color_temperature" at all.
        if (state.contains("ct"))
            light["color_temperature"] = {{"mirek", ctMode ? state["ct"] : ordered_json()}, {"mirek_valid", ctMode}};
        // Both coordinates are read by index below, so anything but a pair is left out.
        if (state.contains("xy") && state["xy"].is_array() && state["xy"].size() == 2)
            light["color"] = {{"xy", {{"x", state["xy"][0]}, {"y", state["xy"][1]}}}};
        light["type"] = "light";
        data.push_back(light);
    }
    // True as soon as one member is on; an empty list gives false. Members that name no known
    // light are skipped, since the const lookup needs an existing key.
    auto anyOn = [&](const ordered_json &members) {
        for (const auto &member : members)
            if (member.is_string() && lights.contains(member.get<std::string>())
                && lights[member.get<std::string>()]["state"].value("on", false))
                return true;
        return false;
    };
    // Group "0" stands for all lights. Its members are put in the same form as a v1 group's
    // "lights", so that groupedLight() can treat both alike.
    ordered_json allIds = ordered_json::array();
    for (auto it = lights.begin(); it != lights.end(); ++it)
        allIds.push_back(it.key());
    for (auto it = groups.begin(); it != groups.end(); ++it) {
        const QString v1 = QString::fromStdString(it.key());
        const QString type = roomType(v1);
        if (type.isEmpty())
            continue;
        ordered_json children = ordered_json::array();
        // A child's rid is computed as the light's owner rid is above, which is how a client gets
        // from a room to its lights. Each room or zone needs a "lights" array of strings.
        for (const auto &member : it.value()["lights"])
            children.push_back({{"rid", s(uuid(QStringLiteral("device"), QString::fromStdString(member.get<std::string>())))},
                                {"rtype", "device"}});
        data.push_back({{"id", s(roomId(v1))},
                        {"id_v1", "/groups/" + it.key()},
                        {"children", children},
                        {"services", ordered_json::array({{{"rid", s(groupedLightId(v1))}, {"rtype", "grouped_light"}}})},
                        {"metadata", {{"name", it.value().value("name", "")}, {"archetype", "living_room"}}},
                        {"type", s(type)}});
    }
    auto groupedLight = [&](const QString &v1, const ordered_json &owner, const ordered_json &members) {
        ordered_json entry = {{"id", s(groupedLightId(v1))}};
        // The all-lights entry keeps its "id_v1" whatever the setting, which affects rooms and
        // zones only.
        if (m_groupedLightIdV1 || v1 == QStringLiteral("0"))
            entry["id_v1"] = "/groups/" + s(v1);
        entry["owner"] = owner;
        entry["on"] = {{"on", anyOn(members)}};
        entry["type"] = "grouped_light";
        return entry;
    };
    data.push_back(groupedLight(QStringLiteral("0"),
                                {{"rid", s(uuid(QStringLiteral("bridge_home"), QStringLiteral("0")))},
                                 {"rtype", "bridge_home"}},
                                allIds));
    // A second pass over the groups, so that the grouped lights follow all rooms and zones in the
    // list.
    for (auto it = groups.begin(); it != groups.end(); ++it) {
        const QString v1 = QString::fromStdString(it.key());
        const QString type = roomType(v1);
        if (!type.isEmpty())
            data.push_back(groupedLight(v1, {{"rid", s(roomId(v1))}, {"rtype", s(type)}}, it.value()["lights"]));
    }
    for (auto it = m_scenes.begin(); it != m_scenes.end(); ++it) {
        const QString group = QString::fromStdString(it.value()["group"].get<std::string>());
        data.push_back({{"id", s(sceneId(QString::fromStdString(it.key())))},
                        {"id_v1", "/scenes/" + it.key()},
                        {"group", {{"rid", s(roomId(group))}, {"rtype", s(roomType(group))}}},
                        {"metadata", {{"name", it.value()["name"]}}},
                        {"type", "scene"}});
    }
    // Added as given, with no checks. Each button needs a "type" and an "id", because the filter
    // in handle() reads both.
    for (const auto &button : m_buttons)
        data.push_back(button);
    return data;
}

FakeResponse FakeClipV2::handle(const FakeRequest &request)
{
    // Comes before the key check, so a bridge without CLIP v2 answers 404 even to a request
    // without a key.
    if (!m_available)
        return answer(404, ordered_json::object());
    const QString key = QString::fromUtf8(request.header("hue-application-key"));
    if (key.isEmpty() || !m_bridge.hasUser(key))
        return failure(403, "unauthorized user");
    // Empty parts are dropped, so a trailing slash makes no difference.
    // "/clip/v2/resource/light/X" gives five parts, with the type at 3 and the id at 4.
    const QStringList parts = request.path.split(QLatin1Char('/'), Qt::SkipEmptyParts); // clip v2 resource [type [id]]
    if (parts.size() < 3 || parts[2] != QStringLiteral("resource") || parts.size() > 5)
        return failure(404, "Not Found");
    // value() gives an empty string for an absent part, which the filters below take as "any".
    const QString type = parts.value(3), id = parts.value(4);

    if (request.method == "GET") {
        ordered_json data = ordered_json::array();
        for (const auto &resource : resources())
            if ((type.isEmpty() || resource["type"] == s(type)) && (id.isEmpty() || resource["id"] == s(id)))
                data.push_back(resource);
        // Only an unknown id is an error; a type without resources gives 200 with an empty list.
        if (!id.isEmpty() && data.empty())
            return failure(404, "Not Found");
        return answer(200, {{"errors", ordered_json::array()}, {"data", data}});
    }
    if (request.method == "PUT" && !id.isEmpty()) {
        // With exceptions off, bad JSON gives a discarded value. That is not an object, so it ends
        // in the same 400 as a valid array or number.
        const ordered_json body =
            ordered_json::parse(request.body.constBegin(), request.body.constEnd(), nullptr, false);
        if (!body.is_object())
            return failure(400, "Parsing error");
        return put(type, id, body);
    }
    return failure(405, "Method Not Allowed");
}

// Collects the v1 lights that the id stands for, checks the mirek value, then writes each light.
// Scenes return early: a recall is recorded but changes no light.
FakeResponse FakeClipV2::put(const QString &type, const QString &id, const ordered_json &body)
{
    ordered_json &lights = m_bridge.lights();
    QStringList targets; // v1 light ids the command reaches
    QString sceneV1;
    if (type == QStringLiteral("light")) {
        for (auto it = lights.begin(); it != lights.end(); ++it)
            if (lightId(QString::fromStdString(it.key())) == id)
                targets << QString::fromStdString(it.key());
    } else if (type == QStringLiteral("grouped_light")) {
        // The all-lights id is tested first and never gives 404, even on a bridge without lights.
        if (groupedLightId(QStringLiteral("0")) == id) {
            for (auto it = lights.begin(); it != lights.end(); ++it)
                targets << QString::fromStdString(it.key());
        } else {
            const ordered_json &groups = m_bridge.groups();
            for (auto it = groups.begin(); it != groups.end(); ++it)
                if (!roomType(QString::fromStdString(it.key())).isEmpty()
                    && groupedLightId(QString::fromStdString(it.key())) == id)
                    for (const auto &member : it.value()["lights"])
                        targets << QString::fromStdString(member.get<std::string>());
            // No targets means an unknown id or a group without lights; both get 404.
            if (targets.isEmpty())
                return failure(404, "Not Found");
        }
    } else if (type == QStringLiteral("scene")) {
        for (auto it = m_scenes.begin(); it != m_scenes.end(); ++it)
            if (sceneId(QString::fromStdString(it.key())) == id)
                sceneV1 = QString::fromStdString(it.key());
        if (sceneV1.isEmpty())
            return failure(404, "Not Found");
        // Checked before the recall is recorded, so recalls() holds accepted commands only. What
        // "recall" contains is not read.
        if (!body.contains("recall") || !body["recall"].is_object())
            return failure(400, "invalid body");
        m_recalls << sceneV1;
        return answer(200, {{"errors", ordered_json::array()},
                            {"data", ordered_json::array({{{"rid", s(id)}, {"rtype", "scene"}}})}});
    } else {
        return failure(405, "Method Not Allowed");
    }
    if (type == QStringLiteral("light") && targets.isEmpty())
        return failure(404, "Not Found");

    // Check the whole body first: a bridge refuses an invalid command as a whole.
    if (body.contains("color_temperature")) {
        // value() returns a temporary, which the const reference keeps alive. A missing or null
        // mirek is no integer and is refused; 153 and 500 are still accepted, 152 and 501 are not.
        const ordered_json &mirek = body["color_temperature"].value("mirek", ordered_json());
        if (!mirek.is_number_integer() || mirek.get<int>() < 153 || mirek.get<int>() > 500)
            return failure(400, "invalid value for mirek");
    }
    for (const QString &target : targets) {
        ordered_json &state = lights[s(target)]["state"];
        // Fields the body leaves out keep their value. contains() is false on anything but an
        // object, so an "on" of another shape is ignored.
        if (body.contains("on") && body["on"].contains("on"))
            state["on"] = body["on"]["on"];
        // Percent back to v1 steps: 50 gives 127. 0 would give 0 but is raised to 1, and 150 would
        // give 381 but is lowered to 254. Brightness never switches a light on or off.
        if (body.contains("dimming") && body["dimming"].contains("brightness"))
            state["bri"] = std::clamp<int>(int(std::lround(body["dimming"]["brightness"].get<double>() * 254.0 / 100.0)),
                                           1, 254);
        if (body.contains("color") && body["color"].contains("xy")) {
            // Two numbers in braces make a JSON array, the form in which resources() expects "xy".
            state["xy"] = {body["color"]["xy"]["x"], body["color"]["xy"]["y"]};
            state["colormode"] = "xy";
        }
        // Comes after the colour, so a body with both stores both values but leaves the light in
        // "ct" mode.
        if (body.contains("color_temperature")) {
            state["ct"] = body["color_temperature"]["mirek"];
            state["colormode"] = "ct";
        }
    }
    // Names the resource that was addressed, not the single lights it reached.
    return answer(200, {{"errors", ordered_json::array()},
                        {"data", ordered_json::array({{{"rid", s(id)}, {"rtype", s(type)}}})}});
}
