/*
 * Sends the light screen's PUT requests and judges them by the bridge's answer body. Both senders
 * check the resource id and then go through put, which reads the saved bridge access, sends the
 * JSON and passes the body to examine. A failed request comes back as an unconfirmed answer, not
 * as an exception.
 */
#include "lights/light_detail_commands.h"

#include "link/hue_http.h"
#include "link/resource_id.h"
#include "store/active_bridge.h"

#include <algorithm>

namespace {

// Every member of `body` has its success entry "<prefix>/<member>".
HueDetailAnswer examine(const QString &text, const QString &prefix, const HueJson &body)
{
    HueDetailAnswer answer{true, false, QString()};
    const std::optional<HueJson> decoded = hueDecodeJson(text);
    if (!decoded || !decoded->is_array())
        return answer;
    // For {"on": true, "bri": 127} sent to "/lights/3/state", this waits for "/lights/3/state/on"
    // and "/lights/3/state/bri"; an answer naming just the first leaves one over and stays
    // unconfirmed.
    QStringList wanted;
    for (auto it = body.begin(); it != body.end(); ++it)
        wanted << prefix + QLatin1Char('/') + QString::fromStdString(it.key());
    for (const HueJson &entry : *decoded) {
        // One error entry ends the reading unconfirmed, even when other values were accepted.
        if (const HueJson *error = hueObjectMember(entry, "error")) {
            answer.message = hueStringMember(*error, "description").value_or(QString());
            return answer;
        }
        if (const HueJson *success = hueObjectMember(entry, "success"))
            for (auto it = success->begin(); it != success->end(); ++it)
                wanted.removeAll(QString::fromStdString(it.key()));
    }
    answer.confirmed = wanted.isEmpty();
    return answer;
}

// The parameters are taken by value because body and resource are read again after the await.
QCoro::Task<HueDetailAnswer> put(QString resource, HueJson body)
{
    const std::optional<ActiveBridgeAccess> access = zelvaneActiveBridgeAccess();
    if (!access)
        co_return HueDetailAnswer{};
    HueHttpOptions options;
    options.method = QStringLiteral("PUT");
    options.sendData = hueJsonText(body);
    options.requestHeaders.insert(QStringLiteral("Content-Type"), QStringLiteral("application/json"));
    try {
        const HueHttpResponse response = co_await hueHttpRequest(
            QStringLiteral("http://") + access->address + QStringLiteral("/api/") + access->key + resource, options);
        co_return examine(response.body, resource, body);
    } catch (...) {
        // The request may have reached the bridge before it failed, so it counts as sent.
        co_return HueDetailAnswer{true, false, QString()};
    }
}

} // namespace

// 50 gives 127; 0 is raised to 1 and 120 (305) is lowered to 254.
int hueDetailBri(double percent) { return std::clamp(hueRoundToInt(percent / 100.0 * 254.0), 1, 254); }

QCoro::Task<HueDetailAnswer> hueDetailSendState(LightItemPtr light, HueJson body)
{
    if (!light || !hueIsSafeResourceId(light->id))
        co_return HueDetailAnswer{true, false, QString()};
    co_return co_await put(QStringLiteral("/lights/") + light->id + QStringLiteral("/state"), std::move(body));
}

QCoro::Task<HueDetailAnswer> hueDetailSaveGroupLights(GroupItemPtr group, QStringList lightIds)
{
    // A group without an id has no path on the bridge.
    if (!group || !group->id || !hueIsSafeResourceId(*group->id))
        co_return HueDetailAnswer{true, false, QString()};
    HueJson ids = HueJson::array();
    for (const QString &id : lightIds)
        ids.push_back(id.toStdString());
    co_return co_await put(QStringLiteral("/groups/") + *group->id, HueJson{{"lights", ids}});
}
