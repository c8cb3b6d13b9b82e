/*
 * Builds the two boards that sum up the app's state: a page of cards for the main screen, and a
 * pane that sits beside the centre on wide screens. Both constructors create their widgets once
 * and keep pointers to those that change; refresh() then takes a snapshot from boardFigures() and
 * writes it into them. Signals from the state's parts lead to a refresh at the end of the
 * event-loop turn while the board is visible, and showEvent() makes up for what was skipped while
 * it was hidden. Taps travel the other way, changing the shared state or asking the main screen to
 * open a page.
 */
#include "main/board_page.h"

#include "base/async.h"
#include "local_sync/local_sync_service.h"
#include "localization/text_ids.h"
#include "localization/translated_text.h"
#include "magic_zone/magic_zone_controller.h"
#include "main/account_identity_widget.h"
#include "main/app_theme.h"
#include "main/connection_card_widget.h"
#include "main/main_routes.h"
#include "main/main_screen.h"
#include "main/material_icons.h"
#include "main_state/board_figures.h"
#include "main_state/main_navigation.h"
#include "main_state/main_screen_state.h"
#include "pimp/pimp_colors.h"
#include "widgets/animated_title_widget.h"
#include "widgets/zelvane_text_widget.h"
#include "widgets/widget_look.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QPainter>
#include <QPainterPath>
#include <QScrollArea>
#include <QVBoxLayout>

namespace {

namespace glyphs {
// Code points from Unicode's private use area: they have no meaning in an ordinary text font, so a
// label that shows one needs zelvaneIconFont() as well as zelvaneIconText().
constexpr char16_t router = 0xe328;
constexpr char16_t schedule = 0xe8b5;
constexpr char16_t palette = 0xe40a;
constexpr char16_t equalizer = 0xe01d;
constexpr char16_t favorite = 0xe87d;
constexpr char16_t hub = 0xe9f4;
constexpr char16_t link = 0xe157;
constexpr char16_t homeWork = 0xea09;
constexpr char16_t deviceHub = 0xe335;
constexpr char16_t cloud = 0xe2bd;
constexpr char16_t chevronRight = 0xe5cc;
constexpr char16_t cellTower = 0xebba;
} // namespace glyphs

// The page's current-state text and its line of lit lights share this grey; the pane uses white
// for its state text instead.
const QColor kLightGrey(0xE0, 0xE0, 0xE0);

// The scroll area of the page and the pane, in the look named (thin bars, a
// transparent or the panes' background).
QScrollArea *boardScrollArea(const char *look)
{
    // The look name has to match a zelvaneLook selector in the app's style sheet, such as
    // thinClearScroll or thinPaneScroll; a name without a rule would leave the area with the
    // general scroll bar rules only.
    QScrollArea *scroll = zelvaneLookScrollArea(look);
    scroll->setFrameShape(QFrame::NoFrame);
    // The content follows the viewport's width, which is what lets the word-wrapped labels wrap.
    // With the sideways bar off, a child whose minimum width exceeds the viewport is cut off
    // rather than scrolled, so new rows must be able to shrink.
    scroll->setWidgetResizable(true);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    return scroll;
}

// The card's leading icon: the glyph in the colour, with (on the page's

// The board shows the model's records, target, effects, link and theme: a
// change of any of them refreshes `board` once, at the end of the event-loop
// turn (one state update tells several parts), and only while it shows.
void observeBoardSources(QWidget *board, MainScreenState &state, std::function<void()> refresh)
{
    // Each connection below stores its own copy of the lambda, so the flag is shared through a
    // pointer; a plain captured bool would be separate in each copy and merge nothing. Example:
    // lightsModel, target and the state all signal in one turn; the first sets the flag and queues
    // a call, the other two see it set and return, and refresh runs once.
    auto pending = std::make_shared<bool>(false);
    const auto schedule = [board, pending, refresh = std::move(refresh)] {
        if (*pending || !board->isVisible())
            return;
        *pending = true;
        // Queued, so the refresh runs after the code that changed the state has returned and sees
        // the finished values. The board is the context object: if it is destroyed first, Qt drops
        // the pending call and the captured pointer is not used.
        QMetaObject::invokeMethod(
            board,
            [board, pending, refresh] {
                *pending = false;
                // The board may have been hidden since the call was queued. The flag is cleared
                // before this test and before the refresh: otherwise a skipped refresh would block
                // all later ones, and a change signalled during the refresh would be lost instead
                // of queuing another.
                if (board->isVisible())
                    refresh();
            },
            Qt::QueuedConnection);
    };
    // These five parts share the changed signal of MainScreenPart. A new part that boardFigures()
    // reads has to be added here, or the boards would show its old value until something else
    // refreshes them.
    for (MainScreenPart *part : std::initializer_list<MainScreenPart *>{
             &state.lightsModel, &state.target, &state.effects, &state.connection, &state.theme})
        QObject::connect(part, &MainScreenPart::changed, board, schedule);
    // The state object and the magic zone controller have changed signals of their own, so they
    // are connected apart from the list. With the board as context, these connections end when it
    // is destroyed.
    QObject::connect(&state, &MainScreenState::changed, board, schedule);
    QObject::connect(&zelvaneMagicZone(), &ZelvaneMagicZoneController::changed, board, schedule);
}

} // namespace

