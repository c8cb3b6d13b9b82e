// The guard on Hue remotes against the fake bridge on the manual clock: what
// it reads of the bridge's answers, how often it reads, which button events
// are a general OFF, and what the external OFF sends and shows.
#include "auto/auto_timers.h"
#include "auto/remote_off_guard_logic.h"
#include "bridge/bridge_selection.h"
#include "link/hue_http.h"
#include "magic_zone/magic_zone_controller.h"
#include "support/disco_fixture.h"

namespace {

QString q(const char *text) { return QString::fromUtf8(text); }

// The text must be valid JSON: the decoded optional is dereferenced without a check.
HueJson json(const char *text) { return *hueDecodeJson(QByteArray(text)); }

TEST(RemoteOffGuardLogic, RemoteSensorsByTypeAndModel)
{
    struct Case {
        const char *type;
        const char *model;
        bool remote;
    };
    // Either the type or the model is enough, and case does not matter for the type. ZLLPresence
    // is no remote with the model SML001 but is one with RWL022, and ROM001 counts without a type.
    // Two empty strings match nothing.
    for (const Case &c : {Case{"ZLLSwitch", "", true}, Case{"zgpswitch", "", true}, Case{"ZLLRelativeRotary", "", true},
                          Case{"CLIPGenericButton", "", true}, Case{"ZLLPresence", "SML001", false},
                          Case{"ZLLPresence", "RWL022", true}, Case{"", "ROM001", true}, Case{"", "ZGPSWITCH-TAP", true},
                          Case{"", "FOHSWITCH-BUT", true}, Case{"Daylight", "PHDL00", false}, Case{"", "", false}})
        EXPECT_EQ(zelvaneIsRemoteSensor(q(c.type), q(c.model)), c.remote) << c.type << " " << c.model;
}

TEST(RemoteOffGuardLogic, ButtonEventsOfTheSensorList)
{
    const HueJson sensors = json(R"({
        "3": {"type": "ZLLSwitch", "modelid": "RWL021", "name": "Salon", "state": {"buttonevent": 4002, "lastupdated": "t1"}},
        "4": {"type": "ZLLSwitch", "modelid": "RWL020", "state": {"buttonevent": "4002", "lastupdated": "t2"}},
        "5": {"type": "ZLLSwitch", "modelid": "RWL021", "name": "Réel", "state": {"buttonevent": 4002.4}},
        "6": {"type": "ZLLSwitch", "modelid": "RWL021", "name": "Trop", "state": {"buttonevent": 1e300}},
        "7": {"type": "ZLLSwitch", "modelid": "RWL021", "name": "Sans", "state": {"lastupdated": "t3"}},
        "8": {"type": "ZLLSwitch", "modelid": "RWL021", "name": "Texte", "state": {"buttonevent": "40x2"}},
        "9": {"type": "ZLLPresence", "modelid": "SML001", "state": {"buttonevent": 1002}},
        "10": {"type": "ZLLSwitch", "modelid": "RWL021", "state": "none"},
        "11": {"type": "ZLLSwitch", "modelid": "RWL021", "name": "Vrai", "state": {"buttonevent": true}},
        "12": [1, 2]
    })");
    // Three of the ten entries remain. Sensor 9 has an event but is no remote; 10 and 12 have the
    // wrong shape; 7 has no event; 6, 8 and 11 hold a number too large for an integer, text that
    // is no number, and a boolean.
    const QList<HueRemoteButtonEvent> events = zelvaneRemoteButtonEventsFromV1(sensors);
    ASSERT_EQ(events.size(), 3);
    EXPECT_EQ(events[0], (HueRemoteButtonEvent{q("3"), q("Salon"), q("RWL021"), q("t1"), 4002}));
    // A remote without a name gets this default, and an event given as the string "4002" is read
    // as a number.
    EXPECT_EQ(events[1], (HueRemoteButtonEvent{q("4"), q("Télécommande Hue"), q("RWL020"), q("t2"), 4002}));
    // The real 4002.4 loses its fraction, and a missing lastupdated becomes an empty string
    // instead of dropping the event.
    EXPECT_EQ(events[2], (HueRemoteButtonEvent{q("5"), q("Réel"), q("RWL021"), q(""), 4002}));
    EXPECT_TRUE(zelvaneRemoteButtonEventsFromV1(json("[1]")).isEmpty());
}

