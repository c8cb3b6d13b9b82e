/*
 * Keeps a map from screen ids to builder functions and creates, opens and closes screens through
 * it and the navigator. Opening a light screen is a coroutine: it builds the screen, pushes it,
 * waits for its destruction and returns what the screen reported before that. The other functions
 * look up the main screen's model or window, or attach the header, bottom bar and drawer to a
 * screen.
 */
#include "main/screen_shell.h"

#include "base/program.h"
#include "base/shared_result.h"
#include "main/app_header_widget.h"
#include "main/bottom_nav_widget.h"
#include "main/drawer_menu_widget.h"
#include "main/main_screen.h"
#include "main_state/main_navigation.h"

#include <QApplication>
#include <map>
#include <memory>

namespace {
struct ScreenRegistry {
    std::map<ZelvaneScreenId, ZelvaneScreenBuilder> builders;
};

ScreenRegistry &registry() { return program().get<ScreenRegistry>(); }
} // namespace

void zelvaneRegisterScreen(ZelvaneScreenId id, ZelvaneScreenBuilder builder)
{
    registry().builders[id] = std::move(builder);
}

QWidget *zelvaneBuildScreen(ZelvaneScreenId id, const ZelvaneScreenContext &context)
{
    const auto found = registry().builders.find(id);
    // An empty builder counts as none, since calling an empty std::function would throw.
    if (found == registry().builders.end() || !found->second)
        return nullptr;
    return found->second(context);
}

MainScreenState *zelvaneMainScreenStateUnder(const QWidget *screen)
{
    ZelvaneNavigator *navigator = ZelvaneNavigator::of(screen);
    auto *main = navigator ? navigator->findChild<MainScreen *>() : nullptr;
    return main ? &main->state() : nullptr;
}

QWidget *zelvaneMainScreenWindow(const MainScreenState &state)
{
    // The model is matched by address, so the search needs the very object the main screen holds,
    // not an equal copy.
    const QWidgetList windows = QApplication::topLevelWidgets();
    for (QWidget *window : windows) {
        const QList<MainScreen *> screens = window->findChildren<MainScreen *>();
        for (MainScreen *main : screens)
            if (&main->state() == &state)
                return main->window();
    }
    return nullptr;
}

QCoro::Task<ZelvaneLightScreenResult> zelvaneOpenLightScreen(QPointer<QWidget> context, ZelvaneScreenId id,
                                                             ZelvaneLightScreenArguments arguments)
{
    if (!context || !zelvaneRootNavigator(context))
        co_return ZelvaneLightScreenResult{};
    // Shared with the callback below, which the screen may keep longer than this coroutine runs.
    // It stays empty if the screen closes without a report.
    auto result = std::make_shared<ZelvaneLightScreenResult>();
    auto reported = std::make_shared<bool>(false);
    ZelvaneScreenContext screenContext;
    screenContext.state = zelvaneMainScreenStateUnder(context);
    screenContext.light = std::move(arguments);
    // The first report wins; later ones are ignored.
    screenContext.onLightScreenResult = [result, reported](const ZelvaneLightScreenResult &value) {
        if (*reported)
            return;
        *reported = true;
        *result = value;
    };
    QWidget *screen = zelvaneBuildScreen(id, screenContext);
    if (!screen)
        co_return ZelvaneLightScreenResult{};
    // Resumed from the event loop once the screen is destroyed.
    SharedResult<bool> gone;
    // Connected before the push, so that a screen destroyed early is not missed.
    QObject::connect(screen, &QObject::destroyed, [gone] { gone.complete(true); });
    zelvanePushFullScreen(context, screen);
    co_await gone;
    co_return *result;
}

bool zelvaneCloseScreen(QWidget *screen)
{
    // Only the navigator's current page can be closed: a screen covered by another route gets
    // false and stays.
    ZelvaneNavigator *navigator = ZelvaneNavigator::of(screen);
    if (!navigator || navigator->currentPage() != screen)
        return false;
    return navigator->pop();
}

QWidget *zelvaneScreenHeader(QWidget *screen, std::function<void()> onTitleTap)
{
    auto *header = new AppHeader(screen);
    header->onTitleTap = std::move(onTitleTap);
    return header;
}

QWidget *zelvaneScreenBottomBar(QWidget *screen, int current)
{
    // Bar positions and main page numbers are separate numberings, hence the conversion.
    return new HueBottomNav(current, [screen](int item) { goMainPage(screen, huePageForBottomIndex(item)); }, screen);
}

void zelvaneAddScreenDrawer(QWidget *screen) { new ZelvaneDrawerOverlay([] { return new GlobalDrawer; }, screen); }
