// HYBRID AMBY presets: reading and writing zones and presets, the stored
// per-bridge document (old plain list, other scopes, unreadable text), the
// lamps of a zone's target and the checks a preset passes before it runs.
#include "ambiances/ambiance_catalogue.h"
#include "ambiances/ambiance_operations.h"
#include "ambiances/hybrid_amby.h"
#include "base/problem_log.h"
#include "link/color_conversions.h"
#include "main_state/main_screen_state.h"
#include "store/preferences.h"
#include "support/manual_clock.h"
#include "support/zelvane_test.h"
#include "sync/sync_schedule.h"

#include <cmath>

namespace {

// The literals are UTF-8, so accented names such as Soirée reach Qt intact. Several tests compare
// whole stored documents and messages character by character, and a Latin-1 conversion would break
// them.
QString q(const char *text) { return QString::fromUtf8(text); }
const QString kScope = QStringLiteral("id_001788FFFE4A1B2C");

// Text that does not decode and a decoded value that HybridAmbyZone::fromJson rejects both come
// back as nullopt. A test of a rejected zone therefore needs well-formed JSON, or it would pass
// for the wrong reason.
std::optional<HybridAmbyZone> zoneFrom(const QString &json)
{
    const std::optional<HueJson> value = hueDecodeJson(json);
    return value ? HybridAmbyZone::fromJson(*value) : std::nullopt;
}

// Colour, brightness and speed keep the struct's own defaults, which the written form below shows
// as 0.56, 80.0 and 4.0. Each zone made here has the id zone_1, so a test that needs distinct ids
// sets them itself.
HybridAmbyZone zone(HybridAmbyTargetType type, const char *target, HybridAmbyMode mode = HybridAmbyMode::fixedColor)
{
    HybridAmbyZone z;
    z.id = q("zone_1");
    z.targetType = type;
    z.targetName = q(target);
    z.mode = mode;
    return z;
}

// Tests act through ops() and then check three places: the model, the raw text in the preferences,
// and the problems reported on the way.
class HybridAmbyTest : public ZelvaneTest {
protected:
    void SetUp() override
    {
        ZelvaneTest::SetUp();
        // Ids made for zones and presets contain the clock's microseconds. With a clock that the
        // test controls, the expected id can be computed after the fact.
        clock = &installManualClock();
        // The bridge id is stored in lower case, while the scope it leads to in the stored
        // document is id_001788FFFE4A1B2C, with a prefix and upper-case digits.
        zelvanePrefs().setString(q("zelvane_bridge_id"), q("001788fffe4a1b2c"));
        // The sink captures this fixture, so it must not outlive it; TearDown puts an empty one
        // back.
        zelvaneSetProblemSink([this](ProblemLevel, const QString &text) { problems << text; });
        state = std::make_unique<MainScreenState>();
    }
    void TearDown() override
    {
        // The state goes first, while the problem sink and the base fixture's services are still
        // there for anything its destruction touches.
        state.reset();
        zelvaneSetProblemSink({});
        ZelvaneTest::TearDown();
    }
    MainScreenAmbianceOperations &ops() { return zelvaneAmbianceOperations(*state); }
    // A key that was never written reads as empty text, so isEmpty on the result holds for a
    // missing entry as well as for an empty one.
    QString stored(const QString &key) const { return zelvanePrefs().getString(key).value_or(QString()); }
    QStringList presetNames()
    {
        QStringList names;
        for (const HybridAmbyPresetPtr &preset : ops().model.hybridPresets)
            names << preset->name;
        return names;
    }

