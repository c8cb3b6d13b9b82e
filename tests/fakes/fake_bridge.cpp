/*
 * Stands in for a Hue bridge on the test network: start() finds an address, opens the ports and
 * builds the configuration, and handle() then answers requests out of JSON trees held in memory.
 * Paths under /api go to handleV1(), which parses the body, deals with pairing and the public
 * configuration, checks the user key and then branches on the resource name; other paths go to
 * FakeHttpServer. Tests and requests work on the same trees, so a light changed through an
 * accessor shows in the next GET, and a PUT shows in the accessor. State changes for lights and
 * group actions share applyState(), plain attributes share putAttributes(), and both answer one
 * entry per member of the body.
 */
#include "fakes/fake_bridge.h"

#include <QRandomGenerator>
#include <cmath>

using ordered_json = nlohmann::ordered_json;

namespace {

// dump() without an indent gives the compact form. The status is left as FakeResponse sets it, for
// v1 errors as for successes, so clients must look into the body to tell them apart.
FakeResponse jsonResponse(const ordered_json &body)
{
    FakeResponse response;
    response.body = QByteArray::fromStdString(body.dump());
    return response;
}

// The explicit array() matters: a bare braced list of string and value pairs would be turned into
// an object by nlohmann::json, while v1 errors are a list even when there is one.
ordered_json v1Error(int type, const QString &address, const QString &description)
{
    return ordered_json::array(
        {{{"error", {{"type", type}, {"address", address.toStdString()}, {"description", description.toStdString()}}}}});
}

// Takes the single entry out of its list, so that errors can stand beside successes in one answer.
ordered_json errorEntry(int type, const QString &address, const QString &description)
{
    return v1Error(type, address, description)[0];
}

// The template that addLight() overlays with the test's own members; member order here is the
// order clients see.
ordered_json defaultLight(const QString &id)
{
    ordered_json light = ordered_json::parse(R"({
        "state": {"on": false, "bri": 254, "hue": 8418, "sat": 140, "effect": "none", "xy": [0.4573, 0.41],
                  "ct": 366, "alert": "select", "colormode": "ct", "mode": "homeautomation", "reachable": true},
        "type": "Extended color light",
        "name": "",
        "modelid": "LCT015",
        "manufacturername": "Signify Netherlands B.V.",
        "productname": "Hue color lamp",
        "capabilities": {"certified": true,
                         "control": {"mindimlevel": 200, "maxlumen": 806, "colorgamuttype": "C",
                                     "colorgamut": [[0.6915, 0.3083], [0.17, 0.7], [0.1532, 0.0475]],
                                     "ct": {"min": 153, "max": 500}}},
        "uniqueid": "",
        "swversion": "1.104.2"
    })");
    light["name"] = "Hue color lamp " + id.toStdString();
    // The last byte comes from the low eight bits of the id: "10" ends in ":0a-0b". Ids 256 apart
    // share a uniqueid, and an id that is not a number counts as 0, so tests that need distinct
    // ones should give their own.
    light["uniqueid"] =
        "00:17:88:01:00:00:00:" + QStringLiteral("%1").arg(id.toInt() & 0xff, 2, 16, QLatin1Char('0')).toStdString() + "-0b";
    return light;
}

// Overlays `patch` on `base`, object members recursively; order of `base` kept.
void overlay(ordered_json &base, const ordered_json &patch)
{
    for (auto it = patch.begin(); it != patch.end(); ++it) {
        // Only object on object is merged. {"state": {"on": true}} changes "on" and keeps the
        // other state members, but an array such as "xy" is replaced whole, and a null is stored
        // as null, not taken as a removal. Members unknown to `base` go to its end.
        if (it.value().is_object() && base.contains(it.key()) && base[it.key()].is_object())
            overlay(base[it.key()], it.value());
        else
            base[it.key()] = it.value();
    }
}

// True for signed and unsigned integers; false for 254.0 and for booleans, so those are refused
// where a whole number is required.
bool isInt(const ordered_json &v) { return v.is_number_integer(); }

