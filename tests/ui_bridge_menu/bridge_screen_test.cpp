// The bridge menu's screens by object name: the menu in each derived state,
// the detection page, and the whole way a user goes on a fresh install from
// the bridge menu to the home page with the bridge's lights.
#include "bridge/hue_bridge_discovery.h"
#include "bridge_menu/bridge_menu_controller.h"
#include "bridge_menu/bridge_menu_screen.h"
#include "bridge_menu/bridge_page_widget.h"
#include "bridge_menu/saved_bridges_list_widget.h"
#include "bridge/bridge_profiles.h"
#include "fakes/fake_bridge.h"
#include "fakes/fake_mdns_responder.h"
#include "fakes/fake_service.h"
#include "lights/light_commands.h"
#include "link/hue_http.h"
#include "bridge_menu/bridge_diagnostic_dialog.h"
#include "main/app_header_widget.h"
#include "main/desktop_home_page.h"
#include "main/drawer_menu_widget.h"
#include "main/bottom_nav_widget.h"
#include "main/main_screen.h"
#include "main/navigator_widget.h"
#include "main/zelvane_app_widget.h"
#include "main_state/main_navigation.h"
#include "main_state/main_screen_state.h"
#include "net/hue_bridge_discovery_io.h"
#include "net/hue_http_client.h"
#include "net/network_probe.h"
#include "net/service_client.h"
#include "pimp/pimp_colors.h"
#include "store/active_bridge.h"
#include "store/preferences.h"
#include "support/main_screen_window.h"
#include "support/manual_clock.h"
#include "support/picture_checks.h"
#include "support/zelvane_test.h"
#include "ui_bridge_menu/bridge_screen_support.h"

#include <QAbstractButton>
#include <QCursor>
#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTest>
#include <QStackedWidget>

namespace {

// Decodes the literal as UTF-8, so the accents and curly apostrophes of the French labels compare
// exactly as they are written in the source.
QString q(const char *text) { return QString::fromUtf8(text); }

// Fixture for these tests. SetUp points the HTTP client, preferences and discovery settings at
// test values before each body runs, and the static helpers build a menu alone in a navigator or
// inside a main screen. A test that needs other values, such as a working discovery address,
// writes them over these in its own body.
class BridgeScreenTest : public ZelvaneTest {
protected:
    void SetUp() override
    {
        ZelvaneTest::SetUp();
        zelvaneInstallHttpClient(hueCreateHttpClient({TestPki::instance().ca()}));
        zelvanePrefs().setString(kZelvaneServiceBaseKey, q("https://192.168.77.9"));
        zelvanePrefs().setString(kHueCloudDiscoveryUrlKey, q("https://192.168.77.9/discovery"));
        // The mDNS service name comes from the fakes, so a search asks for that name and not for
        // the one real bridges on the network answer to.
        hueDiscoveryIoSettings().mdnsService = fakeMdnsUniqueService();
        hueDiscoveryIoSettings().ptrWindowMs = 50;
        // No subnet scan: only the fakes of this test are ever asked.
        zelvaneInstallInterfaceLister([] { return QList<HostInterface>{}; });
        // Parks the pointer at negative coordinates, away from the windows, so that no widget is
        // drawn hovered in the saved pictures.
        QCursor::setPos(-100, -100);
    }

    // An embedded bridge menu, shown as the first page of `navigator`.
    static BridgeScreen *showMenu(ZelvaneNavigator &navigator)
    {
        // The second argument is the screen's way home, which does nothing here. Tests that count
        // the returns home build their own screen with a counting callback.
        auto *screen = new BridgeScreen(true, [] {});
        navigator.push(screen);
        navigator.resize(1000, 800);
        navigator.show();
        return screen;
    }

    // Changes the state through the controller, not through the widgets. Callers read labels
    // straight after this returns, with no events processed in between, so the screen has to
    // follow the change within the call.
    static void setState(BridgeScreen &screen, const std::function<void(BridgeMenuState &)> &change)
    {
        screen.controller().updateDiagnosticState(change);
    }

