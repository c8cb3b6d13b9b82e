// Page 1 and the light screen against the fake bridge (6 lights, 3 groups),
// by object name: the stepping through lights, the copy of settings, the
// commands the bridge refused put back on the light they were sent for, the
// group ticks saved on the bridge, the group field's blink on the manual
// clock, the removal of a deleted group by identity, and pictures.
#include "fakes/fake_bridge.h"
#include "light_screens/light_detail_screen.h"
#include "light_screens/lights_groups_page.h"
#include "lights/lights_page_logic.h"
#include "link/connection_mode.h"
#include "main/main_screen.h"
#include "main/navigator_widget.h"
#include "main/zelvane_app_widget.h"
#include "main_state/main_screen_state.h"
#include "net/hue_http_client.h"
#include "net/service_client.h"
#include "pimp/pimp_colors.h"
#include "store/preferences.h"
#include "support/main_screen_window.h"
#include "support/manual_clock.h"
#include "support/picture_checks.h"
#include "support/zelvane_test.h"
#include "ui_lights/six_lights_window.h"
#include "widgets/zelvane_text_widget.h"

#include <QAbstractButton>
#include <QCheckBox>
#include <QCursor>
#include <QDialog>
#include <QDir>
#include <QLineEdit>
#include <QTabBar>