// A PUT of plain attributes ("name", "lights"): `check` answers 0 (accepted),
// 7 (invalid value) or 6 (unknown parameter) for each member of the body.
ordered_json putAttributes(ordered_json &target, const ordered_json &body, const QString &resource,
                           const std::function<int(const std::string &, const ordered_json &)> &check)
{
    // Each member is judged on its own: a body with a good "name" and an unknown member stores the
    // name and answers one success and one error 6. Nothing is rolled back.
    ordered_json answer = ordered_json::array();
    for (auto it = body.begin(); it != body.end(); ++it) {
        const QString address = resource + QLatin1Char('/') + QString::fromStdString(it.key());
        switch (check(it.key(), it.value())) {
        case 0:
            // The new value replaces the old one whole, so a PUT of "lights" gives the complete
            // list and does not add to it.
            target[it.key()] = it.value();
            answer.push_back({{"success", {{address.toStdString(), it.value()}}}});
            break;
        case 7:
            answer.push_back(errorEntry(7, address, QStringLiteral("invalid value, %1, for parameter, %2")
                                                        .arg(QString::fromStdString(it.value().dump()),
                                                             QString::fromStdString(it.key()))));
            break;
        default:
            answer.push_back(errorEntry(6, address, QStringLiteral("parameter, %1, not available")
                                                        .arg(QString::fromStdString(it.key()))));
        }
    }
    return answer;
}

// Tests store addresses below .100 for bridges that must not answer (and
// name .10 in stored documents); fake bridges never take those.
constexpr int kFirstBridgeAddress = 100;
constexpr int kLastBridgeAddress = 199;

} // namespace

FakeBridge::FakeBridge() { start(Options()); }

FakeBridge::FakeBridge(Options options) { start(std::move(options)); }

// Walks the candidate addresses until one has every port it needs. A null m_address means "not
// bound yet": it ends the loop once set and tells failure from success afterwards.
void FakeBridge::start(Options options)
{
    for (const int i : fakeTestAddressOrder(kFirstBridgeAddress, kLastBridgeAddress)) {
        if (!m_address.isNull())
            break;
        const QHostAddress address(QStringLiteral("192.168.77.%1").arg(i));
        if (!listen(address, 80))
            continue;
        // The id must be known before the certificate is made, as it is the name the certificate
        // is asked for. Without a given id it follows the address: 100 is hex 64, padded to six
        // digits, giving 001788fffe000064.
        QString id = options.bridgeId.isEmpty() ? QStringLiteral("001788fffe%1").arg(i, 6, 16, QLatin1Char('0'))
                                                : options.bridgeId.toLower();
        if (options.tls) {
            m_identity = options.selfSigned ? TestPki::instance().selfSigned(id) : TestPki::instance().issue(id);
            if (!listenTls(address, 443, m_identity.certificate, m_identity.key, m_identity.chain)) {
                // Port 80 is already open here. It is given up again, so that the bridge never
                // settles on an address where only one of its two ports answers.
                close();
                continue;
            }
        }
        // Recorded only when all listeners are up; a failed attempt leaves both members untouched
        // for the next address.
        m_address = address;
        m_bridgeId = id;
    }
    // qFatal ends the process, so no test runs against a bridge that is not listening.
    if (m_address.isNull())
        qFatal("fake bridge: no free address on the test network (is the suite running through scripts/test.sh?)");

    // The configuration shows the id in upper case, while bridgeId() and the certificate use lower
    // case; compare them without regard to case.
    const QString upper = m_bridgeId.toUpper();
    const int last = m_address.toString().section(QLatin1Char('.'), 3).toInt();
    const QString mac = QStringLiteral("00:17:88:00:00:%1").arg(last, 2, 16, QLatin1Char('0'));
    // Holds no "ipaddress": that is added to the copies sent to known users, and the public
    // configuration goes out without it.
    m_config = {{"name", options.name.toStdString()},
                {"datastoreversion", "163"},
                {"swversion", "1967054020"},
                {"apiversion", "1.67.0"},
                {"mac", mac.toStdString()},
                {"bridgeid", upper.toStdString()},
                {"factorynew", false},
                {"replacesbridgeid", nullptr},
                {"modelid", options.modelId.toStdString()},
                {"starterkitid", ""}};
}

