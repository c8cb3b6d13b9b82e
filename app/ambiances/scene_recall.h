#pragma once
// Bridge scenes behind a scene ambiance, turned into the recalls to send.
#include "link/ambiance_item.h"

#include <QSet>
#include <QString>
#include <QStringList>
#include <optional>
#include <vector>

struct HueSceneRecall {
    QString sceneId;
    std::optional<QString> groupId;     // CLIP v1 group
    std::optional<QStringList> lightIds; // the scene's lights, when known

    bool operator==(const HueSceneRecall &) const = default;
};

// One recall per scene of the ambiance (a scene known to have no light is
// skipped), with its group and lights.
std::vector<HueSceneRecall> hueSceneRecalls(const AmbianceItem &ambiance);
// The recalls that concern one group: none without a group id, all of them
// for group "0" (all lights), else those of that group, or, when there are
// none, the group-less recalls that reach one of `lightIds`.
std::vector<HueSceneRecall> hueSceneRecallsForGroup(const AmbianceItem &ambiance, const std::optional<QString> &groupId,
                                                    const QSet<QString> &lightIds);
// Whether a scene ambiance belongs to the given bridge: an ambiance that names
// no bridge belongs to every bridge; otherwise the bridge ids decide when the
// given id is known (compared normalised), else the addresses.
bool hueSceneBelongsToBridge(const AmbianceItem &ambiance, const QString &bridgeId, const QString &bridgeAddress);
