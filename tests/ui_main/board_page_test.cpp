// The BOARD page and the wide frame's board pane, by object name: the rows,
// the taps, the board's stop, the bubble timer that runs only while the
// bubbles show, and one run against a fake bridge. The pictures of both go
// to ZELVANE_SHOTS_DIR (or test-output/) for a look by eye.
#include "bridge/hue_bridge_discovery.h"
#include "fakes/fake_bridge.h"
#include "fakes/fake_mdns_responder.h"
#include "fakes/test_pki.h"
#include "link/hue_http.h"
#include "main/board_page.h"
#include "main/main_screen.h"
#include "main/navigator_widget.h"
#include "main/zelvane_app_widget.h"
#include "main_state/board_figures.h"
#include "main_state/main_screen_state.h"
#include "net/hue_bridge_discovery_io.h"
#include "net/hue_http_client.h"
#include "net/network_probe.h"
#include "net/service_client.h"
#include "pimp/pimp_colors.h"
#include "store/preferences.h"
#include "support/manual_clock.h"
#include "support/main_screen_window.h"
#include "support/zelvane_test.h"

#include <QApplication>
#include <QCursor>
#include <QDir>
#include <QImage>
#include <QScrollArea>
#include <QScrollBar>
#include <QStackedWidget>
#include <QTest>
#include <QVariantAnimation>

namespace {

QString q(const char *text) { return QString::fromUtf8(text); }

// The ambiance group's hybrid stop, recorded; it ends the hybrid preset as
// the real one does.
struct StopLog {
    // Calls from both recording groups go into this one list, so a test can check their order
    // across groups as well as their number.
    QStringList calls;
};

// Takes the place of the ambiance group that the main screen would build. The log is shared with
// the fixture and outlives the window, so it can be read whatever happens to the group.
class RecordingAmbiances : public MainScreenAmbiancesGroup {
public:
    RecordingAmbiances(MainScreenState &state, std::shared_ptr<StopLog> log)
        : MainScreenAmbiancesGroup(state), m_log(std::move(log))
    {
    }
    QCoro::Task<> stopHybridAmby(QString reason, bool updateUi) override
    {
        // The updateUi flag is written as a suffix, so "x (ui)" and "x" tell apart two stops that
        // differ in that flag alone.
        m_log->calls << reason + (updateUi ? q(" (ui)") : q(""));
        // The board shows its stop button according to this flag. Without clearing it, the button
        // would stay visible after the tap and the stop test would fail.
        m_state.effects.hasActiveHybridPreset = false;
        co_return;
    }

private:
    std::shared_ptr<StopLog> m_log;
};

// Notes the disco calls without starting audio, timers or the show, so the tests need no sound and
// state.effects.discoRunning stays as the test left it.
class RecordingDisco : public MainScreenDiscoGroup {
public:
    RecordingDisco(MainScreenState &state, std::shared_ptr<StopLog> log)
        : MainScreenDiscoGroup(state), m_log(std::move(log))
    {
    }
    void stopDiscoAudio() override { m_log->calls << q("disco audio"); }
    void cancelBeatTimers() override { m_log->calls << q("disco timers"); }
    void syncDiscoTargetFromHomeTarget() override { m_log->calls << q("disco target"); }
    // Both flags are written as 0 or 1, so a test can see that a tap asks for the real show
    // (preview=0) on behalf of a user (gesture=1).
    QCoro::Task<> toggleDiscoBpm(bool preview, bool userGesture) override
    {
        m_log->calls << q("toggle disco preview=%1 gesture=%2").arg(preview).arg(userGesture);
        co_return;
    }

private:
    std::shared_ptr<StopLog> m_log;
};

// The record gets no id, so it suits tests that count, name or colour lights, not those that send
// them commands.
LightItemPtr light(const char *name, bool on, QRgb color)
{
    auto item = std::make_shared<LightItem>();
    item->name = q(name);
    item->on = on;
    item->color = ArgbColor(color);
    return item;
}

// Opens the real window with the two recording groups inside it. The makers must be installed
// before open(), as the main screen's groups come from them.
class BoardPageTest : public ZelvaneTest {
protected:
    void SetUp() override
    {
        ZelvaneTest::SetUp();
        log = std::make_shared<StopLog>();
        MainScreenGroupMakers makers;
        // Runs later, when a main screen is built, and again for each window a test opens. It
        // captures the fixture, and the groups of every window write to the same log.
        makers.ambiances = [this](MainScreenState &s) { return std::make_unique<RecordingAmbiances>(s, log); };
        makers.disco = [this](MainScreenState &s) { return std::make_unique<RecordingDisco>(s, log); };
        zelvaneInstallMainScreenGroups(makers);
        hueSetPimpOnColor(QColor::fromRgba(0xFF00F5F5));
        QCursor::setPos(-100, -100);
    }
    void TearDown() override
    {
        app.reset();
        // Widgets handed to deleteLater() wait for the event loop. They are deleted here so that
        // none outlives the test and runs against what the base class takes down next.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        ZelvaneTest::TearDown();
    }

