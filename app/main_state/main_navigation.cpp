/*
 * Decides which page the main screen shows and starts the work a page change calls for. The entry
 * points end in `MainScreenState::setPage`, either through `showPage`, which first prepares the
 * disco target, or through the home and board paths, which set the page directly. After a build,
 * `pageBuilt` compares the page with the last built one and queues the entering sync. Bridge work
 * is spawned and not awaited, so navigation does not wait for the network. The rest are stateless
 * helpers for index maps, widths, colours and external links.
 */
#include "main_state/main_navigation.h"

#include "base/async.h"
#include "base/random.h"
#include "base/url_opener.h"
#include "main_state/bridge_link.h"
#include "main_state/main_screen_state.h"

#include <QPointer>
#include <QTimer>
#include <QUrl>
#include <algorithm>
#include <cmath>

int huePageForBottomIndex(int item)
{
    switch (item) {
    case 3:
        return main_pages::disco;
    case 4:
        return main_pages::automation;
    case 5:
        return main_pages::dimmers;
    default:
        return std::clamp(item, 0, kHueBottomItemCount - 1);
    }
}

// The inverse of huePageForBottomIndex for 0 to 5 (item 3 shows page 5, which marks item 3), so
// the two switches must change together.
int hueBottomIndexForPage(int page)
{
    switch (page) {
    case main_pages::automation:
        return 4;
    case main_pages::dimmers:
        return 5;
    case main_pages::disco:
        return 3;
    default:
        return std::clamp(page, 0, kHueBottomItemCount - 1);
    }
}

bool zelvaneIsWideMainScreen(double width) { return !std::isfinite(width) || width >= kMainScreenWideMinWidth; }

// Also true for phone widths such as 800, so it tells something only once the frame is known to be
// wide. An unknown width is wide but not compact and gets the larger panes.
bool zelvaneIsCompactWideFrame(double width) { return std::isfinite(width) && width < kMainScreenRoomyMinWidth; }

DesktopPaneWidths zelvaneDesktopPaneWidths(double frameWidth)
{
    if (zelvaneIsCompactWideFrame(frameWidth))
        return {.navigationPane = 238, .boardPane = 276};
    return {.navigationPane = 292, .boardPane = 330};
}

int zelvaneDesktopCenterMaxWidth(int page) { return page == main_pages::home ? 1000 : 820; }

QColor hueReadableTextColor(const QColor &background)
{
    // Relative luminance of the sRGB colour.
    auto linear = [](double channel) {
        // The sRGB transfer curve is undone before weighting, since luminance is defined on linear
        // light. Mid grey 0x80 is about 0.5 encoded but 0.22 linear, so it gets white text.
        return channel <= 0.03928 ? channel / 12.92 : std::pow((channel + 0.055) / 1.055, 2.4);
    };
    const QColor rgb = background.toRgb();
    const double luminance =
        0.2126 * linear(rgb.redF()) + 0.7152 * linear(rgb.greenF()) + 0.0722 * linear(rgb.blueF());
    return luminance > 0.45 ? QColor::fromRgba(0xFF151515) : QColor(Qt::white);
}

MainScreenNavigation::MainScreenNavigation(MainScreenState &state) : m_state(state) {}

bool MainScreenNavigation::pageHasEnteringSync(int page)
{
    return page == main_pages::home || page == main_pages::ambiances || page == main_pages::dimmers
        || page == main_pages::board;
}

void MainScreenNavigation::popCenter()
{
    if (popCenterToBase)
        popCenterToBase();
}

void MainScreenNavigation::reloadLightsWhenConnected()
{
    if (m_state.bridgeLink().isHueConnected())
        zelvaneSpawn(m_state.bridgeLink().loadHueLightsIntoOriginalLayout(), "reconnexion Hue");
}

void MainScreenNavigation::showPage(int page)
{
    // Done before the page changes, so that the disco page opens on the home target.
    if (page == main_pages::disco)
        m_state.discoGroup().syncDiscoTargetFromHomeTarget();
    m_state.setPage(page);
}

void MainScreenNavigation::bottomBarTapped(int item)
{
    const int page = huePageForBottomIndex(item);
    // Home has its own path because it also resets panels and reloads the lights; setting page 0
    // alone would skip that.
    if (page == main_pages::home) {
        goHomeWithCurrentState();
        return;
    }
    showPage(page);
}

