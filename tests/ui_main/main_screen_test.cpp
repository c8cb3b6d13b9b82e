/*
 * Drives the application's main screen from outside, with real clicks, key presses and resizes,
 * then reads back the visible widgets, the screen's shared state and the counters of a recording
 * double. Most tests open a window at a size that selects the wide or the narrow frame, find
 * widgets by object name, and compare the state's page with the page stack and the navigators. Two
 * levels of navigation matter throughout: the window's own navigator, and the centre navigator
 * that exists only in the wide frame. Some actions change the page in place and others replace the
 * whole main screen, so pointers taken before a click may be dead after it.
 */
#include "main/account_identity_widget.h"
#include "main/app_header_widget.h"
#include "main/bottom_nav_widget.h"
#include "main/desktop_navigation_widget.h"
#include "main/drawer_menu_widget.h"
#include "main/main_routes.h"
#include "bridge_menu/bridge_menu_screen.h"
#include "main/main_screen.h"
#include "notification_screens/notifications_screen.h"
#include "main/navigator_widget.h"
#include "main/zelvane_app_widget.h"
#include "main_state/main_navigation.h"
#include "main_state/main_screen_state.h"
#include "pimp/pimp_colors.h"
#include "store/preferences.h"
#include "support/manual_clock.h"
#include "support/recording_main_groups.h"
#include "support/main_screen_window.h"
#include "support/zelvane_test.h"
#include "sync/account_sync.h"

#include <QAbstractAnimation>
#include <QLabel>
#include <QPointer>
#include <QStackedWidget>
#include <QTest>
#include <QToolButton>
#include <QVariantAnimation>

namespace {

// Holds one window at a time together with the counters that its main screens report to. Tests
// that need neither, such as the header's, still use the fixture for its clock and preferences
// setup.
class MainScreenTest : public ZelvaneTest {
protected:
    // The clock and the recording groups go in before any window exists, because building a main
    // screen on page 0 already counts an entering sync, which EnteringActionsOncePerEntry expects
    // to see.
    void SetUp() override
    {
        ZelvaneTest::SetUp();
        installManualClock();
        calls = installRecordingMainGroups();
    }
    // The window goes first, while the base fixture's setup still stands. Objects released with
    // deleteLater() survive until their DeferredDelete event is delivered, so those events are
    // sent by hand (a null receiver means every object) before the base class tears down.
    void TearDown() override
    {
        app.reset();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        ZelvaneTest::TearDown();
    }

    // The window at `size`, showing a new main screen on `page`.
    MainScreen *open(QSize size, int page = 0)
    {
        // The new window is fully built before the assignment destroys the previous one. Whatever
        // an earlier open() returned, and the widgets found in it, are invalid from then on.
        app = std::make_unique<ZelvaneApp>();
        showMainScreen(*app, size, page);
        return main();
    }
    // Looks up the current route each time instead of keeping a pointer, since going home may put
    // another main screen in place. Gives null when a different kind of screen is on top; needs
    // open() to have run.
    MainScreen *main() const { return qobject_cast<MainScreen *>(app->navigator()->currentPage()); }
    // Searches all descendants and returns the first match, or null. Pushed screens carry their
    // own header with the same object names as the main screen's, so pass `in` whenever more than
    // one screen may be alive.
    template <typename T = QWidget> T *find(const QString &name, QWidget *in = nullptr) const
    {
        return (in ? in : static_cast<QWidget *>(app.get()))->findChild<T *>(name);
    }
    // Sends the press and release straight to the widget, then lets the pending events run so that
    // route and layout changes are settled before the caller checks them. The null check leaves
    // this helper only: the calling test carries on after the recorded failure.
    void click(QWidget *widget)
    {
        ASSERT_NE(widget, nullptr);
        QTest::mouseClick(widget, Qt::LeftButton);
        processPendingEvents();
    }

