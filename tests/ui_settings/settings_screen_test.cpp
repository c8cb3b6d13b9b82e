// The settings screen and the about screen through the real window, found by
// object name: where each entry leads in the wide and the narrow frame, the
// Hub Pro entry, the PIMP entry, "FERMER ZELVANE" over the host's real device
// channel and without one, the language dialog; the about screen's card,
// links and back actions, and the one program title.
#include "base/app_title.h"
#include "base/method_channel.h"
#include "base/method_channel_transport.h"
#include "bridge/bridge_migration_backups.h"
#include "bridge/bridge_profiles.h"
#include "device_channel.h"
#include "diagnostics/error_journal.h"
#include "diagnostics/journal_export.h"
#include "localization/published_texts.h"
#include "localization/text_ids.h"
#include "main/about_zelvane_screen.h"
#include "main/main_screen.h"
#include "main/navigator_widget.h"
#include "main/settings_screen.h"
#include "main/zelvane_app_widget.h"
#include "main_state/main_screen_state.h"
#include "method_channel.h"
#include "store/preferences.h"
#include "support/main_screen_window.h"
#include "support/manual_clock.h"
#include "support/zelvane_test.h"
#include "widgets/zelvane_text_widget.h"
#include "window_settings.h"

#include <QAbstractButton>
#include <QApplication>
#include <QComboBox>
#include <QDialog>
#include <QStackedWidget>
#include <QLabel>
#include <QTest>

// Stands outside the unnamed namespace because GoogleTest finds PrintTo through the namespace of
// its argument. With it a failed comparison prints the text in quotes.
inline void PrintTo(const QString &text, std::ostream *os) { *os << '"' << text.toStdString() << '"'; }

