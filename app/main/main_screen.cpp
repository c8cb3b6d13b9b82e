/*
 * Builds the main screen's widgets, switches them between a wide and a narrow frame, and keeps
 * them in step with the state. A resize leads to applyFrame, which swaps the frame only when the
 * width crosses the limit and otherwise goes straight to layoutBody, where the body's children are
 * placed by hand. User actions go to the navigation object; changes come back as signals of the
 * state's parts, and onShellChanged then builds and shows the page. One page stack serves both
 * frames, moved between the body and the centre navigator, so built pages survive a switch. The
 * state is set up at the first show.
 */
#include "main/main_screen.h"
#include "main/desktop_home_page.h"

#include "main_state/connection_choice.h"

#include "main/app_header_widget.h"
#include "main/board_page.h"
#include "main/bottom_nav_widget.h"
#include "main/desktop_navigation_widget.h"
#include "main/drawer_menu_widget.h"
#include "main/home_page.h"
#include "main/main_routes.h"
#include "main/material_icons.h"
#include "main/navigator_widget.h"
#include "main/screen_shell.h"
#include "main/status_strip_widget.h"
#include "main_state/main_navigation.h"
#include "main_state/main_screen_state.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QScrollArea>
#include <QStackedWidget>
#include <QVBoxLayout>

namespace {
// The position in the array is the page number. ensurePage reads a row only when no builder gave a
// widget, for the header row of a ZelvanePendingScreen; the titles are UTF-8 and go through
// QString::fromUtf8.
struct PageFrame {
    char16_t icon;
    const char *title;
};
// The pages 1 to 9 until their screens land; page 0 shows the home name.
const PageFrame kPages[10] = {
    {material_icons::home, ""},
    {material_icons::lightbulb, "LIGHTS / GROUPES"},
    {material_icons::palette, "AMBIANCES"},
    {material_icons::schedule, "AUTO"},
    {material_icons::tune, "DIMMER"},
    {material_icons::equalizer, "ZELVANE DISCO"},
    {material_icons::cellTower, "BOARD"},
    {material_icons::router, "BRIDGE MENU"},
    {material_icons::deviceHub, "CONTRÔLE LOCAL"},
    {material_icons::cloudSync, "SYNCHRONISATION"},
};

// A vertical line 1 wide, white at 12 %.
class FrameDivider : public QWidget {
public:
    explicit FrameDivider(QWidget *parent) : QWidget(parent) { setObjectName(QStringLiteral("frameDivider")); }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        // Alpha 31 of 255 is about 0.12.
        painter.fillRect(rect(), QColor(255, 255, 255, 31));
    }
};

// The centre navigator's base page: the page stack centred, at most 1000
// wide on the home page and 820 on the others.
class CenterBase : public QWidget {
public:
    explicit CenterBase(QWidget *parent = nullptr) : QWidget(parent)
    {
        setObjectName(QStringLiteral("zelvane-desktop-center"));
        auto *row = new QHBoxLayout(this);
        row->setContentsMargins(0, 0, 0, 0);
        row->setSpacing(0);
    }
    // Moves the stack into this page. The factor 1000 against 1 and 1 gives the stack nearly all
    // the width until it reaches its maximum, and the two stretches then share the rest: in a
    // centre 1100 wide with a maximum of 820, 280 is left, 140 on each side.
    void hold(QStackedWidget *stack)
    {
        auto *row = static_cast<QHBoxLayout *>(layout());
        row->addStretch(1);
        row->addWidget(stack, 1000);
        row->addStretch(1);
    }
};
} // namespace