namespace {

// Tests built on SixLightsWindowTest find that fixture's own static q first, so a change here does
// not reach them.
QString q(const char *text) { return QString::fromUtf8(text); }

class LightsPageTest : public SixLightsWindowTest {
protected:
    // Goes the user's way: lights tab, then the card's tap area, then whatever LightDetailScreen
    // is now under the window. The window must already be open with its lights read. A missing
    // card fails the test and gives null, and null also comes back if no screen opened, so callers
    // assert on the result.
    LightDetailScreen *openLight(MainScreen *main, const QString &id)
    {
        app->findChild<QTabBar *>(q("lightsTabBar"))->setCurrentIndex(1);
        auto *card = app->findChild<QWidget *>(q("lightCard-") + id);
        EXPECT_TRUE(card);
        if (!card)
            return nullptr;
        card->findChild<QAbstractButton *>(q("lightCardTap"))->click();
        processPendingEvents();
        (void)main;
        return app->findChild<LightDetailScreen *>();
    }
    // Holds the application key that SetUp got from the bridge, so the path means something only
    // inside the test network.
    QString statePath(const char *id) const { return q("/api/") + key + q("/lights/") + q(id) + q("/state"); }
    // Bodies of the state commands the bridge has logged for one light. The count runs from the
    // last clearLog(), which is why the copy test clears the log before each round.
    QStringList putsTo(const char *id) const
    {
        QStringList bodies;
        for (const FakeRequest &request : bridge->requests("PUT", statePath(id)))
            bodies << request.bodyText();
        return bodies;
    }
};

TEST_F(LightsPageTest, StepsWrapAroundAndAnUnlistedLightOpensTheFirst)
{
    ZELVANE_REQUIRE_TEST_NETWORK();
    MainScreen *main = open({420, 860});
    MainScreenState &state = main->state();
    // The names are copied out first, because state.lights itself is swapped for shorter lists
    // further down.
    QStringList names;
    for (const LightItemPtr &light : state.lights)
        names << light->name;
    LightDetailScreen *screen = openLight(main, state.lights.front()->id);
    ASSERT_TRUE(screen);
    auto *name = screen->findChild<ZelvaneText *>(q("light-name-label"));
    EXPECT_EQ(name->sourceText(), names.front());
    // From index 0 the step back lands on index 5. The two steps forward then go 5 to 0 to 1, so
    // the wrap is crossed in both directions before names[1] is expected.
    button(screen, "light-previous-button")->click();
    EXPECT_EQ(name->sourceText(), names.back()) << "previous from the first shows the last";
    button(screen, "light-next-button")->click();
    button(screen, "light-next-button")->click();
    EXPECT_EQ(name->sourceText(), names[1]);

    // Three lights, then one.
    for (const int count : {3, 1}) {
        SCOPED_TRACE(count);
        // With three lights, back from 0 gives 2 and forward returns to 0. With one light both
        // steps must stay on it, where an index of -1 or 1 would fall outside the list. The screen
        // is built directly on the state, without the navigator, and the full list is put back at
        // the end of the round.
        LightList kept(state.lights.begin(), state.lights.begin() + count);
        LightList saved = state.lights;
        state.lights = kept;
        LightDetailScreen local(state, kept.front());
        auto *label = local.findChild<ZelvaneText *>(q("light-name-label"));
        button(&local, "light-previous-button")->click();
        EXPECT_EQ(label->sourceText(), kept.back()->name);
        button(&local, "light-next-button")->click();
        EXPECT_EQ(label->sourceText(), kept.front()->name);
        state.lights = saved;
    }

    // A record that is not in the list opens on the first light.
    auto stray = std::make_shared<LightItem>();
    stray->name = q("Ailleurs");
    LightDetailScreen strayScreen(state, stray);
    // The record was never added to state.lights, so searching for it finds nothing. The screen
    // must turn that into index 0, not keep a "not found" value that the steps would then count
    // from.
    EXPECT_EQ(strayScreen.currentLightIndex(), 0);
    EXPECT_EQ(strayScreen.findChild<ZelvaneText *>(q("light-name-label"))->sourceText(), names.front());
}

// An off light still has a colour to copy, but the target has to be on to take it. The copy
// therefore takes two commands: the colour together with "on":true, then {"on":false} to match the
// source. If the first is refused the second must not follow.
TEST_F(LightsPageTest, CopyFromAnOffLightSendsTheColourThenOffAndStopsWhenTheColourFails)
{
    ZELVANE_REQUIRE_TEST_NETWORK();
    MainScreen *main = open({1280, 720});
    // "Salon lampadaire" (2) is off.
    LightDetailScreen *screen = openLight(main, q("2"));
    ASSERT_TRUE(screen);
    ASSERT_FALSE(screen->light()->on);
    for (const bool colourFails : {false, true}) {
        SCOPED_TRACE(colourFails ? "the colour fails" : "the colour passes");
        // Both the log and the scripted answers are dropped, so a round counts its own commands
        // and starts with a bridge that accepts them.
        bridge->clearLog();
        bridge->clearScripts();
        // The refusal is a Hue error list in the answer's body, so the program has to read the
        // body to notice it.
        if (colourFails)
            bridge->script("PUT", statePath("4"),
                           {.body = R"([{"error":{"type":201,"address":"/lights/4/state/xy","description":"device is set to off"}}])"});
        button(screen, "light-duplicate-button")->click();
        QDialog *dialog = nullptr;
        // The wait's condition also stores the dialog it finds, so the pointer is set once the
        // wait succeeds.
        ASSERT_TRUE(waitUntil([&] { return (dialog = app->findChild<QDialog *>(q("lightDuplicateDialog"))) && dialog->isVisible(); }, 5000));
        button(dialog, "lightDuplicateTarget-4")->click();
        // Both halves are needed: duplicating() may still be false just after the tap, and the
        // message is what tells that the copy has ended, well or badly.
        paceUntil([&] { return !screen->duplicating() && !screen->shownMessage().isEmpty(); });
        const QStringList bodies = putsTo("4");
        if (colourFails) {
            EXPECT_EQ(bodies.size(), 1) << bodies.join(u' ').toStdString();
            EXPECT_EQ(screen->shownMessage(), q("Impossible de copier les réglages vers « Chambre »."));
        } else {
            ASSERT_EQ(bodies.size(), 2) << bodies.join(u' ').toStdString();
            // The colour body carries more fields than the power, so just that part is looked for.
            // The closing off command is compared whole, as it must change nothing else.
            EXPECT_TRUE(bodies[0].contains(q("\"on\":true"))) << bodies[0].toStdString();
            EXPECT_EQ(bodies[1], q(R"({"on":false})"));
            EXPECT_EQ(screen->shownMessage(), q("Réglages de « Salon lampadaire » copiés vers « Chambre »."));
        }
        // The wait above ends on any message that is not empty. Time is moved on so that the first
        // round's text is gone before the second round starts, or that round would be judged
        // before its copy had run.
        clock->advance(4100);
        processPendingEvents();
    }
}

TEST_F(LightsPageTest, ARefusedCommandIsPutBackOnTheLightItWasSentFor)
{
    ZELVANE_REQUIRE_TEST_NETWORK();
    MainScreen *main = open({1280, 720});
    LightDetailScreen *screen = openLight(main, q("1"));
    ASSERT_TRUE(screen);
    // A shared pointer to the record itself, so it still reaches light 1 after the screen has
    // moved on to light 2.
    const LightItemPtr first = screen->light();
    ASSERT_TRUE(first->on);
    // The refusal comes late: the user has stepped to the next light by then.
    bridge->script("PUT", statePath("1"),
                   {.body = R"([{"error":{"type":201,"address":"/lights/1/state/on","description":"refused here"}}])",
                    .delayMs = 500});
    button(screen, "light-off-button")->click();
    processPendingEvents();
    EXPECT_FALSE(first->on) << "shown at once";
    button(screen, "light-next-button")->click();
    const LightItemPtr second = screen->light();
    // Light 2 starts off while light 1 was on. Were the refusal undone on the light being shown,
    // the old "on" would land here and this value would change from false to true.
    const bool secondOn = second->on;
    paceUntil([&] { return !screen->shownMessage().isEmpty(); });
    EXPECT_TRUE(first->on) << "put back on the light the command was for";
    EXPECT_EQ(second->on, secondOn);
    // Light 2 is on the screen by now, so the message has to name the light that was refused and
    // pass on the bridge's own description.
    EXPECT_TRUE(screen->shownMessage().contains(q("Salon plafond"))) << screen->shownMessage().toStdString();
    EXPECT_TRUE(screen->shownMessage().contains(q("refused here")));
    EXPECT_TRUE(putsTo("2").isEmpty());
}

TEST_F(LightsPageTest, AGroupTickIsSavedOnTheBridgeOrPutBack)
{
    ZELVANE_REQUIRE_TEST_NETWORK();
    MainScreen *main = open({1280, 720});
    MainScreenState &state = main->state();
    LightDetailScreen *screen = openLight(main, q("6"));
    ASSERT_TRUE(screen);
    // Light 6, "Entrée", is opened because Nuit starts as {4, 5}: the box begins unticked and the
    // click adds a member.
    GroupItemPtr nuit;
    for (const GroupItemPtr &group : state.groups)
        if (group->name == q("Nuit"))
            nuit = group;
    ASSERT_TRUE(nuit);
    auto *tick = screen->findChild<QCheckBox *>(q("light-group-Nuit"));
    ASSERT_TRUE(tick);
    EXPECT_FALSE(tick->isChecked());
    bridge->clearLog();
    tick->click();
    paceUntil([&] { return !bridge->requests("PUT", q("/api/*/groups/3")).isEmpty(); });
    ASSERT_EQ(bridge->requests("PUT", q("/api/") + key + q("/groups/3")).size(), 1);
    // A Hue group is changed by sending its complete list of lights. Adding 6 to {4, 5} must give
    // all three ids, since a body with 6 alone would drop the other two.
    EXPECT_EQ(bridge->requests("PUT", q("/api/") + key + q("/groups/3")).front().bodyText(),
              q(R"({"lights":["4","5","6"]})"));
    processPendingEvents();
    EXPECT_EQ(nuit->lightNames, (QStringList{q("Chambre"), q("Bureau"), q("Entrée")}));
    // The bridge's stored group is read as well as the program's own record, so the two must agree
    // after the save.
    EXPECT_EQ(bridge->group(q("3"))["lights"], (nlohmann::ordered_json{"4", "5", "6"}));

    // Refused: the membership goes back and the row follows.
    bridge->script("PUT", q("/api/") + key + q("/groups/3"),
                   {.body = R"([{"error":{"type":3,"address":"/groups/3","description":"resource not available"}}])"});
    // The box is looked up again, not reached through the earlier pointer, which would dangle had
    // the rows been rebuilt after the save. This click unticks, so the refusal must bring "Entrée"
    // back into the list and the tick back into the box.
    screen->findChild<QCheckBox *>(q("light-group-Nuit"))->click();
    paceUntil([&] { return !screen->shownMessage().isEmpty(); });
    EXPECT_EQ(nuit->lightNames, (QStringList{q("Chambre"), q("Bureau"), q("Entrée")}));
    processPendingEvents();
    EXPECT_TRUE(screen->findChild<QCheckBox *>(q("light-group-Nuit"))->isChecked());
}

TEST_F(LightsPageTest, TheEmptyNameBlinksThreeTimesAndTypingStopsIt)
{
    installManualClock();
    GroupNameBlink blink;
    std::vector<bool> seen;
    // Taken from zelvaneClock() because the fixture's own clock pointer stays null outside the
    // test network, and this test runs there too.
    ManualClock &manual = static_cast<ManualClock &>(zelvaneClock());
    blink.start();
    seen.push_back(blink.highlighted());
    // One sample at the start and seven more make eight. The highlight is lit at 0, 600 and 1200
    // ms and dark between; the samples at 1800 and 2100 prove that no fourth flash comes.
    for (int step = 0; step < 7; ++step) {
        manual.advance(300);
        processPendingEvents();
        seen.push_back(blink.highlighted());
    }
    // 0, 300, ..., 2100 ms.
    EXPECT_EQ(seen, (std::vector<bool>{true, false, true, false, true, false, false, false}));
    EXPECT_FALSE(blink.running());

    // Starts again after a finished run. At 600 ms the second flash is lit, so typed() has a
    // highlight to put out as well as a timer to end.
    blink.start();
    manual.advance(600);
    ASSERT_TRUE(blink.highlighted());
    blink.typed();
    EXPECT_FALSE(blink.highlighted());
    EXPECT_FALSE(blink.running());
}

TEST_F(LightsPageTest, AGroupScreenThatDeletedAGroupRemovesThatGroup)
{
    MainScreenState state;
    auto salon = std::make_shared<GroupItem>(q("Salon"), false, QStringList{});
    auto cuisine = std::make_shared<GroupItem>(q("Cuisine"), false, QStringList{});
    state.groups = {salon, cuisine};
    state.update([&] {
        // The group about to go is also the selected one, so the removal has to clear it from the
        // selection as well as from the list.
        state.currentState.selectOnlyGroup(q("Cuisine"));
        state.currentTargetLabel = state.currentState.lightLabel();
    });
    // Opened from "Salon", the user stepped to "Cuisine" and deleted it.
    afterGroupScreen(state, cuisine);
    // The lists hold shared pointers, so this compares records, not names. The null passed below
    // stands for a screen closed without a deletion and must leave the list as it is.
    EXPECT_EQ(state.groups, GroupList{salon});
    EXPECT_FALSE(state.currentState.groupNames.contains(q("Cuisine")));
    afterGroupScreen(state, nullptr);
    EXPECT_EQ(state.groups, GroupList{salon});
}

TEST_F(LightsPageTest, Pictures)
{
    ZELVANE_REQUIRE_TEST_NETWORK();
    for (const QSize size : {QSize(1280, 720), QSize(420, 860)}) {
        SCOPED_TRACE(size.width());
        MainScreen *main = open(size);
        const QString suffix = QString::number(size.width()) + q("x") + QString::number(size.height());
        auto *tabs = app->findChild<QTabBar *>(q("lightsTabBar"));
        ASSERT_TRUE(tabs);
        EXPECT_EQ(tabs->tabText(0), q("Groupes / Pièces"));
        tabs->setCurrentIndex(0);
        processPendingEvents();
        QImage image = expectPicture(app.get(), {q("allLightsCard"), q("groupsList")});
        EXPECT_TRUE(image.save(QDir(outputDir()).filePath(q("lights_groups_") + suffix + q(".png"))));
        tabs->setCurrentIndex(1);
        processPendingEvents();
        image = expectPicture(app.get(), {q("lightSearchCard"), q("lightCard-1")});
        EXPECT_TRUE(image.save(QDir(outputDir()).filePath(q("lights_lights_") + suffix + q(".png"))));
        LightDetailScreen *screen = openLight(main, q("3"));
        ASSERT_TRUE(screen);
        processPendingEvents();
        image = expectPicture(app.get(), {q("light-name-button"), q("light-navigation-controls")});
        EXPECT_TRUE(image.save(QDir(outputDir()).filePath(q("light_detail_") + suffix + q(".png"))));
        // The window goes before the next open(), whose assignment would otherwise build the new
        // window while the old one still lived. The pointers of this round are dead from here.
        app.reset();
    }
}

class LightsPageNoBridgeTest : public ZelvaneTest {};

TEST_F(LightsPageNoBridgeTest, WithoutABridgeThePageAsksToConnectOne)
{
    // The pointer is parked off the window so that no hover effect gets into the picture.
    QCursor::setPos(-100, -100);
    hueSetPimpOnColor(QColor::fromRgba(0xFF00F5F5));
    ZelvaneApp app;
    showMainScreen(app, {420, 860}, main_pages::lightsAndGroups);
    processPendingEvents();
    // The tab bar must still exist, merely hidden: the lookup's result is used without a null
    // check.
    EXPECT_FALSE(app.findChild<QTabBar *>(q("lightsTabBar"))->isVisible());
    const QImage image = expectPicture(&app, {q("connectBridgeButton")});
    const QString dir = qEnvironmentVariableIsSet("ZELVANE_SHOTS_DIR") ? qEnvironmentVariable("ZELVANE_SHOTS_DIR")
                                                                      : QDir::current().filePath(q("test-output"));
    QDir().mkpath(dir);
    EXPECT_TRUE(image.save(QDir(dir).filePath(q("lights_connect_420x860.png"))));
}

} // namespace
