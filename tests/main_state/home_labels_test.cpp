// What the home pages compute: the status labels, the desktop's overflow
// rule and group grid, and the house name's rename.
#include "main_state/home_labels.h"
#include "main_state/main_screen_state.h"
#include "main_state/status_line.h"
#include "store/preferences.h"
#include "support/zelvane_test.h"
#include "sync/sync_schedule.h"

namespace {

// The literals hold accented French, so they are decoded as UTF-8; read as Latin-1, "Aucune
// lumière" would never equal the label under test.
QString q(const char *text) { return QString::fromUtf8(text); }

// Sets only the fields the label functions are tested on. The name matters most: groups list their
// lights by name, so "A" here must be spelled as in the group's list.
LightItemPtr light(const char *name, bool on, double brightness = 50)
{
    auto item = std::make_shared<LightItem>();
    item->name = q(name);
    item->on = on;
    item->brightness = brightness;
    return item;
}

// The any-on flag is passed in, not worked out from the lights, so a case can hold a group whose
// flag disagrees with its lights.
GroupItemPtr group(const char *name, bool anyOn, QStringList names)
{
    return std::make_shared<GroupItem>(q(name), anyOn, std::move(names));
}

// Each row leaves fewer clues than a stronger rule would need, so together they fix which clue
// wins: the target itself, then its label, then the lit groups, then the single lights that are
// on.
TEST(HomeLabels, LightStateLabel)
{
    // Lights A, B, C; groups "Salon" (A, B) and "Cuisine" (C).
    struct Case {
        // Printed when the row fails; without it a failure would show two labels but not which row
        // they came from.
        const char *why;
        HueLightTargetKind kind;
        QStringList targetGroups;
        std::optional<QString> targetLabel;
        bool aOn, bOn, cOn;
        bool salonOn, cuisineOn;
        const char *expected;
    };
    using K = HueLightTargetKind;
    // Two rows pin down the fallbacks. With A, B and C on and no group flagged, the answer is "All
    // lights". With only A and B on, the set equals Salon's list and gives "Salon", while A alone
    // equals no group's list and gives "Lumières individuelles".
    const Case cases[] = {
        {"all lights target", K::allLights, {}, std::nullopt, false, false, false, false, false, "All lights"},
        {"one group targeted", K::groups, {q("Salon")}, std::nullopt, false, false, false, false, false, "Salon"},
        {"no group, nothing on", K::groups, {}, std::nullopt, false, false, false, false, false, "Aucune lumière"},
        {"no group, two groups lit, no label", K::groups, {}, std::nullopt, true, false, true, true, true,
         "Plusieurs groupes"},
        {"two groups lit under the all-lights label", K::groups, {}, q("All lights"), true, false, true, true, true,
         "All lights"},
        {"target label wins over the lit group", K::groups, {}, q("Bureau"), true, false, false, true, false,
         "Bureau"},
        {"one lit group", K::groups, {}, std::nullopt, true, false, false, true, false, "Salon"},
        {"every light on, no group flag", K::groups, {}, std::nullopt, true, true, true, false, false, "All lights"},
        {"the lights on are exactly a group's", K::groups, {}, std::nullopt, true, true, false, false, false,
         "Salon"},
        {"no group matches the lights on", K::groups, {}, std::nullopt, true, false, false, false, false,
         "Lumières individuelles"},
    };
    for (const Case &c : cases) {
        // Built afresh for each row, as group names are only inserted below and would otherwise
        // pile up from row to row.
        HueCurrentState target;
        target.kind = c.kind;
        for (const QString &name : c.targetGroups)
            target.groupNames.insert(name);
        const LightList lights = {light("A", c.aOn), light("B", c.bOn), light("C", c.cOn)};
        // Salon and Cuisine together cover all three lights without overlap, so any set of lights
        // that are on can equal at most one group's list.
        const GroupList groups = {group("Salon", c.salonOn, {q("A"), q("B")}),
                                  group("Cuisine", c.cuisineOn, {q("C")})};
        EXPECT_EQ(homeLightStateLabel(target, c.targetLabel, lights, groups), q(c.expected)) << c.why;
    }
}

TEST(HomeLabels, ModeStateLabelFirstMatchWins)
{
    // The inputs are filled by position, four flags and then the ambiance title, so reordering the
    // members of HomeModeInputs would silently change what these rows mean.
    struct Case {
        HomeModeInputs inputs;
        const char *expected;
    };
    // Each row switches off one more flag from the left and keeps the rest, so the expected text
    // can only come from the first flag still set. The title shows once all four are false, and
    // empty inputs fall through to "Normal".
    const Case cases[] = {
        {{true, true, true, true, q("Ambiance")}, "Disco"},
        {{false, true, true, true, q("Ambiance")}, "ZADAZ AZIVA DIV"},
        {{false, false, true, true, q("Ambiance")}, "VOVIR ARU VID"},
        {{false, false, false, true, q("Ambiance")}, "MAGIC ZONE"},
        {{false, false, false, false, q("Ambiance")}, "Ambiance"},
        {{}, "Normal"},
    };
    for (const Case &c : cases)
        EXPECT_EQ(homeModeStateLabel(c.inputs), q(c.expected));

    // A disco started as a preview is not the disco running for real.
    MainScreenState state;
    // This overload takes the whole state, so it also covers how the flags are derived: running
    // with preview gives "Normal", and clearing preview alone turns the same state into "Disco".
    state.effects.discoRunning = true;
    state.effects.discoPreview = true;
    EXPECT_EQ(homeModeStateLabel(state), q("Normal"));
    state.effects.discoPreview = false;
    EXPECT_EQ(homeModeStateLabel(state), q("Disco"));
}

TEST(HomeLabels, StatusLineJoinsTheTranslatedLabels)
{
    // The translator is an upper-casing lambda, so the result shows that both labels pass through
    // it before they are joined. The spacing around the dash is compared exactly.
    const QString line =
        homeDashboardStatusText(q("Salon"), q("Normal"), [](const QString &text) { return text.toUpper(); });
    EXPECT_EQ(line, q("SALON     -      NORMAL"));
}

TEST(HomeLabels, CaptionsAndFigures)
{
    EXPECT_EQ(homePowerCaption({}), q("OFF")) << "no light loaded";
    // One light on is enough for "ON", even when the first in the list is off.
    EXPECT_EQ(homePowerCaption({light("A", false), light("B", true)}), q("ON"));
    EXPECT_EQ(homeBrightnessValueText(80), q("80%"));
    // A half rounds up here: 42.5 becomes 43, not the 42 that cutting off or rounding to even
    // would give.
    EXPECT_EQ(homeBrightnessValueText(42.5), q("43%"));
    // The slider keeps to 1 to 100, so 0 is raised to 1 and 140 is lowered to 100.
    EXPECT_EQ(homeSliderValue(0), 1);
    EXPECT_EQ(homeSliderValue(140), 100);
    // "Random Hue" is shown under another title, while a name such as "Coucher" comes back
    // unchanged.
    EXPECT_EQ(homeActiveAmbianceTitle(q("Random Hue")), q("RANDOM AMBIANCE"));
    EXPECT_EQ(homeActiveAmbianceTitle(q("Coucher")), q("Coucher"));
    // The colour is compared as alpha, red, green, blue; the leading FF means fully opaque.
    EXPECT_EQ(homeDiscoBeatColor(5).rgba(), 0xFFB026FFu);
    // Both points fit a sine lifted into 0 to 1: it starts at the middle value, 0.5, and peaks at
    // 1.0 after 450 of 1800 ms. The tolerance allows for floating-point error.
    EXPECT_NEAR(homeArrowPulse(0), 0.5, 1e-9);
    EXPECT_NEAR(homeArrowPulse(450), 1.0, 1e-9) << "a quarter of the 1.8 s period";

    // An ASSERT, because the next line dereferences the optional; going on without a gradient
    // would be undefined behaviour.
    ASSERT_TRUE(activeAmbianceAnimatedGradient(q("Random Hue"), 0).has_value());
    EXPECT_EQ(activeAmbianceAnimatedGradient(q("Random Hue"), 0)->kind, HomeAmbianceBorder::Kind::leftToRight);
    EXPECT_EQ(activeAmbianceAnimatedGradient(q("ZADAZ AZIVA DIV"), 0)->colors.size(), 6);
    EXPECT_FALSE(activeAmbianceAnimatedGradient(q("Coucher"), 0).has_value());
    // The same name is asked for at 0 and at 600 ms, so a difference in the colours can only come
    // from the time argument.
    EXPECT_NE(activeAmbianceAnimatedGradient(q("Random Hue"), 0)->colors,
              activeAmbianceAnimatedGradient(q("Random Hue"), 600)->colors)
        << "the border moves with the time";
}

// Up to 12 lights each get a circle. From 13 on, 11 circles remain and the others are counted, so
// 13 gives 11 + 2 and 15 gives 11 + 4. Circles and overflow must add up to the number of lights.
TEST(HomeLabels, DesktopOverflowRule)
{
    struct Case {
        int lights;
        int circles;
        int overflow;
        const char *tooltip;
    };
    const Case cases[] = {
        {0, 0, 0, nullptr},
        {12, 12, 0, nullptr},
        {13, 11, 2, "2 lumières en plus"},
        {15, 11, 4, "4 lumières en plus"},
    };
    for (const Case &c : cases) {
        const DesktopLightSlots slots = desktopGroupLightSlots(c.lights);
        EXPECT_EQ(slots.circles, c.circles) << c.lights;
        EXPECT_EQ(slots.overflow, c.overflow) << c.lights;
        // Rows with a null tooltip have no overflow, and q() must not be handed their null pointer
        // as an expected text.
        if (c.tooltip)
            EXPECT_EQ(desktopOverflowTooltip(slots.overflow), q(c.tooltip));
    }
    // Asked for directly, because the rows above go from no overflow to 2 and so do not reach the
    // singular wording.
    EXPECT_EQ(desktopOverflowTooltip(1), q("1 lumière en plus"));
}

TEST(HomeLabels, DesktopGroupGridAndSteps)
{
    EXPECT_EQ(desktopGroupColumns(900), 3);
    // The boundary itself: 860 still has three columns and one less has two.
    EXPECT_EQ(desktopGroupColumns(860), 3);
    EXPECT_EQ(desktopGroupColumns(859), 2);
    // 28 comes off the width before it is shared out, so 900 leaves 872 and each of the three
    // panels gets about 290.67.
    EXPECT_DOUBLE_EQ(desktopGroupPanelWidth(900, 3), (900 - 28) / 3.0);
    EXPECT_EQ(desktopGroupOutlineColor(0).rgba(), 0xFF3FA7B5u);
    EXPECT_EQ(desktopGroupOutlineColor(4).rgba(), 0xFFB85B82u);
    EXPECT_EQ(desktopGroupOutlineColor(5).rgba(), 0xFF617FB5u);
    // The step is added first and the sum is then held within 1 to 100: 5 - 10 = -5 becomes 1, and
    // 95 + 10 = 105 becomes 100.
    EXPECT_DOUBLE_EQ(desktopSteppedBrightness(5, -10), 1);
    EXPECT_DOUBLE_EQ(desktopSteppedBrightness(95, 10), 100);
    EXPECT_DOUBLE_EQ(desktopSteppedBrightness(40, 10), 50);
    EXPECT_TRUE(desktopAllLightsOn({}, true)) << "no light: the any-on flag";
    // The any-on flag is true here too, but once lights are loaded they decide, and B is off.
    EXPECT_FALSE(desktopAllLightsOn({light("A", true), light("B", false)}, true));
    EXPECT_EQ(desktopNoGroupRow(true, true), DesktopNoGroupRow::syncing);
    EXPECT_EQ(desktopNoGroupRow(true, false), DesktopNoGroupRow::syncPrompt);
    // With the first argument false the second no longer matters: it is true here, as in the
    // syncing row, yet the prompt is to connect.
    EXPECT_EQ(desktopNoGroupRow(false, true), DesktopNoGroupRow::connectHub);
    // The list runs C, A, B while the group names A, C and Z. B is left out as no member, Z has no
    // light and adds nothing, and C stays ahead of A.
    const LightList lights = {light("C", true), light("A", true), light("B", true)};
    const LightList members = desktopGroupLights(lights, *group("G", true, {q("A"), q("C"), q("Z")}));
    // Stops the test before members[0] is read from a list that might be empty.
    ASSERT_EQ(members.size(), 2u);
    EXPECT_EQ(members[0]->name, q("C")) << "in the order of the light list";
}

TEST(HomeLabels, ActiveAmbianceDetailsOpenOnTheHomePage)
{
    MainScreenState state;
    // The state starts away from the home page with a panel open, so each field checked below has
    // to be changed by the call.
    state.shell.page = 2;
    state.shell.pimpPanelOpen = true;
    state.target.anyLightOn = true; // the target is all lights, none loaded: not on
    int pops = 0;
    int updates = 0;
    QObject::connect(&state, &MainScreenState::changed, [&] { ++updates; });
    // The pop is passed in as a callback, so it can be counted without a real navigator.
    openDesktopActiveAmbianceDetails(state, [&] { ++pops; });
    EXPECT_EQ(pops, 1);
    EXPECT_EQ(state.shell.page, 0);
    EXPECT_FALSE(state.shell.pimpPanelOpen);
    EXPECT_TRUE(state.shell.desktopAmbianceDetailsOpen);
    // The flag was set to true above, so false shows that it was worked out again from the lights
    // and not just left alone.
    EXPECT_FALSE(state.target.anyLightOn);
    // At least one notification is required; how the changes are grouped into signals is left
    // open.
    EXPECT_GE(updates, 1);
}

// Renaming touches the preferences and the sync schedule, which the plain label tests do not need,
// so these checks run on the ZelvaneTest fixture.
class DesktopHomeNameTest : public ZelvaneTest {};

TEST_F(DesktopHomeNameTest, BlankNamesKeepTheName)
{
    EXPECT_EQ(desktopHomeNameFromStored(std::nullopt), q("MA MAISON"));
    EXPECT_EQ(desktopHomeNameFromStored(q("   ")), q("MA MAISON"));
    EXPECT_EQ(desktopRenameValue(q("  Chalet  ")), q("Chalet"));
    // Spaces and a tab count as blank too, and a blank entry gives no value instead of an empty
    // name.
    EXPECT_EQ(desktopRenameValue(q(" \t ")), std::nullopt);
    // A long name is cut, not refused: 40 characters come back as 32.
    EXPECT_EQ(desktopRenameValue(QString(40, QLatin1Char('x')))->size(), 32);

    MainScreenState state;
    state.shell.desktopHomeName = q("Chalet");
    // The counter is read first and compared as a difference, so requests made earlier cannot
    // upset the result.
    const int before = zelvaneSyncSchedule().requests;
    runTask(renameDesktopHome(state, q("    ")));
    EXPECT_EQ(state.shell.desktopHomeName, q("Chalet"));
    // The key must still be missing, not merely hold an old or empty text: a refused rename writes
    // nothing.
    EXPECT_FALSE(zelvanePrefs().getString(q("zelvane_desktop_home_name_v1")).has_value());
    EXPECT_EQ(zelvaneSyncSchedule().requests, before) << "nothing changed, nothing to sync";

    // The accepted rename must reach three places with the trimmed text or its effect: the state
    // on screen, the stored preference and exactly one new sync request.
    runTask(renameDesktopHome(state, q("  Villa Azur ")));
    EXPECT_EQ(state.shell.desktopHomeName, q("Villa Azur"));
    EXPECT_EQ(zelvanePrefs().getString(q("zelvane_desktop_home_name_v1")), q("Villa Azur"));
    EXPECT_EQ(zelvaneSyncSchedule().requests, before + 1);
}

TEST(StatusLine, FailuresAndPartialResultsStandOut)
{
    // The wording decides, counts included: 2 of 3 confirmed is a warning but 0 of 3 is an error.
    // Near matches are kept side by side on purpose, such as "reconnecté", which is plain, and
    // "non connecté", which is an error.
    const std::pair<const char *, ZelvaneStatusTone> cases[] = {
        {"Toutes les lumières allumées ?", ZelvaneStatusTone::plain},
        {"Bridge Hue reconnecté", ZelvaneStatusTone::plain},
        {"Bridge reconnecté ? - 3 lumière(s), 1 groupe(s)", ZelvaneStatusTone::plain},
        {"Toutes les lumières : 2 lampe(s) sur 3 avec allumage confirmé", ZelvaneStatusTone::warning},
        {"Allumage interrompu par un OFF général : 1 lampe(s) sur 3 allumée(s)", ZelvaneStatusTone::warning},
        {"Toutes les lumières : 0 lampe(s) sur 3 avec extinction confirmé", ZelvaneStatusTone::error},
        {"Bridge inaccessible", ZelvaneStatusTone::error},
        {"Commande impossible pour Lampe 1", ZelvaneStatusTone::error},
        {"Bridge non connecté", ZelvaneStatusTone::error},
        {"Luminosité non appliquée : aucune lampe n’a confirmé", ZelvaneStatusTone::error},
        {"Reconnexion Hue impossible", ZelvaneStatusTone::error},
    };
    for (const auto &[text, tone] : cases)
        EXPECT_EQ(zelvaneStatusTone(q(text)), tone) << text;
}

} // namespace
