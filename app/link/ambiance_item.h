#pragma once
// An ambiance of the ambiance lists: a built-in palette, an effect, a
// personal ambiance or a bridge scene. Scene ambiances may stand for several
// scenes of the same name (`hueSceneIds` with the parallel `hueGroupIds`),
// which the scene loader extends in place.
#include "link/argb_color.h"

#include <QString>
#include <QStringList>
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <vector>

// The named arguments of an ambiance.
struct AmbianceOptions {
    bool custom = false;
    std::optional<QString> hueSceneId = std::nullopt;
    std::optional<QString> hueGroupId = std::nullopt;
    std::optional<QString> hueSceneBridgeId = std::nullopt;
    std::optional<QString> hueSceneBridgeIp = std::nullopt;
    std::map<QString, QStringList> hueSceneLights = {};
};

struct AmbianceItem {
    using Options = AmbianceOptions;

    QString name;
    uint32_t icon = 0;                               // code point in the Material Icons font
    std::vector<ArgbColor> colors;
    bool custom = false;                             // a personal ambiance of the user
    std::optional<QString> hueSceneId;
    std::optional<QString> hueGroupId;
    QStringList hueSceneIds;                         // every scene merged into this ambiance
    std::vector<std::optional<QString>> hueGroupIds; // the group of each scene, same order
    std::map<QString, QStringList> hueSceneLights;   // scene id -> its light ids
    std::optional<QString> hueSceneBridgeId;
    std::optional<QString> hueSceneBridgeIp;

    AmbianceItem(QString ambianceName, uint32_t iconCodePoint, std::vector<ArgbColor> palette, Options options = {});
};

using AmbianceItemPtr = std::shared_ptr<AmbianceItem>;
using AmbianceList = std::vector<AmbianceItemPtr>;
