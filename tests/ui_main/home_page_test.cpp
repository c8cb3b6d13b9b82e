// The two home pages of the main screen, found by object name: which one
// page 0 shows, what they read from the model, the cards' page changes, the
// colour panel's state, the house rename, the group panels, and one run
// against the fake bridge (power button and a group switch, the wheel over a
// slider), with pictures of both pages; and the tour of the screens as a
// desktop user meets them (Tab, Return, Escape, a long house name, pictures
// of home, board, bridge menu, MES BRIDGES and the diagnostic dialog).
#include "auto/auto_timers.h"
#include "base/async.h"
#include "base/clock.h"
#include "bridge/bridge_profiles.h"
#include "bridge/hue_bridge_discovery.h"
#include "bridge/saved_bridge_diagnostics.h"
#include "bridge_menu/bridge_diagnostic_dialog.h"
#include "bridge_menu/bridge_menu_screen.h"
#include "bridge_menu/saved_bridges_list_widget.h"
#include "fakes/fake_bridge.h"
#include "fakes/fake_mdns_responder.h"
#include "link/connection_mode.h"
#include "link/hue_http.h"
#include "main/app_header_widget.h"
#include "main/desktop_home_page.h"
#include "main/desktop_navigation_widget.h"
#include "main/home_page.h"
#include "main/board_widget.h"
#include "main/connection_card_widget.h"
#include "main/main_screen.h"
#include "main/status_strip_widget.h"
#include "main/navigator_widget.h"
#include "main/zelvane_app_widget.h"
#include "main_state/connection_choice.h"
#include "main_state/main_navigation.h"
#include "main_state/main_screen_state.h"
#include "net/hue_bridge_discovery_io.h"
#include "net/hue_http_client.h"
#include "net/network_probe.h"
#include "net/service_client.h"
#include "pimp/pimp_colors.h"
#include "widgets/zelvane_text_widget.h"
#include "store/preferences.h"
#include "support/manual_clock.h"
#include "support/recording_main_groups.h"
#include "support/picture_checks.h"
#include "support/main_screen_window.h"
#include "support/zelvane_test.h"

#include <QAbstractButton>
#include <QAbstractScrollArea>
#include <QApplication>
#include <QCursor>
#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSlider>
#include <QStackedWidget>
#include <QTest>
#include <QWheelEvent>
#include <cmath>

namespace {

// The literals hold accented French and typographic characters, so they are decoded as UTF-8
// explicitly. A null pointer gives a null QString.
QString q(const char *text) { return QString::fromUtf8(text); }

// Base fixture for the tests in this document. It owns the app under test and finds its widgets by
// object name. It sets up no clock, groups or bridge itself, which the derived fixtures do before
// a test calls open().
class HomePageTest : public ZelvaneTest {
protected:
    // The order matters: the app goes first, while the base fixture's environment still stands,
    // then the deletions its widgets put off, and the base fixture is taken down last.
    void TearDown() override
    {
        app.reset();
        // Objects released with deleteLater() die only when their DeferredDelete event is
        // delivered. No event loop returns here to do that, so the events are flushed by hand for
        // every receiver; otherwise such objects would outlive the app and reach into the next
        // test.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        ZelvaneTest::TearDown();
    }
    // Builds a fresh app, shows it at the given size and returns its main screen, or null when the
    // current page is of another type. The new app is constructed before the assignment destroys a
    // previous one, so a test that opens several in a row must reset `app` and flush the deletions
    // between them.
    MainScreen *open(QSize size, int page = 0)
    {
        app = std::make_unique<ZelvaneApp>();
        showMainScreen(*app, size, page);
        return qobject_cast<MainScreen *>(app->navigator()->currentPage());
    }
    // Searches all descendants, hidden ones included, and returns null when there is no match. A
    // null `in` means the whole app, so passing the result of a failed find() as `in` widens the
    // search instead of failing. The app must be open.
    template <typename T = QWidget> T *find(const QString &name, QWidget *in = nullptr) const
    {
        return (in ? in : static_cast<QWidget *>(app.get()))->findChild<T *>(name);
    }
    // Some object names exist in more than one frame or page, and find() may return a copy that is
    // hidden. This one returns the first match that is visible, or null if none is.
    template <typename T = QWidget> T *shown(const QString &name, QWidget *in = nullptr) const
    {
        for (T *widget : (in ? in : static_cast<QWidget *>(app.get()))->findChildren<T *>(name))
            if (widget->isVisible())
                return widget;
        return nullptr;
    }
    // The assertions leave only this helper, not the calling test, which goes on with its next
    // line after a failed click. QPoint(0, 0) counts as null, so it means the centre: a click on
    // the exact top-left corner cannot be asked for.
    void click(QWidget *widget, QPoint at = {})
    {
        ASSERT_NE(widget, nullptr);
        ASSERT_TRUE(widget->isVisible()) << widget->objectName().toStdString();
        QTest::mouseClick(widget, Qt::LeftButton, {}, at.isNull() ? widget->rect().center() : at);
        processPendingEvents();
    }
    // Returns a marker text for a label that does not exist, so a comparison fails with a readable
    // message and not with a crash on a null pointer.
    QString labelText(const QString &name, QWidget *in = nullptr) const
    {
        auto *label = find<QLabel>(name, in);
        return label ? label->text() : q("<missing>");
    }

