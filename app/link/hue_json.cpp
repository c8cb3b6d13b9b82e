/*
 * Converts between the bridge's JSON text and HueJson through shared helpers, with the same answer
 * limits whether decoding in place or off the loop.
 */
#include "link/hue_json.h"

#include "base/json_depth.h"

std::optional<HueJson> hueDecodeJson(const QByteArray &utf8) { return zelvaneDecodeJson(utf8, kZelvaneBridgeAnswerLimits); }

QCoro::Task<std::optional<HueJson>> hueDecodeJsonOffLoop(QString text)
{
    ZelvaneJsonDecoded decoded = co_await zelvaneDecodeJsonOffLoop(text.toUtf8(), kZelvaneBridgeAnswerLimits);
    co_return std::move(decoded.value);
}

QString hueJsonText(const HueJson &value) { return QString::fromStdString(zelvaneJsonCompactText(value)); }
