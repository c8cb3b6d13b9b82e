// The group screen against the fake bridge (6 lights; groups Salon {1, 2},
// Cuisine {3}, Nuit {4, 5}), through the real window and by object name:
// members saved with their creation on the bridge, copies and their names,
// deletion by identity, group power light by light, a palette counted and
// cut by a general OFF, the effect section and its hand-offs, and pictures.
#include "ambiances/ambiance_operations.h"
#include "base/async.h"
#include "fakes/fake_bridge.h"
#include "light_screens/group_detail_dialog.h"
#include "light_screens/group_detail_screen.h"
#include "light_screens/group_effects_widget.h"
#include "light_screens/lights_groups_page.h"
#include "lights/group_brightness_bar_widget.h"
#include "link/connection_mode.h"
#include "link/hue_http.h"
#include "magic_zone/magic_zone_controller.h"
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
#include "support/record_printers.h"
#include "support/zelvane_test.h"
#include "ui_lights/six_lights_window.h"
#include "widgets/lamp_action_widget.h"
#include "widgets/zelvane_text_widget.h"

#include <QAbstractButton>
#include <QCheckBox>
#include <QCursor>
#include <QDialog>
#include <QDir>
#include <QLineEdit>
#include <QMenu>
#include <QSlider>
#include <QTabBar>

