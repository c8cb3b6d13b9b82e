// The Hub Pro pages through the real bridge menu, by object name, against
// fake bridges (a V2 and a Pro) and a fake account: the info page for each
// set of known hubs, the guide, a backup of the piloted V2 and a restore on
// the piloted Pro, the keyboard, and pictures of each page.
#include "base/program.h"
#include "bridge/bridge_profiles.h"
#include "bridge_menu/bridge_menu_controller.h"
#include "bridge_menu/bridge_menu_screen.h"
#include "bridge_menu/bridge_page_widget.h"
#include "bridge/hue_bridge_discovery.h"
#include "fakes/fake_bridge.h"
#include "fakes/fake_mdns_responder.h"
#include "fakes/fake_service.h"
#include "main/main_screen.h"
#include "main/navigator_widget.h"
#include "main/zelvane_app_widget.h"
#include "migration/bridge_migration.h"
#include "net/hue_bridge_discovery_io.h"
#include "net/hue_http_client.h"
#include "net/network_probe.h"
#include "net/service_client.h"
#include "pimp/pimp_colors.h"
#include "store/credential_protection.h"
#include "store/preference_keys.h"
#include "store/preferences.h"
#include "support/main_screen_window.h"
#include "support/account_fixture.h"
#include "support/manual_clock.h"
#include "support/record_printers.h"
#include "support/zelvane_test.h"
#include "ui_bridge_menu/bridge_screen_support.h"

#include <QAbstractButton>
#include <QApplication>
#include <QCursor>
#include <QDir>
#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QStackedWidget>
#include <QTest>

using ordered_json = nlohmann::ordered_json;

namespace {

// Decodes the literal as UTF-8, so accented French texts and signs such as "·" compare equal to
// what the widgets show.
QString q(const char *text) { return QString::fromUtf8(text); }
const QString kPrefsPath = q("/api/sync/preferences.php");
// Holds the automations as JSON text. A restore writes a backup's auto_settings here, so the tests
// parse this key to see what became of the targets.
const QString kAuto = q("zelvane_auto_settings_v2");

// Pages are told apart by title, not by stack depth: when one page replaces another, as the guide
// does with the info page, the depth stays at 2.
QString pageTitle(ZelvaneNavigator &navigator) { return textOf(navigator.currentPage(), "hueBridgePageTitle"); }

// Fixture with the steps shared by the tests. The order matters: profiles and backups go into the
// preferences first, then showMenu builds the screen that reads them, and only then are pages
// opened and buttons pressed. The helpers are static and keep no state of their own; what they
// share is the global preference store.
class HubProPagesTest : public ZelvaneTest {
protected:
    // The base class sets up first, since prepareProgram writes into the preference store. The
    // pointer is parked at negative coordinates so that no window shown near the origin starts out
    // hovered, which could change the pictures.
    void SetUp() override
    {
        ZelvaneTest::SetUp();
        prepareProgram();
        QCursor::setPos(-100, -100);
    }

    // Kept apart from SetUp because a test that calls becomeAnotherDevice has to run it again: the
    // two addresses are preferences, and a fresh store does not hold them.
    static void prepareProgram()
    {
        zelvaneInstallHttpClient(hueCreateHttpClient({TestPki::instance().ca()}));
        // Both addresses lie in a private range, so a request sent to them cannot end up at a
        // public server.
        zelvanePrefs().setString(kZelvaneServiceBaseKey, q("https://192.168.77.9"));
        zelvanePrefs().setString(kHueCloudDiscoveryUrlKey, q("https://192.168.77.9/discovery"));
        hueDiscoveryIoSettings().mdnsService = fakeMdnsUniqueService();
        // The program is told that the host has no network interface, so results do not depend on
        // the machine that runs the tests.
        zelvaneInstallInterfaceLister([] { return QList<HostInterface>{}; });
    }

    // The saved profile of `bridge`; piloted: also the active bridge.
    static HuePrivateBridgeProfile remember(FakeBridge &bridge, const char *model, bool piloted = false)
    {
        // The user is created on the fake itself, so the saved key is one that this bridge knows.
        // The model comes from the caller and is not read from the fake, so it has to be kept in
        // line with the fake's modelId by hand, as "PRO" is with BSB003.
        const QString key = bridge.addUser();
        const QString id = bridge.bridgeId().toUpper();
        runTask(zelvaneRememberPrivateBridgeProfile(key, id, bridge.host(), q(model)));
        // The menu takes the piloted hub from these four keys, separately from the profile list,
        // so they have to be written before showMenu. Calling this for a second piloted bridge
        // replaces the first.
        if (piloted) {
            zelvanePrefs().setString(q("zelvane_bridge_ip"), bridge.host());
            zelvanePrefs().setString(q("zelvane_bridge_id"), id);
            zelvanePrefs().setString(q("zelvane_bridge_model"), q(model));
            zelvanePrefs().setString(q("zelvane_application_key"), key);
        }
        // The lookup result is dereferenced unchecked. That holds because runTask has already
        // finished the save, and the search uses the same upper-case id.
        return *zelvaneFindPrivateBridgeProfile({.bridgeId = id});
    }

