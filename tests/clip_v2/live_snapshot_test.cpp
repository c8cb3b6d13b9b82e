/*
 * Checks how the current lights and groups are read from a bridge and merged into the program's
 * records. Scripted readers feed the snapshot, which asks CLIP v2 first, turns the answer into
 * v1-shaped JSON keyed by v1 ids, and reads both lists from CLIP v1 when the v2 answer can't be
 * used. The snapshot is then applied to a small model of lights, groups and a target, which it
 * changes in place while reporting whether anything changed. Applying the same snapshot twice must
 * report no change the second time.
 */
#include "link/live_snapshot.h"
#include "link/color_conversions.h"
#include "support/record_printers.h"
#include "support/zelvane_test.h"

#include <gtest/gtest.h>

namespace {

// Readers answering from fixed texts, counting their calls. A text starting
// with "!" makes the reader throw that message.
struct Readers {
    // Answers are keyed by request path; a path without an entry yields an empty text.
    std::map<QString, QString> v1;
    std::map<QString, QString> v2;
    QStringList v1Calls, v2Calls;

    HueBridgeLiveSnapshot::V1Reader v1Reader()
    {
        // A coroutine lambda keeps its captures in the closure, not in the coroutine frame, so the
        // closure and this object must both live until the task ends. The path is taken by value,
        // so the frame has its own copy.
        return [this](QString path) -> QCoro::Task<QString> {
            // Recorded before the text is looked at, so a request that fails is counted too.
            v1Calls.append(path);
            const QString text = v1[path];
            if (text.startsWith(QLatin1Char('!')))
                throw std::runtime_error(text.mid(1).toStdString());
            co_return text;
        };
    }
    HueBridgeLiveSnapshot::V2Reader v2Reader()
    {
        return [this](QString path) -> QCoro::Task<HueJson> {
            v2Calls.append(path);
            const QString text = v2[path];
            if (text.startsWith(QLatin1Char('!')))
                throw std::runtime_error(text.mid(1).toStdString());
            // Parsing happens inside this reader, whereas the v1 reader hands over raw text and
            // leaves bad JSON for the snapshot to detect.
            co_return HueJson::parse(text.toStdString());
        };
    }
    HueBridgeLiveSnapshot read(bool v1Only = false, HueIdMap lightIds = {}, HueIdMap groupIds = {})
    {
        // The snapshot takes the group map before the light map, the reverse of this helper's
        // parameters. Both have the same type, so the compiler would not notice a swap.
        return runTask(HueBridgeLiveSnapshot::read(groupIds, lightIds, v1Only, v1Reader(), v2Reader()));
    }
};

// These values differ from the CLIP v2 ones for the same lights (light 1 is on at 200 here, off at
// 50 % there), so a result shows which source it came from.
const char *kV1Lights = R"({"1":{"name":"Salon","state":{"on":true,"bri":200,"xy":[0.5,0.4],"colormode":"xy"}},
                            "2":{"name":"Cuisine","state":{"on":false,"bri":10,"ct":300,"colormode":"ct"}}})";
const char *kV1Groups = R"({"7":{"name":"Bas","lights":["2","1","99"],"state":{"any_on":true}}})";
// L1 has no valid mirek and must come out in xy mode. L2 has both an xy and a valid mirek, and the
// mirek decides its mode.
const char *kV2Lights = R"({"errors":[],"data":[
    {"id":"L1","id_v1":"/lights/1","metadata":{"name":"Salon"},"on":{"on":false},"dimming":{"brightness":50.0},
     "color":{"xy":{"x":0.3,"y":0.3}},"color_temperature":{"mirek":null,"mirek_valid":false},"type":"light"},
    {"id":"L2","id_v1":"/lights/2","metadata":{"name":"Cuisine"},"on":{"on":true},"dimming":{"brightness":100.0},
     "color":{"xy":{"x":0.45,"y":0.41}},"color_temperature":{"mirek":400,"mirek_valid":true},"type":"light"}]})";
// G0 has no id_v1, so only an id map can give it a v1 id.
const char *kV2Groups = R"({"errors":[],"data":[
    {"id":"G7","id_v1":"/groups/7","on":{"on":false},"type":"grouped_light"},
    {"id":"G0","on":{"on":true},"type":"grouped_light"}]})";

Readers bridgeReaders()
{
    Readers readers;
    readers.v1 = {{QStringLiteral("/lights"), QString::fromUtf8(kV1Lights)},
                  {QStringLiteral("/groups"), QString::fromUtf8(kV1Groups)}};
    readers.v2 = {{QStringLiteral("/light"), QString::fromUtf8(kV2Lights)},
                  {QStringLiteral("/grouped_light"), QString::fromUtf8(kV2Groups)}};
    return readers;
}

