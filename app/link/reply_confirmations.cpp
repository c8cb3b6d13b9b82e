/*
 * Each check decodes the bridge's answer and walks its entries, refusing as soon as the shape is
 * wrong or an error entry turns up. The v1 checks go through the whole array before they say yes,
 * so an error that follows a success still refuses. The user power check tries the strict v1 form
 * first and the routed marker only after it.
 */
#include "link/reply_confirmations.h"

namespace {

bool isRoutedMarkerEntry(const HueJson &entry)
{
    if (!entry.is_object() || entry.contains("error"))
        return false;
    const HueJson *success = hueObjectMember(entry, "success");
    return success && hueBoolMember(*success, "v2") == true;
}

} // namespace

bool restDiscoResponseConfirmed(const QString &answer, const QString &lightId, bool on)
{
    const auto decoded = hueDecodeJson(answer);
    if (!decoded || !decoded->is_array() || decoded->empty())
        return false;
    // For light 5 the key is "/lights/5/state/on"; the value must be a real boolean equal to `on`,
    // so 1 or "true" does not confirm.
    const std::string key = QStringLiteral("/lights/%1/state/on").arg(lightId).toStdString();
    bool confirmed = false;
    for (const HueJson &entry : *decoded) {
        if (entry.is_object() && entry.contains("error"))
            return false;
        const HueJson *success = hueObjectMember(entry, "success");
        if (!success)
            continue;
        const HueJson *value = hueMember(*success, key.c_str());
        if (value && value->is_boolean() && value->get<bool>() == on)
            confirmed = true;
    }
    return confirmed;
}

bool hueUserPowerConfirmed(const QString &answer, const QString &lightId, bool on)
{
    if (restDiscoResponseConfirmed(answer, lightId, on))
        return true;
    const auto decoded = hueDecodeJson(answer);
    // The marker must stand alone: a second entry beside it leaves the command unconfirmed.
    return decoded && decoded->is_array() && decoded->size() == 1 && isRoutedMarkerEntry((*decoded)[0]);
}

bool hueSceneRecallConfirmed(const QString &answer, const QString &groupId, const QString &sceneId)
{
    const auto decoded = hueDecodeJson(answer);
    if (!decoded || !decoded->is_array() || decoded->empty())
        return false;
    const std::string key = QStringLiteral("/groups/%1/action/scene").arg(groupId).toStdString();
    bool counted = false;
    for (const HueJson &entry : *decoded) {
        if (!entry.is_object())
            return false;
        // An "error" member that is null does not refuse here, whereas in the power check its
        // presence is enough.
        if (const HueJson *error = hueMember(entry, "error"); error && !error->is_null())
            return false;
        const HueJson *success = hueObjectMember(entry, "success");
        if (!success)
            continue;
        if (hueStringMember(*success, key.c_str()) == sceneId || hueBoolMember(*success, "v2") == true)
            counted = true;
    }
    return counted;
}

bool hueSceneV2RecallConfirmed(const HueJson &answer, const QString &v2SceneId)
{
    const HueJson *errors = hueArrayMember(answer, "errors");
    const HueJson *data = hueArrayMember(answer, "data");
    // The "errors" list must be there and empty; an answer without it is refused too.
    if (!errors || !errors->empty() || !data)
        return false;
    for (const HueJson &entry : *data) {
        if (hueStringMember(entry, "rid") == v2SceneId && hueStringMember(entry, "rtype") == QLatin1String("scene"))
            return true;
    }
    return false;
}