void MainScreenNavigation::openDesktopPage(int page)
{
    // For the home page the centre is popped a second time by goHomeWithCurrentState, so
    // `popCenterToBase` must tolerate being called when already at the base.
    popCenter();
    page = std::clamp(page, 0, main_pages::accountSync);
    if (page == main_pages::home) {
        goHomeWithCurrentState();
        return;
    }
    showPage(page);
    if (page == main_pages::board)
        reloadLightsWhenConnected();
}

void MainScreenNavigation::goHomeWithCurrentState()
{
    popCenter();
    m_state.setPage(main_pages::home);
    m_state.update([this] {
        // The request serves once: it is read, then cleared, so the next return home closes the
        // panel unless it was requested again.
        m_state.shell.pimpPanelOpen = huePimpHomeRequested();
        hueSetPimpHomeRequested(false);
        m_state.shell.desktopAmbianceDetailsOpen = false;
        m_state.target.anyLightOn = m_state.isHomeCurrentTargetOn();
    });
    reloadLightsWhenConnected();
}

void MainScreenNavigation::openBoardFromHeader()
{
    popCenter();
    m_state.setPage(main_pages::board);
    reloadLightsWhenConnected();
}

void MainScreenNavigation::openPageFromDrawer(int page)
{
    // Page 0, or a negative value clamped to it, only sets the page here; the full return home is
    // goHomeFromDrawer.
    page = std::clamp(page, 0, main_pages::accountSync);
    showPage(page);
    if (page == main_pages::board)
        reloadLightsWhenConnected();
}

void MainScreenNavigation::goHomeFromDrawer()
{
    // Must come first: goHomeWithCurrentState would otherwise read the request and open the panel.
    hueSetPimpHomeRequested(false);
    goHomeWithCurrentState();
}

void MainScreenNavigation::pageBuilt()
{
    MainShellModel &shell = m_state.shell;
    if (shell.lastBuiltPage == shell.page)
        return;
    const int page = shell.page;
    // Recorded before the timer fires, so further builds of the same page do not queue a second
    // sync.
    shell.lastBuiltPage = page;
    QPointer<MainScreenState> state(&m_state);
    // The work waits for the event loop, so it does not run inside the build. `m_state` is the
    // timer's context, which drops the call if it is destroyed first; `page` is copied, so a later
    // page change does not alter which entry is handled.
    QTimer::singleShot(0, &m_state, [state, page] {
        if (!state || !state->mounted() || !pageHasEnteringSync(page))
            return;
        HueLiveSyncOptions entering;
        entering.entering = true;
        zelvaneSpawn(state->bridgeLink().syncHueBridgeState(entering), "synchronisation Hue à l'entrée d'une page");
        zelvaneSpawn(state->bridgeLink().refreshDistantPageMetadata(), "données distantes de la page");
    });
}

bool hueOpenExternal(const QString &url)
{
    const QUrl parsed(url.trimmed());
    const QString scheme = parsed.scheme().toLower();
    // The host test refuses a bare name without a scheme, which QUrl parses as a path. The scheme
    // test keeps local files and other handlers from being launched.
    if (!parsed.isValid() || parsed.host().isEmpty() || (scheme != QLatin1String("http") && scheme != QLatin1String("https")))
        return false;
    zelvaneSpawn(zelvaneOpenUrl(parsed.toString(QUrl::FullyEncoded)), "ouverture d'un lien externe");
    return true;
}

QList<QColor> zelvaneHoverAccents()
{
    return {QColor::fromRgba(0xFF18FFFF), QColor::fromRgba(0xFFFF4081), QColor::fromRgba(0xFF7C4DFF),
            QColor::fromRgba(0xFF448AFF), QColor::fromRgba(0xFFB2FF59), QColor::fromRgba(0xFFFFD740)};
}

QColor zelvaneRandomHoverAccent()
{
    const QList<QColor> accents = zelvaneHoverAccents();
    // The bound is the list's own size, so accents can be added or removed without touching this
    // line.
    return accents[int(zelvaneRandom().bounded(accents.size()))];
}
