/*
 * Builds the list of bridge scenes to recall for an ambiance, narrows it to one group and tells
 * whether the ambiance fits a bridge. The group version starts from the full list, so scenes
 * dropped there never come back. Nothing is sent here.
 */
#include "ambiances/scene_recall.h"

#include "bridge/hue_bridge_discovery_logic.h"

std::vector<HueSceneRecall> hueSceneRecalls(const AmbianceItem &ambiance)
{
    QStringList sceneIds = ambiance.hueSceneIds;
    // An ambiance without a scene list may still name a single scene.
    if (sceneIds.isEmpty() && ambiance.hueSceneId)
        sceneIds.append(*ambiance.hueSceneId);

    std::vector<HueSceneRecall> recalls;
    for (qsizetype i = 0; i < sceneIds.size(); ++i) {
        const QString &sceneId = sceneIds[i];
        // Three cases: no entry leaves the lights unknown, an empty entry skips the scene, a
        // filled one is copied into the recall.
        const auto lights = ambiance.hueSceneLights.find(sceneId);
        if (lights != ambiance.hueSceneLights.end() && lights->second.isEmpty())
            continue; // a scene known to have no light
        HueSceneRecall recall;
        recall.sceneId = sceneId;
        // Groups pair with scenes by position. With three scenes and two groups, the third scene
        // takes the ambiance's own group; an empty entry inside the list stays empty.
        recall.groupId = size_t(i) < ambiance.hueGroupIds.size() ? ambiance.hueGroupIds[size_t(i)] : ambiance.hueGroupId;
        if (lights != ambiance.hueSceneLights.end())
            recall.lightIds = lights->second;
        recalls.push_back(std::move(recall));
    }
    return recalls;
}

std::vector<HueSceneRecall> hueSceneRecallsForGroup(const AmbianceItem &ambiance, const std::optional<QString> &groupId,
                                                    const QSet<QString> &lightIds)
{
    if (!groupId)
        return {};
    std::vector<HueSceneRecall> all = hueSceneRecalls(ambiance);
    if (*groupId == QLatin1String("0"))
        return all;
    std::vector<HueSceneRecall> ofGroup;
    for (const HueSceneRecall &recall : all)
        if (recall.groupId == *groupId)
            ofGroup.push_back(recall);
    if (!ofGroup.empty())
        return ofGroup;
    std::vector<HueSceneRecall> reaching;
    for (const HueSceneRecall &recall : all) {
        // A scene of another group is left out even if it reaches these lights.
        if (recall.groupId && !recall.groupId->isEmpty())
            continue;
        // Unknown lights can't show that the scene reaches the group.
        if (!recall.lightIds)
            continue;
        if (std::any_of(recall.lightIds->begin(), recall.lightIds->end(),
                        [&](const QString &id) { return lightIds.contains(id); }))
            reaching.push_back(recall);
    }
    return reaching;
}

bool hueSceneBelongsToBridge(const AmbianceItem &ambiance, const QString &bridgeId, const QString &bridgeAddress)
{
    if (!ambiance.hueSceneBridgeId && !ambiance.hueSceneBridgeIp)
        return true;
    return hueSameBridge(ambiance.hueSceneBridgeId.value_or(QString()), ambiance.hueSceneBridgeIp.value_or(QString()),
                         bridgeId, bridgeAddress);
}