// ---------------------------------------------------------------------------

BoardPage::BoardPage(MainScreen &screen, QWidget *parent)
    : QWidget(parent), m_screen(screen), m_state(screen.state())
{
    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    QScrollArea *scroll = boardScrollArea("thinClearScroll");
    scroll->setObjectName(QStringLiteral("boardPageScroll"));
    outer->addWidget(scroll);
    auto *content = new QWidget;
    content->setObjectName(QStringLiteral("boardPageContent"));
    scroll->setWidget(content);
    auto *column = new QVBoxLayout(content);
    column->setContentsMargins(16, 12, 16, 20);
    column->setSpacing(12);

    // The callbacks below are handed to other widgets, so they hold a guarded pointer: it becomes
    // null when the screen is destroyed, and a late tap then does nothing.
    QPointer<MainScreen> self(&screen);
    const auto goHomeKeeping = [self] {
        if (self)
            self->goHomeWithCurrentState();
    };
    // Makes a tap handler for one page. The number is captured by value, so each card keeps its
    // own; the groups and lights cards are given the same page and so open the same place.
    const auto openPage = [self](int page) {
        return [self, page] {
            if (self)
                self->state().setPage(page);
        };
    };

    // 1-3: header, account, line.
    column->addWidget(functionPageHeader(glyphs::cellTower, QStringLiteral("BOARD"), goHomeKeeping, content));
    m_account = new ZelvaneAccountIdentity(
        [self] {
            if (self)
                self->openDesktopPage(main_pages::accountSync);
        },
        true, false, content);
    m_account->setObjectName(QStringLiteral("boardAccount"));
    column->addWidget(m_account);
    auto *glance = new ZelvaneText(QStringLiteral("L'état de Zelvane en un coup d'œil"), zelvaneSharedTextIds(), content);
    glance->setObjectName(QStringLiteral("boardGlance"));
    glance->setAlignment(Qt::AlignCenter);
    glance->setWordWrap(true);
    glance->setFont(boardTextFont(14));
    boardSetTextColor(glance, QColor(255, 255, 255, 179));
    column->addWidget(glance);

    // 4: the current state and the stop.
    auto *stateRow = new QHBoxLayout;
    stateRow->setSpacing(10);
    // The text has the row's stretch, so it takes the width the stop button leaves, and the whole
    // row when refresh() hides that button.
    m_currentState = new BoardCurrentStateText(content);
    m_currentState->setFont(boardTextFont(15, QFont::Bold));
    boardSetTextColor(m_currentState, kLightGrey);
    stateRow->addWidget(m_currentState, 1);
    m_stop = new BoardPowerButton(content);
    m_stop->setObjectName(QStringLiteral("boardStopButton"));
    // Set once and left alone: the button is visible only while something animates, so it has no
    // inactive look to show. The disco button further down stays visible and has its active state
    // set by refresh().
    m_stop->setActive(true);
    connect(m_stop, &QAbstractButton::clicked, this, [this] { stopBoardLightAnimation(m_state); });
    stateRow->addWidget(m_stop);
    column->addLayout(stateRow);

    // 5: the piloted hub.
    const auto bridgeMenu = [this] {
        // Shared by the hub card and the bridges card. The inner lambda only describes how to
        // build the screen; openWideOrPush() calls it when the page has to be pushed.
        openWideOrPush(main_pages::bridgeMenu, [] { return zelvaneBridgeScreen({}); });
    };
    m_hub = new BoardCard(BoardCard::Style::Page, glyphs::router, QStringLiteral("HUB PILOTÉ"), bridgeMenu, content);
    m_hub->setObjectName(QStringLiteral("boardHubCard"));
    column->addWidget(m_hub);

    // 6: the connection mode.
    ConnectionCardOptions board;
    board.board = true;
    m_connection = new ConnectionCardWidget(m_state, board, content);
    m_connection->setObjectName(QStringLiteral("boardConnectionCard"));
    column->addWidget(m_connection);

    // 7-8.
    m_automation = new BoardCard(BoardCard::Style::Page, glyphs::schedule, QStringLiteral("AUTOMATISATIONS"),
                                 openPage(main_pages::automation), content);
    m_automation->setObjectName(QStringLiteral("boardAutomationCard"));
    // Kept in a member besides the card, because refresh() fills these labels separately from the
    // card's value.
    m_automationDetails = new BoardAutomationDetails(false);
    m_automation->setExtra(m_automationDetails);
    column->addWidget(m_automation);
    m_ambiances = new BoardCard(BoardCard::Style::Page, glyphs::palette, QStringLiteral("AMBIANCES CRÉÉES"),
                                openPage(main_pages::ambiances), content);
    m_ambiances->setObjectName(QStringLiteral("boardAmbiancesCard"));
    m_ambiances->setColor(QColor::fromRgba(board_colors::purpleAccent));
    column->addWidget(m_ambiances);

    // 9: the disco.
    m_disco = new BoardCard(
        BoardCard::Style::Page, glyphs::equalizer, QStringLiteral("ZELVANE DISCO"),
        [this] {
            // The disco group is synced before the page changes, so whatever reacts to the page
            // change already finds the synced target.
            m_state.discoGroup().syncDiscoTargetFromHomeTarget();
            m_state.setPage(main_pages::disco);
        },
        content);
    m_disco->setObjectName(QStringLiteral("boardDiscoCard"));
    m_discoPower = new BoardPowerButton;
    m_discoPower->setObjectName(QStringLiteral("boardDiscoPowerButton"));
    connect(m_discoPower, &QAbstractButton::clicked, this, [this] {
        // The toggle is handed over to run on its own and the click handler does not wait for it.
        // Nothing is set on the button here; its active look follows f.discoRuns at the next
        // refresh.
        zelvaneSpawn(m_state.discoGroup().toggleDiscoBpm(false, true), "disco depuis BOARD");
    });
    m_disco->setTrailing(m_discoPower);
    column->addWidget(m_disco);

    // 10-12.
    m_pimp = new BoardCard(
        BoardCard::Style::Page, glyphs::favorite, QStringLiteral("PIMP"),
        [this] {
            // The panel flag is set before the page changes, so home comes up with the panel
            // already open instead of first appearing without it.
            m_state.update([this] { m_state.shell.pimpPanelOpen = true; });
            m_state.setPage(main_pages::home);
        },
        content);
    m_pimp->setObjectName(QStringLiteral("boardPimpCard"));
    m_pimp->setColor(QColor::fromRgba(board_colors::pinkAccent));
    column->addWidget(m_pimp);
    m_groups = new BoardCard(BoardCard::Style::Page, glyphs::hub, QStringLiteral("GROUPES"),
                             openPage(main_pages::lightsAndGroups), content);
    m_groups->setObjectName(QStringLiteral("boardGroupsCard"));
    column->addWidget(m_groups);
    m_lights = new BoardCard(BoardCard::Style::Page, glyphs::link, QStringLiteral("LUMIÈRES"),
                             openPage(main_pages::lightsAndGroups), content);
    m_lights->setObjectName(QStringLiteral("boardLightsCard"));
    column->addWidget(m_lights);

    // 13-14: the lights that are on.
    m_lightsOn = new ZelvaneText(QString(), zelvaneSharedTextIds(), content);
    m_lightsOn->setObjectName(QStringLiteral("boardLightsOn"));
    m_lightsOn->setComposite(true);
    m_lightsOn->setAlignment(Qt::AlignCenter);
    m_lightsOn->setFont(boardTextFont(14, QFont::Bold));
    boardSetTextColor(m_lightsOn, kLightGrey);
    column->addWidget(m_lightsOn);
    m_bubbles = new BoardLightBubbles(content);
    column->addWidget(m_bubbles);

    // 15-17.
    m_bridges = new BoardCard(BoardCard::Style::Page, glyphs::homeWork, QStringLiteral("MES BRIDGES"), bridgeMenu,
                              content);
    m_bridges->setObjectName(QStringLiteral("boardBridgesCard"));
    column->addWidget(m_bridges);
    m_localSync = new BoardCard(
        BoardCard::Style::Page, glyphs::deviceHub, QStringLiteral("CONTRÔLE LOCAL PARTAGÉ"),
        [this] { openWideOrPush(main_pages::localSharing, [] { return zelvaneLocalSyncScreen({}); }); }, content);
    m_localSync->setObjectName(QStringLiteral("boardLocalSyncCard"));
    column->addWidget(m_localSync);
    m_sync = new BoardCard(
        BoardCard::Style::Page, glyphs::cloud, QStringLiteral("SYNCHRONISATION"),
        [this] { openWideOrPush(main_pages::accountSync, [] { return zelvaneSyncScreen({}); }); }, content);
    m_sync->setObjectName(QStringLiteral("boardSyncCard"));
    column->addWidget(m_sync);

    // 18.
    column->addSpacing(4);
    column->addWidget(retourHomeButtons(content, {}, goHomeKeeping));
    auto *slogan = new AnimatedSlogan(14, 8, content);
    slogan->setObjectName(QStringLiteral("boardSlogan"));
    column->addWidget(slogan, 0, Qt::AlignHCenter);
    column->addStretch(1);

    observeBoardSources(this, m_state, [this] { refresh(); });
    // The local sync service is not among the sources observed above, so it gets its own
    // connection. This one is not merged: each signal refreshes at once if the page is visible,
    // and signals received while hidden are made up for by showEvent().
    connect(&hueLocalSync(), &HueLocalSyncService::changed, this, [this] {
        if (isVisible())
            refresh();
    });
    // Fills the cards for the first time. It must stay after the creation of all the widgets,
    // since refresh() uses every member pointer without a null test, and it is called directly
    // because a scheduled refresh is skipped while the page is not yet visible.
    refresh();
}