    // Null until open() and again after TearDown(). find() and shown() without an `in` widget go
    // through it, so open() has to come first.
    std::unique_ptr<ZelvaneApp> app;
};

// Pages with the recording groups and the manual clock: no bridge at all.
class HomePageOfflineTest : public HomePageTest {
protected:
    // The clock and the groups are installed before any test body calls open(), so the screen is
    // built with them in place. Time then moves only when a test advances the clock.
    void SetUp() override
    {
        HomePageTest::SetUp();
        installManualClock();
        calls = installRecordingMainGroups();
    }
    // Shared with the recording groups, which count the calls they get. The tests read
    // `discoTargetCopies` from it.
    std::shared_ptr<MainGroupCalls> calls;
};

// Builds a light for the model. The id is the last two characters of the name, trimmed: "Lampe 1"
// gives "1" and "L07" gives "07". Two names with the same ending would share an id.
LightItemPtr makeLight(const QString &name, bool on, double brightness)
{
    auto light = std::make_shared<LightItem>();
    light->name = name;
    light->on = on;
    light->brightness = brightness;
    light->id = name.right(2).trimmed();
    return light;
}

TEST_F(HomePageOfflineTest, NarrowWindowShowsThePhoneHome)
{
    MainScreen *screen = open({420, 860});
    auto *pages = qobject_cast<HomePages *>(screen->pageStack()->widget(0));
    ASSERT_NE(pages, nullptr);
    EXPECT_EQ(pages->objectName(), q("mainPage0"));
    EXPECT_EQ(pages->currentWidget(), pages->phonePage());
    EXPECT_EQ(labelText(q("homePowerCaption")), q("OFF")) << "no light loaded";
    EXPECT_EQ(labelText(q("homeBrightnessRowLabel")), q("Luminosité globale"));
    EXPECT_EQ(labelText(q("homeBrightnessRowValue")), q("80%")) << "the stored whole-house brightness";
    EXPECT_EQ(find<QSlider>(q("homeBrightnessSlider"))->value(), 80);
    EXPECT_EQ(labelText(q("homeDashboardStatus")), q("All lights     -      Normal"));
    EXPECT_EQ(find<QLabel>(q("homeDashboardStatus"))->textFormat(), Qt::PlainText);
    EXPECT_FALSE(find(q("homeActiveAmbianceFrame"))->isVisible()) << "no active ambiance";
    EXPECT_EQ(find(q("homeAmbiancesMenuButton"))->accessibleName(), q("Ouvrir le menu Ambiances"));
    EXPECT_FALSE(find(q("homePowerButton"))->accessibleName().isEmpty());

    // A keyboard step previews and sends at once (the send needs a bridge).
    MainScreenState &state = screen->state();
    auto *slider = find<QSlider>(q("homeBrightnessSlider"));
    slider->setFocus();
    // One arrow key moves the slider by one, so the stored 80 becomes 81 in the state and in the
    // label beside it.
    QTest::keyClick(slider, Qt::Key_Right);
    processPendingEvents();
    EXPECT_DOUBLE_EQ(state.target.storedWholeHouseBrightness, 81);
    EXPECT_EQ(labelText(q("homeBrightnessRowValue")), q("81%"));

    // The bridge card pushes the bridge screen over the main screen.
    click(find(q("homeBridgeCard")));
    EXPECT_EQ(app->navigator()->depth(), 2);
    // Back to depth 1. The cards below are clicked through click(), which demands a visible
    // widget, so the bridge screen must not stay on top.
    app->navigator()->pop();
    processPendingEvents();

    // The model's lights reach the page.
    state.lightsModel.update([&] {
        state.lights.push_back(makeLight(q("Lampe 1"), true, 40));
        state.lights.push_back(makeLight(q("Lampe 2"), false, 61));
    });
    processPendingEvents();
    EXPECT_EQ(labelText(q("homePowerCaption")), q("ON"));
    // The mean of both lights, the switched-off one included: (40 + 61) / 2 = 50.5, shown rounded
    // as 51. Counting only the light that is on would give 40, and the stored whole-house value
    // would give 81, so the number tells the three sources apart.
    EXPECT_EQ(labelText(q("homeBrightnessRowValue")), q("51%"));

    // The cards change pages.
    struct Case {
        const char *card;
        int page;
    };
    for (const Case &c : {Case{"homeLightsCard", 1}, Case{"homeAmbiancesMenuButton", 2}, Case{"homeDiscoCard", 5}}) {
        // Each card left the home page in the turn before, and a card on a hidden page cannot be
        // clicked, so every turn starts from page 0.
        state.setPage(0);
        processPendingEvents();
        click(find(q(c.card)));
        EXPECT_EQ(state.shell.page, c.page) << c.card;
    }
    // The count covers the whole loop: exactly one copy means that the lights and ambiances cards
    // made none.
    EXPECT_EQ(calls->discoTargetCopies, 1) << "the disco card copies the home target";
}

TEST_F(HomePageOfflineTest, RunningDiscoAndActiveAmbianceCards)
{
    MainScreen *screen = open({420, 860});
    MainScreenState &state = screen->state();
    // The disco and the ambiance are set together, so the cards have to choose between them. The
    // same ambiance stays set for the preview case further down.
    state.effects.update([&] {
        state.effects.discoRunning = true;
        state.effects.discoPreview = false;
        state.effects.discoMode = q("storm");
        state.effects.activeAmbiance = std::make_shared<AmbianceItem>(q("Random Hue"), 0, std::vector<ArgbColor>{});
    });
    processPendingEvents();
    auto *disco = find(q("homeDiscoCard"));
    // Several menu cards use the same subtitle name, so the search is limited to the disco card.
    // The mode key "storm" is expected as its display name, "Orage".
    EXPECT_EQ(labelText(q("homeMenuCardSubtitle"), disco), q("DISCO ON - Orage"));
    EXPECT_TRUE(find(q("homeActiveAmbianceFrame"))->isVisible());
    // The card names what runs: the disco before the ambiance it replaced.
    EXPECT_EQ(labelText(q("homeMenuCardTitle"), find(q("homeActiveAmbianceCard"))), q("ZELVANE DISCO"));
    EXPECT_EQ(labelText(q("homeDashboardStatus")), q("All lights     -      Disco"));
    click(disco);
    EXPECT_EQ(state.shell.page, 5);
    EXPECT_EQ(calls->discoTargetCopies, 0) << "a running disco keeps its own selection";

    // `discoRunning` stays true, so the only difference from the state above is the preview flag.
    state.effects.update([&] { state.effects.discoPreview = true; });
    state.setPage(0);
    processPendingEvents();
    // isHidden() tells whether the label itself was hidden, whereas isVisible() would also be
    // false because of a hidden parent. The check is meant for the label alone.
    EXPECT_TRUE(find<QLabel>(q("homeMenuCardSubtitle"), find(q("homeDiscoCard")))->isHidden())
        << "a preview shows the plain card";
    EXPECT_EQ(labelText(q("homeMenuCardTitle"), find(q("homeActiveAmbianceCard"))), q("RANDOM AMBIANCE"))
        << "a preview is not what runs";
}

// The panel takes the place of the normal block of the phone home and leaves the power block where
// it is. Three taps follow: one in the panel, one on the power button, and one on the empty part
// of the page, and only the last may close it.
TEST_F(HomePageOfflineTest, ColourPanelStateClosesOnATapOutside)
{
    MainScreen *screen = open({420, 860});
    MainScreenState &state = screen->state();
    click(find(q("homePimpCard")));
    EXPECT_TRUE(state.shell.pimpPanelOpen);
    EXPECT_TRUE(find(q("homePimpPanel"))->isVisible());
    EXPECT_FALSE(find(q("homeNormalState"))->isVisible());
    EXPECT_TRUE(find(q("homePowerButton"))->isVisible()) << "the power block stays";

    click(find(q("homePimpPanel")));
    EXPECT_TRUE(state.shell.pimpPanelOpen) << "a tap inside the panel stays in it";
    click(find(q("homePowerButton")));
    processPendingEvents();
    EXPECT_TRUE(state.shell.pimpPanelOpen) << "the power button works and leaves the panel open";

    QWidget *content = find(q("homePageContent"));
    // The default click point, the centre of the content, could fall on the panel. A point 5
    // pixels from the left and bottom edges keeps clear of both the panel and the power button.
    click(content, QPoint(5, content->height() - 5));
    EXPECT_FALSE(state.shell.pimpPanelOpen);
    EXPECT_TRUE(find(q("homeNormalState"))->isVisible());
}

TEST_F(HomePageOfflineTest, WideWindowShowsTheDesktopHomeUnlessTheColourPanelIsOpen)
{
    // Stored before open(), so the screen finds the name when it starts. The tags show whether the
    // name is taken as markup or as literal text.
    zelvanePrefs().setString(q("zelvane_desktop_home_name_v1"), q("<b>Chalet</b>"));
    MainScreen *screen = open({1280, 720});
    auto *pages = qobject_cast<HomePages *>(screen->pageStack()->widget(0));
    ASSERT_NE(pages, nullptr);
    EXPECT_EQ(pages->currentWidget(), pages->desktopPage());
    auto *title = find<QLabel>(q("desktopHomeTitleName"));
    ASSERT_NE(title, nullptr);
    EXPECT_EQ(title->textFormat(), Qt::PlainText);
    // The whole string is upper-cased, tags included, which shows that they are treated as
    // ordinary characters. The accessible name on the next line keeps the spelling as stored.
    EXPECT_EQ(title->text(), q("<B>CHALET</B>"));
    EXPECT_EQ(find(q("desktopHomeTitle"))->accessibleName(), q("Renommer <b>Chalet</b>"));

    // No group and no stored bridge: the row leads to the bridge page.
    EXPECT_EQ(labelText(q("desktopNoGroupText")), q("DÉTECTER OU CONNECTER MON HUB"));
    click(find(q("desktopNoGroupPanel")));
    EXPECT_EQ(screen->state().shell.page, 7);

    screen->state().setPage(0);
    screen->state().update([&] { screen->state().shell.pimpPanelOpen = true; });
    processPendingEvents();
    // The colour panel belongs to the phone home, so even a wide window has to show that page
    // while the panel is open.
    EXPECT_EQ(pages->currentWidget(), pages->phonePage());
    EXPECT_TRUE(find(q("homePimpPanel"))->isVisible());
    screen->state().update([&] { screen->state().shell.pimpPanelOpen = false; });
    // The panel is closed and the window narrowed before the next events are processed. From here
    // on the phone home is chosen because of the width alone, no longer because of the panel.
    app->resize(420, 860);
    processPendingEvents();
    EXPECT_EQ(pages->currentWidget(), pages->phonePage()) << "narrow: the phone home";
}

TEST_F(HomePageOfflineTest, DesktopGroupPanelsAndOverflow)
{
    MainScreen *screen = open({1460, 900});
    MainScreenState &state = screen->state();
    state.lightsModel.update([&] {
        QStringList big;
        for (int i = 1; i <= 15; ++i) {
            // Two digits padded with zeros, "L01" to "L15", so the names sort in the same order as
            // the numbers. Odd numbers are off and even ones on; the check of the brightness step
            // below relies on L01 being off.
            const QString name = q("L%1").arg(i, 2, 10, QLatin1Char('0'));
            state.lights.push_back(makeLight(name, i % 2 == 0, 50));
            big << name;
        }
        // Nine groups in all: one with 15 lights, one with 12, one with 13, then six with a single
        // light each. The first three stand on both sides of the number of circles a panel can
        // hold, and the total exceeds the number of panels shown.
        state.groups.push_back(std::make_shared<GroupItem>(q("Grand salon"), true, big));
        state.groups.push_back(std::make_shared<GroupItem>(q("Douze"), true, big.mid(0, 12)));
        state.groups.push_back(std::make_shared<GroupItem>(q("Treize"), true, big.mid(0, 13)));
        for (int i = 0; i < 6; ++i)
            state.groups.push_back(std::make_shared<GroupItem>(q("Pièce %1").arg(i), false, QStringList{big[i]}));
    });
    processPendingEvents();
    int panels = 0;
    // All nine possible indexes are tried and not just the first six, so a seventh visible panel
    // would be counted too. A panel that was never created is passed over by the null check.
    for (int i = 0; i < 9; ++i)
        if (auto *panel = find(q("desktopGroupPanel%1").arg(i)); panel && panel->isVisible())
            ++panels;
    EXPECT_EQ(panels, 6) << "the first six groups";

    struct Case {
        int panel;
        int circles;
        bool overflow;
        const char *tooltip;
    };
    // A panel has twelve places. Up to twelve lights each get a circle; beyond that the last place
    // becomes the overflow mark, leaving eleven circles. So 15 lights give 11 circles and 4 more,
    // 13 give 11 and 2 more, and 12 fit exactly with no mark.
    for (const Case &c : {Case{0, 11, true, "4 lumières en plus"}, Case{1, 12, false, nullptr},
                          Case{2, 11, true, "2 lumières en plus"}}) {
        QWidget *panel = find(q("desktopGroupPanel%1").arg(c.panel));
        int circles = 0;
        // The bulbs are counted by visibility, since a panel may also hold bulb widgets that are
        // hidden.
        for (QWidget *bulb : panel->findChildren<QWidget *>(q("desktopGroupLightBulb")))
            circles += bulb->isVisible() ? 1 : 0;
        EXPECT_EQ(circles, c.circles) << c.panel;
        QWidget *overflow = find(q("desktopGroupLightOverflow"), panel);
        EXPECT_EQ(overflow->isVisible(), c.overflow) << c.panel;
        if (c.tooltip)
            EXPECT_EQ(overflow->accessibleName(), q(c.tooltip));
    }
    QWidget *first = find(q("desktopGroupPanel0"));
    EXPECT_EQ(labelText(q("desktopGroupNameLabel"), first), q("GRAND SALON"));
    EXPECT_EQ(labelText(q("desktopGroupCount"), first), q("15 LUMIÈRE(S)"));
    EXPECT_EQ(find(q("desktopGroupLightBulb"), first)->toolTip().contains(q("L01")), true);

    // Without a bridge the steps change what is shown only.
    click(find(q("desktopGroupBrighter"), first));
    processPendingEvents();
    // One step adds ten: 50 becomes 60. `lights[0]` is L01, which started switched off, so the
    // next check shows that making a group brighter also switches its lights on.
    EXPECT_DOUBLE_EQ(state.lights[0]->brightness, 60);
    EXPECT_TRUE(state.lights[0]->on);

    // "Tout contrôler" shows page 1; a group's name opens its screen in the
    // centre.
    click(find(q("desktopGroupName"), first));
    ASSERT_NE(screen->centerNavigator(), nullptr);
    EXPECT_EQ(screen->centerNavigator()->currentPage()->objectName(), q("groupDetailScreen"));
    // The group's screen covers the overview in the centre. Going home takes it away, so that the
    // button clicked next is visible again.
    screen->goHomeWithCurrentState();
    processPendingEvents();
    click(find(q("desktopGroupsControlAll")));
    EXPECT_EQ(state.shell.page, 1);
}

// The active ambiance panel and the button in the details are the two ways of one switch,
// `desktopAmbianceDetailsOpen`. Each step checks both that flag and the widgets, because exactly
// one of the two views may be visible at a time.
TEST_F(HomePageOfflineTest, ActiveAmbianceDetailsReplaceTheGroups)
{
    MainScreen *screen = open({1280, 720});
    MainScreenState &state = screen->state();
    EXPECT_TRUE(find(q("desktopGroupsOverview"))->isVisible());
    click(find(q("desktopActiveAmbiancePanel")));
    EXPECT_TRUE(state.shell.desktopAmbianceDetailsOpen);
    EXPECT_TRUE(find(q("desktopAmbianceDetails"))->isVisible());
    EXPECT_FALSE(find(q("desktopGroupsOverview"))->isVisible());
    click(find(q("desktopDetailsGroupsButton")));
    EXPECT_FALSE(state.shell.desktopAmbianceDetailsOpen);
    EXPECT_TRUE(find(q("desktopGroupsOverview"))->isVisible());
}

TEST_F(HomePageOfflineTest, RenameTheHouse)
{
    MainScreen *screen = open({1280, 720});
    MainScreenState &state = screen->state();
    // Runs the dialog once from the title click to its closing. The dialog is found by name every
    // time, so the one from the previous run must be gone by then, which is why events are
    // processed at the end. A failed assertion leaves only this lambda.
    auto rename = [&](const QString &text, bool save) {
        click(find(q("desktopHomeTitle")));
        auto *dialog = find<RenameDesktopHomeDialog>(q("renameDesktopHomeDialog"));
        ASSERT_NE(dialog, nullptr);
        ASSERT_TRUE(dialog->isVisible());
        EXPECT_EQ(dialog->field()->text(), state.shell.desktopHomeName) << "pre-filled";
        EXPECT_EQ(dialog->field()->maxLength(), 32);
        dialog->field()->setText(text);
        click(find(save ? q("renameDesktopHomeSave") : q("renameDesktopHomeCancel"), dialog));
        processPendingEvents();
        processPendingEvents();
    };
    // Spaces alone trim to an empty name, which is not accepted: the default name stays although
    // Save was pressed.
    rename(q("   "), true);
    EXPECT_EQ(state.shell.desktopHomeName, q("MA MAISON")) << "blanks keep the name";
    rename(q("Villa"), false);
    EXPECT_EQ(state.shell.desktopHomeName, q("MA MAISON")) << "cancelled";
    rename(q("  Villa Azur "), true);
    // The save is not finished when the click returns, so the test waits for the state. The
    // surrounding spaces are dropped, the state and the preferences keep the mixed case, and only
    // the label is upper-cased.
    ASSERT_TRUE(waitUntil([&] { return state.shell.desktopHomeName == q("Villa Azur"); }));
    EXPECT_EQ(labelText(q("desktopHomeTitleName")), q("VILLA AZUR"));
    EXPECT_EQ(zelvanePrefs().getString(q("zelvane_desktop_home_name_v1")), q("Villa Azur"));
}

// Against a fake bridge: the main screen's reconnect reads 6 lights and 3
// groups.
class HomePageBridgeTest : public HomePageTest {
protected:
    // Everything the main screen needs for its own reconnect is put in the preferences before
    // open(): the address, the id and the key of the fake bridge. No pairing takes place in these
    // tests.
    void SetUp() override
    {
        HomePageTest::SetUp();
        // Without the test network `bridge` stays null, so each test has to begin with
        // ZELVANE_REQUIRE_TEST_NETWORK() before it touches the bridge or opens the screen.
        if (!inTestNetwork())
            return;
        // The HTTP client is created with the test authority's certificate, and the service and
        // discovery addresses are replaced by one on a private network, so the defaults are not
        // used here.
        zelvaneInstallHttpClient(hueCreateHttpClient({TestPki::instance().ca()}));
        zelvanePrefs().setString(kZelvaneServiceBaseKey, q("https://192.168.77.9"));
        zelvanePrefs().setString(kHueCloudDiscoveryUrlKey, q("https://192.168.77.9/discovery"));
        hueDiscoveryIoSettings().mdnsService = fakeMdnsUniqueService();
        hueDiscoveryIoSettings().ptrWindowMs = 50;
        // Code that asks for the host's network interfaces gets an empty list, so the result does
        // not depend on the machine the tests run on.
        zelvaneInstallInterfaceLister([] { return QList<HostInterface>{}; });
        zelvaneSetConnectionMode(HueConnectionMode::local);
        hueSetPimpOnColor(QColor::fromRgba(0xFF00F5F5));
        bridge = std::make_unique<FakeBridge>();
        // Ids follow neither the alphabet nor the groups: sorted by name, the lights come as 4, 1,
        // 5, 2, 3, 6. A command sequence in name order can therefore be told from one in id order.
        // Lights 3 and 5 start switched off.
        const struct {
            const char *id, *name;
            bool on;
            int bri;
            double x, y;
        } lights[] = {
            {"1", "Canapé", true, 230, 0.55, 0.38},  {"2", "Lampadaire", true, 180, 0.17, 0.05},
            {"3", "Plafonnier", false, 120, 0.31, 0.32}, {"4", "Bureau", true, 254, 0.41, 0.51},
            {"5", "Chevet", false, 60, 0.5, 0.41},   {"6", "Terrasse", true, 90, 0.2, 0.6},
        };
        for (const auto &l : lights)
            bridge->addLight(q(l.id), {{"name", l.name},
                                       {"state", {{"on", l.on}, {"bri", l.bri}, {"xy", {l.x, l.y}}, {"colormode", "xy"}}}});
        bridge->addGroup(q("1"), q("Salon"), {q("1"), q("2"), q("3")});
        bridge->addGroup(q("2"), q("Chambre"), {q("5")});
        bridge->addGroup(q("3"), q("Extérieur"), {q("4"), q("6")});
        // The bridge hands out the key, and the same value goes into the preferences. putsTo()
        // needs it as well, because it is part of the path of every light command.
        key = bridge->addUser();
        zelvanePrefs().setString(q("zelvane_bridge_ip"), bridge->host());
        zelvanePrefs().setString(q("zelvane_bridge_id"), bridge->bridgeId().toUpper());
        zelvanePrefs().setString(q("zelvane_application_key"), key);
        zelvanePrefs().setString(q("zelvane_desktop_home_name_v1"), q("Maison du lac"));
    }
    // The app is destroyed before the bridge it talks to, so requests still running never meet a
    // server that is gone. The reset does nothing when the bridge was never created.
    void TearDown() override
    {
        HomePageTest::TearDown();
        bridge.reset();
    }
    // Opens the screen and waits until the six lights have been read and the connection is idle.
    // Tests that clear the log afterwards then start without reads of the reconnect still
    // arriving. EXPECT is used because a function that returns a value cannot contain ASSERT.
    MainScreen *openConnected(QSize size)
    {
        MainScreen *screen = open(size);
        EXPECT_TRUE(waitUntil([&] { return screen->state().lights.size() == 6 && !screen->state().connection.bridgeBusy; },
                              30000));
        processPendingEvents();
        return screen;
    }
    // The light commands to `ids`, as the bridge received them.
    QStringList putsTo(const QStringList &ids) const
    {
        // The outer loop runs over the requests, so the result is in order of arrival, whatever
        // the order of `ids`. The path must match exactly, which leaves out group commands. An
        // entry reads like `1 {"on":false}`: the id, a space and the body.
        QStringList seen;
        for (const FakeRequest &request : bridge->requests("PUT", q("/api/*")))
            for (const QString &id : ids)
                if (request.path == q("/api/") + key + q("/lights/") + id + q("/state"))
                    seen << id + q(" ") + request.bodyText();
        return seen;
    }