namespace {

QString q(const char *text) { return QString::fromUtf8(text); }

// The host's side of "zelvane/device" as the runner serves it, and a
// recording "zelvane/screen_awake", both behind the real messenger and codec.
struct DeviceHost {
    // The two ports are joined crosswise: this one is the runner's end, appSide is the end the
    // program sends through.
    PortMessenger host;
    PortMessenger appSide;
    // Both channels keep a pointer to host, so they are declared after it and destroyed before it.
    std::unique_ptr<MethodChannel> device;
    std::unique_ptr<MethodChannel> awake;
    // Holds the calls in their order of arrival, which is what the close test compares.
    QStringList log;
    DeviceHost()
    {
        // Each port is told only where to send, so both directions have to be connected.
        host.Connect(appSide.LocalPort());
        appSide.Connect(host.LocalPort());
        device = std::make_unique<MethodChannel>(&host, kDeviceChannelName);
        // The last member takes the place of closing the window. It closes nothing and logs
        // whether the error journal could already be read at that moment.
        const DevicePlatform platform{"Linux", [] { return std::string("poste"); }, [this] {
                                          const bool written = !readHueErrorJournal().isEmpty();
                                          log << (written ? q("close after the journal") : q("close before the journal"));
                                      }};
        // platform is copied into the handler because it is local to this constructor. The
        // handlers also hold this, so the object has to stay at one address, which the fixture's
        // unique_ptr ensures.
        device->SetMethodCallHandler([platform, this](const MethodCall &call, std::unique_ptr<MethodResult> result) {
            // Logged before the call is handled, so "closeWindow" comes ahead of the line that the
            // close function adds.
            log << QString::fromStdString(call.method);
            HandleDeviceCall(call, std::move(result), platform);
        });
        awake = std::make_unique<MethodChannel>(&host, "zelvane/screen_awake");
        awake->SetMethodCallHandler([this](const MethodCall &call, std::unique_ptr<MethodResult> result) {
            // A missing argument or one of another type counts as false.
            const bool on = call.arguments.Is<bool>() && call.arguments.Get<bool>();
            log << QString::fromStdString("zelvane/screen_awake " + call.method + (on ? " true" : " false"));
            // An answer is needed even with nothing to return, since the caller may be waiting for
            // it.
            result->Success(EncodableValue());
        });
        // Comes last, when both handlers are ready to answer. The transport is given a pointer
        // into this object, so it has to be cleared before the object is freed.
        zelvaneInstallMessengerTransport(&appSide);
    }
};

// Runs the real window on a manual clock. A test that needs a channel installs its transport
// before open(), so that calls made while the window starts reach it too.
class SettingsScreenTest : public ZelvaneTest {
protected:
    void SetUp() override
    {
        ZelvaneTest::SetUp();
        // Time passes only through clock->advance(), which lets a test stop just short of a
        // timeout.
        clock = &installManualClock();
    }
    void TearDown() override
    {
        // The order matters: first the window, which may still call a channel, then its deferred
        // deletions, then the transport, and last the host that the transport points into.
        app.reset();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        // The tests' transports capture the fixture or point into deviceHost, so an empty one
        // takes their place before either is gone.
        zelvaneSetMethodChannelTransport({});
        deviceHost.reset();
        ZelvaneTest::TearDown();
    }
    MainScreen *open(QSize size)
    {
        app = std::make_unique<ZelvaneApp>();
        screen = showMainScreen(*app, size);
        return screen;
    }
    ZelvaneNavigator &root() { return *app->navigator(); }
    // The settings from the top bar's settings button of the page shown.
    SettingsScreen *openSettings()
    {
        // Only the current page is searched, because pages lower in the stack can have a button of
        // the same name.
        QWidget *page = root().currentPage();
        QAbstractButton *button = nullptr;
        for (QAbstractButton *b : page->findChildren<QAbstractButton *>(q("appHeaderSettingsButton")))
            if (b->isVisible())
                button = b;
        // ASSERT macros can't be used in a function that returns a value. The failure is noted
        // here and null returned, which callers check.
        EXPECT_NE(button, nullptr);
        if (!button)
            return nullptr;
        click(button);
        // Searches the whole window: the wide frame shows the settings in the main screen's
        // centre, the narrow one on the root navigator.
        for (SettingsScreen *s : app->findChildren<SettingsScreen *>())
            if (s->isVisible())
                return s;
        return nullptr;
    }
    // Returns null instead of failing, so tests can also check that something is not shown.
    // Without a parent it searches the whole window; the parent itself is not a candidate, only
    // what lies below it.
    template <typename T = QWidget> T *shown(const QString &name, QWidget *in = nullptr) const
    {
        for (T *widget : (in ? in : static_cast<QWidget *>(app.get()))->findChildren<T *>(name))
            if (widget->isVisible())
                return widget;
        return nullptr;
    }
    // A null or hidden widget fails here, so the result of shown() can be passed straight in. The
    // ASSERTs leave only this helper, and the calling test goes on.
    void click(QWidget *widget, QPoint at = {})
    {
        ASSERT_NE(widget, nullptr);
        ASSERT_TRUE(widget->isVisible()) << widget->objectName().toStdString();
        // A default QPoint is (0, 0) and counts as null, so it means the centre; an explicit (0,
        // 0) does the same.
        QTest::mouseClick(widget, Qt::LeftButton, {}, at.isNull() ? widget->rect().center() : at);
        processPendingEvents();
    }
    // Dialogs are windows of their own, so they are looked up among the top-level widgets, after
    // pending events have had the chance to open them.
    QDialog *openDialog(const QString &name)
    {
        processPendingEvents();
        for (QWidget *w : QApplication::topLevelWidgets())
            if (w->objectName() == name && w->isVisible())
                return static_cast<QDialog *>(w);
        return nullptr;
    }
    // Null when another kind of page is on top, so a non-null result also proves that the main
    // screen is the current page.
    MainScreen *currentMainScreen() { return qobject_cast<MainScreen *>(root().currentPage()); }