    // A main screen in `app` at its size, and its bridge menu opened as the
    // window's width has it: page 7 of the wide frame, pushed otherwise.
    static BridgeScreen *openMenuOverMainScreen(ZelvaneApp &app, QSize size, MainScreen *&main)
    {
        main = showMainScreen(app, size);
        main->openBridgeMenu();
        processPendingEvents();
        // A width of exactly 1000 counts as narrow. At 1280 the menu is the current page of the
        // main screen's stack; at 420 it is the navigator's top page. The cast gives null when
        // another page is there, which is why callers assert the result first.
        return size.width() > 1000 ? qobject_cast<BridgeScreen *>(main->pageStack()->currentWidget())
                                   : qobject_cast<BridgeScreen *>(app.navigator()->currentPage());
    }
};

// ---- The menu in each derived state -----------------------------------------------

TEST_F(BridgeScreenTest, TheMenuShowsEachDerivedState)
{
    installManualClock();
    // Each row is an input state and what must be derived from it. With a key and an address, the
    // last test decides: true is piloted, false unreachable, no value still to be checked. Without
    // a key the title is the same with or without an address, but only an address brings the
    // action card.
    const struct {
        const char *name;
        std::optional<QString> key;
        std::optional<QString> ip;
        std::optional<bool> lastTestOk;
        bool pairing;
        const char *title;
        bool detection;
        const char *action; // empty: no action card
    } cases[] = {
        {"paired_piloted", q("key"), q("192.168.77.50"), true, false, "HUB PILOTÉ", false, "ALLER À L’ACCUEIL"},
        {"unreachable", q("key"), q("192.168.77.50"), false, false, "HUB INACCESSIBLE", false, "MES BRIDGES"},
        {"awaiting", q("key"), q("192.168.77.50"), std::nullopt, false, "CONNEXION À VÉRIFIER", false, "MES BRIDGES"},
        {"not_connected", std::nullopt, std::nullopt, std::nullopt, false, "BRIDGE NON CONNECTÉ", true, ""},
        {"pairing", std::nullopt, q("192.168.77.50"), std::nullopt, true, "BRIDGE NON CONNECTÉ", true,
         "ASSOCIER CE BRIDGE"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        // A new counter and a new screen for each case, so no count or state carries over. The
        // counter is declared before the screen because the screen's callback refers to it.
        int homes = 0;
        BridgeScreen screen(true, [&] { ++homes; });
        setState(screen, [&](BridgeMenuState &s) {
            s.applicationKey = c.key;
            s.bridgeIp = c.ip;
            s.lastTestOk = c.lastTestOk;
            s.lightCount = 4;
            s.pairing = c.pairing;
            if (c.pairing) {
                s.pairingSecondsLeft = 12;
                s.statusText = q("Appuie sur le bouton central du Bridge (12 s)…");
            }
        });
        EXPECT_EQ(textOf(&screen, "bridgeStatusTitle"), q(c.title));
        // The screen is never shown in this test, so isVisible() would be false for every child.
        // isHidden() tells whether the widget itself was hidden, which is what the state decides.
        EXPECT_EQ(!named(&screen, "bridgeDetectCard")->isHidden(), c.detection);
        EXPECT_EQ(!named(&screen, "bridgeAssistance")->isHidden(), c.detection);
        auto *action = named<QAbstractButton>(&screen, "bridgeActionCard");
        // Tests the first character: an empty string starts with its terminating zero, so the card
        // is expected to be hidden for "not_connected" alone.
        EXPECT_EQ(action->isHidden(), *c.action == 0);
        if (*c.action)
            EXPECT_EQ(textOf(&screen, "bridgeActionTitle"), q(c.action));
        EXPECT_EQ(!named(&screen, "bridgePairingCountdown")->isHidden(), c.pairing);
        if (c.pairing) {
            EXPECT_EQ(textOf(&screen, "bridgePairingSeconds"), q("12 s"));
            EXPECT_FALSE(action->isEnabled()) << "no second pairing while one runs";
            EXPECT_EQ(textOf(&screen, "bridgeStatusDetail"), q("Appuie sur le bouton central du Bridge (12 s)…"));
        }
        // Compared as QString because the table holds char pointers, and comparing those would
        // compare addresses instead of text.
        if (q(c.action) == q("ALLER À L’ACCUEIL")) {
            EXPECT_TRUE(textOf(&screen, "bridgeStatusDetail").contains(q("Piloté · 4 lumière(s)")));
            action->click();
            EXPECT_EQ(homes, 1) << "the action card goes home";
        }
        named<QAbstractButton>(&screen, "close-bridge-menu")->click();
        // The close button goes home through the same callback as the action card. The piloted
        // case has therefore gone home twice, 1 from the card and 1 from here; in the other cases
        // the card was not clicked and the count is 1.
        EXPECT_EQ(homes, q(c.action) == q("ALLER À L’ACCUEIL") ? 2 : 1);
    }
}

// Replaces the hook that opens the saved bridges, so the card can be tested without a navigator.
// The next test leaves the hook alone and follows the real page.
TEST_F(BridgeScreenTest, SavedBridgesCardCallsItsHookAndAddressFieldSetsTheAddress)
{
    installManualClock();
    BridgeScreen screen(true, [] {});
    int opened = 0;
    screen.openSavedBridges = [&] { ++opened; };
    named<QAbstractButton>(&screen, "bridgeSavedCard")->click();
    EXPECT_EQ(opened, 1);
    EXPECT_EQ(textOf(&screen, "bridgeSavedLine"), q("Aucun Hub enregistré"));

    auto *field = named<QLineEdit>(&screen, "bridgeAddressField");
    ASSERT_TRUE(field);
    field->setFocus();
    // The keys include a space on each side and no Return. The state must hold the address without
    // the spaces, and must have it from the typing alone.
    QTest::keyClicks(field, q(" 192.168.77.60 "));
    EXPECT_EQ(screen.controller().state().bridgeIp, q("192.168.77.60"));
    EXPECT_EQ(textOf(&screen, "bridgeActionTitle"), q("ASSOCIER CE BRIDGE")) << "an address, no key";
}

TEST_F(BridgeScreenTest, SavedBridgesCardOpensTheListOfSavedBridges)
{
    installManualClock();
    // Stored before the card is clicked, so that the list finds one profile when it is built.
    // runTask is used because remembering a profile is a coroutine.
    runTask(zelvaneRememberPrivateBridgeProfile(q("cle-de-test-salon"), q("001788FFFE000A01"), q("192.168.77.61"),
                                                q("V2")));
    ZelvaneNavigator navigator;
    BridgeScreen *screen = showMenu(navigator);
    named<QAbstractButton>(screen, "bridgeSavedCard")->click();
    // The click only starts the opening, so the list is waited for before it is looked up and its
    // cards counted.
    ASSERT_TRUE(waitUntil([&] { return navigator.findChild<SavedBridgesListWidget *>(q("savedBridgesList")); }));
    auto *list = navigator.findChild<SavedBridgesListWidget *>(q("savedBridgesList"));
    ASSERT_EQ(list->cards().size(), 1);
    EXPECT_EQ(navigator.depth(), 2) << "the list is a page of its own over the menu";
}

// Saves ten pictures, five states in two window sizes, under names such as
// menu_piloted_1280x720.png. The checks are few: the menu must open, be embedded only in the wide
// window, and its picture must be written.
TEST_F(BridgeScreenTest, PicturesOfTheMenuInEachState)
{
    installManualClock();
    // Sets the accent colour so that the pictures do not depend on an earlier choice. fromRgba
    // reads the top byte as alpha, so FF makes the colour opaque.
    hueSetPimpOnColor(QColor::fromRgba(0xFF00F5F5));
    const QString dir = shotsDir();
    const struct {
        const char *name;
        std::optional<QString> key;
        std::optional<QString> ip;
        std::optional<bool> ok;
        bool pairing;
    } states[] = {
        {"piloted", q("key"), q("192.168.77.50"), true, false},
        {"unreachable", q("key"), q("192.168.77.50"), false, false},
        {"awaiting", q("key"), q("192.168.77.50"), std::nullopt, false},
        {"not_connected", std::nullopt, std::nullopt, std::nullopt, false},
        {"pairing", std::nullopt, q("192.168.77.50"), std::nullopt, true},
    };
    for (QSize size : {QSize(1280, 720), QSize(420, 860)}) {
        for (const auto &c : states) {
            // A new window for each picture, so a state or page left by the previous one cannot
            // show in it.
            ZelvaneApp app;
            MainScreen *main = nullptr;
            BridgeScreen *menu = openMenuOverMainScreen(app, size, main);
            ASSERT_TRUE(menu) << size.width();
            EXPECT_EQ(menu->embedded(), size.width() > 1000);
            menu->controller().updateDiagnosticState([&](BridgeMenuState &s) {
                s.applicationKey = c.key;
                s.bridgeIp = c.ip;
                s.lastTestOk = c.ok;
                s.lightCount = 6;
                s.pairing = c.pairing;
                s.bridgeModel = q("V2");
                if (c.pairing) {
                    s.pairingSecondsLeft = 14;
                    s.statusText = q("Appuie sur le bouton central du Bridge (14 s)…");
                }
            });
            menu->refresh();
            processPendingEvents();
            EXPECT_TRUE(app.grab().save(
                QDir(dir).filePath(QStringLiteral("menu_%1_%2x%3.png").arg(q(c.name)).arg(size.width()).arg(size.height()))));
        }
    }
}

// The window's one style sheet styles every screen: no widget of the main
// screen's pages, its drawer, the bridge menu, its pages and its dialogs has
// a sheet of its own, in either frame.
TEST_F(BridgeScreenTest, OnlyTheWindowCarriesAStyleSheet)
{
    installManualClock();
    hueSetPimpOnColor(QColor::fromRgba(0xFF00F5F5));
    const HueRememberProfileOptions enabled{.enabled = true};
    runTask(zelvaneRememberPrivateBridgeProfile(q("key-piloted"), q("001788FFFE0000A1"), q("192.168.77.61"), q("V2"),
                                                enabled));
    for (QSize size : {QSize(1280, 720), QSize(420, 860)}) {
        SCOPED_TRACE(size.width());
        // Each page of the main screen, built as it is first shown.
        for (int page = 0; page < 10; ++page) {
            SCOPED_TRACE(page);
            ZelvaneApp app;
            showMainScreen(app, size, page);
            // Makes sure the window does have a sheet, so the check that follows is not met by an
            // app without any styling.
            EXPECT_FALSE(app.styleSheet().isEmpty());
            expectOnlyTheWindowStyled(&app);
        }

        ZelvaneApp app;
        MainScreen *main = nullptr;
        BridgeScreen *menu = openMenuOverMainScreen(app, size, main);
        ASSERT_TRUE(menu);
        main->drawer()->openDrawer();
        processPendingEvents();
        SCOPED_TRACE("the drawer and the bridge menu");
        expectOnlyTheWindowStyled(&app);
        // The drawer is closed again before the menu's own buttons are clicked and checked.
        main->drawer()->closeDrawer();
        named<QAbstractButton>(menu, "bridgeAssistanceToggle")->click();
        processPendingEvents();
        expectOnlyTheWindowStyled(&app);

        // The saved bridges' list, and the dialogs of the bridge pages.
        named<QAbstractButton>(menu, "bridgeSavedCard")->click();
        ASSERT_TRUE(waitUntil([&] { return app.findChild<SavedBridgesListWidget *>(q("savedBridgesList")); }));
        // The list is the context for the dialogs and pages opened below. It stays on the
        // navigator under them, so it outlives each of them.
        QWidget *context = app.findChild<SavedBridgesListWidget *>(q("savedBridgesList"));
        const QList<HuePrivateBridgeProfile> profiles = zelvaneLoadPrivateBridgeProfiles();
        ASSERT_EQ(profiles.size(), 1);
        // All four dialogs are constructed before the loop starts, and each is deleted at the end
        // of its turn. No assertion in the loop may return early, or the remaining ones would not
        // get their delete here.
        for (QDialog *dialog : std::initializer_list<QDialog *>{
                 new HueForgetBridgeDialog(profiles.first(), context), new HueBridgeNameDialog(profiles.first(), context),
                 new HueBridgeDiagnosticDialog(q("Salon"), context), new RenameDesktopHomeDialog(q("Maison"), context)}) {
            SCOPED_TRACE(dialog->metaObject()->className());
            // open() returns at once, where exec() would block in its own event loop and the style
            // check could not run.
            dialog->open();
            processPendingEvents();
            expectOnlyTheWindowStyled(&app);
            delete dialog;
        }

        // The detection page, found (then empty), and an action page.
        std::optional<std::optional<QList<HueDiscoveredBridge>>> found;
        // This lambda is itself a coroutine, and its captures live in the lambda object and not in
        // the coroutine frame. It must stay a named local for as long as the coroutine can run;
        // calling a temporary one would leave the captures dangling after the first suspension.
        auto discover = [&]() -> QCoro::Task<> {
            auto search = []() -> QCoro::Task<QList<HueDiscoveredBridge>> {
                QList<HueDiscoveredBridge> bridges;
                bridges << HueDiscoveredBridge{.ip = q("192.168.77.70"), .id = q("001788FFFE0000B1")};
                co_return bridges;
            };
            found = co_await hueShowBridgeDiscoveryPage(context, search);
        };
        // QCoro tasks start when they are called, so the page is already being opened here. The
        // test then goes on beside the suspended coroutine.
        QCoro::Task<> discovery = discover();
        ASSERT_TRUE(waitUntil([&] { return app.findChild<QWidget *>(q("bridgeDiscoveryCard")); }));
        processPendingEvents();
        SCOPED_TRACE("the detection page");
        expectOnlyTheWindowStyled(&app);
        // Its main button took the found tint after it was first styled
        // (pink while searching): restyled alone, it draws cyan.
        auto *next = named<QPushButton>(&app, "bridgeDiscoveryMain");
        ASSERT_TRUE(next);
        EXPECT_EQ(next->text(), q("CONTINUER"));
        // fromRgb ignores alpha, so 0x00E5FF is an opaque colour with red 0, green 229 and blue
        // 255.
        EXPECT_EQ(next->palette().color(QPalette::ButtonText), QColor::fromRgb(0x00E5FF));
        std::function<HueBridgeDialogContent(HueBridgePageCloser<bool>)> build = [](HueBridgePageCloser<bool> close) {
            QPushButton *yes = hueBridgeActionButton(q("ASSOCIER"), 0, QColor::fromRgb(0x69F0AE), q("yes"));
            // The closer is captured by value because the click comes long after the build
            // function has returned.
            QObject::connect(yes, &QPushButton::clicked, yes, [close] { close(true); });
            return HueBridgeDialogContent{q("BRIDGE HUE TROUVÉ"), new QLabel(q("texte")), {yes}};
        };
        std::optional<std::optional<bool>> answer;
        auto ask = [&]() -> QCoro::Task<> {
            std::function<void()> noHome;
            answer = co_await hueBridgeActionPage<bool>(context, build, noHome);
        };
        QCoro::Task<> action = ask();
        ASSERT_TRUE(waitUntil([&] { return app.findChild<QWidget *>(q("yes")); }));
        SCOPED_TRACE("an action page");
        expectOnlyTheWindowStyled(&app);
        named<QAbstractButton>(&app, "yes")->click();
        // Waits for the coroutine to write its answer, so that it has finished before the locals
        // it refers to go out of scope.
        ASSERT_TRUE(waitUntil([&] { return answer.has_value(); }));
    }
}

// Runs against a fake bridge over the network. The link is first made from the stored address, id
// and key, then changed by hand in the main model, to show that an open menu follows the model
// without being reopened.
TEST_F(BridgeScreenTest, TheMenuFollowsTheMainModelsLinkInBothFrames)
{
    ZELVANE_REQUIRE_TEST_NETWORK();
    hueSetPimpOnColor(QColor::fromRgba(0xFF00F5F5));
    FakeBridge bridge;
    bridge.addLight(q("1"), {{"name", "Salon"}});
    const QString key = bridge.addUser();
    // Address, id and key are all stored before any window exists, so the main screen finds a
    // paired bridge when it starts. They are kept for both sizes, and the second window connects
    // from the same values.
    zelvanePrefs().setString(q("zelvane_bridge_ip"), bridge.host());
    zelvanePrefs().setString(q("zelvane_bridge_id"), bridge.bridgeId().toUpper());
    zelvanePrefs().setString(q("zelvane_application_key"), key);
    for (QSize size : {QSize(1280, 720), QSize(420, 860)}) {
        SCOPED_TRACE(size.width());
        ZelvaneApp app;
        MainScreen *main = nullptr;
        BridgeScreen *menu = openMenuOverMainScreen(app, size, main);
        ASSERT_TRUE(menu);
        ASSERT_TRUE(waitUntil([&] { return textOf(menu, "bridgeStatusTitle") == q("HUB PILOTÉ"); }, 30000));

        // The fifth card is the connection mode in both frames.
        QWidget *modeCard = named(menu, "bridgeModeCard");
        ASSERT_TRUE(modeCard);
        EXPECT_FALSE(modeCard->isHidden());
        EXPECT_EQ(textOf(menu, "bridgeModeLine"), q("Automatique conseillé"));
        EXPECT_FALSE(named(menu, "bridgeConnectionCard"));

        // The model says the bridge stopped answering, then answered again.
        MainConnectionModel &link = main->state().connection;
        // Both fields change inside one update, so listeners do not see the failure count without
        // the flag. The labels are read right after it, before any events are processed, so the
        // menu must have followed by the time update returns.
        link.update([&] {
            link.failedLiveSyncs = 3;
            link.bridgeUnreachable = true;
        });
        EXPECT_EQ(textOf(menu, "bridgeStatusTitle"), q("HUB INACCESSIBLE"));
        EXPECT_EQ(textOf(menu, "bridgeActionTitle"), q("MES BRIDGES"));
        EXPECT_EQ(textOf(menu, "bridgeActionLine"), q("Hub inaccessible. Vérifie son alimentation et son câble "
                                                      "réseau, puis lance TESTER CE HUB dans MES BRIDGES."));
        processPendingEvents();
        EXPECT_TRUE(app.grab().save(QDir(shotsDir()).filePath(
            QStringLiteral("menu_model_unreachable_%1x%2.png").arg(size.width()).arg(size.height()))));
        // Key and address were never touched, so clearing the failures is enough to bring back the
        // piloted title and the way home.
        link.update([&] {
            link.failedLiveSyncs = 0;
            link.bridgeUnreachable = false;
        });
        EXPECT_EQ(textOf(menu, "bridgeStatusTitle"), q("HUB PILOTÉ"));
        EXPECT_EQ(textOf(menu, "bridgeActionTitle"), q("ALLER À L’ACCUEIL"));
    }
}

// ---- Action pages and the detection page --------------------------------------------

TEST_F(BridgeScreenTest, ActionPageReturnsTheResultOrNothingWhenClosed)
{
    installManualClock();
    ZelvaneApp app;
    app.resize(420, 860);
    app.show();
    auto *base = new QWidget;
    // Makes base the only page, so the depth is 1. An action page then gives 2, and closing it
    // must bring back 1.
    app.navigator()->replaceAll(base);
    processPendingEvents();

    // Called anew for each page opened in the loop. It has to create new widgets each time, since
    // those of a closed page go with that page.
    std::function<HueBridgeDialogContent(HueBridgePageCloser<bool>)> build = [](HueBridgePageCloser<bool> close) {
        auto *yes = new QPushButton(q("ASSOCIER"));
        yes->setObjectName(q("yes"));
        QObject::connect(yes, &QPushButton::clicked, yes, [close] { close(true); });
        return HueBridgeDialogContent{q("BRIDGE HUE TROUVÉ"), new QLabel(q("texte")), {yes}};
    };
    for (const char *press : {"yes", "close-bridge-list", "retourButton"}) {
        SCOPED_TRACE(press);
        // The outer optional says whether the coroutine has finished, the inner one is the page's
        // result. Pressing "yes" gives a value holding true; closing gives a value holding
        // nothing, so has_value() is true in both cases and only *answer tells them apart.
        std::optional<std::optional<bool>> answer;
        auto run = [&]() -> QCoro::Task<> {
            std::function<void()> noHome;
            answer = co_await hueBridgeActionPage<bool>(base, build, noHome);
        };
        QCoro::Task<> task = run();
        processPendingEvents();
        ASSERT_EQ(app.navigator()->depth(), 2);
        QWidget *page = app.navigator()->currentPage();
        EXPECT_EQ(textOf(page, "hueBridgePageTitle"), q("BRIDGE HUE TROUVÉ"));
        EXPECT_TRUE(page->findChild<AppHeader *>()) << "on the window's route stack: the app header";
        EXPECT_TRUE(page->findChild<HueBottomNav *>());
        if (q(press) == q("yes"))
            EXPECT_TRUE(app.grab().save(QDir(shotsDir()).filePath(q("action_page_420x860.png"))));
        named<QAbstractButton>(page, press)->click();
        ASSERT_TRUE(waitUntil([&] { return answer.has_value(); }));
        EXPECT_EQ(*answer, q(press) == q("yes") ? std::optional<bool>(true) : std::nullopt);
        EXPECT_EQ(app.navigator()->depth(), 1);
    }
}

// The search returns an empty list at once, which brings up the manual field. One malformed and
// one good address are then entered on the same page.
TEST_F(BridgeScreenTest, DiscoveryPageManualAddressClosesWithOneCandidate)
{
    ManualClock &clock = installManualClock();
    ZelvaneApp app;
    app.resize(420, 860);
    app.show();
    auto *base = new QWidget;
    app.navigator()->replaceAll(base);
    processPendingEvents();

    std::optional<std::optional<QList<HueDiscoveredBridge>>> answer;
    auto run = [&]() -> QCoro::Task<> {
        auto search = []() -> QCoro::Task<QList<HueDiscoveredBridge>> { co_return QList<HueDiscoveredBridge>(); };
        answer = co_await hueShowBridgeDiscoveryPage(base, search);
    };
    QCoro::Task<> task = run();
    processPendingEvents();
    QWidget *page = app.navigator()->currentPage();
    ASSERT_TRUE(waitUntil([&] { return textOf(page, "bridge-discovery-empty") == q("AUCUN BRIDGE DÉTECTÉ"); }));
    EXPECT_EQ(named<QPushButton>(page, "bridgeDiscoveryMain")->text(), q("FERMER"));
    EXPECT_TRUE(app.grab().save(QDir(shotsDir()).filePath(q("discovery_empty_420x860.png"))));
    auto *manual = named<QPlainTextEdit>(page, "bridge-discovery-manual");
    // Three numbers do not make an IPv4 address, so the check must show the error and leave the
    // page open with no answer given.
    manual->setPlainText(q("1.2.3"));
    named<QAbstractButton>(page, "bridgeDiscoveryManualCheck")->click();
    EXPECT_EQ(textOf(page, "bridgeDiscoveryManualError"),
              q("Indique une IP locale (ex. 192.168.1.20) ou la liste JSON fournie par Hue."));
    EXPECT_FALSE(answer.has_value());
    manual->setPlainText(q("192.168.1.20"));
    named<QAbstractButton>(page, "bridgeDiscoveryManualCheck")->click();
    ASSERT_TRUE(waitUntil([&] { return answer.has_value(); }));
    // The first assertion showed that the page closed; this one shows that it closed with a list
    // and not through a plain close, which would leave the inner optional empty.
    ASSERT_TRUE(answer->has_value());
    ASSERT_EQ((*answer)->size(), 1);
    EXPECT_EQ((*answer)->first().ip, q("192.168.1.20"));
    // A typed address comes back marked as not verified, so the caller can tell it from a
    // confirmed one.
    EXPECT_FALSE((*answer)->first().verified);
    (void)clock;
}

// The search sleeps on the same manual clock as the page's time limit, so both move only with
// advance(). The page must give up first, at 25 000 ms, while the search would need 60 000.
TEST_F(BridgeScreenTest, DiscoveryPageShowsTheTimeOutAfter25SecondsOnTheClock)
{
    ManualClock &clock = installManualClock();
    ZelvaneApp app;
    app.resize(420, 860);
    app.show();
    auto *base = new QWidget;
    app.navigator()->replaceAll(base);
    processPendingEvents();

    std::optional<std::optional<QList<HueDiscoveredBridge>>> answer;
    auto run = [&]() -> QCoro::Task<> {
        auto search = []() -> QCoro::Task<QList<HueDiscoveredBridge>> {
            co_await zelvaneClock().sleepFor(60000);
            co_return QList<HueDiscoveredBridge>();
        };
        answer = co_await hueShowBridgeDiscoveryPage(base, search);
    };
    QCoro::Task<> task = run();
    processPendingEvents();
    QWidget *page = app.navigator()->currentPage();
    // isVisible() can be used here because the window is shown, unlike in the tests that build a
    // screen alone.
    EXPECT_TRUE(named(page, "bridge-discovery-searching")->isVisible());
    EXPECT_FALSE(named(page, "bridgeDiscoveryMain")->isVisible()) << "no buttons while searching";
    EXPECT_TRUE(app.grab().save(QDir(shotsDir()).filePath(q("discovery_searching_420x860.png"))));
    // Stops one millisecond short of the limit: 24 999 must still be searching, and the next step
    // of 1 makes 25 000 and ends it. The events processed before this let the page open and start
    // its wait.
    clock.advance(24999);
    processPendingEvents();
    EXPECT_TRUE(named(page, "bridge-discovery-searching")->isVisible());
    clock.advance(1);
    processPendingEvents();
    EXPECT_FALSE(named(page, "bridge-discovery-searching")->isVisible());
    EXPECT_EQ(textOf(page, "bridge-discovery-empty"), q("RECHERCHE NON ABOUTIE"));
    EXPECT_EQ(textOf(page, "bridgeDiscoveryEmptyDetail"),
              q("Le délai de recherche est dépassé. Aucun résultat fiable ne peut être confirmé. Tu peux réessayer ou "
                "indiquer une IP locale."));
    EXPECT_TRUE(named(page, "bridge-discovery-manual")->isVisible());

    // "FERMER" returns nothing; the keyboard reaches it.
    auto *close = named<QPushButton>(page, "bridgeDiscoveryMain");
    EXPECT_EQ(close->text(), q("FERMER"));
    close->setFocus();
    QTest::keyClick(close, Qt::Key_Space);
    ASSERT_TRUE(waitUntil([&] { return answer.has_value(); }));
    EXPECT_FALSE(answer->has_value());
    // 25 000 + 40 000 = 65 000 ms, past the search's 60 000. The late result arrives after the
    // page has closed and must do no harm.
    clock.advance(40000);
    processPendingEvents();
}

// The list's own page wiring, as the menu installs it: a change closes the
// list's page and opens a fresh one that shows the stored result.
TEST_F(BridgeScreenTest, ASavedBridgeChangeClosesTheListAndOpensItAfresh)
{
    installManualClock();
    const HueRememberProfileOptions enabled{.enabled = true};
    runTask(zelvaneRememberPrivateBridgeProfile(q("key-piloted"), q("001788FFFE0000A1"), q("192.168.77.61"), q("V2"),
                                                enabled));
    runTask(zelvaneRememberPrivateBridgeProfile(q("key-other"), q("001788FFFE0000A2"), q("192.168.77.62"), q("PRO"),
                                                enabled));
    // These three preferences make the first of the two stored bridges the active one.
    zelvanePrefs().setString(q("zelvane_bridge_ip"), q("192.168.77.61"));
    zelvanePrefs().setString(q("zelvane_bridge_id"), q("001788FFFE0000A1"));
    zelvanePrefs().setString(q("zelvane_application_key"), q("key-piloted"));
    ZelvaneNavigator navigator;
    BridgeScreen *screen = showMenu(navigator);
    named<QAbstractButton>(screen, "bridgeSavedCard")->click();
    ASSERT_TRUE(waitUntil([&] { return navigator.findChild<SavedBridgesListWidget *>(q("savedBridgesList")); }));
    // A QPointer turns null when the list is destroyed, so the wait below can tell destroyed from
    // merely hidden. A raw pointer would dangle once the old page is gone.
    QPointer<SavedBridgesListWidget> first = navigator.findChild<SavedBridgesListWidget *>(q("savedBridgesList"));
    auto *toggle = named<QPushButton>(first, "savedBridgeToggle1");
    ASSERT_TRUE(toggle);
    EXPECT_EQ(toggle->text(), q("DÉSACTIVER"));

    toggle->click();
    // Searches all lists of that name, because the old one can still exist while the new one is
    // opening. The old one and lists not on show are passed over.
    const auto fresh = [&]() -> SavedBridgesListWidget * {
        for (auto *list : navigator.findChildren<SavedBridgesListWidget *>(q("savedBridgesList")))
            if (list != first.data() && list->isVisible())
                return list;
        return nullptr;
    };
    // Both conditions are needed: the old list is destroyed and a visible new one has taken its
    // place. The label read afterwards then comes from the stored profile and not from the old
    // widget.
    ASSERT_TRUE(waitUntil([&] { return first.isNull() && fresh(); }));
    EXPECT_EQ(navigator.depth(), 2) << "the menu and one list page";
    EXPECT_EQ(named<QPushButton>(fresh(), "savedBridgeToggle1")->text(), q("ACTIVER"));
}

// The empty list's "add" runs the menu's own way of adding a bridge: its
// page of options opens.
TEST_F(BridgeScreenTest, TheEmptyListsAddOpensTheAddOptions)
{
    installManualClock();
    ZelvaneNavigator navigator;
    BridgeScreen *screen = showMenu(navigator);
    named<QAbstractButton>(screen, "bridgeSavedCard")->click();
    ASSERT_TRUE(waitUntil([&] { return navigator.findChild<SavedBridgesListWidget *>(q("savedBridgesList")); }));
    auto *list = navigator.findChild<SavedBridgesListWidget *>(q("savedBridgesList"));
    ASSERT_TRUE(list->cards().isEmpty());
    named<QPushButton>(list, "savedBridgesAdd")->click();
    ASSERT_TRUE(waitUntil([&] {
        QWidget *options = navigator.findChild<QWidget *>(q("bridgeAddOptions"));
        // Existing is not enough; the options have to be on show.
        return options && options->isVisible();
    }));
}

// Return and Space must each run the card once, which makes 2. The hook is replaced by a counter,
// so no page opens in between and takes the focus.
TEST_F(BridgeScreenTest, CardsRunFromTheKeyboard)
{
    installManualClock();
    BridgeScreen screen(true, [] {});
    int opened = 0;
    screen.openSavedBridges = [&] { ++opened; };
    auto *card = named<QAbstractButton>(&screen, "bridgeSavedCard");
    EXPECT_EQ(card->focusPolicy(), Qt::StrongFocus);
    QTest::keyClick(card, Qt::Key_Return);
    QTest::keyClick(card, Qt::Key_Space);
    EXPECT_EQ(opened, 2);
}

// Pairs with a fake bridge whose link button is never pressed, so nothing but the cancel can end
// the countdown early. The manual clock decides when the next attempt is due.
TEST_F(BridgeScreenTest, CancellingTheCountdownStopsThePairing)
{
    ZELVANE_REQUIRE_TEST_NETWORK();
    ManualClock &clock = installManualClock();
    FakeBridge bridge;
    BridgeScreen screen(true, [] {});
    // An address without a key is the state in which the action card offers the pairing.
    setState(screen, [&](BridgeMenuState &s) { s.bridgeIp = bridge.host(); });
    auto *pair = named<QAbstractButton>(&screen, "bridgeActionCard");
    ASSERT_EQ(textOf(&screen, "bridgeActionTitle"), q("ASSOCIER CE BRIDGE"));
    pair->click();
    ASSERT_TRUE(waitUntil([&] { return screen.controller().state().pairingSecondsLeft.has_value(); }));
    EXPECT_FALSE(named(&screen, "bridgePairingCountdown")->isHidden());
    // The clock has not been advanced, so the countdown stays on its first shown value and can be
    // compared exactly.
    EXPECT_EQ(textOf(&screen, "bridgePairingSeconds"), q("19 s"));
    EXPECT_FALSE(pair->isEnabled());

    named<QAbstractButton>(&screen, "bridgePairingCancel")->click();
    // Counted after the cancel. One more request is allowed below, for a step already under way:
    // with 1 counted here, 2 pass and 3 fail. The five seconds that follow leave room for further
    // attempts to show up.
    const qsizetype posts = bridge.requests("POST", q("/api")).size();
    for (int i = 0; i < 5; ++i) {
        clock.advance(1000);
        processPendingEvents();
    }
    ASSERT_TRUE(waitUntil([&] { return !screen.controller().state().pairing; }));
    EXPECT_TRUE(named(&screen, "bridgePairingCountdown")->isHidden());
    EXPECT_LE(bridge.requests("POST", q("/api")).size(), posts + 1) << "no attempt after the next step";
    // A cancelled pairing must leave no key in the active bridge.
    EXPECT_FALSE(zelvaneActiveBridge().key.has_value());
}

// ---- End to end ------------------------------------------------------------------------------

TEST_F(BridgeScreenTest, FreshInstallPairsFromTheMenuAndLandsHomeWithTheLights)
{
    ZELVANE_REQUIRE_TEST_NETWORK();
    hueSetPimpOnColor(QColor::fromRgba(0xFF00F5F5));
    FakeBridge bridge;
    bridge.addLight(q("1"), {{"name", "Salon"}});
    bridge.addLight(q("2"), {{"name", "Cuisine"}});
    FakeService service;
    service.useAsProgramService();
    // Replaces the discovery address from SetUp with the fake service's own. Its scripted answer
    // wraps the fake bridge's host in a list of one entry, which is how the search comes to find
    // it.
    zelvanePrefs().setString(kHueCloudDiscoveryUrlKey, service.baseUrl() + q("/discovery"));
    service.script("GET", q("/discovery"),
                   {.body = (q(R"([{"id":"x","internalipaddress":")") + bridge.host() + q(R"("}])")).toUtf8()});
    const QString shots = shotsDir();

    {
        // The inner scope destroys this window and its main screen before the second one is built
        // at the end, so the second can start only from what was stored.
        ZelvaneApp app;
        MainScreen *main = showMainScreen(app, {1280, 720});

        main->openBridgeMenu();
        processPendingEvents();
        auto *menu = qobject_cast<BridgeScreen *>(main->pageStack()->currentWidget());
        ASSERT_TRUE(menu) << "page 7 is the bridge menu";
        EXPECT_EQ(menu->objectName(), q("mainPage7"));
        // Waits for the menu's opening check to settle on "no bridge" before the search is
        // started.
        ASSERT_TRUE(waitUntil([&] { return textOf(menu, "bridgeStatusDetail").startsWith(q("Aucun Bridge")); }, 15000));
        EXPECT_EQ(textOf(menu, "bridgeStatusTitle"), q("BRIDGE NON CONNECTÉ"));

        // The search lists the fake.
        named<QAbstractButton>(menu, "bridgeDetectCard")->click();
        // In the wide frame the bridge pages open in the centre's own navigator and not on the
        // window's route stack. The menu is depth 1, and the search or the prompt makes 2.
        ZelvaneNavigator *centre = main->centerNavigator();
        ASSERT_TRUE(waitUntil([&] { return centre->depth() == 2; }));
        QWidget *search = centre->currentPage();
        ASSERT_TRUE(waitUntil([&] { return textOf(search, "bridge-discovery-found") == q("1 BRIDGE DÉTECTÉ"); }, 30000));
        auto *searchFrame = qobject_cast<HueBridgePageScaffold *>(search);
        ASSERT_TRUE(searchFrame);
        EXPECT_FALSE(searchFrame->onRootNavigator());
        EXPECT_FALSE(search->findChild<AppHeader *>()) << "no app header inside the centre";
        EXPECT_TRUE(app.grab().save(QDir(shots).filePath(q("discovery_found_1280x720.png"))));
        named<QAbstractButton>(search, "bridgeDiscoveryMain")->click();

        // The pairing prompt; the user presses the link button while the
        // countdown runs.
        ASSERT_TRUE(waitUntil([&] {
            // The search page was also at depth 2, so the depth alone would be met too early. The
            // page must be another one and hold the confirm button. The old pointer is only
            // compared, never followed, since its page may be gone.
            return centre->depth() == 2 && centre->currentPage() != search &&
                   named(centre->currentPage(), "bridgePairConfirm");
        }));
        EXPECT_TRUE(app.grab().save(QDir(shots).filePath(q("pairing_prompt_1280x720.png"))));
        named<QAbstractButton>(centre->currentPage(), "bridgePairConfirm")->click();
        // The countdown must be running and the prompt closed before the picture is taken. The
        // link button comes after that, because a successful pairing ends the countdown and hides
        // it.
        ASSERT_TRUE(waitUntil([&] { return menu->controller().state().pairingSecondsLeft.has_value(); }, 15000));
        ASSERT_TRUE(waitUntil([&] { return centre->depth() == 1; }));
        EXPECT_FALSE(named(menu, "bridgePairingCountdown")->isHidden());
        EXPECT_TRUE(app.grab().save(QDir(shots).filePath(q("pairing_countdown_1280x720.png"))));
        bridge.pressLinkButton();
        ASSERT_TRUE(waitUntil([&] { return textOf(menu, "bridgeActionTitle") == q("ALLER À L’ACCUEIL"); }, 30000));
        EXPECT_EQ(textOf(menu, "bridgeStatusTitle"), q("HUB PILOTÉ"));
        processPendingEvents();
        EXPECT_TRUE(app.grab().save(QDir(shots).filePath(q("menu_after_pairing_1280x720.png"))));

        // Home with the bridge's lights.
        named<QAbstractButton>(menu, "bridgeActionCard")->click();
        processPendingEvents();
        EXPECT_EQ(main->state().shell.page, main_pages::home);
        MainScreenState &state = main->state();
        // The page changes at once, but the lights come from the bridge later, so they are waited
        // for separately.
        ASSERT_TRUE(waitUntil([&] { return state.lights.size() == 2; }, 30000));
        QStringList names;
        for (const LightItemPtr &light : state.lights)
            names << light->name;
        // Sorted so that the check does not depend on the order in which the bridge's lights were
        // listed.
        names.sort();
        EXPECT_EQ(names, (QStringList{q("Cuisine"), q("Salon")}));

        const qsizetype putsBefore = bridge.requests("PUT", q("/api/*")).size();
        // Sends a real command through the new link. The returned true is not taken as proof: the
        // fake must also have received one more PUT than before.
        const bool sent = runTask(zelvaneLightOperations(state).setHueLightState(state.lights.front(), false));
        EXPECT_TRUE(sent);
        ASSERT_TRUE(waitUntil([&] { return bridge.requests("PUT", q("/api/*")).size() > putsBefore; }));
    }

    // A new main screen on the same store reconnects without pairing.
    const qsizetype pairings = bridge.requests("POST", q("/api")).size();
    ZelvaneApp app;
    MainScreen *main = showMainScreen(app, {420, 860});
    ASSERT_TRUE(waitUntil([&] { return main->state().lights.size() == 2; }, 30000));
    EXPECT_EQ(bridge.requests("POST", q("/api")).size(), pairings);
}

} // namespace
