#pragma once
// The main screen's navigation, without widgets: the bottom bar's index maps,
// the frame's width thresholds, and every way the page changes with what
// entering a page triggers. The main screen's widgets call these and only
// redraw what the model's parts tell them.
#include <QColor>
#include <QList>
#include <QString>
#include <functional>

class MainScreenState;

// The bottom bar's six items: Home, Lights, Amby, DISCO, Auto, Dimmer.
inline constexpr int kHueBottomItemCount = 6;
// The page an item shows: DISCO shows page 5, Auto page 3, Dimmer page 4;
// other values are clamped to 0..5.
int huePageForBottomIndex(int item);
// The item that marks a page: page 3 marks Auto (4), 4 marks Dimmer (5), 5
// marks DISCO (3); other pages are clamped to 0..5, so 6 to 9 mark Dimmer.
int hueBottomIndexForPage(int page);

// A window is wide from 1180 logical pixels on (an unknown width is wide):
// navigation pane, centre and board pane. Below, the phone frame.
inline constexpr double kMainScreenWideMinWidth = 1180;
// Below this width the wide frame's side panes are the narrower ones.
inline constexpr double kMainScreenRoomyMinWidth = 1460;
bool zelvaneIsWideMainScreen(double width);
bool zelvaneIsCompactWideFrame(double width);

struct DesktopPaneWidths {
    int navigationPane = 0;
    int boardPane = 0;
};
// 238 and 276 in a compact wide frame, else 292 and 330.
DesktopPaneWidths zelvaneDesktopPaneWidths(double frameWidth);
// The centre's page stack is at most 1000 wide on the home page, else 820.
int zelvaneDesktopCenterMaxWidth(int page);

// A text colour that reads on `background`: near-black on light colours
// (relative luminance above 0.45), else white.
QColor hueReadableTextColor(const QColor &background);

// The page changes of one main screen. The widgets give it the one thing it
// cannot do headless: popping the centre navigator of the wide frame.
class MainScreenNavigation {
public:
    explicit MainScreenNavigation(MainScreenState &state);

    // Pops the wide frame's centre navigator to its base page; unset (or
    // idle) on a narrow window.
    std::function<void()> popCenterToBase;

    // A bottom-bar item was tapped.
    void bottomBarTapped(int item);
    // A page chosen from the wide frame's controls or the settings screen:
    // the centre navigator goes back to its base page first.
    void openDesktopPage(int page);
    // Page 0 of this main screen, keeping its state.
    void goHomeWithCurrentState();
    // The top bar's board button: back to the centre's base page, the board,
    // and a light reload when a bridge is stored.
    void openBoardFromHeader();
    // The main drawer's entries: they set the page only and leave the centre
    // navigator as it is. Page 5 copies the home target into the disco
    // selection first; page 6 reloads the lights when a bridge is stored.
    void openPageFromDrawer(int page);
    // The drawer's "Home": the colour-theme request is dropped, then home.
    void goHomeFromDrawer();

    // Called after every build of the main screen: when the page differs
    // from the last built one, it becomes the last built one, and at the end
    // of the current event-loop turn entering pages 0, 2, 4 and 6 starts one
    // live sync marked as entering and a refresh of the relay-only page data
    // (when the state is still set up).
    void pageBuilt();

    static bool pageHasEnteringSync(int page);

private:
    void showPage(int page);
    void reloadLightsWhenConnected();
    void popCenter();

    MainScreenState &m_state;
};

// Opens an http or https address in the external browser. Nothing is awaited
// and a failure is ignored; any other address is not opened. False when the
// address was not handed over.
bool hueOpenExternal(const QString &url);

// The hover accents of the drawer entries and the navigation pane (cyan,
// pink, deep purple, blue, light green and amber accents); one is drawn at
// random, through the program's random source, at each mouse entry.
QList<QColor> zelvaneHoverAccents();
QColor zelvaneRandomHoverAccent();