    // A record with something to restore in three places: one ambiance, one PIMP preset and one
    // timer. The timer names two lights, Salon and Garage, so a hub that has only a Salon leaves
    // one target unresolved.
    static ordered_json backupRecord(const char *id, const char *name, const char *model, const char *createdAt)
    {
        // The brace depth decides the JSON type. Two pairs around "name", "Aube" would make an
        // object, and the third makes the array holding it. Empty braces would not give an empty
        // array, hence the array() calls. The auto_settings and pimp_presets values are JSON kept
        // as text inside the record, not nested JSON.
        return {{"id", std::string("bridge_migration_") + id}, {"version", 1}, {"source_bridge_id", id},
                {"source_scope", std::string("id_") + id}, {"source_name", name}, {"source_model", model},
                {"created_at", createdAt}, {"custom_ambiances", {{{"name", "Aube"}}}},
                {"hybrid_ambies", ordered_json::array()},
                {"auto_settings", R"({"autoOnTimers":[{"autoOnEnabled":true,"autoOnLightTargets":["Salon","Garage"]}]})"},
                {"notifications", nullptr}, {"pimp_presets", R"([{"name":"Néon"}])"}, {"disco_favorites", nullptr},
                {"pimp_on_color", nullptr}, {"magic_hue_one_color", nullptr}, {"magic_hue_one_speed", nullptr},
                {"light_names", {"Salon"}}, {"group_names", ordered_json::array()}};
    }
    // Replaces the whole stored list, and keeps the records in the order given. Tests pass older
    // records first on purpose, to see that a page does its own sorting.
    static void keepBackups(std::initializer_list<ordered_json> backups)
    {
        ordered_json list = ordered_json::array();
        for (const ordered_json &backup : backups)
            list.push_back(backup);
        zelvanePrefs().setString(kBridgeMigrationBackupsKey, QString::fromStdString(list.dump()));
    }

    // The embedded menu as the first page of `navigator`, once it has read
    // the piloted bridge.
    static BridgeScreen *showMenu(ZelvaneNavigator &navigator)
    {
        // Only one round of pending events is handled after the menu is shown, so answers from a
        // piloted bridge may still be on their way when this returns. Tests that depend on them
        // wait for the controller's state.
        auto *screen = new BridgeScreen(true, [] {});
        navigator.push(screen);
        navigator.resize(1000, 800);
        // The window has to be really shown: QWidget::isVisible stays false while an ancestor is
        // hidden, and both openInfo and the message checks rely on it.
        navigator.show();
        processPendingEvents();
        return screen;
    }

    // The menu's Hub Pro card, pressed; the page it opens.
    static bool openInfo(BridgeScreen *screen, ZelvaneNavigator &navigator)
    {
        // Visibility is checked by hand because click() also works on a hidden button, and a card
        // that should not be offered would then open its page. The depth of 2 assumes that the
        // menu is the navigator's only page, as showMenu leaves it.
        auto *card = named<QAbstractButton>(screen, "bridgeHubProCard");
        if (!card || !card->isVisible())
            return false;
        card->click();
        return waitUntil([&] { return navigator.depth() == 2 && named(navigator.currentPage(), "hubProInfo"); });
    }

    // The same, once the menu has read the piloted bridge.
    static bool openInfoOnPiloted(BridgeScreen *screen, ZelvaneNavigator &navigator)
    {
        // The short-circuit keeps the card from being pressed before the controller has a bridge
        // address. Use this only when a profile was saved as piloted.
        return waitUntil([&] { return screen->controller().state().bridgeIp.has_value(); }) &&
               openInfo(screen, navigator);
    }

