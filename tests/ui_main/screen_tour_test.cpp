// The screens as a desktop user meets them: the Tab order of the wide frame,
// Return on each kind of card, a long house name, and pictures of home,
// board, bridge menu, MES BRIDGES and the diagnostic dialog at the window
// sizes that matter (run the suite with QT_SCALE_FACTOR=1.5 for the scaled
// ones): test-output/ under the working directory, or ZELVANE_SHOTS_DIR.
#include "base/async.h"
#include "bridge/bridge_profiles.h"
#include "bridge/saved_bridge_diagnostics.h"
#include "bridge_menu/bridge_diagnostic_dialog.h"
#include "bridge_menu/bridge_menu_screen.h"
#include "bridge_menu/saved_bridges_list_widget.h"
#include "main/app_header_widget.h"
#include "main/board_page.h"
#include "main/connection_mode_dialog.h"
#include "main/desktop_navigation_widget.h"
#include "main/main_screen.h"
#include "main/navigator_widget.h"
#include "main/zelvane_app_widget.h"
#include "main_state/main_navigation.h"
#include "main_state/main_screen_state.h"
#include "pimp/pimp_colors.h"
#include "store/preferences.h"
#include "support/manual_clock.h"
#include "support/recording_main_groups.h"
#include "support/zelvane_test.h"

#include <QAbstractButton>
#include <QAbstractScrollArea>
#include <QApplication>
#include <QCursor>
#include <QDir>
#include <QLabel>
#include <QStackedWidget>
#include <QTest>
#include <memory>

namespace {

// Drives the real application window with key events and looks widgets up by object name. Each
// test has the fixture build a window of a given size, fills the light state where the screens
// need it, moves focus or opens a screen, and lets pending events run before it looks at the
// result. Tests with several cases destroy the window between cases and flush deferred deletes, so
// that one case cannot leave widgets behind for the next. The picture test takes one window per
// size through five screens in a fixed order.
QString q(const char *text) { return QString::fromUtf8(text); }

const char *const kLongHouseName = "Résidence des Grands Tilleuls 32"; // 32 characters

class ScreenTourTest : public ZelvaneTest {
protected:
    void SetUp() override
    {
        // The base fixture is set up first and torn down last, so the window lives entirely within
        // it.
        ZelvaneTest::SetUp();
        installManualClock();
        calls = installRecordingMainGroups();
        // fromRgba reads alpha, red, green, blue: opaque, red 0, green and blue 245. Every test
        // thus starts from the same colour.
        hueSetPimpOnColor(QColor::fromRgba(0xFF00F5F5));
        // A pointer resting over the window would put the widget below it in its hover state.
        QCursor::setPos(-100, -100);
    }
    void TearDown() override
    {
        app.reset();
        // Outside a running event loop, ordinary event processing does not carry out deleteLater.
        // Sending the deferred deletes by hand, for any receiver, frees those objects before the
        // base fixture goes.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        ZelvaneTest::TearDown();
    }
    MainScreen *open(QSize size, int page = 0)
    {
        // The new window is built before the assignment destroys the old one, so a loop that opens
        // several resets app first to avoid having two at once.
        app = std::make_unique<ZelvaneApp>();
        app->resize(size);
        app->show();
        auto *main = new MainScreen(page);
        app->navigator()->replaceAll(main);
        // Posted layout and show events must run before the caller searches for visible widgets.
        processPendingEvents();
        return main;
    }
    template <typename T = QWidget> T *shown(const char *name) const
    {
        // The same object name may also exist on a hidden page, so the first visible match is
        // taken, not simply the first match. Without a visible match the result is nullptr.
        for (T *widget : app->findChildren<T *>(q(name)))
            if (widget->isVisible())
                return widget;
        return nullptr;
    }
    // Two lamps, three groups.
    static void fill(MainScreenState &state)
    {
        // Entries are appended without clearing, so a second call on the same state would list
        // each light and group twice.
        state.lightsModel.update([&] {
            for (const char *name : {"Canapé", "Lampadaire", "Bureau"}) {
                auto light = std::make_shared<LightItem>();
                light->name = q(name);
                // The first three letters serve as ids, "Can", "Lam" and "Bur", which differ from
                // one another.
                light->id = q(name).left(3);
                light->on = true;
                light->brightness = 70;
                state.lights.push_back(light);
            }
            // Groups refer to lights by name, not by id. The second group has no members, and the
            // third has the same name as its only light.
            state.groups.push_back(std::make_shared<GroupItem>(q("Salon"), true, QStringList{q("Canapé")}));
            state.groups.push_back(std::make_shared<GroupItem>(q("Chambre d’amis du fond"), false, QStringList{}));
            state.groups.push_back(std::make_shared<GroupItem>(q("Bureau"), true, QStringList{q("Bureau")}));
        });
    }
    static void saveBridges()
    {
        // The rows vary what a saved bridge can hold: a custom name or none, a light count of 14,
        // 1 or -1, and one bridge that is disabled.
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
        // Makes the first row the current bridge. Address, id and key must match what the loop
        // stored, the key being "key-" followed by the address.
        zelvanePrefs().setString(q("zelvane_bridge_ip"), q("192.168.77.61"));
        zelvanePrefs().setString(q("zelvane_bridge_id"), q("001788FFFE0000A1"));
        zelvanePrefs().setString(q("zelvane_application_key"), q("key-192.168.77.61"));
    }

