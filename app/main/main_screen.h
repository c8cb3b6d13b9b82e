#pragma once
// The main screen: the frame that holds the program's ten pages. It owns its
// state (set up when first shown, closed when the screen goes) and picks its
// frame by its width: from 1180 on, the navigation pane, a centre with its
// own navigator, and the board pane; below, the page alone in the phone
// frame with the bottom bar. Widgets observe the model's parts and redraw
// only what the part that changed shows.
#include <QWidget>
#include <functional>
#include <memory>

class AppHeader;
class DesktopNavigationPane;
class HueBottomNav;
class MainScreenNavigation;
class MainScreenState;
class QStackedWidget;
class StatusStrip;
class ZelvaneDrawerOverlay;
class ZelvaneNavigator;

class MainScreen : public QWidget {
    Q_OBJECT
public:
    explicit MainScreen(int initialPage = 0, QWidget *parent = nullptr);
    ~MainScreen() override;
    int initialPage() const { return m_initialPage; }

    MainScreenState &state() { return *m_state; }
    MainScreenNavigation &navigation() { return *m_navigation; }

    // Sizes the screen before it is first shown and builds the frame for
    // that size (its panes), then the home page for that frame, so that
    // showing it later builds nothing more.
    void prepareFrame(QSize size);
    void prepareHomePage();
    // The same in small steps, one per turn of the event loop (the screen
    // sized, each pane of the wide frame, the frame, then the home page part
    // by part); false once nothing is left to do.
    bool prepareStep(QSize size);

    bool isWide() const;
    bool isCompact() const;
    // The page stack (its pages stay alive; only the model's page shows).
    // A page is built when first shown; until then its place holds an empty
    // widget.
    QStackedWidget *pageStack() const { return m_stack; }
    bool pageBuilt(int page) const;
    // The wide frame's centre navigator; null on a narrow window.
    ZelvaneNavigator *centerNavigator() const { return m_centerNavigator; }
    AppHeader *header() const { return m_header; }
    ZelvaneDrawerOverlay *drawer() const { return m_drawer; }
    // Null on a wide window.
    HueBottomNav *bottomNav() const { return m_bottomNav; }
    DesktopNavigationPane *navigationPane() const { return m_navigationPane; }
    QWidget *boardPane() const { return m_boardPane; }

    // Page 0 of this main screen, keeping its state: the home action of the
    // embedded pages and of the centre's screens.
    void goHomeWithCurrentState();
    // Shows a page from the wide frame's controls or the settings screen.
    void openDesktopPage(int page);
    // The bridge menu: page 7 on a wide window, pushed full screen otherwise.
    void openBridgeMenu();
    // Pushes the screen `builder` makes on the centre navigator; nothing on
    // a narrow window.
    void openDesktopCenterRoute(const std::function<QWidget *()> &builder);

protected:
    void showEvent(QShowEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void paintEvent(QPaintEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;
    // The wide frame's Tab order: header, navigation pane, centre, board
    // pane, whatever order their widgets were built in.
    bool focusNextPrevChild(bool next) override;

private:
    void buildPages();
    QWidget *ensurePage(int page);
    void applyFrame();
    void layoutBody();
    void onShellChanged();
    void onEffectsChanged();
    void openNotifications();
    void openSettings();

    int m_initialPage;
    std::unique_ptr<MainScreenState> m_state;
    std::unique_ptr<MainScreenNavigation> m_navigation;
    bool m_setUp = false;
    int m_frameWide = -1; // -1 before the first frame, then 0 or 1

    AppHeader *m_header = nullptr;
    QWidget *m_body = nullptr;
    QStackedWidget *m_stack = nullptr;
    void buildNavigationPane();
    void buildBoardPane();
    int m_prepareStep = 0;
    DesktopNavigationPane *m_navigationPane = nullptr;
    QWidget *m_leftDivider = nullptr;
    QWidget *m_rightDivider = nullptr;
    QWidget *m_boardPane = nullptr;
    ZelvaneNavigator *m_centerNavigator = nullptr;
    QWidget *m_centerBase = nullptr;
    HueBottomNav *m_bottomNav = nullptr;
    StatusStrip *m_statusStrip = nullptr;
    ZelvaneDrawerOverlay *m_drawer = nullptr;
};