    // Tests write to this as well as read it: setting `connected` makes the main screen behave as
    // if a bridge were stored. `states` lists the main screen states in the order they were made,
    // so its size tells how many main screens have existed.
    std::shared_ptr<MainGroupCalls> calls;
    // Null until open() runs. Owns the window, so it must outlive the raw screen and widget
    // pointers a test holds.
    std::unique_ptr<ZelvaneApp> app;
};

// The sizes sit on both sides of two limits: 1179 is still narrow and 1180 is wide, then 1459
// keeps panes of 238 and 276 while 1460 gets 292 and 330.
TEST_F(MainScreenTest, FrameFollowsTheWidth)
{
    const struct {
        QSize size;
        int page;
        bool wide;
        int navigationPane;
        int boardPane;
        // The centre's limit depends on the page as well: 1000 on page 0, 820 on pages 2 and 6.
        // Narrow rows leave the three widths at 0 because the loop moves on before reading them.
        int centreMax;
    } cases[] = {
        {{1179, 800}, 0, false, 0, 0, 0},       {{1180, 720}, 0, true, 238, 276, 1000},
        {{1459, 900}, 2, true, 238, 276, 820},  {{1460, 900}, 6, true, 292, 330, 820},
        {{420, 860}, 1, false, 0, 0, 0},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.size.width());
        MainScreen *screen = open(c.size, c.page);
        ASSERT_NE(screen, nullptr);
        EXPECT_EQ(screen->isWide(), c.wide);
        // The stack has its ten entries from the start, even though the pages themselves are built
        // later, so a page number can be used directly as a stack index.
        EXPECT_EQ(screen->pageStack()->count(), 10);
        EXPECT_EQ(screen->pageStack()->currentIndex(), c.page);
        EXPECT_EQ(screen->bottomNav()->isVisible(), !c.wide);
        EXPECT_EQ(screen->centerNavigator() != nullptr, c.wide);
        if (!c.wide) {
            // The narrow frame stops growing at 430: a window of 1179 gives a screen of 430, and
            // one of 420 gives 420.
            EXPECT_EQ(screen->width(), std::min(c.size.width(), 430));
            // Bar positions are not page numbers (item 3 stands for page 5, for example), hence
            // the conversion.
            EXPECT_EQ(screen->bottomNav()->currentIndex(), hueBottomIndexForPage(c.page));
            continue;
        }
        EXPECT_EQ(screen->navigationPane()->width(), c.navigationPane);
        EXPECT_EQ(screen->boardPane()->width(), c.boardPane);
        EXPECT_EQ(screen->pageStack()->maximumWidth(), c.centreMax);
        EXPECT_EQ(screen->centerNavigator()->currentPage()->objectName(), QStringLiteral("zelvane-desktop-center"));
        EXPECT_TRUE(screen->navigationPane()->button(c.page)->selected());
    }
}

// Crossing the width limit with a screen open in the centre must destroy that screen but keep the
// page stack, the same object on the same page. Widening again starts from a fresh centre with
// only its base page.
TEST_F(MainScreenTest, NarrowingDropsTheCentreScreensAndKeepsThePages)
{
    MainScreen *screen = open({1280, 720}, 2);
    QStackedWidget *stack = screen->pageStack();
    click(find(QStringLiteral("appHeaderSettingsButton"), screen));
    ASSERT_EQ(screen->centerNavigator()->depth(), 2);
    // A QPointer turns null when its widget is destroyed, which is how the check after the resize
    // tells a deleted screen from one that is merely hidden.
    QPointer<QWidget> settings = screen->centerNavigator()->currentPage();
    EXPECT_EQ(app->navigator()->depth(), 1) << "opened in the centre, not over the window";

    app->resize(800, 720);
    processPendingEvents();
    EXPECT_FALSE(screen->isWide());
    EXPECT_EQ(screen->centerNavigator(), nullptr);
    EXPECT_TRUE(settings.isNull());
    EXPECT_EQ(screen->pageStack(), stack);
    EXPECT_EQ(stack->currentIndex(), 2);
    EXPECT_TRUE(stack->isVisible());

    app->resize(1280, 720);
    processPendingEvents();
    ASSERT_NE(screen->centerNavigator(), nullptr);
    EXPECT_EQ(screen->centerNavigator()->depth(), 1);
    EXPECT_TRUE(stack->isVisible());
}

