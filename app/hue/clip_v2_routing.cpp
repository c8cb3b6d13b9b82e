/*
 * Offers a CLIP v1 request to a light, a group and a scene parser in turn, and passes a parsed
 * command to the matching try function. A true result means the request was taken. The parsers
 * here return no command, so route completes with false for every request.
 */
#include "hue/clip_v2_routing.h"

#include "main/program.h"

std::optional<HueV1LightCommand> hueParseV1LightStateCommand(const QUrl &, const QString &,
                                                             const std::optional<QString> &)
{
    return std::nullopt;
}

std::optional<HueV1GroupCommand> hueParseV1GroupActionCommand(const QUrl &, const QString &,
                                                              const std::optional<QString> &)
{
    return std::nullopt;
}

std::optional<HueV1SceneCommand> hueParseV1SceneRecallCommand(const QUrl &, const QString &,
                                                              const std::optional<QString> &)
{
    return std::nullopt;
}

QCoro::Task<bool> hueTryRouteV1LightCommandThroughV2(HueV1LightCommand, int64_t) { co_return false; }

QCoro::Task<bool> hueTryRouteV1GroupCommandThroughV2(HueV1GroupCommand, int64_t) { co_return false; }

QCoro::Task<bool> hueTryRouteV1SceneCommandThroughV2(HueV1SceneCommand, int64_t) { co_return false; }

QCoro::Task<bool> HueClipV2Router::route(QUrl url, QString method, std::optional<QString> body, int64_t offRevision)
{
    // The parsers get the request by const reference, so the next one still sees it whole; only
    // the parsed command is moved away. A command answered with false falls through to the group
    // test, then to the scene test.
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

// Looked up in the current program on each call, not kept in a static.
HueClipV2Router &hueClipV2Router() { return program().get<HueClipV2Router>(); }
