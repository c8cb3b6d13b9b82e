#pragma once
// CLIP v1 light, group and scene commands carried out through CLIP v2 when
// the bridge's v2 ids are known. The pipeline asks the three routes in turn;
// a route that cannot carry a command out answers false and the command goes
// out as CLIP v1.
//
// A command is applicable only to a bridge on the local network whose v2 ids
// the CLIP v2 engine has learnt (link/hue_api_engine.h), and never while
// remote access is in use.
#include <QCoro/QCoroTask>
#include <QString>
#include <QUrl>
#include <cstdint>
#include <nlohmann/json.hpp>
#include <optional>

// The answer the pipeline returns for a command carried out through CLIP v2.
inline constexpr char kHueRoutedV2Marker[] = R"([{"success":{"v2":true}}])";

struct HueV1LightCommand {
    QString host;
    QString applicationKey;
    QString lightId;
    nlohmann::ordered_json payload;
};

struct HueV1GroupCommand {
    QString host;
    QString applicationKey;
    QString groupId;
    nlohmann::ordered_json payload;
};

struct HueV1SceneCommand {
    QString host;
    QString applicationKey;
    QString sceneId;
};

// Each takes the parsed URL, the upper-case method and the body text.
std::optional<HueV1LightCommand> hueParseV1LightStateCommand(const QUrl &url, const QString &method,
                                                             const std::optional<QString> &body);
std::optional<HueV1GroupCommand> hueParseV1GroupActionCommand(const QUrl &url, const QString &method,
                                                              const std::optional<QString> &body);
std::optional<HueV1SceneCommand> hueParseV1SceneRecallCommand(const QUrl &url, const QString &method,
                                                              const std::optional<QString> &body);

// True when the command was carried out through CLIP v2; never throws.
QCoro::Task<bool> hueTryRouteV1LightCommandThroughV2(HueV1LightCommand command, int64_t offRevision);
QCoro::Task<bool> hueTryRouteV1GroupCommandThroughV2(HueV1GroupCommand command, int64_t offRevision);
QCoro::Task<bool> hueTryRouteV1SceneCommandThroughV2(HueV1SceneCommand command, int64_t offRevision);

// The pipeline's CLIP v2 step: the light-state, group-action and
// scene-recall routes in this order, each only when its parser accepts the
// request. Program-wide and replaceable (tests watch what reaches it).
class HueClipV2Router {
public:
    virtual ~HueClipV2Router() = default;
    virtual QCoro::Task<bool> route(QUrl url, QString method, std::optional<QString> body, int64_t offRevision);
};

HueClipV2Router &hueClipV2Router();
