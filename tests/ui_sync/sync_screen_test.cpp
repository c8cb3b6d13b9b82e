// "SYNCHRONISATION" through the real window, embedded as page 9 or pushed,
// against the fake service on the manual clock: what starts on opening, the
// verification, a cancel while the service holds the answer, the time
// limits, the browser link with a recording opener, leaving while a request
// is held, RELANCER while busy, the keys, and pictures of each state
// (ZELVANE_SHOTS_DIR, else test-output/).
#include "base/method_channel.h"
#include "base/url_opener.h"
#include "fakes/fake_account.h"
#include "fakes/fake_service.h"
#include "main/app_theme.h"
#include "main/bottom_nav_widget.h"
#include "main/drawer_menu_widget.h"
#include "main/main_routes.h"
#include "main_state/main_screen_state.h"
#include "store/preference_keys.h"
#include "store/preferences.h"
#include "support/main_screen_window.h"
#include "support/manual_clock.h"
#include "support/picture_checks.h"
#include "support/record_printers.h"
#include "support/zelvane_test.h"
#include "sync/account_sync.h"
#include "sync/preference_sync.h"
#include "sync_screens/fixed_backups_panel.h"
#include "sync_screens/sync_screen.h"
#include "widgets/lamp_action_widget.h"
#include "widgets/neon_action_widget.h"
#include "widgets/zelvane_text_widget.h"

#include <QAbstractButton>
#include <QApplication>
#include <QDir>
#include <QPointer>
#include <QTest>
#include <QTimer>
#include <QUrl>