    // Replaces the window of an earlier call, so pointers taken from that one are dead afterwards.
    // The groups are built anew too, while the log goes on.
    MainScreen *open(QSize size, int page)
    {
        app = std::make_unique<ZelvaneApp>();
        showMainScreen(*app, size, page);
        return main();
    }
    // Null when another page lies on top of the main screen, as the cast then fails.
    MainScreen *main() const { return qobject_cast<MainScreen *>(app->navigator()->currentPage()); }
    // Searches the whole window when no parent is given. The wide frame holds a page and a pane
    // side by side, so tests pass one of them when they mean that part.
    template <typename T = QWidget> T *find(const QString &name, QWidget *in = nullptr) const
    {
        return (in ? in : static_cast<QWidget *>(app.get()))->findChild<T *>(name);
    }
    BoardCard *card(const char *name, QWidget *in = nullptr) const { return find<BoardCard>(q(name), in); }
    // Presses 8 px from the left edge at half height, so a card 60 px high is hit at (8, 30) and
    // not in its centre. The assertion leaves this helper but not the test, which goes on after a
    // null widget.
    void click(QWidget *widget)
    {
        ASSERT_NE(widget, nullptr);
        QTest::mouseClick(widget, Qt::LeftButton, {}, QPoint(8, widget->height() / 2));
        processPendingEvents();
    }
    void setLights(MainScreenState &state, LightList lights)
    {
        // The list is changed inside the model's update() so that the widgets listening to it hear
        // of the change. The events are then run, as the board refreshes through the event loop.
        state.lightsModel.update([&] { state.lights = std::move(lights); });
        processPendingEvents();
    }
    QString shotsDir() const
    {
        const QString dir = qEnvironmentVariableIsSet("ZELVANE_SHOTS_DIR")
            ? qEnvironmentVariable("ZELVANE_SHOTS_DIR")
            : QDir::current().filePath(QStringLiteral("test-output"));
        QDir().mkpath(dir);
        return dir;
    }

