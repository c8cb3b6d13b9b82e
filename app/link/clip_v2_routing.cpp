/*
 * Recognises CLIP v1 PUT commands by URL path and body and tries to carry them out as CLIP v2
 * PUTs. A parser turns a request into a command struct or nothing; the matching route function
 * looks up the learnt v2 id, builds the v2 body and sends it. The ids come from tables kept by the
 * CLIP v2 engine, so nothing is routed until a detection has filled them. A step that cannot go on
 * ends in false, which leaves the v1 command to the caller.
 */
#include "link/clip_v2_routing.h"

#include "link/hue_api_engine.h"
#include "link/hue_json.h"
#include "link/v1_to_v2_translation.h"
#include "link/hue_http.h"
#include "base/program.h"

#include <QRegularExpression>

namespace {

// The shape every routed command shares: a PUT with a body to a bridge on
// the local network. The body must be a JSON object.
std::optional<HueJson> localPutBody(const QUrl &url, const QString &method, const std::optional<QString> &body)
{
    // The method comparison is exact, so a lower-case "put" is not accepted.
    if (method != QLatin1String("PUT") || !body || !zelvaneIsLocalBridgeUri(url))
        return std::nullopt;
    auto decoded = hueDecodeJson(*body);
    if (!decoded || !decoded->is_object())
        return std::nullopt;
    return decoded;
}

// The body's "scene" as text: a text as it is, a number in its JSON form.
QString sceneText(const HueJson &body)
{
    const HueJson *scene = hueMember(body, "scene");
    if (!scene || scene->is_null())
        return {};
    if (scene->is_string())
        return QString::fromStdString(scene->get<std::string>());
    // Types other than text and number end in an empty string, which the recall parser takes as
    // "no scene".
    if (scene->is_number())
        return hueJsonText(*scene);
    return {};
}

// Sends one CLIP v2 PUT for a routed command; any failure means "not routed"
// (the pipeline then sends the v1 command, after its own OFF check).
QCoro::Task<bool> putThroughV2(QString host, QString key, QString path, HueJson body, int64_t offRevision,
                               std::optional<QString> expectedSceneId)
{
    const HueApiEngine engine(host, key);
    // putV2Resource returns no value, so coming back without an exception is the only sign of
    // success. Refused commands, unconfirmed scenes and transport errors all arrive here as
    // exceptions.
    try {
        co_await engine.putV2Resource(path, std::move(body), offRevision, expectedSceneId);
        co_return true;
    } catch (...) {
        co_return false;
    }
}

} // namespace

std::optional<HueV1LightCommand> hueParseV1LightStateCommand(const QUrl &url, const QString &method,
                                                             const std::optional<QString> &body)
{
    // The whole path must match: "/api/KEY/lights/3/state" captures "KEY" and "3", while a path
    // with anything after "state" gives nothing. The pattern is static, so it is built once.
    static const QRegularExpression path(QRegularExpression::anchoredPattern(QStringLiteral("/api/([^/]+)/lights/([0-9]+)/state")));
    const QRegularExpressionMatch match = path.match(url.path());
    if (!match.hasMatch())
        return std::nullopt;
    auto payload = localPutBody(url, method, body);
    if (!payload)
        return std::nullopt;
    return HueV1LightCommand{url.host(), match.captured(1), match.captured(2), std::move(*payload)};
}

std::optional<HueV1GroupCommand> hueParseV1GroupActionCommand(const QUrl &url, const QString &method,
                                                              const std::optional<QString> &body)
{
    static const QRegularExpression path(QRegularExpression::anchoredPattern(QStringLiteral("/api/([^/]+)/groups/([0-9]+)/action")));
    const QRegularExpressionMatch match = path.match(url.path());
    if (!match.hasMatch())
        return std::nullopt;
    auto payload = localPutBody(url, method, body);
    // A body with "scene" is a recall and is left to hueParseV1SceneRecallCommand. The test is for
    // the member's presence, so a null "scene" is turned down by both parsers.
    if (!payload || payload->contains("scene"))
        return std::nullopt;
    return HueV1GroupCommand{url.host(), match.captured(1), match.captured(2), std::move(*payload)};
}

