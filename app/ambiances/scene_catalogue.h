#pragma once
// The bridge's CLIP v1 "/scenes" answer turned into scene ambiances: hidden
// technical scenes counted and left out, scenes of the same name (trimmed,
// case ignored) merged into one ambiance in document order.
#include "link/ambiance_item.h"
#include "link/hue_json.h"

#include <QString>

struct HueSceneCatalogue {
    AmbianceList ambiances; // sorted by lower-cased name
    int hidden = 0;         // technical scenes left out
    int members = 0;        // members of the answer, hidden ones included
};

// Throws ZelvaneError("HUE_SCENES_UNAVAILABLE") when the body is not a JSON
// object or carries "error". `bridgeId` is the normalised stored id ("" when
// none), `address` the address the scenes were read from.
HueSceneCatalogue hueReadSceneCatalogue(const QString &body, const QString &bridgeId, const QString &address);

// Whether one scene of the answer is technical (kept from the user).
bool hueSceneHidden(const nlohmann::ordered_json &scene);

// The status line of a read: "3 ambiance(s) Hue trouvée(s) · 4 technique(s)
// masquée(s)", or "Aucune ambiance Hue trouvée".
QString hueSceneReadStatus(int visible, int hidden);
