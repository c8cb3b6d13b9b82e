#include "link/hue_json.h"

#include "base/json_depth.h"

std::optional<HueJson> hueDecodeJson(const QByteArray &utf8) { return zelvaneDecodeJson(utf8); }

QString hueJsonText(const HueJson &value) { return QString::fromStdString(zelvaneJsonCompactText(value)); }
