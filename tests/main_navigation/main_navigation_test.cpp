/*
 * Checks how the main screen changes page and what each change sets off. The first tests compare
 * plain lookups (bar items, pane widths, text colour) with tables; the later ones drive a
 * MainScreenNavigation over a MainScreenState, then read the state's shell and the counters in
 * `calls`. The fixture installs the manual clock and those counters before a test builds its
 * state. The work done on entering a page is queued, so its test has to process pending events
 * between pageBuilt() and the count. The last test replaces the method channel transport to catch
 * the addresses that would be opened.
 */
#include "base/method_channel.h"
#include "base/url_opener.h"
#include "main_state/main_navigation.h"
#include "main_state/main_screen_state.h"
#include "support/manual_clock.h"
#include "support/recording_main_groups.h"
#include "support/zelvane_test.h"

#include <cmath>
#include <limits>

namespace {

class MainNavigationTest : public ZelvaneTest {
protected:
    void SetUp() override
    {
        ZelvaneTest::SetUp();
        installManualClock();
        calls = installRecordingMainGroups();
    }
    // Shared with the recorder: tests set `connected` here and read back the counts of what
    // navigation asked for.
    std::shared_ptr<MainGroupCalls> calls;
};

TEST_F(MainNavigationTest, BottomBarIndexMaps)
{
    // Bar order and page numbers part after item 2: item 3 shows page 5, which moves pages 3 and 4
    // to items 4 and 5. A negative item falls back to page 0, one past the end to page 5.
    const struct {
        int item;
        int page;
    } items[] = {{-1, 0}, {0, 0}, {1, 1}, {2, 2}, {3, 5}, {4, 3}, {5, 4}, {6, 5}, {42, 5}};
    for (const auto &c : items)
        EXPECT_EQ(huePageForBottomIndex(c.item), c.page) << "item " << c.item;

    // Pages from 6 up have no bar item of their own and mark item 5. That is why the round trip
    // below starts from items and not from pages.
    const struct {
        int page;
        int item;
    } pages[] = {{-3, 0}, {0, 0}, {1, 1}, {2, 2}, {3, 4}, {4, 5}, {5, 3},
                 {6, 5},  {7, 5}, {8, 5}, {9, 5}, {10, 5}};
    for (const auto &c : pages)
        EXPECT_EQ(hueBottomIndexForPage(c.page), c.item) << "page " << c.page;
    // Every item shows a page that marks the same item again.
    for (int item = 0; item < kHueBottomItemCount; ++item)
        EXPECT_EQ(hueBottomIndexForPage(huePageForBottomIndex(item)), item);
}

TEST_F(MainNavigationTest, FrameWidths)
{
    const double nan = std::nan("");
    const double infinite = std::numeric_limits<double>::infinity();
    // Two thresholds are pinned from both sides: wide from 1180, compact below 1460. NaN has to
    // count as the widest frame, and since any ordering comparison with NaN is false, the code
    // must test for "narrower than" and negate it; `width >= 1180` would answer false.
    const struct {
        double width;
        bool wide;
        bool compact;
        int navigationPane;
        int boardPane;
    } cases[] = {
        {430, false, true, 238, 276},   {1179, false, true, 238, 276},  {1180, true, true, 238, 276},
        {1459, true, true, 238, 276},   {1460, true, false, 292, 330},  {1600, true, false, 292, 330},
        {nan, true, false, 292, 330},   {infinite, true, false, 292, 330},
    };
    for (const auto &c : cases) {
        EXPECT_EQ(zelvaneIsWideMainScreen(c.width), c.wide) << c.width;
        EXPECT_EQ(zelvaneIsCompactWideFrame(c.width), c.compact) << c.width;
        const DesktopPaneWidths panes = zelvaneDesktopPaneWidths(c.width);
        EXPECT_EQ(panes.navigationPane, c.navigationPane) << c.width;
        EXPECT_EQ(panes.boardPane, c.boardPane) << c.width;
    }
    // Page 0 alone gets the wider centre column.
    EXPECT_EQ(zelvaneDesktopCenterMaxWidth(0), 1000);
    for (int page = 1; page <= 9; ++page)
        EXPECT_EQ(zelvaneDesktopCenterMaxWidth(page), 820) << page;
}

TEST_F(MainNavigationTest, ReadableTextColour)
{
    // The text turns dark somewhere between luminance 0.35 and 0.51. Luminance uses linear light,
    // not the raw channel: 0xBD is 0.74 of full scale but about 0.51 linear, and 0xA0 is 0.63 but
    // about 0.35. The pink, with a full red channel, reaches only about 0.24 because green weighs
    // most.
    const struct {
        QRgb background;
        QRgb text;
    } cases[] = {
        {0xFF00F5F5, 0xFF151515}, // the default ON colour is light
        {0xFFFF1493, 0xFFFFFFFF}, // the default OFF colour is not
        {0xFFFFFFFF, 0xFF151515},
        {0xFF000000, 0xFFFFFFFF},
        {0xFFBDBDBD, 0xFF151515}, // luminance about 0.51
        {0xFFA0A0A0, 0xFFFFFFFF}, // about 0.35
    };
    for (const auto &c : cases)
        EXPECT_EQ(hueReadableTextColor(QColor::fromRgba(c.background)).rgba(), c.text) << std::hex << c.background;
}

// Each way of changing page, from page 1 of a state that is set up.
TEST_F(MainNavigationTest, PageChanges)
{
    enum class Via { bottomBar, desktop, drawer, header, home, drawerHome };
    // `argument` is a bar item for bottomBar and a page number for desktop and drawer; the other
    // routes ignore it. Rows differ by route even for the same page: page 6 pops the centre from
    // the desktop but not from the drawer, and lights are loaded there only with a bridge
    // connected.
    const struct {
        const char *name;
        Via via;
        int argument;
        bool connected;
        int page;
        int pops;
        int discoCopies;
        int loads;
    } cases[] = {
        {"bottom Home", Via::bottomBar, 0, true, 0, 1, 0, 1},
        {"bottom Lights", Via::bottomBar, 1, true, 1, 0, 0, 0},
        {"bottom Amby", Via::bottomBar, 2, true, 2, 0, 0, 0},
        {"bottom DISCO", Via::bottomBar, 3, true, 5, 0, 1, 0},
        {"bottom Auto", Via::bottomBar, 4, true, 3, 0, 0, 0},
        {"bottom Dimmer", Via::bottomBar, 5, true, 4, 0, 0, 0},
        {"desktop 0", Via::desktop, 0, true, 0, 2, 0, 1}, // pops, then home pops again
        {"desktop 2", Via::desktop, 2, true, 2, 1, 0, 0},
        {"desktop 5", Via::desktop, 5, false, 5, 1, 1, 0},
        {"desktop 6 connected", Via::desktop, 6, true, 6, 1, 0, 1},
        {"desktop 6 without bridge", Via::desktop, 6, false, 6, 1, 0, 0},
        {"desktop 9", Via::desktop, 9, true, 9, 1, 0, 0},
        {"drawer BOARD", Via::drawer, 6, true, 6, 0, 0, 1},
        {"drawer DISCO", Via::drawer, 5, true, 5, 0, 1, 0},
        {"drawer Auto", Via::drawer, 3, true, 3, 0, 0, 0},
        {"header board", Via::header, 0, true, 6, 1, 0, 1},
        {"header board without bridge", Via::header, 0, false, 6, 1, 0, 0},
        {"home", Via::home, 0, true, 0, 1, 0, 1},
        {"home without bridge", Via::home, 0, false, 0, 1, 0, 0},
        {"drawer Home", Via::drawerHome, 0, false, 0, 1, 0, 0},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        // A new state for each case, so no page or panel carries over.
        MainScreenState state;
        state.setUp(main_pages::lightsAndGroups);
        MainScreenNavigation navigation(state);
        int pops = 0;
        // Counts how often navigation asks the centre to return to its base; nothing is really
        // popped.
        navigation.popCenterToBase = [&] { ++pops; };
        calls->connected = c.connected;
        // Cleared after setUp(), so that the counts cover the navigation call alone, and because
        // `calls` is shared by all the cases.
        calls->lightLoads = 0;
        calls->discoTargetCopies = 0;
        switch (c.via) {
        case Via::bottomBar:
            navigation.bottomBarTapped(c.argument);
            break;
        case Via::desktop:
            navigation.openDesktopPage(c.argument);
            break;
        case Via::drawer:
            navigation.openPageFromDrawer(c.argument);
            break;
        case Via::header:
            navigation.openBoardFromHeader();
            break;
        case Via::home:
            navigation.goHomeWithCurrentState();
            break;
        case Via::drawerHome:
            navigation.goHomeFromDrawer();
            break;
        }
        EXPECT_EQ(state.shell.page, c.page);
        EXPECT_EQ(pops, c.pops);
        EXPECT_EQ(calls->discoTargetCopies, c.discoCopies);
        EXPECT_EQ(calls->lightLoads, c.loads);
    }
}

TEST_F(MainNavigationTest, GoingHomeResetsTheHomeFields)
{
    MainScreenState state;
    state.setUp(main_pages::ambiances);
    MainScreenNavigation navigation(state);
    state.shell.desktopAmbianceDetailsOpen = true;
    state.target.anyLightOn = true; // no light loaded: the target is not on
    // A request kept outside the state. Going home uses it up: the panel opens and the request is
    // gone afterwards.
    hueSetPimpHomeRequested(true);
    navigation.goHomeWithCurrentState();
    EXPECT_EQ(state.shell.page, 0);
    EXPECT_TRUE(state.shell.pimpPanelOpen);
    EXPECT_FALSE(huePimpHomeRequested());
    EXPECT_FALSE(state.shell.desktopAmbianceDetailsOpen);
    // The true set above is replaced by what the loaded lights say, and there are none.
    EXPECT_FALSE(state.target.anyLightOn);

    // The drawer's "Home" drops a pending request for the colour panel.
    hueSetPimpHomeRequested(true);
    // The panel was left open by the call before, so this shows it being closed as well as the
    // request being dropped.
    navigation.goHomeFromDrawer();
    EXPECT_FALSE(state.shell.pimpPanelOpen);
    EXPECT_FALSE(huePimpHomeRequested());
}

// Entering pages 0, 2, 4 and 6 starts one live sync marked as entering and
// one relay-only refresh, at the end of the event-loop turn; other pages and
// builds of the same page start none.
TEST_F(MainNavigationTest, EnteringActionsOncePerEntry)
{
    MainScreenState state;
    state.setUp(main_pages::home);
    MainScreenNavigation navigation(state);
    // `syncs` is a running total. Row {0, 2, 1} stays on page 0 and adds nothing despite two
    // builds; {4, 3, 2} does the same on page 4. The last row comes back to page 0 from another
    // page, which counts as a new entry and gives 5.
    const struct {
        int page;
        int builds;
        int syncs; // entering syncs so far
    } steps[] = {
        {0, 1, 1}, {0, 2, 1}, {1, 1, 1}, {3, 1, 1}, {4, 1, 2}, {4, 3, 2}, {2, 1, 3},
        {5, 1, 3}, {6, 1, 4}, {7, 1, 4}, {8, 1, 4}, {9, 1, 4}, {0, 1, 5},
    };
    for (const auto &step : steps) {
        SCOPED_TRACE(step.page);
        const int before = calls->enteringSyncs;
        state.setPage(step.page);
        for (int i = 0; i < step.builds; ++i)
            navigation.pageBuilt();
        // pageBuilt() only schedules the work, so the count has to stay put until the events are
        // processed.
        EXPECT_EQ(calls->enteringSyncs, before) << "not before the end of the turn";
        processPendingEvents();
        EXPECT_EQ(calls->enteringSyncs, step.syncs);
        // The relay refresh keeps step with the entering sync, one for one.
        EXPECT_EQ(calls->distantRefreshes, step.syncs);
    }
    EXPECT_EQ(calls->plainSyncs, 0);

    // A state closed before the turn ends starts nothing.
    state.setPage(2);
    navigation.pageBuilt();
    // Closed between scheduling and running: the queued work has to notice this when its turn
    // comes, so the total stays at 5.
    state.close();
    processPendingEvents();
    EXPECT_EQ(calls->enteringSyncs, 5);
}

TEST_F(MainNavigationTest, ExternalAddressesOpenOnlyOverHttp)
{
    QStringList opened;
    // `opened` is captured by reference, so it has to outlive the calls; they are let through by
    // the processing of events below, before it is read.
    zelvaneSetMethodChannelTransport(
        [&](const QString &channel, const QString &method, const QVariant &arguments) -> QCoro::Task<QVariant> {
            if (channel == kUrlOpenerChannel && method == QLatin1String("openUrl"))
                opened << arguments.toString();
            co_return QVariant(true);
        });
    const struct {
        const char *url;
        bool opens;
    } cases[] = {
        {"https://zelvane.example/aide", true},
        {"http://zelvane.example", true},
        {"HTTPS://zelvane.example/a b", true},
        {"ftp://zelvane.example/file", false},
        {"file:///etc/passwd", false},
        {"javascript:alert(1)", false},
        {"mailto:support@zelvane.example", false},
        {"https://", false},
        {"", false},
    };
    for (const auto &c : cases)
        EXPECT_EQ(hueOpenExternal(QString::fromUtf8(c.url)), c.opens) << c.url;
    processPendingEvents();
    // The refused addresses must not reach the channel at all. The accepted ones arrive
    // normalised: the upper-case scheme becomes lower case and the space becomes %20.
    EXPECT_EQ(opened, (QStringList{QStringLiteral("https://zelvane.example/aide"), QStringLiteral("http://zelvane.example"),
                                   QStringLiteral("https://zelvane.example/a%20b")}));
}

} // namespace
