// The disco on a manual tempo against the fake bridge, on the manual clock:
// the start reads each lamp's state once, the beats flash on the tempo, the
// stop puts every lamp back as it was unless something else commanded the
// bridge meanwhile, and nothing is sent after the general OFF, a bridge
// change or a stop that left the session behind.
#include "bridge/bridge_selection.h"
#include "diagnostics/notifications.h"
#include "disco/disco_operations.h"
#include "link/color_conversions.h"
#include "lights/light_commands.h"
#include "main_state/board_figures.h"
#include "support/disco_fixture.h"
#include "support/record_printers.h"

#include <QSignalSpy>

namespace {

QString q(const char *text) { return QString::fromUtf8(text); }

// Adds two things to the shared bridge fixture: the manual rhythm, and a record of what the disco
// model tells the user. Several tests rely on the default tempo of 120 bpm, so a beat falls every
// 500 ms of the manual clock.
class DiscoSessionTest : public DiscoBridgeTest {
protected:
    // Hides the base method of the same name. The spy is attached before a test presses anything,
    // so index 0 of shownMessages() is the first message after the screen opened.
    void openMainScreen()
    {
        DiscoBridgeTest::openMainScreen();
        ops().model.discoManualRhythm = true;
        messages = std::make_unique<QSignalSpy>(&ops().model, &DiscoModel::message);
    }

    // The restore's bodies carry the states read at the start ("bri" 200 and
    // 90, "ct" 366), which no flash carries.
    int restorePuts() const
    {
        int count = 0;
        for (const FakeRequest &request : allPuts()) {
            const QString body = request.bodyText();
            // A body counts once even when several of these values match. The restore of a lamp
            // that was off carries neither "bri" nor "ct", so it is not counted here; tests that
            // need to see it compare the body itself.
            if (body.contains(q("\"bri\":200")) || body.contains(q("\"bri\":90")) || body.contains(q("\"ct\":366")))
                ++count;
        }
        return count;
    }
    QStringList shownMessages() const
    {
        QStringList texts;
        for (const QList<QVariant> &args : *messages)
            texts << args.at(0).toString();
        return texts;
    }