namespace {

QString q(const char *text) { return QString::fromUtf8(text); }

const QString kProfilePath = q("/api/sync/profile.php");
const QString kStartPath = q("/api/sync/device/start.php");
const QString kPollPath = q("/api/sync/device/poll.php");
const QString kPendingPath = q("/api/sync/device/pending.php");
const QString kDashboardPath = q("/api/sync/dashboard.php");
const QString kFixedPath = q("/api/sync/backups/fixed.php");
const QString kLinkPage = q("https://www.zelvane.com/l?c=AB12");

const QString kVerifying = q("Vérification du compte auprès du serveur…");
const QString kCancelled = q("Opération annulée. Tu peux relancer.");
const QString kTimedOut = q("Le délai est dépassé. Vérifie Internet puis relance.");
const QString kNoBrowser = q("Impossible d’ouvrir le navigateur. Relance la connexion.");
const QString kCode = q("Code AB12 — termine la connexion dans le navigateur.");

FakeResponse profile(const char *name, const char *email)
{
    return {.body = QByteArray(R"({"display_name":")") + name + R"(","email":")" + email + R"("})"};
}

// What the host's URL opener does in a test.
enum class Opener { opens, refuses, missing };

class SyncScreenTest : public ZelvaneTest {
protected:
    void SetUp() override
    {
        ZelvaneTest::SetUp();
        ASSERT_TRUE(zelvaneInstallAppFonts());
        clock = &installManualClock();
        QCursor::setPos(-100, -100);
        // The host's opener, recording every address it is given.
        zelvaneSetMethodChannelTransport(
            [this](const QString &channel, const QString &method, const QVariant &arguments) -> QCoro::Task<QVariant> {
                if (channel != kUrlOpenerChannel || method != QLatin1String("openUrl"))
                    co_return QVariant();
                opened << arguments.toString();
                if (opener == Opener::missing)
                    throw MethodChannelException(q("UNAVAILABLE"), q("no opener"));
                co_return QVariant(opener == Opener::opens);
            });
    }
    void TearDown() override
    {
        app.reset();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        // A synchronisation the test held lets the program's sync go.
        if (auto &running = zelvanePreferenceSync().running)
            running->complete(true);
        if (service)
            service->releaseHangs();
        processPendingEvents();
        account.reset();
        service.reset();
        ZelvaneTest::TearDown();
    }

    // The service with an account, its profile and no fixed backups; this
    // device signed in when `signedIn`.
    void serve(bool signedIn, FakeResponse profileAnswer = profile("Zoé Martin", "zoe@example.org"))
    {
        service = std::make_unique<FakeService>();
        account = std::make_unique<FakeAccount>(*service);
        service->script("GET", kProfilePath, profileAnswer);
        service->script("GET", kFixedPath, {.body = R"({"backups":[]})"});
        service->script("POST", kStartPath,
                        {.body = QByteArray(R"({"code":"AB12","verification_url":")") + kLinkPage.toUtf8()
                                 + R"(","poll_secret":"poll-SENTINEL"})"});
        service->script("POST", kPollPath, {.body = R"({"access_token":"tok-SENTINEL-2","display_name":"Zoé"})"});
        if (signedIn) {
            ASSERT_TRUE(fakeAccountSignIn(*service));
        } else {
            zelvanePrefs().remove(zelvane_keys::kSyncToken);
            zelvanePrefs().remove(kZelvaneLastSyncKey);
            service->useAsProgramService();
        }
    }

    // Page 9 of the main screen, in the real window.
    ZelvaneSyncScreen *openPage(QSize size)
    {
        app = std::make_unique<ZelvaneApp>();
        showMainScreen(*app, size, main_pages::accountSync);
        processPendingEvents();
        for (ZelvaneSyncScreen *s : app->findChildren<ZelvaneSyncScreen *>())
            if (s->isVisible())
                return s;
        return nullptr;
    }
    // The screen pushed full screen over the main screen, as the drawer does;
    // `beforePush` runs once the main screen is shown.
    ZelvaneSyncScreen *openPushed(QSize size, const std::function<void()> &beforePush = {})
    {
        app = std::make_unique<ZelvaneApp>();
        showMainScreen(*app, size);
        if (beforePush)
            beforePush();
        auto *screen = qobject_cast<ZelvaneSyncScreen *>(zelvaneSyncScreen({}));
        if (!screen)
            return nullptr;
        app->navigator()->push(screen);
        processPendingEvents();
        return screen;
    }

    template <typename T = QWidget> T *find(const char *name) const
    {
        return screen ? screen->findChild<T *>(q(name)) : nullptr;
    }
    bool shown(const char *name) const
    {
        QWidget *widget = find(name);
        return widget && widget->isVisible();
    }
    QString text(const char *name) const
    {
        auto *label = find<ZelvaneText>(name);
        return label ? label->sourceText() : q("<missing>");
    }
    QString message() const { return shown("sync-message") ? text("sync-message") : QString(); }
    void click(const char *name)
    {
        auto *button = find<QAbstractButton>(name);
        ASSERT_NE(button, nullptr) << name;
        ASSERT_TRUE(button->isVisible() && button->isEnabled()) << name;
        button->click();
    }
    bool settle(int ms = 20000)
    {
        const bool done = waitUntil([&] { return !screen || !screen->state().busy; }, ms);
        processPendingEvents();
        return done;
    }
    // No synchronisation of the program runs (those it starts on its own
    // when the main screen opens have ended).
    static bool noSyncRunning()
    {
        const auto &running = zelvanePreferenceSync().running;
        return !running || running->isReady();
    }
    qsizetype count(const char *method, const QString &path) const { return service->requests(method, path).size(); }
    void shot(const QString &file)
    {
        processPendingEvents();
        const QImage image = expectPicture(app.get(), {});
        EXPECT_TRUE(image.save(QDir(zelvanePictureDir()).filePath(file))) << file.toStdString();
    }

    ManualClock *clock = nullptr;
    std::unique_ptr<ZelvaneApp> app;
    std::unique_ptr<FakeService> service;
    std::unique_ptr<FakeAccount> account;
    QPointer<ZelvaneSyncScreen> screen;
    QStringList opened;
    Opener opener = Opener::opens;
};

// Without a token nothing is asked: no request, no RELANCER, no sync button,
// no backups; embedded and pushed alike.
TEST_F(SyncScreenTest, WithoutATokenNothingStarts)
{
    ZELVANE_REQUIRE_TEST_NETWORK();
    const struct {
        const char *name;
        bool pushed;
        QSize size;
    } cases[] = {{"page 9", false, {1280, 720}}, {"pushed", true, {420, 860}}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        serve(false);
        screen = c.pushed ? openPushed(c.size) : openPage(c.size);
        ASSERT_NE(screen, nullptr);
        EXPECT_EQ(screen->embedded(), !c.pushed);
        clock->advance(1000);
        processPendingEvents();
        EXPECT_TRUE(service->log().isEmpty());
        EXPECT_FALSE(screen->state().busy);
        EXPECT_EQ(text("sync-account-title"), q("Compte Zelvane à connecter"));
        EXPECT_EQ(text("sync-account-subtitle"), q("Jamais synchronisé"));
        EXPECT_EQ(find<ZelvaneStyledButton>("sync-link-button")->label(), q("CONNECTER GOOGLE OU APPLE"));
        for (const char *absent : {"retry-sync-operation", "cancel-sync-operation", "sync-now-button", "sync-now-note",
                                   "HueFixedBackupsPanel", "sync-progress", "sync-message", "verified-account-details"})
            EXPECT_FALSE(shown(absent)) << absent;
        EXPECT_EQ(screen->findChild<QWidget *>(q("appHeader")) != nullptr, c.pushed);
        EXPECT_TRUE(screen->findChildren<HueBottomNav *>().isEmpty()) << "no bottom bar";
        if (c.pushed) {
            // The header's menu opens the drawer over the screen.
            click("appHeaderMenuButton");
            processPendingEvents();
            auto *drawer = screen->findChild<ZelvaneDrawerOverlay *>();
            ASSERT_NE(drawer, nullptr);
            EXPECT_TRUE(drawer->isOpen());
            drawer->closeDrawer();
            processPendingEvents();
        }
        shot(q("sync_not_linked_%1.png").arg(c.size.width()));
        app.reset();
        processPendingEvents();
    }
}

// With a token the verification starts when the screen is first shown: the
// busy text, then the account; what the profile holds decides the details
// and whether a name is stored.
TEST_F(SyncScreenTest, WithATokenTheAccountIsVerified)
{
    ZELVANE_REQUIRE_TEST_NETWORK();
    const struct {
        const char *name;
        FakeResponse profile;
        QString details;
        std::optional<QString> storedName;
    } cases[] = {
        {"name and address", profile(" Zoé Martin ", " zoe@example.org "), q("Zoé Martin — zoe@example.org"), q("Zoé Martin")},
        {"address only", profile("", "zoe@example.org"), q("zoe@example.org"), std::nullopt},
        {"empty profile", profile(" ", ""), q("Compte reconnu, nom et adresse absents du profil."), std::nullopt},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        serve(true, c.profile);
        zelvanePrefs().remove(kZelvaneAccountNameKey);
        zelvanePrefs().setString(kZelvaneLastSyncKey, q(""));
        // Every profile request is held (the main screen may ask too).
        FakeResponse held = c.profile;
        held.hang = true;
        service->script("GET", kProfilePath, held);
        screen = openPage({1280, 720});
        ASSERT_NE(screen, nullptr);
        ASSERT_TRUE(waitUntil([&] { return service->hangingCount() >= 1; }, 15000));
        processPendingEvents();
        EXPECT_TRUE(screen->state().busy);
        EXPECT_EQ(message(), kVerifying);
        EXPECT_EQ(text("sync-account-title"), q("Connexion au compte à vérifier"));
        EXPECT_EQ(text("sync-account-subtitle"), q("Dernière synchronisation : Jamais synchronisé")) << "stored, empty";
        EXPECT_EQ(find<ZelvaneStyledButton>("sync-link-button")->label(), q("RECONNECTER GOOGLE OU APPLE"));
        EXPECT_FALSE(find("sync-link-button")->isEnabled());
        EXPECT_FALSE(find("sync-association-button")->isEnabled());
        EXPECT_FALSE(find<ZelvaneNeonAction>("sync-now-button")->isEnabled());
        for (const char *part : {"cancel-sync-operation", "retry-sync-operation", "sync-progress", "sync-now-button",
                                 "HueFixedBackupsPanel"})
            EXPECT_TRUE(shown(part)) << part;
        if (c.storedName)
            shot(q("sync_verifying_1280.png"));

        service->script("GET", kProfilePath, c.profile);
        service->releaseHangs();
        ASSERT_TRUE(settle());
        EXPECT_EQ(text("sync-account-title"), q("Compte Zelvane connecté"));
        EXPECT_EQ(text("verified-account-details"), c.details);
        EXPECT_TRUE(shown("verified-account-details"));
        EXPECT_EQ(message(), QString());
        EXPECT_FALSE(shown("cancel-sync-operation"));
        EXPECT_FALSE(shown("sync-progress"));
        EXPECT_TRUE(shown("retry-sync-operation"));
        EXPECT_TRUE(find<ZelvaneNeonAction>("sync-now-button")->isEnabled());
        EXPECT_EQ(zelvanePrefs().getString(kZelvaneAccountNameKey), c.storedName);
        if (c.storedName)
            shot(q("sync_verified_1280.png"));

        // RELANCER verifies again.
        const qsizetype asked = count("GET", kProfilePath);
        click("retry-sync-operation");
        ASSERT_TRUE(settle());
        EXPECT_EQ(count("GET", kProfilePath), asked + 1);
        EXPECT_EQ(text("verified-account-details"), c.details);
        app.reset();
        processPendingEvents();
    }
}

// ANNULER while the service holds the synchronisation: the message at
// once, the request closed, and the end of the interrupted synchronisation
// changes nothing.
TEST_F(SyncScreenTest, CancelDuringAHeldSynchronisation)
{
    ZELVANE_REQUIRE_TEST_NETWORK();
    serve(true);
    screen = openPage({1280, 720});
    ASSERT_NE(screen, nullptr);
    ASSERT_TRUE(settle());
    ASSERT_TRUE(screen->state().verified);
    ASSERT_TRUE(waitUntil(noSyncRunning, 15000));

    service->scriptOnce("GET", FakeAccount::kPreferencesPath, {.hang = true});
    find<ZelvaneNeonAction>("sync-now-button")->click();
    EXPECT_EQ(message(), q("Synchronisation…"));
    ASSERT_TRUE(waitUntil([&] { return service->hangingCount() == 1; }, 15000));

    click("cancel-sync-operation");
    EXPECT_EQ(message(), kCancelled) << "at once";
    EXPECT_FALSE(screen->state().busy);
    EXPECT_FALSE(shown("sync-progress"));
    EXPECT_FALSE(shown("cancel-sync-operation"));
    EXPECT_TRUE(shown("retry-sync-operation"));
    ASSERT_TRUE(waitUntil([&] { return service->hangingCount() == 0; }, 15000)) << "the connection is closed";

    // The held answer, and time, come too late.
    service->releaseHangs();
    clock->advance(100'000);
    processPendingEvents();
    EXPECT_EQ(message(), kCancelled);
    EXPECT_FALSE(screen->state().busy);
    EXPECT_FALSE(zelvanePrefs().getString(kZelvaneLastSyncKey).has_value()) << "no synchronisation ended";
    EXPECT_TRUE(account->puts().isEmpty());
    shot(q("sync_cancelled_1280.png"));

    // Started again, it runs to its end.
    click("retry-sync-operation");
    ASSERT_TRUE(settle());
    EXPECT_TRUE(message().endsWith(q(". Relance Zelvane pour tout actualiser."))) << message().toStdString();
    EXPECT_TRUE(zelvanePrefs().getString(kZelvaneLastSyncKey).has_value());
    EXPECT_TRUE(text("sync-account-subtitle").startsWith(q("Dernière synchronisation : ")));
}

// Each action has its time limit: 90 s, 600 s for the browser link.
TEST_F(SyncScreenTest, AnActionPastItsTimeLimitSaysSo)
{
    ZELVANE_REQUIRE_TEST_NETWORK();
    const struct {
        const char *name;
        const char *button;
        int64_t limitMs;
        bool link;
    } cases[] = {
        // Another synchronisation holds the turn.
        {"synchronisation", "sync-now-button", 90'000, false},
        // The sign-in in the browser does not end.
        {"link", "sync-link-button", 600'000, true},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        serve(true);
        service->script("POST", kPollPath, {.status = 202, .body = "{}"});
        // The start answers 2 s later: the polling's own deadline comes
        // after the operation's.
        service->script("POST", kStartPath,
                        {.body = QByteArray(R"({"code":"AB12","verification_url":")") + kLinkPage.toUtf8()
                                 + R"(","poll_secret":"p"})",
                         .delayMs = 2000});
        screen = openPage({1280, 720});
        ASSERT_NE(screen, nullptr);
        ASSERT_TRUE(settle());
        ASSERT_TRUE(waitUntil(noSyncRunning, 15000));
        zelvanePreferenceSync().running = SharedResult<bool>();
        opened.clear();
        click(c.button);
        int64_t elapsed = 0;
        if (c.link) {
            ASSERT_TRUE(waitUntil([&] { return count("POST", kStartPath) == 1; }, 15000));
            clock->advance(2000);
            elapsed = 2000;
            ASSERT_TRUE(waitUntil([&] { return message() == kCode; }, 15000)) << message().toStdString();
            EXPECT_EQ(opened, QStringList{kLinkPage});
        } else {
            ASSERT_TRUE(waitUntil([&] { return screen->state().verified; }, 15000)) << "verified, then waiting";
        }
        // Time moves on by seconds; a poll on its way is let through first.
        for (; elapsed + 1000 < c.limitMs; elapsed += 1000) {
            if (c.link && clock->sleepers() == 0)
                waitUntil([&] { return clock->sleepers() > 0; }, 5000);
            clock->advance(1000);
        }
        processPendingEvents();
        EXPECT_TRUE(screen->state().busy) << "1 s before the limit";
        EXPECT_EQ(message(), c.link ? kCode : q("Synchronisation…"));
        clock->advance(1000);
        ASSERT_TRUE(settle());
        EXPECT_EQ(message(), kTimedOut);
        EXPECT_FALSE(shown("cancel-sync-operation"));
        if (!c.link)
            shot(q("sync_timed_out_1280.png"));
        zelvanePreferenceSync().running->complete(true);
        processPendingEvents();
        app.reset();
        processPendingEvents();
    }
}

// The link through the browser: the code, the sign-in page sent to the
// recording opener, the polling until the grant, then the verification. No
// secret or token shows anywhere.
TEST_F(SyncScreenTest, TheBrowserLinkEndsVerified)
{
    ZELVANE_REQUIRE_TEST_NETWORK();
    serve(false);
    service->scriptOnce("POST", kPollPath, {.status = 202, .body = "{}"});
    screen = openPage({1459, 900});
    ASSERT_NE(screen, nullptr);
    click("sync-link-button");
    EXPECT_EQ(message(), q("Préparation de la connexion…"));
    ASSERT_TRUE(waitUntil([&] { return message() == kCode; }, 15000));
    ASSERT_TRUE(waitUntil([&] { return !opened.isEmpty(); }, 15000));
    EXPECT_EQ(opened, QStringList{kLinkPage});
    EXPECT_TRUE(screen->state().busy);
    shot(q("sync_link_code_1459.png"));

    // The polling: pending once, then the grant.
    for (int t = 0; t < 60 && screen->state().busy; ++t) {
        if (clock->sleepers() == 0)
            waitUntil([&] { return clock->sleepers() > 0 || !screen->state().busy; }, 5000);
        clock->advance(1000);
        processPendingEvents();
    }
    ASSERT_TRUE(settle());
    EXPECT_EQ(count("POST", kPollPath), 2);
    EXPECT_EQ(message(), q("Compte vérifié. Tu peux revenir dans SETTINGS."));
    EXPECT_TRUE(ZelvaneSyncScreen::connected());
    EXPECT_EQ(text("sync-account-title"), q("Compte Zelvane connecté"));
    EXPECT_EQ(text("verified-account-details"), q("Zoé Martin — zoe@example.org"));
    EXPECT_EQ(find<ZelvaneStyledButton>("sync-link-button")->label(), q("RECONNECTER GOOGLE OU APPLE"));
    for (const char *part : {"sync-now-button", "sync-now-note", "HueFixedBackupsPanel", "retry-sync-operation"})
        EXPECT_TRUE(shown(part)) << part;
    EXPECT_EQ(text("sync-now-note"), q("Synchronisez Zelvane sur votre smartphone et sur le Web, puis sauvegardez vos "
                                       "préférences sur ")
                                         + QUrl(service->baseUrl()).host() + q("."));
    shot(q("sync_linked_1459.png"));

    QStringList texts;
    for (QLabel *label : app->findChildren<QLabel *>())
        texts << label->text() << label->toolTip();
    for (QAbstractButton *button : app->findChildren<QAbstractButton *>())
        texts << button->text() << button->toolTip() << button->accessibleName();
    for (const QString &shownText : texts)
        EXPECT_FALSE(shownText.contains(q("SENTINEL"))) << shownText.toStdString();
}

// When the browser cannot be opened the link stops there, with its text.
TEST_F(SyncScreenTest, ABrowserThatCannotOpenEndsTheLink)
{
    ZELVANE_REQUIRE_TEST_NETWORK();
    const struct {
        const char *name;
        Opener opener;
    } cases[] = {{"the host refuses", Opener::refuses}, {"no opener", Opener::missing}};
    serve(false);
    screen = openPage({1280, 720});
    ASSERT_NE(screen, nullptr);
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        opener = c.opener;
        opened.clear();
        click("sync-link-button");
        ASSERT_TRUE(settle());
        EXPECT_EQ(opened, QStringList{kLinkPage}) << "asked once";
        EXPECT_EQ(message(), kNoBrowser);
        EXPECT_TRUE(shown("retry-sync-operation"));
        EXPECT_EQ(count("POST", kPollPath), 0);
        EXPECT_FALSE(ZelvaneSyncScreen::connected());
    }
    shot(q("sync_no_browser_1280.png"));
}

// Leaving the pushed screen while the service holds its request closes the
// connection; the late answer reaches nothing.
TEST_F(SyncScreenTest, LeavingThePushedScreenClosesItsRequest)
{
    ZELVANE_REQUIRE_TEST_NETWORK();
    const struct {
        const char *name;
        std::function<void(ZelvaneSyncScreen *)> leave;
    } cases[] = {
        {"close", [this](ZelvaneSyncScreen *) { click("close-sync-page"); }},
        {"RETOUR", [this](ZelvaneSyncScreen *) { click("retourButton"); }},
        {"HOME", [this](ZelvaneSyncScreen *) { click("homeButton"); }},
        {"removed", [](ZelvaneSyncScreen *s) { delete s; }},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        serve(true);
        service->script("GET", kDashboardPath, {.hang = true});
        screen = openPushed({420, 860});
        ASSERT_NE(screen, nullptr);
        ASSERT_TRUE(settle());
        click("sync-association-button");
        ASSERT_TRUE(waitUntil([&] { return service->hangingCount() == 1; }, 15000));
        processPendingEvents();
        EXPECT_TRUE(screen->state().busy);
        c.leave(screen);
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        processPendingEvents();
        EXPECT_TRUE(screen.isNull()) << "the route is gone";
        ASSERT_TRUE(waitUntil([&] { return service->hangingCount() == 0; }, 15000))
            << "connection closed";
        service->releaseHangs();
        clock->advance(100'000);
        processPendingEvents();
        app.reset();
        processPendingEvents();
    }
}

// Embedded, the page stops its action when another page is shown, not when
// the frame moves it between the narrow and wide layouts; its animations
// run only while it shows.
TEST_F(SyncScreenTest, HiddenThePageStopsItsActionAndItsAnimations)
{
    ZELVANE_REQUIRE_TEST_NETWORK();
    serve(true);
    service->script("GET", kDashboardPath, {.hang = true});
    screen = openPage({1280, 720});
    ASSERT_NE(screen, nullptr);
    ASSERT_TRUE(settle());
    click("sync-association-button");
    ASSERT_TRUE(waitUntil([&] { return service->hangingCount() == 1; }, 15000));
    auto *neon = find<ZelvaneNeonAction>("sync-now-button");
    QTimer *ring = find("sync-progress")->findChild<QTimer *>();
    ASSERT_NE(ring, nullptr);
    EXPECT_TRUE(neon->moving());
    EXPECT_TRUE(ring->isActive());
    EXPECT_LE(1000 / ring->interval(), 30);

    // Narrow, then wide again: the same action runs on.
    app->resize(420, 860);
    processPendingEvents();
    app->resize(1280, 720);
    processPendingEvents();
    EXPECT_TRUE(screen->isVisible());
    EXPECT_TRUE(screen->state().busy);
    EXPECT_EQ(message(), q("Vérification de l’association…"));
    EXPECT_EQ(service->hangingCount(), 1);

    // Another page from the navigation pane: the action stops, so do the
    // animations.
    auto *main = qobject_cast<MainScreen *>(app->navigator()->currentPage());
    ASSERT_NE(main, nullptr);
    main->openDesktopPage(main_pages::home);
    processPendingEvents();
    EXPECT_FALSE(screen->isVisible());
    ASSERT_TRUE(waitUntil([&] { return service->hangingCount() == 0; }, 15000)) << "connection closed";
    EXPECT_FALSE(screen->state().busy);
    EXPECT_EQ(screen->state().message, kCancelled);
    EXPECT_FALSE(neon->moving());
    EXPECT_FALSE(ring->isActive());
}

// RELANCER while an action runs: that one ends (its connection closed) and
// exactly one new request goes out; only the newest changes the screen.
TEST_F(SyncScreenTest, RelancerWhileBusyMakesOneRequest)
{
    ZELVANE_REQUIRE_TEST_NETWORK();
    serve(true);
    screen = openPage({1280, 720});
    ASSERT_NE(screen, nullptr);
    ASSERT_TRUE(settle());
    service->script("GET", kDashboardPath, {.body = R"({"devices":[]})", .hang = true});
    click("sync-association-button");
    ASSERT_TRUE(waitUntil([&] { return service->hangingCount() == 1; }, 15000));
    click("retry-sync-operation");
    ASSERT_TRUE(waitUntil([&] { return count("GET", kDashboardPath) == 2; }, 15000));
    ASSERT_TRUE(waitUntil([&] { return service->hangingCount() == 1; }, 15000)) << "the first one closed";
    clock->advance(1000);
    processPendingEvents();
    EXPECT_EQ(count("GET", kDashboardPath), 2);
    EXPECT_TRUE(screen->state().busy);
    EXPECT_EQ(message(), q("Vérification de l’association…"));

    service->releaseHangs();
    ASSERT_TRUE(settle());
    EXPECT_TRUE(message().endsWith(q("\n0 appareil(s) natif(s) renvoyé(s) par le serveur."))) << message().toStdString();
    EXPECT_EQ(count("GET", kDashboardPath), 2);
    EXPECT_FALSE(shown("cancel-sync-operation"));
}

// The keys: Tab through the controls in order, Space and Enter run the
// focused button, Escape stops a running action and then leaves a pushed
// screen. The association's text shows as given.
TEST_F(SyncScreenTest, TheKeyboardReachesAndRunsEverything)
{
    ZELVANE_REQUIRE_TEST_NETWORK();
    serve(true);
    zelvanePrefs().setString(zelvane_keys::kDeviceName, q("<b>PC</b>"));
    service->script("GET", kPendingPath, {.body = "{}"});
    service->script("GET", kDashboardPath, {.body = R"({"devices":[{"type":"smartphone","name":"<i>Tel</i>"}]})"});
    screen = openPushed({420, 860});
    ASSERT_NE(screen, nullptr);
    ASSERT_TRUE(settle());
    app->activateWindow();

    // Tab from the close button through the screen.
    QWidget *first = find("close-sync-page");
    first->setFocus(Qt::TabFocusReason);
    QStringList chain;
    for (QWidget *focus = first; focus && chain.size() < 30; focus = QApplication::focusWidget()) {
        if (!screen->isAncestorOf(focus) || chain.contains(focus->objectName()))
            break;
        chain << focus->objectName();
        QTest::keyClick(focus, Qt::Key_Tab);
    }
    const QStringList expected{q("close-sync-page"), q("sync-link-button"), q("sync-association-button"),
                               q("sync-now-button"), q("retry-sync-operation"), q("fixedBackupsToggle"),
                               q("fixedBackupCreate"), q("retourButton"), q("homeButton")};
    EXPECT_EQ(chain.mid(0, expected.size()), expected) << chain.join(q(", ")).toStdString();

    // Space on the association check.
    auto *association = find("sync-association-button");
    association->setFocus(Qt::TabFocusReason);
    QTest::keyClick(association, Qt::Key_Space);
    ASSERT_TRUE(settle());
    const QString status = q("Application native windows — <b>PC</b>\nAssociation appareil : HTTP 200\nListe du compte : "
                             "HTTP 200\n1 appareil(s) natif(s) renvoyé(s) par le serveur.\n• <i>Tel</i>");
    EXPECT_EQ(message(), status);
    EXPECT_EQ(find<QLabel>("sync-message")->textFormat(), Qt::PlainText);
    EXPECT_TRUE(find<QLabel>("sync-message")->text().contains(q("<b>PC</b>")));
    shot(q("sync_association_420.png"));

    // Enter on RELANCER runs the association again; Escape stops it.
    service->script("GET", kDashboardPath, {.hang = true});
    auto *retry = find("retry-sync-operation");
    retry->setFocus(Qt::TabFocusReason);
    QTest::keyClick(retry, Qt::Key_Return);
    ASSERT_TRUE(waitUntil([&] { return service->hangingCount() == 1; }, 15000));
    EXPECT_EQ(count("GET", kPendingPath), 2);
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
    EXPECT_EQ(message(), kCancelled);
    EXPECT_FALSE(screen->state().busy);
    ASSERT_TRUE(waitUntil([&] { return service->hangingCount() == 0; }, 15000));
    ASSERT_NE(screen, nullptr) << "the first Escape only stops the action";

    // Idle, Escape leaves the pushed screen.
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    processPendingEvents();
    EXPECT_TRUE(screen.isNull());
}

// Each state in the window at 1280×720 and 1459 wide (page 9) and 420 wide
// (pushed), for a look by eye; every text fits or ends with "…".
TEST_F(SyncScreenTest, PicturesOfEachState)
{
    ZELVANE_REQUIRE_TEST_NETWORK();
    const struct {
        QSize size;
        bool pushed;
    } frames[] = {{{1280, 720}, false}, {{1459, 900}, false}, {{420, 860}, true}};
    for (const auto &f : frames) {
        SCOPED_TRACE(f.size.width());
        const QString width = QString::number(f.size.width());
        const auto open = [&] { return f.pushed ? openPushed(f.size) : openPage(f.size); };

        // Not linked; the link waiting for the browser; cancelled.
        serve(false);
        service->script("POST", kPollPath, {.status = 202, .body = "{}"});
        screen = open();
        ASSERT_NE(screen, nullptr);
        shot(q("sync_state_not_linked_%1.png").arg(width));
        click("sync-link-button");
        ASSERT_TRUE(waitUntil([&] { return message() == kCode; }, 15000));
        shot(q("sync_state_link_code_%1.png").arg(width));
        click("cancel-sync-operation");
        shot(q("sync_state_cancelled_%1.png").arg(width));
        app.reset();
        processPendingEvents();

        // Linked: verifying, verified, the association's text, too late.
        serve(true);
        FakeResponse held = profile("Zoé Martin-Lefebvre de la Tour", "zoe.martin-lefebvre@example.org");
        held.hang = true;
        service->script("GET", kProfilePath, held);
        zelvanePrefs().setString(kZelvaneLastSyncKey, q("2026-03-05T09:07:00"));
        screen = open();
        ASSERT_NE(screen, nullptr);
        ASSERT_TRUE(waitUntil([&] { return screen->state().busy && service->hangingCount() >= 1; }, 15000));
        shot(q("sync_state_verifying_%1.png").arg(width));
        service->releaseHangs();
        service->script("GET", kProfilePath, profile("Zoé Martin-Lefebvre de la Tour", "zoe.martin-lefebvre@example.org"));
        ASSERT_TRUE(settle());
        shot(q("sync_state_verified_%1.png").arg(width));
        click("sync-association-button");
        ASSERT_TRUE(settle());
        shot(q("sync_state_association_%1.png").arg(width));
        ASSERT_TRUE(waitUntil(noSyncRunning, 15000));
        zelvanePreferenceSync().running = SharedResult<bool>();
        find<ZelvaneNeonAction>("sync-now-button")->click();
        ASSERT_TRUE(waitUntil([&] { return screen->state().verified; }, 15000));
        clock->advance(90'000);
        ASSERT_TRUE(settle());
        EXPECT_EQ(message(), kTimedOut);
        shot(q("sync_state_timed_out_%1.png").arg(width));
        zelvanePreferenceSync().running->complete(true);
        processPendingEvents();
        app.reset();
        processPendingEvents();
    }
}

} // namespace
