#include "main/screen_shell.h"

#include "base/program.h"
#include "main/app_header_widget.h"
#include "main/bottom_nav_widget.h"
#include "main/drawer_menu_widget.h"
#include "main/main_screen.h"
#include "main_state/main_navigation.h"

#include <map>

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

QWidget *zelvaneScreenHeader(QWidget *screen, std::function<void()> onTitleTap)
{
    auto *header = new AppHeader(screen);
    header->onTitleTap = std::move(onTitleTap);
    return header;
}

QWidget *zelvaneScreenBottomBar(QWidget *screen)
{
    return new HueBottomNav(0, [screen](int item) { goMainPage(screen, huePageForBottomIndex(item)); }, screen);
}

void zelvaneAddScreenDrawer(QWidget *screen) { new ZelvaneDrawerOverlay(new GlobalDrawer, screen); }