MainScreen::MainScreen(int initialPage, QWidget *parent)
    : QWidget(parent), m_initialPage(initialPage), m_state(std::make_unique<MainScreenState>()),
      m_navigation(std::make_unique<MainScreenNavigation>(*m_state))
{
    setObjectName(QStringLiteral("mainScreen"));
    setFocusPolicy(Qt::ClickFocus);
    // The pointer is tested at each call, because the centre navigator is created and deleted as
    // the frame changes.
    m_navigation->popCenterToBase = [this] {
        if (m_centerNavigator)
            m_centerNavigator->popToBase();
    };
    // "GÉRER MES BRIDGES" of the connection choosers opens this screen's
    // bridge menu.
    zelvaneSetManageBridgesHook([self = QPointer<MainScreen>(this)](MainScreenState &, int) {
        // The hook may be called after this screen is gone; the QPointer is null by then and the
        // call does nothing.
        if (self)
            self->openBridgeMenu();
    });

    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    m_header = new AppHeader(this);
    m_header->onTitleTap = [this] { goHomeWithCurrentState(); };
    m_header->onBoard = [this] { m_navigation->openBoardFromHeader(); };
    m_header->onNotifications = [this] { openNotifications(); };
    m_header->onSettings = [this] { openSettings(); };
    column->addWidget(m_header);

    m_body = new QWidget(this);
    m_body->setObjectName(QStringLiteral("mainScreenBody"));
    // The column layout sizes the body, and hiding or showing the bottom bar changes its height
    // without a resize of the screen. The filter sees that and places the body's children again.
    m_body->installEventFilter(this);
    column->addWidget(m_body, 1);

    m_stack = new QStackedWidget(m_body);
    m_stack->setObjectName(QStringLiteral("mainPageStack"));
    // The pages receive this screen while the status strip, the bottom bar and the drawer are
    // still null, so their constructors must not use those.
    buildPages();
    m_statusStrip = new StatusStrip(*m_state, m_body);
    // The strip shows or hides with its text: the centre gives it room.
    connect(&m_state->status, &MainScreenPart::changed, this, [this] {
        if (m_frameWide >= 0)
            layoutBody();
    });

    m_bottomNav = new HueBottomNav(0, [this](int item) { m_navigation->bottomBarTapped(item); }, this);
    column->addWidget(m_bottomNav);

    m_drawer = new ZelvaneDrawerOverlay([this] { return drawerMenu(*this); }, this);

    connect(&m_state->shell, &MainScreenPart::changed, this, &MainScreen::onShellChanged);
    connect(&m_state->effects, &MainScreenPart::changed, this, &MainScreen::onEffectsChanged);

    // The same clamp as in buildPages, so the page shown first is one that has been built: 12
    // gives page 9, -1 gives page 0.
    m_stack->setCurrentIndex(std::clamp(initialPage, 0, 9));
    // Comes last, because it shows or hides the bottom bar and reads the strip's height.
    applyFrame();
}

// The children are deleted here by hand: QWidget's own destructor would do it only after the
// members, and so the state, had been destroyed. Deleting the direct children is enough, as each
// takes its descendants along.
MainScreen::~MainScreen()
{
    m_state->close();
    // The widgets observe the state: they go before it.
    const QList<QWidget *> children = findChildren<QWidget *>(QString(), Qt::FindDirectChildrenOnly);
    qDeleteAll(children);
}

void MainScreen::buildPages()
{
    // Every page has its place in the stack from the start; the home page
    // and the first page shown are built now, the others when first shown.
    for (int page = 0; page < 10; ++page) {
        auto *slot = new QWidget;
        slot->setObjectName(QStringLiteral("mainPageSlot%1").arg(page));
        m_stack->addWidget(slot);
    }
    ensurePage(main_pages::home);
    ensurePage(std::clamp(m_initialPage, 0, 9));
}

// A built page is told from an empty slot by its object name alone: "mainPage3" against
// "mainPageSlot3". Renaming a page would make ensurePage build it again.
bool MainScreen::pageBuilt(int page) const
{
    QWidget *widget = m_stack->widget(page);
    return widget && widget->objectName() == QStringLiteral("mainPage%1").arg(page);
}