TEST(RemoteOffGuardLogic, RulesThatSwitchGroupZeroOff)
{
    const HueJson rules = json(R"({
        "1": {"status": "enabled", "conditions": [
                  {"address": "/sensors/12/state/buttonevent", "operator": "eq", "value": "34"},
                  {"address": "/sensors/12/state/lastupdated", "operator": "dx"},
                  {"address": "/sensors/13/state/buttonevent", "operator": "gt", "value": "1000"},
                  {"address": "/sensors/14/state/buttonevent", "operator": "eq", "value": 4002},
                  {"address": "/sensors/15/state/buttonevent", "operator": "eq", "value": "quatre"}],
              "actions": [{"address": "/groups/1/action", "body": {"on": true}},
                          {"address": "/groups/0/action", "body": {"on": false}}]},
        "2": {"status": "disabled", "conditions": [{"address": "/sensors/20/state/buttonevent", "operator": "eq", "value": "34"}],
              "actions": [{"address": "/groups/0/action", "body": {"on": false}}]},
        "3": {"conditions": [{"address": "/sensors/21/state/buttonevent", "operator": "eq", "value": "34"}],
              "actions": [{"address": "/groups/1/action", "body": {"on": false}}]},
        "4": {"conditions": [{"address": "/sensors/22/state/buttonevent", "operator": "eq", "value": "34"}],
              "actions": [{"address": "/groups/0/action", "body": {"on": true}}]},
        "5": {"conditions": {"address": "/sensors/23/state/buttonevent", "operator": "eq", "value": "34"},
              "actions": [{"address": "/groups/0/action", "body": {"on": false}}]}
    })");
    // Each entry is the sensor id, a bar and the event. In rule 1 the "eq" conditions on a button
    // event count, with the value as text or number, so "dx", "gt" and "quatre" give nothing; the
    // OFF on group 0 may stand after another action. Rule 2 is disabled, rule 3 acts on group 1,
    // rule 4 switches on, and the conditions of rule 5 are not a list.
    EXPECT_EQ(zelvaneGlobalOffRuleEventsFromV1(rules), (QSet<QString>{q("12|34"), q("14|4002")}));
    EXPECT_TRUE(zelvaneGlobalOffRuleEventsFromV1(json("[]")).isEmpty());
}

TEST(RemoteOffGuardLogic, GroupZeroReportsOff)
{
    struct Case {
        const char *answer;
        bool off;
    };
    // any_on must be present and false. all_on may be missing, but a true there contradicts the
    // OFF and cancels it. A state of another shape or an error list is not read as OFF, so a
    // failed read cannot stop the effects.
    for (const Case &c : {Case{R"({"state": {"any_on": false, "all_on": false}})", true},
                          Case{R"({"state": {"any_on": false}})", true},
                          Case{R"({"state": {"any_on": true, "all_on": false}})", false},
                          Case{R"({"state": {"any_on": false, "all_on": true}})", false},
                          Case{R"({"state": {"all_on": false}})", false}, Case{R"({"state": "off"})", false},
                          Case{R"([{"error": {"type": 1}}])", false}})
        EXPECT_EQ(zelvaneGroupZeroReportsOff(json(c.answer)), c.off) << c.answer;
}

