// The main screen's frames at the window sizes that matter, checked for what
// a user notices (the frame's parts shown, no text cut, not blank) and kept
// for a look by eye: test-output/ under the test's working directory, or the
// folder named by ZELVANE_SHOTS_DIR.
#include "main/drawer_menu_widget.h"
#include "main/main_screen.h"
#include "main/navigator_widget.h"
#include "main/zelvane_app_widget.h"
#include "main_state/main_screen_state.h"
#include "pimp/pimp_colors.h"
#include "support/main_screen_window.h"
#include "support/manual_clock.h"
#include "support/picture_checks.h"
#include "support/zelvane_test.h"

#include <QDir>
#include <QCursor>
#include <QImage>
#include <QVariantAnimation>

namespace {

class MainScreenShotsTest : public ZelvaneTest {};

TEST_F(MainScreenShotsTest, FramesAtTheUsualSizes)
{
    installManualClock();
    hueSetPimpOnColor(QColor::fromRgba(0xFF00F5F5));
    const QString outputDir = qEnvironmentVariableIsSet("ZELVANE_SHOTS_DIR")
        ? qEnvironmentVariable("ZELVANE_SHOTS_DIR")
        : QDir::current().filePath(QStringLiteral("test-output"));
    ASSERT_TRUE(QDir().mkpath(outputDir));
    const QStringList wide = {QStringLiteral("appHeader"), QStringLiteral("desktopNavigationPane"),
                              QStringLiteral("desktopBoardPane")};
    const QStringList narrow = {QStringLiteral("appHeader"), QStringLiteral("hueBottomNav")};
    const auto with = [](QStringList names, const char *more) { return names << QString::fromUtf8(more); };
    const struct {
        const char *file;
        QSize size;
        int page;
        QStringList shown;
        bool drawer;
        bool boardSignal = false;
    } cases[] = {
        {"main_1280x720.png", {1280, 720}, 0, with(wide, "desktopHomePage"), false},
        {"main_1459x900.png", {1459, 900}, 2, with(wide, "mainPage2"), false},
        {"main_1460x900.png", {1460, 900}, 6, with(wide, "mainPage6"), false},
        {"main_420x860.png", {420, 860}, 0, with(narrow, "homePowerButton"), false},
        {"main_420x860_page5.png", {420, 860}, 5, with(narrow, "mainPage5"), false},
        {"main_420x860_drawer.png", {420, 860}, 0, {QStringLiteral("drawerMenu"), QStringLiteral("drawerBridgeMenu")},
         true},
        {"main_1280x720_drawer.png", {1280, 720}, 1, {QStringLiteral("drawerMenu"), QStringLiteral("drawerBridgeMenu")},
         true},
        {"main_380x760.png", {380, 760}, 3, with(narrow, "mainPage3"), false},
        {"main_1280x720_board_signal.png", {1280, 720}, 5, with(wide, "appHeaderBoardIcon"), false, true},
    };
    // The mouse rests away from the window (offscreen it starts at 0, 0,
    // over the menu button).
    QCursor::setPos(-100, -100);
    for (const auto &c : cases) {
        SCOPED_TRACE(c.file);
        ZelvaneApp app;
        MainScreen *main = showMainScreen(app, c.size, c.page);
        if (c.drawer)
            main->drawer()->openDrawer();
        if (c.boardSignal) {
            main->state().effects.update([&] { main->state().effects.discoRunning = true; });
            if (auto *pulse = app.findChild<QVariantAnimation *>(QStringLiteral("boardSignalController")))
                pulse->setCurrentTime(700);
        }
        processPendingEvents();
        // The outline changes of the navigation pane shown at their end.
        for (QVariantAnimation *animation : app.findChildren<QVariantAnimation *>())
            if (animation->loopCount() == 1 && animation->state() == QAbstractAnimation::Running)
                animation->setCurrentTime(animation->duration());
        const QImage image = expectPicture(&app, c.shown);
        EXPECT_TRUE(image.save(QDir(outputDir).filePath(QString::fromUtf8(c.file))));
    }
}

} // namespace