// Returns the page's widget, building it on first use, or null for a number outside the stack. A
// later call returns the same widget, so the page keeps its contents.
QWidget *MainScreen::ensurePage(int page)
{
    if (page < 0 || page >= m_stack->count())
        return nullptr;
    if (pageBuilt(page))
        return m_stack->widget(page);
    QWidget *frame = nullptr;
    if (page == main_pages::home) {
        frame = new HomePages(*this);
    } else {
        const std::function<void()> home = [this] { goHomeWithCurrentState(); };
        if (page == main_pages::board)
            frame = new BoardPage(*this);
        else if (page == main_pages::bridgeMenu)
            frame = zelvaneBuildScreen(ZelvaneScreenId::bridgeMenu, {.onHome = home, .state = m_state.get()});
        else if (page == main_pages::lightsAndGroups)
            frame = zelvaneBuildScreen(ZelvaneScreenId::lightsAndGroupsPage, {.onHome = home, .state = m_state.get()});
        else if (page == main_pages::automation)
            frame = zelvaneBuildScreen(ZelvaneScreenId::automationPage, {.onHome = home, .state = m_state.get()});
        else if (page == main_pages::dimmers)
            frame = zelvaneBuildScreen(ZelvaneScreenId::dimmersPage, {.onHome = home, .state = m_state.get()});
        else if (page == main_pages::ambiances)
            frame = zelvaneBuildScreen(ZelvaneScreenId::ambiancesPage, {.onHome = home, .state = m_state.get()});
        else if (page == main_pages::disco)
            frame = zelvaneBuildScreen(ZelvaneScreenId::discoPage, {.onHome = home, .state = m_state.get()});
        else if (page == main_pages::localSharing)
            frame = zelvaneLocalSyncScreen(home);
        else if (page == main_pages::accountSync)
            frame = zelvaneSyncScreen(home);
        // Covers a builder that returned null: the slot still gets a page with a header row and a
        // close button.
        if (!frame)
            frame = new ZelvanePendingScreen(kPages[page].icon, QString::fromUtf8(kPages[page].title), true, home);
    }
    // pageBuilt looks for exactly this name.
    frame->setObjectName(QStringLiteral("mainPage%1").arg(page));
    // The page takes its slot's place; the page shown stays the same.
    QWidget *slot = m_stack->widget(page);
    // Inserting moves the slot and the pages after it up by one, and removing the slot moves them
    // back, so an index stays a page number: for page 3 the slot goes to 4 and page 4 to 5, then
    // page 4 returns to 4. If the slot itself was showing, nothing is restored here; the callers
    // set the current index afterwards.
    QWidget *shown = m_stack->currentWidget();
    m_stack->insertWidget(page, frame);
    m_stack->removeWidget(slot);
    if (shown && shown != slot)
        m_stack->setCurrentWidget(shown);
    // removeWidget only takes the slot out of the stack and does not delete it.
    delete slot;
    return frame;
}

// A hidden widget gets its resize event only when it is about to be shown, so applyFrame is called
// directly to build the frame now.
void MainScreen::prepareFrame(QSize size)
{
    resize(size);
    applyFrame();
}

void MainScreen::prepareHomePage()
{
    if (auto *home = qobject_cast<HomePages *>(m_stack->widget(main_pages::home))) {
        home->choose(true);
        if (DesktopHomePage *desktop = home->desktopPage())
            while (desktop->buildStep()) {
            }
    }
}

// Each call does the step the counter stands at and moves it on. On a narrow size the two pane
// steps do nothing but still return true.
bool MainScreen::prepareStep(QSize size)
{
    auto *home = qobject_cast<HomePages *>(m_stack->widget(main_pages::home));
    switch (m_prepareStep++) {
    case 0:
        resize(size);
        if (isWide())
            buildNavigationPane();
        return true;
    case 1:
        if (isWide())
            buildBoardPane();
        return true;
    case 2:
        // Finds the panes of the two steps before already built, so only the centre and the layout
        // are left for this turn.
        applyFrame();
        return true;
    case 3:
        if (home)
            home->choose(true);
        [[fallthrough]];
    default:
        // Holds the counter at 4, so every further call lands here and builds one more part of the
        // home page until buildStep returns false. Without a desktop home page the answer is false
        // at once.
        m_prepareStep = 4;
        return home && home->desktopPage() && home->desktopPage()->buildStep();
    }
}

// The dividers are made together with the pane, so a non-null pane means they exist too. All three
// stay hidden until applyFrame shows them.
void MainScreen::buildNavigationPane()
{
    if (m_navigationPane)
        return;
    m_navigationPane = new DesktopNavigationPane(*this, m_body);
    m_leftDivider = new FrameDivider(m_body);
    m_rightDivider = new FrameDivider(m_body);
    m_navigationPane->ensurePolished();
}

void MainScreen::buildBoardPane()
{
    if (m_boardPane)
        return;
    m_boardPane = new BoardPane(*this, m_body);
    m_boardPane->ensurePolished();
}

bool MainScreen::isWide() const { return zelvaneIsWideMainScreen(width()); }

bool MainScreen::isCompact() const { return zelvaneIsCompactWideFrame(width()); }