TEST_F(MainScreenTest, BottomBarChangesPages)
{
    MainScreen *screen = open({420, 860}, 0);
    // `discoCopies` is a running total, not a count per tap. The first tap opens page 5 and brings
    // it to 1; the later taps go to other pages and must leave it there.
    const struct {
        int item;
        int page;
        int discoCopies;
    } taps[] = {{3, 5, 1}, {4, 3, 1}, {5, 4, 1}, {1, 1, 1}, {2, 2, 1}, {0, 0, 1}};
    for (const auto &tap : taps) {
        SCOPED_TRACE(tap.item);
        click(find(QStringLiteral("hueBottomNavItem%1").arg(tap.item), screen));
        EXPECT_EQ(screen->state().shell.page, tap.page);
        EXPECT_EQ(screen->pageStack()->currentIndex(), tap.page);
        EXPECT_EQ(screen->bottomNav()->currentIndex(), tap.item);
        EXPECT_TRUE(screen->bottomNav()->item(tap.item)->isCurrent());
        EXPECT_EQ(calls->discoTargetCopies, tap.discoCopies);
    }
    // Home on page 0 still goes home, which reloads the lights when a bridge
    // is stored.
    calls->connected = true;
    // Taken after the round of taps, so that only the next click is measured. Item 0 is already
    // current at this point, which shows that the reload comes from the tap itself and not from a
    // change of page.
    const int loads = calls->lightLoads;
    click(find(QStringLiteral("hueBottomNavItem0"), screen));
    EXPECT_EQ(calls->lightLoads, loads + 1);
}

// Guards the lazy building: a page is made on its first showing, takes its place in the stack
// without shifting the others, and is reused afterwards. The same holds for the drawer.
TEST_F(MainScreenTest, PagesAreBuiltWhenFirstShownAndStayAlive)
{
    // Wide: the home page and the frame's panes only; the home page of the
    // phone frame is not built either.
    MainScreen *screen = open({1280, 720}, 0);
    EXPECT_TRUE(screen->pageBuilt(main_pages::home));
    for (int page = 1; page < 10; ++page)
        EXPECT_FALSE(screen->pageBuilt(page)) << page;
    EXPECT_EQ(find(QStringLiteral("homePage"), screen), nullptr) << "the phone home page";
    EXPECT_NE(find(QStringLiteral("desktopHomePage"), screen), nullptr);
    EXPECT_EQ(find(QStringLiteral("mainPage6"), screen), nullptr);

    // The header's board button builds the board page, which then stays
    // alive through a return home and a second visit.
    click(find(QStringLiteral("appHeaderBoardButton"), screen));
    // Kept as a QPointer so that the later comparisons prove it is still the same live widget. A
    // page rebuilt on the second visit would have a different address.
    QPointer<QWidget> board = find(QStringLiteral("mainPage6"), screen);
    ASSERT_FALSE(board.isNull());
    EXPECT_EQ(screen->pageStack()->currentWidget(), board.data());
    // The built page must sit at its own index, with the count still ten at the end. An extra
    // entry in the stack would break the match between page numbers and indexes.
    EXPECT_EQ(screen->pageStack()->indexOf(board), main_pages::board);
    EXPECT_FALSE(screen->pageBuilt(main_pages::lightsAndGroups));
    // Goes home inside this main screen, keeping its state and its built pages, unlike goHome(),
    // which replaces the screen.
    screen->goHomeWithCurrentState();
    processPendingEvents();
    EXPECT_EQ(screen->pageStack()->currentIndex(), main_pages::home);
    click(find(QStringLiteral("appHeaderBoardButton"), screen));
    EXPECT_EQ(screen->pageStack()->currentWidget(), board.data());
    EXPECT_EQ(screen->pageStack()->count(), 10);

    // Narrowed, the phone home page is built when it shows.
    screen->goHomeWithCurrentState();
    app->resize(420, 860);
    processPendingEvents();
    EXPECT_NE(find(QStringLiteral("homePage"), screen), nullptr);
    EXPECT_TRUE(find(QStringLiteral("homePage"), screen)->isVisible());

    // The drawer (and its connection card) is built when first opened, and
    // then stays.
    EXPECT_EQ(screen->drawer()->drawer(), nullptr);
    EXPECT_EQ(find(QStringLiteral("drawerMenu"), screen), nullptr);
    click(find(QStringLiteral("appHeaderMenuButton"), screen));
    ASSERT_TRUE(screen->drawer()->isOpen());
    QPointer<QWidget> drawer = screen->drawer()->drawer();
    ASSERT_FALSE(drawer.isNull());
    EXPECT_EQ(drawer->objectName(), QStringLiteral("drawerMenu"));
    EXPECT_TRUE(find(QStringLiteral("drawerHome"), screen)->isVisible());
    EXPECT_NE(drawer->findChild<QWidget *>(QStringLiteral("connectionModeCard")), nullptr);
    QTest::keyClick(screen->drawer(), Qt::Key_Escape);
    EXPECT_FALSE(screen->drawer()->isOpen());
    click(find(QStringLiteral("appHeaderMenuButton"), screen));
    EXPECT_EQ(screen->drawer()->drawer(), drawer.data());
}

