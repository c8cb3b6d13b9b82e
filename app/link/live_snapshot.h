#pragma once
// The live state of a bridge's lights and groups, read in the shape of CLIP v1
// answers (through CLIP v2 when possible) and merged into the records.
#include "link/hue_json.h"
#include "link/v2_id_maps.h"
#include "link/hue_current_state.h"
#include "link/group_item.h"
#include "link/light_item.h"

#include <QCoro/QCoroTask>
#include <QString>
#include <functional>

class HueBridgeLiveSnapshot {
public:
    // GET of "/api/<key>" + path ("/lights", "/groups"); the answer text.
    using V1Reader = std::function<QCoro::Task<QString>(QString path)>;
    // GET of "/clip/v2/resource" + path ("/light", "/grouped_light"); the
    // decoded answer object.
    using V2Reader = std::function<QCoro::Task<HueJson>(QString path)>;

    // CLIP v1 light id -> light object, at least {"state": {...}}, with "name"
    // when known.
    HueJson lights = HueJson::object();
    // CLIP v1 group id -> group object: {"state": {"any_on": b}} through
    // CLIP v2, the bridge's whole group object through CLIP v1.
    HueJson groups = HueJson::object();

    // Reads through CLIP v2 (both resources at once) unless `v1Only`, and
    // through CLIP v1 when that is not possible. Fails only on the CLIP v1
    // route: the reader's own errors, or HueFormatError("État Hue invalide").
    static QCoro::Task<HueBridgeLiveSnapshot> read(HueIdMap groupIds, HueIdMap lightIds, bool v1Only,
                                                   V1Reader v1Reader, V2Reader v2Reader);

    // Merges into the records in place (renames follow into the target and
    // the groups' member lists); true when something shown changed.
    bool applyTo(const LightList &lightRecords, const GroupList &groupRecords, HueCurrentState &currentState) const;

    // The CLIP v2 part of `read` on two answers already in hand; none when
    // they cannot give a complete snapshot.
    static std::optional<HueBridgeLiveSnapshot> fromV2(const HueJson &lightAnswer, const HueJson &groupAnswer,
                                                       const HueIdMap &groupIds, const HueIdMap &lightIds);
    // The CLIP v1 part of `read` on two answer texts; throws HueFormatError.
    static HueBridgeLiveSnapshot fromV1(const QString &lightsAnswer, const QString &groupsAnswer);
};