void MainScreen::applyFrame()
{
    const bool wide = isWide();
    // m_frameWide starts at -1, which equals neither 0 nor 1, so the first call always sets up a
    // frame. Later calls on the same side of the limit only lay out.
    if (int(wide) == m_frameWide) {
        layoutBody();
        return;
    }
    m_frameWide = int(wide);
    if (wide) {
        buildNavigationPane();
        buildBoardPane();
        m_centerBase = new CenterBase;
        // From here the stack is a descendant of the centre navigator once the base page is
        // pushed, and would be deleted with it.
        static_cast<CenterBase *>(m_centerBase)->hold(m_stack);
        m_centerNavigator = new ZelvaneNavigator({}, m_body);
        m_centerNavigator->setObjectName(QStringLiteral("desktopCenterNavigator"));
        m_centerNavigator->push(m_centerBase);
        for (QWidget *w : {static_cast<QWidget *>(m_navigationPane), m_leftDivider, m_rightDivider, m_boardPane,
                           static_cast<QWidget *>(m_centerNavigator)})
            w->show();
        m_bottomNav->hide();
    } else {
        // The centre navigator goes with the screens pushed on it; the page
        // stack stays alive.
        m_stack->setParent(m_body);
        // Must follow the setParent above: deleting the navigator first would destroy the stack
        // and its pages.
        delete m_centerNavigator;
        m_centerNavigator = nullptr;
        m_centerBase = nullptr;
        // The pane is null when the first frame is a narrow one. Coming from the wide frame, the
        // panes and dividers have all been built.
        if (m_navigationPane)
            for (QWidget *w : {static_cast<QWidget *>(m_navigationPane), m_leftDivider, m_rightDivider, m_boardPane})
                w->hide();
        // setParent hides a widget, so the stack has to be shown again.
        m_stack->show();
        m_bottomNav->show();
    }
    layoutBody();
}

void MainScreen::layoutBody()
{
    const QRect area = m_body->rect();
    const int strip = m_statusStrip->stripHeight();
    if (!m_frameWide) {
        m_stack->setGeometry(area.adjusted(0, 0, 0, -strip));
        m_statusStrip->setGeometry(0, area.height() - strip, area.width(), strip);
        return;
    }
    const DesktopPaneWidths panes = zelvaneDesktopPaneWidths(width());
    // The 2 is the two dividers, 1 wide each. With a body of 1400 and panes of 280 and 320, the
    // centre is 798: the left divider stands at 280, the centre starts at 281, the right divider
    // is at 1079 and the board pane runs from 1080 to 1400. Too narrow a body gives a centre of 0,
    // not a negative width.
    const int centreWidth = std::max(0, area.width() - panes.navigationPane - panes.boardPane - 2);
    int x = 0;
    m_navigationPane->setGeometry(x, 0, panes.navigationPane, area.height());
    x += panes.navigationPane;
    m_leftDivider->setGeometry(x, 0, 1, area.height());
    x += 1;
    m_centerNavigator->setGeometry(x, 0, centreWidth, area.height() - strip);
    m_statusStrip->setGeometry(x, area.height() - strip, centreWidth, strip);
    x += centreWidth;
    m_rightDivider->setGeometry(x, 0, 1, area.height());
    x += 1;
    m_boardPane->setGeometry(x, 0, panes.boardPane, area.height());
    m_stack->setMaximumWidth(zelvaneDesktopCenterMaxWidth(m_state->shell.page));
}

bool MainScreen::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_body && event->type() == QEvent::Resize && m_frameWide >= 0)
        layoutBody();
    return QWidget::eventFilter(watched, event);
}

void MainScreen::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    applyFrame();
}

void MainScreen::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    if (m_setUp)
        return;
    // Set before setUp, so that a shell change signalled during it already reaches pageBuilt.
    // Showing the screen again after a hide does not set the state up twice.
    m_setUp = true;
    // The screen itself holds the focus at first, so no control shows a focus
    // mark before the keyboard is used; Tab goes on to the menu button.
    setFocus(Qt::OtherFocusReason);
    m_state->setUp(m_initialPage);
    // Called directly so that the widgets match the state even if setUp signalled no change.
    onShellChanged();
    onEffectsChanged();
}