// Adding an id that exists replaces that light. ordered_json keeps its members in a vector, so the
// returned reference holds only until a light is added or removed; fetch it again with light()
// after that.
ordered_json &FakeBridge::addLight(const QString &id, ordered_json light)
{
    ordered_json base = defaultLight(id);
    overlay(base, light);
    m_lights[id.toStdString()] = std::move(base);
    return m_lights[id.toStdString()];
}

// The light ids are not checked against m_lights, so a group may be added before its lights. The
// reference returned has the same limit as that of addLight().
ordered_json &FakeBridge::addGroup(const QString &id, const QString &name, const QStringList &lightIds, const QString &type)
{
    ordered_json ids = ordered_json::array();
    for (const QString &l : lightIds)
        ids.push_back(l.toStdString());
    // "state" is only a placeholder here: groupView() works it out from the lights for each
    // answer. "action" is real stored state, updated by PUTs to the group's action.
    m_groups[id.toStdString()] = {{"name", name.toStdString()},
                                  {"lights", ids},
                                  {"sensors", ordered_json::array()},
                                  {"type", type.toStdString()},
                                  {"state", {{"all_on", false}, {"any_on", false}}},
                                  {"recycle", false},
                                  {"class", "Living room"},
                                  {"action", {{"on", false}, {"bri", 254}, {"alert", "none"}}}};
    return m_groups[id.toStdString()];
}

ordered_json &FakeBridge::addRemote(const QString &id, const QString &name, const QString &modelId, const QString &type)
{
    ordered_json &sensor = m_sensors[id.toStdString()];
    sensor = {{"state", {{"buttonevent", nullptr}, {"lastupdated", "none"}}},
              {"config", {{"on", true}, {"battery", 100}, {"reachable", true}}},
              {"name", name.toStdString()},
              {"type", type.toStdString()},
              {"modelid", modelId.toStdString()},
              {"manufacturername", "Signify Netherlands B.V."}};
    return sensor;
}

// Add the remote first: operator[] creates a missing sensor, which would then have a "state" and
// no name, type or config.
void FakeBridge::pressButton(const QString &sensorId, int buttonEvent)
{
    ordered_json &state = m_sensors[sensorId.toStdString()]["state"];
    // One counter serves all the remotes, so two presses never share a time, even on different
    // sensors, until it wraps after 3600. Press 65 is stamped 12:01:05. A client can thus notice
    // the same button pressed twice by "lastupdated" alone.
    ++m_buttonPresses;
    // A new time on every press, as the bridge's second-resolution stamp would
    // be for presses a second apart.
    const int seconds = m_buttonPresses;
    state["buttonevent"] = buttonEvent;
    state["lastupdated"] = QStringLiteral("2026-12-16T12:%1:%2")
                               .arg(seconds / 60 % 60, 2, 10, QLatin1Char('0'))
                               .arg(seconds % 60, 2, 10, QLatin1Char('0'))
                               .toStdString();
}

QString FakeBridge::addUser(const QString &key)
{
    QString user = key;
    if (user.isEmpty()) {
        static const char digits[] = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789-";
        // The alphabet has 63 characters and bounded(63) yields 0 to 62, so the terminating zero
        // of the array is never picked.
        for (int i = 0; i < 40; ++i)
            user += QLatin1Char(digits[QRandomGenerator::global()->bounded(63)]);
    }
    m_users.append(user);
    return user;
}

bool FakeBridge::hasUser(const QString &key) const { return m_users.contains(key); }

FakeResponse FakeBridge::handle(const FakeRequest &request)
{
    // Empty parts are dropped, so doubled or trailing slashes make no difference. For
    // /api/<key>/lights/1/state the parts are 0 "api", 1 the key, 2 the resource, 3 the id and 4
    // the sub-resource; handleV1() relies on these positions.
    QStringList parts = request.path.split(QLatin1Char('/'), Qt::SkipEmptyParts);
    if (parts.value(0) != QStringLiteral("api"))
        return FakeHttpServer::handle(request);
    return handleV1(request, parts);
}