// On a wide screen the main screen opens the page by its number and the factory is not called.
// Otherwise the factory builds the widget and it is pushed full screen, so both arguments must
// lead to the same content.
void BoardPage::openWideOrPush(int page, const std::function<QWidget *()> &pushed)
{
    if (m_screen.isWide()) {
        m_screen.openDesktopPage(page);
        return;
    }
    zelvanePushFullScreen(this, pushed());
}

// Changes that arrive while the page is hidden are dropped, not remembered, so the figures have to
// be read again each time it is shown.
void BoardPage::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    refresh();
}

// Takes one snapshot and writes all of it, so the cards agree with each other. Colours that do not
// depend on the state, such as those of the ambiances and PIMP cards, are set in the constructor
// and left untouched here.
void BoardPage::refresh()
{
    const BoardFigures f = boardFigures(m_state);
    m_currentState->setLabels(f.lightStateLabel, f.modeStateLabel);
    // A hidden widget takes no room in the layout, so the state text widens when nothing animates.
    m_stop->setVisible(f.somethingAnimates);
    m_hub->setValue(f.hubValue);
    m_hub->setColor(f.hubColor);
    m_connection->refresh();
    m_automation->setValue(f.automationValue);
    m_automation->setColor(f.automationColor);
    m_automationDetails->setLabels(f.automationLabels);
    m_ambiances->setValue(f.ambiancesValue);
    // While the disco runs, subtitle, icon and outline all take the pink. When it stops they fade
    // to different degrees: the subtitle to white at 138 of 255, about 54 percent, the outline to
    // 31 of 255, about 12 percent, and the icon to dimWhite.
    const QColor discoColor = QColor::fromRgba(f.discoRuns ? board_colors::pinkAccent : board_colors::dimWhite);
    m_disco->setValue(f.discoSubtitle);
    m_disco->setColor(f.discoRuns ? discoColor : QColor(255, 255, 255, 138));
    m_disco->setIconColor(discoColor);
    m_disco->setOutlineColor(f.discoRuns ? discoColor : QColor(255, 255, 255, 31));
    m_discoPower->setActive(f.discoRuns);
    m_pimp->setValue(f.pimpValue);
    m_groups->setValue(f.groupsValue);
    // Asked for again at each refresh rather than stored, so the card follows the colour the
    // function returns at that time.
    m_groups->setColor(zelvaneTitleColor());
    m_lights->setValue(f.lightsValue);
    m_lights->setColor(f.lightsColor);
    m_lightsOn->setSourceText(f.lightsOnLine);
    // The bubbles also learn whether something animates, from the same flag that shows the stop
    // button, so the two cannot disagree.
    m_bubbles->setLights(f.lightsOn, f.somethingAnimates);
    m_bridges->setValue(f.bridgesValue);
    m_bridges->setColor(f.bridgesColor);
    m_localSync->setValue(f.localSyncValue);
    m_localSync->setColor(f.localSyncColor);
    m_sync->setValue(f.syncValue);
    m_sync->setColor(huePimpOnColor());
}