// Entering actions run when the page changes to one that has them, and a second tap on the current
// item adds nothing.
TEST_F(MainScreenTest, EnteringActionsOncePerEntry)
{
    MainScreen *screen = open({420, 860}, 0);
    EXPECT_EQ(calls->enteringSyncs, 1) << "the first build on page 0";
    EXPECT_EQ(calls->distantRefreshes, 1);
    // `syncs` is a running total that starts at 1 from the opening on page 0. Items 1 and 4 (pages
    // 1 and 3) add nothing, item 5 (page 4) makes it 2, item 2 (page 2) makes it 3, item 3 (page
    // 5) leaves it, and item 0 makes it 4. The board then makes it 5.
    const struct {
        int item;
        int syncs;
    } taps[] = {{1, 1}, {4, 1}, {4, 1}, {5, 2}, {5, 2}, {2, 3}, {3, 3}, {0, 4}};
    for (const auto &tap : taps) {
        SCOPED_TRACE(tap.item);
        click(find(QStringLiteral("hueBottomNavItem%1").arg(tap.item), screen));
        EXPECT_EQ(calls->enteringSyncs, tap.syncs);
        EXPECT_EQ(calls->distantRefreshes, tap.syncs);
    }
    // The board from the header: page 6 is entered once.
    click(find(QStringLiteral("appHeaderBoardButton"), screen));
    EXPECT_EQ(screen->state().shell.page, 6);
    EXPECT_EQ(calls->enteringSyncs, 5);
    // (Plain syncs also come from the window turning active, so they are
    // not counted here.)
}

// In the wide frame, header buttons open screens in the centre, and both the pane's entries and
// the home action come back to its base page. The main screen and its state survive all of it.
TEST_F(MainScreenTest, NavigationPaneAndCentreRoutes)
{
    MainScreen *screen = open({1280, 720}, 0);
    calls->connected = true;
    click(find(QStringLiteral("appHeaderNotificationsButton"), screen));
    ASSERT_EQ(screen->centerNavigator()->depth(), 2);
    auto *notifications = qobject_cast<NotificationsScreen *>(screen->centerNavigator()->currentPage());
    ASSERT_NE(notifications, nullptr);
    EXPECT_TRUE(notifications->inDesktopPane());

    // A pane entry goes back to the centre's base page first.
    const int loads = calls->lightLoads;
    click(screen->navigationPane()->button(main_pages::board));
    EXPECT_EQ(screen->centerNavigator()->depth(), 1);
    EXPECT_EQ(screen->state().shell.page, 6);
    EXPECT_EQ(calls->lightLoads, loads + 1);
    EXPECT_TRUE(screen->navigationPane()->button(6)->selected());
    EXPECT_FALSE(screen->navigationPane()->button(0)->selected());

    click(screen->navigationPane()->button(main_pages::disco));
    EXPECT_EQ(screen->state().shell.page, 5);
    EXPECT_EQ(calls->discoTargetCopies, 1);

    // The embedded settings' HOME is the main screen's home action.
    click(find(QStringLiteral("appHeaderSettingsButton"), screen));
    ASSERT_EQ(screen->centerNavigator()->depth(), 2);
    // The search is limited to the embedded screen, so the click is sure to land on its own home
    // button.
    click(find(QStringLiteral("homeButton"), screen->centerNavigator()->currentPage()));
    EXPECT_EQ(screen->centerNavigator()->depth(), 1);
    EXPECT_EQ(screen->state().shell.page, 0);
    // The address is compared because page 0 alone would also be true of a newly made main screen,
    // which is what the same button leads to from a pushed screen in the narrow frame.
    EXPECT_EQ(main(), screen) << "the same main screen";

    // The title goes home too.
    click(screen->navigationPane()->button(main_pages::localSharing));
    EXPECT_EQ(screen->state().shell.page, 8);
    click(find(QStringLiteral("appHeaderTitle"), screen));
    EXPECT_EQ(screen->state().shell.page, 0);
}

