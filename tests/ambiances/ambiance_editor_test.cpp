// The personal ambiance editor's working state: colours dealt over the
// lights, what a save keeps, the colour wheel, the generated names, and a
// row's colour sent to its own lamp.
#include "ambiances/ambiance_catalogue.h"
#include "ambiances/ambiance_editor.h"
#include "ambiances/ambiance_support.h"
#include "base/clock.h"
#include "bridge/bridge_selection.h"
#include "link/color_conversions.h"

#include <algorithm>

namespace {

const ArgbColor kA(0xFF112233u), kB(0xFF445566u);
const std::vector<ArgbColor> kPurpleBlueGreen{ArgbColor(0xFF9C27B0u), ArgbColor(0xFF2196F3u), ArgbColor(0xFF4CAF50u)};

// Lamp 1 is 0xFF000010 at brightness 40, lamp 3 is 0xFF000030 at 42. No two lamps are alike, so a
// swapped order shows in the comparisons. Up to 15 lamps the colour stays within the blue byte.
LightList someLights(int count)
{
    LightList lights;
    for (int i = 0; i < count; ++i) {
        auto light = std::make_shared<LightItem>();
        light->name = QStringLiteral("Lampe %1").arg(i + 1);
        light->color = ArgbColor(0xFF000000u | uint32_t(0x10 * (i + 1)));
        light->brightness = 40 + i;
        lights.push_back(light);
    }
    return lights;
}

// Takes every row, included or not: this is what the editor shows, while ambianceSaveColors()
// gives what a save would keep.
std::vector<ArgbColor> rowColors(const AmbianceEditor &editor)
{
    std::vector<ArgbColor> colors;
    for (const AmbianceLightSetting &row : editor.lightSettings())
        colors.push_back(row.color);
    return colors;
}

// The editor distinguishes the colours it was opened with from those dealt to the rows. While no
// row has been touched, a save returns the first; after a change, it returns those of the included
// rows.
TEST(AmbianceEditor, EditingDealsTheColoursAndAnUntouchedSaveKeepsThem)
{
    // Two colours on five lights are shown a, b, a, b, a; saved unchanged,
    // the ambiance keeps its two.
    AmbianceEditor two(QStringLiteral("Duo"), {kA, kB}, std::nullopt, true, someLights(5));
    // Row r shows colour r modulo 2, so the fifth row, index 4, is back at the first colour.
    EXPECT_EQ(rowColors(two), (std::vector<ArgbColor>{kA, kB, kA, kB, kA}));
    EXPECT_EQ(two.currentAmbiance()->colors, (std::vector<ArgbColor>{kA, kB}));

    // Six colours on two lights, renamed only: the six stay.
    std::vector<ArgbColor> six;
    for (uint32_t i = 1; i <= 6; ++i)
        six.push_back(ArgbColor(0xFF000000u | i));
    AmbianceEditor renamed(QStringLiteral("Six"), six, std::nullopt, true, someLights(2));
    // Changing the name does not count as touching a row, and the spaces around it are dropped
    // when the ambiance is built.
    renamed.name = QStringLiteral("  Six bis ");
    const AmbianceItemPtr saved = renamed.currentAmbiance();
    EXPECT_EQ(saved->name, QStringLiteral("Six bis"));
    EXPECT_EQ(saved->colors, six);
    EXPECT_TRUE(saved->custom);

    // A row touched: the included rows' colours, in row order.
    renamed.setIncluded(0, false);
    // The two rows show only the first two of the six colours. With row 0 left out, the second
    // remains, and the four that no row showed are given up as well.
    EXPECT_EQ(renamed.ambianceSaveColors(), std::vector<ArgbColor>{six[1]});
}

// A save never ends up without colours. What it falls back on depends on the mode: the ambiance's
// own colours when editing, three fixed ones when creating, even though the lamps have colours of
// their own.
TEST(AmbianceEditor, NoRowIncluded)
{
    struct Case {
        const char *what;
        bool editing;
        std::vector<ArgbColor> initial;
        std::vector<ArgbColor> saved;
    };
    const std::vector<Case> cases = {
        {"editing keeps the former colours", true, {kA, kB}, {kA, kB}},
        {"creating gives purple, blue, green", false, {}, kPurpleBlueGreen},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        AmbianceEditor editor(std::nullopt, c.initial, std::nullopt, c.editing, someLights(3));
        // Excluding the rows counts as a change, so the saved colours no longer come from an
        // untouched editor but from the fallback.
        for (size_t row = 0; row < 3; ++row)
            editor.setIncluded(row, false);
        EXPECT_EQ(editor.ambianceSaveColors(), c.saved);
    }
    // Creating at once stores the present colours under "Nouvelle ambiance".
    const LightList lights = someLights(3);
    AmbianceEditor created(std::nullopt, {}, std::nullopt, false, lights);
    const AmbianceItemPtr made = created.currentAmbiance();
    EXPECT_EQ(made->name, QStringLiteral("Nouvelle ambiance"));
    // Rows start out included, so a new ambiance takes the colour of every lamp, in the order of
    // the lights.
    EXPECT_EQ(made->colors, (std::vector<ArgbColor>{lights[0]->color, lights[1]->color, lights[2]->color}));
    EXPECT_EQ(zelvaneStoredIconCodePoint(made->icon), 58475) << "palette";
}

// An empty light list gives five demonstration rows with no lamp behind them. They can be edited
// like others, but there is nothing to send to.
TEST(AmbianceEditor, WithoutLightsTheDemonstrationRowsSendNothing)
{
    AmbianceEditor editor(std::nullopt, {}, std::nullopt, false, {});
    QStringList names;
    for (const AmbianceLightSetting &row : editor.lightSettings()) {
        names << row.name;
        EXPECT_EQ(row.brightness, 70.0);
        EXPECT_FALSE(row.light);
    }
    EXPECT_EQ(names, (QStringList{QStringLiteral("Salon plafond"), QStringLiteral("Salon TV"), QStringLiteral("Cuisine"),
                                  QStringLiteral("Chambre"), QStringLiteral("Terrasse")}));
    // The result is false because nothing was sent, yet the row itself takes the new colour, and
    // the requested intensity of 5 is raised to 10.
    EXPECT_FALSE(runTask(editor.applyRowColor(1, kA, 5, {})));
    EXPECT_EQ(editor.lightSettings()[1].color, kA);
    EXPECT_EQ(editor.lightSettings()[1].brightness, 10.0) << "intensity from 10 to 100";
}

// The points fit a wheel centred on (115, 115) with a radius of 115. The angle from the right edge
// gives the hue and the distance from the centre the saturation; the intensity is passed
// separately.
TEST(PickFromCircle, TheWheelReadsHueAndSaturation)
{
    struct Case {
        QPointF point;
        double brightness;
        std::optional<ArgbColor> color;
    };
    // At the centre the saturation is 0, and 50 % of 255 rounds to 128 for each channel. Since y
    // grows downwards, the bottom point is a quarter turn clockwise, hue 90. A distance of 115 is
    // still on the wheel, 116 is not.
    const std::vector<Case> cases = {
        {{115, 115}, 50, ArgbColor::fromRgb(128, 128, 128)}, // centre: a grey of the intensity
        {{230, 115}, 100, ArgbColor(0xFFFF0000u)},           // right edge at 100 %: red
        {{115, 230}, 100, zelvaneColorFromHsv(90, 1, 1)},    // bottom: hue 90
        {{115 + 116, 115}, 100, std::nullopt},               // outside the wheel
    };
    for (const Case &c : cases)
        EXPECT_EQ(pickFromCircle(c.point, c.brightness), c.color) << c.point.x() << "," << c.point.y();
}

TEST(GeneratedNames, CopyAndNewNamesSkipTakenOnes)
{
    // The generators are given nothing but names to work with, so every ambiance here shares one
    // icon and has no colours.
    auto list = [](QStringList names) {
        AmbianceList ambiances;
        for (const QString &name : names)
            ambiances.push_back(std::make_shared<AmbianceItem>(name, 0xe40a, std::vector<ArgbColor>{}));
        return ambiances;
    };
    const QString soir = QStringLiteral("Soir");
    EXPECT_EQ(generateCopyName(list({soir}), soir), QStringLiteral("Soir (copie)"));
    EXPECT_EQ(generateCopyName(list({soir, QStringLiteral("Soir (copie)")}), soir), QStringLiteral("Soir (copie 2)"));
    // The original name is absent from this list, yet the first free copy number is still 3.
    EXPECT_EQ(generateCopyName(list({QStringLiteral("Soir (copie)"), QStringLiteral("Soir (copie 2)")}), soir),
              QStringLiteral("Soir (copie 3)"));
    EXPECT_EQ(generateNewAmbianceName(list({})), QStringLiteral("New ambiance 1"));
    EXPECT_EQ(generateNewAmbianceName(list({QStringLiteral("New ambiance 1")})), QStringLiteral("New ambiance 2"));
    // The lowest free number is taken: with only 2 in use the answer is 1, not 3.
    EXPECT_EQ(generateNewAmbianceName(list({QStringLiteral("New ambiance 2")})), QStringLiteral("New ambiance 1"));
}

// Adds nothing to the base fixture, which supplies the bridge, the state and the clock; it only
// gives these tests their own suite name.
class AmbianceEditorBridgeTest : public AmbianceBridgeTest {};

TEST_F(AmbianceEditorBridgeTest, ARowSendsToItsOwnLampEvenWhenNamesRepeat)
{
    ZELVANE_REQUIRE_TEST_NETWORK();
    // Gives the second lamp the name "Lampe 1", so a lookup by name could no longer tell which
    // lamp row 1 stands for.
    state->lights[1]->name = QStringLiteral("Lampe 1");
    AmbianceEditor editor(std::nullopt, {}, std::nullopt, false, state->lights);
    // The editor is a parameter and not a capture: the lambda is a temporary, and a coroutine
    // using its captures after a suspension would read a destroyed object. The referenced editor
    // lives until the end of the test.
    const auto done = start([](AmbianceEditor &e) -> QCoro::Task<> {
        co_await e.applyRowColor(1, ArgbColor(0xFF00FF00u), 80, {});
    }(editor));
    // Moves the clock 250 ms at a time, and only when something is sleeping, so that a request in
    // progress can finish first. Fifty rounds bound the loop if the sending never ends.
    for (int i = 0; i < 50 && !*done; ++i) {
        waitUntil([&] { return *done || clock->sleepers() > 0; }, 10000);
        if (!*done && clock->sleepers() > 0)
            clock->advance(250);
    }
    ASSERT_TRUE(*done);
    const QList<FakeRequest> puts = bridge->requests("PUT", q("/api/*"));
    ASSERT_EQ(puts.size(), 1);
    EXPECT_EQ(puts[0].path, path("/lights/2/state")) << "row 2's lamp, not the first of that name";
    // After the sending, the row and the lamp in the shared state must show the same colour.
    EXPECT_EQ(editor.lightSettings()[1].color, state->lights[1]->color);
}

} // namespace