// ---------------------------------------------------------------------------

namespace {
// The pane's current-state button: a dark panel with the state, a chevron
// and the grey line under it.
class BoardStateButton : public QAbstractButton {
public:
    explicit BoardStateButton(QWidget *parent) : QAbstractButton(parent)
    {
        setCursor(Qt::PointingHandCursor);
        // Takes focus by Tab as well as by click, so that the key handling below can be reached
        // without a mouse.
        setFocusPolicy(Qt::StrongFocus);
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        QPainterPath path;
        // A stroke is centred on its path, so half of it falls outside. The resting pen is 1.2
        // wide and reaches 0.6 outwards, which the inset of 0.75 keeps inside the widget. The
        // corners beyond the curve are not painted and show what lies behind.
        path.addRoundedRect(QRectF(rect()).adjusted(0.75, 0.75, -0.75, -0.75), 13, 13);
        painter.fillPath(path, QColor::fromRgba(board_colors::cardBackground));
        // A translucent white over the panel colour lightens it, twice as strongly when pressed
        // (20) as when hovered (10). isDown() is tested too because a press from the keyboard
        // happens without the mouse over the button.
        if (underMouse() || isDown())
            painter.fillPath(path, QColor(255, 255, 255, isDown() ? 20 : 10));
        // Keyboard focus is shown by the outline alone: solid white and 2 wide, against a faint
        // 1.2 line otherwise.
        painter.setPen(QPen(hasFocus() ? QColor(Qt::white) : QColor(255, 255, 255, 31), hasFocus() ? 2 : 1.2));
        painter.drawPath(path);
    }
    void keyPressEvent(QKeyEvent *event) override
    {
        // Return and Enter click at once, and the early return keeps the base class from handling
        // the same key again. Other keys, Space among them, keep the standard button behaviour.
        if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
            click();
            return;
        }
        QAbstractButton::keyPressEvent(event);
    }
};
} // namespace

