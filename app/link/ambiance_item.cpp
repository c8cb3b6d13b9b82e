/*
 * Stores the parts of one ambiance and starts its lists of merged scenes from the single scene id
 * it may be given.
 */
#include "link/ambiance_item.h"

AmbianceItem::AmbianceItem(QString ambianceName, uint32_t iconCodePoint, std::vector<ArgbColor> palette,
                           Options options)
    : name(std::move(ambianceName)),
      icon(iconCodePoint),
      colors(std::move(palette)),
      custom(options.custom),
      hueSceneId(std::move(options.hueSceneId)),
      hueGroupId(std::move(options.hueGroupId)),
      hueSceneLights(std::move(options.hueSceneLights)),
      hueSceneBridgeId(std::move(options.hueSceneBridgeId)),
      hueSceneBridgeIp(std::move(options.hueSceneBridgeIp))
{
    // Without a scene both lists stay empty; with one, each gets exactly one entry, so their
    // indexes keep matching.
    if (hueSceneId) {
        hueSceneIds.append(*hueSceneId);
        hueGroupIds.push_back(hueGroupId); // kept even when the scene has no group
    }
}