    std::shared_ptr<MainGroupCalls> calls;
    std::unique_ptr<ZelvaneApp> app;
};

// ---- Keyboard ------------------------------------------------------------------------

// Tab from the menu button visits the header, the navigation pane, the
// centre and the board pane in that order, each stop shown on screen.
TEST_F(ScreenTourTest, TabGoesHeaderLeftPaneCentreRightPane)
{
    MainScreen *main = open({1280, 720});
    fill(main->state());
    processPendingEvents();
    const QList<QWidget *> regions = {static_cast<QWidget *>(main->header()), main->navigationPane(), main->centerNavigator(),
                                      main->boardPane()};
    // Gives the index of the region that contains the widget, or -1 outside all four. The list is
    // in the expected Tab order, so these numbers can be compared directly.
    const auto regionOf = [&](const QWidget *w) {
        for (int i = 0; i < regions.size(); ++i)
            if (regions[i]->isAncestorOf(w))
                return i;
        return -1;
    };
    QWidget *first = shown("appHeaderMenuButton");
    ASSERT_NE(first, nullptr);
    first->setFocus(Qt::TabFocusReason);
    QStringList names;
    QList<int> order;
    // The limit of 120 ends a chain that never returns to the menu button; the focus check after
    // the loop then fails.
    for (int step = 0; step < 120; ++step) {
        QWidget *focus = QApplication::focusWidget();
        ASSERT_NE(focus, nullptr);
        if (step > 0 && focus == first)
            break;
        names << focus->objectName();
        order << regionOf(focus);
        EXPECT_TRUE(focus->isVisible()) << focus->objectName().toStdString();
        // A widget scrolled out of its viewport still counts as visible, but its visible region is
        // empty. This catches a stop that focus did not bring into view.
        EXPECT_FALSE(focus->visibleRegion().isEmpty()) << "a stop one can see: " << focus->objectName().toStdString();
        // The cast gives null for anything but a scroll area, so the two pointers are equal only
        // when the stop is one.
        EXPECT_NE(qobject_cast<QAbstractScrollArea *>(focus), focus) << "no scroll area is a stop of its own";
        QTest::keyClick(focus, Qt::Key_Tab);
    }
    EXPECT_EQ(QApplication::focusWidget(), first) << "the chain comes back to the menu button";
    QList<int> sorted = order;
    // Regions 0 0 1 2 3 equal their sorted copy, while 0 2 1 do not, so a jump back to an earlier
    // region is caught.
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
        // Only a name that begins with "board" starts on the board page. "desktopBoardAmbiances"
        // does not match and starts on home, where the wide frame has its board pane.
        const bool board = q(c.card).startsWith(q("board"));
        MainScreen *main = open(c.size, board ? main_pages::board : main_pages::home);
        // The panel for a home without groups needs an unfilled state, so this is the one case
        // that skips fill.
        if (q(c.card) == q("desktopNoGroupPanel"))
            zelvanePrefs().setString(q("zelvane_bridge_ip"), QString());
        else
            fill(main->state());
        processPendingEvents();
        QWidget *card = shown(c.card);
        ASSERT_NE(card, nullptr) << c.card;
        EXPECT_TRUE(card->focusPolicy() & Qt::TabFocus) << "Tab reaches it";
        card->setFocus(Qt::TabFocusReason);
        const int before = main->state().shell.page;
        QTest::keyClick(card, Qt::Key_Return);
        processPendingEvents();
        // A page of -1 marks the bottom bar row, whose target is looked up from bottom index 1
        // instead of being written in the table.
        const int expected = c.page >= 0 ? c.page : huePageForBottomIndex(1);
        EXPECT_EQ(main->state().shell.page, expected) << "from page " << before;
        app.reset();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
}

// Escape closes a screen pushed on the centre.
TEST_F(ScreenTourTest, EscapeClosesThePushedCentreScreen)
{
    MainScreen *main = open({1280, 720});
    QWidget *bell = shown("appHeaderNotificationsButton");
    ASSERT_NE(bell, nullptr);
    EXPECT_FALSE(bell->toolTip().isEmpty());
    EXPECT_FALSE(shown("appHeaderSettingsButton")->toolTip().isEmpty());
    bell->setFocus(Qt::TabFocusReason);
    QTest::keyClick(bell, Qt::Key_Return);
    processPendingEvents();
    // Depth 2 is the centre's base page plus the screen the bell pushed.
    ASSERT_EQ(main->centerNavigator()->depth(), 2);
    QWidget *close = main->centerNavigator()->currentPage()->findChild<QWidget *>(q("functionPageHeaderClose"));
    ASSERT_NE(close, nullptr);
    close->setFocus(Qt::TabFocusReason);
    // The key is sent to a button inside the pushed screen. Qt passes a key that a widget ignores
    // on to its parent, so the screen around the button can react.
    QTest::keyClick(close, Qt::Key_Escape);
    processPendingEvents();
    EXPECT_EQ(main->centerNavigator()->depth(), 1);
}

// ---- Text that fits -------------------------------------------------------------------

TEST_F(ScreenTourTest, ALongHouseNameElidesAndKeepsTheCentreInPlace)
{
    // Stored before the window is opened, so home is built with the long name.
    zelvanePrefs().setString(q("zelvane_desktop_home_name_v1"), q(kLongHouseName));
    MainScreen *main = open({1280, 720});
    fill(main->state());
    processPendingEvents();
    auto *name = shown<QLabel>("desktopHomeTitleName");
    ASSERT_NE(name, nullptr);
    // The label's own text must end in the ellipsis character; a name merely clipped while
    // painting would fail here.
    EXPECT_TRUE(name->text().endsWith(QChar(0x2026))) << name->text().toStdString();
    QWidget *centre = main->centerNavigator();
    // Both rectangles are mapped to window coordinates, since widgets with different parents
    // cannot be compared by their own geometry.
    const QRect centreArea(centre->mapTo(app.get(), QPoint(0, 0)), centre->size());
    for (const char *inside : {"desktopHomeTitle", "desktopGroupsControlAll", "desktopAllLightsPanel"}) {
        QWidget *w = shown(inside);
        ASSERT_NE(w, nullptr) << inside;
        const QRect area(w->mapTo(app.get(), QPoint(0, 0)), w->size());
        EXPECT_TRUE(centreArea.contains(area)) << inside << " stays inside the centre column";
        EXPECT_FALSE(w->visibleRegion().isEmpty()) << inside;
    }
    // The pencil follows the cut name inside the title button.
    auto *title = shown("desktopHomeTitle");
    const QRect nameArea(name->mapTo(title, QPoint(0, 0)), name->size());
    // In a title 300 pixels wide, the name's last pixel column may be 282 at most.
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
    // At a ratio of 1.5 the home picture is named tour_home_1280x720_x1.5.png, and at 1 it has no
    // suffix, so runs at different scales do not overwrite each other.
    const QString suffix = scale > 1.01 ? q("_x%1").arg(scale) : QString();
    const auto save = [&](QWidget *w, const QString &name) {
        processPendingEvents();
        EXPECT_TRUE(w->grab().toImage().save(QDir(dir).filePath(q("tour_") + name + suffix + q(".png"))));
    };
    zelvanePrefs().setString(q("zelvane_desktop_home_name_v1"), q(kLongHouseName));
    saveBridges();
    for (QSize size : {QSize(1280, 720), QSize(1459, 900), QSize(420, 860)}) {
        const QString tag = q("%1x%2").arg(size.width()).arg(size.height());
        // Widths 1280 and 1459 count as wide and 420 does not; this decides below where the bridge
        // menu is looked for.
        const bool wide = size.width() >= 1180;
        MainScreen *main = open(size);
        fill(main->state());
        save(app.get(), q("home_") + tag);

        main->state().setPage(main_pages::board);
        processPendingEvents();
        save(app.get(), q("board_") + tag);

        main->openBridgeMenu();
        processPendingEvents();
        // The wide frame shows the menu in the main screen's page stack, the narrow one as a page
        // of the window's navigator.
        BridgeScreen *menu = wide ? qobject_cast<BridgeScreen *>(main->pageStack()->currentWidget())
                                  : qobject_cast<BridgeScreen *>(app->navigator()->currentPage());
        ASSERT_NE(menu, nullptr) << tag.toStdString();
        save(app.get(), q("bridge_menu_") + tag);

        menu->openSavedBridges();
        ASSERT_TRUE(waitUntil([&] { return app->findChild<SavedBridgesListWidget *>() != nullptr; }));
        save(app.get(), q("mes_bridges_") + tag);

        // Takes the place of a real connection test and answers at once with the timeout text, so
        // the picture needs no bridge.
        std::function<QCoro::Task<QString>()> test = []() -> QCoro::Task<QString> {
            co_return zelvaneLocalDiagnosticFailure(HueLocalFailureKind::timeout);
        };
        // Started without being awaited, so that the code below can take the picture while the
        // dialog is open.
        zelvaneSpawn(hueShowBridgeDiagnosticDialog(q("Maison"), app.get(), test), "diagnostic shot");
        // Waiting for the result as well as the dialog keeps the picture from showing a test still
        // running.
        ASSERT_TRUE(waitUntil([&] {
            auto *d = app->findChild<HueBridgeDiagnosticDialog *>();
            return d && d->result();
        }));
        auto *dialog = app->findChild<HueBridgeDiagnosticDialog *>();
        save(dialog, q("diagnostic_") + tag);
        // The dialog has the window as its parent, so it is closed before the window is destroyed.
        dialog->reject();
        processPendingEvents();
        app.reset();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
}

} // namespace