// Collects the tab stops by region, joins them in region order and moves one place, wrapping at
// the ends. Qt's own order is used in the narrow frame, without a focus widget, or when the focus
// is outside the four regions, as when the screen itself holds it.
bool MainScreen::focusNextPrevChild(bool next)
{
    QWidget *focus = QApplication::focusWidget();
    const QList<QWidget *> regions = {m_header, m_navigationPane, m_centerNavigator, m_boardPane};
    const auto regionOf = [&regions](const QWidget *widget) {
        for (int i = 0; i < regions.size(); ++i)
            if (regions[i] && (regions[i] == widget || regions[i]->isAncestorOf(widget)))
                return i;
        return -1;
    };
    if (m_frameWide != 1 || !focus || regionOf(focus) < 0)
        return QWidget::focusNextPrevChild(next);
    // The tab stops of each region in the window's focus chain order.
    QList<QWidget *> stops[4];
    // The focus chain is a ring, so the walk ends when it comes back to this screen. Widgets with
    // a focus proxy are left out, since they hand the focus to another widget.
    for (QWidget *w = nextInFocusChain(); w && w != this; w = w->nextInFocusChain()) {
        const int region = regionOf(w);
        if (region >= 0 && (w->focusPolicy() & Qt::TabFocus) && w->isVisible() && w->isEnabled()
            && !w->focusProxy())
            stops[region] << w;
    }
    QList<QWidget *> order;
    for (const QList<QWidget *> &region : stops)
        order << region;
    if (order.isEmpty())
        return QWidget::focusNextPrevChild(next);
    const qsizetype at = order.indexOf(focus);
    const qsizetype count = order.size();
    // Adding count keeps the value from going negative: with 5 stops, back from 0 gives (0 - 1 +
    // 5) % 5 = 4, and on from 4 gives 10 % 5 = 0. A focused widget that is no tab stop itself has
    // no place in the list, so Tab starts at the first stop and Shift+Tab at the last.
    const qsizetype target = at < 0 ? (next ? 0 : count - 1) : (at + (next ? 1 : -1) + count) % count;
    QWidget *chosen = order[target];
    chosen->setFocus(next ? Qt::TabFocusReason : Qt::BacktabFocusReason);
    // A stop inside a scroll area is scrolled into view.
    for (QWidget *w = chosen->parentWidget(); w && w != this; w = w->parentWidget())
        if (auto *scroll = qobject_cast<QScrollArea *>(w))
            scroll->ensureWidgetVisible(chosen, 8, 8);
    return true;
}

void MainScreen::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.fillRect(rect(), Qt::black);
}

void MainScreen::onShellChanged()
{
    const int page = m_state->shell.page;
    // Comes before setCurrentIndex, which would otherwise show the empty slot.
    ensurePage(page);
    if (auto *home = qobject_cast<ZelvanePendingScreen *>(m_stack->widget(main_pages::home));
        home && home->title() != m_state->shell.desktopHomeName)
        home->setTitle(m_state->shell.desktopHomeName);
    if (m_stack->currentIndex() != page)
        m_stack->setCurrentIndex(page);
    m_bottomNav->setCurrentIndex(hueBottomIndexForPage(page));
    // The maximum width depends on the page, so it changes here without a resize.
    if (m_frameWide == 1)
        m_stack->setMaximumWidth(zelvaneDesktopCenterMaxWidth(page));
    if (m_navigationPane)
        m_navigationPane->refresh();
    if (m_setUp)
        m_navigation->pageBuilt();
}

void MainScreen::onEffectsChanged()
{
    // A preview does not count: with both flags true the header gets false.
    m_header->setBoardSignal(m_state->effects.discoRunning && !m_state->effects.discoPreview);
}

void MainScreen::goHomeWithCurrentState() { m_navigation->goHomeWithCurrentState(); }

void MainScreen::openDesktopPage(int page) { m_navigation->openDesktopPage(page); }

// The navigator is tested before the builder runs, so in the narrow frame no screen is created
// that nothing would own.
void MainScreen::openDesktopCenterRoute(const std::function<QWidget *()> &builder)
{
    if (!m_centerNavigator || !builder)
        return;
    m_centerNavigator->push(builder());
}

// In the wide frame the screen gets a home action and opens in the centre. In the narrow one the
// empty action makes it a full screen page on the window's route stack.
void MainScreen::openNotifications()
{
    if (m_centerNavigator)
        openDesktopCenterRoute([this] { return zelvaneNotificationsScreen([this] { goHomeWithCurrentState(); }); });
    else
        zelvanePushFullScreen(this, zelvaneNotificationsScreen({}));
}

void MainScreen::openSettings()
{
    if (m_centerNavigator)
        openDesktopCenterRoute([this] {
            return zelvaneSettingsScreen([this] { goHomeWithCurrentState(); },
                                         [this](int page) { openDesktopPage(page); });
        });
    else
        zelvanePushFullScreen(this, zelvaneSettingsScreen({}, {}));
}

void MainScreen::openBridgeMenu()
{
    if (isWide())
        openDesktopPage(main_pages::bridgeMenu);
    else
        zelvanePushFullScreen(this, zelvaneBridgeScreen({}));
}