// The records a snapshot is merged into: lights 1 and 2, a group with bridge id 7, and a group
// without an id whose state can only come from its lights.
struct Model {
    LightList lights;
    GroupList groups;
    HueCurrentState target;

    Model()
    {
        for (const char *id : {"1", "2"}) {
            auto light = std::make_shared<LightItem>();
            light->id = QString::fromUtf8(id);
            light->name = id == QStringLiteral("1") ? QStringLiteral("Salon") : QStringLiteral("Cuisine");
            // Warmth is a percentage of this range, which is 454 - 153 = 301 wide.
            light->minCt = 153;
            light->maxCt = 454;
            lights.push_back(light);
        }
        groups = {std::make_shared<GroupItem>(QStringLiteral("Bas"), false,
                                              QStringList{QStringLiteral("Salon"), QStringLiteral("Cuisine")},
                                              QStringLiteral("7")),
                  std::make_shared<GroupItem>(QStringLiteral("Maison"), false, QStringList{QStringLiteral("Salon")})};
    }
    // Changes the three members in place; true means that at least one value differed.
    bool apply(const HueBridgeLiveSnapshot &snapshot) { return snapshot.applyTo(lights, groups, target); }
};

class LiveSnapshotTest : public ZelvaneTest {};

TEST_F(LiveSnapshotTest, ClipV2ReadMergesIntoTheRecords)
{
    Readers readers = bridgeReaders();
    // The map goes from v1 id to v2 id, so G0 is filed under "0".
    const HueBridgeLiveSnapshot snapshot = readers.read(false, {}, {{QStringLiteral("0"), QStringLiteral("G0")}});
    EXPECT_EQ(readers.v2Calls, (QStringList{QStringLiteral("/light"), QStringLiteral("/grouped_light")}));
    EXPECT_TRUE(readers.v1Calls.isEmpty());
    // Brightness 50.0 becomes 127 and 100.0 becomes 254. Light 1 gets no "ct" because its mirek is
    // not valid; light 2 gets ct 400 and mode ct.
    EXPECT_EQ(snapshot.lights.dump(),
              R"({"1":{"name":"Salon","state":{"on":false,"bri":127,"xy":[0.3,0.3],"colormode":"xy"}},)"
              R"("2":{"name":"Cuisine","state":{"on":true,"bri":254,"xy":[0.45,0.41],"colormode":"ct","ct":400}}})");
    // A grouped light supplies only any_on, so these entries carry no name and no member list.
    EXPECT_EQ(snapshot.groups.dump(), R"({"7":{"state":{"any_on":false}},"0":{"state":{"any_on":true}}})");

    Model model;
    // Starts opposite to the snapshot's any_on, so the check below proves that the value was taken
    // over.
    model.groups[0]->anyOn = true;
    EXPECT_TRUE(model.apply(snapshot));
    const LightItem &salon = *model.lights[0];
    EXPECT_FALSE(salon.on);
    EXPECT_EQ(salon.bri, 127);
    EXPECT_DOUBLE_EQ(salon.brightness, 127 / 254.0 * 100);
    EXPECT_EQ(salon.x, 0.3);
    EXPECT_EQ(salon.colorMode, QStringLiteral("xy"));
    EXPECT_FALSE(salon.ct.has_value()); // mirek not valid: ct left as it was
    // The third argument is the brightness as a fraction: 127 / 254 = 0.5.
    EXPECT_EQ(salon.color, zelvaneColorFromXy(0.3, 0.3, 0.5));
    const LightItem &cuisine = *model.lights[1];
    EXPECT_TRUE(cuisine.on);
    EXPECT_EQ(cuisine.ct, 400);
    EXPECT_EQ(cuisine.colorMode, QStringLiteral("ct"));
    // 400 lies 247 above the minimum of 153, so warmth is 247 / 301, about 82 %.
    EXPECT_DOUBLE_EQ(cuisine.warmth, (400 - 153) / 301.0 * 100);
    EXPECT_EQ(cuisine.color, zelvaneColorFromMired(400));
    // The group follows its grouped light; CLIP v2 never changes names or members.
    EXPECT_FALSE(model.groups[0]->anyOn);
    EXPECT_EQ(model.groups[0]->lightNames, (QStringList{QStringLiteral("Salon"), QStringLiteral("Cuisine")}));
    // A group without an id follows its lights.
    EXPECT_FALSE(model.groups[1]->anyOn);

    // The same snapshot again changes nothing.
    EXPECT_FALSE(model.apply(snapshot));
}