// The hovered entry is kept in the shell state under its label, and the button draws its outline
// from there: 1.5 wide in the accent colour while hovered, 1.0 after the mouse leaves.
TEST_F(MainScreenTest, PaneHoverLivesInTheModel)
{
    MainScreen *screen = open({1280, 720}, 0);
    DesktopNavigationButton *lights = screen->navigationPane()->button(main_pages::lightsAndGroups);
    // Sent by hand, so the test does not depend on where the real mouse is. The three points are
    // the local, window and global positions.
    QEnterEvent enter(QPointF(5, 5), QPointF(5, 5), QPointF(5, 5));
    QCoreApplication::sendEvent(lights, &enter);
    EXPECT_EQ(screen->state().shell.hoveredNavigationLabel, QStringLiteral("LIGHTS / GROUPES"));
    const QColor accent = screen->state().shell.navigationHoverColors.value(QStringLiteral("LIGHTS / GROUPES"));
    // Only membership in the accent list is checked, not a particular colour; the button must then
    // show the very colour stored for its label.
    EXPECT_TRUE(zelvaneHoverAccents().contains(accent));
    EXPECT_EQ(lights->outlineColor(), accent);
    EXPECT_EQ(lights->outlineWidth(), 1.5);
    QEvent leave(QEvent::Leave);
    QCoreApplication::sendEvent(lights, &leave);
    EXPECT_FALSE(screen->state().shell.hoveredNavigationLabel.has_value());
    EXPECT_EQ(lights->outlineWidth(), 1.0);
}

// Settings are opened in the centre first, so that the depth tells the two kinds of entry apart:
// LIGHTS changes the page and leaves the depth at 2, while the bridge menu brings it back to 1 and
// pushes nothing on the window's navigator.
TEST_F(MainScreenTest, DrawerEntries)
{
    MainScreen *screen = open({1280, 720}, 0);
    click(find(QStringLiteral("appHeaderSettingsButton"), screen));
    ASSERT_EQ(screen->centerNavigator()->depth(), 2);

    click(find(QStringLiteral("appHeaderMenuButton"), screen));
    ASSERT_TRUE(screen->drawer()->isOpen());
    click(find(QStringLiteral("drawerLights"), screen->drawer()));
    EXPECT_FALSE(screen->drawer()->isOpen());
    EXPECT_EQ(screen->state().shell.page, 1);
    EXPECT_EQ(screen->centerNavigator()->depth(), 2) << "the drawer's page entries leave the centre as it is";

    click(find(QStringLiteral("appHeaderMenuButton"), screen));
    click(find(QStringLiteral("drawerDisco"), screen->drawer()));
    EXPECT_EQ(screen->state().shell.page, 5);
    EXPECT_EQ(calls->discoTargetCopies, 1);

    // Wide: the bridge menu is page 7 of this main screen.
    click(find(QStringLiteral("appHeaderMenuButton"), screen));
    click(find(QStringLiteral("drawerBridgeMenu"), screen->drawer()));
    EXPECT_EQ(screen->state().shell.page, 7);
    EXPECT_EQ(screen->centerNavigator()->depth(), 1);
    EXPECT_EQ(app->navigator()->depth(), 1);

    // The account's first name under the version, read when the drawer opens.
    auto *name = find<QLabel>(QStringLiteral("drawerAccountName"), screen->drawer());
    ASSERT_NE(name, nullptr);
    // isHidden() reads the label's own flag, whereas isVisible() would be false here simply
    // because the drawer around it is closed.
    EXPECT_TRUE(name->isHidden());
    // Stored while the drawer is closed, so the name can only appear through the read at the next
    // opening. "Jean-Pierre Martin" gives "Jean": the first name is cut at the hyphen as well as
    // at a space.
    zelvanePrefs().setString(kZelvaneAccountNameKey, QStringLiteral("Jean-Pierre Martin"));
    click(find(QStringLiteral("appHeaderMenuButton"), screen));
    EXPECT_FALSE(name->isHidden());
    EXPECT_EQ(name->text(), QStringLiteral("Jean"));
    EXPECT_EQ(name->font().pixelSize(), 20) << "a screen at least 600 wide";

    // Escape closes the drawer.
    click(find(QStringLiteral("appHeaderMenuButton"), screen));
    QTest::keyClick(screen->drawer(), Qt::Key_Escape);
    EXPECT_FALSE(screen->drawer()->isOpen());
}