BoardPane::BoardPane(MainScreen &screen, QWidget *parent)
    : QWidget(parent), m_screen(screen), m_state(screen.state())
{
    setObjectName(QStringLiteral("desktopBoardPane"));
    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    QScrollArea *scroll = boardScrollArea("thinPaneScroll");
    outer->addWidget(scroll);
    auto *content = new QWidget;
    scroll->setWidget(content);
    auto *column = new QVBoxLayout(content);
    column->setContentsMargins(16, 20, 12, 18);
    // The column adds no spacing of its own, so the gaps are the addSpacing() calls between the
    // rows; a new row needs its own.
    column->setSpacing(0);

    QPointer<MainScreen> self(&screen);
    // Unlike the page's openPage, this goes through the main screen's desktop route instead of
    // setting the page in the state.
    const auto openDesktop = [self](int page) {
        return [self, page] {
            if (self)
                self->openDesktopPage(page);
        };
    };

    // 1-3.
    auto *titleRow = new QHBoxLayout;
    titleRow->setSpacing(10);
    auto *tower = new QLabel(zelvaneIconText(glyphs::cellTower), content);
    tower->setTextFormat(Qt::PlainText);
    tower->setFont(zelvaneIconFont(24));
    boardSetTextColor(tower, QColor::fromRgba(board_colors::cyanAccent));
    titleRow->addWidget(tower);
    auto *title = new ZelvaneText(QStringLiteral("BOARD"), zelvaneSharedTextIds(), content);
    title->setObjectName(QStringLiteral("desktopBoardTitle"));
    title->setFont(boardTextFont(22, QFont::Black));
    boardSetTextColor(title, Qt::white);
    titleRow->addWidget(title, 1);
    column->addLayout(titleRow);
    column->addSpacing(6);
    m_account = new ZelvaneAccountIdentity(openDesktop(main_pages::accountSync), true, false, content);
    m_account->setObjectName(QStringLiteral("desktopBoardAccount"));
    column->addWidget(m_account);
    column->addSpacing(4);
    auto *subtitle = new ZelvaneText(QStringLiteral("Toujours visible · accès rapide à l'état de Zelvane"),
                                     zelvaneSharedTextIds(), content);
    subtitle->setWordWrap(true);
    subtitle->setFont(boardTextFont(11));
    boardSetTextColor(subtitle, QColor(0x9E, 0x9E, 0x9E));
    column->addWidget(subtitle);
    column->addSpacing(14);

    // 4: the current state.
    m_currentButton = new BoardStateButton(content);
    m_currentButton->setObjectName(QStringLiteral("desktop-board-current-state"));
    // The button has no text of its own, only child labels, so assistive tools need a name given
    // explicitly.
    m_currentButton->setAccessibleName(QStringLiteral("Afficher l’ambiance actuellement active"));
    m_currentButton->setToolTip(zelvanePlainToolTip(
        zelvaneTranslatedText(QStringLiteral("Afficher l’ambiance actuellement active"), zelvaneSharedTextIds())));
    // The layout sits inside the button, so the button's size comes from its contents. The chevron
    // is a plain QLabel, which passes mouse presses on to its parent, so a click on it counts as a
    // click on the button.
    auto *inner = new QVBoxLayout(m_currentButton);
    inner->setContentsMargins(12, 10, 8, 10);
    inner->setSpacing(4);
    auto *stateRow = new QHBoxLayout;
    m_currentState = new BoardCurrentStateText(m_currentButton);
    m_currentState->setObjectName(QStringLiteral("desktopBoardCurrentStateText"));
    m_currentState->setFont(boardTextFont(14, QFont::Black));
    boardSetTextColor(m_currentState, Qt::white);
    stateRow->addWidget(m_currentState, 1);
    auto *chevron = new QLabel(zelvaneIconText(glyphs::chevronRight), m_currentButton);
    chevron->setFont(zelvaneIconFont(20));
    boardSetTextColor(chevron, QColor(255, 255, 255, 138));
    stateRow->addWidget(chevron);
    inner->addLayout(stateRow);
    m_stateLine = new ZelvaneText(QString(), zelvaneSharedTextIds(), m_currentButton);
    m_stateLine->setObjectName(QStringLiteral("desktopBoardStateLine"));
    m_stateLine->setComposite(true);
    m_stateLine->setAlignment(Qt::AlignCenter);
    m_stateLine->setWordWrap(true);
    m_stateLine->setFont(boardTextFont(11));
    boardSetTextColor(m_stateLine, QColor(0x9E, 0x9E, 0x9E));
    inner->addWidget(m_stateLine);
    connect(m_currentButton, &QAbstractButton::clicked, this, [this] { openActiveAmbianceDetails(); });
    column->addWidget(m_currentButton);
    column->addSpacing(16);

    // Adds a card and the gap after it, so the order of the calls is the order on screen. It
    // captures the constructor's locals by reference and must therefore not be kept or called
    // after the constructor ends; the tap handler is moved into the card.
    const auto addItem = [&](char16_t icon, const QString &itemTitle, std::function<void()> tap, const char *name) {
        auto *item = new BoardCard(BoardCard::Style::Pane, icon, itemTitle, std::move(tap), content);
        item->setObjectName(QString::fromLatin1(name));
        column->addWidget(item);
        column->addSpacing(16);
        return item;
    };
    // 5-6.
    m_hub = addItem(glyphs::router, QStringLiteral("HUB PILOTÉ"), openDesktop(main_pages::bridgeMenu),
                    "desktopBoardHub");
    // Added by hand because it is not a BoardCard, which is the only type addItem builds.
    ConnectionCardOptions board;
    board.board = true;
    m_connection = new ConnectionCardWidget(m_state, board, content);
    m_connection->setObjectName(QStringLiteral("desktopBoardConnectionCard"));
    column->addWidget(m_connection);
    // 7-12.
    m_automation = addItem(glyphs::schedule, QStringLiteral("AUTOMATISATIONS"), openDesktop(main_pages::automation),
                           "desktopBoardAutomation");
    m_automationDetails = new BoardAutomationDetails(true);
    m_automation->setExtra(m_automationDetails);
    m_ambiances = addItem(glyphs::palette, QStringLiteral("AMBIANCES CRÉÉES"), openDesktop(main_pages::ambiances),
                          "desktopBoardAmbiances");
    m_ambiances->setColor(QColor::fromRgba(board_colors::purpleAccent));
    m_disco = addItem(glyphs::equalizer, QStringLiteral("ZELVANE DISCO"), openDesktop(main_pages::disco),
                      "desktopBoardDisco");
    m_pimp = addItem(
        glyphs::favorite, QStringLiteral("PIMP"),
        [this] {
            // The navigation hook may be unset, hence the test. It runs first, before the panel
            // flag and the page change that bring up home.
            if (m_screen.navigation().popCenterToBase)
                m_screen.navigation().popCenterToBase();
            m_state.update([this] { m_state.shell.pimpPanelOpen = true; });
            m_state.setPage(main_pages::home);
        },
        "desktopBoardPimp");
    m_pimp->setColor(QColor::fromRgba(board_colors::pinkAccent));
    // One card stands here for what the page splits into a groups card and a lights card. Its
    // colour is fixed, so refresh() only sets its value.
    m_groupsLights = addItem(glyphs::hub, QStringLiteral("GROUPES / LUMIÈRES"),
                             openDesktop(main_pages::lightsAndGroups), "desktopBoardGroupsLights");
    m_groupsLights->setColor(QColor::fromRgba(board_colors::cyanAccent));
    m_sync = addItem(glyphs::cloud, QStringLiteral("SYNCHRONISATION"), openDesktop(main_pages::accountSync),
                     "desktopBoardSync");
    // 13.
    auto *slogan = new AnimatedSlogan(13, 6, content);
    slogan->setObjectName(QStringLiteral("desktopBoardSlogan"));
    column->addWidget(slogan, 0, Qt::AlignHCenter);
    column->addStretch(1);

    observeBoardSources(this, m_state, [this] { refresh(); });
    // As on the page, the first fill comes last, once all the member pointers are set.
    refresh();
}