// The tests drive the guard by moving the manual clock in small steps and waiting for its flags to
// fall, then count the requests that the fake bridge logged.
class RemoteOffGuardTest : public DiscoBridgeTest {
protected:
    void SetUp() override
    {
        DiscoBridgeTest::SetUp();
        zelvaneInstallAutoTimers();
    }
    MainScreenAutoTimers &autos() { return zelvaneAutoTimers(*state); }
    AutomationModel &guard() { return autos().model; }
    void open()
    {
        openMainScreen();
        // The engine timer is cancelled so that moving the clock does not also run it. The log is
        // cleared at the end, after settling, so the requests of the opening are not counted.
        autos().cancelEngineTimer();
        settle();
        bridge->clearLog();
    }
    // Lets the pass under way (and its external OFF) end.
    void settle()
    {
        // Both flags are needed: a pass may start an external OFF, and a test that looked between
        // the two would miss its request. The events still queued are processed afterwards.
        ASSERT_TRUE(pumpUntil([&] { return !guard().remoteOffGuardBusy && !guard().externalGeneralOffRunning; }));
        processPendingEvents();
    }
    // Moves the clock by the model's guard ticks, letting each pass end.
    void ticks(int64_t ms)
    {
        // The clock moves by at most 650 ms at a time and the last step takes the remainder:
        // 31,000 ms is 47 steps of 650 and one of 450. One big jump would not let each pass end
        // before the next tick.
        for (int64_t done = 0; done < ms; done += 650) {
            clock->advance(std::min<int64_t>(650, ms - done));
            settle();
        }
    }
    // The next pass past the throttle: enough ticks for the idle interval.
    void nextPass() { ticks(3250); }
    QList<FakeRequest> groupZeroOffs() const
    {
        return bridge->requests("PUT", q("/api/") + key + q("/groups/0/action"));
    }
    int reads(const char *resource) const
    {
        return int(bridge->requests("GET", q("/api/") + key + q(resource)).size());
    }
    // MAGIC ZONE on every lamp, run until it lit them.
    void startLitEffect()
    {
        // The target is group "0" with both lamps, the same group that the external OFF switches.
        auto all = std::make_shared<GroupItem>(q("All lights"), true, QStringList{q("Lampe 1"), q("Lampe 2")}, q("0"));
        zelvaneMagicZone().start(all, ZelvaneEffectLights(state.get(), &state->lights), q("test"));
        // start() returns before any lamp is lit, so the helper waits until the effect has touched
        // at least one.
        ASSERT_TRUE(pumpUntil([&] { return !zelvaneMagicZone().touchedLightIds().isEmpty(); }));
        settle();
    }
    // A remote whose last press (an ON) the baseline will hold.
    void addSalonRemote(const char *model = "RWL021")
    {
        bridge->addRemote(q("3"), q("Salon"), q(model));
        bridge->pressButton(q("3"), 1002);
    }
    // A bridge rule: the event 34 of sensor 3 switches group 0 off.
    void addOffRule(bool enabled = true)
    {
        // The brace levels matter: "conditions" and "actions" must come out as lists holding one
        // object each, since a rule whose conditions are a bare object is ignored.
        bridge->rules()["1"] = {
            {"status", enabled ? "enabled" : "disabled"},
            {"conditions", {{{"address", "/sensors/3/state/buttonevent"}, {"operator", "eq"}, {"value", "34"}}}},
            {"actions", {{{"address", "/groups/0/action"}, {"method", "PUT"}, {"body", {{"on", false}}}}}}};
    }
    int notified(const QString &text) { return int(notificationTexts().count(text)); }

    const QString offNotice = q("Animations arrêtées : OFF prioritaire");
};