// The narrow frame has no centre navigator, so these entries push onto the window's navigator and
// the main screen waits underneath, still on page 3. Returning brings it back unclosed; HOME
// replaces it.
TEST_F(MainScreenTest, NarrowDrawerPushesTheBridgeScreens)
{
    MainScreen *screen = open({420, 860}, 3);
    click(find(QStringLiteral("appHeaderMenuButton"), screen));
    click(find(QStringLiteral("drawerLocalSharing"), screen->drawer()));
    EXPECT_EQ(app->navigator()->depth(), 2);
    QWidget *pushed = app->navigator()->currentPage();
    ASSERT_NE(pushed, nullptr);
    EXPECT_EQ(pushed->objectName(), QStringLiteral("local-sync-screen"));
    EXPECT_NE(pushed->findChild<QWidget *>(QStringLiteral("appHeader")), nullptr) << "pushed, in its own frame";
    EXPECT_EQ(screen->state().shell.page, 3);

    // A plain return comes back to the same main screen and state.
    click(find(QStringLiteral("retourButton"), pushed));
    EXPECT_EQ(main(), screen);
    EXPECT_EQ(calls->closes, 0);

    // "HOME" leaves for a new main screen on page 0.
    click(find(QStringLiteral("appHeaderMenuButton"), screen));
    click(find(QStringLiteral("drawerAccountSync"), screen->drawer()));
    // Read again because the earlier `pushed` screen was left by its return button.
    pushed = app->navigator()->currentPage();
    ASSERT_NE(pushed, nullptr);
    EXPECT_EQ(pushed->objectName(), QStringLiteral("sync-screen"));
    EXPECT_EQ(pushed->accessibleName(), QStringLiteral("SYNCHRONISATION"));
    EXPECT_NE(pushed->findChild<QWidget *>(QStringLiteral("appHeader")), nullptr) << "pushed, under the app header";
    click(find(QStringLiteral("homeButton"), pushed));
    EXPECT_EQ(calls->closes, 1);
    ASSERT_NE(main(), nullptr);
    // One state from open() and one from HOME. Together with the single close, this shows that the
    // old screen was ended and not just covered.
    EXPECT_EQ(calls->states.size(), 2u) << "a new state";
    EXPECT_EQ(main()->state().shell.page, 0);
}

// goHome() and goMainPage() replace the whole route: the old screen is deleted and its state
// closed, and the new one stands alone at depth 1.
TEST_F(MainScreenTest, GoHomeMakesANewStateAndClosesTheOld)
{
    QPointer<MainScreen> first = open({420, 860}, 3);
    ASSERT_EQ(calls->states.size(), 1u);
    goHome(first);
    processPendingEvents();
    EXPECT_TRUE(first.isNull());
    EXPECT_EQ(calls->closes, 1);
    ASSERT_EQ(calls->states.size(), 2u);
    MainScreen *second = main();
    ASSERT_NE(second, nullptr);
    // Compares addresses, so the screen must be using the second state made and not a copy or the
    // first one.
    EXPECT_EQ(&second->state(), calls->states[1]);
    EXPECT_EQ(second->state().shell.page, 0);
    EXPECT_TRUE(second->state().mounted());
    EXPECT_EQ(app->navigator()->depth(), 1);

    goMainPage(second, 4);
    processPendingEvents();
    EXPECT_EQ(calls->closes, 2);
    ASSERT_NE(main(), nullptr);
    EXPECT_EQ(main()->state().shell.page, 4);
    EXPECT_EQ(main()->pageStack()->currentIndex(), 4);
}