    // Null until openMainScreen() has run, so shownMessages() must not be called earlier.
    std::unique_ptr<QSignalSpy> messages;
};

const QString kRestored = QStringLiteral("DISCO : état initial des lampes restauré");

TEST_F(DiscoSessionTest, StartFlashesOnTheTempoAndTheStopPutsEveryLampBack)
{
    ZELVANE_REQUIRE_TEST_NETWORK();
    openMainScreen();
    press();
    // Read after the press, while the manual clock stands still, so the first flash is expected at
    // exactly 0.
    const qint64 t0 = clock->monotonicMillis();
    ASSERT_TRUE(state->effects.discoRunning);
    EXPECT_FALSE(state->effects.discoPreview);
    EXPECT_EQ(state->currentState.modeLabel, q("Disco"));
    EXPECT_EQ(bridge->requests("GET", lightPath("1")).size(), 1);
    EXPECT_EQ(bridge->requests("GET", lightPath("2")).size(), 1);
    // Index 0 is the newest notification: here it is the launch, and after the stop below it is
    // the restore.
    EXPECT_EQ(notificationTexts().value(0), q("DISCO lancé · Classique"));

    // 1150 ms covers three beats for both lamps, the last flash being lamp 2's at 1100, and leaves
    // the third beat's on-time unfinished for the STOP below.
    advance(1150);
    EXPECT_EQ(onTimes("1", t0), (QList<qint64>{0, 500, 1000})) << "one flash every 500 ms at 120 bpm";
    EXPECT_EQ(onTimes("2", t0), (QList<qint64>{100, 600, 1100})) << "the pipeline paces the second lamp";
    const auto cyan = zelvaneXyFromColor(ArgbColor(0xFF00F5F5));
    EXPECT_EQ(putsTo("1").first().bodyText(),
              hueJsonText(HueJson{{"on", true}, {"transitiontime", 0}, {"bri", 254}, {"xy", {cyan[0], cyan[1]}}}));
    // Lamp 1 receives flash, off, flash and so on, so index 1 is the off frame of the first beat.
    EXPECT_EQ(putsTo("1").at(1).bodyText(), q(R"({"on":false,"transitiontime":0})"));
    // The on-time counts from the last lamp's flash: lamp 2 lights at 100, and 100 + 200 = 300.
    EXPECT_EQ(putsTo("1").at(1).monotonicMs - t0, 300) << "down after the 200 ms on-time";
    EXPECT_EQ(bridge->requests("GET", lightPath("1")).size(), 1) << "each lamp is read once per session";

    const qsizetype before = allPuts().size();
    press(); // STOP, in the middle of a beat
    settleRestore();
    EXPECT_FALSE(state->effects.discoRunning);
    EXPECT_EQ(state->currentState.modeLabel, q("Normal"));
    const QList<FakeRequest> after = allPuts().mid(before);
    // Guards the size() - 2 index below. More than two requests are allowed; only the last two
    // have to be the restore.
    ASSERT_GE(after.size(), 2);
    EXPECT_EQ(after.at(after.size() - 2).path, lightPath("1") + q("/state"));
    EXPECT_EQ(after.at(after.size() - 2).bodyText(), q(R"({"on":true,"bri":200,"xy":[0.4,0.5],"effect":"none","transitiontime":0})"));
    EXPECT_EQ(after.last().path, lightPath("2") + q("/state"));
    // Lamp 2 was in white temperature, so it gets "ct" back where lamp 1 gets "xy". Each body
    // holds only the colour form the lamp was using.
    EXPECT_EQ(after.last().bodyText(), q(R"({"on":true,"bri":40,"ct":366,"effect":"none","transitiontime":0})"));
    EXPECT_EQ(bridge->light(q("1"))["state"]["bri"], 200);
    EXPECT_EQ(bridge->light(q("2"))["state"]["ct"], 366);
    EXPECT_EQ(notificationTexts().mid(0, 2), (QStringList{kRestored, q("DISCO : arrêt demandé")}));
    EXPECT_EQ(forcedSyncs, 1) << "a forced live sync follows the restore";
    EXPECT_TRUE(shownMessages().isEmpty());

    const qsizetype stopped = allPuts().size();
    // 3000 ms would hold six more beats at 120 bpm.
    advance(3000);
    EXPECT_EQ(allPuts().size(), stopped) << "the beat chain is gone";
}

TEST_F(DiscoSessionTest, ALampThatWasOffIsPutBackOff)
{
    ZELVANE_REQUIRE_TEST_NETWORK();
    // Added before the screen opens and the show starts, so that the start reads the lamp as off.
    bridge->addLight(q("3"), {{"name", "Lampe 3"},
                              {"state", {{"on", false}, {"bri", 50}, {"xy", {0.2, 0.3}}, {"colormode", "xy"},
                                         {"effect", "none"}}}});
    openMainScreen();
    press();
    advance(600);
    EXPECT_EQ(bridge->light(q("3"))["state"]["on"], true) << "flashed by the show";
    press();
    settleRestore();
    // This text is the same as the show's own off frame, so it does not prove a restore by itself;
    // the notification checked below does.
    EXPECT_EQ(putsTo("3").last().bodyText(), q(R"({"on":false,"transitiontime":0})"));
    EXPECT_EQ(bridge->light(q("3"))["state"]["on"], false);
    EXPECT_EQ(notificationTexts().value(0), kRestored);
    EXPECT_TRUE(shownMessages().isEmpty()) << "no failure message";
}

TEST_F(DiscoSessionTest, AUserCommandDuringTheRestoreStopsItQuietly)
{
    ZELVANE_REQUIRE_TEST_NETWORK();
    bridge->addLight(q("3"), {{"name", "Lampe 3"}, {"state", {{"on", true}, {"bri", 90}}}});
    openMainScreen();
    press();
    advance(700);
    const LightItemPtr cuisine = state->lights.at(1);
    bool userDone = false;
    // Armed only just before the STOP, so that the show's own flashes on lamp 1 do not trigger the
    // user's command.
    bool restoring = false;
    QObject::connect(bridge.get(), &FakeHttpServer::requestReceived, bridge.get(), [&](const FakeRequest &request) {
        if (!restoring || request.path != lightPath("1") + q("/state"))
            return;
        // Cleared before the command goes out, so it is sent once however many requests lamp 1
        // still gets.
        restoring = false;
        // The user switches a lamp off while the first lamp is being restored.
        [](MainScreenState &state, LightItemPtr light, bool &done) -> QCoro::Task<> {
            // The lambda is a temporary, gone while this call is suspended. What it needs
            // therefore comes in as parameters, which live in the coroutine's frame; captures
            // would dangle.
            co_await zelvaneLightOperations(state).setHueLightState(light, false);
            done = true;
        }(*state, cuisine, userDone);
    });
    restoring = true;
    press();
    settleRestore();
    ASSERT_TRUE(pumpUntil([&] { return userDone; }));
    const QList<FakeRequest> last = allPuts().mid(allPuts().size() - 2);
    EXPECT_EQ(last.at(0).path, lightPath("1") + q("/state")) << "the first lamp was restored";
    EXPECT_EQ(last.at(1).path, lightPath("2") + q("/state"));
    EXPECT_EQ(last.at(1).bodyText(), q(R"({"on":false})")) << "the user's command, not the restore";
    // The one match is lamp 1's "bri" 200. A restore that went on would add lamp 2 ("ct" 366) and
    // lamp 3 ("bri" 90) and give 3.
    EXPECT_EQ(restorePuts(), 1) << "the remaining lamps keep what was commanded last";
    EXPECT_EQ(bridge->light(q("2"))["state"]["on"], false);
    EXPECT_FALSE(notificationTexts().contains(kRestored));
    EXPECT_TRUE(shownMessages().isEmpty());
    EXPECT_EQ(forcedSyncs, 0);
}

TEST_F(DiscoSessionTest, NothingIsSentAfterTheGeneralOff)
{
    ZELVANE_REQUIRE_TEST_NETWORK();
    openMainScreen();
    press();
    advance(150); // the second lamp's flash is on its way
    bool off = false;
    [](MainScreenState &state, bool &off) -> QCoro::Task<> {
        co_await state.stopAllRunningLightProcesses();
        off = true;
    }(*state, off);
    // The count below is taken only once the OFF has finished, so its own commands are not
    // mistaken for late ones.
    ASSERT_TRUE(pumpUntil([&] { return off; }));
    EXPECT_FALSE(ops().discoBeatInFlight());
    const qsizetype sent = allPuts().size();
    advance(3000);
    ops().stopDiscoBpm(); // a later stop (a source step, the switch to AUTO)
    settleRestore();
    advance(1000);
    // The total also catches flashes and off frames, which restorePuts() does not recognise; the
    // next check covers a restore sent before the count was taken.
    EXPECT_EQ(allPuts().size(), sent) << "no flash, no off frame, no restore";
    EXPECT_EQ(restorePuts(), 0);
    EXPECT_FALSE(notificationTexts().contains(kRestored));
}

TEST_F(DiscoSessionTest, ABridgeChangeRestoresNothing)
{
    ZELVANE_REQUIRE_TEST_NETWORK();
    openMainScreen();
    press();
    advance(600);
    zelvaneNotifyBridgeSelectionChanged();
    // Checked without advancing the clock or pumping: the notification has to stop the show before
    // it returns.
    EXPECT_FALSE(state->effects.discoRunning) << "the bridge change stops the disco";
    settleRestore();
    advance(2000);
    EXPECT_EQ(restorePuts(), 0);
    EXPECT_FALSE(notificationTexts().contains(kRestored));
    EXPECT_TRUE(shownMessages().isEmpty());
}

TEST_F(DiscoSessionTest, AStopThatLeftTheSessionBehindRestoresNothingLater)
{
    ZELVANE_REQUIRE_TEST_NETWORK();
    openMainScreen();

    // The board's stop, as an ambiance start stops the disco: audio and
    // beat timing only.
    press();
    advance(600);
    stopBoardLightAnimation(*state);
    EXPECT_FALSE(state->effects.discoRunning);
    // Gives a leftover beat time to show itself before the user's command and the count.
    advance(500);
    // The user's own command afterwards.
    pumped(zelvaneLightOperations(*state).setHueLightState(state->lights.at(0), false));
    const qsizetype sent = allPuts().size();
    // The earlier stop ended the show without a restore. If the remembered states were still held,
    // this call would write them over the lamp the user has just switched off.
    ops().stopDiscoBpm(); // later: a source step, the switch to AUTO, the end of a preview
    settleRestore();
    advance(500);
    EXPECT_EQ(allPuts().size(), sent) << "states read long before never overwrite the user's command";
    EXPECT_EQ(bridge->light(q("1"))["state"]["on"], false);
    EXPECT_FALSE(notificationTexts().contains(kRestored));

    // A real start in the sound rhythm whose audio does not start.
    ops().model.discoManualRhythm = false;
    press();
    EXPECT_FALSE(state->effects.discoRunning);
    EXPECT_TRUE(ops().model.discoStatusText.startsWith(q("Audio indisponible. ")));
    EXPECT_FALSE(ops().model.discoSession) << "a failed start leaves no session";
    // Counted after the failed start, so the comparison is only about what the stop below sends.
    const qsizetype afterFailedStart = allPuts().size();
    ops().stopDiscoBpm();
    settleRestore();
    EXPECT_EQ(allPuts().size(), afterFailedStart);
    EXPECT_FALSE(notificationTexts().contains(kRestored));
}

TEST_F(DiscoSessionTest, TwoFastPressesMakeOneSession)
{
    ZELVANE_REQUIRE_TEST_NETWORK();
    openMainScreen();
    int done = 0;
    auto pressNow = [](MainScreenDiscoOperations &ops, int &done) -> QCoro::Task<> {
        co_await ops.toggleDiscoBpm(false, true);
        ++done;
    };
    // Both calls are made without running the event loop in between, so the second arrives while
    // the first is still waiting for the bridge. A plain toggle would start and then stop.
    pressNow(ops(), done);
    pressNow(ops(), done);
    ASSERT_TRUE(pumpUntil([&] { return done == 2; }));
    const qint64 t0 = clock->monotonicMillis();
    EXPECT_TRUE(state->effects.discoRunning) << "the second press did not stop the first session";
    EXPECT_EQ(bridge->requests("GET", lightPath("1")).size(), 1);
    EXPECT_EQ(notificationTexts().count(q("DISCO lancé · Classique")), 1);
    advance(1050);
    EXPECT_EQ(onTimes("1", t0), (QList<qint64>{0, 500, 1000})) << "one beat chain";

    // Again while a stop's restore is still on its way: both presses wait
    // for it, and only the first starts.
    ops().stopDiscoBpm();
    // Makes sure the restore is really unfinished; otherwise the presses below would not have to
    // wait for anything.
    ASSERT_FALSE(ops().pendingWork().isReady());
    // Empties the request log so that the GET count below covers the new session alone.
    bridge->clearLog();
    pressNow(ops(), done);
    pressNow(ops(), done);
    ASSERT_TRUE(pumpUntil([&] { return done == 4; }));
    EXPECT_TRUE(state->effects.discoRunning);
    EXPECT_EQ(bridge->requests("GET", lightPath("1")).size(), 1) << "one new session reads each lamp once";
    // The notifications were not cleared: one launch from the first half plus one from this half.
    EXPECT_EQ(notificationTexts().count(q("DISCO lancé · Classique")), 2);
}

TEST_F(DiscoSessionTest, ChillBeatsGoOnWhenTheWallClockIsSetBack)
{
    ZELVANE_REQUIRE_TEST_NETWORK();
    openMainScreen();
    state->effects.discoMode = q("chill"); // period 2000 ms at 120 bpm
    press();
    const qint64 t0 = clock->monotonicMillis();
    advance(2100);
    EXPECT_EQ(onTimes("1", t0), (QList<qint64>{0, 2000}));
    // One hour back in microseconds. The LL matters: 3600 * 1000 * 1000 is 3.6 billion, more than
    // a 32-bit int holds.
    clock->setWallMicros(clock->nowMicros() - 3600LL * 1000 * 1000);
    // 2100 + 4000 = 6100 ms since the start, just past the beats at 4000 and 6000. Beats timed on
    // the wall clock would wait an hour for the next one.
    advance(4000);
    EXPECT_EQ(onTimes("1", t0), (QList<qint64>{0, 2000, 4000, 6000}))
        << "beats are spaced on monotonic time: setting the clock back does not stop them";
}

TEST_F(DiscoSessionTest, GatesRefuseAStartWithAMessage)
{
    ZELVANE_REQUIRE_TEST_NETWORK();
    openMainScreen();
    // An automation start in the sound rhythm does nothing.
    ops().model.discoManualRhythm = false;
    press(false, false);
    EXPECT_FALSE(state->effects.discoRunning);
    EXPECT_TRUE(allPuts().isEmpty());
    // The log holds reads too, so the refused start did not even ask for the lamps' states.
    EXPECT_TRUE(bridge->log().isEmpty());
    ops().model.discoManualRhythm = true;

    // Nothing targeted.
    state->currentState.selectOnlyGroup(q("Nulle part"));
    press();
    // Being at index 0, this also shows that the automation start above was refused without a
    // message.
    EXPECT_EQ(shownMessages().value(0), q("Choisis au moins une lampe ou un groupe Hue."));
    state->currentState.selectAllLights();

    // The states cannot be read.
    bridge->script("GET", lightPath("2"), {.status = 500});
    // Lamp 1 can still be read; one unreadable lamp is enough to refuse the start, since the stop
    // could not put it back.
    press();
    EXPECT_FALSE(state->effects.discoRunning);
    EXPECT_EQ(shownMessages().value(1), q("DISCO : état initial des lampes indisponible. Réessaie la connexion locale."));
    EXPECT_FALSE(ops().model.discoSession);
    // Reads work again, so the next refusal can only come from the missing keys.
    bridge->clearScripts();

    // No bridge.
    zelvanePrefs().remove(q("zelvane_application_key"));
    zelvanePrefs().remove(q("hue_key"));
    press();
    EXPECT_EQ(shownMessages().value(2), q("Aucun Hub connecté. Connecte ton Bridge dans BRIDGE MENU pour démarrer DISCO."));
    // Covers the whole test: none of the refused starts commanded a lamp.
    EXPECT_TRUE(allPuts().isEmpty());
}

TEST_F(DiscoSessionTest, ALostBridgeStopsTheShowAndSaysSo)
{
    ZELVANE_REQUIRE_TEST_NETWORK();
    openMainScreen();
    press();
    // Lamp 1's second flash went out at 500 and lamp 2's is due at 600, so the scripted failure
    // meets lamp 2 in the middle of a beat.
    advance(550);
    bridge->script("PUT", lightPath("2") + q("/state"), {.status = 500, .body = "panne"});
    ASSERT_TRUE(pumpUntil([&] { return !state->effects.discoRunning; }));
    settleRestore();
    // The order matters: the loss is reported first, then the outcome of the restore, which still
    // meets the scripted failure on lamp 2.
    EXPECT_EQ(shownMessages().value(0), q("Disco arrêté : connexion locale au Bridge perdue."));
    EXPECT_EQ(shownMessages().value(1),
              q("DISCO arrêté. Certaines lampes n’ont pas pu retrouver leur état initial : vérifie le Bridge."))
        << "the lamp that still fails could not be restored";
    EXPECT_EQ(bridge->light(q("1"))["state"]["bri"], 200) << "the other lamp was restored";
    EXPECT_FALSE(notificationTexts().contains(kRestored));
}

} // namespace
