#pragma once
// Reading the bridge's JSON the way the bridge client needs it: member order
// and the integer/real distinction kept (nlohmann::ordered_json), a "number"
// is a finite JSON integer or real (never text that looks like one, never a
// boolean), and decoding never throws.
#include "base/errors.h"

#include <QByteArray>
#include <QCoro/QCoroTask>
#include <QString>
#include <cmath>
#include <limits>
#include <nlohmann/json.hpp>
#include <optional>
#include <stdexcept>

using HueJson = nlohmann::ordered_json;

// An answer of the wrong shape ("Réponse Hue V2 invalide", "État Hue invalide").
// Also what the discovery calls input of the wrong form (HueFormatException).
class HueFormatError : public ZelvaneUserError {
public:
    using ZelvaneUserError::ZelvaneUserError;
};

// Decodes a bridge's JSON text; none when it is not JSON or breaks the
// limits of a bridge's answers (kZelvaneBridgeAnswerLimits, base/json_depth.h).
std::optional<HueJson> hueDecodeJson(const QByteArray &utf8);
inline std::optional<HueJson> hueDecodeJson(const QString &text) { return hueDecodeJson(text.toUtf8()); }
// The same for an answer that may be large: a long one is decoded on a
// worker thread while the caller waits.
QCoro::Task<std::optional<HueJson>> hueDecodeJsonOffLoop(QString text);

// Compact JSON text (UTF-8 kept as is); safe at any depth.
QString hueJsonText(const HueJson &value);

// The member `key` of `object`, or null when `object` is not an object or
// has no such member.
inline const HueJson *hueMember(const HueJson &object, const char *key)
{
    if (!object.is_object())
        return nullptr;
    auto it = object.find(key);
    return it == object.end() ? nullptr : &*it;
}
inline const HueJson *hueObjectMember(const HueJson &object, const char *key)
{
    const HueJson *member = hueMember(object, key);
    return member && member->is_object() ? member : nullptr;
}
inline const HueJson *hueArrayMember(const HueJson &object, const char *key)
{
    const HueJson *member = hueMember(object, key);
    return member && member->is_array() ? member : nullptr;
}

inline std::optional<double> hueNumber(const HueJson &value)
{
    if (!value.is_number())
        return std::nullopt;
    const double number = value.get<double>();
    if (!std::isfinite(number))
        return std::nullopt;
    return number;
}
inline std::optional<double> hueNumber(const HueJson *value) { return value ? hueNumber(*value) : std::nullopt; }
inline std::optional<double> hueNumberMember(const HueJson &object, const char *key)
{
    return hueNumber(hueMember(object, key));
}

inline std::optional<bool> hueBool(const HueJson *value)
{
    if (!value || !value->is_boolean())
        return std::nullopt;
    return value->get<bool>();
}
inline std::optional<bool> hueBoolMember(const HueJson &object, const char *key)
{
    return hueBool(hueMember(object, key));
}

inline std::optional<QString> hueString(const HueJson *value)
{
    if (!value || !value->is_string())
        return std::nullopt;
    return QString::fromStdString(value->get_ref<const std::string &>());
}
inline std::optional<QString> hueStringMember(const HueJson &object, const char *key)
{
    return hueString(hueMember(object, key));
}

// Rounds halves away from zero; saturates at the int range (NaN gives 0).
inline int hueRoundToInt(double value)
{
    if (std::isnan(value))
        return 0;
    const double rounded = std::round(value);
    if (rounded >= double(std::numeric_limits<int>::max()))
        return std::numeric_limits<int>::max();
    if (rounded <= double(std::numeric_limits<int>::min()))
        return std::numeric_limits<int>::min();
    return int(rounded);
}