// Either half of the CLIP v2 answer being unusable discards both halves, so lights and groups
// always come from the same API in these cases.
TEST_F(LiveSnapshotTest, FallsBackToClipV1)
{
    struct Case {
        const char *what;
        QString light, group;
        HueIdMap lightIds;
    };
    const QString lights = QString::fromUtf8(kV2Lights), groups = QString::fromUtf8(kV2Groups);
    // In the last case the map knows only L1, so L9 has neither an id_v1 nor a mapped id and can't
    // be filed under a v1 id.
    const Case cases[] = {
        {"bridge unreachable", QStringLiteral("!Bridge Hue inaccessible"), groups, {}},
        {"grouped lights failed", lights, QStringLiteral("!HTTP 404"), {}},
        {"errors listed", QStringLiteral(R"({"errors":[{"description":"x"}],"data":[]})"), groups, {}},
        {"no data list", QStringLiteral(R"({"errors":[]})"), groups, {}},
        {"grouped lights without data", lights, QStringLiteral(R"({"data":{}})"), {}},
        {"a light without v1 id", QStringLiteral(R"({"data":[{"id":"L9","on":{"on":true}}]})"), groups,
         {{QStringLiteral("1"), QStringLiteral("L1")}}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        Readers readers = bridgeReaders();
        readers.v2[QStringLiteral("/light")] = c.light;
        readers.v2[QStringLiteral("/grouped_light")] = c.group;
        const HueBridgeLiveSnapshot snapshot = readers.read(false, c.lightIds);
        // Both v2 requests are made even when the one for the lights fails.
        EXPECT_EQ(readers.v2Calls.size(), 2);
        EXPECT_EQ(readers.v1Calls, (QStringList{QStringLiteral("/lights"), QStringLiteral("/groups")}));
        EXPECT_EQ(snapshot.lights, HueJson::parse(kV1Lights));
        EXPECT_EQ(snapshot.groups, HueJson::parse(kV1Groups));
    }

    // A light found through the id map keeps the CLIP v2 read.
    Readers mapped = bridgeReaders();
    // This answer has no "errors" member and is still accepted; only a list with entries counts as
    // a failure.
    mapped.v2[QStringLiteral("/light")] = QStringLiteral(R"({"data":[{"id":"L9","on":{"on":true}}]})");
    const auto snapshot = mapped.read(false, {{QStringLiteral("4"), QStringLiteral("L9")}});
    // G0 has no v1 id here either, yet no fallback follows: an unmapped grouped light is
    // tolerated, an unmapped light is not.
    EXPECT_TRUE(mapped.v1Calls.isEmpty());
    // Only what the answer held is written: no name, brightness or colour is filled in.
    EXPECT_EQ(snapshot.lights.dump(), R"({"4":{"state":{"on":true}}})");

    // v1 only: CLIP v2 is not asked.
    Readers v1Only = bridgeReaders();
    v1Only.read(true);
    EXPECT_TRUE(v1Only.v2Calls.isEmpty());
}

TEST_F(LiveSnapshotTest, ClipV1Failures)
{
    // In turn: a list where an object is expected, an object holding an error instead of groups,
    // and text that is not JSON.
    const std::pair<const char *, const char *> invalid[] = {
        {R"([])", kV1Groups},
        {kV1Lights, R"({"error":{"type":1}})"},
        {kV1Lights, "<html>"},
    };
    for (const auto &[lights, groups] : invalid) {
        Readers readers = bridgeReaders();
        readers.v1 = {{QStringLiteral("/lights"), QString::fromUtf8(lights)},
                      {QStringLiteral("/groups"), QString::fromUtf8(groups)}};
        try {
            readers.read(true);
            // Without this line a read that returned normally would pass unnoticed. An exception
            // of another type leaves the try block and fails the test as well.
            ADD_FAILURE() << "no failure for " << lights << " / " << groups;
        } catch (const HueFormatError &error) {
            EXPECT_EQ(error.message(), QStringLiteral("État Hue invalide"));
        }
    }
    // The reader's own error passes unchanged, after both requests settled.
    Readers failing = bridgeReaders();
    // The reader strips the leading "!", so the expected message starts at "Bridge".
    failing.v1[QStringLiteral("/groups")] = QStringLiteral("!Bridge Hue inaccessible: refused");
    // EXPECT_THROW checks only the type, so the inner catch compares the message and rethrows for
    // the outer check.
    EXPECT_THROW(
        {
            try {
                failing.read(true);
            } catch (const std::runtime_error &error) {
                EXPECT_STREQ(error.what(), "Bridge Hue inaccessible: refused");
                throw;
            }
        },
        std::runtime_error);
    EXPECT_EQ(failing.v1Calls.size(), 2);
}

TEST_F(LiveSnapshotTest, ClipV1MergeRenamesAndMembership)
{
    Model model;
    model.target.selectIndividualLights({QStringLiteral("Salon"), QStringLiteral("Cuisine")});
    model.target.kind = HueLightTargetKind::individualLights;
    HueCurrentState groupTarget;
    groupTarget.selectOnlyGroup(QStringLiteral("Bas"));

    // Light 3 is unknown to the model, light 2 has an empty name, and the member list mixes in an
    // unknown id and a number.
    const HueBridgeLiveSnapshot snapshot = HueBridgeLiveSnapshot::fromV1(
        QStringLiteral(R"({"1":{"name":"Séjour","state":{"on":false,"bri":0,"hue":0,"sat":254,"colormode":"hs"}},)"
                       R"("2":{"name":"","state":{"on":false}},"3":{"name":"Ailleurs","state":{"on":true}}})"),
        QStringLiteral(R"({"7":{"name":"Rez","lights":["2","1","99",5],"state":{"all_on":false}}})"));
    EXPECT_TRUE(model.apply(snapshot));
    // The renamed light keeps its place in the target, at the end, and in every group.
    EXPECT_EQ(model.target.lightNames.values(), (QStringList{QStringLiteral("Cuisine"), QStringLiteral("Séjour")}));
    EXPECT_EQ(model.groups[1]->lightNames, QStringList{QStringLiteral("Séjour")});
    EXPECT_EQ(model.lights[1]->name, QStringLiteral("Cuisine")); // an empty name is not taken
    EXPECT_EQ(model.lights[0]->bri, 1);                          // bri stays within 1..254
    EXPECT_EQ(model.lights[0]->colorMode, QStringLiteral("hs"));
    // Hue 0 at full saturation is pure red. The channel is 0x40 although bri is 1, so a very dim
    // light is not shown as almost black.
    EXPECT_EQ(model.lights[0]->color, ArgbColor(0xFF400000));
    // The group takes its name and members (bridge order, unknown ids dropped); without "any_on" its lights decide.
    EXPECT_EQ(model.groups[0]->name, QStringLiteral("Rez"));
    // The new light name appears here, so members are resolved with the names the lights have
    // after their own merge.
    EXPECT_EQ(model.groups[0]->lightNames, (QStringList{QStringLiteral("Cuisine"), QStringLiteral("Séjour")}));
    // "all_on" is not used in place of the missing "any_on"; both lights are off, which gives
    // false.
    EXPECT_FALSE(model.groups[0]->anyOn);
    EXPECT_FALSE(model.apply(snapshot));

    // A renamed group moves in the group target.
    Model grouped;
    grouped.target.selectOnlyGroup(QStringLiteral("Bas"));
    // Added after "Bas", so the order checked below shows that a rename removes the old name and
    // appends the new one.
    grouped.target.groupNames.insert(QStringLiteral("Autre"));
    EXPECT_TRUE(grouped.apply(snapshot));
    EXPECT_EQ(grouped.target.groupNames.values(), (QStringList{QStringLiteral("Autre"), QStringLiteral("Rez")}));
}

TEST_F(LiveSnapshotTest, EntriesOfUnexpectedShapeAreSkipped)
{
    Model model;
    // Keeps one light on, so that a state of the wrong shape read as "off" would be noticed, and
    // gives the group a lit member.
    model.lights[0]->on = true;
    const HueBridgeLiveSnapshot snapshot = HueBridgeLiveSnapshot::fromV1(
        QStringLiteral(R"({"1":{"state":[]},"2":{"name":5,"state":{"on":"yes","bri":"12","ct":"300","xy":[1]}}})"),
        QStringLiteral(R"({"7":{"name":"Bas","lights":"1","state":{"any_on":"no"}}})"));
    // A copy rather than a reference, since apply changes the record in place.
    const LightItem cuisine = *model.lights[1];
    EXPECT_TRUE(model.apply(snapshot)); // the group's any-on follows its lights (Salon is on)
    EXPECT_TRUE(model.lights[0]->on);
    EXPECT_EQ(model.lights[1]->bri, cuisine.bri);
    EXPECT_EQ(model.lights[1]->ct, cuisine.ct);
    EXPECT_EQ(model.lights[1]->name, QStringLiteral("Cuisine"));
    EXPECT_EQ(model.lights[1]->color, ArgbColor(0xFFFFDFA3)); // an "xy" list asks for a new colour: none fits
    // The text "no" is not a boolean, so it counts as absent and the lit light decides.
    EXPECT_TRUE(model.groups[0]->anyOn);
}

} // namespace