// The edge cases: each row sets up the bridge, takes the baseline, makes
// what happens between two passes and says what the guard must do.
TEST_F(RemoteOffGuardTest, WhatAPassTakesForAGeneralOff)
{
    ZELVANE_REQUIRE_TEST_NETWORK();
    struct Row {
        const char *name;
        const char *model;
        bool effect;              // MAGIC ZONE runs and lit its lamps
        bool rule;                // a bridge rule turns sensor 3's event 34 into an OFF
        bool ruleDisabled;
        int event;                // 0: no press
        bool othersOff;           // another app switches every lamp off
        const char *reason;       // none: no external OFF
    };
    // The rows come in contrasting pairs. With nothing running, an ON press followed by an all-off
    // reading is an OFF, while the same reading without a press is not. A rule's event counts even
    // when nothing runs, but the remote's own 4002 counts here only while an effect runs.
    const Row rows[] = {
        {"RWL021 OFF while an effect runs", "RWL021", true, false, false, 4002, false, "OFF général détecté sur Salon"},
        {"RWL021 ON while an effect runs", "RWL021", true, false, false, 1002, false, nullptr},
        {"RWL021 ON, the bridge then reads all off", "RWL021", false, false, false, 1002, true, "OFF général lu sur le Bridge"},
        {"a rule's event, any model, nothing running", "XYZ001", false, true, false, 34, false, "OFF général détecté sur Salon"},
        {"the same rule disabled", "XYZ001", false, true, true, 34, false, nullptr},
        {"no press, an effect lit and the lamps all off", "RWL021", true, false, false, 0, true, "OFF général lu sur le Bridge"},
        {"no press, nothing running, lamps all off", "RWL021", false, false, false, 0, true, nullptr},
        {"a room remote's OFF, nothing running", "RWL021", false, false, false, 4002, false, nullptr},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.name);
        clearHueNotifications();
        bridge->clearScripts();
        // The rows share one fake bridge, so its scripts, sensors and rules are emptied and both
        // lamps are lit again; otherwise the row before would decide this one.
        bridge->sensors().clear();
        bridge->rules().clear();
        for (const char *id : {"1", "2"})
            bridge->light(q(id))["state"]["on"] = true;
        addSalonRemote(row.model);
        if (row.rule)
            addOffRule(!row.ruleDisabled);
        open();
        autos().resetHueRemoteOffGuard(); // the rules are read again, a new baseline
        // The baseline is given 1001, a code that no row presses, so each later press differs from
        // it by its code as well.
        bridge->pressButton(q("3"), 1001);
        nextPass();
        // Without a baseline the next pass would only take one, and the rows that expect no OFF
        // would pass for the wrong reason.
        ASSERT_TRUE(guard().remoteOffGuardBaselineReady);
        if (row.effect)
            startLitEffect();
        // Cleared after the effect has started, so that what the effect itself sent is not counted
        // as the guard's OFF.
        bridge->clearLog();
        if (row.event)
            bridge->pressButton(q("3"), row.event);
        // Every lamp switched off elsewhere (an effect's next frame would
        // light the fake's lamps again: group 0 says it once).
        if (row.othersOff)
            bridge->scriptOnce("GET", q("/api/") + key + q("/groups/0"),
                               {.status = 200, .body = R"({"name":"Group 0","state":{"all_on":false,"any_on":false}})"});
        // While the effect runs the guard reads every 600 ms: one tick, before
        // its next frame lights the lamps again.
        if (row.effect)
            ticks(650);
        else
            nextPass();
        // Whichever way the OFF was found, the outcome is the same: one request to group 0, one
        // notice, the effect stopped and the lamps shown off.
        if (row.reason) {
            EXPECT_EQ(groupZeroOffs().size(), 1);
            EXPECT_EQ(state->status.statusText, q("Animations arrêtées par OFF général"));
            EXPECT_EQ(notified(offNotice), 1);
            EXPECT_FALSE(zelvaneMagicZone().isRunning());
            for (const LightItemPtr &light : state->lights)
                EXPECT_FALSE(light->on) << light->name.toStdString();
            EXPECT_EQ(state->currentTargetLabel, q("All lights"));
            EXPECT_FALSE(state->target.anyLightOn);
        } else {
            EXPECT_TRUE(groupZeroOffs().isEmpty());
            EXPECT_EQ(notified(offNotice), 0);
        }
        // The effect is stopped before the screen it was started with is closed and released; the
        // next row opens a new one.
        zelvaneMagicZone().stop(q("test"));
        state->close();
        state.reset();
    }
}

TEST_F(RemoteOffGuardTest, TheFirstPassOnlyTakesTheBaseline)
{
    ZELVANE_REQUIRE_TEST_NETWORK();
    // With this model the event 34 is an OFF through the bridge rule, so the test does not depend
    // on the codes of a known remote.
    addSalonRemote("XYZ001");
    addOffRule();
    open();
    bridge->pressButton(q("3"), 34); // before the baseline of a new bridge
    // A change of bridge drops the baseline. The press made just before must then be absorbed by
    // the new baseline and not acted on.
    zelvaneNotifyBridgeSelectionChanged();
    processPendingEvents();
    EXPECT_FALSE(guard().remoteOffGuardBaselineReady);
    nextPass();
    EXPECT_TRUE(guard().remoteOffGuardBaselineReady);
    EXPECT_TRUE(groupZeroOffs().isEmpty());
    // The code is again 34, the one the baseline already holds, so a repeated press must be
    // noticed by more than a change of code.
    bridge->pressButton(q("3"), 34);
    nextPass();
    EXPECT_EQ(groupZeroOffs().size(), 1);
}

