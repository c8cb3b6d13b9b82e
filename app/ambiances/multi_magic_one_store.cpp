/*
 * Loads and saves which groups are selected on each bridge, with a colour and a speed per group,
 * as JSON text. Reading walks from by_bridge to the scope's zones and skips what it can't use, so
 * damaged parts cost only themselves. Writing decodes the same text again, replaces the one scope
 * and encodes the whole document. Both treat empty text as nothing stored and reject text that
 * isn't a JSON object.
 */
#include "ambiances/multi_magic_one_store.h"

#include "ambiances/ambiance_catalogue.h"

#include "link/hue_json.h"
#include "store/preferences.h"

#include <algorithm>

namespace {
using nlohmann::ordered_json;

// A missing member, a boolean, an array or a null leaves `read` empty and so ends in the fallback.
double storedReal(const ordered_json *value, double fallback)
{
    std::optional<double> read;
    if (value && value->is_number())
        read = value->get<double>();
    else if (value && value->is_string())
        read = zelvaneDoubleFromStoredValue(PrefValue(QString::fromStdString(value->get<std::string>())));
    // Tested before the clamp, which would let NaN through and turn infinity into 1.0. A stored
    // 1.7 becomes 1.0, and 0.25 stays.
    if (!read || !std::isfinite(*read))
        return fallback;
    return std::clamp(*read, 0.0, 1.0);
}
} // namespace

MultiMagicOneRead zelvaneReadMultiMagicOne(const QString &stored, const QString &scope)
{
    MultiMagicOneRead read;
    if (stored.isEmpty())
        return read;
    const std::optional<HueJson> document = hueDecodeJson(stored);
    if (!document || !document->is_object()) {
        read.unreadable = true;
        return read;
    }
    const ordered_json *byBridge = hueMember(*document, "by_bridge");
    // These pointers look into `document`, which must stay alive until the loop ends.
    const ordered_json *entry = byBridge && byBridge->is_object() ? hueMember(*byBridge, scope.toStdString().c_str())
                                                                  : nullptr;
    const ordered_json *zones = entry && entry->is_object() ? hueMember(*entry, "zones") : nullptr;
    if (!zones || !zones->is_array())
        return read;
    for (const ordered_json &zone : *zones) {
        if (!zone.is_object())
            continue;
        const QString name = zelvaneJsonMemberText(hueMember(zone, "group")).trimmed();
        if (name.isEmpty())
            continue;
        read.selection.groups.insert(name);
        // When two zones carry the same trimmed name, the later one's colour and speed win.
        read.selection.colors[name] = storedReal(hueMember(zone, "color"), kMultiMagicOneDefaultColor);
        read.selection.speeds[name] = storedReal(hueMember(zone, "speed"), kMultiMagicOneDefaultSpeed);
    }
    return read;
}

std::optional<QString> zelvaneWriteMultiMagicOne(const QString &stored, const QString &scope,
                                                 const MultiMagicOneSelection &selection)
{
    ordered_json document = ordered_json::object();
    if (!stored.isEmpty()) {
        std::optional<HueJson> decoded = hueDecodeJson(stored);
        if (!decoded || !decoded->is_object())
            return std::nullopt;
        document = std::move(*decoded);
    }
    ordered_json byBridge = ordered_json::object();
    // A by_bridge that isn't an object is dropped and a new one takes its place.
    if (const ordered_json *previous = hueMember(document, "by_bridge"); previous && previous->is_object())
        byBridge = *previous;
    ordered_json zones = ordered_json::array();
    // Sliders of groups no longer selected aren't written; a selected group without a slider gets
    // the defaults.
    for (const QString &name : selection.groups)
        zones.push_back({{"group", name.toStdString()},
                         {"color", selection.colorOf(name)},
                         {"speed", selection.speedOf(name)}});
    // An empty selection still writes the scope, with an empty zones array.
    byBridge[scope.toStdString()] = {{"zones", zones}};
    document["by_bridge"] = byBridge;
    return hueJsonText(document);
}