    ManualClock *clock = nullptr;
    // What the tests' method channels heard; they outlive the window.
    QStringList calls;
    // Declared before app, so that the members' own destruction order also frees the window first.
    std::unique_ptr<DeviceHost> deviceHost;
    std::unique_ptr<ZelvaneApp> app;
    // The main screen made by open(). In the narrow frame an entry can replace it, so tests there
    // ask currentMainScreen() instead.
    MainScreen *screen = nullptr;
};

TEST_F(SettingsScreenTest, WideEntriesShowMainPagesInTheCentre)
{
    open({1280, 720});
    const struct {
        const char *entry;
        int page;
    } cases[] = {{"settingsBoardEntry", 6}, {"settingsBridgeEntry", 7}, {"settingsSyncEntry", 9},
                 {"settingsLocalSyncEntry", 8}};
    for (const auto &c : cases) {
        // Each entry leaves the settings, so they are opened anew for every case.
        SettingsScreen *settings = openSettings();
        ASSERT_NE(settings, nullptr) << c.entry;
        // An embedded settings screen lies inside the main screen and relies on that screen's top
        // bar.
        EXPECT_TRUE(settings->embedded());
        EXPECT_EQ(screen->centerNavigator()->currentPage(), settings) << "in the centre";
        EXPECT_EQ(shown(q("appHeader"), settings), nullptr) << "no second top bar in the centre";
        click(shown(q(c.entry), settings));
        EXPECT_EQ(screen->state().shell.page, c.page) << c.entry;
        EXPECT_EQ(root().currentPage(), screen) << c.entry << ": the main screen stays";
        EXPECT_TRUE(screen->pageStack()->currentWidget()->isVisible()) << c.entry;
        // Only the pointer is compared; the settings page itself may be gone by now.
        EXPECT_NE(screen->centerNavigator()->currentPage(), settings) << c.entry;
        processPendingEvents();
    }
}

TEST_F(SettingsScreenTest, NarrowBoardReplacesTheStackAndTheOthersPush)
{
    open({420, 860});
    SettingsScreen *settings = openSettings();
    ASSERT_NE(settings, nullptr);
    EXPECT_FALSE(settings->embedded());
    EXPECT_EQ(root().currentPage(), settings);
    EXPECT_NE(shown(q("appHeader"), settings), nullptr);
    click(shown(q("settingsBoardEntry"), settings));
    // Fetched again because the stack was replaced, and the screen from open() went with it.
    MainScreen *main = currentMainScreen();
    ASSERT_NE(main, nullptr);
    EXPECT_EQ(root().depth(), 1) << "the settings page is gone";
    // The same page number the board entry selects in the wide frame, here given to a new main
    // screen.
    EXPECT_EQ(main->initialPage(), 6);

    const struct {
        const char *entry;
        const char *pushed;
        const char *title; // the frame's name while the page waits for its screen
    } cases[] = {{"settingsBridgeEntry", "bridgeScreen", "BRIDGE MENU"},
                 {"settingsSyncEntry", "sync-screen", "SYNCHRONISATION"},
                 {"settingsLocalSyncEntry", "local-sync-screen", "CONTRÔLE LOCAL PARTAGÉ"}};
    for (const auto &c : cases) {
        settings = openSettings();
        ASSERT_NE(settings, nullptr);
        // Counted with the settings on top. From a depth of 1, opening them gives 2 and the entry
        // 3; the first pop returns to the settings at 2, the second to the main screen at 1, ready
        // for the next case.
        const int depth = root().depth();
        click(shown(q(c.entry), settings));
        EXPECT_EQ(root().depth(), depth + 1) << c.entry << " pushes on top of the settings";
        EXPECT_EQ(root().currentPage()->objectName(), q(c.pushed)) << c.entry;
        EXPECT_EQ(root().currentPage()->accessibleName(), q(c.title)) << c.entry;
        root().pop();
        processPendingEvents();
        EXPECT_EQ(root().currentPage(), settings);
        root().pop();
        processPendingEvents();
    }
}

TEST_F(SettingsScreenTest, HubProEntryFollowsTheHubsAndBackups)
{
    // Builds one full backup record. The cases vary only source_model, which is enough to decide
    // whether the entry appears: BSB002 brings it up, BSB001 does not.
    const auto backup = [](const char *model) {
        return nlohmann::ordered_json{{"id", "bridge_migration_a"}, {"version", 1}, {"source_bridge_id", "a"},
                                      {"source_scope", "id_a"}, {"source_name", "Salon"}, {"source_model", model},
                                      {"created_at", "2026-12-01T10:00:00.000Z"},
                                      {"custom_ambiances", nlohmann::ordered_json::array()},
                                      {"hybrid_ambies", nlohmann::ordered_json::array()},
                                      {"auto_settings", nullptr}, {"notifications", nullptr},
                                      {"pimp_presets", nullptr}, {"disco_favorites", nullptr},
                                      {"pimp_on_color", nullptr}, {"magic_hue_one_color", nullptr},
                                      {"magic_hue_one_speed", nullptr},
                                      {"light_names", nlohmann::ordered_json::array()},
                                      {"group_names", nlohmann::ordered_json::array()}};
    };
    // A Pro hub in the list wins over backups: the last case has both and expects "HUB PRO".
    // Backups name the entry only when there is no such hub.
    const struct {
        const char *name;
        const char *profiles;            // the safe bridge list
        std::vector<const char *> backups; // their source models
        const char *title;               // empty: no entry
    } cases[] = {
        {"nothing", "[]", {}, ""},
        {"a V2 hub alone", R"([{"id":"a","model":"BSB002"}])", {}, ""},
        {"a Pro hub alone", R"([{"id":"a","model":"BSB003"}])", {}, "HUB PRO"},
        {"backups only", "[]", {"BSB002", "BSB002"}, "SAUVEGARDES DE MIGRATION"},
        {"a backup of a V1 hub", "[]", {"BSB001"}, ""},
        // Last: its bridge menu reads and writes the saved bridges.
        {"a Pro hub and backups", R"([{"id":"a","model":"BSB003"}])", {"BSB002"}, "HUB PRO"},
    };
    open({420, 860});
    for (const auto &c : cases) {
        // The window stays open through all cases, so both keys are rewritten each time, with "[]"
        // for none, before a new settings page is opened.
        zelvanePrefs().setString(kSafeBridgeProfilesKey, q(c.profiles));
        nlohmann::ordered_json list = nlohmann::ordered_json::array();
        for (const char *model : c.backups)
            list.push_back(backup(model));
        zelvanePrefs().setString(kBridgeMigrationBackupsKey, QString::fromStdString(list.dump()));
        SettingsScreen *settings = openSettings();
        ASSERT_NE(settings, nullptr);
        // Looked up with findChild() and not shown(), because the entry exists even when it is
        // hidden.
        auto *entry = settings->findChild<QAbstractButton *>(q("settingsHubProEntry"));
        // An empty title starts with the terminating zero, so the expected visibility is false.
        EXPECT_EQ(entry->isVisible(), *c.title != 0) << c.name;
        if (*c.title)
            EXPECT_EQ(entry->accessibleName(), q(c.title)) << c.name;
        else {
            // "Synchronisation" follows "BRIDGE MENU".
            QWidget *bridge = shown(q("settingsBridgeEntry"), settings);
            QWidget *sync = shown(q("settingsSyncEntry"), settings);
            // A hidden entry must leave no gap. With the bridge entry at y 200 and 80 high, the
            // next one belongs at 292, give or take 1.
            EXPECT_NEAR(sync->y(), bridge->y() + bridge->height() + 12, 1) << c.name;
        }
        // Made a std::string so that the characters are compared and not two pointers.
        if (std::string(c.name) == "a Pro hub and backups") {
            const int depth = root().depth();
            click(entry);
            // The page may need several rounds of events to appear, so the test waits for it
            // instead of looking once.
            EXPECT_TRUE(waitUntil([&] { return shown(q("hubProInfo")) != nullptr; }, 3000))
                << "the bridge menu opens its Hub Pro page";
            // Not an exact depth: the bridge menu may add its Hub Pro page as a further step on
            // the same stack.
            EXPECT_GE(root().depth(), depth + 1);
            // Found whether visible or not, since the Hub Pro page may cover it.
            QWidget *bridge = app->findChild<QWidget *>(q("bridgeScreen"));
            ASSERT_NE(bridge, nullptr);
            EXPECT_TRUE(root().contains(bridge)) << "pushed over the settings";
            EXPECT_TRUE(root().contains(settings));
        } else {
            // Takes the settings off again, so the next case starts from the main screen.
            root().pop();
            processPendingEvents();
        }
    }
}

TEST_F(SettingsScreenTest, PimpEntryOpensThePanelOnTheHomePage)
{
    open({420, 860});
    click(shown(q("settingsPimpEntry"), openSettings()));
    MainScreen *main = currentMainScreen();
    ASSERT_NE(main, nullptr);
    // The settings are gone from the stack and only the main screen is left, with the panel open.
    EXPECT_EQ(root().depth(), 1);
    EXPECT_TRUE(main->state().shell.pimpPanelOpen);
    EXPECT_NE(shown(q("homePimpPanel")), nullptr);
    EXPECT_FALSE(huePimpHomeRequested()) << "the request is taken";

    // open() builds the new window before it lets go of the old one, so the first is freed here to
    // keep the two from existing together.
    app.reset();
    open({1280, 720});
    click(shown(q("settingsPimpEntry"), openSettings()));
    EXPECT_EQ(currentMainScreen(), screen) << "the wide frame keeps its main screen";
    EXPECT_TRUE(screen->state().shell.pimpPanelOpen);
    EXPECT_EQ(screen->state().shell.page, 0);
    EXPECT_NE(shown(q("homePimpPanel")), nullptr);
}

TEST_F(SettingsScreenTest, CloseWaitsForTheJournalThenAsksTheHost)
{
    // Installed before the window opens, so the program talks to this host from its first call.
    deviceHost = std::make_unique<DeviceHost>();
    DeviceHost &host = *deviceHost;
    open({1280, 720});
    SettingsScreen *settings = openSettings();
    ASSERT_NE(settings, nullptr);
    rememberHueErrorJournal({HueNotificationItem{q("Bridge injoignable"), q("error"), ZelvaneDateTime::nowLocal(), {}}});
    // Checks the starting point: had the write already finished, the test would say nothing about
    // waiting for it. No events may run between the two lines.
    ASSERT_FALSE(hueErrorJournalWrite().isReady()) << "the journal write is still pending";
    auto *close = shown<QAbstractButton>(q("settingsCloseButton"), settings);
    ASSERT_NE(close, nullptr);
    // Drops what opening the window logged, since the whole list is compared below.
    host.log.clear();
    // Clicks directly because click() also processes events, which could carry the sequence past
    // the moment when the button is disabled.
    QTest::mouseClick(close, Qt::LeftButton);
    EXPECT_FALSE(close->isEnabled()) << "disabled while the sequence runs";
    EXPECT_TRUE(waitUntil([&] { return host.log.contains(q("closeWindow")); }));
    processPendingEvents();
    // Keep-awake goes off first, then the host gets closeWindow, and its close function finds the
    // journal already written. The last text would read "before" if the close had not waited.
    EXPECT_EQ(host.log, (QStringList{q("zelvane/screen_awake setKeepScreenAwake false"), q("closeWindow"),
                                     q("close after the journal")}));
    EXPECT_FALSE(shown(q("settingsMessageBar"), settings)) << "no message when the host answered";
}

TEST_F(SettingsScreenTest, CloseWithoutAHandlerShowsTheMessageFourSeconds)
{
    zelvaneSetMethodChannelTransport([this](const QString &channel, const QString &method, const QVariant &arguments)
                                         -> QCoro::Task<QVariant> {
        // Arguments are logged as text: false becomes "false" and a missing argument becomes
        // nothing, which is why the expected closeWindow entry ends in a space.
        calls << channel + q(" ") + method + q(" ") + arguments.toString();
        throw MethodChannelException(q("MISSING_PLUGIN"), q("no handler"));
        // Not reached, but co_return is what makes the lambda a coroutine: the exception is kept
        // in the task and thrown where it is awaited, not at the call.
        co_return QVariant();
    });
    open({420, 860});
    SettingsScreen *settings = openSettings();
    ASSERT_NE(settings, nullptr);
    calls.clear();
    click(shown(q("settingsCloseButton"), settings));
    EXPECT_TRUE(waitUntil([&] { return shown(q("settingsMessageBar"), settings) != nullptr; }));
    EXPECT_EQ(shown<QLabel>(q("settingsMessageBar"), settings)->text(),
              q("Fermeture indisponible. Utilise la croix de la fenêtre."));
    EXPECT_EQ(calls, (QStringList{q("zelvane/screen_awake setKeepScreenAwake false"), q("zelvane/device closeWindow ")}))
        << "keep-awake is off all the same";
    // The button disabled at the start of the sequence must come back, so that closing can be
    // tried again.
    EXPECT_TRUE(settings->findChild<QAbstractButton *>(q("settingsCloseButton"))->isEnabled());
    EXPECT_EQ(root().currentPage(), settings) << "the program stays open";
    // Tests both sides of the limit: at 3999 ms the message still stands, and one more millisecond
    // makes the 4000 that remove it.
    clock->advance(3999);
    processPendingEvents();
    EXPECT_NE(shown(q("settingsMessageBar"), settings), nullptr);
    clock->advance(1);
    processPendingEvents();
    EXPECT_EQ(shown(q("settingsMessageBar"), settings), nullptr);
}

TEST_F(SettingsScreenTest, DeutschChangesTheTextsBehindTheDialogAtOnce)
{
    // The id is computed from the source text by the program's own function, so the entry matches
    // what the screen looks up.
    const auto entry = [](const char *source, const char *german) {
        return nlohmann::ordered_json{{"section", "remote"},
                                      {"id", zelvaneTextId(q(source)).toStdString()},
                                      {"source", source},
                                      {"texts", {{"de", german}}}};
    };
    // Accepting the texts does not switch the language, so the board entry still reads French
    // until Deutsch is chosen.
    PublishedTexts::instance().accept({{"schema", 1},
                                       {"entries",
                                        {entry("L'état actuel de ZELVANE", "Der aktuelle Stand von ZELVANE"),
                                         entry("Choisis ta langue d'affichage", "Wähle deine Anzeigesprache"),
                                         entry("SETTINGS", "EINSTELLUNGEN")}}});
    open({420, 860});
    SettingsScreen *settings = openSettings();
    ASSERT_NE(settings, nullptr);
    // This label is kept through the change of language, which shows that the text is replaced in
    // the existing widget.
    auto *boardSubtitle = shown(q("settingsBoardEntry"), settings)->findChild<QLabel *>(q("homeMenuCardSubtitle"));
    EXPECT_EQ(boardSubtitle->text(), q("L'état actuel de ZELVANE"));
    click(shown(q("settingsLanguageEntry"), settings));
    QDialog *dialog = openDialog(q("settingsLanguageDialog"));
    ASSERT_NE(dialog, nullptr);
    auto *combo = dialog->findChild<QComboBox *>(q("languageCombo"));
    ASSERT_NE(combo, nullptr);
    const int deutsch = combo->findText(q("Deutsch"));
    // Emitted by hand because QComboBox sends activated only for a choice by the user, not when
    // code sets the index.
    Q_EMIT combo->activated(deutsch);
    processPendingEvents();
    EXPECT_TRUE(dialog->isVisible()) << "choosing a language leaves the dialog open";
    EXPECT_EQ(boardSubtitle->text(), q("Der aktuelle Stand von ZELVANE")) << "the entries behind the dialog";
    EXPECT_EQ(shown<QLabel>(q("settingsHeading"), settings)->text(), q("EINSTELLUNGEN"));
    EXPECT_EQ(dialog->findChild<QLabel *>(q("settingsLanguageText"))->text(), q("Wähle deine Anzeigesprache"));
    auto *ok = dialog->findChild<QAbstractButton *>(q("settingsLanguageOk"));
    EXPECT_EQ(ok->text(), q("OK"));
    // Turns null if closing deletes the dialog, so the check below accepts a deleted dialog as
    // well as a hidden one.
    const QPointer<QDialog> watched(dialog);
    click(ok);
    EXPECT_TRUE(!watched || !watched->isVisible());
    // The instance is shared within the process, so French is restored for the tests that follow.
    PublishedTexts::instance().selectLanguage(q("fr"));
}

// ---- About -----------------------------------------------------------------------------------

TEST_F(SettingsScreenTest, AboutCardTextGoesHomeAndTheLinksOpenTheSites)
{
    // A reference and not a copy, so the links recorded in calls show up under this name.
    QStringList &opened = calls;
    zelvaneSetMethodChannelTransport([this](const QString &, const QString &method, const QVariant &arguments)
                                         -> QCoro::Task<QVariant> {
        // Only opened links are recorded; other calls simply get true as their answer.
        if (method == q("openUrl"))
            calls << arguments.toString();
        co_return QVariant(true);
    });
    open({1280, 720});
    click(shown(q("settingsAboutEntry"), openSettings()));
    auto *about = qobject_cast<AboutZelvaneScreen *>(screen->centerNavigator()->currentPage());
    ASSERT_NE(about, nullptr) << "pushed on the centre's navigator";
    EXPECT_TRUE(about->embedded());
    EXPECT_EQ(shown<QLabel>(q("aboutVersion"), about)->text(), kZelvaneAppTitle);

    click(shown(q("aboutMakerLink"), about));
    click(shown(q("aboutServiceLink"), about));
    click(shown(q("aboutServiceLinkInline"), about));
    processPendingEvents();
    // In click order: the maker's site once, then the service's site twice, from the separate link
    // and from the one inside the text.
    EXPECT_EQ(opened, (QStringList{kZelvaneMakerSite, kZelvaneServiceSite, kZelvaneServiceSite}));
    EXPECT_EQ(shown<QAbstractButton>(q("aboutMakerLink"), about)->text(), q("zelvane.app"));
    EXPECT_EQ(shown<QAbstractButton>(q("aboutServiceLink"), about)->text(), q("www.zelvane.com"));
    EXPECT_EQ(screen->centerNavigator()->currentPage(), about) << "a link does not leave the page";

    // Back and close return to the settings.
    for (const char *button : {"aboutBack", "aboutClose"}) {
        click(shown(q(button), about));
        EXPECT_TRUE(qobject_cast<SettingsScreen *>(screen->centerNavigator()->currentPage())) << button;
        click(shown(q("settingsAboutEntry")));
        // Returning to the settings took the old page away, so the pointer is renewed for the next
        // button and for the steps after the loop.
        about = qobject_cast<AboutZelvaneScreen *>(screen->centerNavigator()->currentPage());
        ASSERT_NE(about, nullptr);
    }

    // A click on the card's text goes home with the main screen's state.
    screen->state().setPage(3);
    processPendingEvents();
    click(shown(q("aboutName"), about));
    EXPECT_EQ(screen->state().shell.page, 0);
    EXPECT_EQ(screen->centerNavigator()->depth(), 1) << "the centre is back on its pages";
    EXPECT_EQ(currentMainScreen(), screen);
}

TEST_F(SettingsScreenTest, AboutAloneOnItsStackGoesHome)
{
    open({420, 860});
    for (const char *button : {"aboutBack", "aboutClose", "retourButton", "aboutPurpose"}) {
        // Puts a screen that is not embedded on the root stack with nothing below it. There is no
        // page to return to, so each of the four ways out has to lead to a new main screen on page
        // 0.
        root().replaceAll(new AboutZelvaneScreen(false, {}));
        processPendingEvents();
        auto *about = qobject_cast<AboutZelvaneScreen *>(root().currentPage());
        ASSERT_NE(about, nullptr);
        EXPECT_NE(shown(q("appHeader"), about), nullptr) << "full page frame";
        click(shown(q(button), about));
        MainScreen *main = currentMainScreen();
        ASSERT_NE(main, nullptr) << button;
        EXPECT_EQ(main->initialPage(), 0) << button;
        EXPECT_EQ(root().depth(), 1) << button;
    }
}

TEST_F(SettingsScreenTest, EveryPlaceShowsTheSameProgramTitle)
{
    // The one check against the written-out title; the table below compares with the constant, so
    // a new version number changes only this line of the test.
    EXPECT_EQ(kZelvaneAppTitle, QStringLiteral("Zelvane 1.0 (V219)"));
    open({1280, 720});
    click(shown(q("appHeaderMenuButton")));
    // findChild() gives the label whether visible or not, so the drawer need not stay open until
    // the text is read.
    auto *drawerVersion = app->findChild<QLabel *>(q("drawerVersion"));
    ASSERT_NE(drawerVersion, nullptr);
    click(shown(q("settingsAboutEntry"), openSettings()));
    // The runner keeps the title as a narrow and a wide string, so both are decoded and checked.
    // The export carries more text after the title: section() cuts at the first " — ", so "Zelvane
    // 1.0 (V219) — x" yields "Zelvane 1.0 (V219)".
    const struct {
        const char *place;
        QString shown;
    } places[] = {
        {"window", app->windowTitle()},
        {"runner window", QString::fromUtf8(kWindowTitle)},
        {"runner window (wide)", QString::fromWCharArray(kWindowTitleWide)},
        {"drawer", drawerVersion->text()},
        {"navigation pane", app->findChild<QLabel *>(q("desktopNavigationVersion"))->text()},
        {"about", shown<QLabel>(q("aboutVersion"))->text()},
        {"journal export", hueErrorJournalExport({}).section(QStringLiteral(" — "), 0, 0)},
    };
    for (const auto &p : places)
        EXPECT_EQ(p.shown, kZelvaneAppTitle) << p.place;
}

} // namespace
