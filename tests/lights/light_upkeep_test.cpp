// Renaming and deleting lights, renaming and creating groups and the search
// for new lights, against the fake bridge with the main screen's model set
// up on the manual clock: only the bridge's success entry for the resource
// makes a change stand.
#include "bridge/bridge_selection.h"
#include "diagnostics/notifications.h"
#include "fakes/fake_bridge.h"
#include "lights/light_upkeep.h"
#include "link/connection_mode.h"
#include "link/hue_json.h"
#include "link/resource_id.h"
#include "main_state/bridge_link.h"
#include "main_state/main_screen_state.h"
#include "net/hue_http_client.h"
#include "net/service_client.h"
#include "store/preferences.h"
#include "support/manual_clock.h"
#include "support/record_printers.h"
#include "support/zelvane_test.h"

namespace {

// Decodes the literals as UTF-8, so that accented texts such as "Entrée" or "Bridge connecté"
// compare equal to the program's strings.
QString q(const char *text) { return QString::fromUtf8(text); }

// Keeps the list's own order, so a comparison with an expected list also catches a wrong position
// or a duplicate name.
QStringList namesOf(const LightList &lights)
{
    QStringList names;
    for (const LightItemPtr &light : lights)
        names << light->name;
    return names;
}

// A test starts from a connected main screen with three lamps and two groups that share "Lampe 1".
// A change to that lamp therefore has to show in the light list, in both groups, in the target and
// in its label.
class LightUpkeepTest : public ZelvaneTest {
protected:
    void SetUp() override
    {
        ZelvaneTest::SetUp();
        // Outside the test network the setup stops here and leaves clock, bridge and state null.
        // That is why the tests on this fixture begin with ZELVANE_REQUIRE_TEST_NETWORK, before
        // they touch any of them.
        if (!inTestNetwork())
            return;
        clock = &installManualClock();
        zelvaneInstallHttpClient(hueCreateHttpClient({TestPki::instance().ca()}));
        zelvanePrefs().setString(kZelvaneServiceBaseKey, q("https://192.168.77.9"));
        zelvaneSetConnectionMode(HueConnectionMode::local);
        bridge = std::make_unique<FakeBridge>();
        for (const char *name : {"Lampe 1", "Lampe 2", "Lampe 3"}) {
            // The last character of the name is the id: "Lampe 2" becomes light "2", so request
            // paths and names can be matched by eye.
            const QString id = QString(q(name)).right(1);
            bridge->addLight(id, {{"name", name}, {"state", {{"on", false}, {"bri", 100}}}});
        }
        // "Lampe 1" is the second member of Salon.
        bridge->addGroup(q("1"), q("Salon"), {q("2"), q("1"), q("3")});
        bridge->addGroup(q("2"), q("Entrée"), {q("1")});
        // The preferences must hold the bridge's address, id and key before the state is set up,
        // because nothing later in this setup tells the state which bridge to use.
        key = makeActive(*bridge);
        state = std::make_unique<MainScreenState>();
        state->setUp(main_pages::lightsAndGroups);
        ASSERT_TRUE(waitUntil([&] { return state->status.statusText == q("Bridge connecté"); }, 30000));
        ASSERT_EQ(namesOf(state->lights), (QStringList{q("Lampe 1"), q("Lampe 2"), q("Lampe 3")}));
        // Drops the requests made while connecting, so that the tests find only their own in the
        // log.
        bridge->clearLog();
    }
    // The state goes before the bridge it is connected to. Both resets are harmless when SetUp
    // returned early and the pointers are still null.
    void TearDown() override
    {
        state.reset();
        bridge.reset();
        ZelvaneTest::TearDown();
    }

    // Only writes the preferences. A state that is already running learns of the change through
    // zelvaneNotifyBridgeSelectionChanged(). It takes the bridge as a parameter so that a test can
    // switch to a second one, and it leaves the member key alone.
    static QString makeActive(FakeBridge &fake)
    {
        const QString userKey = fake.addUser();
        zelvanePrefs().setString(q("zelvane_bridge_ip"), fake.host());
        zelvanePrefs().setString(q("zelvane_bridge_id"), fake.bridgeId().toUpper());
        zelvanePrefs().setString(q("zelvane_application_key"), userKey);
        return userKey;
    }

