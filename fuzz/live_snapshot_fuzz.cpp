// The live snapshot: two CLIP v1 answers (lights, groups) and two CLIP v2
// answers (light, grouped_light), separated by "---" lines, read the way
// HueBridgeLiveSnapshot::read reads them and merged into a small set of
// records. Merging the same snapshot a second time changes nothing.
#include "fuzz_target.h"

#include "link/live_snapshot.h"

namespace {

LightList fuzzLights()
{
    LightList lights;
    const char *names[] = {"Salon", "Cuisine", "Bureau"};
    for (int i = 0; i < 3; ++i) {
        auto light = std::make_shared<LightItem>();
        // Ids run from "1" to "3"; the id maps of the v2 path and the group "7" refer to these
        // lights by id or name, so keep them in step.
        light->id = QString::number(i + 1);
        light->name = QString::fromUtf8(names[i]);
        // Only Bureau, at index 2, lacks colour, so a merge meets both kinds of light.
        light->supportsColor = i != 2;
        light->supportsCt = true;
        lights.push_back(light);
    }
    return lights;
}

GroupList fuzzGroups()
{
    // Members are light names, not ids, and must match those in fuzzLights. The last group is
    // built without an id argument.
    return {std::make_shared<GroupItem>(QStringLiteral("Bas"), false, QStringList{QStringLiteral("Salon")}, QStringLiteral("7")),
            std::make_shared<GroupItem>(QStringLiteral("Toutes les lumières"), true,
                                        QStringList{QStringLiteral("Salon"), QStringLiteral("Cuisine"), QStringLiteral("Bureau")},
                                        QStringLiteral("0")),
            std::make_shared<GroupItem>(QStringLiteral("Sans id"), false, QStringList{QStringLiteral("Bureau")})};
}

void merge(const HueBridgeLiveSnapshot &snapshot)
{
    // Records are built anew for each merge, so what the v1 snapshot changed cannot affect the v2
    // one.
    const LightList lights = fuzzLights();
    const GroupList groups = fuzzGroups();
    HueCurrentState current;
    current.selectIndividualLights({QStringLiteral("Salon"), QStringLiteral("Bureau")});
    // The first result depends on the input and is ignored. The lists hold shared pointers, so the
    // second call sees the records as the first left them and must return false.
    snapshot.applyTo(lights, groups, current);
    zelvaneFuzzCheck(!snapshot.applyTo(lights, groups, current), "a second merge of the same snapshot changed records");
}

} // namespace

int zelvaneFuzzLiveSnapshot(const uint8_t *data, size_t size)
{
    // Exactly four parts come back even for empty input, which makes the fixed indexes below
    // valid.
    const QList<QByteArray> parts = zelvaneFuzzParts(data, size, 4);
    try {
        merge(HueBridgeLiveSnapshot::fromV1(QString::fromUtf8(parts[0]), QString::fromUtf8(parts[1])));
    } catch (const HueFormatError &) {
    }

    const std::optional<HueJson> lightAnswer = hueDecodeJson(parts[2]);
    const std::optional<HueJson> groupAnswer = hueDecodeJson(parts[3]);
    if (lightAnswer && groupAnswer) {
        // Light "2" has no entry, so the merge also runs with a light that the map does not cover.
        const HueIdMap lightIds = {{QStringLiteral("1"), QStringLiteral("L1")}, {QStringLiteral("3"), QStringLiteral("L3")}};
        const HueIdMap groupIds = {{QStringLiteral("0"), QStringLiteral("G0")}, {QStringLiteral("7"), QStringLiteral("G7")}};
        // Both maps have the same type and groups come first: swapping them would still compile.
        if (const auto snapshot = HueBridgeLiveSnapshot::fromV2(*lightAnswer, *groupAnswer, groupIds, lightIds))
            merge(*snapshot);
    }
    return 0;
}

ZELVANE_FUZZ_TARGET(zelvaneFuzzLiveSnapshot)