// Edits `state` in place and returns the list of entries for the answer. Members are taken in body
// order, and the valid ones are applied even when others fail.
ordered_json FakeBridge::applyState(ordered_json &state, const ordered_json &changes, const QString &prefix, bool isGroup)
{
    ordered_json answer = ordered_json::array();
    // The on/off state after the request is settled before any member is looked at, so order in
    // the body does not matter: {"bri": 100, "on": true} works on a light that is off, and {"on":
    // false, "bri": 100} gets error 201 for "bri" on one that is lit.
    bool on = state.value("on", false);
    if (changes.contains("on") && changes["on"].is_boolean())
        on = changes["on"].get<bool>();
    static const QStringList colourAttributes = {QStringLiteral("bri"), QStringLiteral("hue"), QStringLiteral("sat"),
                                                 QStringLiteral("xy"), QStringLiteral("ct"), QStringLiteral("effect"),
                                                 QStringLiteral("bri_inc")};
    for (auto it = changes.begin(); it != changes.end(); ++it) {
        const QString name = QString::fromStdString(it.key());
        const ordered_json &v = it.value();
        const QString address = prefix + QLatin1Char('/') + name;
        auto invalid = [&] {
            answer.push_back(errorEntry(7, address,
                                        QStringLiteral("invalid value, %1, for parameter, %2")
                                            .arg(QString::fromStdString(v.dump()), name)));
        };
        // Name and range are checked before the off state, so "bri" 300 on a light that is off
        // answers 7, not 201. "scene" is known for groups only; on a light it falls through to
        // error 6.
        bool valid = false;
        if (name == QStringLiteral("on"))
            valid = v.is_boolean();
        else if (name == QStringLiteral("bri"))
            valid = isInt(v) && v.get<int64_t>() >= 0 && v.get<int64_t>() <= 254;
        else if (name == QStringLiteral("hue"))
            valid = isInt(v) && v.get<int64_t>() >= 0 && v.get<int64_t>() <= 65535;
        else if (name == QStringLiteral("sat"))
            valid = isInt(v) && v.get<int64_t>() >= 0 && v.get<int64_t>() <= 254;
        else if (name == QStringLiteral("ct"))
            valid = isInt(v) && v.get<int64_t>() >= 153 && v.get<int64_t>() <= 500;
        else if (name == QStringLiteral("bri_inc"))
            valid = isInt(v) && v.get<int64_t>() >= -254 && v.get<int64_t>() <= 254;
        else if (name == QStringLiteral("transitiontime"))
            valid = isInt(v) && v.get<int64_t>() >= 0 && v.get<int64_t>() <= 65535;
        else if (name == QStringLiteral("xy"))
            valid = v.is_array() && v.size() == 2 && v[0].is_number() && v[1].is_number() && v[0].get<double>() >= 0 &&
                    v[0].get<double>() <= 1 && v[1].get<double>() >= 0 && v[1].get<double>() <= 1;
        else if (name == QStringLiteral("alert"))
            valid = v.is_string() && (v == "none" || v == "select" || v == "lselect");
        else if (name == QStringLiteral("effect"))
            valid = v.is_string() && (v == "none" || v == "colorloop");
        else if (name == QStringLiteral("scene") && isGroup)
            valid = v.is_string();
        else {
            answer.push_back(errorEntry(6, address, QStringLiteral("parameter, %1, not available").arg(name)));
            continue;
        }
        if (!valid) {
            invalid();
            continue;
        }
        // "on", "alert" and "transitiontime" are not in the list and pass while the light is off.
        // Groups skip this test, as their members may differ.
        if (!isGroup && !on && colourAttributes.contains(name)) {
            answer.push_back(errorEntry(201, address,
                                        QStringLiteral("parameter, %1, is not modifiable. Device is set to off.").arg(name)));
            continue;
        }
        // 0 is accepted but stored as 1, the lowest brightness kept. Increments are held to the
        // same range: 250 with "bri_inc" 20 gives 254, and 10 with -50 gives 1. "transitiontime"
        // and "scene" are acknowledged and not stored.
        if (name == QStringLiteral("bri"))
            state["bri"] = std::clamp<int64_t>(v.get<int64_t>(), 1, 254);
        else if (name == QStringLiteral("bri_inc"))
            state["bri"] = std::clamp<int64_t>(state.value("bri", 254) + v.get<int64_t>(), 1, 254);
        else if (name != QStringLiteral("transitiontime") && name != QStringLiteral("scene"))
            state[it.key()] = v;
        // The last accepted colour member decides the mode: a body with "xy" and then "ct" ends in
        // "ct". Refused members never get here and leave the mode alone.
        if (name == QStringLiteral("xy"))
            state["colormode"] = "xy";
        else if (name == QStringLiteral("ct"))
            state["colormode"] = "ct";
        else if (name == QStringLiteral("hue") || name == QStringLiteral("sat"))
            state["colormode"] = "hs";
        // Echoes the value as sent, not as stored: "bri" 0 is answered with 0 while the state
        // holds 1.
        answer.push_back({{"success", {{address.toStdString(), v}}}});
    }
    return answer;
}