std::optional<HueV1SceneCommand> hueParseV1SceneRecallCommand(const QUrl &url, const QString &method,
                                                              const std::optional<QString> &body)
{
    // The same path as a group action, but the group number is not captured; the body's "scene"
    // tells the two commands apart.
    static const QRegularExpression path(QRegularExpression::anchoredPattern(QStringLiteral("/api/([^/]+)/groups/[0-9]+/action")));
    const QRegularExpressionMatch match = path.match(url.path());
    if (!match.hasMatch())
        return std::nullopt;
    const auto payload = localPutBody(url, method, body);
    if (!payload)
        return std::nullopt;
    const QString scene = sceneText(*payload);
    if (scene.isEmpty())
        return std::nullopt;
    return HueV1SceneCommand{url.host(), match.captured(1), scene};
}

QCoro::Task<bool> hueTryRouteV1LightCommandThroughV2(HueV1LightCommand command, int64_t offRevision)
{
    if (zelvaneUsesRemoteBridgeAccess(command.applicationKey))
        co_return false; // CLIP v2 never goes over the relay
    // Empty when the bridge's ids have not been learnt, when they have been dropped since, or when
    // the detection met no such light.
    const auto v2Id = zelvaneV2LightId(command.host, command.lightId);
    if (!v2Id)
        co_return false;
    auto body = hueTranslateV1LightPayloadToV2(command.payload);
    if (!body)
        co_return false;
    const QString path = QStringLiteral("/light/") + *v2Id;
    co_return co_await putThroughV2(command.host, command.applicationKey, path, std::move(*body), offRevision,
                                    std::nullopt);
}

QCoro::Task<bool> hueTryRouteV1GroupCommandThroughV2(HueV1GroupCommand command, int64_t offRevision)
{
    if (zelvaneUsesRemoteBridgeAccess(command.applicationKey))
        co_return false;
    const auto v2Id = zelvaneV2GroupId(command.host, command.groupId);
    if (!v2Id)
        co_return false;
    // When the translator gives no body, nothing is sent here and the whole command is left to v1.
    auto body = hueTranslateV1LightPayloadToV2(command.payload);
    if (!body)
        co_return false;
    // Group state is set on the grouped_light resource, which is why the group table holds
    // grouped_light ids and not room or zone ids.
    const QString path = QStringLiteral("/grouped_light/") + *v2Id;
    co_return co_await putThroughV2(command.host, command.applicationKey, path, std::move(*body), offRevision,
                                    std::nullopt);
}

QCoro::Task<bool> hueTryRouteV1SceneCommandThroughV2(HueV1SceneCommand command, int64_t offRevision)
{
    if (zelvaneUsesRemoteBridgeAccess(command.applicationKey))
        co_return false;
    // The scene is recalled as a whole; the group of the v1 path plays no part.
    const auto v2Id = zelvaneV2SceneId(command.host, command.sceneId);
    if (!v2Id)
        co_return false;
    HueJson recall = HueJson::object();
    // Indexing creates the missing inner object, which gives {"recall":{"action":"active"}}.
    recall["recall"]["action"] = "active";
    const QString path = QStringLiteral("/scene/") + *v2Id;
    // The id is also passed as the expected scene: if the answer does not confirm it,
    // putV2Resource throws and this route answers false.
    co_return co_await putThroughV2(command.host, command.applicationKey, path, std::move(recall), offRevision, *v2Id);
}

QCoro::Task<bool> HueClipV2Router::route(QUrl url, QString method, std::optional<QString> body, int64_t offRevision)
{
    // The light path differs from the group path, and "scene" separates the two group parsers, so
    // at most one route is tried per request. If it fails, the remaining parsers reject the
    // request and the result is false.
    if (auto light = hueParseV1LightStateCommand(url, method, body))
        if (co_await hueTryRouteV1LightCommandThroughV2(std::move(*light), offRevision))
            co_return true;
    if (auto group = hueParseV1GroupActionCommand(url, method, body))
        if (co_await hueTryRouteV1GroupCommandThroughV2(std::move(*group), offRevision))
            co_return true;
    if (auto scene = hueParseV1SceneRecallCommand(url, method, body))
        if (co_await hueTryRouteV1SceneCommandThroughV2(std::move(*scene), offRevision))
            co_return true;
    co_return false;
}

HueClipV2Router &hueClipV2Router() { return program().get<HueClipV2Router>(); }