// Brings the centre back to home, then switches what home shows. The PIMP panel is closed in the
// same update() that opens the ambiance details, so observers do not see both open in between.
void BoardPane::openActiveAmbianceDetails()
{
    if (m_screen.navigation().popCenterToBase)
        m_screen.navigation().popCenterToBase();
    m_state.setPage(main_pages::home);
    m_state.update([this] {
        m_state.shell.pimpPanelOpen = false;
        m_state.shell.desktopAmbianceDetailsOpen = true;
        // Computed again for home's current target within the same update, so the details open
        // with a light state that matches that target.
        m_state.target.anyLightOn = m_state.isHomeCurrentTargetOn();
    });
}

// Needed for the same reason as on the page: a hidden pane ignores change signals and would
// otherwise reappear with old figures.
void BoardPane::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    refresh();
}

// The scroll area covers the pane edge to edge and takes its background from its look; this fill
// shows wherever the children leave pixels unpainted.
void BoardPane::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.fillRect(rect(), QColor::fromRgba(board_colors::paneBackground));
}

// Reads the same figures as the page but mostly their pane variants, so a change to a page-only
// field does not show here. The state labels, automation labels, ambiances and PIMP values are
// common to both boards, and changing one of those affects the two.
void BoardPane::refresh()
{
    const BoardFigures f = boardFigures(m_state);
    m_currentState->setLabels(f.lightStateLabel, f.modeStateLabel);
    m_stateLine->setSourceText(f.paneStateLine);
    m_hub->setValue(f.paneHubValue);
    m_hub->setColor(f.paneHubColor);
    m_connection->refresh();
    m_automation->setValue(f.paneAutomationValue);
    m_automation->setColor(f.paneAutomationColor);
    m_automationDetails->setLabels(f.automationLabels);
    m_ambiances->setValue(f.ambiancesValue);
    m_disco->setValue(f.paneDiscoValue);
    // The pane's disco colour arrives ready in the figures, while the page works out its own from
    // discoRuns; a change to the running or stopped colours has to be made in both places.
    m_disco->setColor(f.paneDiscoColor);
    m_pimp->setValue(f.pimpValue);
    m_groupsLights->setValue(f.paneGroupsLightsValue);
    m_sync->setValue(f.paneSyncValue);
    m_sync->setColor(huePimpOnColor());
}