    static void press(ZelvaneNavigator &navigator, const char *name)
    {
        // Searches the current page only, so a button of the same name on a page further down the
        // stack is not pressed by mistake.
        auto *button = named<QAbstractButton>(navigator.currentPage(), name);
        ASSERT_TRUE(button) << name;
        // click() does nothing on a disabled button. Without this check the mistake would only
        // show later, as a page that never comes. A failed ASSERT leaves press() but not the
        // calling test, so callers follow up with an asserted wait.
        ASSERT_TRUE(button->isEnabled()) << name;
        button->click();
    }
    static bool waitForPage(ZelvaneNavigator &navigator, const char *title, int ms = 20000)
    {
        // The limit is in milliseconds. Tests that go through an account sync ask for more than
        // the default.
        return waitUntil([&] { return pageTitle(navigator) == q(title); }, ms);
    }
};

// ---- The info page ---------------------------------------------------------------------

TEST_F(HubProPagesTest, TheInfoPageFollowsTheKnownHubsAndBackups)
{
    ZELVANE_REQUIRE_TEST_NETWORK();
    installManualClock();
    // In these rows the two cards appear when both a Pro and a V2 are known, the restore button
    // needs a backup as well, and the "only Pro" text shows when there is a Pro but no V2. A V2
    // backup without any hub still opens the page, under another title.
    const struct {
        const char *name;
        bool pro, v2, backup;
        const char *title; // empty: no card, no page
        bool cards, restore, onlyPro;
    } cases[] = {
        {"V2 backup only", false, false, true, "SAUVEGARDES DE MIGRATION", false, false, false},
        {"Pro only", true, false, false, "HUB PRO", false, false, true},
        {"Pro, V2 and a backup", true, true, true, "HUB PRO", true, true, false},
        {"Pro and V2 without backup", true, true, false, "HUB PRO", true, false, false},
        {"nothing", false, true, false, "", false, false, false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        // Each case gets a store of its own, so that hubs and backups of the previous row do not
        // count in the next. The row's name makes the suffix: "Pro only" gives ".Pro_only".
        becomeAnotherDevice(prefsPath() + q(".") + q(c.name).replace(q(" "), q("_")));
        prepareProgram();
        installManualClock();
        // Both fakes exist in every case; the program knows only the ones saved with remember
        // below.
        FakeBridge pro({.modelId = q("BSB003")}), v2;
        if (c.pro)
            remember(pro, "PRO");
        if (c.v2)
            remember(v2, "V2");
        // The V1 record is the newer one. The first row must still be Maison and there must be no
        // second row, so the V1 record has to be filtered out and not merely placed last.
        if (c.backup)
            keepBackups({backupRecord("001788FFFE00BB01", "Maison", "V2", "2026-12-01T09:05:00.000Z"),
                         backupRecord("001788FFFE00BB02", "Ancien", "V1", "2026-12-02T09:05:00.000Z")});
        ZelvaneNavigator navigator;
        BridgeScreen *screen = showMenu(navigator);
        auto *card = named<QAbstractButton>(screen, "bridgeHubProCard");
        ASSERT_TRUE(card);
        // The row named "nothing" does have a V2 profile, which alone is no reason for the page.
        // The method is called directly because the card is hidden. runTask can wait for its end,
        // since with no page open there is nothing to close.
        if (!*c.title) {
            EXPECT_FALSE(card->isVisible());
            runTask(screen->showHubProInfo());
            EXPECT_EQ(navigator.depth(), 1) << "no page without a Pro hub or a V2 backup";
            continue;
        }
        EXPECT_EQ(card->accessibleName(), q(c.title));
        // No hub is piloted in this test, so the plain openInfo is used, which does not wait for a
        // bridge address.
        ASSERT_TRUE(openInfo(screen, navigator));
        QWidget *page = navigator.currentPage();
        EXPECT_EQ(pageTitle(navigator), q(c.title));
        EXPECT_EQ(bool(named(page, "hubProSeparate")), c.cards);
        EXPECT_EQ(bool(named(page, "hubProPrepare")), c.cards);
        EXPECT_EQ(bool(named(page, "hubProRestore")), c.restore);
        EXPECT_EQ(bool(named(page, "hubProOnlyPro")), c.onlyPro);
        EXPECT_EQ(bool(named(page, "hubProBackupsHeading")), c.backup);
        if (c.backup) {
            // The comparison stops after the date and leaves the time of day open.
            EXPECT_TRUE(textOf(page, "hubProBackup0").startsWith(q("Maison · 01.12.2026 à ")));
            EXPECT_FALSE(named(page, "hubProBackup1")) << "a V1 backup is not listed";
        }
        EXPECT_TRUE(named(page, "hubProBridges"));
        // MES BRIDGES closes the page and opens the list.
        press(navigator, "hubProBridges");
        ASSERT_TRUE(waitForPage(navigator, "MES BRIDGES"));
        // A depth of 3 would mean that the list was stacked on top of an info page still open.
        EXPECT_EQ(navigator.depth(), 2);
    }
}

TEST_F(HubProPagesTest, TheGuideFollowsThePilotedHub)
{
    ZELVANE_REQUIRE_TEST_NETWORK();
    installManualClock();
    // A piloted V1 gets the backup button too, but disabled. A piloted Pro gets the button to
    // choose a V2 in its place, and the restore button only once a backup exists.
    const struct {
        const char *name;
        const char *piloted; // "PRO", "V2" or "V1"
        bool backup;
        bool backupButton, backupEnabled, chooseV2, restore;
    } cases[] = {
        {"piloted V2", "V2", false, true, true, false, false},
        {"piloted V1", "V1", false, true, false, false, false},
        {"piloted Pro without backup", "PRO", false, false, false, true, false},
        {"piloted Pro with a backup", "PRO", true, false, false, true, true},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        // The trailing "b" keeps the two Pro rows apart: they become ".guidePRO" and ".guidePROb".
        // Without it the second would run on the store of the first.
        becomeAnotherDevice(prefsPath() + q(".guide") + q(c.piloted) + (c.backup ? q("b") : q("")));
        prepareProgram();
        installManualClock();
        FakeBridge pro({.modelId = q("BSB003")}), v2, v1({.modelId = q("BSB001")});
        // The Pro and the V2 are saved in every case, because the info page offers hubProPrepare
        // only when it knows both. The comparisons make exactly one hub the piloted one, and the
        // V1 is saved only when it is that hub.
        remember(pro, "PRO", q(c.piloted) == q("PRO"));
        remember(v2, "V2", q(c.piloted) == q("V2"));
        if (q(c.piloted) == q("V1"))
            remember(v1, "V1", true);
        if (c.backup)
            keepBackups({backupRecord("001788FFFE00BB01", "Maison", "V2", "2026-12-01T09:05:00.000Z")});
        ZelvaneNavigator navigator;
        BridgeScreen *screen = showMenu(navigator);
        ASSERT_TRUE(openInfoOnPiloted(screen, navigator));
        press(navigator, "hubProPrepare");
        ASSERT_TRUE(waitForPage(navigator, "MIGRATION HUB PRO"));
        QWidget *guide = navigator.currentPage();
        EXPECT_EQ(navigator.depth(), 2) << "the info page closed first";
        // The steps are numbered from 0 to 5. The temporary byte array lives until the end of the
        // full expression, so the pointer is valid while named() runs.
        for (int i = 0; i < 6; ++i)
            EXPECT_TRUE(named(guide, QStringLiteral("hubProStep%1").arg(i).toUtf8().constData())) << i;
        EXPECT_TRUE(textOf(guide, "hubProGuidePiloted").startsWith(q("Hub piloté : ")));
        // No case signs in to an account, so the status has to end with the note on local backups.
        EXPECT_TRUE(textOf(guide, "hubProGuideStatus").endsWith(q("Compte non connecté : sauvegarde locale seulement.")));
        auto *backup = named<QAbstractButton>(guide, "hubProBackup");
        EXPECT_EQ(bool(backup), c.backupButton);
        if (backup)
            EXPECT_EQ(backup->isEnabled(), c.backupEnabled);
        EXPECT_EQ(bool(named(guide, "hubProChooseV2")), c.chooseV2);
        EXPECT_EQ(bool(named(guide, "hubProGuideRestore")), c.restore);
    }
}

// ---- Backup ------------------------------------------------------------------------------

TEST_F(HubProPagesTest, BackingUpThePilotedV2FromTheGuide)
{
    ZELVANE_REQUIRE_TEST_NETWORK();
    installManualClock();
    FakeBridge pro({.modelId = q("BSB003")}), v2;
    // The name that the backup has to read from the bridge; it comes back below as light_names.
    v2.addLight(q("1"), {{"name", "Salon"}});
    remember(pro, "PRO");
    const HuePrivateBridgeProfile source = remember(v2, "V2", true);
    ZelvaneNavigator navigator;
    BridgeScreen *screen = showMenu(navigator);
    // The menu's own check of the piloted hub ends first: its status line
    // would otherwise take the place of the backup's when it ends late.
    ASSERT_TRUE(waitUntil([&] { return screen->controller().state().statusText.startsWith(q("Bridge connecté")); }))
        << screen->controller().state().statusText.toStdString();
    ASSERT_TRUE(openInfoOnPiloted(screen, navigator));
    press(navigator, "hubProPrepare");
    ASSERT_TRUE(waitForPage(navigator, "MIGRATION HUB PRO"));
    press(navigator, "hubProBackup");
    ASSERT_TRUE(waitForPage(navigator, "SAUVEGARDE TERMINÉE"));
    // The store holds no custom ambiance, hence the count of 0, and nobody is signed in, hence the
    // sentence asking to connect an account.
    EXPECT_EQ(textOf(navigator.currentPage(), "hubProBackupDoneText"),
              q("Hub V2 · Hub V2\n\n0 ambiance(s) sauvegardée(s).\nLa copie reste sur ce téléphone. Connecte ton compte "
                "pour la protéger en ligne.\n\nCette sauvegarde V2 sera conservée après la restauration sur le Pro."));
    const QList<HueBridgeMigrationBackup> kept = zelvaneLoadBridgeMigrationBackups();
    // This has to be an ASSERT, as the next line indexes the list.
    ASSERT_EQ(kept.size(), 1);
    EXPECT_EQ(kept[0]["light_names"], ordered_json::array({"Salon"}));
    press(navigator, "hubProBackupDoneClose");
    // The guide's button started the backup, so the test holds no task to wait on. The final
    // status text serves as the sign that the flow has ended.
    ASSERT_TRUE(waitUntil([&] { return screen->controller().state().statusText == q("Sauvegarde migration prête"); }));
    EXPECT_EQ(navigator.depth(), 1);

    // A Pro hub is never backed up.
    runTask(screen->_backupCurrentHubForPro(*zelvaneFindPrivateBridgeProfile({.ip = pro.host()})));
    // Still the one V2 backup from above, and no result page: the call for the Pro returned
    // without storing or opening anything.
    EXPECT_EQ(zelvaneLoadBridgeMigrationBackups().size(), 1);
    EXPECT_EQ(navigator.depth(), 1);
}

TEST_F(HubProPagesTest, AFailedPushSaysSoAndKeepsTheBackup)
{
    ZELVANE_REQUIRE_TEST_NETWORK();
    ManualClock &clock = installManualClock();
    FakeBridge v2;
    const HuePrivateBridgeProfile source = remember(v2, "V2", true);
    FakeService service;
    ordered_json account = ordered_json::object();
    serveAccountPreferences(service, account);
    signInTo(service);
    // Only the upload fails. Reading the account preferences still works, so the error comes from
    // the push and not from an earlier step.
    service.script("PUT", kPrefsPath, {.status = 500, .body = "{}"});
    ZelvaneNavigator navigator;
    BridgeScreen *screen = showMenu(navigator);
    // runTask can run this to its end because a failed push opens no page. After a success the
    // flow would stay on the result page until it is closed.
    runTask(screen->_backupCurrentHubForPro(source));
    auto *message = named<QLabel>(screen, "bridgeMenuMessage");
    ASSERT_TRUE(message);
    EXPECT_TRUE(message->isVisible());
    EXPECT_TRUE(message->text().startsWith(q("Sauvegarde impossible : "))) << message->text().toStdString();
    // The text after the fixed prefix describes the error, so it must contain neither the bridge's
    // application key nor the sentinel token.
    EXPECT_FALSE(message->text().contains(source.applicationKey));
    EXPECT_FALSE(message->text().contains(q("tok-SENTINEL")));
    EXPECT_EQ(screen->controller().state().statusText, q("Sauvegarde impossible"));
    // The record has to be stored locally before the push is tried; in the other order a failed
    // push would lose it.
    EXPECT_EQ(zelvaneLoadBridgeMigrationBackups().size(), 1) << "the backup is kept on this device";
    EXPECT_EQ(navigator.depth(), 1) << "no result page";
    // The message goes away by the manual clock, so the four seconds pass without any real
    // waiting.
    clock.advance(4000);
    EXPECT_FALSE(message->isVisible());
}

TEST_F(HubProPagesTest, OneBackupAtATime)
{
    ZELVANE_REQUIRE_TEST_NETWORK();
    installManualClock();
    FakeBridge v2;
    const HuePrivateBridgeProfile source = remember(v2, "V2"); // not piloted: the menu reads nothing there
    // The unanswered request for the lights holds the first backup midway, which gives a fixed
    // moment at which to start the second.
    v2.script("GET", q("/api/") + source.applicationKey + q("/lights"), {.hang = true});
    ZelvaneNavigator navigator;
    BridgeScreen *screen = showMenu(navigator);
    QCoro::Task<> first = screen->_backupCurrentHubForPro(source);
    // Seeing the request arrive at the bridge proves that the first backup has got as far as the
    // hanging read.
    ASSERT_TRUE(waitUntil([&] { return !v2.requests("GET", q("/api/") + source.applicationKey + q("/lights")).isEmpty(); }));
    EXPECT_TRUE(zelvaneBridgeMigrationBusy());
    QCoro::Task<> second = screen->_backupCurrentHubForPro(source);
    EXPECT_TRUE(second.isReady()) << "a second start does nothing";
    // The script is removed before the held request is released, so that a later request is not
    // caught by it again.
    v2.clearScripts();
    v2.releaseHangs();
    ASSERT_TRUE(waitForPage(navigator, "SAUVEGARDE TERMINÉE"));
    press(navigator, "hubProBackupDoneClose");
    ASSERT_TRUE(waitUntil([&] { return first.isReady(); }));
    EXPECT_FALSE(zelvaneBridgeMigrationBusy());
    // The second call must not have read the lights either: one request in all, the one from the
    // first backup.
    EXPECT_EQ(v2.requests("GET", q("/api/") + source.applicationKey + q("/lights")).size(), 1);
}

// ---- Restore -------------------------------------------------------------------------------

TEST_F(HubProPagesTest, RestoringTheOneBackupOnThePilotedPro)
{
    ZELVANE_REQUIRE_TEST_NETWORK();
    installManualClock();
    FakeBridge pro({.modelId = q("BSB003")});
    // Lower case on purpose. The backup names "Salon", so the match has to ignore case, and the
    // restored timer has to carry the Pro's own spelling. There is no Garage here, which leaves
    // one target of the timer unresolved.
    pro.addLight(q("1"), {{"name", "salon"}});
    const HuePrivateBridgeProfile target = remember(pro, "PRO", true);
    keepBackups({backupRecord("001788FFFE00BB01", "Maison", "V2", "2026-12-01T09:05:00.000Z")});
    ZelvaneNavigator navigator;
    BridgeScreen *screen = showMenu(navigator);
    // The menu's own check of the piloted hub ends first: its status line
    // would otherwise take the place of the restore's when it ends late.
    ASSERT_TRUE(waitUntil([&] { return screen->controller().state().statusText.startsWith(q("Bridge connecté")); }))
        << screen->controller().state().statusText.toStdString();
    ASSERT_TRUE(openInfoOnPiloted(screen, navigator));
    press(navigator, "hubProRestore");
    ASSERT_TRUE(waitForPage(navigator, "RESTAURER ZELVANE ?")) << "one candidate: no choice page";
    EXPECT_EQ(textOf(navigator.currentPage(), "hubProConfirmText"),
              q("Source : Maison\nDestination : Hub Pro · Hub Pro\n\nLes réglages Zelvane du V2 seront copiés vers le "
                "Pro. La sauvegarde V2 et les réglages de l’ancien Hub restent conservés. Les cibles introuvables seront "
                "désactivées, jamais exécutées par erreur."));
    press(navigator, "hubProConfirmRestore");
    ASSERT_TRUE(waitForPage(navigator, "RESTAURATION TERMINÉE"));
    // The counts follow from backupRecord: Aube is the ambiance, Néon the PIMP, disco_favorites is
    // null, and auto_settings holds one automation. That automation is also the one disabled,
    // because Garage was not found.
    EXPECT_EQ(textOf(navigator.currentPage(), "hubProRestoreDoneText"),
              q("1 ambiance(s)\n1 PIMP(s)\n0 favori(s) Disco\n1 configuration(s) d’automatisation\n\n1 "
                "automatisation(s) désactivée(s) par sécurité.\nCibles à vérifier : Garage\n\nLa sauvegarde du V2 est "
                "toujours conservée."));
    // Read without waiting: the status is already set while the result page is still open.
    EXPECT_EQ(screen->controller().state().statusText, q("Restauration Zelvane terminée"));
    const ordered_json automation = ordered_json::parse(zelvanePrefs().getString(kAuto)->toStdString());
    // ["Salon","Garage"] has become ["salon"]: the found target takes the Pro's spelling and the
    // missing one is dropped.
    EXPECT_EQ(automation["autoOnTimers"][0]["autoOnLightTargets"].dump(), R"(["salon"])");
    // One missing target is enough to switch the timer off; it does not go on running for the
    // lights that were found.
    EXPECT_EQ(automation["autoOnTimers"][0]["autoOnEnabled"], false);
    press(navigator, "hubProRestoreDoneClose");
    ASSERT_TRUE(waitUntil([&] { return navigator.depth() == 1; }));
}

TEST_F(HubProPagesTest, LeavingTheChoiceOrCancellingWritesNothing)
{
    ZELVANE_REQUIRE_TEST_NETWORK();
    installManualClock();
    FakeBridge pro({.modelId = q("BSB003")});
    const HuePrivateBridgeProfile target = remember(pro, "PRO", true);
    // Three models, two candidates: a record with an empty model counts as one, a PRO record does
    // not. Maison is stored first but is older than Chalet, so the choice page has to sort by date
    // for Chalet to come first.
    keepBackups({backupRecord("001788FFFE00BB01", "Maison", "V2", "2026-12-01T09:05:00.000Z"),
                 backupRecord("001788FFFE00BB02", "Chalet", "", "2026-12-03T09:05:00.000Z"),
                 backupRecord("001788FFFE00BB03", "Pro", "PRO", "2026-12-04T09:05:00.000Z")});
    // What a restore writes.
    auto written = [&] {
        // Each key becomes a "key=value" line, with "?" for a missing one, so a key that is added
        // or removed shows up as well as a changed value. The profile list is left out, so a
        // change to it does not count as a write of the restore.
        QStringList values;
        for (const QString &key : zelvaneSyncedPreferenceKeys())
            if (key != q("zelvane_bridge_profiles_v1"))
                values << key + q("=") + zelvanePrefs().getString(key).value_or(q("?"));
        values << q("previous=") + zelvanePrefs().getString(kBridgeMigrationPreviousKey).value_or(q("?"));
        return values;
    };
    // Taken before the menu exists, so the comparison also covers what showing the menu writes.
    const QStringList before = written();
    ZelvaneNavigator navigator;
    BridgeScreen *screen = showMenu(navigator);
    // The first two buttons leave from the choice page. The third is on the confirmation page, so
    // that round picks a candidate first.
    for (const char *leave : {"close-bridge-list", "retourButton", "hubProConfirmCancel"}) {
        SCOPED_TRACE(leave);
        // The task is held and not passed to runTask, because it only ends after the button
        // presses that this test makes further down.
        QCoro::Task<> flow = screen->_restoreZelvaneOnPro(target);
        ASSERT_TRUE(waitForPage(navigator, "CHOISIR LA SAUVEGARDE V2"));
        QWidget *choice = navigator.currentPage();
        EXPECT_TRUE(named(choice, "hubProCandidate0"));
        EXPECT_TRUE(named(choice, "hubProCandidate1"));
        EXPECT_FALSE(named(choice, "hubProCandidate2")) << "a Pro backup is no candidate";
        EXPECT_EQ(named<QAbstractButton>(choice, "hubProCandidate0")->accessibleName(), q("Chalet")) << "newest first";
        if (q(leave) == q("hubProConfirmCancel")) {
            press(navigator, "hubProCandidate1");
            ASSERT_TRUE(waitForPage(navigator, "RESTAURER ZELVANE ?"));
            EXPECT_TRUE(textOf(navigator.currentPage(), "hubProConfirmText").startsWith(q("Source : Maison\n")));
        }
        press(navigator, leave);
        // Wait for the end of the flow, not just for the page to go: the next round starts another
        // restore.
        ASSERT_TRUE(waitUntil([&] { return flow.isReady(); }));
        EXPECT_EQ(navigator.depth(), 1);
        EXPECT_EQ(written(), before);
    }
}

TEST_F(HubProPagesTest, AStoppedProGivesAMessageAndNothingIsWritten)
{
    ZELVANE_REQUIRE_TEST_NETWORK();
    ManualClock &clock = installManualClock();
    FakeBridge pro({.modelId = q("BSB003")});
    const HuePrivateBridgeProfile target = remember(pro, "PRO", true);
    keepBackups({backupRecord("001788FFFE00BB01", "Maison", "V2", "2026-12-01T09:05:00.000Z")});
    // A known value to start from, different from the one in the backup. Together with the missing
    // ambiance key it makes even a partial restore visible.
    zelvanePrefs().setString(kAuto, q(R"({"autoOnTimers":[]})"));
    ZelvaneNavigator navigator;
    BridgeScreen *screen = showMenu(navigator);
    // The menu's own check of the piloted hub ends first: its status line
    // would otherwise take the place of the restore's when it ends late.
    ASSERT_TRUE(waitUntil([&] { return screen->controller().state().statusText.startsWith(q("Bridge connecté")); }))
        << screen->controller().state().statusText.toStdString();
    // Set only now, because the menu's own check needs an answering hub. From here on the Pro
    // drops every request.
    pro.script("*", q("/*"), {.drop = true});
    QCoro::Task<> flow = screen->_restoreZelvaneOnPro(target);
    // The confirmation still opens with the hub gone; the failure is reported after the restore is
    // confirmed.
    ASSERT_TRUE(waitForPage(navigator, "RESTAURER ZELVANE ?"));
    press(navigator, "hubProConfirmRestore");
    auto *message = named<QLabel>(screen, "bridgeMenuMessage");
    ASSERT_TRUE(waitUntil([&] { return flow.isReady(); }, 30000));
    EXPECT_TRUE(message->isVisible());
    EXPECT_EQ(message->text(), q("Restauration impossible : le Hub Pro ne répond pas. Vérifie qu’il est allumé et relié "
                                 "au même réseau, puis réessaie."));
    EXPECT_EQ(screen->controller().state().statusText, q("Restauration impossible"));
    EXPECT_EQ(zelvanePrefs().getString(kAuto), q(R"({"autoOnTimers":[]})"));
    EXPECT_FALSE(zelvanePrefs().contains(q("zelvane_custom_ambiances_v1")));
    clock.advance(4000);
}

TEST_F(HubProPagesTest, ABackupOfDeviceAIsRestoredOnDeviceBAfterTheSync)
{
    ZELVANE_REQUIRE_TEST_NETWORK();
    installManualClock();
    FakeBridge v2, pro({.modelId = q("BSB003")});
    // The same light name in different case on the two hubs, so that the target can be found on
    // the Pro and takes its spelling, "SALON".
    v2.addLight(q("1"), {{"name", "Salon"}});
    pro.addLight(q("1"), {{"name", "SALON"}});
    FakeService service;
    ordered_json account = ordered_json::object();
    // Both devices use this one service and account object, which is the only way from A's store
    // to B's.
    serveAccountPreferences(service, account);

    // Device A: its V2 backed up, pushed to the account.
    const HuePrivateBridgeProfile source = remember(v2, "V2", true);
    signInTo(service);
    zelvanePrefs().setString(kAuto, q(R"({"autoOnTimers":[{"autoOnEnabled":true,"autoOnLightTargets":["Salon"]}]})"));
    runTask(zelvaneCreateBridgeMigrationBackup(source));
    // The upload is part of the backup task: the account has the record as soon as the task ends.
    // Otherwise device B would have nothing to fetch.
    ASSERT_TRUE(account.contains("zelvane_bridge_migration_backups_v1"));

    // Device B: a fresh store, its own Pro, signed in to the same account.
    becomeAnotherDevice(prefsPath() + q(".device-b"));
    prepareProgram();
    installManualClock();
    signInTo(service);
    const HuePrivateBridgeProfile target = remember(pro, "PRO", true);
    // Shows that the new store starts without backups, so a record found later can only have come
    // through the account.
    ASSERT_TRUE(zelvaneLoadBridgeMigrationBackups().isEmpty());

    ZelvaneNavigator navigator;
    BridgeScreen *screen = showMenu(navigator);
    QCoro::Task<> flow = screen->_restoreZelvaneOnPro(target);
    ASSERT_TRUE(waitForPage(navigator, "RESTAURER ZELVANE ?", 30000)) << "the sync brought device A's backup";
    press(navigator, "hubProConfirmRestore");
    ASSERT_TRUE(waitForPage(navigator, "RESTAURATION TERMINÉE", 30000));
    // The timer's single target was found, so the text confirms this and has no list of targets to
    // check.
    EXPECT_TRUE(textOf(navigator.currentPage(), "hubProRestoreDoneText").contains(q("Toutes les cibles nommées ont été retrouvées.")));
    EXPECT_FALSE(textOf(navigator.currentPage(), "hubProRestoreDoneText").contains(q("Cibles à vérifier")));
    const ordered_json automation = ordered_json::parse(zelvanePrefs().getString(kAuto)->toStdString());
    EXPECT_EQ(automation["autoOnTimers"][0]["autoOnLightTargets"].dump(), R"(["SALON"])");
    press(navigator, "hubProRestoreDoneClose");
    ASSERT_TRUE(waitUntil([&] { return flow.isReady(); }));
}

// ---- Keyboard and pictures ---------------------------------------------------------------

TEST_F(HubProPagesTest, TabAndEnterReachEveryButtonAndEscapeCloses)
{
    ZELVANE_REQUIRE_TEST_NETWORK();
    installManualClock();
    FakeBridge pro({.modelId = q("BSB003")}), v2;
    // A piloted Pro, a known V2 and a backup together make the page show all of its cards,
    // including the restore one.
    remember(pro, "PRO", true);
    remember(v2, "V2");
    keepBackups({backupRecord("001788FFFE00BB01", "Maison", "V2", "2026-12-01T09:05:00.000Z")});
    ZelvaneNavigator navigator;
    BridgeScreen *screen = showMenu(navigator);
    // Qt reports a focus widget only while the application has an active window, and the Tab loop
    // below depends on it.
    navigator.activateWindow();
    ASSERT_TRUE(openInfo(screen, navigator));
    QWidget *page = navigator.currentPage();
    processPendingEvents();

    // Every control of the page is in the Tab chain.
    QSet<QWidget *> reached;
    // Tab starts from the first card. Twenty presses are more than the controls looked for, and
    // the chain wraps around, so the place of the back button in it does not matter.
    QWidget *start = page->findChild<QWidget *>(q("hubProSeparate"));
    start->setFocus();
    for (int i = 0; i < 20; ++i) {
        reached.insert(QApplication::focusWidget());
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    }
    for (const char *name : {"hubProSeparate", "hubProPrepare", "hubProRestore", "hubProBridges", "retourButton"})
        EXPECT_TRUE(reached.contains(named(page, name))) << name;

    // Enter runs a focused card.
    named(page, "hubProPrepare")->setFocus();
    QTest::keyClick(named(page, "hubProPrepare"), Qt::Key_Return);
    ASSERT_TRUE(waitForPage(navigator, "MIGRATION HUB PRO"));
    // Escape closes the page.
    QTest::keyClick(navigator.currentPage(), Qt::Key_Escape);
    // Back at the menu directly: the info page closed when the guide opened, so there is none left
    // beneath it.
    ASSERT_TRUE(waitUntil([&] { return navigator.depth() == 1; }));
}

TEST_F(HubProPagesTest, PicturesOfEachPage)
{
    ZELVANE_REQUIRE_TEST_NETWORK();
    installManualClock();
    // A fixed opaque colour keeps the pictures the same from run to run.
    hueSetPimpOnColor(QColor::fromRgba(0xFF00F5F5));
    FakeBridge pro({.modelId = q("BSB003")}), v2;
    pro.addLight(q("1"), {{"name", "Salon"}});
    const HuePrivateBridgeProfile target = remember(pro, "PRO", true);
    remember(v2, "V2");
    // The very long name shows how the pages lay out text that does not fit. It belongs to the
    // newest record, so it is also candidate 0, the one restored below.
    keepBackups({backupRecord("001788FFFE00BB01", "Maison", "V2", "2026-12-01T09:05:00.000Z"),
                 backupRecord("001788FFFE00BB02", "Chalet de montagne avec un nom très long pour voir", "V2",
                               "2026-12-03T09:05:00.000Z")});
    const QString dir = shotsDir();
    // Two wide windows and one narrow one; the limit used below is a width of 1000.
    for (QSize size : {QSize(1280, 720), QSize(1459, 820), QSize(420, 860)}) {
        SCOPED_TRACE(size.width());
        ZelvaneApp app;
        MainScreen *main = showMainScreen(app, size);
        main->openBridgeMenu();
        processPendingEvents();
        const bool wide = size.width() > 1000;
        // In a wide window the menu sits in the main screen's page stack and its pages open in the
        // centre navigator. In a narrow one the menu is itself a page of the app's navigator. The
        // cast gives null if the layout is not the expected one.
        auto *menu = wide ? qobject_cast<BridgeScreen *>(main->pageStack()->currentWidget())
                          : qobject_cast<BridgeScreen *>(app.navigator()->currentPage());
        ASSERT_TRUE(menu);
        ZelvaneNavigator *navigator = wide ? main->centerNavigator() : app.navigator();
        auto shot = [&](const char *name) {
            processPendingEvents();
            // Grabs the whole app, not just the page, into names such as hubpro_info_1280x720.png.
            EXPECT_TRUE(app.grab().save(QDir(dir).filePath(
                QStringLiteral("hubpro_%1_%2x%3.png").arg(q(name)).arg(size.width()).arg(size.height()))));
        };
        // The end of a long page, scrolled into view.
        auto shotEnd = [&](const char *name, const char *last) {
            QWidget *page = navigator->currentPage();
            auto *scroll = named<QScrollArea>(page, "hueBridgeActionScroll");
            // The ASSERT only leaves the lambda; the size's run goes on without this picture.
            ASSERT_TRUE(scroll && named(page, last));
            scroll->ensureWidgetVisible(named(page, last));
            shot(name);
        };
        // The depth before any page is opened depends on the layout, as the narrow one already
        // holds the menu, so the final check compares with this value and not with 1.
        const int base = navigator->depth();
        QCoro::Task<> info = menu->showHubProInfo();
        ASSERT_TRUE(waitForPage(*navigator, "HUB PRO"));
        shot("info");
        shotEnd("info_end", "hubProBridges");
        press(*navigator, "hubProPrepare");
        ASSERT_TRUE(waitForPage(*navigator, "MIGRATION HUB PRO"));
        shot("guide");
        shotEnd("guide_end", "hubProGuideRestore");
        named<QAbstractButton>(navigator->currentPage(), "close-bridge-list")->click();
        // The task of the info page also covers the guide opened from it, and ends once that is
        // closed.
        ASSERT_TRUE(waitUntil([&] { return info.isReady(); }));
        // Two V2 backups are stored, so the choice page comes before the confirmation.
        QCoro::Task<> restore = menu->_restoreZelvaneOnPro(target);
        ASSERT_TRUE(waitForPage(*navigator, "CHOISIR LA SAUVEGARDE V2"));
        shot("choice");
        press(*navigator, "hubProCandidate0");
        ASSERT_TRUE(waitForPage(*navigator, "RESTAURER ZELVANE ?"));
        shot("confirm");
        // The restore really runs for each size on the same store, so the later sizes start from
        // preferences that were already restored once.
        press(*navigator, "hubProConfirmRestore");
        ASSERT_TRUE(waitForPage(*navigator, "RESTAURATION TERMINÉE"));
        shot("done");
        press(*navigator, "hubProRestoreDoneClose");
        ASSERT_TRUE(waitUntil([&] { return restore.isReady(); }));
        EXPECT_EQ(navigator->depth(), base);
    }
}

} // namespace