    // Looks in the current list and gives an empty pointer when the name is not there, which the
    // tests use as the sign that the light has left the screen. It stops at the first match, so
    // use namesOf to detect duplicates.
    LightItemPtr lamp(const QString &name) const
    {
        for (const LightItemPtr &light : state->lights)
            if (light->name == name)
                return light;
        return {};
    }
    // Searches by the present name: once "Salon" is renamed, group("Salon") is empty. Tests that
    // rename a group hold on to the record instead.
    GroupItemPtr group(const QString &name) const
    {
        for (const GroupItemPtr &g : state->groups)
            if (g->name == name)
                return g;
        return {};
    }
    QString path(const char *rest) const { return q("/api/") + key + q(rest); }
    // Light and group commands are paced on the program's clock.
    void paceNext()
    {
        // Real time does not move the manual clock, so without this step a second command would
        // come at the same instant as the one before it.
        clock->advance(1100);
        processPendingEvents();
    }
    // Selection and label are set inside one update, so that listeners do not see a label that
    // belongs to the previous target.
    void targetLights(const QStringList &names)
    {
        state->update([&] {
            state->currentState.selectIndividualLights(names);
            state->currentTargetLabel = state->currentState.lightLabel();
        });
    }

    // Not owned: it points to the clock that installManualClock() returned by reference.
    ManualClock *clock = nullptr;
    std::unique_ptr<FakeBridge> bridge;
    std::unique_ptr<MainScreenState> state;
    QString key;
};

// One answer to a command, with the outcome it must lead to. When no answer is given nothing is
// scripted, and the fake bridge carries out the change itself, which lets the tests check its
// stored data too.
struct AnswerCase {
    const char *why;
    std::optional<FakeResponse> answer; // none: the fake bridge's own answer
    bool confirmed;
};

// Each case renames "Lampe 1" to "Bureau" and compares every place that shows the name. After a
// refusal they must all be back at "Lampe 1", including the label, which had already changed.
TEST_F(LightUpkeepTest, ALightRenameStandsOnlyOnTheBridgesSuccessEntryForThatLight)
{
    ZELVANE_REQUIRE_TEST_NETWORK();
    // Two of the refusals that arrive with HTTP 200 have a well-formed list with one entry, so
    // neither the status code nor the presence of an entry is enough: the entry has to be a
    // success for /lights/1.
    const AnswerCase cases[] = {
        {"the bridge's success entry", std::nullopt, true},
        {"an error list inside HTTP 200",
         FakeResponse{.body = R"([{"error":{"type":7,"address":"/lights/1/name","description":"invalid value"}}])"}, false},
        {"a success entry for another light", FakeResponse{.body = R"([{"success":{"/lights/2/name":"Bureau"}}])"}, false},
        {"an empty list", FakeResponse{.body = "[]"}, false},
        {"HTTP 500", FakeResponse{.status = 500, .body = "oops"}, false},
    };
    for (const AnswerCase &c : cases) {
        SCOPED_TRACE(c.why);
        paceNext();
        bridge->clearScripts();
        bridge->light(q("1"))["name"] = "Lampe 1";
        const LightItemPtr light = lamp(q("Lampe 1"));
        ASSERT_TRUE(light);
        targetLights({q("Lampe 1")});
        if (c.answer)
            bridge->script("PUT", path("/lights/1"), *c.answer);

        // Collects each label as it is announced. For the HTTP 500 case the first one is "Bureau"
        // although the final label is "Lampe 1", which proves that the new name was shown and then
        // taken back.
        QStringList labelsSeen;
        auto connection = QObject::connect(&state->target, &MainScreenPart::changed, [&] {
            labelsSeen << state->currentTargetLabel.value_or(QString());
        });
        const bool result = runTask(renameLightFromMain(*state, light, q("  Bureau  ")));
        // The slot writes to labelsSeen, which ends with this pass of the loop while the state
        // lives on, so it must be disconnected first.
        QObject::disconnect(connection);

        EXPECT_EQ(result, c.confirmed);
        // value(0) gives an empty string if no change was announced, so the check fails instead of
        // reading past the end.
        EXPECT_EQ(labelsSeen.value(0), q("Bureau")) << "the new name shows before the bridge answers";
        const QString shown = c.confirmed ? q("Bureau") : q("Lampe 1");
        EXPECT_EQ(light->name, shown);
        // The name is replaced in place: Salon lists light 2 first, so the renamed lamp must stay
        // second.
        EXPECT_EQ(group(q("Salon"))->lightNames, (QStringList{q("Lampe 2"), shown, q("Lampe 3")}));
        EXPECT_EQ(group(q("Entrée"))->lightNames, QStringList{shown});
        EXPECT_EQ(state->currentState.lightNames.values(), QStringList{shown});
        EXPECT_EQ(state->currentTargetLabel, shown);
        EXPECT_EQ(state->status.statusText, c.confirmed ? q("Lampe renommée ?") : q("Renommage impossible"));
        if (c.confirmed)
            EXPECT_EQ(bridge->light(q("1"))["name"], "Bureau");
        if (c.confirmed) {
            // Back for the next case.
            paceNext();
            // Renaming back through the program, not just on the fake bridge, also restores the
            // groups, the target and the label that the next case starts from.
            ASSERT_TRUE(runTask(renameLightFromMain(*state, light, q("Lampe 1"))));
        }
    }
    const auto puts = bridge->requests("PUT", path("/lights/1"));
    ASSERT_FALSE(puts.isEmpty());
    // The name sent is the trimmed one, and the body carries no other field of the light.
    EXPECT_EQ(puts.first().bodyText(), q(R"({"name":"Bureau"})"));
    EXPECT_EQ(puts.first().header("Content-Type"), QByteArray("application/json"));

    // Its own name with spaces around: nothing at all.
    bridge->clearLog();
    EXPECT_FALSE(runTask(renameLightFromMain(*state, lamp(q("Lampe 1")), q(" Lampe 1 "))));
    EXPECT_TRUE(bridge->log().isEmpty());
}

TEST_F(LightUpkeepTest, ARefusedDeletePutsTheLightBackWhereItWas)
{
    ZELVANE_REQUIRE_TEST_NETWORK();
    // The refusals come first because each leaves "Lampe 1" in place for the next case. The
    // confirmed delete is last, since it removes the lamp for good.
    const AnswerCase cases[] = {
        {"an error list inside HTTP 200",
         FakeResponse{.body = R"([{"error":{"type":3,"address":"/lights/1","description":"resource, /lights/1, not available"}}])"}, false},
        {"a success entry for another light", FakeResponse{.body = R"([{"success":"/lights/2 deleted"}])"}, false},
        {"HTTP 500", FakeResponse{.status = 500}, false},
        {"the bridge's success entry", std::nullopt, true},
    };
    for (const AnswerCase &c : cases) {
        SCOPED_TRACE(c.why);
        paceNext();
        bridge->clearScripts();
        const LightItemPtr light = lamp(q("Lampe 1"));
        ASSERT_TRUE(light);
        // A second lamp in the target makes the position visible: the target goes from 1, 3 to 3
        // during the delete, and to 3, 1 after a refusal.
        targetLights({q("Lampe 1"), q("Lampe 3")});
        if (c.answer)
            bridge->script("DELETE", path("/lights/1"), *c.answer);
        QList<LightItemPtr> asked;
        bool shownGone = false;
        auto connection = QObject::connect(&state->lightsModel, &MainScreenPart::changed, [&] {
            // Stays true once the lamp has been missing, so a later signal that shows it back
            // after a refusal does not erase the observation.
            shownGone = shownGone || !lamp(q("Lampe 1"));
        });
        // The callback stands for the question to the user. Recording its argument shows that it
        // is asked once, about this very record, and its true lets the delete go on.
        const bool result = runTask(deleteLightFromMain(*state, light, [&asked](LightItemPtr l) -> QCoro::Task<bool> {
            asked << l;
            co_return true;
        }));
        QObject::disconnect(connection);
        EXPECT_EQ(result, c.confirmed);
        EXPECT_EQ(asked, QList<LightItemPtr>{light});
        EXPECT_TRUE(shownGone) << "the light leaves the screen before the bridge answers";
        if (c.confirmed) {
            EXPECT_EQ(namesOf(state->lights), (QStringList{q("Lampe 2"), q("Lampe 3")}));
            EXPECT_EQ(group(q("Salon"))->lightNames, (QStringList{q("Lampe 2"), q("Lampe 3")}));
            EXPECT_EQ(state->currentState.lightNames.values(), QStringList{q("Lampe 3")});
            EXPECT_EQ(state->status.statusText, q("Lampe supprimée ?"));
            EXPECT_FALSE(bridge->lights().contains("1"));
        } else {
            EXPECT_EQ(namesOf(state->lights), (QStringList{q("Lampe 1"), q("Lampe 2"), q("Lampe 3")}));
            EXPECT_EQ(state->lights.front(), light) << "the same record";
            // In the group the lamp returns to its old second place, unlike in the target, where
            // it goes to the end.
            EXPECT_EQ(group(q("Salon"))->lightNames, (QStringList{q("Lampe 2"), q("Lampe 1"), q("Lampe 3")}));
            EXPECT_EQ(group(q("Entrée"))->lightNames, QStringList{q("Lampe 1")});
            EXPECT_EQ(state->currentState.lightNames.values(), (QStringList{q("Lampe 3"), q("Lampe 1")}))
                << "back at the end of the target";
            EXPECT_EQ(state->status.statusText, q("Suppression impossible"));
        }
        // Holds for both outcomes: the label has to be recomputed after the removal and again
        // after the lamp is put back.
        EXPECT_EQ(state->currentTargetLabel, state->currentState.lightLabel());
    }
    // Not confirmed by the user: nothing leaves.
    bridge->clearLog();
    const LightItemPtr second = lamp(q("Lampe 2"));
    EXPECT_FALSE(runTask(deleteLightFromMain(*state, second, [](LightItemPtr) -> QCoro::Task<bool> { co_return false; })));
    EXPECT_TRUE(lamp(q("Lampe 2")));
    EXPECT_TRUE(bridge->log().isEmpty());
}

TEST_F(LightUpkeepTest, WithoutABridgeNothingChangesAndTheUserIsTold)
{
    ZELVANE_REQUIRE_TEST_NETWORK();
    const LightItemPtr light = lamp(q("Lampe 1"));
    const GroupItemPtr salon = group(q("Salon"));
    // The address and the key are each stored under two names. Both are blanked here, and the next
    // assertion confirms that the link then counts as disconnected.
    for (const char *stored : {"zelvane_bridge_ip", "bridge_ip", "zelvane_application_key", "hue_key"})
        zelvanePrefs().setString(q(stored), QString());
    ASSERT_FALSE(state->bridgeLink().isHueConnected());

    EXPECT_FALSE(runTask(renameLightFromMain(*state, light, q("Bureau"))));
    EXPECT_EQ(light->name, q("Lampe 1"));
    EXPECT_EQ(state->status.statusText, q("Bridge non connecté"));

    // Clears the message of the previous call, so that the next check cannot pass on an old text.
    state->setStatusText(QString());
    EXPECT_FALSE(runTask(deleteLightFromMain(*state, light, {})));
    EXPECT_EQ(namesOf(state->lights), (QStringList{q("Lampe 1"), q("Lampe 2"), q("Lampe 3")}));
    EXPECT_TRUE(salon->lightNames.contains(q("Lampe 1")));
    EXPECT_EQ(state->status.statusText, q("Bridge non connecté"));

    state->setStatusText(QString());
    EXPECT_FALSE(runTask(renameHueGroup(*state, salon, q("Séjour"))));
    EXPECT_EQ(salon->name, q("Salon"));
    EXPECT_EQ(state->status.statusText, q("Bridge non connecté"));

    // These two work without the main screen, so they hand the message back in their result
    // instead of setting the status text.
    const HueBridgeEditResult direct = runTask(renameZelvaneLightOnBridge(light, q("Bureau")));
    EXPECT_FALSE(direct.confirmed);
    EXPECT_EQ(direct.message, q("Bridge non connecté"));
    EXPECT_EQ(runTask(deleteZelvaneLightOnBridge(light)).message, q("Bridge non connecté"));
    EXPECT_TRUE(bridge->log().isEmpty());
}

// Overlaps a delete with a light read. The delete has taken the lamp off the screen and waits for
// its answer, the read then replaces the records, and the refusal arrives last.
TEST_F(LightUpkeepTest, ARefusedDeleteAfterALightReadKeepsWhatTheReadBrought)
{
    ZELVANE_REQUIRE_TEST_NETWORK();
    const LightItemPtr light = lamp(q("Lampe 1"));
    // The answer is held back until releaseHangs(), which leaves time for the read in between.
    bridge->scriptOnce("DELETE", path("/lights/1"),
                       {.body = R"([{"error":{"type":1,"address":"/lights/1","description":"unauthorized user"}}])",
                        .hang = true});
    bool done = false;
    // Starts as true so that the false expected at the end can only come from the delete itself.
    bool result = true;
    // Started without waiting for it. The lambda object is gone after this statement while its
    // coroutine is still suspended, so it captures nothing and receives what it needs as
    // parameters, which live in the coroutine's frame.
    [](MainScreenState &s, LightItemPtr l, bool &flag, bool &out) -> QCoro::Task<> {
        // With an empty callback the delete goes ahead without a question.
        out = co_await deleteLightFromMain(s, l, {});
        flag = true;
    }(*state, light, done, result);
    ASSERT_TRUE(waitUntil([&] { return bridge->hangingCount() == 1; }, 30000));
    EXPECT_FALSE(lamp(q("Lampe 1")));

    // Meanwhile a light read refills the lists (the bridge still has the
    // light, and a new one appeared).
    bridge->addLight(q("4"), {{"name", "Lampe 4"}});
    ASSERT_TRUE(runTask(state->bridgeLink().readHueLightsFromIp(bridge->host(), key), 30000));
    const LightItemPtr reread = lamp(q("Lampe 1"));
    ASSERT_TRUE(reread);
    // The read builds new records, so the one the delete holds no longer belongs to the list.
    ASSERT_NE(reread, light);

    bridge->releaseHangs();
    ASSERT_TRUE(waitUntil([&] { return done; }, 30000));
    EXPECT_FALSE(result);
    // Inserting the old record would give "Lampe 1" twice, and restoring the saved list would lose
    // "Lampe 4".
    EXPECT_EQ(namesOf(state->lights), (QStringList{q("Lampe 1"), q("Lampe 2"), q("Lampe 3"), q("Lampe 4")}))
        << "neither a second Lampe 1 nor the list from before the read";
    EXPECT_EQ(lamp(q("Lampe 1")), reread);
    // The read had already put the name back into the group, so the refusal must not add it a
    // second time.
    EXPECT_EQ(group(q("Salon"))->lightNames, (QStringList{q("Lampe 2"), q("Lampe 1"), q("Lampe 3")}));
    EXPECT_EQ(state->status.statusText, q("Suppression impossible"));
}

TEST_F(LightUpkeepTest, GroupsAreRenamedOnTheBridgeAndCreatedLocally)
{
    ZELVANE_REQUIRE_TEST_NETWORK();
    const GroupItemPtr salon = group(q("Salon"));
    // With the group as target, a rename has to carry the selected name and the label along.
    state->selectGroupTarget(salon);

    // Scripted for one request: the first rename is refused, and the second gets the bridge's own
    // answer.
    bridge->scriptOnce("PUT", path("/groups/1"),
                       {.body = R"([{"error":{"type":7,"address":"/groups/1/name","description":"invalid value"}}])"});
    EXPECT_FALSE(runTask(renameHueGroup(*state, salon, q("Séjour"))));
    EXPECT_EQ(salon->name, q("Salon"));
    EXPECT_EQ(state->currentState.groupNames.values(), QStringList{q("Salon")});
    EXPECT_EQ(state->status.statusText, q("Renommage impossible"));

    paceNext();
    EXPECT_TRUE(runTask(renameHueGroup(*state, salon, q("Séjour"))));
    EXPECT_EQ(salon->name, q("Séjour"));
    EXPECT_EQ(state->currentState.groupNames.values(), QStringList{q("Séjour")});
    EXPECT_EQ(state->currentTargetLabel, q("Séjour"));
    EXPECT_EQ(state->status.statusText, q("Groupe renommé ?"));
    EXPECT_EQ(bridge->group(q("1"))["name"], "Séjour");

    // Local groups: "Séjour" exists, "séjour" is another name.
    bridge->clearLog();
    // Creation gives an empty pointer for a name already in use and for one that is blank after
    // trimming.
    EXPECT_FALSE(createHueGroup(*state, q("Séjour")));
    EXPECT_FALSE(createHueGroup(*state, q("   ")));
    const GroupItemPtr local = createHueGroup(*state, q(" séjour "));
    ASSERT_TRUE(local);
    EXPECT_EQ(state->groups.back(), local);
    EXPECT_EQ(local->name, q("séjour"));
    EXPECT_TRUE(local->anyOn);
    EXPECT_TRUE(local->lightNames.isEmpty());
    // Without an id there is nothing on the bridge to address, so renaming this group below
    // succeeds with no request.
    EXPECT_FALSE(local->id);
    EXPECT_EQ(state->status.statusText, q("Groupe créé localement"));

    // A local group is renamed locally, silently.
    EXPECT_TRUE(runTask(renameHueGroup(*state, local, q("Coin lecture"))));
    EXPECT_EQ(local->name, q("Coin lecture"));
    EXPECT_EQ(state->status.statusText, q("Groupe créé localement"));
    EXPECT_TRUE(bridge->log().isEmpty());
}

// The search: attempt k's read finds the new light (0: none ever shows up).
TEST_F(LightUpkeepTest, TheSearchReadsUntilANewLightShowsUp)
{
    ZELVANE_REQUIRE_TEST_NETWORK();
    for (const int appearsAt : {1, 3, 0}) {
        SCOPED_TRACE(appearsAt);
        // Removes the light found in the round before and reads again, so that the program knows
        // three lamps and "Zénith" counts as new once more. In the first round there is nothing to
        // erase.
        bridge->lights().erase("4");
        ASSERT_TRUE(runTask(state->bridgeLink().readHueLightsFromIp(bridge->host(), key), 30000));
        bridge->clearLog();
        const auto notesBefore = readHueNotifications().size();

        bool done = false;
        [](MainScreenState &s, bool &flag) -> QCoro::Task<> {
            co_await searchHueNewLight(s);
            flag = true;
        }(*state, done);
        ASSERT_TRUE(waitUntil([&] { return !bridge->requests("POST", path("/lights")).isEmpty(); }, 30000));
        EXPECT_TRUE(state->connection.bridgeBusy);
        // A second search meanwhile does nothing.
        runTask(searchHueNewLight(*state));
        EXPECT_EQ(bridge->requests("POST", path("/lights")).size(), 1);
        EXPECT_EQ(bridge->requests("POST", path("/lights")).first().bodyText(), q("{}"));

        QStringList statuses;
        auto connection = QObject::connect(&state->status, &MainScreenPart::changed,
                                           [&] { statuses << state->status.statusText; });
        // Counts the attempts in step with the search. The limit of 6 keeps the loop from going on
        // if the search never ends.
        int attempt = 0;
        while (!done && attempt < 6) {
            ++attempt;
            // Waits for this attempt's text before moving the clock, so that the time is not spent
            // before the attempt has begun.
            ASSERT_TRUE(waitUntil([&] {
                return state->status.statusText
                       == q("Recherche en cours... synchronisation ") + QString::number(attempt) + q("/6");
            }, 30000));
            // Added after the attempt has begun but before its read. With appearsAt 3, reads one
            // and two find nothing and the third is the first that can see the light.
            if (attempt == appearsAt)
                bridge->addLight(q("4"), {{"name", "Zénith"}});
            // 4999 ms leaves the wait one millisecond short, so the count is still that of the
            // earlier attempts. The single millisecond that follows completes the 5 s.
            clock->advance(4999);
            processPendingEvents();
            EXPECT_EQ(bridge->requests("GET", path("/lights")).size(), attempt - 1) << "no read before 5 s";
            clock->advance(1);
            ASSERT_TRUE(waitUntil([&] { return int(bridge->requests("GET", path("/lights")).size()) == attempt; }, 30000));
            // Lets the search finish before the loop tests done again. Otherwise another pass
            // could start and wait for an attempt that never comes.
            if (attempt == appearsAt)
                ASSERT_TRUE(waitUntil([&] { return done; }, 30000));
        }
        ASSERT_TRUE(waitUntil([&] { return done; }, 30000));
        QObject::disconnect(connection);
        // For 0 no light appears and the search uses up its six attempts.
        EXPECT_EQ(attempt, appearsAt ? appearsAt : 6);
        EXPECT_EQ(state->status.statusText, appearsAt ? q("Nouvelle lampe trouvee : Zénith")
                                                      : q("Synchronisation terminee - 3 lampe(s)"));
        EXPECT_FALSE(state->connection.bridgeBusy);
        for (const QString &status : statuses)
            EXPECT_FALSE(status.startsWith(q("Bridge"))) << "the reads are quiet: " << status.toStdString();
        EXPECT_EQ(readHueNotifications().size(), notesBefore);
    }
}

// Switches bridges while the search is waiting for its first read. The search must end without
// touching the old bridge again and without leaving a message over those of the new one.
TEST_F(LightUpkeepTest, TheSearchEndsWhenTheBridgeChanges)
{
    ZELVANE_REQUIRE_TEST_NETWORK();
    FakeBridge second;
    second.addLight(q("7"), {{"name", "Plafond"}});
    second.addLight(q("8"), {{"name", "Couloir"}});

    bool done = false;
    [](MainScreenState &s, bool &flag) -> QCoro::Task<> {
        co_await searchHueNewLight(s);
        flag = true;
    }(*state, done);
    ASSERT_TRUE(waitUntil([&] { return state->status.statusText == q("Recherche en cours... synchronisation 1/6"); }, 30000));
    QStringList statuses;
    QObject::connect(&state->status, &MainScreenPart::changed, [&] {
        // The text of the first attempt is already on screen and may be announced again, so it is
        // left out. Any later text of the search is kept and fails the check below.
        if (state->status.statusText != q("Recherche en cours... synchronisation 1/6"))
            statuses << state->status.statusText;
    });

    // The returned key is dropped on purpose: the member key stays that of the first bridge, so
    // path() below still addresses the old one.
    makeActive(second);
    zelvaneNotifyBridgeSelectionChanged();
    // No time passes: the search stops at once and the new bridge connects.
    ASSERT_TRUE(waitUntil([&] { return done; }, 30000));
    ASSERT_TRUE(waitUntil([&] { return state->status.statusText == q("Bridge connecté"); }, 30000));
    // "Couloir" has id 8 and "Plafond" id 7, so the list does not follow the ids.
    EXPECT_EQ(namesOf(state->lights), (QStringList{q("Couloir"), q("Plafond")}));
    for (const QString &status : statuses)
        EXPECT_FALSE(status.startsWith(q("Nouvelle lampe")) || status.startsWith(q("Recherche en cours"))
                     || status.startsWith(q("Synchronisation")))
            << status.toStdString();
    EXPECT_TRUE(bridge->requests("GET", path("/lights")).isEmpty()) << "the old bridge is not read again";
    EXPECT_FALSE(state->connection.bridgeBusy);
    // The wait itself has to be gone, not just ignored: a sleeper left on the clock would wake
    // later for a search that has ended.
    EXPECT_EQ(clock->sleepers(), 0u);
}

// Needs neither fixture nor network. Ids become part of request paths such as /lights/1, so one
// that holds a slash, a question mark or a percent sign could address something other than the
// resource meant.
TEST(ResourceIds, OnlyPlainIdsAreTaken)
{
    // Accepted are ASCII letters, digits and hyphens. The refused ones include the empty id, an
    // accented letter and a trailing newline, which a loosely anchored pattern would let through.
    const struct {
        const char *id;
        bool taken;
    } cases[] = {
        {"1", true},
        {"abc-DEF-09", true},
        {"4d0c4f59-1a0b-4c1e-9a3b-7c2f1d9e8b6a", true},
        {"", false},
        {"../config", false},
        {"1/state", false},
        {"1?x=2", false},
        {"1 2", false},
        {"%2F", false},
        {"é", false},
        {"1\n", false},
    };
    for (const auto &c : cases)
        EXPECT_EQ(hueIsSafeResourceId(q(c.id)), c.taken) << c.id;
    // The length limit is inclusive: 64 characters pass and 65 do not.
    EXPECT_TRUE(hueIsSafeResourceId(QString(64, QLatin1Char('a'))));
    EXPECT_FALSE(hueIsSafeResourceId(QString(65, QLatin1Char('a'))));

    // A bad id costs only its own entry: "../x" and "2/state" are dropped, while "1" and "x-9"
    // before and after them are kept.
    const HueJson lights = HueJson::parse(R"({"1":{"name":"A"},"../x":{"name":"B"},"2/state":{"name":"C"},"x-9":{"name":"D"}})");
    const LightList parsed = zelvaneParseV1Lights(lights);
    EXPECT_EQ(namesOf(parsed), (QStringList{q("A"), q("D")}));
    const HueJson groups = HueJson::parse(R"({"1":{"name":"G","lights":["1"]},"1/action":{"name":"H","lights":["1"]}})");
    // Groups list their members by id, so the parsed lights are passed along. The member "1" is
    // valid in both entries, which leaves the id "1/action" as the reason the second group is
    // dropped.
    const GroupList parsedGroups = zelvaneParseV1Groups(groups, parsed);
    // Must stop the test on failure, because front() on an empty list is undefined.
    ASSERT_EQ(parsedGroups.size(), 1u);
    EXPECT_EQ(parsedGroups.front()->name, q("G"));
}

} // namespace