namespace {

// Runs the group screen in a real window against a fake bridge and checks both sides: what the
// screen and the shared state show, and which requests reached the bridge. A test opens the
// window, reaches a group through its card, acts by clicking named widgets, then compares the
// request log with exact JSON bodies. The log is usually cleared just before the action, so that a
// check covers that action alone. Replies are scripted where a refusal, a delay or a chosen id is
// wanted. Time is moved by hand, and the effect engine is shared, so it is stopped after each
// test.
class GroupScreenTest : public SixLightsWindowTest {
protected:
    void TearDown() override
    {
        // The engine comes from a global accessor and not from the window, so it is stopped while
        // the fixture's own objects are still there for it to finish with.
        zelvaneMagicZone().stop(q("fin du test"));
        SixLightsWindowTest::TearDown();
    }
    // The group's card, tapped or through one of its shortcuts.
    GroupDetailScreen *openGroup(const QString &name, const char *button = "groupCardTap")
    {
        // Group cards are looked up on the first tab, so the tab is selected first in case a test
        // left another one showing. The lights page itself must already be open, or the tab bar is
        // not found.
        app->findChild<QTabBar *>(q("lightsTabBar"))->setCurrentIndex(0);
        processPendingEvents();
        auto *card = app->findChild<QWidget *>(q("groupCard-") + name);
        EXPECT_TRUE(card) << name.toStdString();
        if (!card)
            return nullptr;
        card->findChild<QAbstractButton *>(q(button))->click();
        processPendingEvents();
        GroupDetailScreen *screen = nullptr;
        // The screen may appear a little after the click, hence the wait. When it does not come
        // within two seconds the result is null, which callers assert on before using it.
        waitUntil([&] { return (screen = app->findChild<GroupDetailScreen *>()) != nullptr; }, 2000);
        processPendingEvents();
        return screen;
    }
    static GroupItemPtr groupNamed(const MainScreenState &state, const QString &name)
    {
        for (const GroupItemPtr &group : state.groups)
            if (group->name == name)
                return group;
        // An empty pointer means that no group has this name, which the tests use to prove that a
        // group is gone. The pointer returned is the one held in the state, so later changes to
        // the record are seen through it.
        return {};
    }
    static LightItemPtr lightNamed(const MainScreenState &state, const QString &name)
    {
        for (const LightItemPtr &light : state.lights)
            if (light->name == name)
                return light;
        return {};
    }
    template <class T = QDialog> T *dialog(const char *name)
    {
        T *found = nullptr;
        // Existing is not enough: the wait goes on until the dialog is visible, because a click on
        // one of its buttons is meant to happen as a user would make it.
        waitUntil([&] { return (found = app->findChild<T *>(q(name))) && found->isVisible(); }, 5000);
        return found;
    }
    QString path(const QString &resource) const { return q("/api/") + key + resource; }
    // The bodies come in the order of the log and repeats are kept. Comparing with a list of one
    // string therefore proves both the content and that the request was sent once.
    QStringList bodies(const QByteArray &method, const QString &resource) const
    {
        QStringList found;
        for (const FakeRequest &request : bridge->requests(method, path(resource)))
            found << request.bodyText();
        return found;
    }
    // What the bridge was asked besides reads.
    QStringList commands() const
    {
        QStringList found;
        // The user key is made when the test runs, so it is replaced by KEY and the expected lines
        // can be written out in full.
        for (const FakeRequest &request : bridge->log())
            if (request.method != "GET")
                found << QString::fromLatin1(request.method) + u' ' + QString(request.path).replace(key, q("KEY"));
        return found;
    }
    void messageGoes()
    {
        // Moves the manual clock far enough for the message on the screen to leave. Waits for a
        // message end as soon as one is shown, so an old one left in place would satisfy the next
        // wait before anything had happened.
        clock->advance(4100);
        processPendingEvents();
    }
    // The stored key and its legacy copy go: no bridge to talk to.
    void forgetKey()
    {
        zelvanePrefs().remove(q("zelvane_application_key"));
        zelvanePrefs().remove(q("hue_key"));
        // Read through the helper that the legacy copy also serves, to make sure that no key comes
        // back from there. A failed assertion leaves this function only, not the test that called
        // it.
        ASSERT_FALSE(hueGetString(q("zelvane_application_key")));
    }
    // A local group made with the page's field.
    void createLocalGroup(const QString &name)
    {
        app->findChild<QTabBar *>(q("lightsTabBar"))->setCurrentIndex(0);
        auto *field = app->findChild<QLineEdit *>(q("groupNameField"));
        field->setText(name);
        button(app.get(), q("groupAddButton"))->click();
        processPendingEvents();
    }

};

TEST_F(GroupScreenTest, ALocalGroupIsCreatedOnTheBridgeThenItsMembersPutAndItKeepsItsLastLight)
{
    ZELVANE_REQUIRE_TEST_NETWORK();
    MainScreen *main = open({1280, 720});
    MainScreenState &state = main->state();
    createLocalGroup(q("Véranda"));
    const GroupItemPtr veranda = groupNamed(state, q("Véranda"));
    ASSERT_TRUE(veranda);
    // No id means that the bridge does not know the group yet. This is what makes the first member
    // saved below create it there.
    ASSERT_FALSE(veranda->id);
    GroupDetailScreen *screen = openGroup(q("Véranda"));
    ASSERT_TRUE(screen);
    EXPECT_TRUE(screen->findChild<QWidget *>(q("group-no-light"))->isVisible());
    EXPECT_FALSE(screen->findChild<QWidget *>(q("group-light-menu-field"))->isVisible());
    // Without a light, power only flips the shown flag and the bar is idle.
    EXPECT_FALSE(screen->findChild<HueGroupBrightnessBar *>(q("groupBrightnessControl"))->barEnabled());
    // The flag is compared with its own opposite, so the check holds whatever a new group starts
    // with.
    const bool wasOn = veranda->anyOn;
    bridge->clearLog();
    button(screen, q("group-power-button"))->click();
    processPendingEvents();
    EXPECT_EQ(veranda->anyOn, !wasOn);
    EXPECT_TRUE(commands().isEmpty()) << commands().join(u' ').toStdString();

    // The bridge gives the new group the id 7; the members then go to it.
    bridge->addGroup(q("7"), q("Véranda"), {});
    bridge->scriptOnce("POST", path(q("/groups")), {.body = R"([{"success":{"id":"7"}}])"});
    bridge->clearLog();
    auto *tick = screen->findChild<QCheckBox *>(q("group-candidate-Salon plafond"));
    ASSERT_TRUE(tick);
    tick->click();
    paceUntil([&] { return !bodies("PUT", q("/groups/7")).isEmpty(); });
    QStringList lines;
    for (const FakeRequest &request : bridge->log())
        lines << QString::fromLatin1(request.method) + u' ' + QString(request.path).replace(key, q("KEY")) + u' '
                     + request.bodyText();
    // The whole log is compared, reads included, so a GET slipped between the two would fail as
    // well. The light is already in the creation body, and the PUT to the id just received sends
    // the same list again.
    EXPECT_EQ(lines, (QStringList{q(R"(POST /api/KEY/groups {"name":"Véranda","type":"LightGroup","lights":["1"]})"),
                                  q(R"(PUT /api/KEY/groups/7 {"lights":["1"]})")}));
    processPendingEvents();
    EXPECT_EQ(veranda->id, q("7"));
    EXPECT_EQ(veranda->lightNames, QStringList{q("Salon plafond")});
    EXPECT_EQ(bridge->group(q("7"))["lights"], (nlohmann::ordered_json{"1"}));

    // Now a member by the menu: PUT with both.
    bridge->clearLog();
    ASSERT_TRUE(screen->findChild<QWidget *>(q("group-light-menu-field"))->isVisible());
    button(screen, q("group-add-existing-light"))->click();
    QMenu *menu = screen->lightMenu();
    ASSERT_TRUE(waitUntil([&] { return menu->isVisible(); }, 2000));
    QAction *cuisine = menu->findChild<QAction *>(q("group-light-menu-Cuisine"));
    ASSERT_TRUE(cuisine);
    // The action is triggered directly instead of by a mouse click on its row, which leaves the
    // menu open; it is closed by hand so that it does not stay over the window.
    cuisine->trigger();
    menu->close();
    paceUntil([&] { return !bodies("PUT", q("/groups/7")).isEmpty(); });
    // In the order of the lights list ("Cuisine" before "Salon plafond").
    EXPECT_EQ(bodies("PUT", q("/groups/7")), QStringList{q(R"({"lights":["3","1"]})")});
    EXPECT_TRUE(bodies("POST", q("/groups")).isEmpty());

    // Removing down to the last light is saved; the last one stays with a word.
    bridge->clearLog();
    // Looks the card up again at each call and gives null when the member has none, so no pointer
    // to a card is kept while the member list changes.
    auto removeButton = [&](const QString &name) {
        auto *card = screen->findChild<QWidget *>(q("group-member-") + name);
        return card ? card->findChild<QAbstractButton *>(q("group-member-remove")) : nullptr;
    };
    processPendingEvents();
    ASSERT_TRUE(removeButton(q("Cuisine")));
    removeButton(q("Cuisine"))->click();
    paceUntil([&] { return !bodies("PUT", q("/groups/7")).isEmpty(); });
    EXPECT_EQ(bodies("PUT", q("/groups/7")), QStringList{q(R"({"lights":["1"]})")});
    processPendingEvents();
    bridge->clearLog();
    removeButton(q("Salon plafond"))->click();
    processPendingEvents();
    EXPECT_EQ(veranda->lightNames, QStringList{q("Salon plafond")});
    EXPECT_TRUE(screen->shownMessage().contains(q("au moins une lumière"))) << screen->shownMessage().toStdString();
    // Another second is allowed to pass before the log is checked, so that a save sent with a
    // delay would be caught too.
    clock->advance(1000);
    processPendingEvents();
    EXPECT_TRUE(commands().isEmpty()) << commands().join(u' ').toStdString();
}

TEST_F(GroupScreenTest, ARefusedMemberListIsPutBackWithTheBridgesReason)
{
    ZELVANE_REQUIRE_TEST_NETWORK();
    MainScreen *main = open({1280, 720});
    const GroupItemPtr nuit = groupNamed(main->state(), q("Nuit"));
    GroupDetailScreen *screen = openGroup(q("Nuit"));
    ASSERT_TRUE(screen && nuit);
    // The refusal is in the body, as an error entry, and not in the HTTP status. Its description
    // is the part that must come out after the colon in the message.
    bridge->script("PUT", path(q("/groups/3")),
                   {.body = R"([{"error":{"type":7,"address":"/groups/3/lights","description":"too many lights"}}])"});
    button(screen, q("group-add-existing-light"))->click();
    QAction *entree = screen->lightMenu()->findChild<QAction *>(q("group-light-menu-Entrée"));
    ASSERT_TRUE(entree);
    entree->trigger();
    screen->lightMenu()->close();
    paceUntil([&] { return !screen->shownMessage().isEmpty(); });
    EXPECT_EQ(screen->shownMessage(), q("Impossible de sauvegarder les lampes du groupe : too many lights"));
    // "Entrée" is absent again: after the refusal the record holds the two members it had before,
    // in their old order.
    EXPECT_EQ(nuit->lightNames, (QStringList{q("Chambre"), q("Bureau")}));
}

TEST_F(GroupScreenTest, RenamingRefusesAnotherGroupsNameAndSendsANewOne)
{
    ZELVANE_REQUIRE_TEST_NETWORK();
    MainScreen *main = open({1280, 720});
    GroupDetailScreen *screen = openGroup(q("Salon"));
    ASSERT_TRUE(screen);
    const GroupItemPtr salon = screen->group();
    // One full pass through the dialog. The field must open with the current name and have the
    // focus, and the choice is the object name of the button to press. An assertion that fails in
    // here ends the lambda only; the test goes on.
    auto rename = [&](const QString &text, const char *choice) {
        button(screen, q("group-name-button"))->click();
        QDialog *shown = dialog("groupRenameDialog");
        ASSERT_TRUE(shown);
        auto *field = shown->findChild<QLineEdit *>(q("groupRenameField"));
        EXPECT_EQ(field->text(), salon->name);
        EXPECT_EQ(shown->focusWidget(), field);
        field->setText(text);
        button(shown, q(choice))->click();
        processPendingEvents();
    };
    bridge->clearLog();
    // The same name, blanks alone, and the same name followed by spaces, which trims to "Salon".
    // None of them is a new name, so the dialog closes with nothing changed.
    for (const char *same : {"Salon", "   ", "Salon  "}) {
        rename(q(same), "groupRenameConfirm");
        EXPECT_EQ(salon->name, q("Salon"));
    }
    rename(q("Séjour"), "groupRenameCancel");
    EXPECT_EQ(salon->name, q("Salon"));
    rename(q("Cuisine"), "groupRenameConfirm");
    EXPECT_EQ(screen->shownMessage(), q("Ce nom de groupe existe déjà."));
    EXPECT_EQ(salon->name, q("Salon"));
    // The log was cleared before the first attempt, so this covers the five so far: three that are
    // no change, one cancelled and one refused because "Cuisine" is taken.
    EXPECT_TRUE(commands().isEmpty()) << commands().join(u' ').toStdString();

    // Spaces are trimmed here too: the record, the fake bridge and the label all end up with
    // "Séjour".
    rename(q(" Séjour "), "groupRenameConfirm");
    paceUntil([&] { return main->state().status.statusText == q("Groupe renommé ?"); });
    EXPECT_EQ(commands(), QStringList{q("PUT /api/KEY/groups/1")});
    EXPECT_EQ(salon->name, q("Séjour"));
    EXPECT_EQ(bridge->group(q("1"))["name"], "Séjour");
    EXPECT_EQ(screen->findChild<ZelvaneText *>(q("group-name-label"))->sourceText(), q("Séjour"));
}

TEST_F(GroupScreenTest, StepsWrapAroundAndAnUnlistedGroupOpensTheFirst)
{
    ZELVANE_REQUIRE_TEST_NETWORK();
    MainScreen *main = open({420, 860});
    MainScreenState &state = main->state();
    ASSERT_EQ(state.groups.size(), 3u);
    GroupDetailScreen *screen = openGroup(state.groups.front()->name);
    ASSERT_TRUE(screen);
    auto *name = screen->findChild<ZelvaneText *>(q("group-name-label"));
    ASSERT_EQ(screen->currentGroupIndex(), 0);
    // With three groups, previous from index 0 goes to index 2, and next from index 2 comes back
    // to 0.
    button(screen, q("group-previous-button"))->click();
    EXPECT_EQ(name->sourceText(), state.groups[2]->name) << "previous from the first shows the third";
    button(screen, q("group-next-button"))->click();
    EXPECT_EQ(name->sourceText(), state.groups[0]->name);

    // One group: both keep it. A record that is not in the list: the first.
    const GroupList saved = state.groups;
    // The shared list is cut to one entry for a screen built directly on the stack, and put back
    // before the next one is made. The saved list also keeps the two other records alive
    // meanwhile.
    state.groups = {saved[1]};
    GroupDetailScreen single(state, saved[1]);
    button(&single, q("group-next-button"))->click();
    button(&single, q("group-previous-button"))->click();
    EXPECT_EQ(single.group(), saved[1]);
    state.groups = saved;
    // This record is made on the spot and is in no list, so its index cannot be found; the screen
    // falls back to index 0 and takes that group instead of the one it was given.
    GroupDetailScreen stray(state, std::make_shared<GroupItem>(q("Ailleurs"), false, QStringList{}));
    EXPECT_EQ(stray.currentGroupIndex(), 0);
    EXPECT_EQ(stray.group(), saved[0]);
}

TEST_F(GroupScreenTest, WithoutABridgeABridgeGroupIsNeitherDeletedNorChanged)
{
    ZELVANE_REQUIRE_TEST_NETWORK();
    MainScreen *main = open({1280, 720});
    MainScreenState &state = main->state();
    GroupDetailScreen *screen = openGroup(q("Nuit"));
    ASSERT_TRUE(screen);
    const GroupItemPtr nuit = screen->group();
    // The key goes after the screen is open, so the group still has its bridge id but can no
    // longer be reached. Removing it here alone would leave it on the bridge, so it has to stay in
    // both places.
    forgetKey();
    bridge->clearLog();
    button(screen, q("group-delete-button"))->click();
    QDialog *confirm = dialog("groupDeleteDialog");
    ASSERT_TRUE(confirm);
    button(confirm, q("groupDeleteConfirm"))->click();
    processPendingEvents();
    EXPECT_EQ(screen->shownMessage(), q("Suppression impossible sur le Bridge Hue : Bridge non connecté"));
    EXPECT_EQ(app->findChild<GroupDetailScreen *>(), screen);
    EXPECT_NE(std::find(state.groups.begin(), state.groups.end(), nuit), state.groups.end());
    // The deletion's message has to leave first, so that the text read after the next click is the
    // one about the member.
    messageGoes();

    auto *card = screen->findChild<QWidget *>(q("group-member-Bureau"));
    ASSERT_TRUE(card);
    card->findChild<QAbstractButton *>(q("group-member-remove"))->click();
    processPendingEvents();
    EXPECT_EQ(screen->shownMessage(), q("Bridge non connecté"));
    EXPECT_EQ(nuit->lightNames, (QStringList{q("Chambre"), q("Bureau")}));
    EXPECT_TRUE(commands().isEmpty()) << commands().join(u' ').toStdString();
}

TEST_F(GroupScreenTest, CopiesTakeTheNextFreeNameAndSayWhetherTheBridgeHasThem)
{
    ZELVANE_REQUIRE_TEST_NETWORK();
    MainScreen *main = open({1280, 720});
    MainScreenState &state = main->state();
    GroupDetailScreen *screen = openGroup(q("Salon"));
    ASSERT_TRUE(screen);
    const GroupItemPtr salon = screen->group();
    // The first copy has no number and the count then starts at 2. Each copy is made from "Salon"
    // itself, since the screen does not move to the copy.
    const char *expected[] = {"Salon (copie)", "Salon (copie 2)", "Salon (copie 3)"};
    for (const char *name : expected) {
        SCOPED_TRACE(name);
        bridge->clearLog();
        button(screen, q("group-duplicate-button"))->click();
        // The flag is up as soon as the click returns and drops when the bridge's answer has been
        // dealt with, so it marks the end of the work even when the result is a failure.
        EXPECT_TRUE(screen->duplicating());
        paceUntil([&] { return !screen->duplicating(); });
        EXPECT_EQ(screen->group(), salon) << "the screen stays on the group it showed";
        const GroupItemPtr copy = groupNamed(state, q(name));
        ASSERT_TRUE(copy);
        ASSERT_TRUE(copy->id);
        EXPECT_EQ(bridge->group(*copy->id)["name"], name);
        // The ids follow the lights list, where "Salon lampadaire" (2) comes before "Salon
        // plafond" (1), and not the numeric order.
        EXPECT_EQ(bodies("POST", q("/groups")),
                  QStringList{q(R"({"name":")") + q(name) + q(R"(","type":"LightGroup","lights":["2","1"]})")});
        EXPECT_EQ(screen->shownMessage(), q("Groupe « ") + q(name) + q(" » dupliqué."));
        messageGoes();
    }

    // The bridge answers an error list: the copy stays local and says so.
    bridge->scriptOnce("POST", path(q("/groups")),
                       {.body = R"([{"error":{"type":11,"address":"/groups","description":"group table full"}}])"});
    button(screen, q("group-duplicate-button"))->click();
    paceUntil([&] { return !screen->duplicating(); });
    // The missing id is what tells a local copy from one the bridge has. It still occupies its
    // name, which is why the next copy is number 5.
    EXPECT_FALSE(groupNamed(state, q("Salon (copie 4)"))->id);
    EXPECT_EQ(screen->shownMessage(), q("« Salon (copie 4) » est copié localement, mais le Bridge est indisponible."));
    messageGoes();

    // Without a key nothing is sent, and the copy is said local.
    forgetKey();
    bridge->clearLog();
    button(screen, q("group-duplicate-button"))->click();
    processPendingEvents();
    EXPECT_TRUE(bridge->requests("POST", q("/api/*")).isEmpty());
    EXPECT_EQ(screen->shownMessage(), q("« Salon (copie 5) » est copié localement : Bridge non connecté"));
}

TEST_F(GroupScreenTest, DeletingClosesWithTheGroupItDeletedAndARefusalKeepsIt)
{
    ZELVANE_REQUIRE_TEST_NETWORK();
    MainScreen *main = open({1280, 720});
    MainScreenState &state = main->state();
    auto confirm = [&] {
        auto *shown = dialog("groupDeleteDialog");
        EXPECT_TRUE(shown);
        if (shown)
            button(shown, q("groupDeleteConfirm"))->click();
        processPendingEvents();
    };

    // A group only this program knows: no request.
    createLocalGroup(q("Atelier"));
    const GroupItemPtr atelier = groupNamed(state, q("Atelier"));
    GroupDetailScreen *screen = openGroup(q("Atelier"));
    ASSERT_TRUE(screen);
    bridge->clearLog();
    // A QPointer turns null when its object is destroyed, which is how the tests see that the
    // screen has closed. The plain pointer must not be used after that point.
    QPointer<GroupDetailScreen> watched(screen);
    button(screen, q("group-delete-button"))->click();
    confirm();
    ASSERT_TRUE(waitUntil([&] { return !watched; }, 3000));
    EXPECT_TRUE(commands().isEmpty()) << commands().join(u' ').toStdString();
    // The list holds shared pointers and std::find compares them by address, so this looks for
    // that very record and not for another with the same name.
    EXPECT_EQ(std::find(state.groups.begin(), state.groups.end(), atelier), state.groups.end());

    // An error list inside HTTP 200 keeps the group and says why.
    screen = openGroup(q("Salon"));
    ASSERT_TRUE(screen);
    bridge->scriptOnce("DELETE", path(q("/groups/1")),
                       {.body = R"([{"error":{"type":3,"address":"/groups/1","description":"resource, /groups/1, not available"}}])"});
    button(screen, q("group-delete-button"))->click();
    confirm();
    paceUntil([&] { return !screen->shownMessage().isEmpty(); });
    EXPECT_EQ(screen->shownMessage(), q("Suppression impossible sur le Bridge Hue : resource, /groups/1, not available"));
    EXPECT_TRUE(groupNamed(state, q("Salon")));
    // A refused deletion must also leave the screen open, and it has to be the same one, not a new
    // one opened in its place.
    EXPECT_EQ(app->findChild<GroupDetailScreen *>(), screen);

    // Stepped to "Cuisine", the user deletes it: that group leaves the page.
    messageGoes();
    // The screen was opened on "Salon" and now shows "Cuisine". The deletion has to follow the
    // group shown at that moment, so the checks below want "Cuisine" gone and "Salon" kept.
    button(screen, q("group-next-button"))->click();
    ASSERT_EQ(screen->group()->name, q("Cuisine"));
    // The pointer is set again because it went null with the first screen.
    watched = screen;
    button(screen, q("group-delete-button"))->click();
    confirm();
    paceUntil([&] { return !watched; });
    ASSERT_FALSE(watched);
    processPendingEvents();
    EXPECT_FALSE(groupNamed(state, q("Cuisine")));
    EXPECT_TRUE(groupNamed(state, q("Salon")));
    EXPECT_FALSE(bridge->groups().contains("2"));
    EXPECT_FALSE(app->findChild<QWidget *>(q("groupCard-Cuisine")));
}

TEST_F(GroupScreenTest, GroupPowerKeepsWhatEachLightConfirmedAndCountsThem)
{
    ZELVANE_REQUIRE_TEST_NETWORK();
    // Changed before the window opens so that the first read already brings it. The group must
    // start with no light on, otherwise the power button would switch it off.
    bridge->light(q("1"))["state"]["on"] = false;
    MainScreen *main = open({1280, 720});
    MainScreenState &state = main->state();
    GroupDetailScreen *screen = openGroup(q("Salon"));
    ASSERT_TRUE(screen);
    ASSERT_FALSE(screen->group()->anyOn);
    bridge->script("PUT", path(q("/lights/1/state")),
                   {.body = R"([{"error":{"type":201,"address":"/lights/1/state/on","description":"unreachable"}}])"});
    bridge->clearLog();
    button(screen, q("group-power-button"))->click();
    EXPECT_TRUE(lightNamed(state, q("Salon plafond"))->on) << "shown at once";
    // Both conditions are needed: the PUT to light 2 shows that the walk passed the refusal, and
    // the "sur" in the status shows that the count has been written, which comes after the last
    // answer.
    paceUntil([&] { return !bodies("PUT", q("/lights/2/state")).isEmpty() && state.status.statusText.contains(q("sur")); });
    EXPECT_EQ(bodies("PUT", q("/lights/1/state")), QStringList{q(R"({"on":true})")});
    EXPECT_EQ(bodies("PUT", q("/lights/2/state")), QStringList{q(R"({"on":true})")}) << "the walk goes on";
    EXPECT_FALSE(lightNamed(state, q("Salon plafond"))->on) << "refused: back to what it was";
    EXPECT_TRUE(lightNamed(state, q("Salon lampadaire"))->on);
    // Light 1 is back to off but light 2 is on, so the group still counts as lit. The status gives
    // the same tally, 1 out of 2.
    EXPECT_TRUE(screen->group()->anyOn);
    EXPECT_EQ(state.status.statusText, q("Salon : 1 lampe(s) sur 2 avec allumage confirmé"));
}

TEST_F(GroupScreenTest, APaletteCountsOnlyConfirmedLightsAndStopsAtTheGeneralOff)
{
    ZELVANE_REQUIRE_TEST_NETWORK();
    MainScreen *main = open({1280, 720});
    MainScreenState &state = main->state();
    state.lightsModel.ambiances = {
        std::make_shared<AmbianceItem>(q("Coucher"), 0xe40a, std::vector<ArgbColor>{ArgbColor(0xFFFF7A00)})};
    GroupDetailScreen *screen = openGroup(q("Nuit"));
    ASSERT_TRUE(screen);
    // Goes the whole way a user would: the selector, the row for personal ambiances, then the
    // tile, whose name is made of its position and its title. It returns after one round of
    // events, so the commands may still be under way and callers have to wait for their result.
    auto apply = [&] {
        button(screen, q("groupEffectSelectorButton"))->click();
        QDialog *list = dialog("groupEffectList");
        ASSERT_TRUE(list);
        button(list, q("groupEffectRow-Ambiances personnelles"))->click();
        QDialog *picker = dialog("groupAmbiancePicker");
        ASSERT_TRUE(picker);
        EXPECT_EQ(picker->windowTitle(), q("Ambiances personnelles"));
        button(picker, q("ambianceTile-0-Coucher"))->click();
        processPendingEvents();
    };
    auto *status = screen->findChild<QLabel *>(q("groupStatusText"));

    // Both lights confirmed: the name shows under the section.
    apply();
    paceUntil([&] { return status->isVisible(); });
    EXPECT_EQ(status->text(), q("Coucher"));
    EXPECT_EQ(bodies("PUT", q("/lights/4/state")).size(), 1);
    EXPECT_EQ(bodies("PUT", q("/lights/5/state")).size(), 1);

    // One refused: counted, not named.
    screen->effects()->refresh();
    bridge->clearLog();
    // Just the next command to light 4 is refused, so light 5 is confirmed and the result is 1 out
    // of 2. An incomplete result goes to the message with its count.
    bridge->scriptOnce("PUT", path(q("/lights/4/state")),
                       {.body = R"([{"error":{"type":201,"address":"/lights/4/state/xy","description":"off"}}])"});
    apply();
    paceUntil([&] { return !screen->shownMessage().isEmpty(); });
    EXPECT_EQ(screen->shownMessage(), q("Coucher : 1 lampe(s) sur 2 confirmée(s)"));
    messageGoes();

    // The general OFF during the first light's command: nothing after it.
    bridge->clearLog();
    // The walk goes in the order of the lights list: "Bureau" (5), then "Chambre" (4).
    ASSERT_EQ(screen->groupLights().front()->id, q("5"));
    // The answer is held back 400 ms to keep the first command pending. That opens the gap in
    // which the OFF has to arrive: after light 5 was asked and before light 4's turn.
    bridge->scriptOnce("PUT", path(q("/lights/5/state")), {.body = R"([{"success":{"/lights/5/state/on":true}}])", .delayMs = 400});
    apply();
    paceUntil([&] { return !bodies("PUT", q("/lights/5/state")).isEmpty(); });
    bool offDone = false;
    // The coroutine reaches state and offDone through the lambda's captures, so the lambda needs a
    // name and must live until the coroutine ends; called as a temporary, it would leave them
    // dangling. The task is kept in a variable for the same length of time.
    auto off = [&]() -> QCoro::Task<> {
        co_await state.stopAllRunningLightProcesses();
        offDone = true;
    };
    auto running = off();
    paceUntil([&] { return offDone; });
    // Ten steps of 200 ms make two seconds, well past the 400 ms delay, so a walk that had not
    // been cut would have reached light 4 by now.
    for (int i = 0; i < 10; ++i)
        clock->advance(200);
    processPendingEvents();
    EXPECT_TRUE(bodies("PUT", q("/lights/4/state")).isEmpty()) << "no command after the general OFF";
    EXPECT_TRUE(screen->shownMessage().isEmpty()) << screen->shownMessage().toStdString();

    // Without a bridge: said, and nothing shown as applied.
    forgetKey();
    bridge->clearLog();
    apply();
    processPendingEvents();
    EXPECT_EQ(screen->shownMessage(), q("Bridge non connecté"));
    EXPECT_TRUE(bridge->requests("PUT", q("/api/*")).isEmpty());
}

TEST_F(GroupScreenTest, EffectsStartStopAndHandTheGroupOver)
{
    ZELVANE_REQUIRE_TEST_NETWORK();
    MainScreen *main = open({1280, 720});
    MainScreenState &state = main->state();
    ZelvaneMagicZoneController &engine = zelvaneMagicZone();

    // The card's MAGIC ZONE shortcut starts it on that group.
    GroupDetailScreen *screen = openGroup(q("Salon"), "groupShortcutMagicZone");
    ASSERT_TRUE(screen);
    ASSERT_TRUE(waitUntil([&] { return engine.isRunning(); }, 2000));
    const GroupItemPtr salon = screen->group();
    EXPECT_TRUE(engine.isRunningFor(salon));
    EXPECT_EQ(screen->effects()->selectedGroupEffect(), group_effects::magicZone);
    EXPECT_TRUE(screen->effects()->magicZoneSettingsOpen());
    // The label is kept for the whole test and its text changes with the group shown, so it is
    // read again after stepping to the next group.
    auto *label = screen->findChild<ZelvaneText *>(q("zelvaneButtonLabel"));
    EXPECT_EQ(label->sourceText(), q("STOP MAGIC ZONE"));

    // The speed slider's positions give 8 .. 1 s.
    auto *speed = screen->findChild<GroupEffectSlider *>(q("magicZoneSpeedSlider"));
    ASSERT_TRUE(speed);
    // The period falls as the slider rises: position 0 gives 8 s, position 3 gives 5 s and
    // position 7 gives 1 s.
    for (int position = 0; position <= 7; ++position) {
        speed->slider()->setValue(position);
        EXPECT_EQ(engine.framePeriodSeconds(), 8 - position);
        EXPECT_EQ(speed->labelText(), QString::number(8 - position) + q(" s"));
    }

    // Another group: its button offers to start, and starting moves the effect.
    button(screen, q("group-next-button"))->click();
    const GroupItemPtr cuisine = screen->group();
    // The engine is still running for "Salon" at this point. The button speaks for the group on
    // the screen, so the first click moves the effect here and the second one stops it.
    EXPECT_EQ(label->sourceText(), q("MAGIC ZONE"));
    button(screen, q("zelvaneButton"))->click();
    EXPECT_TRUE(engine.isRunningFor(cuisine));
    EXPECT_FALSE(engine.isRunningFor(salon));
    button(screen, q("zelvaneButton"))->click();
    EXPECT_FALSE(engine.isRunning());

    // VOVIR ARU VID through the list: chosen, started with the group's mean
    // brightness, its colour stored when the slider is let go.
    button(screen, q("groupEffectSelectorButton"))->click();
    QDialog *list = dialog("groupEffectList");
    ASSERT_TRUE(list);
    button(list, q("groupEffectRow-VOVIR ARU VID"))->click();
    processPendingEvents();
    EXPECT_FALSE(engine.isRunning()) << "choosing starts nothing";
    button(screen, q("hueOneToggleButton"))->click();
    ASSERT_TRUE(engine.isHueOneRunning());
    EXPECT_EQ(engine.group(), cuisine);
    // The mean brightness is held between 1 and 100, so a group whose mean is 0 would still start
    // the effect at 1.
    EXPECT_EQ(engine.brightnessOverride(), std::clamp(screen->groupBrightness(), 1.0, 100.0));
    auto *colour = screen->findChild<GroupEffectSlider *>(q("hueOneColorSlider"));
    ASSERT_TRUE(colour);
    // Marking the slider as held imitates a drag. The value reaches the engine at once, 250 giving
    // 0.25, but is written to the preferences on release.
    colour->slider()->setSliderDown(true);
    colour->slider()->setValue(250);
    EXPECT_DOUBLE_EQ(engine.hueOneColor(), 0.25);
    // The getter returns an optional, so false means that nothing is stored, which is different
    // from a stored 0.
    EXPECT_FALSE(zelvanePrefs().getDouble(q("zelvane_magic_hue_one_color_v1")))
        << "stored when the drag ends, not before";
    colour->slider()->setSliderDown(false);
    EXPECT_EQ(zelvanePrefs().getDouble(q("zelvane_magic_hue_one_color_v1")), 0.25);
    // The fraction is shown as an angle on the colour circle: 0.25 of 360° is 90°.
    EXPECT_EQ(colour->labelText(), q("90°"));
    processPendingEvents();
    const QImage controls = screen->findChild<QWidget *>(q("groupEffectsSection"))->grab().toImage();
    expectNotBlank(controls);
    EXPECT_TRUE(controls.save(QDir(outputDir()).filePath(q("group_hue_one_1280x720.png"))));
    EXPECT_EQ(screen->findChild<ZelvaneStyledButton *>(q("hueOneToggleButton"))->label(), q("STOP VOVIR ARU VID"));
    button(screen, q("hueOneToggleButton"))->click();
    EXPECT_FALSE(engine.isRunning());

    // The disco takes the group and the screen closes.
    QPointer<GroupDetailScreen> watched(screen);
    button(screen, q("groupEffectSelectorButton"))->click();
    list = dialog("groupEffectList");
    ASSERT_TRUE(list);
    button(list, q("groupEffectRow-ZELVANE DISCO"))->click();
    ASSERT_TRUE(waitUntil([&] { return !watched; }, 3000));
    EXPECT_EQ(state.shell.page, main_pages::disco);
    EXPECT_TRUE(state.currentState.groupNames.contains(q("Cuisine")));

    // ZADAZ AZIVA DIV: the ambiances page with the group as target.
    state.setPage(main_pages::lightsAndGroups);
    processPendingEvents();
    screen = openGroup(q("Nuit"));
    ASSERT_TRUE(screen);
    watched = screen;
    button(screen, q("groupEffectSelectorButton"))->click();
    list = dialog("groupEffectList");
    ASSERT_TRUE(list);
    button(list, q("groupEffectRow-ZADAZ AZIVA DIV"))->click();
    ASSERT_TRUE(waitUntil([&] { return !watched; }, 3000));
    EXPECT_EQ(state.shell.page, main_pages::ambiances);
    EXPECT_TRUE(state.currentState.groupNames.contains(q("Nuit")));
    // ... through the ambiance operations: the group joins the selection and
    // its card is the one unfolded.
    const AmbianceModel &ambiances = zelvaneAmbianceOperations(state).model;
    EXPECT_TRUE(ambiances.multiMagicOne.groups.contains(q("Nuit")));
    EXPECT_TRUE(ambiances.multiMagicLuxControlsOpen);
}

TEST_F(GroupScreenTest, InTheWideFramesCentreItHasNoFrameAndItsDeletionLeavesThePanels)
{
    ZELVANE_REQUIRE_TEST_NETWORK();
    // Starts from the home page, since the group panels and the centre navigator used here belong
    // to the wide frame. The group then opens inside that centre and not over the whole window.
    MainScreen *main = open({1280, 720}, main_pages::home);
    MainScreenState &state = main->state();
    ASSERT_TRUE(main->centerNavigator());
    auto *panel = app->findChild<QWidget *>(q("desktopGroupPanel0"));
    ASSERT_TRUE(panel);
    auto *name = panel->findChild<QAbstractButton *>(q("desktopGroupName"));
    ASSERT_TRUE(name);
    name->click();
    processPendingEvents();
    // The cast gives null if the centre shows another kind of page, so the assertion checks where
    // the screen opened as well as that it did.
    auto *screen = qobject_cast<GroupDetailScreen *>(main->centerNavigator()->currentPage());
    ASSERT_TRUE(screen);
    EXPECT_TRUE(screen->options().embedded);
    EXPECT_FALSE(screen->findChild<QWidget *>(q("appHeader")));
    const GroupItemPtr shown = screen->group();
    const QImage image = expectPicture(app.get(), {q("group-name-button"), q("groupEffectSelectorButton")});
    EXPECT_TRUE(image.save(QDir(outputDir()).filePath(q("group_detail_embedded_1280x720.png"))));

    QPointer<GroupDetailScreen> watched(screen);
    button(screen, q("group-delete-button"))->click();
    auto *confirm = dialog("groupDeleteDialog");
    ASSERT_TRUE(confirm);
    button(confirm, q("groupDeleteConfirm"))->click();
    paceUntil([&] { return !watched; });
    ASSERT_FALSE(watched);
    EXPECT_EQ(std::find(state.groups.begin(), state.groups.end(), shown), state.groups.end());
    // Counted over all the paths, so the single click must have led to a single deletion on the
    // bridge.
    EXPECT_EQ(bridge->requests("DELETE", q("/api/*")).size(), 1);
}

TEST_F(GroupScreenTest, TheLightScreensShortcutOpensItsFirstGroupOnMagicZone)
{
    ZELVANE_REQUIRE_TEST_NETWORK();
    MainScreen *main = open({420, 860});
    // The second tab holds the light cards; the way to the group goes through a light's own screen
    // this time.
    app->findChild<QTabBar *>(q("lightsTabBar"))->setCurrentIndex(1);
    processPendingEvents();
    // "Bureau" (5) is in "Nuit" only.
    app->findChild<QWidget *>(q("lightCard-5"))->findChild<QAbstractButton *>(q("lightCardTap"))->click();
    processPendingEvents();
    QWidget *lightScreen = app->findChild<QWidget *>(q("lightDetailScreen"));
    ASSERT_TRUE(lightScreen);
    button(lightScreen, q("light-magic-shortcut"))->click();
    GroupDetailScreen *screen = nullptr;
    ASSERT_TRUE(waitUntil([&] { return (screen = app->findChild<GroupDetailScreen *>()) != nullptr; }, 2000));
    ASSERT_TRUE(waitUntil([&] { return zelvaneMagicZone().isRunning(); }, 2000));
    // The light's screen passes no group by name, so the name proves that the shortcut found the
    // one that contains light 5, and the engine must be running for that same group.
    EXPECT_EQ(screen->group()->name, q("Nuit"));
    EXPECT_TRUE(zelvaneMagicZone().isRunningFor(screen->group()));
    (void)main;
}

TEST_F(GroupScreenTest, ScenesOfALocalGroupAreNoneAndSaidSo)
{
    ZELVANE_REQUIRE_TEST_NETWORK();
    MainScreen *main = open({1280, 720});
    // A scene does exist, tied to bridge group "0". "Atelier" is local and has no bridge id, so
    // the scene must not be offered for it, and the list has to be empty for that reason and not
    // for lack of scenes.
    main->state().lightsModel.ambiances = {
        std::make_shared<AmbianceItem>(q("Lecture"), 0xe40a, std::vector<ArgbColor>{ArgbColor(0xFFFFE0B0)},
                                       AmbianceOptions{.hueSceneId = q("abc"), .hueGroupId = q("0")})};
    createLocalGroup(q("Atelier"));
    GroupDetailScreen *screen = openGroup(q("Atelier"));
    ASSERT_TRUE(screen);
    button(screen, q("groupEffectSelectorButton"))->click();
    QDialog *list = dialog("groupEffectList");
    ASSERT_TRUE(list);
    button(list, q("groupEffectRow-Scènes Philips Hue"))->click();
    QDialog *picker = dialog("groupAmbiancePicker");
    ASSERT_TRUE(picker);
    EXPECT_EQ(picker->windowTitle(), q("Scènes Philips Hue"));
    // Coming from the scenes row, the picker leaves out the section of personal ambiances
    // altogether instead of showing it empty.
    EXPECT_FALSE(picker->findChild<QWidget *>(q("ambianceSection-Ambiances personnelles")));
    auto *empty = picker->findChild<ZelvaneText *>(q("ambianceSectionEmpty"));
    ASSERT_TRUE(empty);
    EXPECT_EQ(empty->sourceText(), q("Aucune scène Philips Hue disponible."));
    button(picker, q("groupDialogClose"))->click();
    processPendingEvents();
    // Closing without a pick keeps the scenes row as the selected effect, but no status text
    // appears because nothing was applied.
    EXPECT_EQ(screen->effects()->selectedGroupEffect(), group_effects::scenes);
    EXPECT_FALSE(screen->effects()->groupStatusText());
}

TEST_F(GroupScreenTest, Pictures)
{
    ZELVANE_REQUIRE_TEST_NETWORK();
    for (const QSize size : {QSize(1280, 720), QSize(420, 860)}) {
        SCOPED_TRACE(size.width());
        MainScreen *main = open(size);
        MainScreenState &state = main->state();
        // One ambiance without scene options and one scene tied to bridge group "1", which is
        // "Salon", the group opened below.
        state.lightsModel.ambiances = {
            std::make_shared<AmbianceItem>(q("Coucher de soleil"), 0xe40a,
                                           std::vector<ArgbColor>{ArgbColor(0xFFFF7A00), ArgbColor(0xFFFF2D95)}),
            std::make_shared<AmbianceItem>(q("Lecture"), 0xe40a, std::vector<ArgbColor>{ArgbColor(0xFFFFE0B0)},
                                           AmbianceOptions{.hueSceneId = q("abc"), .hueGroupId = q("1")}),
        };
        const QString suffix = QString::number(size.width()) + q("x") + QString::number(size.height());
        GroupDetailScreen *screen = openGroup(q("Salon"), "groupShortcutMagicZone");
        ASSERT_TRUE(screen);
        ASSERT_TRUE(waitUntil([&] { return zelvaneMagicZone().isRunning(); }, 2000));
        processPendingEvents();
        QImage image = expectPicture(app.get(), {q("group-name-button"), q("group-power-button"), q("zelvaneButton")});
        EXPECT_TRUE(image.save(QDir(outputDir()).filePath(q("group_detail_") + suffix + q(".png"))));
        // The effect is stopped before the picker is opened, so that it is no longer running while
        // the second picture is taken.
        zelvaneMagicZone().stop(q("image"));
        // Opening the picker is a coroutine, so it is started on its own and the test goes on to
        // find the dialog and photograph it.
        zelvaneSpawn(screen->effects()->openGroupAmbiancePicker(std::nullopt), "picker");
        QDialog *picker = dialog("groupAmbiancePicker");
        ASSERT_TRUE(picker);
        processPendingEvents();
        image = picker->grab().toImage();
        expectNotBlank(image);
        expectNoTextCut(picker);
        EXPECT_TRUE(image.save(QDir(outputDir()).filePath(q("group_picker_") + suffix + q(".png"))));
        // The dialog is dismissed and its events handled before the app goes, so the coroutine
        // that opened it can finish while the screen still exists.
        picker->reject();
        processPendingEvents();
        // Each size gets a fresh window. The main and screen pointers of this pass are dead from
        // here on, and the next pass makes its own.
        app.reset();
    }
}

} // namespace