// A pushed screen has no main screen of its own to act on, so its header, drawer and bridge
// entries leave by building a new route. Each step looks up main() and the pushed screen again,
// because the previous step replaced them.
TEST_F(MainScreenTest, PushedScreensLeaveForANewMainScreen)
{
    MainScreen *screen = open({420, 860}, 2);
    click(find(QStringLiteral("appHeaderNotificationsButton"), screen));
    ASSERT_EQ(app->navigator()->depth(), 2);
    QWidget *pushed = app->navigator()->currentPage();

    // Its board button has no action of its own: a new main screen on page 6.
    click(find(QStringLiteral("appHeaderBoardButton"), pushed));
    EXPECT_EQ(app->navigator()->depth(), 1);
    ASSERT_NE(main(), nullptr);
    EXPECT_EQ(main()->state().shell.page, 6);
    EXPECT_EQ(calls->closes, 1);

    // The pushed screens' drawer: its own, without the disco entry.
    click(find(QStringLiteral("appHeaderSettingsButton"), main()));
    pushed = app->navigator()->currentPage();
    click(find(QStringLiteral("appHeaderMenuButton"), pushed));
    // Starts from the button inside the pushed screen, so the overlay found is that screen's and
    // not the main screen's.
    ZelvaneDrawerOverlay *drawer = ZelvaneDrawerOverlay::nearest(find(QStringLiteral("appHeaderMenuButton"), pushed));
    ASSERT_NE(drawer, nullptr);
    EXPECT_TRUE(drawer->isOpen());
    EXPECT_NE(qobject_cast<GlobalDrawer *>(drawer->drawer()), nullptr);
    EXPECT_EQ(find(QStringLiteral("drawerDisco"), drawer), nullptr);
    EXPECT_NE(find<ZelvaneAccountIdentity>(QStringLiteral("zelvaneAccountIdentity"), drawer), nullptr);

    // "BRIDGE MENU" leaves the bridge screen as the only route; its close
    // then goes home through a new main screen.
    click(find(QStringLiteral("drawerBridgeMenu"), drawer));
    EXPECT_EQ(app->navigator()->depth(), 1);
    auto *bridge = qobject_cast<BridgeScreen *>(app->navigator()->currentPage());
    ASSERT_NE(bridge, nullptr);
    EXPECT_FALSE(bridge->embedded());
    EXPECT_EQ(bridge->accessibleName(), QStringLiteral("BRIDGE MENU"));
    // The total so far: the board button closed the first main screen, and this entry closed the
    // one made for page 6.
    EXPECT_EQ(calls->closes, 2);
    click(find(QStringLiteral("close-bridge-menu"), bridge));
    ASSERT_NE(main(), nullptr);
    EXPECT_EQ(main()->state().shell.page, 0);

    // GlobalDrawer's page entries make a new main screen on their page.
    click(find(QStringLiteral("appHeaderSettingsButton"), main()));
    pushed = app->navigator()->currentPage();
    click(find(QStringLiteral("appHeaderMenuButton"), pushed));
    click(find(QStringLiteral("drawerAuto"), pushed));
    ASSERT_NE(main(), nullptr);
    EXPECT_EQ(main()->state().shell.page, 3);
    EXPECT_EQ(app->navigator()->depth(), 1);
}

// A bottom bar placed on a page outside the main screen starts at the given item and, when tapped,
// leaves for a new main screen: item 3 lands on page 5.
TEST_F(MainScreenTest, PushedBottomBarLeavesForItsPage)
{
    open({420, 860}, 0);
    QWidget *holder = new QWidget;
    app->navigator()->push(holder);
    HueBottomNav *nav = hueFixedBottomNav(holder, 1);
    EXPECT_EQ(nav->currentIndex(), 1);
    // `holder` and `nav` must not be used after this click: the depth falls back to 1, so their
    // route is gone.
    click(nav->item(3));
    ASSERT_NE(main(), nullptr);
    EXPECT_EQ(main()->state().shell.page, 5);
    EXPECT_EQ(app->navigator()->depth(), 1);
}

// Tests the header alone, one unit on each side of the limit. At 389 the leading part is 96 and
// the gap 4, so the title starts no earlier than 100; at 390 they are 104 and 12, so 116.
TEST_F(MainScreenTest, HeaderNarrowBelow390)
{
    const struct {
        int width;
        int leading;
        int spacing;
        int settingsWidth;
    } cases[] = {{389, 96, 4, 42}, {390, 104, 12, 48}};
    for (const auto &c : cases) {
        AppHeader header;
        header.resize(c.width, AppHeader::kHeight);
        header.show();
        EXPECT_EQ(header.narrow(), c.width < 390);
        EXPECT_EQ(header.leadingWidth(), c.leading);
        EXPECT_EQ(header.titleSpacing(), c.spacing);
        auto *settings = header.findChild<QWidget *>(QStringLiteral("appHeaderSettingsButton"));
        EXPECT_EQ(settings->width(), c.settingsWidth);
        // QRect::right() is the last column inside the rectangle, so a button flush with the edge
        // of a header 390 wide ends at 389.
        EXPECT_EQ(settings->geometry().right(), c.width - 1);
        auto *title = header.findChild<QWidget *>(QStringLiteral("appHeaderTitle"));
        EXPECT_GE(title->x(), c.leading + c.spacing);
        EXPECT_EQ(header.sizeHint().height(), 56);
    }
}