FakeResponse FakeBridge::handleV1(const FakeRequest &request, const QStringList &parts)
{
    const QByteArray method = request.method.toUpper();
    ordered_json body;
    const bool hasBody = !request.body.trimmed().isEmpty();
    if (hasBody) {
        // Parsed without exceptions, and before the key is checked: broken JSON gets error 2 for
        // any user and any method. With no body, `body` stays null, and the is_object() tests
        // further down refuse it.
        body = ordered_json::parse(request.body.constBegin(), request.body.constEnd(), nullptr, false);
        if (body.is_discarded())
            return jsonResponse(v1Error(2, QString(), QStringLiteral("body contains invalid json")));
    }

    // POST /api: link-button pairing.
    if (parts.size() == 1) {
        if (method != "POST")
            return jsonResponse(v1Error(4, QStringLiteral("/"), QStringLiteral("method, %1, not available for resource, /")
                                                                    .arg(QString::fromLatin1(method))));
        // The body is checked before the button, so a client that leaves out "devicetype" sees
        // error 5 whether or not the button is pressed.
        if (!body.is_object() || !body.contains("devicetype") || !body["devicetype"].is_string())
            return jsonResponse(v1Error(5, QStringLiteral("/"), QStringLiteral("invalid/missing parameters in body")));
        // Pairing does not use up the press: further POSTs succeed until the test calls
        // pressLinkButton(false).
        if (!m_linkPressed)
            return jsonResponse(v1Error(101, QString(), QStringLiteral("link button not pressed")));
        const QString user = addUser();
        ordered_json success = {{"username", user.toStdString()}};
        // A 64-bit number gives at most 16 hex digits; rightJustified fills up with zeros in front
        // to the 32 digits of a client key. The key is only handed out, not kept.
        if (body.value("generateclientkey", false))
            success["clientkey"] = QByteArray::number(QRandomGenerator::global()->generate64(), 16).toUpper().rightJustified(32, '0').toStdString();
        return jsonResponse(ordered_json::array({{{"success", success}}}));
    }

    const QString key = parts[1];
    // The public configuration: /api/config, or any unknown user asking for config.
    if ((key == QStringLiteral("config") && parts.size() == 2) ||
        (!hasUser(key) && parts.size() == 3 && parts[2] == QStringLiteral("config") && method == "GET")) {
        if (method != "GET")
            return jsonResponse(v1Error(1, QStringLiteral("/config"), QStringLiteral("unauthorized user")));
        return jsonResponse(m_config);
    }
    // The resource path without "/api/<key>", for example "/lights/1/state"; it serves as the
    // address in errors and as the prefix of the success entries.
    const QString rest = QLatin1Char('/') + parts.mid(2).join(QLatin1Char('/'));
    if (!hasUser(key))
        return jsonResponse(v1Error(1, parts.size() > 2 ? rest : QStringLiteral("/"), QStringLiteral("unauthorized user")));

    auto notAvailable = [&] {
        return jsonResponse(v1Error(3, rest, QStringLiteral("resource, %1, not available").arg(rest)));
    };
    auto methodNotAvailable = [&] {
        return jsonResponse(v1Error(4, rest, QStringLiteral("method, %1, not available for resource, %2")
                                                 .arg(QString::fromLatin1(method), rest)));
    };
    // Returns a copy with a fresh "state", so lights can be changed from anywhere without updating
    // their groups. Group 0 is never stored: it is built here from all the lights. Other ids must
    // exist, or operator[] would create them.
    auto groupView = [&](const std::string &id) -> ordered_json {
        ordered_json group;
        if (id == "0") {
            ordered_json ids = ordered_json::array();
            for (auto it = m_lights.begin(); it != m_lights.end(); ++it)
                ids.push_back(it.key());
            group = {{"name", "Group 0"}, {"lights", ids}, {"sensors", ordered_json::array()}, {"type", "LightGroup"},
                     {"state", ordered_json::object()}, {"recycle", false}, {"action", {{"on", false}}}};
        } else {
            group = m_groups[id];
        }
        // An empty group is neither all on nor any on. Listed lights that do not exist count as
        // off: with 1 on and 2 missing, all_on is false and any_on is true.
        bool all = !group["lights"].empty(), any = false;
        for (const auto &lightId : group["lights"]) {
            const bool on = m_lights.contains(lightId.get<std::string>()) &&
                            m_lights[lightId.get<std::string>()]["state"].value("on", false);
            all = all && on;
            any = any || on;
        }
        group["state"] = {{"all_on", all}, {"any_on", any}};
        return group;
    };

    if (parts.size() == 2) {
        if (method != "GET")
            return methodNotAvailable();
        // m_groups is not sent as it is, because its stored "state" is not kept up to date.
        ordered_json groups = ordered_json::object();
        for (auto it = m_groups.begin(); it != m_groups.end(); ++it)
            groups[it.key()] = groupView(it.key());
        ordered_json config = m_config;
        config["ipaddress"] = m_address.toString().toStdString();
        return jsonResponse({{"lights", m_lights}, {"groups", groups}, {"config", config},
                             {"schedules", ordered_json::object()}, {"scenes", m_scenes},
                             {"rules", m_rules}, {"sensors", m_sensors},
                             {"resourcelinks", m_resourcelinks}});
    }

    const QString resource = parts[2];
    // Empty when the path ends at the resource; the branches look at parts.size() before they rely
    // on it.
    const std::string id = parts.value(3).toStdString();
    if (resource == QStringLiteral("config")) {
        if (method == "GET" && parts.size() == 3) {
            ordered_json config = m_config;
            config["ipaddress"] = m_address.toString().toStdString();
            return jsonResponse(config);
        }
        return methodNotAvailable();
    }
    if (resource == QStringLiteral("scenes")) {
        if (parts.size() == 3 && method == "GET")
            return jsonResponse(m_scenes);
        if (parts.size() == 4 && method == "GET" && m_scenes.contains(id))
            return jsonResponse(m_scenes[id]);
        // Error 4 is given for the collection only. Anything deeper that was not answered above
        // gets 3, even a PUT to a scene that exists. Rules follow the same pattern.
        return parts.size() == 3 ? methodNotAvailable() : notAvailable();
    }
    if (resource == QStringLiteral("resourcelinks")) {
        if (parts.size() == 3 && method == "GET")
            return jsonResponse(m_resourcelinks);
        if (parts.size() == 3 && method == "POST") {
            if (!body.is_object() || !body.contains("name") || !body.contains("classid") || !body.contains("links"))
                return jsonResponse(v1Error(2, rest, QStringLiteral("body contains invalid json")));
            // The lowest free number, so ids of deleted links are used again: with 1 and 3 taken
            // the new link is 2.
            int next = 1;
            while (m_resourcelinks.contains(std::to_string(next)))
                ++next;
            ordered_json link = body;
            // Set after copying the body, so an "owner" sent by the client is overwritten.
            link["owner"] = key.toStdString();
            m_resourcelinks[std::to_string(next)] = link;
            return jsonResponse(ordered_json::array({{{"success", {{"id", std::to_string(next)}}}}}));
        }
        if (parts.size() == 4 && m_resourcelinks.contains(id)) {
            if (method == "GET")
                return jsonResponse(m_resourcelinks[id]);
            if (method == "DELETE") {
                m_resourcelinks.erase(id);
                return jsonResponse(ordered_json::array({{{"success", rest.toStdString() + " deleted"}}}));
            }
            return methodNotAvailable();
        }
        return parts.size() == 3 ? methodNotAvailable() : notAvailable();
    }
    if (resource == QStringLiteral("rules")) {
        if (parts.size() == 3 && method == "GET")
            return jsonResponse(m_rules);
        if (parts.size() == 4 && method == "GET" && m_rules.contains(id))
            return jsonResponse(m_rules[id]);
        return parts.size() == 3 ? methodNotAvailable() : notAvailable();
    }
    if (resource == QStringLiteral("sensors")) {
        if (parts.size() == 3) {
            if (method == "GET")
                return jsonResponse(m_sensors);
            return methodNotAvailable();
        }
        // Has to precede the uses of m_sensors[id] below, which would otherwise add an empty
        // sensor for an unknown id.
        if (!m_sensors.contains(id))
            return notAvailable();
        if (parts.size() == 4 && method == "GET")
            return jsonResponse(m_sensors[id]);
        if (parts.size() == 4 && method == "PUT") {
            if (!body.is_object())
                return jsonResponse(v1Error(2, rest, QStringLiteral("body contains invalid json")));
            return jsonResponse(putAttributes(m_sensors[id], body, rest, [](const std::string &name, const ordered_json &v) {
                if (name == "name")
                    return v.is_string() ? 0 : 7;
                return 6;
            }));
        }
        return methodNotAvailable();
    }
    if (resource == QStringLiteral("lights")) {
        if (parts.size() == 3) {
            if (method == "GET")
                return jsonResponse(m_lights);
            if (method == "POST") {
                // A search for new lights; they show up when the test adds them.
                m_lastScan = QStringLiteral("active");
                return jsonResponse(ordered_json::array({{{"success", {{"/lights", "Searching for new devices"}}}}}));
            }
            return methodNotAvailable();
        }
        // "new" is a search result, not a light, so it is handled before the lookup that would
        // answer error 3.
        if (parts.size() == 4 && id == "new") {
            if (method != "GET")
                return methodNotAvailable();
            return jsonResponse({{"lastscan", m_lastScan.toStdString()}});
        }
        if (!m_lights.contains(id))
            return notAvailable();
        ordered_json &light = m_lights[id];
        if (parts.size() == 4) {
            if (method == "GET")
                return jsonResponse(light);
            if (method == "DELETE") {
                // `light` refers into m_lights and is no longer valid after this; the answer is
                // made from the path alone.
                m_lights.erase(id);
                return jsonResponse(ordered_json::array({{{"success", rest.toStdString() + " deleted"}}}));
            }
            if (method == "PUT") {
                if (!body.is_object())
                    return jsonResponse(v1Error(2, rest, QStringLiteral("body contains invalid json")));
                return jsonResponse(putAttributes(light, body, rest, [](const std::string &name, const ordered_json &v) {
                    if (name != "name")
                        return 6;
                    // The length is in UTF-8 bytes, from 1 to 32: sixteen "é" fit, seventeen do
                    // not.
                    return v.is_string() && !v.get<std::string>().empty() && v.get<std::string>().size() <= 32 ? 0 : 7;
                }));
            }
            return methodNotAvailable();
        }
        if (parts.size() == 5 && parts[4] == QStringLiteral("state")) {
            if (method != "PUT")
                return methodNotAvailable();
            if (!body.is_object())
                return jsonResponse(v1Error(2, rest, QStringLiteral("body contains invalid json")));
            return jsonResponse(applyState(light["state"], body, rest, false));
        }
        return notAvailable();
    }
    if (resource == QStringLiteral("groups")) {
        if (parts.size() == 3) {
            if (method == "GET") {
                ordered_json groups = ordered_json::object();
                for (auto it = m_groups.begin(); it != m_groups.end(); ++it)
                    groups[it.key()] = groupView(it.key());
                return jsonResponse(groups);
            }
            if (method == "POST") {
                if (!body.is_object() || !body.contains("lights") || !body["lights"].is_array())
                    return jsonResponse(v1Error(5, QStringLiteral("/groups"), QStringLiteral("invalid/missing parameters in body")));
                int next = 1;
                while (m_groups.contains(std::to_string(next)))
                    ++next;
                QStringList ids;
                // Entries that are not strings are passed over, not refused.
                for (const auto &l : body["lights"])
                    if (l.is_string())
                        ids << QString::fromStdString(l.get<std::string>());
                // Without a "type" the group is a LightGroup, unlike a direct addGroup() call,
                // which defaults to Room.
                addGroup(QString::number(next), QString::fromStdString(body.value("name", "Group " + std::to_string(next))), ids,
                         QString::fromStdString(body.value("type", "LightGroup")));
                return jsonResponse(ordered_json::array({{{"success", {{"id", std::to_string(next)}}}}}));
            }
            return methodNotAvailable();
        }
        // Group 0 is not in m_groups but can be read and acted on; a PUT of attributes or a DELETE
        // on it ends in error 4 below.
        if (id != "0" && !m_groups.contains(id))
            return notAvailable();
        if (parts.size() == 4) {
            if (method == "GET")
                return jsonResponse(groupView(id));
            if (method == "DELETE" && id != "0") {
                m_groups.erase(id);
                return jsonResponse(ordered_json::array({{{"success", rest.toStdString() + " deleted"}}}));
            }
            if (method == "PUT" && id != "0") {
                if (!body.is_object())
                    return jsonResponse(v1Error(2, rest, QStringLiteral("body contains invalid json")));
                return jsonResponse(putAttributes(m_groups[id], body, rest, [](const std::string &name, const ordered_json &v) {
                    if (name == "name")
                        return v.is_string() ? 0 : 7;
                    if (name == "lights")
                        return v.is_array() ? 0 : 7;
                    return 6;
                }));
            }
            return methodNotAvailable();
        }
        if (parts.size() == 5 && parts[4] == QStringLiteral("action")) {
            if (method != "PUT")
                return methodNotAvailable();
            if (!body.is_object())
                return jsonResponse(v1Error(2, rest, QStringLiteral("body contains invalid json")));
            // An unknown scene refuses the whole request before anything is applied, so other
            // members of the body have no effect either. While the test has given no scenes, any
            // string is accepted.
            if (body.contains("scene") && body["scene"].is_string() && !m_scenes.empty()
                && !m_scenes.contains(body["scene"].get<std::string>()))
                return jsonResponse(v1Error(7, rest + QStringLiteral("/scene"),
                                            QStringLiteral("invalid value, %1, for parameter, scene")
                                                .arg(QString::fromStdString(body["scene"].get<std::string>()))));
            // Works on a copy of the stored action. Group 0 has none to keep, so its copy starts
            // from off and is dropped once the answer is made.
            ordered_json scratch = id == "0" ? ordered_json{{"on", false}} : m_groups[id]["action"];
            const ordered_json answer = applyState(scratch, body, rest, true);
            if (id != "0")
                m_groups[id]["action"] = scratch;
            // Goes through groupView() so that group 0 reaches every light.
            const ordered_json members = groupView(id)["lights"];
            for (const auto &lightId : members) {
                const std::string lid = lightId.get<std::string>();
                // Skips ids without a light, which operator[] would otherwise add to m_lights.
                if (!m_lights.contains(lid))
                    continue;
                ordered_json &state = m_lights[lid]["state"];
                for (auto it = body.begin(); it != body.end(); ++it) {
                    if (it.key() == "transitiontime" || it.key() == "scene")
                        continue;
                    // Only members that applyState() accepted reach the lights, matched by
                    // address, such as "/groups/1/action/bri". No light's own on/off state is
                    // asked, so a lamp that is off takes the new brightness too. "bri" is held to
                    // 1 to 254 again because the body still has the value as sent.
                    for (const auto &entry : answer)
                        if (entry.contains("success") && entry["success"].contains(rest.toStdString() + "/" + it.key()))
                            state[it.key()] = it.key() == "bri" ? ordered_json(std::clamp<int64_t>(it.value().get<int64_t>(), 1, 254)) : it.value();
                }
            }
            return jsonResponse(answer);
        }
        return notAvailable();
    }
    return notAvailable();
}
