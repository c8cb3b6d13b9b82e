// Pictures of the main screen's frames at the window sizes that matter, for
// a look by eye: test-output/ under the test's working directory, or the
// folder named by ZELVANE_SHOTS_DIR.
#include "main/drawer_menu_widget.h"
#include "main/main_screen.h"
#include "main/navigator_widget.h"
#include "main/zelvane_app_widget.h"
#include "main_state/main_screen_state.h"
#include "pimp/pimp_colors.h"
#include "support/manual_clock.h"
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
    const struct {
        const char *file;
        QSize size;
        int page;
        bool drawer;
        bool boardSignal = false;
    } cases[] = {
        {"main_1280x720.png", {1280, 720}, 0, false},
        {"main_1459x900.png", {1459, 900}, 2, false},
        {"main_1460x900.png", {1460, 900}, 6, false},
        {"main_420x860.png", {420, 860}, 0, false},
        {"main_420x860_page5.png", {420, 860}, 5, false},
        {"main_420x860_drawer.png", {420, 860}, 0, true},
        {"main_1280x720_drawer.png", {1280, 720}, 1, true},
        {"main_380x760.png", {380, 760}, 3, false},
        {"main_1280x720_board_signal.png", {1280, 720}, 5, false, true},
    };
    // The mouse rests away from the window (offscreen it starts at 0, 0,
    // over the menu button).
    QCursor::setPos(-100, -100);
    for (const auto &c : cases) {
        ZelvaneApp app;
        app.resize(c.size);
        app.show();
        auto *main = new MainScreen(c.page);
        app.navigator()->replaceAll(main);
        processPendingEvents();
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
        const QImage image = app.grab().toImage();
        EXPECT_FALSE(image.isNull());
        EXPECT_TRUE(image.save(QDir(outputDir).filePath(QString::fromUtf8(c.file))));
    }
}

} // namespace