// The signal is on only while the disco runs and is not a preview. The checks come straight after
// update(), with no event processing between, so the header has to react within that call.
TEST_F(MainScreenTest, BoardSignalFollowsTheRealDisco)
{
    MainScreen *screen = open({1280, 720}, 0);
    AppHeader *header = screen->header();
    auto *controller = header->findChild<QVariantAnimation *>(QStringLiteral("boardSignalController"));
    ASSERT_NE(controller, nullptr);
    auto *icon = header->findChild<AppHeaderBoardIcon *>();
    const struct {
        bool running;
        bool preview;
        bool signal;
    } cases[] = {{true, true, false}, {true, false, true}, {false, false, false}};
    for (const auto &c : cases) {
        screen->state().effects.update([&] {
            screen->state().effects.discoRunning = c.running;
            screen->state().effects.discoPreview = c.preview;
        });
        EXPECT_EQ(header->boardSignal(), c.signal);
        EXPECT_EQ(controller->state() == QAbstractAnimation::Running, c.signal);
    }
    // Switched off while pulsing: back at once to the plain icon.
    screen->state().effects.update([&] { screen->state().effects.discoRunning = true; });
    // Moves the pulse to a point where the icon is enlarged. The loop's last row left the preview
    // off, so turning the disco on was enough to start it.
    controller->setCurrentTime(450);
    EXPECT_GT(icon->scale(), 1.0);
    screen->state().effects.update([&] { screen->state().effects.discoRunning = false; });
    // Stopping a Qt animation leaves its current value as it was, so reaching 0.0 takes an
    // explicit reset; without one the icon would stay enlarged.
    EXPECT_EQ(header->boardSignalValue(), 0.0);
    EXPECT_EQ(icon->scale(), 1.0);
    EXPECT_EQ(icon->iconColor(), zelvaneTopMenuColor());
}

// The text depends on the stored name, the token and the mode. Nothing stored invites the user to
// connect, a token without a name shows nothing, and a name shows its first part, alone or inside
// the greeting.
TEST_F(MainScreenTest, AccountIdentity)
{
    const struct {
        const char *name;  // stored account name, or null
        const char *token; // stored sync token, or null
        bool nameOnly;
        const char *shown;
    } cases[] = {
        {nullptr, nullptr, true, "Compte Zelvane à connecter"},
        {nullptr, "token-value", true, ""},
        {"Jean-Pierre Martin", "token-value", true, "Jean"},
        {"Jean-Pierre Martin", nullptr, false, "Hello Zelvane Jean !"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.shown);
        // Both keys are cleared first because preferences carry over from one row to the next
        // within a test.
        zelvanePrefs().remove(kZelvaneAccountNameKey);
        zelvanePrefs().remove(kZelvaneSyncTokenKey);
        if (c.name)
            zelvanePrefs().setString(kZelvaneAccountNameKey, QString::fromUtf8(c.name));
        if (c.token)
            zelvanePrefs().setString(kZelvaneSyncTokenKey, QString::fromUtf8(c.token));
        int connects = 0;
        ZelvaneAccountIdentity identity([&] { ++connects; }, true, c.nameOnly);
        EXPECT_EQ(identity.shownText(), QString::fromUtf8(c.shown));
        ZelvaneAccountGreeting greeting;
        // The greeting depends on the name alone: it is the same with or without a token, and
        // empty when no name is stored.
        EXPECT_EQ(greeting.shownText(),
                  c.name ? QStringLiteral("Hello Zelvane Jean !") : QString()) << "the settings screen's greeting";
        // Only the row with nothing stored offers the connect action, so the callback is tried
        // there and must run exactly once.
        if (!c.name && !c.token) {
            identity.show();
            click(identity.findChild<QWidget *>(QStringLiteral("accountIdentityConnect")));
            EXPECT_EQ(connects, 1);
        }
    }
}

} // namespace

namespace {

TEST_F(MainScreenTest, HomePageShowsTheStoredHomeName)
{
    // Stored before the window opens, so that the page finds it when it is built. The tags make a
    // label that interprets rich text easy to tell from one that shows the name literally.
    zelvanePrefs().setString(QStringLiteral("zelvane_desktop_home_name_v1"), QStringLiteral("<b>Chalet</b>"));
    MainScreen *screen = open({1280, 720}, 0);
    QWidget *home = screen->pageStack()->widget(0);
    ASSERT_NE(home, nullptr);
    EXPECT_EQ(home->objectName(), QStringLiteral("mainPage0"));
    auto *title = home->findChild<QLabel *>(QStringLiteral("desktopHomeTitleName"));
    ASSERT_NE(title, nullptr);
    // Qt's default format guesses from the content and would render this name as bold text. With
    // plain text the tags stay visible, and they are put in upper case with the rest.
    EXPECT_EQ(title->textFormat(), Qt::PlainText);
    EXPECT_EQ(title->text(), QStringLiteral("<B>CHALET</B>")) << "the name as given, in upper case";
}

} // namespace