TEST_F(RemoteOffGuardTest, ThrottleByRouteProcessAndForeground)
{
    ZELVANE_REQUIRE_TEST_NETWORK();
    // Every read of the remotes is answered before the network, whatever
    // the route, and its time noted.
    QList<int64_t> reads;
    // Returning nullopt lets a request go on as usual; the two reads of the remotes get an empty
    // object, which means no sensors and no rules. The list is captured by reference, so it must
    // outlive each request made while the interceptor is installed.
    hueAddBeforeSendInterceptor([&reads](HuePipelineCommand command) -> QCoro::Task<std::optional<HueHttpResponse>> {
        const QString path = command.url.path();
        if (command.method != QStringLiteral("GET") || !(path.endsWith(q("/sensors")) || path.endsWith(q("/rules"))))
            co_return std::nullopt;
        // Only the sensor reads are timed. The rules are read on a much slower rhythm, and their
        // times would spoil the gaps measured below.
        if (path.endsWith(q("/sensors")))
            reads.append(zelvaneClock().monotonicMillis());
        co_return HueHttpResponse{q("{}")};
    });
    struct Row {
        const char *name;
        bool relay;
        bool running;
        bool background;
        int64_t gap; // 0: no read at all
    };
    // Hiding the application changes nothing on the local route but stops the reads over the
    // relay. The relay is read while something runs, every 30 s instead of every 600 ms, and not
    // at all when idle.
    for (const Row &row : {Row{"local, idle", false, false, false, 3000}, Row{"local, running", false, true, false, 600},
                           Row{"local, idle, hidden", false, false, true, 3000},
                           Row{"local, running, hidden", false, true, true, 600},
                           Row{"relay, running", true, true, false, 30'000}, Row{"relay, idle", true, false, false, 0},
                           Row{"relay, running, hidden", true, true, true, 0}}) {
        SCOPED_TRACE(row.name);
        // Each row opens the screen on the local route and then switches to its own, so the relay
        // of one row does not carry over into the opening of the next.
        zelvaneSetConnectionMode(HueConnectionMode::local);
        open();
        zelvaneSetConnectionMode(row.relay ? HueConnectionMode::remote : HueConnectionMode::local);
        if (row.running)
            state->effects.activeAmbiance = std::make_shared<AmbianceItem>(q("Chambre"), 0, std::vector<ArgbColor>{ArgbColor(0xFFFF0000)});
        if (row.background)
            state->didChangeAppLifecycleState(Qt::ApplicationHidden);
        // The first 31 s are longer than the longest gap, 30 s, so reads still due from the
        // opening fall before the list is cleared.
        ticks(31'000);
        reads.clear();
        // With gaps of at most 30.7 s, 95 s leaves room for the three reads asked for below: 3 ×
        // 30.7 is 92.1 s.
        ticks(95'000);
        if (row.gap == 0) {
            EXPECT_TRUE(reads.isEmpty());
        } else {
            ASSERT_GE(reads.size(), 3);
            for (qsizetype i = 1; i < reads.size(); ++i) {
                EXPECT_GE(reads[i] - reads[i - 1], row.gap);
                // A read waits for the first tick after its interval, so it comes up to one step
                // late: 600 ms becomes 650 and 3000 becomes 3250. The 700 ms leave room for one
                // step of 650.
                EXPECT_LE(reads[i] - reads[i - 1], row.gap + 700);
            }
        }
        state->close();
        state.reset();
    }
}

TEST_F(RemoteOffGuardTest, AWallClockSetBackDoesNotHoldTheGuard)
{
    ZELVANE_REQUIRE_TEST_NETWORK();
    addSalonRemote();
    open();
    autos().resetHueRemoteOffGuard();
    ticks(3250);
    EXPECT_EQ(reads("/rules"), 1);
    // The wall clock goes back one hour, 3,600,000,000 microseconds. If the throttle measured with
    // it, the last pass would lie in the future and the guard would wait about an hour.
    clock->setWallMicros(clock->nowMicros() - 3'600'000'000LL);
    bridge->clearLog();
    // 13 s is 20 ticks of 650 ms. With a pass on every fifth tick, at 3250 ms, that makes four
    // sensor reads, while the rules are not due yet.
    ticks(13'000);
    EXPECT_GE(reads("/sensors"), 4) << "passes every 3 s go on";
    EXPECT_EQ(reads("/rules"), 0);
    ticks(300'000);
    EXPECT_EQ(reads("/rules"), 1) << "the rules are read again after 300 s";
}

TEST_F(RemoteOffGuardTest, AFailedRulesReadKeepsTheRules)
{
    ZELVANE_REQUIRE_TEST_NETWORK();
    addSalonRemote("XYZ001");
    addOffRule();
    open();
    ticks(3250);
    ASSERT_EQ(guard().remoteOffGuardRuleEvents, QSet<QString>{q("3|34")});
    bridge->rules().clear();
    // The bridge reports this error in the body, with status 200, so the status alone does not
    // show that the read failed. The rules on the bridge are cleared too, so an empty set could
    // not be mistaken for the one kept.
    bridge->scriptOnce("GET", q("/api/") + key + q("/rules"), {.status = 200, .body = R"([{"error":{"type":1}}])"});
    // Just past the 300 s after which the rules are read again, so the scripted error is the
    // answer to that read.
    ticks(301'000);
    EXPECT_EQ(guard().remoteOffGuardRuleEvents, QSet<QString>{q("3|34")});
    // Goes beyond the stored set: a press of 34 must still lead to an OFF through the rule that
    // was kept.
    bridge->pressButton(q("3"), 34);
    ticks(3250);
    EXPECT_EQ(groupZeroOffs().size(), 1);
}

TEST_F(RemoteOffGuardTest, ABridgeChangeDuringAPassDropsItsResult)
{
    ZELVANE_REQUIRE_TEST_NETWORK();
    addSalonRemote("XYZ001");
    addOffRule();
    open();
    ASSERT_TRUE(guard().remoteOffGuardBaselineReady);
    bridge->pressButton(q("3"), 34);
    // Held, then answered with the press.
    bridge->scriptOnce("GET", q("/api/") + key + q("/sensors"),
                       {.status = 200, .body = QByteArray::fromStdString(bridge->sensors().dump()), .hang = true});
    // The clock is moved directly, because ticks() would wait for a pass that cannot end while its
    // answer is held. Six ticks make 3900 ms, enough for the 3000 ms idle interval, and the loop
    // stops as soon as the request hangs.
    for (int tick = 0; tick < 6 && bridge->hangingCount() == 0; ++tick) {
        clock->advance(650);
        waitUntil([&] { return bridge->hangingCount() == 1; }, 500);
    }
    ASSERT_EQ(bridge->hangingCount(), 1);
    // The bridge changes while the pass waits for its sensors. The answer released afterwards
    // holds the press 34, which would send an OFF if the pass still used it.
    zelvaneNotifyBridgeSelectionChanged();
    processPendingEvents();
    bridge->releaseHangs();
    settle();
    EXPECT_TRUE(groupZeroOffs().isEmpty());
    EXPECT_FALSE(guard().remoteOffGuardBaselineReady) << "the answer of the pass is not a baseline";
    nextPass();
    EXPECT_TRUE(guard().remoteOffGuardBaselineReady) << "the next pass takes a new baseline";
    // The press is still on the bridge, but it is now part of the new baseline and so not acted
    // on.
    EXPECT_TRUE(groupZeroOffs().isEmpty());
}

TEST_F(RemoteOffGuardTest, TheExternalOffSendsGroupZeroOnceAndShowsWhatTheBridgeSays)
{
    ZELVANE_REQUIRE_TEST_NETWORK();
    open();
    startLitEffect();
    bridge->clearLog();
    // Two at once: the second returns at once.
    bool first = false, second = false;
    // The lambda is a named local because its coroutine reaches the captures through it after
    // suspending; a temporary would be gone by then.
    const auto run = [&](bool &done) -> QCoro::Task<> {
        co_await autos().handleExternalGeneralOff(q("OFF général détecté sur Salon"));
        done = true;
    };
    run(first);
    // Called while the first is still under way. It must finish without a request of its own,
    // hence the single PUT below.
    run(second);
    ASSERT_TRUE(pumpUntil([&] { return first && second; }));
    const QList<FakeRequest> offs = groupZeroOffs();
    ASSERT_EQ(offs.size(), 1);
    EXPECT_EQ(offs[0].bodyText(), q("{\"on\":false}"));
    // When the bridge accepts the OFF, the lamps are shown off directly and no forced sync is
    // made.
    EXPECT_EQ(forcedSyncs, 0);
    for (const LightItemPtr &light : state->lights)
        EXPECT_FALSE(light->on);

    // Refused: the lamps are read again instead of being shown off.
    for (const LightItemPtr &light : state->lights)
        light->on = true;
    // The lamps were set back to on just above, so showing them off after this refusal would be
    // noticed. The refusal comes with status 200 and is told by the error in the body.
    bridge->scriptOnce("PUT", q("/api/") + key + q("/groups/0/action"),
                       {.status = 200, .body = R"([{"error":{"type":201,"address":"/groups/0/action/on","description":"x"}}])"});
    pumped(autos().handleExternalGeneralOff(q("OFF général lu sur le Bridge")));
    EXPECT_EQ(forcedSyncs, 1);
    for (const LightItemPtr &light : state->lights)
        EXPECT_TRUE(light->on) << "as the bridge reports them";
    // The status text is the same as after an accepted OFF: it speaks of the animations, not of
    // the lamps.
    EXPECT_EQ(state->status.statusText, q("Animations arrêtées par OFF général"));
}

} // namespace