namespace {

// Follows the personal ambiances through saving, editing, duplicating and deleting, each step
// building on the list left by the one before.
TEST_F(AmbianceEditorBridgeTest, SavingTheLightsAndApplyingEditResults)
{
    ZELVANE_REQUIRE_TEST_NETWORK();
    // Twice the present lights: "New ambiance 1", then 2; active and stored.
    EXPECT_EQ(ops().saveCurrentAmbiance(), q("New ambiance 1 sauvegardée"));
    EXPECT_EQ(ops().saveCurrentAmbiance(), q("New ambiance 2 sauvegardée"));
    const AmbianceItemPtr first = ambiance("New ambiance 1");
    ASSERT_TRUE(first);
    EXPECT_EQ(first->colors.size(), state->lights.size());
    // Saving also activates what was saved, so after two saves the second one is active.
    EXPECT_EQ(state->effects.activeAmbiance, ambiance("New ambiance 2"));
    EXPECT_TRUE(bridge->requests("PUT", q("/api/*")).isEmpty()) << "saving applies nothing";

    // Edited in place (found by identity), and active when it was.
    state->update([&] { state->effects.activeAmbiance = first; });
    // Opened on the saved values and only renamed, so the result has the same colours under a new
    // name.
    AmbianceEditor editor(first->name, first->colors, first->icon, true, state->lights);
    editor.name = q("Soir");
    // `first` tells which entry to replace. The edited ambiance could not be found by its name,
    // which has just changed. A plain edit returns no message.
    EXPECT_EQ(ops().applyAmbianceEditResult(first, {.ambiance = editor.currentAmbiance()}), std::nullopt);
    const AmbianceItemPtr soir = ambiance("Soir");
    ASSERT_TRUE(soir);
    // "Soir" must stand directly before "New ambiance 2", the place of the entry it replaced, and
    // not at the end of the list.
    EXPECT_EQ(names().indexOf(q("Soir")), names().indexOf(q("New ambiance 2")) - 1);
    // The active ambiance must follow the replacement; otherwise it would still point to an item
    // that has left the list.
    EXPECT_EQ(state->effects.activeAmbiance, soir);

    // Duplicated twice: " (copie)" then " (copie 2)"; the original stays.
    EXPECT_EQ(ops().applyAmbianceEditResult(soir, {.ambiance = soir, .duplicate = true}),
              q("« Soir (copie) » a été dupliquée."));
    EXPECT_EQ(ops().applyAmbianceEditResult(soir, {.ambiance = soir, .duplicate = true}),
              q("« Soir (copie 2) » a été dupliquée."));
    EXPECT_TRUE(ambiance("Soir"));

    // Deleted: gone, no longer active, and gone from storage too.
    ops().applyAmbianceEditResult(soir, {.deleted = true});
    EXPECT_FALSE(ambiance("Soir"));
    EXPECT_FALSE(state->effects.activeAmbiance);
    // Reloading makes the next check read what was really stored. Without it, a deletion made only
    // in memory would pass.
    state->update([&] { ops().loadCustomAmbiancesFromStorage(); });
    QStringList personal;
    for (const AmbianceItemPtr &a : state->lightsModel.ambiances)
        if (a->custom)
            personal << a->name;
    // "Soir" had replaced "New ambiance 1" and is now deleted, which leaves "New ambiance 2"
    // followed by the two copies in the order they were made.
    EXPECT_EQ(personal, (QStringList{q("New ambiance 2"), q("Soir (copie)"), q("Soir (copie 2)")}));
}

} // namespace