    std::unique_ptr<FakeBridge> bridge;
    // The key of the fake bridge's user, set in SetUp() and used to build the paths in putsTo().
    QString key;
};

TEST_F(HomePageBridgeTest, PowerButtonAndGroupSwitchReachTheBridge)
{
    ZELVANE_REQUIRE_TEST_NETWORK();
    MainScreen *screen = openConnected({420, 860});
    MainScreenState &state = screen->state();
    EXPECT_EQ(labelText(q("homePowerCaption")), q("ON"));
    // Drops the reads of the reconnect, so the log holds only what follows the click.
    bridge->clearLog();
    click(find(q("homePowerButton")));
    EXPECT_EQ(labelText(q("homePowerCaption")), q("OFF")) << "shown at once";
    // The status text marks the end of the run over all lights. Comparing the commands earlier
    // could find a part of the list.
    ASSERT_TRUE(waitUntil([&] { return state.status.statusText == q("Toutes les lumières éteintes ?"); }, 30000));
    const QStringList all = {q("1"), q("2"), q("3"), q("4"), q("5"), q("6")};
    // In list order (the lights by name): Bureau, Canapé, Chevet, Lampadaire,
    // Plafonnier, Terrasse.
    QStringList expected;
    for (const QString &id : {q("4"), q("1"), q("5"), q("2"), q("3"), q("6")})
        expected << id + q(" {\"on\":false}");
    // The lists must be equal, so each light gets exactly one command, and that includes Chevet
    // and Plafonnier, which were already off.
    EXPECT_EQ(putsTo(all), expected);
    EXPECT_EQ(bridge->light(q("1"))["state"]["on"], false);

    // The desktop frame: the "Salon" panel's switch switches its lights on.
    app->resize(1280, 720);
    processPendingEvents();
    // The panel is picked by its title and not by its index, so the test does not depend on the
    // order in which the groups are laid out.
    QWidget *salon = nullptr;
    for (int i = 0; i < 3; ++i)
        if (auto *panel = find(q("desktopGroupPanel%1").arg(i));
            labelText(q("desktopGroupNameLabel"), panel) == q("SALON"))
            salon = panel;
    ASSERT_NE(salon, nullptr);
    bridge->clearLog();
    click(find(q("desktopGroupSwitch"), salon));
    ASSERT_TRUE(waitUntil([&] { return putsTo(all).size() == 3; }, 30000));
    // Salon holds Canapé, Lampadaire and Plafonnier. By name that is the order 1, 2, 3, so here
    // the name order and the id order agree.
    EXPECT_EQ(putsTo(all), (QStringList{q("1 {\"on\":true}"), q("2 {\"on\":true}"), q("3 {\"on\":true}")}))
        << "the group's members in list order";
    EXPECT_TRUE(qobject_cast<QAbstractButton *>(find(q("desktopGroupSwitch"), salon))->isChecked());
}

TEST_F(HomePageBridgeTest, AStoppedBridgeIsSaidWhereverTheBridgeIsNamedUntilItIsBack)
{
    ZELVANE_REQUIRE_TEST_NETWORK();
    // The clock is installed before the screen opens, so the live reads and the reconnect delay
    // run on it from the start.
    ManualClock &clock = installManualClock();
    MainScreen *screen = openConnected({1280, 720});
    MainScreenState &state = screen->state();
    // The card exists more than once, so the visible copy is taken. The three pointers are kept
    // through the whole test, which works because the window returns to its wide size after the
    // optional pictures.
    auto *route = shown<ZelvaneText>(q("connectionCardRoute"));
    auto *strip = find<StatusStrip>(q("mainStatusStrip"));
    auto *hub = find<BoardCard>(q("desktopBoardHub"));
    ASSERT_TRUE(route && strip && hub);
    EXPECT_FALSE(route->sourceText().contains(q("injoignable")));

    // The bridge stops answering: three live reads fail.
    bridge->script("*", q("/*"), {.drop = true});
    // Each turn moves the clock one read interval ahead, then waits in real time for that read to
    // fail. The second condition lets the loop pass if the bridge is already marked unreachable,
    // whatever the counter says by then.
    for (int tick = 1; tick <= 3; ++tick) {
        clock.advance(3000);
        ASSERT_TRUE(waitUntil([&] { return state.connection.failedLiveSyncs >= tick || state.connection.bridgeUnreachable; },
                              30000));
    }
    ASSERT_TRUE(waitUntil([&] { return state.connection.bridgeUnreachable; }, 30000));
    processPendingEvents();
    EXPECT_EQ(route->sourceText(), q("→ Bridge Wi-Fi · injoignable")) << "no latency measured before";
    EXPECT_TRUE(strip->isVisible());
    EXPECT_EQ(strip->text(), q("Bridge inaccessible"));
    EXPECT_TRUE(hub->value().contains(q("injoignable"))) << hub->value().toStdString();
    // All copies of the line are checked, hidden ones included, so none of them still calls the
    // hub active when its frame is shown later.
    for (ZelvaneText *line : app->findChildren<ZelvaneText *>(q("connectionCardHub")))
        EXPECT_FALSE(line->sourceText().startsWith(q("HUB ACTIF"))) << line->sourceText().toStdString();
    if (qEnvironmentVariableIsSet("ZELVANE_SHOTS_DIR")) {
        // For a look by eye: both frames while the bridge is unreachable.
        const QDir shots(qEnvironmentVariable("ZELVANE_SHOTS_DIR"));
        app->grab().save(shots.filePath(q("unreachable_1280x720.png")));
        app->resize(420, 860);
        processPendingEvents();
        app->grab().save(shots.filePath(q("unreachable_420x860.png")));
        app->resize(1280, 720);
        processPendingEvents();
    }

    // It answers again: the reconnect attempt 5 s after the bridge was said
    // unreachable clears every place (the clock stands still meanwhile, so
    // no deadline runs out under a slow machine).
    bridge->clearScripts();
    // Scripts are cleared first, so the attempt that this advance sets off already meets a bridge
    // that answers.
    clock.advance(5000);
    // The reconnect ends after the light read that cleared the mark (the
    // scenes and the remotes are read on the way).
    ASSERT_TRUE(waitUntil([&] { return !state.connection.bridgeUnreachable && !state.connection.bridgeBusy; }, 30000));
    processPendingEvents();
    EXPECT_FALSE(route->sourceText().contains(q("injoignable")));
    EXPECT_FALSE(hub->value().contains(q("injoignable")));
    EXPECT_EQ(strip->text(), q("Bridge Hue reconnecté"));
}

// Counts the paint events a widget receives.
class PaintCounter : public QObject {
public:
    // Counting starts with construction, so paints before that are left out. The counter has no
    // parent and lives on the test's stack; Qt drops the filter by itself when the counter is
    // destroyed.
    explicit PaintCounter(QWidget *widget) { widget->installEventFilter(this); }
    int count = 0;

protected:
    // Returning false passes the event on, so the widget still paints. Returning true would
    // swallow the paints it is meant to count.
    bool eventFilter(QObject *, QEvent *event) override
    {
        if (event->type() == QEvent::Paint)
            ++count;
        return false;
    }
};

// The 160 ms repaint moves the phone home's time-driven colours; it runs only
// while that page can be seen: not behind the wide home page (which shows
// none), not on another page, not while the window is minimised.
TEST_F(HomePageOfflineTest, TheRepaintRunsOnlyWhileAPageThatAnimatesIsSeen)
{
    MainScreen *screen = open({1280, 720});
    MainScreenState &state = screen->state();
    ASSERT_EQ(state.shell.page, 0);
    EXPECT_FALSE(state.repaintRunning()) << "wide home page";

    app->resize(420, 860);
    processPendingEvents();
    auto *pages = qobject_cast<HomePages *>(screen->pageStack()->widget(0));
    ASSERT_NE(pages, nullptr);
    ASSERT_EQ(pages->currentWidget(), pages->phonePage());
    EXPECT_TRUE(state.repaintRunning()) << "phone home page";
    auto *arrow = shown(q("homeAmbiancesMenuButton"));
    ASSERT_NE(arrow, nullptr);
    // Installed only once the arrow is known to be visible, because a hidden widget gets no paint
    // events.
    PaintCounter pulse(arrow);
    for (int step = 0; step < 10; ++step) {
        // The cast relies on the manual clock installed in SetUp(). Each of the ten steps is one
        // repaint period, 1.6 s in all.
        static_cast<ManualClock &>(zelvaneClock()).advance(160);
        processPendingEvents();
    }
    // Ten periods should give about ten paints. Eight is enough, since Qt may merge several update
    // requests into one paint event.
    EXPECT_GE(pulse.count, 8) << "the arrow's pulse moves";

    state.setPage(main_pages::lightsAndGroups);
    processPendingEvents();
    EXPECT_FALSE(state.repaintRunning()) << "page 1";
    state.setPage(main_pages::home);
    processPendingEvents();
    EXPECT_TRUE(state.repaintRunning()) << "back home";

    app->setWindowState(Qt::WindowMinimized);
    // Checked without processing events in between: the timer has to stop with the change of
    // window state itself.
    EXPECT_FALSE(state.repaintRunning()) << "minimised";
    app->setWindowState(Qt::WindowNoState);
    processPendingEvents();
    EXPECT_TRUE(state.repaintRunning()) << "restored";

    app->resize(1280, 720);
    processPendingEvents();
    EXPECT_FALSE(state.repaintRunning()) << "wide again: the phone page stays alive, hidden";
}

// The card is read again after every bridge answer: it is drawn again only
// when what it shows changed.
TEST_F(HomePageBridgeTest, TheConnectionCardRepaintsOnlyWhenWhatItShowsChanged)
{
    ZELVANE_REQUIRE_TEST_NETWORK();
    ManualClock &clock = installManualClock();
    // Moves the pointer outside the window, so that no hover effect causes a paint of the card.
    QCursor::setPos(-100, -100);
    MainScreen *screen = openConnected({1280, 720});
    auto *card = shown<ConnectionCardWidget>(q("connectionModeCard"));
    ASSERT_NE(card, nullptr);
    // Live reads (their requests wait for their pacing on the clock). While a
    // read runs, the clock moves only for a sleeper (its pacing), never while
    // its request is on its way: the latency the card shows stays the same
    // however long the machine takes to answer.
    // The guard on Hue remotes reads the bridge too (every 3 s): held off
    // here, as if a pass never ended, so that only the live reads run.
    zelvaneAutoTimers(screen->state()).model.remoteOffGuardBusy = true;
    // Runs until the bridge's log has grown by `count` requests. Two limits keep it from running
    // forever: 3000 ms of clock time per read plus 6000, so 15000 ms for three reads, and 6000
    // turns for the case where the clock is held still.
    const auto liveReads = [&](int count) {
        const qsizetype before = bridge->log().size();
        for (int ms = 0, turns = 0; ms < 3000 * count + 6000 && turns < 6000 && bridge->log().size() < before + count;
             ++turns) {
            if (!screen->state().connection.liveSyncRunning || clock.sleepers() > 0) {
                clock.advance(20);
                ms += 20;
            }
            // The predicate is never true, so this just lets events run for about 5 ms of real
            // time. Without it the replies from the network would not be handled, and the clock
            // could stay held.
            waitUntil([] { return false; }, 5);
        }
        ASSERT_GE(bridge->log().size(), before + count);
        // The request was logged when it arrived at the bridge, but its answer may still be on the
        // way. The read has to end before the paints are judged.
        ASSERT_TRUE(waitUntil([&] { return !screen->state().connection.liveSyncRunning; }, 30000));
        processPendingEvents();
    };
    // The first reads settle what the pages show around the card.
    liveReads(3);
    // A card that moves is painted again whatever it shows. Its place is noted to make sure a
    // paint count is not caused by the layout around it.
    const QRect place = card->geometry();
    PaintCounter paints(card);
    liveReads(3);
    ASSERT_EQ(card->geometry(), place) << "the card stays in place";
    EXPECT_EQ(paints.count, 0) << "live reads that changed nothing it shows";

    // The counter-check: the same filter does see a paint once the mode shown on the card changes,
    // so the zero above does not come from a counter that sees nothing.
    runTask(zelvaneApplyConnectionMode(HueConnectionMode::remote, &screen->state()));
    processPendingEvents();
    EXPECT_GE(paints.count, 1) << "a new mode is shown";
}

// The wheel over the whole-house slider scrolls the page: no value, no
// command. Focused, three key steps send the last value once.
TEST_F(HomePageBridgeTest, TheWheelOverASliderSendsNothingAndKeyStepsSendOnce)
{
    ZELVANE_REQUIRE_TEST_NETWORK();
    MainScreen *screen = openConnected({1280, 720});
    MainScreenState &state = screen->state();
    auto *slider = shown<QSlider>(q("desktopBrightnessSlider"));
    ASSERT_NE(slider, nullptr);
    const int start = slider->value();
    const double stored = state.target.storedWholeHouseBrightness;
    bridge->clearLog();
    const QPoint over = slider->rect().center();
    for (int notch = 0; notch < 3; ++notch) {
        // A vertical angle of 120 is one wheel notch. The event is sent straight to the slider
        // before it has been given focus by the test, with the button and scroll phase of a plain
        // mouse wheel.
        QWheelEvent wheel(over, slider->mapToGlobal(over), QPoint(), QPoint(0, 120), Qt::NoButton, Qt::NoModifier,
                          Qt::NoScrollPhase, false);
        QApplication::sendEvent(slider, &wheel);
    }
    processPendingEvents();
    EXPECT_EQ(slider->value(), start) << "a pointer passing over changes nothing";
    EXPECT_EQ(state.target.storedWholeHouseBrightness, stored);

    slider->setFocus(Qt::TabFocusReason);
    // Right, right, left: the value goes to start + 1, start + 2 and back to start + 1. The final
    // value differs from the start and from the peak, so a command sent too early or for every
    // step would show up in the log. The keys follow each other without a wait, so they fall into
    // one send.
    for (int step = 0; step < 3; ++step)
        QTest::keyClick(slider, step < 2 ? Qt::Key_Right : Qt::Key_Left);
    const int sent = start + 1;
    EXPECT_EQ(slider->value(), sent);
    EXPECT_EQ(state.target.storedWholeHouseBrightness, sent) << "the value row follows each step";
    ASSERT_TRUE(waitUntil([&] { return state.status.statusText.startsWith(q("Luminosité réglée")); }, 30000));
    // Percent is turned into the bridge's scale of 254 and rounded. With 61, for example, 61 / 100
    // * 254 = 154.94, which is sent as 155.
    const QString body = q("{\"on\":true,\"bri\":%1}").arg(std::lround(sent / 100.0 * 254));
    QStringList expected;
    for (const QString &id : {q("4"), q("1"), q("5"), q("2"), q("3"), q("6")}) // list order
        expected << id + q(" ") + body;
    EXPECT_EQ(putsTo({q("1"), q("2"), q("3"), q("4"), q("5"), q("6")}), expected)
        << "one command per light, with the last value only";
}

// The home pages with a bridge's lights, as a user sees them: the frame's
// cards shown, no text cut, not blank. The pictures are kept for a look by
// eye in test-output/ (or the folder named by ZELVANE_SHOTS_DIR).
TEST_F(HomePageBridgeTest, Pictures)
{
    ZELVANE_REQUIRE_TEST_NETWORK();
    const QString outputDir = qEnvironmentVariableIsSet("ZELVANE_SHOTS_DIR")
                                  ? qEnvironmentVariable("ZELVANE_SHOTS_DIR")
                                  : QDir::current().filePath(q("test-output"));
    ASSERT_TRUE(QDir().mkpath(outputDir));
    QCursor::setPos(-100, -100);
    // Two columns of group panels in these centres: the third panel is below
    // the fold.
    const QStringList wide = {q("appHeader"), q("desktopNavigationPane"), q("desktopBoardPane"),
                              q("desktopHomeTitleName"), q("desktopAllLightsPanel"), q("desktopGroupPanel0"),
                              q("desktopGroupPanel1")};
    // The phone frame has no side panes, so its list names the header, the main controls of the
    // page and the bottom bar instead.
    const QStringList narrow = {q("appHeader"), q("homePowerButton"), q("homeBrightnessSlider"), q("homeLightsCard"),
                                q("hueBottomNav")};
    // Each case names the file to write, the window size and the widgets that must be shown. The
    // 1280x720 case with the colour panel expects the navigation pane together with
    // `homePimpPanel`, because the phone home then stands inside the wide frame.
    const struct {
        const char *file;
        QSize size;
        QStringList shown;
        bool pimp;
        bool running = false;
    } cases[] = {
        {"home_1280x720.png", {1280, 720}, wide, false},
        {"home_1460x900.png", {1460, 900}, wide, false},
        {"home_420x860.png", {420, 860}, narrow, false},
        {"home_1280x720_pimp.png", {1280, 720}, {q("desktopNavigationPane"), q("homePimpPanel")}, true},
        {"home_420x860_running.png", {420, 860}, narrow + QStringList{q("homeActiveAmbianceCard")}, false, true},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.file);
        MainScreen *screen = openConnected(c.size);
        if (c.pimp)
            screen->state().update([&] { screen->state().shell.pimpPanelOpen = true; });
        // The disco is started in the model only, after the reconnect is over. No command to the
        // bridge is needed for the active card to appear.
        if (c.running)
            screen->state().effects.update([&] {
                MainEffectsModel &effects = screen->state().effects;
                effects.discoRunning = true;
                effects.activeAmbiance =
                    std::make_shared<AmbianceItem>(q("Random Hue"), 0xe40a, std::vector<ArgbColor>{});
            });
        processPendingEvents();
        // The checks and the file use the same image, so what is kept is exactly what was checked.
        const QImage image = expectPicture(app.get(), c.shown);
        EXPECT_TRUE(image.save(QDir(outputDir).filePath(q(c.file))));
        // open() would build the next app before destroying this one. Clearing it here, with its
        // put-off deletions, keeps the cases from having two apps connected to the same bridge.
        app.reset();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
}

// The screens as a desktop user meets them: the Tab order of the wide frame,
// Return on each kind of card, Escape, a long house name, and pictures of
// home, board, bridge menu, MES BRIDGES and the diagnostic dialog at the
// window sizes that matter (run the suite with QT_SCALE_FACTOR=1.5 for the
// scaled ones).
const char *const kLongHouseName = "Résidence des Grands Tilleuls 32"; // 32 characters

// Uses the offline fixture, so the screens are filled through the model and the preferences alone.
// A set colour and a pointer outside the window keep the pictures from depending on earlier tests
// or on hover.
class ScreenTourTest : public HomePageOfflineTest {
protected:
    void SetUp() override
    {
        HomePageOfflineTest::SetUp();
        hueSetPimpOnColor(QColor::fromRgba(0xFF00F5F5));
        QCursor::setPos(-100, -100);
    }
    // Two lamps, three groups.
    static void fill(MainScreenState &state)
    {
        // The ids are the first three letters of the names: "Can", "Lam", "Bur". One group has no
        // lights, and "Bureau" is the name of both a light and a group, so the screens meet both
        // situations.
        state.lightsModel.update([&] {
            for (const char *name : {"Canapé", "Lampadaire", "Bureau"}) {
                auto light = std::make_shared<LightItem>();
                light->name = q(name);
                light->id = q(name).left(3);
                light->on = true;
                light->brightness = 70;
                state.lights.push_back(light);
            }
            state.groups.push_back(std::make_shared<GroupItem>(q("Salon"), true, QStringList{q("Canapé")}));
            state.groups.push_back(std::make_shared<GroupItem>(q("Chambre d’amis du fond"), false, QStringList{}));
            state.groups.push_back(std::make_shared<GroupItem>(q("Bureau"), true, QStringList{q("Bureau")}));
        });
    }
    // Stores three profiles that differ in what the list has to show: custom name or none, light
    // count of 14, 1 and -1, enabled or not. The first is also made the current bridge.
    static void saveBridges()
    {
        const struct {
            const char *id, *ip, *model, *custom;
            int lights;
            bool enabled;
        } bridges[] = {
            {"001788FFFE0000A1", "192.168.77.61", "V2", "Maison", 14, true},
            {"001788FFFE0000A2", "192.168.77.62", "PRO", "", 1, true},
            {"001788FFFE0000A3", "192.168.77.63", "V2", "Atelier du fond de jardin", -1, false},
        };
        for (const auto &b : bridges)
            runTask(zelvaneRememberPrivateBridgeProfile(q("key-") + q(b.ip), q(b.id), q(b.ip), q(b.model),
                                                        {.customName = q(b.custom), .enabled = b.enabled,
                                                         .lightCount = b.lights}));
        // These three values must agree with the first profile, whose key was built as "key-"
        // followed by its address.
        zelvanePrefs().setString(q("zelvane_bridge_ip"), q("192.168.77.61"));
        zelvanePrefs().setString(q("zelvane_bridge_id"), q("001788FFFE0000A1"));
        zelvanePrefs().setString(q("zelvane_application_key"), q("key-192.168.77.61"));
    }

};

// ---- Keyboard ------------------------------------------------------------------------

// Tab from the menu button visits the header, the navigation pane, the
// centre and the board pane in that order, each stop shown on screen.
TEST_F(ScreenTourTest, TabGoesHeaderLeftPaneCentreRightPane)
{
    MainScreen *main = open({1280, 720});
    fill(main->state());
    processPendingEvents();
    // The list index is the expected position in the Tab order: 0 header, 1 navigation pane, 2
    // centre, 3 board pane.
    const QList<QWidget *> regions = {static_cast<QWidget *>(main->header()), main->navigationPane(), main->centerNavigator(),
                                      main->boardPane()};
    // A widget does not count as its own ancestor, so focus on a region itself gives -1, just as
    // focus outside all four does.
    const auto regionOf = [&](const QWidget *w) {
        for (int i = 0; i < regions.size(); ++i)
            if (regions[i]->isAncestorOf(w))
                return i;
        return -1;
    };
    QWidget *first = shown(q("appHeaderMenuButton"));
    ASSERT_NE(first, nullptr);
    first->setFocus(Qt::TabFocusReason);
    QStringList names;
    QList<int> order;
    // The walk ends when it is back at the menu button; at step 0 that button has the focus
    // already, hence the `step > 0`. The limit of 120 stops a chain that never returns, which the
    // check after the loop then reports.
    for (int step = 0; step < 120; ++step) {
        QWidget *focus = QApplication::focusWidget();
        ASSERT_NE(focus, nullptr);
        if (step > 0 && focus == first)
            break;
        names << focus->objectName();
        order << regionOf(focus);
        EXPECT_TRUE(focus->isVisible()) << focus->objectName().toStdString();
        // isVisible() stays true for a widget that is scrolled out of view or clipped by a parent.
        // An empty visible region catches that case.
        EXPECT_FALSE(focus->visibleRegion().isEmpty()) << "a stop one can see: " << focus->objectName().toStdString();
        // The cast gives null for any other widget, which differs from `focus`. Only a real scroll
        // area casts to itself and fails the check.
        EXPECT_NE(qobject_cast<QAbstractScrollArea *>(focus), focus) << "no scroll area is a stop of its own";
        QTest::keyClick(focus, Qt::Key_Tab);
    }
    EXPECT_EQ(QApplication::focusWidget(), first) << "the chain comes back to the menu button";
    QList<int> sorted = order;
    // The order is right exactly when sorting does not change it: 0 0 1 2 3 passes, 0 2 1 3 does
    // not. A leading -1 or a region that was never visited would pass as well, so both are checked
    // separately below.
    std::stable_sort(sorted.begin(), sorted.end());
    EXPECT_EQ(order, sorted) << names.join(q(" ")).toStdString();
    EXPECT_FALSE(order.contains(-1)) << names.join(q(" ")).toStdString();
    for (int region = 0; region < 4; ++region)
        EXPECT_TRUE(order.contains(region)) << region;
    for (const char *name : {"appHeaderNotificationsButton", "appHeaderSettingsButton", "desktopNavigationButton1",
                             "connectionModeCard", "desktopHomeTitle", "desktopBrightnessSlider",
                             "desktopGroupsControlAll", "desktop-board-current-state", "desktopBoardHub"})
        EXPECT_TRUE(names.contains(q(name))) << name << ": " << names.join(q(" ")).toStdString();
}

// Return on a focused card of each kind runs it, as a click would.
TEST_F(ScreenTourTest, ReturnRunsTheFocusedCard)
{
    // A page of -1 stands for the page that huePageForBottomIndex(1) returns, because a bottom bar
    // item is tied to its index in the bar and not to a fixed page.
    const struct {
        const char *what;
        QSize size;
        const char *card;
        int page; // the page it opens
    } cases[] = {
        {"navigation pane button", {1280, 720}, "desktopNavigationButton2", main_pages::ambiances},
        {"board pane item", {1280, 720}, "desktopBoardAmbiances", main_pages::ambiances},
        {"home panel without groups", {1280, 720}, "desktopNoGroupPanel", main_pages::bridgeMenu},
        {"home's all-groups entry", {1280, 720}, "desktopGroupsControlAll", main_pages::lightsAndGroups},
        {"bottom bar item", {420, 860}, "hueBottomNavItem1", -1},
        {"phone home card", {420, 860}, "homeLightsCard", main_pages::lightsAndGroups},
        {"board page card", {420, 860}, "boardGroupsCard", main_pages::lightsAndGroups},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        // Only the phone frame's board card starts with "board"; the items of the board pane start
        // with "desktopBoard" and can be reached from the home page.
        const bool board = q(c.card).startsWith(q("board"));
        MainScreen *main = open(c.size, board ? main_pages::board : main_pages::home);
        // This panel is shown only without groups, so the model stays empty in this case. The
        // stored bridge address is cleared too, as the row leads to the bridge page when no bridge
        // is stored.
        if (q(c.card) == q("desktopNoGroupPanel"))
            zelvanePrefs().setString(q("zelvane_bridge_ip"), QString());
        else
            fill(main->state());
        processPendingEvents();
        QWidget *card = shown(q(c.card));
        ASSERT_NE(card, nullptr) << c.card;
        EXPECT_TRUE(card->focusPolicy() & Qt::TabFocus) << "Tab reaches it";
        card->setFocus(Qt::TabFocusReason);
        const int before = main->state().shell.page;
        QTest::keyClick(card, Qt::Key_Return);
        processPendingEvents();
        const int expected = c.page >= 0 ? c.page : huePageForBottomIndex(1);
        EXPECT_EQ(main->state().shell.page, expected) << "from page " << before;
        // Each case needs a new app with its own size and page, and the old one has to be gone
        // completely before open() creates it.
        app.reset();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
}

// Escape closes a screen pushed on the centre.
TEST_F(ScreenTourTest, EscapeClosesThePushedCentreScreen)
{
    MainScreen *main = open({1280, 720});
    QWidget *bell = shown(q("appHeaderNotificationsButton"));
    ASSERT_NE(bell, nullptr);
    EXPECT_FALSE(bell->toolTip().isEmpty());
    EXPECT_FALSE(shown(q("appHeaderSettingsButton"))->toolTip().isEmpty());
    bell->setFocus(Qt::TabFocusReason);
    QTest::keyClick(bell, Qt::Key_Return);
    processPendingEvents();
    // The main content is depth 1, so 2 means that the notifications screen was pushed inside the
    // centre and not over the whole app.
    ASSERT_EQ(main->centerNavigator()->depth(), 2);
    QWidget *close = main->centerNavigator()->currentPage()->findChild<QWidget *>(q("notificationsJournalButton"));
    ASSERT_NE(close, nullptr);
    close->setFocus(Qt::TabFocusReason);
    // The key goes to a button inside the pushed screen, not to the screen itself, so Escape has
    // to work while one of its children has the focus.
    QTest::keyClick(close, Qt::Key_Escape);
    processPendingEvents();
    EXPECT_EQ(main->centerNavigator()->depth(), 1);
}

// ---- Text that fits -------------------------------------------------------------------

TEST_F(ScreenTourTest, ALongHouseNameElidesAndKeepsTheCentreInPlace)
{
    // The name has 32 characters, the most the rename field accepts, so it is the longest one a
    // user can enter there.
    zelvanePrefs().setString(q("zelvane_desktop_home_name_v1"), q(kLongHouseName));
    MainScreen *main = open({1280, 720});
    fill(main->state());
    processPendingEvents();
    auto *name = shown<QLabel>(q("desktopHomeTitleName"));
    ASSERT_NE(name, nullptr);
    // The name ends in the single ellipsis character U+2026, so it was shortened at its end and
    // not merely clipped by the label.
    EXPECT_TRUE(name->text().endsWith(QChar(0x2026))) << name->text().toStdString();
    QWidget *centre = main->centerNavigator();
    // Both rectangles are mapped to the app's coordinates, since contains() is meaningful only
    // within one system. If the long name widened the title, the widgets below would stick out of
    // this area.
    const QRect centreArea(centre->mapTo(app.get(), QPoint(0, 0)), centre->size());
    for (const char *inside : {"desktopHomeTitle", "desktopGroupsControlAll", "desktopAllLightsPanel"}) {
        QWidget *w = shown(q(inside));
        ASSERT_NE(w, nullptr) << inside;
        const QRect area(w->mapTo(app.get(), QPoint(0, 0)), w->size());
        EXPECT_TRUE(centreArea.contains(area)) << inside << " stays inside the centre column";
        EXPECT_FALSE(w->visibleRegion().isEmpty()) << inside;
    }
    // The pencil follows the cut name inside the title button.
    auto *title = shown(q("desktopHomeTitle"));
    // This time mapped to the title button, because the room for the pencil is measured from that
    // button's right edge. With a button 300 pixels wide the name may reach 282 at most.
    const QRect nameArea(name->mapTo(title, QPoint(0, 0)), name->size());
    EXPECT_LE(nameArea.right(), title->width() - 18) << "room left for the pencil";
}

// ---- Pictures -------------------------------------------------------------------------

TEST_F(ScreenTourTest, Pictures)
{
    const QString dir = qEnvironmentVariableIsSet("ZELVANE_SHOTS_DIR")
        ? qEnvironmentVariable("ZELVANE_SHOTS_DIR")
        : QDir::current().filePath(q("test-output"));
    ASSERT_TRUE(QDir().mkpath(dir));
    const double scale = qApp->devicePixelRatio();
    // Scaled runs get their own file names, "_x1.5" for a factor of 1.5, so they do not overwrite
    // the normal pictures. The small margin keeps a factor of 1 without a suffix despite rounding.
    const QString suffix = scale > 1.01 ? q("_x%1").arg(scale) : QString();
    // Events are processed first, so that pending layout and updates are in the picture.
    const auto save = [&](QWidget *w, const QString &name) {
        processPendingEvents();
        EXPECT_TRUE(w->grab().toImage().save(QDir(dir).filePath(q("tour_") + name + suffix + q(".png"))));
    };
    zelvanePrefs().setString(q("zelvane_desktop_home_name_v1"), q(kLongHouseName));
    saveBridges();
    for (QSize size : {QSize(1280, 720), QSize(1459, 900), QSize(420, 860)}) {
        const QString tag = q("%1x%2").arg(size.width()).arg(size.height());
        // In the wide frame the bridge menu is a page of the main screen's stack, while in the
        // narrow one it is pushed on the app's navigator. The width decides where the screen is
        // looked up after openBridgeMenu().
        const bool wide = size.width() >= 1180;
        MainScreen *main = open(size);
        fill(main->state());
        save(app.get(), q("home_") + tag);

        main->state().setPage(main_pages::board);
        processPendingEvents();
        save(app.get(), q("board_") + tag);

        main->openBridgeMenu();
        processPendingEvents();
        BridgeScreen *menu = wide ? qobject_cast<BridgeScreen *>(main->pageStack()->currentWidget())
                                  : qobject_cast<BridgeScreen *>(app->navigator()->currentPage());
        ASSERT_NE(menu, nullptr) << tag.toStdString();
        save(app.get(), q("bridge_menu_") + tag);

        menu->openSavedBridges();
        // The list does not have to exist when openSavedBridges() returns, so the picture waits
        // for it.
        ASSERT_TRUE(waitUntil([&] { return app->findChild<SavedBridgesListWidget *>() != nullptr; }));
        save(app.get(), q("mes_bridges_") + tag);

        // Stands in for the real connection test: it returns the text for a timeout at once and
        // uses no network. The lambda captures nothing, so its coroutine does not depend on the
        // lambda object staying alive.
        std::function<QCoro::Task<QString>()> test = []() -> QCoro::Task<QString> {
            co_return zelvaneLocalDiagnosticFailure(HueLocalFailureKind::timeout);
        };
        // Started without waiting for its end, because the dialog stays open until it is closed
        // further down. Waiting here would block the test before the picture is taken.
        zelvaneSpawn(hueShowBridgeDiagnosticDialog(q("Maison"), app.get(), test), "diagnostic shot");
        // The dialog appears before its test has ended. The wait includes the result, so the
        // picture shows the outcome and not the running state.
        ASSERT_TRUE(waitUntil([&] {
            auto *d = app->findChild<HueBridgeDiagnosticDialog *>();
            return d && d->result();
        }));
        auto *dialog = app->findChild<HueBridgeDiagnosticDialog *>();
        save(dialog, q("diagnostic_") + tag);
        // Closed before the app is destroyed, because the dialog was opened with the app as its
        // widget and the task behind it is still waiting. Processing events lets that task go on
        // while the app exists.
        dialog->reject();
        processPendingEvents();
        app.reset();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
}

} // namespace