    ManualClock *clock = nullptr;
    QStringList problems;
    std::unique_ptr<MainScreenState> state;
};

TEST_F(HybridAmbyTest, StoredZoneNumbersAreFiniteAndClampedWithTheirDefaults)
{
    // One raw JSON value is put in all three fields, so each row shows three ranges at once:
    // colour 0 to 1, brightness 1 to 100, speed 1 to 8.
    struct Case {
        const char *stored; // the JSON value of all three numbers
        double color, brightness, speed;
    };
    // Numbers may be stored as text, with spaces around them: "120" is read as 120 and clamped to
    // 1.0, 100 and 8. What is not a finite number takes the default and is not clamped, so "inf"
    // gives a brightness of 80, not 100. A finite value out of range goes to the nearest bound: -3
    // gives 0, 1 and 1.
    const Case cases[] = {
        {R"("120")", 1.0, 100.0, 8.0},
        {"0", 0.0, 1.0, 1.0},
        {"0.5", 0.5, 1.0, 1.0},
        {"5", 1.0, 5.0, 5.0},
        {R"(" 6 ")", 1.0, 6.0, 6.0},
        {R"("abc")", 0.56, 80.0, 4.0},
        {R"("nan")", 0.56, 80.0, 4.0},
        {R"("NaN")", 0.56, 80.0, 4.0},
        {R"("inf")", 0.56, 80.0, 4.0},
        {R"("-Infinity")", 0.56, 80.0, 4.0},
        {"null", 0.56, 80.0, 4.0},
        {"true", 0.56, 80.0, 4.0},
        {"[1]", 0.56, 80.0, 4.0},
        {"-3", 0.0, 1.0, 1.0},
    };
    for (const Case &c : cases) {
        // The value is pasted without quotes, so a row that means a JSON string carries its own
        // quotes, and null, true and [1] stay what they are.
        const QString json = q(R"({"id":"z","targetType":"group","targetName":"Salon","mode":"magicZone",)")
            + q(R"("colorSlider":)") + q(c.stored) + q(R"(,"brightness":)") + q(c.stored) + q(R"(,"speedSeconds":)")
            + q(c.stored) + q("}");
        const std::optional<HybridAmbyZone> read = zoneFrom(json);
        ASSERT_TRUE(read) << c.stored;
        EXPECT_DOUBLE_EQ(read->colorSlider, c.color) << c.stored;
        EXPECT_DOUBLE_EQ(read->brightness, c.brightness) << c.stored;
        EXPECT_DOUBLE_EQ(read->speedSeconds, c.speed) << c.stored;
        EXPECT_TRUE(std::isfinite(read->colorSlider) && std::isfinite(read->brightness) && std::isfinite(read->speedSeconds));
    }
    // Absent fields follow the same path as unusable ones: the three numbers fall back to their
    // defaults and the id is made up. The target name is trimmed, since lamps and groups are later
    // looked up by exact name.
    const std::optional<HybridAmbyZone> missing =
        zoneFrom(q(R"({"targetType":"light","targetName":"  Lampe 1 ","mode":"fixedColor"})"));
    ASSERT_TRUE(missing);
    EXPECT_DOUBLE_EQ(missing->colorSlider, 0.56);
    EXPECT_DOUBLE_EQ(missing->brightness, 80.0);
    EXPECT_DOUBLE_EQ(missing->speedSeconds, 4.0);
    EXPECT_EQ(missing->targetName, q("Lampe 1"));
    EXPECT_EQ(missing->id, q("zone_") + QString::number(clock->nowMicros())) << "a missing id is made from the clock";
}

TEST_F(HybridAmbyTest, ZonesAndPresetsThatCannotRunAreDroppedOneByOne)
{
    // Each row has one reason to be refused: unknown type, blank name, missing name, unknown mode,
    // wrong letter case in the type, then two values that are not objects. Unlike the numbers,
    // type and mode have no default to fall back on.
    const char *dropped[] = {
        R"({"targetType":"room","targetName":"Salon","mode":"magicZone"})",
        R"({"targetType":"group","targetName":"   ","mode":"magicZone"})",
        R"({"targetType":"group","mode":"magicZone"})",
        R"({"targetType":"group","targetName":"Salon","mode":"disco"})",
        R"({"targetType":"Group","targetName":"Salon","mode":"magicZone"})",
        R"(["group","Salon","magicZone"])",
        R"("group::Salon")",
    };
    for (const char *json : dropped)
        EXPECT_FALSE(zoneFrom(q(json))) << json;

    // A bad zone costs only itself, but a preset left without zones is dropped. The first preset
    // loses its "nope" zone and survives with the other; h2 loses its only zone and goes; h3 has a
    // blank name and h4 has no list. The last one has only a blank id, which is replaced, so two
    // of five remain.
    const std::optional<HueJson> presets = hueDecodeJson(q(
        R"([{"id":7,"name":"  Soirée  ","zones":[{"targetType":"nope","targetName":"A","mode":"magicZone"},)"
        R"({"id":"  ","targetType":"allLights","targetName":"Toutes les lumières","mode":"multiMagicOne"}]},)"
        R"({"id":"h2","name":"Vide","zones":[{"targetType":"group","targetName":"","mode":"magicZone"}]},)"
        R"({"id":"h3","name":"   ","zones":[{"targetType":"group","targetName":"A","mode":"magicZone"}]},)"
        R"({"id":"h4","name":"Sans liste","zones":{}},)"
        R"({"id":" ","name":"Sans id","zones":[{"targetType":"light","targetName":"A","mode":"fixedColor"}]}])"));
    ASSERT_TRUE(presets);
    std::vector<HybridAmbyPreset> read;
    for (const HueJson &element : *presets)
        if (std::optional<HybridAmbyPreset> preset = HybridAmbyPreset::fromJson(element))
            read.push_back(*preset);
    ASSERT_EQ(read.size(), 2u);
    // A numeric id is accepted and becomes text, so 7 in the document is "7" in the model.
    EXPECT_EQ(read[0].id, q("7"));
    EXPECT_EQ(read[0].name, q("Soirée"));
    ASSERT_EQ(read[0].zones.size(), 1u);
    EXPECT_EQ(read[0].zones[0].id, q("zone_") + QString::number(clock->nowMicros())) << "a blank id is replaced";
    EXPECT_EQ(read[0].zones[0].mode, HybridAmbyMode::multiMagicOne);
    EXPECT_EQ(read[1].id, q("hybrid_") + QString::number(clock->nowMicros()));
}

TEST_F(HybridAmbyTest, PresetsAreWrittenWithKeysInOrderAndRealsInFloatingForm)
{
    HybridAmbyPreset preset;
    preset.id = q("hybrid_1");
    preset.name = q("Soirée");
    preset.zones.push_back(zone(HybridAmbyTargetType::group, "Salon", HybridAmbyMode::magicHueOne));
    // copyWith changes only the fields named in the braces. The values are whole numbers on
    // purpose: they must still be written as 1.0 and 100.0 below.
    preset.zones.push_back(zone(HybridAmbyTargetType::allLights, "Toutes les lumières")
                               .copyWith({.colorSlider = 1.0, .brightness = 100.0, .speedSeconds = 1.0}));
    // A copy keeps its source's id, so without this line both zones would be zone_1.
    preset.zones[1].id = q("zone_2");
    // The comparison covers the full text, so a reordered key or 80 in place of 80.0 fails the
    // test even though the JSON would mean the same.
    EXPECT_EQ(hueJsonText(preset.toJson()),
              q(R"({"id":"hybrid_1","name":"Soirée","zones":[)"
                R"({"id":"zone_1","targetType":"group","targetName":"Salon","mode":"magicHueOne",)"
                R"("colorSlider":0.56,"brightness":80.0,"speedSeconds":4.0},)"
                R"({"id":"zone_2","targetType":"allLights","targetName":"Toutes les lumières","mode":"fixedColor",)"
                R"("colorSlider":1.0,"brightness":100.0,"speedSeconds":1.0}]})"));
    const std::optional<HybridAmbyPreset> back = HybridAmbyPreset::fromJson(preset.toJson());
    ASSERT_TRUE(back);
    EXPECT_EQ(*back, preset) << "what is written reads back the same";

    const HybridAmbyZone moved = preset.zones[0].copyWith({.targetType = HybridAmbyTargetType::light,
                                                           .targetName = q("Lampe"),
                                                           .mode = HybridAmbyMode::magicZone});
    EXPECT_EQ(moved.id, q("zone_1")) << "a copy keeps the id";
    // The key is the stored type name, two colons and the target name. The same form indexes the
    // targets given to validation further down.
    EXPECT_EQ(moved.targetKey(), q("light::Lampe"));
    EXPECT_EQ(preset.zones[0].targetKey(), q("group::Salon"));
}

TEST_F(HybridAmbyTest, PreviewColorsFollowTheZonesAndWrapAtAFullTurn)
{
    HybridAmbyPreset empty;
    // With no zone to take a colour from, the preview falls back to a fixed pair instead of an
    // empty list.
    const std::vector<ArgbColor> pair = empty.previewColors();
    ASSERT_EQ(pair.size(), 2u);
    EXPECT_EQ(pair[0].argb, 0xFF18FFFFu);
    EXPECT_EQ(pair[1].argb, 0xFFE040FBu);

    HybridAmbyPreset preset;
    // The slider is a fraction of the colour circle: one third gives a hue of 120. A full 1.0
    // would be 360, which must come out as the same red as 0.0.
    preset.zones = {zone(HybridAmbyTargetType::light, "A").copyWith({.colorSlider = 1.0}),
                    zone(HybridAmbyTargetType::light, "B").copyWith({.colorSlider = 0.0}),
                    zone(HybridAmbyTargetType::light, "C").copyWith({.colorSlider = 1.0 / 3.0})};
    const std::vector<ArgbColor> colors = preset.previewColors();
    ASSERT_EQ(colors.size(), 3u);
    EXPECT_EQ(colors[0].argb, colors[1].argb) << "1.0 is hue 0, not 360";
    EXPECT_EQ(colors[0].argb, zelvaneColorFromHsv(0.0, 0.88, 1.0).argb);
    EXPECT_EQ(colors[0].argb & 0xFFFF0000u, 0xFFFF0000u) << "red at full";
    // At hue 0 green and blue are equal, both lifted above zero by a saturation of 0.88 instead of
    // 1.
    EXPECT_EQ((colors[0].argb >> 8) & 0xFF, colors[0].argb & 0xFF);
    EXPECT_EQ(colors[2].argb, zelvaneColorFromHsv(120.0, 0.88, 1.0).argb);
}

TEST_F(HybridAmbyTest, AnOldPlainListMovesIntoTheCurrentScopeAtTheFirstLoad)
{
    // The list holds one usable preset and two elements that reading drops, plus a brightness
    // stored as text. All of them must still be found in the moved text.
    const QString list = q(R"([{"id":"h1","name":"Soirée","zones":[{"id":"z1","targetType":"group",)"
                           R"("targetName":"Salon","mode":"magicZone","brightness":"50"}]},{"name":""},3])");
    zelvanePrefs().setString(kHybridAmbiesKey, list);
    const int syncsBefore = zelvaneSyncSchedule().requests;
    state->update([&] { ops().loadHybridAmbiesFromStorage(); });
    // The old text is wrapped as it stands and is not written again from the model: the brightness
    // remains "50" in quotes and the unreadable elements are still there, although the model holds
    // one preset with 50.0.
    EXPECT_EQ(stored(kHybridAmbiesKey), q(R"({"version":1,"by_bridge":{"id_001788FFFE4A1B2C":)") + list + q("}}"))
        << "the list moves unchanged, before anything is saved";
    EXPECT_EQ(zelvaneSyncSchedule().requests, syncsBefore + 1) << "the account hears of the rewrite";
    EXPECT_EQ(presetNames(), QStringList{q("Soirée")});
    EXPECT_DOUBLE_EQ(ops().model.hybridPresets[0]->zones[0].brightness, 50.0);
    // An old plain list counts as a known format, so no copy is kept aside for it.
    EXPECT_TRUE(stored(zelvaneUnreadableDocumentKey(kHybridAmbiesKey)).isEmpty());

    // Another bridge sees nothing of it.
    zelvanePrefs().setString(q("zelvane_bridge_id"), q("0017880000aaaa"));
    // The scope is worked out from the bridge id at each load, so changing the preference is
    // enough to switch documents; a scope that is absent reads as no presets.
    state->update([&] { ops().loadHybridAmbiesFromStorage(); });
    EXPECT_TRUE(presetNames().isEmpty());
}

TEST_F(HybridAmbyTest, ASaveRewritesOnlyTheCurrentScopeAndKeepsTheKeysInPlace)
{
    // The neighbours hold things that would not read as presets, an object with an unknown key and
    // a bare 7. A save that parsed and rewrote them would lose them.
    zelvanePrefs().setString(
        kHybridAmbiesKey,
        q(R"({"version":1,"by_bridge":{"id_AAAA":[{"keep":"as is"}],"id_001788FFFE4A1B2C":[],"ip_10_0_0_2":7}})"));
    state->update([&] { ops().loadHybridAmbiesFromStorage(); });
    EXPECT_TRUE(presetNames().isEmpty());
    HybridAmbyPreset preset;
    preset.id = q("hybrid_9");
    preset.name = q("Nuit");
    preset.zones.push_back(zone(HybridAmbyTargetType::light, "Lampe"));
    // The preset is put straight into the model because a save writes whatever list the model
    // holds for the current bridge.
    ops().model.hybridPresets.push_back(std::make_shared<const HybridAmbyPreset>(preset));
    ops().saveHybridAmbiesToStorage();
    EXPECT_EQ(stored(kHybridAmbiesKey),
              q(R"({"version":1,"by_bridge":{"id_AAAA":[{"keep":"as is"}],"id_001788FFFE4A1B2C":[)")
                  + hueJsonText(preset.toJson()) + q(R"(],"ip_10_0_0_2":7}})"));

    // A scope not yet stored goes last.
    zelvanePrefs().setString(q("zelvane_bridge_id"), q("0017880000bbbb"));
    // An empty list is still saved as a scope of its own, written as [], and leaves the other
    // bridges' entries alone.
    ops().model.hybridPresets.clear();
    ops().saveHybridAmbiesToStorage();
    EXPECT_TRUE(stored(kHybridAmbiesKey).endsWith(q(R"("ip_10_0_0_2":7,"id_0017880000BBBB":[]}})")))
        << stored(kHybridAmbiesKey).toStdString();
    state->update([&] { ops().loadHybridAmbiesFromStorage(); });
    EXPECT_TRUE(presetNames().isEmpty());
    // Going back to the first bridge proves that the save made under the second one did not touch
    // its presets.
    zelvanePrefs().setString(q("zelvane_bridge_id"), q("001788fffe4a1b2c"));
    state->update([&] { ops().loadHybridAmbiesFromStorage(); });
    EXPECT_EQ(presetNames(), QStringList{q("Nuit")});
    EXPECT_TRUE(problems.isEmpty()) << problems.join(q("\n")).toStdString();
}

TEST_F(HybridAmbyTest, UnreadableTextIsKeptAsideAndReportedBeforeASaveReplacesIt)
{
    // The three fail in different ways: JSON cut off in the middle, valid JSON with another
    // layout, and valid JSON that is only a string. Decoding without error is not enough for a
    // document to count as readable.
    const QString texts[] = {
        q(R"({"version":1,"by_bridge":{"id_AAAA":[{"name":"Autre)"),
        q(R"({"version":2,"bridges":{"id_AAAA":[]}})"),
        q(R"("texte")"),
    };
    for (const QString &broken : texts) {
        zelvanePrefs().setString(kHybridAmbiesKey, broken);
        // Cleared in each round so that the count of one belongs to this text. The copy kept aside
        // is not cleared: each new unreadable text replaces the one before.
        problems.clear();
        state->update([&] { ops().loadHybridAmbiesFromStorage(); });
        EXPECT_TRUE(presetNames().isEmpty());
        EXPECT_EQ(stored(kHybridAmbiesKey), broken) << "a load changes nothing";
        EXPECT_EQ(stored(zelvaneUnreadableDocumentKey(kHybridAmbiesKey)), broken) << broken.toStdString();
        ASSERT_EQ(problems.size(), 1);
        EXPECT_TRUE(problems[0].contains(zelvaneUnreadableDocumentKey(kHybridAmbiesKey)));

        // The save meets the same unreadable text again. It starts a new document with only the
        // current scope, and neither overwrites the copy nor reports a second time.
        ops().saveHybridAmbiesToStorage();
        EXPECT_EQ(stored(kHybridAmbiesKey), q(R"({"version":1,"by_bridge":{"id_001788FFFE4A1B2C":[]}})"));
        EXPECT_EQ(stored(zelvaneUnreadableDocumentKey(kHybridAmbiesKey)), broken) << "the raw text survives the save";
        EXPECT_EQ(problems.size(), 1) << "the same text is reported once";
    }
}

TEST_F(HybridAmbyTest, ALoadForgetsTheRunningPreset)
{
    auto preset = std::make_shared<const HybridAmbyPreset>(HybridAmbyPreset{q("h"), q("Nuit"), {}});
    int signals = 0;
    QObject::connect(&ops().model, &AmbianceModel::activeHybridPresetChanged, [&] { ++signals; });
    // The running preset is known in two places, the model's pointer and the flag in the state's
    // effects, and they must change together. This call gives the first of the two signals counted
    // below, the load the second.
    ops().setActiveHybridPreset(preset);
    EXPECT_TRUE(state->effects.hasActiveHybridPreset);
    state->update([&] { ops().loadHybridAmbiesFromStorage(); });
    EXPECT_EQ(ops().model.activeHybridPreset, nullptr);
    EXPECT_FALSE(state->effects.hasActiveHybridPreset);
    EXPECT_EQ(signals, 2);
}

TEST_F(HybridAmbyTest, AZoneCoversTheLampsOfItsTargetInLightListOrder)
{
    LightList lights;
    for (const char *name : {"Plafond", "Lampe 1", "Lampe 2", "Bureau"})
        lights.push_back(std::make_shared<LightItem>(LightItem{.name = q(name)}));
    // Two groups share a name and the first one wins, so Bureau is not part of Salon. The first
    // also lists its lamps out of order and names one that does not exist.
    const GroupList groups = {
        std::make_shared<GroupItem>(q("Salon"), false, QStringList{q("Lampe 2"), q("Fantôme"), q("Plafond")}),
        std::make_shared<GroupItem>(q("Salon"), false, QStringList{q("Bureau")}),
        std::make_shared<GroupItem>(q("Vide"), false, QStringList{}),
    };
    struct Case {
        HybridAmbyTargetType type;
        const char *target;
        QStringList expected;
    };
    // Salon lists Lampe 2 before Plafond, yet the result is Plafond, Lampe 2, as in the light
    // list, and Fantôme is left out. Names match by exact case, and for all lights the target name
    // plays no part.
    const Case cases[] = {
        {HybridAmbyTargetType::allLights, "Toutes les lumières", {q("Plafond"), q("Lampe 1"), q("Lampe 2"), q("Bureau")}},
        {HybridAmbyTargetType::allLights, "n'importe quoi", {q("Plafond"), q("Lampe 1"), q("Lampe 2"), q("Bureau")}},
        {HybridAmbyTargetType::light, "Lampe 1", {q("Lampe 1")}},
        {HybridAmbyTargetType::light, "lampe 1", {}},
        {HybridAmbyTargetType::group, "Salon", {q("Plafond"), q("Lampe 2")}},
        {HybridAmbyTargetType::group, "salon", {}},
        {HybridAmbyTargetType::group, "Vide", {}},
        {HybridAmbyTargetType::group, "Cuisine", {}},
    };
    for (const Case &c : cases)
        EXPECT_EQ(zelvaneResolveHybridZoneLightNames(zone(c.type, c.target), lights, groups).values(), c.expected)
            << c.target;
}

TEST_F(HybridAmbyTest, ValidationGivesTheFirstRuleThatFailsInOrder)
{
    // The map is keyed by targetKey. Vide is present with no lamp while Grenier is absent, and
    // both must give the same message.
    const HybridAmbyTargets targets = {
        {q("group::Salon"), HueNameSet{q("A"), q("B")}},
        {q("group::Cuisine"), HueNameSet{q("C")}},
        {q("light::B"), HueNameSet{q("B")}},
        {q("light::D"), HueNameSet{q("D")}},
        {q("group::Vide"), HueNameSet{}},
    };
    using T = HybridAmbyTargetType;
    using M = HybridAmbyMode;
    const QString overlap = q("Une lampe ne peut appartenir qu’à une seule zone HYBRID AMBY.");
    const QString lonelyMulti = q("ZADAZ AZIVA DIV demande au moins deux zones.");
    struct Case {
        const char *what;
        QString name;
        std::vector<HybridAmbyZone> zones;
        std::optional<QString> expected;
    };
    // Rows that break two rules at once fix the order: a blank name is reported before the missing
    // zones, and both an overlap and an empty target before a lone multi zone. Salon holds A and
    // B, so adding light B puts one lamp in two zones even though the targets differ.
    const Case cases[] = {
        {"blank name first", q("  "), {}, q("Donne un nom à HYBRID AMBY.")},
        {"no zone", q("Nuit"), {}, q("Ajoute au moins une zone.")},
        {"unknown target", q("Nuit"), {zone(T::group, "Salon"), zone(T::group, "Grenier")},
         q("La cible « Grenier » ne contient aucune lampe.")},
        {"empty target", q("Nuit"), {zone(T::group, "Vide")}, q("La cible « Vide » ne contient aucune lampe.")},
        {"same group twice", q("Nuit"), {zone(T::group, "Salon"), zone(T::group, "Salon")}, overlap},
        {"a lamp of a group", q("Nuit"), {zone(T::group, "Salon"), zone(T::light, "B")}, overlap},
        {"overlap before the lone multi zone", q("Nuit"),
         {zone(T::group, "Salon", M::multiMagicOne), zone(T::light, "B")}, overlap},
        {"empty target before the lone multi zone", q("Nuit"),
         {zone(T::group, "Salon", M::multiMagicOne), zone(T::group, "Vide")},
         q("La cible « Vide » ne contient aucune lampe.")},
        {"one multi zone", q("Nuit"), {zone(T::group, "Salon", M::multiMagicOne), zone(T::group, "Cuisine")},
         lonelyMulti},
        {"two multi zones", q("Nuit"),
         {zone(T::group, "Salon", M::multiMagicOne), zone(T::group, "Cuisine", M::multiMagicOne)}, std::nullopt},
        {"three modes", q(" Nuit "),
         {zone(T::group, "Salon", M::magicZone), zone(T::group, "Cuisine", M::magicHueOne), zone(T::light, "D")},
         std::nullopt},
    };
    for (const Case &c : cases) {
        HybridAmbyPreset preset;
        preset.name = c.name;
        preset.zones = c.zones;
        // An empty optional means that the preset may run; otherwise it holds the exact message
        // for the user.
        EXPECT_EQ(zelvaneValidateHybridAmby(preset, targets), c.expected) << c.what;
    }
}

} // namespace