namespace {

// Only the names are set, since groups refer to their lamps by name.
LightList namedLights(std::initializer_list<const char *> names)
{
    LightList lights;
    for (const char *name : names) {
        auto light = std::make_shared<LightItem>();
        light->name = QString::fromUtf8(name);
        lights.push_back(light);
    }
    return lights;
}

std::vector<bool> included(const AmbianceEditor &editor)
{
    std::vector<bool> flags;
    for (const AmbianceLightSetting &row : editor.lightSettings())
        flags.push_back(row.included);
    return flags;
}

// Including the rows does not depend on whether the tap folds or unfolds. The rows are matched by
// name, and a name without a row is ignored.
TEST(AmbianceEditor, AGroupTapFoldsOrUnfoldsAndIncludesItsRows)
{
    // "A" twice: a group's "A" is the first row of that name; "X" has no row.
    const GroupList groups{std::make_shared<GroupItem>(QStringLiteral("Un"), false, QStringList{"A", "X"}),
                           std::make_shared<GroupItem>(QStringLiteral("Deux"), false, QStringList{"B", "C"})};
    // Rows 0 to 3 are A, B, C and A. The last one belongs to no group, so it must stay excluded
    // through all the taps below.
    AmbianceEditor editor(std::nullopt, {}, std::nullopt, false, namedLights({"A", "B", "C", "A"}), groups);
    ASSERT_EQ(editor.visibleGroups().size(), 2u);
    EXPECT_EQ(editor.groupRows(editor.visibleGroups()[0]), std::vector<size_t>{0});
    EXPECT_EQ(editor.groupRows(editor.visibleGroups()[1]), (std::vector<size_t>{1, 2}));
    for (size_t row = 0; row < 4; ++row)
        editor.setIncluded(row, false);

    editor.tapGroup(QStringLiteral("Un"));
    EXPECT_EQ(editor.expandedGroupName, QStringLiteral("Un"));
    EXPECT_EQ(included(editor), (std::vector<bool>{true, false, false, false}));
    // Unfolding "Deux" folds "Un" but leaves row 0 included: a tap only ever adds rows here.
    editor.tapGroup(QStringLiteral("Deux"));
    EXPECT_EQ(editor.expandedGroupName, QStringLiteral("Deux")) << "one group unfolded at a time";
    EXPECT_EQ(included(editor), (std::vector<bool>{true, true, true, false}));
    // Folding it includes its rows too.
    editor.setIncluded(1, false);
    // Row 1 was excluded just before, so this tap, which folds the group, has a visible effect on
    // it.
    editor.tapGroup(QStringLiteral("Deux"));
    EXPECT_FALSE(editor.expandedGroupName);
    EXPECT_EQ(included(editor), (std::vector<bool>{true, true, true, false}));

    // Without groups, the demonstration groups over the demonstration rows.
    AmbianceEditor demo(std::nullopt, {}, std::nullopt, false, {});
    QStringList names;
    for (const AmbianceEditorGroup &group : demo.visibleGroups())
        names << group.name;
    EXPECT_EQ(names, (QStringList{"Salon", "Cuisine", "Chambre", "Terrasse"}));
    // The group "Salon" covers the first two demonstration rows, "Salon plafond" and "Salon TV".
    EXPECT_EQ(demo.groupRows(demo.visibleGroups()[0]), (std::vector<size_t>{0, 1}));
}

// The two lists are checked together, since an icon offered in both would also appear twice in the
// grid.
TEST(AmbianceEditor, TheIconGridOffersEveryIconOnce)
{
    const std::vector<uint32_t> &quick = ambianceQuickIcons();
    const std::vector<uint32_t> &extra = ambianceExtraIcons();
    ASSERT_EQ(quick.size(), 8u);
    EXPECT_EQ(quick.front(), zelvaneAmbianceIconGlyph("palette"));
    EXPECT_EQ(quick[2], zelvaneAmbianceIconGlyph("casino"));
    EXPECT_EQ(extra.size(), 52u);
    EXPECT_EQ(extra.back(), zelvaneAmbianceIconGlyph("eco"));
    // An icon missing from the table would show as the palette.
    std::vector<uint32_t> all = quick;
    // Sorting brings equal values side by side, the only kind of pair adjacent_find detects. As
    // the palette already opens the first list, even one missing icon shown as the palette would
    // make a pair.
    all.insert(all.end(), extra.begin(), extra.end());
    std::sort(all.begin(), all.end());
    EXPECT_EQ(std::adjacent_find(all.begin(), all.end()), all.end()) << "no icon twice";
}

// The main screen's flows around the editor, with the editor's place taken
// by an answer the test chooses (the screen itself is tested with the window).
class AmbianceEditorFlowTest : public AmbianceBridgeTest {
protected:
    // Sets what the next openings of the editor return, until answer() is called again. An empty
    // result stands for closing the editor without saving.
    void answer(std::optional<AmbianceEditResult> result, std::function<void()> meanwhile = {})
    {
        // The captures are copies because the opener is used after this function has returned.
        // `this` is the exception: the requests are recorded in the fixture itself.
        zelvaneSetAmbianceEditorOpener(
            [this, result, meanwhile](MainScreenState &, AmbianceEditorRequest request)
                -> QCoro::Task<std::optional<AmbianceEditResult>> {
                requests.push_back(request);
                co_await zelvaneClock().sleepFor(0);
                // Runs after the request was recorded and before the result is handed back, so its
                // changes happen while the flow is still waiting for the editor.
                if (meanwhile)
                    meanwhile();
                co_return result;
            });
    }
    // Reloads from storage before reading, so it lists what was saved and not what is merely in
    // memory. The ambiances in the state are replaced by the reloaded ones.
    QStringList stored()
    {
        state->update([&] { ops().loadCustomAmbiancesFromStorage(); });
        QStringList personal;
        for (const AmbianceItemPtr &a : state->lightsModel.ambiances)
            if (a->custom)
                personal << a->name;
        return personal;
    }
    // One entry for each opening, kept for the whole test, so an index counts all the openings so
    // far.
    std::vector<AmbianceEditorRequest> requests;
};

TEST_F(AmbianceEditorFlowTest, CreateAndEditStoreWhatTheEditorReturned)
{
    ZELVANE_REQUIRE_TEST_NETWORK();
    QStringList messages;
    // Collects every message, so a later comparison of the whole list also shows which steps were
    // silent.
    QObject::connect(&ops().model, &AmbianceModel::message, [&](const QString &text, int) { messages << text; });

    // Closed without a result: nothing.
    answer(std::nullopt);
    finish(ops().createAmbiance());
    EXPECT_TRUE(stored().isEmpty());

    // Created: appended, active, the home page shown, stored; no lamp sent.
    const auto made = std::make_shared<AmbianceItem>(q("Soir"), zelvaneAmbianceIconGlyph("spa"),
                                                     std::vector<ArgbColor>{kA, kB}, AmbianceOptions{.custom = true});
    answer(AmbianceEditResult{.ambiance = made});
    finish(ops().createAmbiance());
    // The opening that was closed without a result counts too, so the creation is entry 1.
    ASSERT_EQ(requests.size(), 2u);
    EXPECT_FALSE(requests[1].isEditing);
    EXPECT_FALSE(requests[1].initialName);
    // Compares pointers: the very item the editor returned becomes the active one.
    EXPECT_EQ(state->effects.activeAmbiance, made);
    EXPECT_EQ(state->shell.page, main_pages::home);
    EXPECT_TRUE(bridge->requests("PUT", q("/api/*")).isEmpty());
    // stored() reloads the ambiances, which is why the next step looks "Soir" up again instead of
    // using `made`.
    EXPECT_EQ(stored(), QStringList{q("Soir")});

    // Edited: the editor opens on the ambiance; a duplicate says so.
    const AmbianceItemPtr soir = ambiance("Soir");
    answer(AmbianceEditResult{.ambiance = soir, .duplicate = true});
    finish(ops().editCustomAmbiance(soir));
    ASSERT_EQ(requests.size(), 3u);
    EXPECT_TRUE(requests[2].isEditing);
    EXPECT_EQ(requests[2].initialName, q("Soir"));
    EXPECT_EQ(requests[2].initialColors, (std::vector<ArgbColor>{kA, kB}));
    EXPECT_EQ(requests[2].initialIcon, zelvaneAmbianceIconGlyph("spa"));
    // The duplicate is the only message so far, so creating "Soir" announced nothing.
    EXPECT_EQ(messages, QStringList{q("« Soir (copie) » a été dupliquée.")});
    EXPECT_EQ(stored(), (QStringList{q("Soir"), q("Soir (copie)")}));

    // Saving the present lights says so too.
    ops().saveCurrentAmbiance();
    // The number is 1 because neither "Soir" nor its copy uses the "New ambiance" pattern.
    EXPECT_EQ(messages.last(), q("New ambiance 1 sauvegardée"));
}

TEST_F(AmbianceEditorFlowTest, AnEditorOpenedForAnotherBridgeChangesNothing)
{
    ZELVANE_REQUIRE_TEST_NETWORK();
    const auto made = std::make_shared<AmbianceItem>(q("Soir"), zelvaneAmbianceIconGlyph("spa"),
                                                     std::vector<ArgbColor>{kA}, AmbianceOptions{.custom = true});
    // Raises the bridge selection revision while the editor is open, as a change of bridge would.
    // The result then belongs to a selection that is no longer current, and it must be dropped.
    answer(AmbianceEditResult{.ambiance = made}, [] { zelvaneBridgeSelectionRevision().increment(); });
    finish(ops().createAmbiance());
    // Checked in three places, since the ambiance could slip through in any of them: the list in
    // memory, the active ambiance and the storage.
    EXPECT_FALSE(ambiance("Soir"));
    EXPECT_NE(state->effects.activeAmbiance, made);
    EXPECT_TRUE(stored().isEmpty());
}

} // namespace
