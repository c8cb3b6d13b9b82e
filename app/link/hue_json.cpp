#include "link/hue_json.h"

std::optional<HueJson> hueDecodeJson(const QByteArray &utf8)
{
    HueJson value = HueJson::parse(utf8.constBegin(), utf8.constEnd(), nullptr, /*allow_exceptions=*/false);
    if (value.is_discarded())
        return std::nullopt;
    return value;
}

QString hueJsonText(const HueJson &value)
{
    return QString::fromStdString(value.dump(-1, ' ', false, nlohmann::ordered_json::error_handler_t::replace));
}
