// The HYBRID AMBY editor's working state: the zones it proposes, the targets
// it refuses, and the previews it asks for on the manual clock.
#include "ambiances/hybrid_editor.h"
#include "base/async.h"
#include "support/manual_clock.h"
#include "support/zelvane_test.h"

namespace {

QString q(const char *text) { return QString::fromUtf8(text); }

// Names count from 1, so lamps(3) gives Lampe 1 to Lampe 3, the names that the groups in the tests
// refer to.
LightList lamps(int count)
{
    LightList made;
    for (int i = 1; i <= count; ++i) {
        auto light = std::make_shared<LightItem>();
        light->name = q("Lampe ") + QString::number(i);
        made.push_back(light);
    }
    return made;
}

GroupItemPtr group(const char *name, QStringList names) { return std::make_shared<GroupItem>(q(name), false, names); }

// The keys come in zone order, so comparing the list checks both which targets were chosen and in
// what order.
QStringList targets(const HybridAmbyEditor &editor)
{
    QStringList keys;
    for (const HybridAmbyZone &zone : editor.zones())
        keys << zone.targetKey();
    return keys;
}

class HybridEditorTest : public ZelvaneTest {
protected:
    void SetUp() override
    {
        ZelvaneTest::SetUp();
        clock = &installManualClock();
    }
    // An action that records each preview and holds it until `release`.
    HybridPreviewAction heldPreviews()
    {
        return [this](HybridAmbyPresetPtr preset) -> QCoro::Task<> {
            // The inner lambda captures nothing and takes the fixture and the preset as
            // parameters. A coroutine keeps its parameters in its own frame, while captures live
            // in the lambda object, which may be gone once the task has suspended.
            return [](HybridEditorTest *test, HybridAmbyPresetPtr p) -> QCoro::Task<> {
                // Recorded before the first wait, so a test sees the preview as soon as it starts
                // and not when it ends 1000 ms later.
                test->previews.push_back(p);
                co_await test->clock->sleepFor(1000);
            }(this, std::move(preset));
        };
    }
    ManualClock *clock = nullptr;
    std::vector<HybridAmbyPresetPtr> previews;
};

TEST_F(HybridEditorTest, ANewPresetStartsWithTwoDisjointSmallTargets)
{
    struct Case {
        const char *what;
        int lamps;
        GroupList groups;
        QStringList expected;
    };
    // Groups are tried from the smallest: Cuisine with one lamp comes before Salon with two,
    // although it is listed second. A group that covers the whole house is passed over while
    // smaller targets remain. When A has taken Lampe 1, B overlaps it, so the second zone falls
    // back to the free Lampe 2. With no lamps at all, a group that still names one gives nothing.
    const Case cases[] = {
        {"two small groups before the whole house", 5,
         {group("Salon", {q("Lampe 1"), q("Lampe 2")}), group("Cuisine", {q("Lampe 3")}),
          group("Maison", {q("Lampe 1"), q("Lampe 2"), q("Lampe 3"), q("Lampe 4"), q("Lampe 5")})},
         {q("group::Cuisine"), q("group::Salon")}},
        {"lamps when there is no group", 3, {}, {q("light::Lampe 1"), q("light::Lampe 2")}},
        {"a lone lamp alone", 1, {}, {q("light::Lampe 1")}},
        {"lamps before a group of the whole house", 3, {group("Maison", {q("Lampe 1"), q("Lampe 2"), q("Lampe 3")})},
         {q("light::Lampe 1"), q("light::Lampe 2")}},
        {"groups that share a lamp", 3,
         {group("A", {q("Lampe 1")}), group("B", {q("Lampe 1"), q("Lampe 2")})},
         {q("group::A"), q("light::Lampe 2")}},
        {"nothing without lamps", 0, {group("Salon", {q("Lampe 1")})}, {}},
    };
    for (const Case &c : cases) {
        const LightList lights = lamps(c.lamps);
        // The null preset makes this a new one, so the editor has to propose its own zones, name
        // and id.
        HybridAmbyEditor editor(lights, c.groups, nullptr, {}, false);
        EXPECT_EQ(targets(editor), c.expected) << c.what;
        for (const HybridAmbyZone &zone : editor.zones()) {
            EXPECT_EQ(zone.mode, HybridAmbyMode::fixedColor);
            EXPECT_EQ(zone.colorSlider, 0.56);
            EXPECT_EQ(zone.brightness, 80.0);
            EXPECT_EQ(zone.speedSeconds, 4.0);
        }
        EXPECT_EQ(editor.name(), q("Hybrid Amby"));
        EXPECT_TRUE(editor.presetId().startsWith(q("hybrid_")));
    }
}

TEST_F(HybridEditorTest, ALampIsInOneZoneOnly)
{
    LightList lights = lamps(3);
    GroupList groups = {group("Salon", {q("Lampe 1"), q("Lampe 2")}), group("Cuisine", {q("Lampe 3")})};
    HybridAmbyEditor editor(lights, groups, nullptr, {}, false);
    ASSERT_EQ(targets(editor), (QStringList{q("group::Cuisine"), q("group::Salon")}));
    QStringList errors;
    QObject::connect(&editor, &HybridAmbyEditor::error, [&](const QString &text) { errors << text; });

    // Lampe 2 belongs to Salon, the target of zone 1, so zone 0 may not take it.
    editor.changeTarget(0, q("light::Lampe 2"));
    EXPECT_EQ(errors, QStringList{q("Cette cible contient déjà une lampe utilisée par une autre zone.")});
    EXPECT_EQ(targets(editor), (QStringList{q("group::Cuisine"), q("group::Salon")})) << "the zone keeps its target";
    // Lampe 1 is also in Salon, but Salon is the target of the very zone being changed. Counting
    // its own lamps as taken would make it impossible to narrow a group down to one of its lamps.
    editor.changeTarget(1, q("light::Lampe 1"));
    EXPECT_EQ(targets(editor), (QStringList{q("group::Cuisine"), q("light::Lampe 1")})) << "its own lamps are free";

    // Cuisine holds Lampe 3 and the changed zone Lampe 1, which leaves Lampe 2 for the third zone.
    // After that no lamp is free, and another call reports an error and adds nothing.
    editor.addZone();
    EXPECT_EQ(targets(editor).last(), q("light::Lampe 2"));
    errors.clear();
    editor.addZone();
    EXPECT_EQ(errors, QStringList{q("Toutes les lampes disponibles sont déjà utilisées.")});
    EXPECT_EQ(editor.zones().size(), 3u);

    // A group gone from the bridge still shows as chosen, with no lamp; saving fails.
    groups.erase(groups.begin() + 1);
    // The group was removed from the test's own list after the editor was built, and the editor
    // notices. It reads the caller's lists rather than a copy, so they have to outlive it.
    const std::vector<HybridTargetOption> options = editor.targetOptionsFor(editor.zones()[0]);
    EXPECT_EQ(options.front().key(), q("group::Cuisine"));
    EXPECT_EQ(options.front().lampCount, 0);
    errors.clear();
    EXPECT_FALSE(editor.save());
    EXPECT_EQ(errors.size(), 1);
}

TEST_F(HybridEditorTest, SpeedSliderPositions)
{
    // The results match 9 minus the seconds, held within 1 to 8: 4 gives 5, and 20 ends at 1. The
    // same step turns a position back into seconds, as 2 gives 7 and 7 gives 2 again.
    EXPECT_EQ(zelvaneHybridSpeedControlFromSeconds(4), 5);
    EXPECT_EQ(zelvaneHybridSpeedControlFromSeconds(zelvaneHybridSpeedControlFromSeconds(2)), 2);
    EXPECT_EQ(zelvaneHybridSpeedControlFromSeconds(2), 7);
    EXPECT_EQ(zelvaneHybridSpeedControlFromSeconds(8), 1);
    EXPECT_EQ(zelvaneHybridSpeedControlFromSeconds(1), 8);
    EXPECT_EQ(zelvaneHybridSpeedControlFromSeconds(20), 1);
}

TEST_F(HybridEditorTest, LivePreviewsWaitForAPauseAndRunOneAtATime)
{
    const LightList lights = lamps(3);
    const GroupList groups = {group("Salon", {q("Lampe 1"), q("Lampe 2")}), group("Cuisine", {q("Lampe 3")})};
    HybridAmbyEditor editor(lights, groups, nullptr, heldPreviews(), false);
    // Takes the zone as it is now and changes only its brightness, as one move of a slider would.
    auto brighter = [&](double value) {
        editor.updateZone(0, editor.zones()[0].copyWith({.brightness = value}));
    };

    // Before the first try, changes preview nothing.
    brighter(10);
    clock->advance(1000);
    processPendingEvents();
    EXPECT_TRUE(previews.empty());

    // The try: previewed at once, then every change follows.
    zelvaneSpawn(editor.preview(), "test");
    // No time has passed and no event has been handled: the spawned task runs up to its first wait
    // at once, so a try skips the 280 ms pause.
    ASSERT_EQ(previews.size(), 1u);
    EXPECT_TRUE(editor.livePreviewActive());
    EXPECT_TRUE(editor.busy());
    clock->advance(1000);
    processPendingEvents();
    EXPECT_FALSE(editor.busy());

    // Three moves within 280 ms: one preview, 280 ms after the last.
    brighter(20);
    // Each change restarts the pause. The moves come at 0, 100 and 200 ms, so the preview is due
    // at 480: nothing has happened at 479, and one more millisecond starts it with the last value,
    // 40.
    clock->advance(100);
    brighter(30);
    clock->advance(100);
    brighter(40);
    clock->advance(279);
    processPendingEvents();
    EXPECT_EQ(previews.size(), 1u);
    clock->advance(1);
    processPendingEvents();
    ASSERT_EQ(previews.size(), 2u);
    EXPECT_EQ(previews.back()->zones[0].brightness, 40.0);

    // Two changes while it runs: exactly one more, with the latest state.
    brighter(50);
    clock->advance(300);
    brighter(60);
    clock->advance(300);
    processPendingEvents();
    EXPECT_EQ(previews.size(), 2u);
    clock->advance(400);
    processPendingEvents();
    ASSERT_EQ(previews.size(), 3u);
    EXPECT_EQ(previews.back()->zones[0].brightness, 60.0);
    clock->advance(1000);
    processPendingEvents();
    EXPECT_EQ(previews.size(), 3u);
    EXPECT_FALSE(editor.busy());

    // An invalid preset is not previewed; the scheduled preview says nothing.
    QStringList errors;
    QObject::connect(&editor, &HybridAmbyEditor::error, [&](const QString &text) { errors << text; });
    // A blank name is enough to make the preset invalid. A scheduled preview then stays silent, so
    // that someone who is still typing is not interrupted by errors.
    editor.setName(q("  "));
    brighter(70);
    clock->advance(300);
    processPendingEvents();
    EXPECT_EQ(previews.size(), 3u);
    EXPECT_TRUE(errors.isEmpty());
    zelvaneSpawn(editor.preview(), "test");
    EXPECT_EQ(errors.size(), 1) << "the try button says why";
    EXPECT_EQ(previews.size(), 3u);
}

TEST_F(HybridEditorTest, EditingKeepsTheIdAndSaveDuplicateCarryIt)
{
    const LightList lights = lamps(2);
    const GroupList groups;
    auto stored = std::make_shared<HybridAmbyPreset>();
    stored->id = q("hybrid_7");
    stored->name = q(" Soir ");
    HybridAmbyZone a;
    a.id = q("za");
    a.targetType = HybridAmbyTargetType::light;
    a.targetName = q("Lampe 1");
    // The copy keeps the id za, hence the separate assignment that follows.
    HybridAmbyZone b = a.copyWith({.targetName = q("Lampe 2")});
    b.id = q("zb");
    stored->zones = {a, b};
    HybridAmbyEditor editor(lights, groups, stored, {}, true);
    EXPECT_TRUE(editor.editing());
    // Live preview is already on for a stored preset, while a new one needs a first try before its
    // changes are followed.
    EXPECT_TRUE(editor.livePreviewActive());
    EXPECT_EQ(editor.zones(), stored->zones) << "the stored zones, not seeded ones";
    const auto saved = editor.save();
    ASSERT_TRUE(saved);
    EXPECT_EQ(saved->preset->id, q("hybrid_7"));
    // The spaces around the stored name are trimmed on saving.
    EXPECT_EQ(saved->preset->name, q("Soir"));
    EXPECT_FALSE(saved->duplicate);
    const auto copied = editor.duplicate();
    ASSERT_TRUE(copied);
    EXPECT_TRUE(copied->duplicate);
    // A duplicate keeps the id of its source; only the flag tells it from a plain save, so the
    // receiver has to look at the flag.
    EXPECT_EQ(copied->preset->id, q("hybrid_7"));
}

} // namespace
