#pragma once
// Small readers for decoded bridge and profile documents.
#include "base/json_depth.h"

#include <QString>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>

// A value "as text": strings as they are, numbers and booleans in their JSON
// spelling, null as the empty text, objects and lists as compact JSON.
inline QString bridgeJsonText(const nlohmann::ordered_json &value)
{
    if (value.is_string())
        return QString::fromStdString(value.get<std::string>());
    if (value.is_null())
        return QString();
    return QString::fromStdString(zelvaneJsonCompactText(value));
}

// The member `key` of an object as text; the empty text when the member is
// absent or the value is no object.
inline QString bridgeJsonMemberText(const nlohmann::ordered_json &object, const char *key)
{
    if (!object.is_object())
        return QString();
    auto it = object.find(key);
    return it == object.end() ? QString() : bridgeJsonText(*it);
}

inline std::optional<QString> bridgeJsonOptionalText(const nlohmann::ordered_json &object, const char *key)
{
    if (!object.is_object())
        return std::nullopt;
    auto it = object.find(key);
    if (it == object.end() || it->is_null())
        return std::nullopt;
    return bridgeJsonText(*it);
}

// Decodes a stored document; nothing when it is not JSON or breaks the
// limits of stored documents (never throws).
inline std::optional<nlohmann::ordered_json> bridgeJsonDecode(const QByteArray &text) { return zelvaneDecodeJson(text); }
inline std::optional<nlohmann::ordered_json> bridgeJsonDecode(const QString &text) { return bridgeJsonDecode(text.toUtf8()); }

// Decodes what a bridge or a discovery service answers to a request without
// a key (public config, pairing, discovery lists): at most 64 KB.
inline std::optional<nlohmann::ordered_json> bridgeKeylessAnswerDecode(const QByteArray &text)
{
    return zelvaneDecodeJson(text, kZelvaneKeylessAnswerLimits);
}
inline std::optional<nlohmann::ordered_json> bridgeKeylessAnswerDecode(const QString &text)
{
    return bridgeKeylessAnswerDecode(text.toUtf8());
}