    std::shared_ptr<StopLog> log;
    std::unique_ptr<ZelvaneApp> app;
};

TEST_F(BoardPageTest, PageShowsEveryRowWithItsFigures)
{
    installManualClock();
    MainScreen *screen = open({420, 860}, main_pages::board);
    QWidget *page = find(q("mainPage6"));
    ASSERT_NE(page, nullptr);
    // The object name alone could belong to another widget, so the type is checked too, and below
    // that it is the page the stack shows.
    EXPECT_NE(qobject_cast<BoardPage *>(page), nullptr);
    EXPECT_EQ(screen->pageStack()->currentWidget(), page);
    for (const char *name : {"boardAccount", "boardGlance", "boardCurrentStateText", "boardConnectionCard",
                             "boardAutomationCard", "boardLightBubbles", "boardSlogan"})
        EXPECT_NE(find(q(name), page), nullptr) << name;
    const struct {
        const char *card;
        const char *value;
    } rows[] = {
        {"boardHubCard", "Aucun Hub sélectionné"},
        {"boardAutomationCard", "AUTO : 0  -  PRÉSENCE : 0"},
        {"boardAmbiancesCard", "0 ambiance(s) personnelle(s)"},
        {"boardDiscoCard", "Arrêté · 0 favori(s) créé(s)"},
        {"boardPimpCard", "0 preset(s) créé(s)"},
        {"boardGroupsCard", "0 groupe(s)"},
        {"boardLightsCard", "0 lumière(s) reconnue(s) par le Bridge"},
        {"boardBridgesCard", "Aucun Bridge enregistré"},
        {"boardLocalSyncCard", "Désactivé"},
        {"boardSyncCard", "Dernière synchronisation : Jamais synchronisé"},
    };
    // With no lights, groups or bridge stored, the rows must show their zero and "none" texts
    // instead of staying blank.
    for (const auto &row : rows) {
        BoardCard *c = card(row.card, page);
        ASSERT_NE(c, nullptr) << row.card;
        EXPECT_EQ(c->value(), q(row.value)) << row.card;
    }
    EXPECT_EQ(find<QLabel>(q("boardLightsOn"), page)->text(), q("0 lumière(s) active(s)"));
    EXPECT_EQ(find<BoardCurrentStateText>(q("boardCurrentStateText"), page)->text(), q("All lights  ·  Normal"));
    // isHidden() asks whether the widget itself was hidden, so the check does not pass merely
    // because a parent is not on the screen.
    EXPECT_TRUE(find(q("boardStopButton"), page)->isHidden()) << "nothing animates";
    EXPECT_EQ(find<BoardPowerButton>(q("boardDiscoPowerButton"), page)->active(), false);
    EXPECT_TRUE(find(q("boardAutomationDetails"), page)->isHidden());

    // The figures follow the model.
    setLights(screen->state(), {light("Salon", true, 0xFFFF0000), light("Bureau", false, 0xFF00FF00)});
    // Two lights, one of them on: the row counts both, the line of active lights just one.
    EXPECT_EQ(card("boardLightsCard", page)->value(), q("2 lumière(s) reconnue(s) par le Bridge"));
    EXPECT_EQ(find<QLabel>(q("boardLightsOn"), page)->text(), q("1 lumière(s) active(s)"));
}

TEST_F(BoardPageTest, TheCurrentStateGoesOnTwoLinesWhenItDoesNotFit)
{
    installManualClock();
    BoardCurrentStateText text;
    // Whether the text fits depends on the font, so it is fixed. Both widths leave a wide margin:
    // 600 px is ample for the two labels and 150 px is too little.
    text.setFont(QFont(QStringLiteral("ZelvaneWebRoboto"), 15));
    text.resize(600, 40);
    text.show();
    processPendingEvents();
    text.setLabels(q("Lumières individuelles"), q("ZADAZ AZIVA DIV"));
    EXPECT_TRUE(text.oneLine());
    EXPECT_EQ(text.text(), q("Lumières individuelles  ·  ZADAZ AZIVA DIV"));
    // Resizing alone must bring the choice about: the labels are not set again, and the separator
    // becomes a line break.
    text.resize(150, 40);
    processPendingEvents();
    EXPECT_FALSE(text.oneLine());
    EXPECT_EQ(text.text(), q("Lumières individuelles\nZADAZ AZIVA DIV"));
}

TEST_F(BoardPageTest, TheStopEndsTheAnimationWithoutTheGeneralOff)
{
    installManualClock();
    MainScreen *screen = open({420, 860}, main_pages::board);
    MainScreenState &state = screen->state();
    QWidget *stop = find(q("boardStopButton"));
    ASSERT_NE(stop, nullptr);
    // The three changes go in one update, so the board is told of a complete animation and not of
    // one half set.
    state.update([&] {
        state.effects.hasActiveHybridPreset = true;
        state.effects.activeAmbiance = std::make_shared<AmbianceItem>(q("Océan"), 0u, std::vector<ArgbColor>{});
        state.currentState.modeLabel = q("HYBRID");
    });
    processPendingEvents();
    ASSERT_TRUE(stop->isVisible());
    EXPECT_EQ(find<BoardCurrentStateText>(q("boardCurrentStateText"))->text(), q("All lights  ·  HYBRID"));
    // Read before the tap, because the general OFF would move this number on. An equal value
    // afterwards shows that the stop ended the animation without switching the lights off.
    const int64_t offRevision = hueOffRevision();
    click(stop);
    // The ambiance group is stopped twice: first with updateUi true, which gives the "(ui)"
    // suffix, and last with it false, after the disco's audio and timers. The order is part of
    // what is checked.
    EXPECT_EQ(log->calls, (QStringList{q("nouvelle ambiance (ui)"), q("disco audio"), q("disco timers"),
                                       q("arrêt depuis BOARD")}));
    EXPECT_EQ(state.effects.activeAmbiance, nullptr);
    EXPECT_EQ(state.currentState.modeLabel, q("Normal"));
    EXPECT_EQ(hueOffRevision(), offRevision) << "not the general OFF";
    // Follows from the flag that RecordingAmbiances clears, together with the mode and the
    // ambiance that the stop itself resets.
    EXPECT_FALSE(stop->isVisible());
    EXPECT_EQ(find<BoardCurrentStateText>(q("boardCurrentStateText"))->text(), q("All lights  ·  Normal"));
}

TEST_F(BoardPageTest, TheBubbleTimerRunsOnlyWhileTheBubblesShowAndSomethingAnimates)
{
    ManualClock &clock = installManualClock();
    MainScreen *screen = open({420, 860}, main_pages::board);
    MainScreenState &state = screen->state();
    auto *bubbles = find<BoardLightBubbles>(q("boardLightBubbles"));
    ASSERT_NE(bubbles, nullptr);
    // Five lights with C off leave four bubbles. A bubble for C would make five entries and fail
    // the comparison below.
    setLights(state, {light("A", true, 0xFFFF0000), light("B", true, 0xFF00FF00), light("C", false, 0xFF0000FF),
                      light("D", true, 0xFFFFFF00), light("E", true, 0xFF00FFFF)});
    EXPECT_FALSE(bubbles->ticking()) << "nothing animates";
    // Four entries although nothing moves: the bubbles are there, none of them highlighted.
    EXPECT_EQ(bubbles->highlighted(), (std::vector<bool>{false, false, false, false}));

    state.effects.update([&] { state.effects.hasActiveHybridPreset = true; });
    processPendingEvents();
    ASSERT_TRUE(bubbles->ticking());
    // Bubbles are the lights that are on: A, B, D, E.
    const auto expected = [&] {
        // Works out the highlight from the clock at the time of the call, so the same lambda gives
        // the new answer after the clock has moved.
        std::vector<bool> wanted;
        for (int i = 0; i < 4; ++i)
            wanted.push_back(boardBubbleHighlighted(i, clock.nowMillis()));
        return wanted;
    };
    EXPECT_EQ(bubbles->highlighted(), expected());
    // Kept as a copy, because matching expected() twice would not show a change if the highlight
    // had stood still both times.
    const std::vector<bool> before = bubbles->highlighted();
    clock.advance(kBoardBubbleStepMs);
    processPendingEvents();
    EXPECT_EQ(bubbles->highlighted(), expected());
    EXPECT_NE(bubbles->highlighted(), before) << "the highlight moved by one bubble";

    // Other parts of the window may have timers on this clock, so the count is compared with its
    // earlier value, not with zero.
    const size_t timersWhileShown = clock.timers();
    // The animation flag stays set here, so leaving the page is the sole reason for the timer to
    // stop. The last step does the opposite: the page stays and the flag goes.
    state.setPage(main_pages::lightsAndGroups);
    processPendingEvents();
    EXPECT_FALSE(bubbles->isVisible());
    EXPECT_FALSE(bubbles->ticking());
    EXPECT_LT(clock.timers(), timersWhileShown) << "the bubble timer is gone with its page";

    state.setPage(main_pages::board);
    processPendingEvents();
    // Coming back to the page must start the timer again without a new change to the effects.
    EXPECT_TRUE(bubbles->ticking());
    state.effects.update([&] { state.effects.hasActiveHybridPreset = false; });
    processPendingEvents();
    EXPECT_FALSE(bubbles->ticking());
}

TEST_F(BoardPageTest, PageTaps)
{
    installManualClock();
    // What one tap must leave behind: the page, the state of the PIMP panel and the disco calls
    // made on the way.
    struct Tap {
        QSize size;
        const char *card;
        int page;
        bool pimpPanel;
        QStringList calls;
    };
    // The bridge, sharing and sync cards are tried in the wide window, where they change the
    // shell's page. On a narrow one the hub card pushes a page instead, which is checked after the
    // loop. The PIMP card has no page of its own: it goes to home with the panel open.
    const Tap taps[] = {
        {{420, 860}, "boardAutomationCard", main_pages::automation, false, {}},
        {{420, 860}, "boardAmbiancesCard", main_pages::ambiances, false, {}},
        {{420, 860}, "boardGroupsCard", main_pages::lightsAndGroups, false, {}},
        {{420, 860}, "boardLightsCard", main_pages::lightsAndGroups, false, {}},
        {{420, 860}, "boardPimpCard", main_pages::home, true, {}},
        {{420, 860}, "boardDiscoCard", main_pages::disco, false, {q("disco target")}},
        {{1460, 900}, "boardHubCard", main_pages::bridgeMenu, false, {}},
        {{1460, 900}, "boardBridgesCard", main_pages::bridgeMenu, false, {}},
        {{1460, 900}, "boardLocalSyncCard", main_pages::localSharing, false, {}},
        {{1460, 900}, "boardSyncCard", main_pages::accountSync, false, {}},
    };
    // A new window for each tap, so that neither the page nor an open panel is carried over from
    // the tap before.
    for (const Tap &tap : taps) {
        SCOPED_TRACE(tap.card);
        MainScreen *screen = open(tap.size, main_pages::board);
        // Cleared after opening, so that calls made while the window is built are not taken for
        // the tap's.
        log->calls.clear();
        BoardCard *c = card(tap.card, find(q("mainPage6")));
        ASSERT_NE(c, nullptr);
        // The page is longer than a narrow window, so the card is scrolled into view first, as a
        // user would do.
        find<QScrollArea>(q("boardPageScroll"))->ensureWidgetVisible(c);
        processPendingEvents();
        click(c);
        EXPECT_EQ(screen->state().shell.page, tap.page);
        EXPECT_EQ(screen->state().shell.pimpPanelOpen, tap.pimpPanel);
        EXPECT_EQ(log->calls, tap.calls);
    }

    // On a narrow window the bridge menu is pushed over the main screen.
    MainScreen *screen = open({420, 860}, main_pages::board);
    BoardCard *hub = card("boardHubCard");
    click(hub);
    // The navigator has another page on top, while the shell underneath still says board, so going
    // back returns to where the user was.
    EXPECT_NE(app->navigator()->currentPage(), screen);
    EXPECT_EQ(screen->state().shell.page, main_pages::board);

    // The disco's power button asks for the show with a user's gesture.
    screen = open({420, 860}, main_pages::board);
    processPendingEvents();
    log->calls.clear();
    auto *power = find<BoardPowerButton>(q("boardDiscoPowerButton"));
    find<QScrollArea>(q("boardPageScroll"))->ensureWidgetVisible(power);
    processPendingEvents();
    // Without a position the click goes to the button's centre. The log must hold the toggle
    // alone: "disco target" or a change of page would mean that the press had also reached the
    // card around the button.
    QTest::mouseClick(power, Qt::LeftButton);
    processPendingEvents();
    EXPECT_EQ(log->calls, QStringList{q("toggle disco preview=0 gesture=1")});
    EXPECT_EQ(screen->state().shell.page, main_pages::board);
}

TEST_F(BoardPageTest, TheKeyboardGoesThroughTheCardsAndOpensThem)
{
    installManualClock();
    MainScreen *screen = open({420, 860}, main_pages::board);
    QWidget *page = find(q("mainPage6"));
    BoardCard *hub = card("boardHubCard", page);
    hub->setFocus(Qt::TabFocusReason);
    processPendingEvents();
    QStringList order;
    for (int i = 0; i < 4; ++i) {
        // The key goes to whatever has the focus now, so each Tab starts from the widget the last
        // one reached.
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        processPendingEvents();
        order << QApplication::focusWidget()->objectName();
    }
    EXPECT_EQ(order, (QStringList{q("boardConnectionCard"), q("boardAutomationCard"), q("boardAmbiancesCard"),
                                  q("boardDiscoCard")}));
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    // The button is a stop of its own after the disco card that holds it, so the show can be
    // started from the keyboard without opening the page.
    EXPECT_EQ(QApplication::focusWidget()->objectName(), q("boardDiscoPowerButton"));
    // The button must have a name that a screen reader can speak.
    EXPECT_FALSE(QApplication::focusWidget()->accessibleName().isEmpty());

    // Return is sent straight to the ambiance card, though the focus is on the disco's power
    // button, so this checks the card's own answer to the key.
    QTest::keyClick(card("boardAmbiancesCard", page), Qt::Key_Return);
    processPendingEvents();
    EXPECT_EQ(screen->state().shell.page, main_pages::ambiances);
}

TEST_F(BoardPageTest, PaneShowsItsItemsAndOpensTheirPages)
{
    installManualClock();
    MainScreen *screen = open({1460, 900}, main_pages::home);
    QWidget *pane = screen->boardPane();
    // The pane comes with the wide frame, here 1460 px, and is found beside the home page, not on
    // the board page.
    ASSERT_NE(pane, nullptr);
    EXPECT_NE(qobject_cast<BoardPane *>(pane), nullptr);
    EXPECT_EQ(pane->objectName(), q("desktopBoardPane"));
    EXPECT_EQ(pane->width(), 330);
    EXPECT_EQ(find<QLabel>(q("desktopBoardStateLine"), pane)->text(), q("Aucun Hub connecté · détectez votre Hub"));
    EXPECT_EQ(find(q("desktop-board-current-state"), pane)->accessibleName(),
              q("Afficher l’ambiance actuellement active"));
    EXPECT_NE(find(q("desktopBoardConnectionCard"), pane), nullptr);
    // The pane words some rows differently from the page: "0 favori(s)" without "créé(s)", and
    // groups and lights share one item. Changing a text in one place does not settle the other.
    const struct {
        const char *item;
        const char *value;
        int page;
    } items[] = {
        {"desktopBoardHub", "Aucun Hub sélectionné", main_pages::bridgeMenu},
        {"desktopBoardAutomation", "AUTO : 0 - PRÉSENCE : 0", main_pages::automation},
        {"desktopBoardAmbiances", "0 ambiance(s) personnelle(s)", main_pages::ambiances},
        {"desktopBoardDisco", "Arrêté · 0 favori(s)", main_pages::disco},
        {"desktopBoardGroupsLights", "0 groupe(s) · 0 lumière(s)", main_pages::lightsAndGroups},
        {"desktopBoardSync", "Jamais synchronisé", main_pages::accountSync},
        {"desktopBoardPimp", "0 preset(s) créé(s)", main_pages::home},
    };
    for (const auto &item : items) {
        SCOPED_TRACE(item.item);
        BoardCard *c = card(item.item, pane);
        ASSERT_NE(c, nullptr);
        EXPECT_EQ(c->value(), q(item.value));
        // Goes back to board before each click. No item leads there, so the page found afterwards
        // was set by this click and not left over from the one before.
        screen->state().setPage(main_pages::board);
        processPendingEvents();
        c->click();
        processPendingEvents();
        EXPECT_EQ(screen->state().shell.page, item.page);
    }
    // Holds because the PIMP item is last in the list. With another item after it, this check
    // would need to move into the loop.
    EXPECT_TRUE(screen->state().shell.pimpPanelOpen) << "the PIMP item opens the home page's panel";

    // The current state opens the active ambiance's details on page 0.
    screen->state().setPage(main_pages::board);
    processPendingEvents();
    // Home is also where the PIMP item led, so the page alone proves little. The panel must be
    // closed now and the ambiance details open in its place.
    click(find(q("desktop-board-current-state"), pane));
    EXPECT_EQ(screen->state().shell.page, main_pages::home);
    EXPECT_FALSE(screen->state().shell.pimpPanelOpen);
    EXPECT_TRUE(screen->state().shell.desktopAmbianceDetailsOpen);
}

TEST_F(BoardPageTest, PaneReadsTheSyncedBridgeListAgainAtEachRefresh)
{
    installManualClock();
    MainScreen *screen = open({1460, 900}, main_pages::home);
    // Stored after the window is open, so the pane was first filled without them and must read
    // them again to show the right figures.
    zelvanePrefs().setString(q("zelvane_bridge_ip"), q("192.168.77.10"));
    zelvanePrefs().setString(q("zelvane_bridge_id"), q("001788FFFE000001"));
    zelvanePrefs().setString(q("zelvane_application_key"), q("cle"));
    // The profile's id is in lower case while the stored bridge id is in upper case, and the two
    // must still match. The counts are strings here, "18" and "4", not numbers.
    zelvanePrefs().setString(q("zelvane_bridge_profiles_v1"),
                             q(R"([{"id":"001788fffe000001","lights":"18","groups":"4"}])"));
    // One change does two jobs: it makes the pane refresh, and the busy flag is what gives the
    // state line its "synchronisation en cours".
    screen->state().connection.update([&] { screen->state().connection.bridgeBusy = true; });
    processPendingEvents();
    QWidget *pane = screen->boardPane();
    // state.lights is still empty, so 18 and 4 can come from nowhere but the stored profile.
    EXPECT_EQ(card("desktopBoardGroupsLights", pane)->value(), q("4 groupe(s) · 18 lumière(s)"));
    EXPECT_EQ(find<QLabel>(q("desktopBoardStateLine"), pane)->text(),
              q("18 lumière(s) enregistrée(s) · synchronisation en cours"));
}

TEST_F(BoardPageTest, AgainstAFakeBridgeTheBoardShowsTheBridgesLightsAndSendsNoCommand)
{
    ZELVANE_REQUIRE_TEST_NETWORK();
    installManualClock();
    // The client trusts the test authority, which lets it accept the fake bridge's certificate
    // over HTTPS.
    zelvaneInstallHttpClient(hueCreateHttpClient({TestPki::instance().ca()}));
    zelvanePrefs().setString(kZelvaneServiceBaseKey, q("https://192.168.77.9"));
    zelvanePrefs().setString(kHueCloudDiscoveryUrlKey, q("https://192.168.77.9/discovery"));
    // Discovery is kept within the test: its own mDNS service name, a 50 ms wait and, below, an
    // empty list of interfaces. Real bridges on the machine's network then do not turn up in the
    // results.
    hueDiscoveryIoSettings().mdnsService = fakeMdnsUniqueService();
    hueDiscoveryIoSettings().ptrWindowMs = 50;
    zelvaneInstallInterfaceLister([] { return QList<HostInterface>{}; });
    FakeBridge bridge;
    bridge.addLight(q("1"), {{"name", "Salon"}, {"state", {{"on", true}}}});
    bridge.addLight(q("2"), {{"name", "Cuisine"}, {"state", {{"on", false}}}});
    bridge.addLight(q("3"), {{"name", "Bureau"}, {"state", {{"on", true}}}});
    const QString key = bridge.addUser();
    // Address, id and key are stored before the window opens, so it starts as one already paired
    // and no link button is involved.
    zelvanePrefs().setString(q("zelvane_bridge_ip"), bridge.host());
    zelvanePrefs().setString(q("zelvane_bridge_id"), bridge.bridgeId().toUpper());
    zelvanePrefs().setString(q("zelvane_application_key"), key);

    MainScreen *screen = open({1460, 900}, main_pages::board);
    // The wait is for the text on the card, so it covers the whole way from the bridge's answer
    // through the state to the widget.
    ASSERT_TRUE(waitUntil(
        [&] { return card("boardLightsCard")->value() == q("3 lumière(s) reconnue(s) par le Bridge"); }, 30000));
    processPendingEvents(); // the pane's refresh of the same turn
    EXPECT_EQ(find<QLabel>(q("boardLightsOn"))->text(), q("2 lumière(s) active(s)"));
    // Lights 1 and 3 are on, so two bubbles, although three lights are known.
    EXPECT_EQ(find<BoardLightBubbles>(q("boardLightBubbles"))->highlighted().size(), 2u);
    // Just the end is compared, since the beginning of the value depends on the bridge.
    EXPECT_TRUE(card("boardHubCard")->value().endsWith(q(" · 3 lumières\n1 Hub actif"))) << card("boardHubCard")->value().toStdString();
    EXPECT_EQ(find<QLabel>(q("desktopBoardStateLine"), screen->boardPane())->text(), q("2 / 3 lumière(s) allumée(s)"));

    // The board's stop is no light command.
    screen->state().update([&] { screen->state().effects.hasActiveHybridPreset = true; });
    processPendingEvents();
    click(find(q("boardStopButton")));
    processPendingEvents();
    // The stop must send nothing to the bridge. The GET check after it shows that the log and its
    // path pattern do catch requests, so an empty list of PUTs has a meaning.
    EXPECT_TRUE(bridge.requests("PUT", q("/api/*")).empty());
    EXPECT_FALSE(bridge.requests("GET", q("/api/*")).empty());
}

TEST_F(BoardPageTest, Pictures)
{
    installManualClock();
    const QString dir = shotsDir();
    // The same pages are taken at 1460 and 1459 px, one pixel apart, to show the layout on both
    // sides of that width. The file name also steers the loop: "disco" and "bottom" in it choose
    // what is set up and where the page is scrolled.
    const struct {
        const char *file;
        QSize size;
        int page;
    } cases[] = {
        {"board_page_1460x900.png", {1460, 900}, main_pages::board},
        {"board_page_1459x900.png", {1459, 900}, main_pages::board},
        {"board_pane_1460x900.png", {1460, 900}, main_pages::home},
        {"board_pane_1459x900.png", {1459, 900}, main_pages::home},
        {"board_page_420x860.png", {420, 860}, main_pages::board},
        {"board_page_420x860_bottom.png", {420, 860}, main_pages::board},
        {"board_page_420x860_disco.png", {420, 860}, main_pages::board},
    };
    for (const auto &c : cases) {
        MainScreen *screen = open(c.size, c.page);
        // Written once the window is open, and read when the state changes below. From the second
        // case on they are already there as the window opens, with the same values.
        zelvanePrefs().setString(q("zelvane_bridge_ip"), q("192.168.77.10"));
        zelvanePrefs().setString(q("zelvane_bridge_id"), q("001788FFFE000001"));
        zelvanePrefs().setString(q("zelvane_application_key"), q("cle"));
        zelvanePrefs().setString(q("zelvane_last_sync_v1"), q("2026-12-16T11:30:00.000Z"));
        MainScreenState &state = screen->state();
        state.update([&] {
            // Four of the five lights are on, which fills the four bubbles with different colours.
            state.lights = {light("Salon", true, 0xFFFF8A00), light("Cuisine", false, 0xFFFFFFFF),
                            light("Bureau", true, 0xFF4060FF), light("Chambre", true, 0xFFFF3DA0),
                            light("Entrée", true, 0xFF50FF90)};
            state.groups = {std::make_shared<GroupItem>(q("Salon"), true, QStringList{q("Salon")}),
                            std::make_shared<GroupItem>(q("Étage"), true, QStringList{q("Chambre"), q("Bureau")})};
            state.effects.hasActiveHybridPreset = true;
            // True for the one case with "disco" in its file name, so the other pictures show the
            // disco at rest.
            state.effects.discoRunning = QString::fromUtf8(c.file).contains(q("disco"));
            state.currentState.selectIndividualLights({q("Chambre"), q("Bureau")});
        });
        processPendingEvents();
        if (QString::fromUtf8(c.file).contains(q("disco"))) {
            auto *scroll = find<QScrollArea>(q("boardPageScroll"));
            // The margin of 200 px leaves room around the card, so it does not sit right at the
            // edge of the picture.
            scroll->ensureWidgetVisible(find(q("boardDiscoCard")), 0, 200);
        }
        if (QString::fromUtf8(c.file).contains(q("bottom"))) {
            auto *scroll = find<QScrollArea>(q("boardPageScroll"));
            scroll->verticalScrollBar()->setValue(scroll->verticalScrollBar()->maximum());
        }
        // One-shot animations that are still running are taken to their last frame, so a picture
        // does not catch a page half faded or half moved. Those that repeat have another loop
        // count and are left alone, as they have no final frame to go to.
        for (QVariantAnimation *animation : app->findChildren<QVariantAnimation *>())
            if (animation->loopCount() == 1 && animation->state() == QAbstractAnimation::Running)
                animation->setCurrentTime(animation->duration());
        processPendingEvents();
        const QImage image = app->grab().toImage();
        // An assertion, so an empty grab ends the test here instead of being saved as a file that
        // nobody could judge by eye.
        ASSERT_FALSE(image.isNull());
        EXPECT_TRUE(image.save(QDir(dir).filePath(QString::fromUtf8(c.file))));
    }
}

} // namespace
