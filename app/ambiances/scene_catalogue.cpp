/*
 * Turns the bridge's scene answer into a sorted list of ambiances. Each member is ignored when it
 * isn't an object, counted when hidden, or else looked up by its lower-cased name. The first scene
 * of a name creates the ambiance, and later ones add their ids, groups and lights to it. The
 * lookup map and the result list share the same items, so a merge made through the map shows in
 * the list.
 */
#include "ambiances/scene_catalogue.h"

#include "ambiances/ambiance_catalogue.h"
#include "base/errors.h"
#include "link/hue_json.h"

#include <QRegularExpression>
#include <algorithm>
#include <map>

namespace {
using nlohmann::ordered_json;

constexpr uint32_t kPaletteGlyph = 0xe40a;


// None means the lights are unknown, an empty list that the scene has no light. Callers treat the
// two differently.
std::optional<QStringList> lightsOf(const ordered_json &scene)
{
    const ordered_json *lights = hueMember(scene, "lights");
    if (!lights || !lights->is_array())
        return std::nullopt;
    QStringList ids;
    for (const ordered_json &id : *lights)
        ids << zelvaneJsonMemberText(&id);
    return ids;
}

// Accepts 0 to 9 only, not the digits of other scripts; empty text gives false.
bool asciiDigits(const QString &text)
{
    return !text.isEmpty() && std::all_of(text.begin(), text.end(), [](QChar c) { return c >= u'0' && c <= u'9'; });
}
} // namespace

// The first matching reason decides: no name, a name that starts like "Group ID:", a group that
// isn't a number, or a typed scene known to have no light.
bool hueSceneHidden(const ordered_json &scene)
{
    const QString name = zelvaneJsonMemberText(hueMember(scene, "name")).trimmed();
    if (name.isEmpty())
        return true;
    // Matches "groupid:3" and "Group ID : 3", but not "Salon group id: 3", because of the anchor.
    static const QRegularExpression groupIdName(QStringLiteral("^group\\s*id\\s*:"),
                                                QRegularExpression::CaseInsensitiveOption);
    if (groupIdName.match(name).hasMatch())
        return true;
    if (const ordered_json *group = hueMember(scene, "group"); group && !group->is_null()) {
        const QString text = zelvaneJsonMemberText(group);
        if (!text.isEmpty() && !asciiDigits(text))
            return true;
    }
    const QString type = zelvaneJsonMemberText(hueMember(scene, "type"));
    if (type == QLatin1String("LightScene") || type == QLatin1String("GroupScene")) {
        const std::optional<QStringList> lights = lightsOf(scene);
        // A scene whose lights are unknown stays visible.
        if (lights && lights->isEmpty())
            return true;
    }
    return false;
}

HueSceneCatalogue hueReadSceneCatalogue(const QString &body, const QString &bridgeId, const QString &address)
{
    const std::optional<HueJson> document = hueDecodeJson(body);
    // CLIP v1 reports errors as an array, which already fails the object test; the last test
    // catches an object with an error member.
    if (!document || !document->is_object() || document->contains("error"))
        throw ZelvaneError(QStringLiteral("HUE_SCENES_UNAVAILABLE"));
    HueSceneCatalogue catalogue;
    // Counts members that aren't objects and scenes merged later too, so it can exceed hidden plus
    // listed.
    catalogue.members = int(document->size());
    std::map<QString, AmbianceItemPtr> byKey;
    AmbianceList inOrder;
    for (auto it = document->begin(); it != document->end(); ++it) {
        const ordered_json &scene = it.value();
        if (!scene.is_object())
            continue;
        if (hueSceneHidden(scene)) {
            ++catalogue.hidden;
            continue;
        }
        const QString sceneId = QString::fromStdString(it.key());
        const QString name = zelvaneJsonMemberText(hueMember(scene, "name")).trimmed();
        const ordered_json *groupValue = hueMember(scene, "group");
        const std::optional<QString> group = groupValue && !groupValue->is_null()
                                                 ? std::optional<QString>(zelvaneJsonMemberText(groupValue))
                                                 : std::nullopt;
        const std::optional<QStringList> lights = lightsOf(scene);
        const QString key = name.toLower();
        auto found = byKey.find(key);
        if (found == byKey.end()) {
            AmbianceOptions options;
            options.hueSceneId = sceneId;
            options.hueGroupId = group;
            options.hueSceneBridgeId = bridgeId;
            options.hueSceneBridgeIp = address;
            if (lights)
                options.hueSceneLights[sceneId] = *lights;
            // The name keeps the spelling of the first scene met; "Détente" and "détente" end up
            // under the first one.
            auto ambiance = std::make_shared<AmbianceItem>(name, kPaletteGlyph, hueScenePreviewColors(name), options);
            byKey.emplace(key, ambiance);
            inOrder.push_back(std::move(ambiance));
            continue;
        }
        AmbianceItem &merged = *found->second;
        merged.hueSceneIds.append(sceneId);
        // Appended even when there is no group, so that each added id brings exactly one group
        // entry; hueSceneRecalls pairs the two lists by position.
        merged.hueGroupIds.push_back(group);
        if (lights)
            merged.hueSceneLights[sceneId] = *lights;
    }
    std::stable_sort(inOrder.begin(), inOrder.end(), [](const AmbianceItemPtr &a, const AmbianceItemPtr &b) {
        // Accented initials come after z: "Été" follows "Zen".
        return a->name.toLower() < b->name.toLower(); // code-unit order
    });
    catalogue.ambiances = std::move(inOrder);
    return catalogue;
}

QString hueSceneReadStatus(int visible, int hidden)
{
    // With nothing visible the hidden count isn't mentioned, even when it is above zero.
    if (visible <= 0)
        return QStringLiteral("Aucune ambiance Hue trouvée");
    QString status = QString::number(visible) + QStringLiteral(" ambiance(s) Hue trouvée(s)");
    if (hidden != 0)
        status += QStringLiteral(" · ") + QString::number(hidden) + QStringLiteral(" technique(s) masquée(s)");
    return status;
}
