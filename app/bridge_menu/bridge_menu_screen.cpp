/*
 * Builds the bridge menu's cards once and then only updates them from the state held by the
 * controller, which the screen owns. Taps start controller flows as spawned tasks; the flows ask
 * their questions through hooks that open pages over this screen, and their signals bring the new
 * state back. refresh() rereads the store and repaints everything, while refreshActivity() updates
 * the parts that move during a search or a pairing, using what refresh() last read. The hooks are
 * installed in the constructor and the controller is initialised on the first show, so no flow
 * runs before its prompts exist. Pages and waits can outlast the screen, which is why callbacks
 * hold it through a QPointer.
 */
#include "bridge_menu/bridge_menu_screen.h"

#include "bridge_menu/saved_bridges_list_widget.h"

#include "base/async.h"
#include "base/clock.h"
#include "bridge/bridge_profiles.h"
#include "bridge_menu/bridge_menu_controller.h"
#include "bridge_menu/bridge_menu_labels.h"
#include "bridge_menu/bridge_page_widget.h"
#include "link/connection_mode.h"
#include "main/screen_shell.h"
#include "main_state/main_navigation.h"
#include "main_state/main_screen_state.h"
#include "pimp/pimp_colors.h"
#include "widgets/animated_title_widget.h"
#include "widgets/focus_ring.h"
#include "widgets/text_color.h"
#include "widgets/box_look.h"
#include "widgets/widget_look.h"

#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>

namespace {
QString u(const char *text) { return QString::fromUtf8(text); }

// fromRgb() ignores the alpha byte and makes the colour opaque, so these six-digit values are not
// transparent as they would be with fromRgba().
const QColor kGreen = QColor::fromRgb(0x69F0AE);
const QColor kCyan = QColor::fromRgb(0x00E5FF);
const QColor kPink = QColor::fromRgb(0xFF4081);

QLabel *glyph(char16_t icon, int size, QWidget *parent) { return hueBridgeGlyph(icon, size, parent); }

QLabel *text(const QString &value, int size, bool bold, QWidget *parent)
{
    return hueBridgeText(value, size, bold, parent);
}

void colour(QLabel *label, QColor color) { zelvaneSetTextColor(label, color); }

// The accent card: filled with the accent colour, a chevron at the end.
class FilledCard : public QAbstractButton {
public:
    explicit FilledCard(QWidget *parent) : QAbstractButton(parent)
    {
        setFocusPolicy(Qt::StrongFocus);
        setCursor(Qt::PointingHandCursor);
    }
    void setFill(QColor fill)
    {
        m_fill = fill;
        update();
    }
    // Both size hints read the card's layout directly, so a layout must be installed on the card
    // before its parent layout asks for a size.
    QSize sizeHint() const override { return layout()->sizeHint(); }
    QSize minimumSizeHint() const override { return layout()->minimumSize(); }

protected:
    void keyPressEvent(QKeyEvent *event) override
    {
        // Makes Enter activate the card like a click. Repeats of a held key go to the base class
        // instead, so holding Enter does not start the action again and again.
        if ((event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) && !event->isAutoRepeat()) {
            click();
            return;
        }
        QAbstractButton::keyPressEvent(event);
    }
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        QPainterPath path;
        // The fill stops 12.5 pixels above the widget's bottom edge, leaving an empty band as the
        // gap to the next card. On a card 100 pixels high it runs from y = 0.5 to y = 87.5. The
        // half pixels keep the antialiased edge inside the widget.
        path.addRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -12.5), 16, 16);
        QColor fill = m_fill;
        // A disabled card is painted at half opacity; refreshActivity() disables the action card
        // while a pairing runs, and this is what shows it.
        if (!isEnabled())
            fill.setAlphaF(0.5f);
        painter.fillPath(path, fill);
        // The ring follows the filled part, not the whole widget: it leaves out the same 12 pixel
        // band at the bottom.
        if (hasFocus())
            zelvaneDrawFocusRing(painter, QRectF(rect()).adjusted(0, 0, 0, -12), 16);
    }

private:
    // Given its first colour by the refresh() that ends the screen's constructor, before the card
    // can be shown.
    QColor m_fill;
};

using CardRow = HueBridgeCardRow;
} // namespace

// Builds the widget tree from top to bottom, then connects the controller's signals and fills the
// cards with a first refresh(). An embedded screen leaves out the header, bottom bar and drawer,
// since these belong to a screen standing on its own. A null state is allowed: showEvent() then
// looks for the main screen's model.
BridgeScreen::BridgeScreen(bool embedded, std::function<void()> onHome, MainScreenState *state, QWidget *parent,
                           BridgeMenuOptions options)
    : QWidget(parent), m_embedded(embedded), m_onHome(std::move(onHome)), m_mainState(state),
      m_controller(std::make_unique<BridgeMenuController>(options))
{
    setObjectName(QStringLiteral("bridgeScreen"));
    setAccessibleName(u("BRIDGE MENU"));
    m_controller->closeToHome = [this] { closeToHome(); };
    // Default opener of the saved bridges page. The saved-bridges card, the action card and the
    // controller's hook all go through this one member, so replacing it redirects the three
    // together; they test it first, so it may also be empty.
    openSavedBridges = [self = QPointer<BridgeScreen>(this)] {
        if (self)
            zelvaneSpawn(self->showBridgeList(), "MES BRIDGES");
    };
    openHubPro = [self = QPointer<BridgeScreen>(this)] {
        if (self)
            zelvaneSpawn(self->showHubProInfo(), "HUB PRO");
    };
    // Must come before a flow can start: the flows reach the user through these hooks, and the
    // first one is started by showEvent().
    installHooks();

    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->setSpacing(0);
    if (!embedded) {
        outer->addWidget(zelvaneScreenHeader(this, [this] { closeToHome(); }));
    }
    // Created without a parent; it gets one when it is added to the centring layout further down.
    auto *column = new QWidget;
    column->setObjectName(QStringLiteral("bridgeMenuColumn"));
    column->setMaximumWidth(820);
    m_column = new QVBoxLayout(column);
    m_column->setContentsMargins(20, 18, 20, 0);
    m_column->setSpacing(4);

    // Header row.
    m_column->addWidget(functionPageHeader(material_icons::router, u("BRIDGE MENU"), [this] { closeToHome(); }, column));
    // The shared page header gives its close button a generic object name. It is renamed here so
    // that this menu's button can be found by a name of its own; without such a button nothing
    // happens.
    if (auto *close = column->findChild<QWidget *>(QStringLiteral("functionPageHeaderClose")))
        close->setObjectName(QStringLiteral("close-bridge-menu"));
    m_column->addSpacing(10);

    // Status card.
    {
        auto *row = new QWidget;
        auto *layout = new QHBoxLayout(row);
        layout->setContentsMargins(0, 0, 0, 0);
        layout->setSpacing(12);
        // The icon, both texts and the end glyph are kept as members because the refresh methods
        // rewrite them; the row around them never changes.
        m_statusIcon = glyph(material_icons::router, 30, row);
        layout->addWidget(m_statusIcon, 0, Qt::AlignVCenter);
        auto *texts = new QVBoxLayout;
        texts->setSpacing(4);
        m_statusTitle = text(QString(), 17, true, row);
        m_statusTitle->setObjectName(QStringLiteral("bridgeStatusTitle"));
        m_statusDetail = text(QString(), 13, false, row);
        m_statusDetail->setObjectName(QStringLiteral("bridgeStatusDetail"));
        colour(m_statusDetail, QColor(255, 255, 255, 210));
        texts->addWidget(m_statusTitle);
        texts->addWidget(m_statusDetail);
        layout->addLayout(texts, 1);
        m_statusEnd = glyph(bridge_icons::checkCircle, 26, row);
        layout->addWidget(m_statusEnd, 0, Qt::AlignVCenter);
        // White is a placeholder: refresh() sets the accent or the off colour before the card is
        // seen.
        m_statusCard = new HueBridgeChoiceCard(Qt::white, row, column);
        m_statusCard->setObjectName(QStringLiteral("bridgeStatusCard"));
        m_column->addWidget(m_statusCard);
    }

    // Pairing countdown, while the bridge waits for its link button.
    {
        // Built once and kept in the column; refreshActivity() shows it while state.pairing is
        // set, so a countdown tick changes a label and creates no widgets.
        m_pairingBox = new QWidget(column);
        m_pairingBox->setObjectName(QStringLiteral("bridgePairingCountdown"));
        auto *layout = new QHBoxLayout(m_pairingBox);
        layout->setContentsMargins(14, 6, 14, 14);
        layout->setSpacing(14);
        m_pairingCount = text(QString(), 34, true, m_pairingBox);
        m_pairingCount->setObjectName(QStringLiteral("bridgePairingSeconds"));
        m_pairingCount->setWordWrap(false);
        // A fixed minimum width keeps the instruction beside it from shifting when the count goes
        // from two digits to one.
        m_pairingCount->setMinimumWidth(64);
        m_pairingCount->setAlignment(Qt::AlignCenter);
        colour(m_pairingCount, kCyan);
        layout->addWidget(m_pairingCount);
        m_pairingText = text(u("Appuie sur le bouton central du Bridge."), 14, false, m_pairingBox);
        colour(m_pairingText, Qt::white);
        layout->addWidget(m_pairingText, 1);
        QPushButton *cancel = hueBridgeActionButton(u("ANNULER"), material_icons::close, kPink,
                                                    QStringLiteral("bridgePairingCancel"), m_pairingBox);
        cancel->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
        // Cancelling only tells the controller. The box is not hidden here; it goes away when the
        // state no longer says pairing and the screen is refreshed.
        connect(cancel, &QPushButton::clicked, this, [this] { m_controller->cancelPairing(); });
        layout->addWidget(cancel);
        m_column->addWidget(m_pairingBox);
    }

    // Detection and assistance, while no key is held.
    {
        CardRow row = hueBridgeCardRow(bridge_icons::radar, u("DÉTECTER MON BRIDGE AUTOMATIQUEMENT"),
                              u("Zelvane recherche les Bridges présents sur ton réseau."), true);
        // Kept because the icon changes while a search runs; title and line of this card stay as
        // they are.
        m_detectIcon = row.icon;
        auto *card = hueBridgeOutlinedCard(QStringLiteral("bridgeDetectCard"), kCyan, row, column);
        connect(card, &QAbstractButton::clicked, this,
                [this] { zelvaneSpawn(m_controller->showNetworkBridgeDiscovery(), "bridge menu detection"); });
        m_detectCard = card;
        m_column->addWidget(card);

        m_assistance = new QWidget(column);
        m_assistance->setObjectName(QStringLiteral("bridgeAssistance"));
        auto *layout = new QVBoxLayout(m_assistance);
        layout->setContentsMargins(0, 0, 0, 12);
        layout->setSpacing(8);
        m_assistanceToggle = new QPushButton(m_assistance);
        m_assistanceToggle->setObjectName(QStringLiteral("bridgeAssistanceToggle"));
        // The checked state is what opens the section: toggled(bool) drives the visibility of the
        // body directly. The button starts unchecked and the body starts hidden, and the two must
        // agree or the first tap would appear to do nothing.
        m_assistanceToggle->setCheckable(true);
        m_assistanceToggle->setText(u("ASSISTANCE AVANCÉE\nSaisie manuelle uniquement si la détection échoue."));
        m_assistanceToggle->setAccessibleName(u("ASSISTANCE AVANCÉE"));
        m_assistanceToggle->setIcon(zelvaneMaterialIcon(bridge_icons::build, QColor(255, 255, 255, 200)));
        m_assistanceToggle->setIconSize(QSize(22, 22));
        m_assistanceToggle->setCursor(Qt::PointingHandCursor);
        layout->addWidget(m_assistanceToggle);
        m_assistanceBody = new QWidget(m_assistance);
        auto *body = new QVBoxLayout(m_assistanceBody);
        body->setContentsMargins(0, 0, 0, 0);
        body->setSpacing(8);
        m_address = new QLineEdit(m_assistanceBody);
        m_address->setObjectName(QStringLiteral("bridgeAddressField"));
        m_address->setPlaceholderText(u("ex. 192.168.1.50"));
        m_address->setAccessibleName(u("Adresse IP du Bridge"));
        m_address->setToolTip(u("Adresse IP du Bridge"));
        body->addWidget(text(u("Adresse IP du Bridge"), 12, false, m_assistanceBody));
        body->addWidget(m_address);
        m_searchAgain = hueBridgeActionButton(u("RECHERCHER À NOUVEAU"), bridge_icons::refresh, kCyan,
                                              QStringLiteral("bridgeSearchAgain"), m_assistanceBody);
        body->addWidget(m_searchAgain);
        layout->addWidget(m_assistanceBody);
        m_assistanceBody->hide();
        connect(m_assistanceToggle, &QPushButton::toggled, m_assistanceBody, &QWidget::setVisible);
        connect(m_searchAgain, &QPushButton::clicked, this,
                [this] { zelvaneSpawn(m_controller->showNetworkBridgeDiscovery(), "bridge menu detection"); });
        // textEdited fires for typing but not for setText(), so when refresh() writes the stored
        // address into the field, the change does not come back here as user input.
        connect(m_address, &QLineEdit::textEdited, this, [this](const QString &value) {
            m_controller->updateDiagnosticState([&](BridgeMenuState &s) {
                s.addressText = value;
                const QString trimmed = value.trimmed();
                // An emptied field becomes "no address" rather than an empty one, and the action
                // card then has no pairing to offer.
                s.bridgeIp = trimmed.isEmpty() ? std::nullopt : std::optional<QString>(trimmed);
            });
        });
        m_column->addWidget(m_assistance);
    }

    // Action card.
    {
        // Title and line start empty: refreshActivity() fills them, and swaps the icon, according
        // to the action the state calls for.
        CardRow row = hueBridgeCardRow(bridge_icons::house, QString(), QString(), true);
        m_actionIcon = row.icon;
        m_actionTitle = row.title;
        m_actionTitle->setObjectName(QStringLiteral("bridgeActionTitle"));
        m_actionLine = row.line;
        m_actionLine->setObjectName(QStringLiteral("bridgeActionLine"));
        m_actionChevron = row.chevron;
        auto *card = new FilledCard(column);
        card->setObjectName(QStringLiteral("bridgeActionCard"));
        auto *layout = new QVBoxLayout(card);
        // The bottom margin is 24 against 12 at the top because the card leaves its lowest 12
        // pixels unpainted; the row therefore looks evenly padded inside the fill.
        layout->setContentsMargins(14, 12, 14, 24);
        layout->addWidget(row.widget);
        connect(card, &QAbstractButton::clicked, this, &BridgeScreen::runAction);
        m_actionCard = card;
        m_column->addWidget(card);
    }

    // Connection mode.
    {
        CardRow row = hueBridgeCardRow(bridge_icons::swapHoriz, u("MODE DE CONNEXION"), QString(), true);
        m_modeLine = row.line;
        m_modeLine->setObjectName(QStringLiteral("bridgeModeLine"));
        auto *card = hueBridgeOutlinedCard(QStringLiteral("bridgeModeCard"), kCyan, row, column);
        connect(card, &QAbstractButton::clicked, this, [this] {
            QPointer<BridgeScreen> self(this);
            // The lambda captures nothing and takes the screen as a parameter on purpose. A
            // coroutine's parameters are copied into its frame, whereas captures live in the
            // lambda object, which is gone when this click handler returns, while the task may
            // still be waiting for the choice.
            auto choose = [](QPointer<BridgeScreen> self) -> QCoro::Task<> {
                co_await hueChooseConnectionMode(QPointer<QWidget>(self.data()));
                // The mode may have changed on the page, and the line showing it is written by
                // refresh(); the screen itself may have closed during the wait.
                if (self)
                    self->refresh();
            };
            zelvaneSpawn(choose(self), "bridge menu connection mode");
        });
        m_modeCard = card;
        m_column->addWidget(card);
    }

    // Saved bridges.
    {
        CardRow row = hueBridgeCardRow(bridge_icons::homeWork, u("MES BRIDGES"), QString(), true);
        m_savedLine = row.line;
        m_savedLine->setObjectName(QStringLiteral("bridgeSavedLine"));
        auto *card = hueBridgeOutlinedCard(QStringLiteral("bridgeSavedCard"), kGreen, row, column);
        connect(card, &QAbstractButton::clicked, this, [this] {
            if (openSavedBridges)
                openSavedBridges();
        });
        m_column->addWidget(card);
    }

    // Hub Pro.
    {
        CardRow row = hueBridgeCardRow(bridge_icons::rocket, u("HUB PRO"), u("Informations et choix selon tes Bridges enregistrés"),
                              true);
        // The title is kept because it depends on the store: refresh() sets it, and hides the
        // whole card when there is no title to show.
        m_hubProTitle = row.title;
        auto *card = hueBridgeOutlinedCard(QStringLiteral("bridgeHubProCard"), kPink, row, column);
        connect(card, &QAbstractButton::clicked, this, [this] {
            if (openHubPro)
                openHubPro();
        });
        m_hubProCard = card;
        m_column->addWidget(card);
    }

    m_message = text(QString(), 13, false, column);
    m_message->setObjectName(QStringLiteral("bridgeMenuMessage"));
    zelvaneSetBoxLook(m_message, {QColor(255, 255, 255, 30), QColor(), 0, 10});
    m_message->setContentsMargins(8, 8, 8, 8);
    zelvaneSetTextColor(m_message, Qt::white);
    // Stays hidden until the showMessage hook gives it a text, and is hidden again when that
    // message's time is over.
    m_message->hide();
    m_column->addWidget(m_message);

    m_column->addSpacing(8);
    m_column->addWidget(new AnimatedSlogan(14, 8, column), 0, Qt::AlignHCenter);
    m_column->addWidget(retourHomeButtons(column, {}, [this] { closeToHome(); }));
    m_column->addStretch(1);

    auto *centred = new QWidget;
    auto *centredLayout = new QHBoxLayout(centred);
    centredLayout->setContentsMargins(0, 0, 0, 0);
    centredLayout->addStretch(1);
    // The stretch factors 1, 1000 and 1 give the column nearly all the width until it reaches its
    // maximum of 820; the rest then goes equally to both sides. In a viewport 1220 wide the column
    // is 820 with 200 on the left and on the right.
    centredLayout->addWidget(column, 1000);
    centredLayout->addStretch(1);
    QScrollArea *scroll = zelvaneLookScrollArea("clearScroll");
    scroll->setObjectName(QStringLiteral("bridgeMenuScroll"));
    // Lets the content follow the viewport's width, which the centring above depends on; the
    // horizontal bar is switched off to match.
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->setWidget(centred);
    outer->addWidget(scroll, 1);

    if (!embedded) {
        outer->addWidget(zelvaneScreenBottomBar(this));
        zelvaneAddScreenDrawer(this);
    }

    // The status line changes every second while pairing: the whole menu is
    // read again only when the derived state moved.
    connect(m_controller.get(), &BridgeMenuController::statusChanged, this, [this] {
        if (int(m_controller->state().connection()) != m_shownConnection)
            refresh();
        else
            refreshActivity();
    });
    // These two signals concern stored data, the active bridge and the saved list, so they reread
    // the store through refresh(). Activity changes do not and take the lighter path.
    connect(m_controller.get(), &BridgeMenuController::bridgeChanged, this, &BridgeScreen::refresh);
    connect(m_controller.get(), &BridgeMenuController::savedBridgesChanged, this, &BridgeScreen::refresh);
    connect(m_controller.get(), &BridgeMenuController::activityChanged, this, &BridgeScreen::refreshActivity);
    // This only subscribes to the model. The present link state reaches the controller with the
    // first showEvent(), which calls followLink().
    if (state)
        followModel(state);
    refresh();
}

// Closes the controller while the screen's members still exist. Flows waiting at that moment test
// after the wait whether the menu is still mounted, so the close has to come before the controller
// is destroyed.
BridgeScreen::~BridgeScreen() { m_controller->close(); }

void BridgeScreen::showEvent(QShowEvent *event)
{
    // Runs at every show, not just the first: the link and the cards are brought up to date each
    // time, because both may have changed while the screen was hidden.
    QWidget::showEvent(event);
    // Pushed over the main screen, the menu follows that screen's model.
    if (!m_mainState)
        if (MainScreenState *state = zelvaneMainScreenStateUnder(this))
            followModel(state);
    followLink();
    refresh();
    // The opening flow runs once in the life of the screen. The flag is set before the task is
    // spawned, so a show event arriving while it runs cannot start a second one.
    if (m_initialized)
        return;
    m_initialized = true;
    zelvaneSpawn(m_controller->initialize(), "bridge menu opening");
}

// Expects a model that is not null. It is called once a model is found and showEvent() skips it
// when one is set, which keeps a repeated show from adding a second connection.
void BridgeScreen::followModel(MainScreenState *state)
{
    m_mainState = state;
    connect(&state->connection, &MainScreenPart::changed, this, &BridgeScreen::followLink);
}

// Copies the link facts into the controller, which knows nothing of the main screen. Without a
// model it passes nothing, so the controller keeps what it had instead of being told the bridge is
// reachable.
void BridgeScreen::followLink()
{
    if (!m_mainState)
        return;
    const MainConnectionModel &link = m_mainState->connection;
    m_controller->followBridgeLink({.unreachable = link.bridgeUnreachable, .failedReads = link.failedLiveSyncs});
}

void BridgeScreen::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.fillRect(rect(), Qt::black);
}

// The callback given at construction takes precedence, so a host decides what leaving means;
// goHome() is the fallback for a screen opened without one. The header, the close button, the
// pages' home button and the goHome action all end here.
void BridgeScreen::closeToHome()
{
    if (m_onHome) {
        m_onHome();
        return;
    }
    goHome(this);
}

void BridgeScreen::runAction()
{
    // The action is worked out again from the present state instead of being remembered from the
    // last repaint, by the same function that words the card. If the bridge was paired since, the
    // tap follows the new state.
    const bridge_menu_labels::ActionCard card = bridge_menu_labels::actionCard(m_controller->state());
    switch (card.kind) {
    case bridge_menu_labels::ActionKind::goHome:
        closeToHome();
        break;
    case bridge_menu_labels::ActionKind::savedBridges:
        if (openSavedBridges)
            openSavedBridges();
        break;
    case bridge_menu_labels::ActionKind::pair:
        zelvaneSpawn(m_controller->connectBridge(), "bridge menu pairing");
        break;
    case bridge_menu_labels::ActionKind::none:
        break;
    }
}

// Takes from the store what the cards need beyond the controller's state and keeps it in members.
// refreshActivity() runs every second during a pairing and uses these copies, so the ticks cause
// no store reads of their own.
void BridgeScreen::readStore()
{
    const BridgeMenuState &state = m_controller->state();
    m_currentProfile = zelvaneFindPrivateBridgeProfile({.bridgeId = state.bridgeId, .ip = state.bridgeIp});
    m_hubProTitleText = bridge_menu_labels::hubProTitle(zelvaneHubProOptions());
}

void BridgeScreen::refresh()
{
    using namespace bridge_menu_labels;
    // Has to come first: the Hub Pro card and the hub line below are made from the members it
    // fills.
    readStore();
    const BridgeMenuState &state = m_controller->state();
    const BridgeMenuConnection connection = state.connection();
    // Remembers which connection the cards were drawn for. The statusChanged handler compares
    // against it, so leaving it stale would cause needless full refreshes or miss one.
    m_shownConnection = int(connection);
    const bool piloted = connection == BridgeMenuConnection::piloted;
    const QColor off = huePimpOffColor();
    // Only a piloted bridge gets the "on" colour; unreachable, awaiting a test and not connected
    // share the off colour and differ by their title.
    const QColor accent = piloted ? huePimpOnColor() : off;
    const QColor onAccent = hueReadableTextColor(accent);

    // Status.
    m_statusCard->setColor(accent);
    colour(m_statusIcon, piloted ? kGreen : off);
    m_statusTitle->setText(statusTitle(connection));
    colour(m_statusTitle, accent);
    m_statusEnd->setText(zelvaneIconText(piloted ? bridge_icons::checkCircle : bridge_icons::warning));
    colour(m_statusEnd, piloted ? kGreen : off);

    // Detection and assistance.
    const bool keyless = state.applicationKey.value_or(QString()).isEmpty();
    m_detectCard->setVisible(keyless);
    m_assistance->setVisible(keyless);
    // A focused field is left alone so that the user's typing is not replaced. Equal text is not
    // set again either, as setText() would move the cursor to the end.
    if (!m_address->hasFocus() && m_address->text() != state.addressText)
        m_address->setText(state.addressText);

    // Action.
    static_cast<FilledCard *>(m_actionCard)->setFill(accent);
    for (QLabel *label : {m_actionIcon, m_actionTitle, m_actionLine, m_actionChevron})
        colour(label, onAccent);

    // Connection mode, saved bridges, Hub Pro.
    m_modeLine->setText(connectionModeLabel(zelvaneConnectionMode()));
    m_savedLine->setText(savedBridgesLine(state.savedBridges));
    // The optional title is also the visibility switch; the empty text set below it is never seen,
    // since the card is hidden then.
    m_hubProCard->setVisible(m_hubProTitleText.has_value());
    m_hubProTitle->setText(m_hubProTitleText.value_or(QString()));
    m_hubProCard->setAccessibleName(m_hubProTitleText.value_or(QString()));
    refreshActivity();
}

// Updates what a search, a pairing or a new status line can change, from the controller's state
// and the profile cached by readStore(). It does not touch colours or the store, so it is cheap
// enough for each countdown tick.
void BridgeScreen::refreshActivity()
{
    using namespace bridge_menu_labels;
    const BridgeMenuState &state = m_controller->state();

    // The status line follows the runs while no key is held.
    m_statusDetail->setText(statusDetail(state, hubLine(m_currentProfile, state.bridgeModel)));

    // Countdown.
    m_pairingBox->setVisible(state.pairing);
    // Tests whether a count exists, not its value, so a remaining 0 still reads "0 s". Both
    // branches set font and text together: the label alternates between digits and an icon glyph,
    // and each needs its own font to be drawn properly.
    if (state.pairingSecondsLeft) {
        QFont big(kZelvaneFontFamily);
        big.setPixelSize(30);
        big.setWeight(QFont::Black);
        m_pairingCount->setFont(big);
        m_pairingCount->setText(QString::number(*state.pairingSecondsLeft) + u(" s"));
    } else {
        m_pairingCount->setFont(zelvaneIconFont(34));
        m_pairingCount->setText(zelvaneIconText(bridge_icons::link));
    }
    // The countdown beside the fixed instruction; the other steps of the run
    // (checking the bridge, saving the key) as the status says them.
    m_pairingText->setText(state.pairingSecondsLeft ? u("Appuie sur le bouton central du Bridge.") : state.statusText);

    // A running search disables both of its starting points, this card and the button in the
    // assistance section, so a second one cannot be started from the menu.
    m_detectCard->setEnabled(!state.searching);
    m_detectIcon->setText(zelvaneIconText(state.searching ? bridge_icons::refresh : bridge_icons::radar));
    m_searchAgain->setEnabled(!state.searching);

    const ActionCard action = actionCard(state);
    m_actionCard->setVisible(action.kind != ActionKind::none);
    // Disabled only when a tap would start a pairing already in progress; going home or opening
    // the saved bridges stays possible at any time.
    m_actionCard->setEnabled(!(action.kind == ActionKind::pair && state.pairing));
    m_actionCard->setAccessibleName(action.title);
    m_actionTitle->setText(action.title);
    m_actionLine->setText(action.line);
    // The conditions are tested in order, so the pairing test applies to kind pair: a refresh icon
    // while it runs, a touch icon before. Kind none also gets one of these, but its card is
    // hidden.
    const char16_t icon = action.kind == ActionKind::goHome         ? bridge_icons::house
                          : action.kind == ActionKind::savedBridges ? bridge_icons::homeWork
                          : state.pairing                           ? bridge_icons::refresh
                                                                    : bridge_icons::touchApp;
    m_actionIcon->setText(zelvaneIconText(icon));
}

// Gives the controller its user interface. The controller's flows call a hook and wait for the
// answer; each page hook builds its content in a function that receives a closer, and calling that
// closer with a value ends the page and hands the value to the waiting flow.
void BridgeScreen::installHooks()
{
    BridgeMenuHooks &hooks = m_controller->hooks;
    const QPointer<BridgeScreen> self(this);
    // Shared by the pages as their way home. It checks the screen because a page keeps this
    // function and may call it after the screen is gone.
    auto home = [self] {
        if (self)
            self->closeToHome();
    };

    hooks.showDiscoveryPage =
        [self](HueBridgeSearchOperation search) -> QCoro::Task<std::optional<QList<HueDiscoveredBridge>>> {
        return hueShowBridgeDiscoveryPage(QPointer<QWidget>(self.data()), std::move(search));
    };

    hooks.chooseCandidate = [self, home](QList<HueDiscoveredBridge> candidates)
        -> QCoro::Task<std::optional<HueDiscoveredBridge>> {
        // The candidates are copied into the builder, and each bridge into its card's click
        // handler, so nothing refers to the hook's arguments once the hook has returned.
        std::function<HueBridgeDialogContent(HueBridgePageCloser<HueDiscoveredBridge>)> build =
            [candidates](HueBridgePageCloser<HueDiscoveredBridge> close) {
                auto *list = new QWidget;
                list->setObjectName(QStringLiteral("bridgeCandidateList"));
                list->setMaximumWidth(430);
                auto *layout = new QVBoxLayout(list);
                layout->setContentsMargins(0, 0, 0, 0);
                int index = 0;
                for (const HueDiscoveredBridge &bridge : candidates) {
                    const QString line =
                        bridge.model.value_or(u("Bridge Hue")) + u(" · ") + bridge.ip;
                    CardRow row = hueBridgeCardRow(material_icons::router, bridge.displayName(), line, true);
                    // The counter runs in list order, so the first card is named bridgeCandidate0
                    // and the second bridgeCandidate1.
                    auto *card = hueBridgeOutlinedCard(QStringLiteral("bridgeCandidate%1").arg(index++), kCyan, row, list);
                    QObject::connect(card, &QAbstractButton::clicked, card, [close, bridge] { close(bridge); });
                    layout->addWidget(card);
                }
                QPushButton *cancel = hueBridgeActionButton(u("ANNULER"), material_icons::close, kPink,
                                                            QStringLiteral("bridgeCandidateCancel"));
                // The builder does not know the page that will hold its content, so the button
                // climbs its parents from itself until it meets the page scaffold and closes that.
                // No bridge is passed to the closer, which sets cancelling apart from choosing.
                QObject::connect(cancel, &QPushButton::clicked, cancel, [cancel] {
                    for (QWidget *w = cancel; w; w = w->parentWidget())
                        if (auto *page = qobject_cast<HueBridgePageScaffold *>(w)) {
                            page->closePage();
                            break;
                        }
                });
                return HueBridgeDialogContent{u("CHOISIS TON BRIDGE HUE"), list, {cancel}};
            };
        return hueBridgeActionPage<HueDiscoveredBridge>(QPointer<QWidget>(self.data()), build, home);
    };

    hooks.confirmPairing = [self, home](HueDiscoveredBridge bridge) -> QCoro::Task<bool> {
        std::function<HueBridgeDialogContent(HueBridgePageCloser<bool>)> build = [bridge](HueBridgePageCloser<bool> close) {
            auto *content = new QWidget;
            content->setObjectName(QStringLiteral("bridgePairingPrompt"));
            auto *layout = new QVBoxLayout(content);
            layout->setContentsMargins(0, 0, 0, 0);
            layout->setSpacing(12);
            auto *top = new QHBoxLayout;
            QLabel *check = glyph(bridge_icons::checkCircle, 30, content);
            colour(check, kGreen);
            top->addWidget(check);
            QLabel *name = text(bridge.displayName(), 18, true, content);
            name->setObjectName(QStringLiteral("bridgePairingName"));
            colour(name, Qt::white);
            top->addWidget(name, 1);
            layout->addLayout(top);
            QLabel *steps = text(u("1. Appuie maintenant sur le bouton central de ton Bridge Hue.\n\n2. Reviens ici et "
                                   "touche ASSOCIER.\n\nZelvane créera automatiquement l’accès propre à ce Bridge."),
                                 15, false, content);
            colour(steps, QColor(255, 255, 255, 220));
            layout->addWidget(steps);
            QPushButton *later = hueBridgeActionButton(u("PLUS TARD"), 0, Qt::white, QStringLiteral("bridgePairLater"));
            QPushButton *pair = hueBridgeActionButton(u("ASSOCIER"), bridge_icons::link, kGreen,
                                                      QStringLiteral("bridgePairConfirm"));
            // Both buttons answer explicitly, "later" with false and "pair" with true; the wait
            // below also covers a page left without either.
            QObject::connect(later, &QPushButton::clicked, later, [close] { close(false); });
            QObject::connect(pair, &QPushButton::clicked, pair, [close] { close(true); });
            return HueBridgeDialogContent{u("BRIDGE HUE TROUVÉ"), content, {later, pair}};
        };
        const std::optional<bool> answer =
            co_await hueBridgeActionPage<bool>(QPointer<QWidget>(self.data()), build, home);
        // Leaving the page without an answer counts as a refusal, so pairing goes ahead only after
        // an explicit ASSOCIER. Nothing after the wait uses the hook's captures.
        co_return answer.value_or(false);
    };

    hooks.chooseAddOption = [self, home]() -> QCoro::Task<std::optional<QString>> {
        std::function<HueBridgeDialogContent(HueBridgePageCloser<QString>)> build = [](HueBridgePageCloser<QString> close) {
            auto *content = new QWidget;
            content->setObjectName(QStringLiteral("bridgeAddOptions"));
            auto *layout = new QVBoxLayout(content);
            layout->setContentsMargins(0, 0, 0, 0);
            QLabel *heading = text(u("Choisis comment connecter ton Bridge"), 16, true, content);
            colour(heading, Qt::white);
            layout->addWidget(heading);
            QLabel *privacy = text(u("Le QR code n’est jamais affiché, enregistré ni envoyé."), 13, false, content);
            colour(privacy, QColor(255, 255, 255, 190));
            layout->addWidget(privacy);
            layout->addSpacing(8);
            // The key is both the answer returned to the flow and the end of the card's object
            // name, as in bridgeAddOption-qr, so renaming one affects both. Keys are read as
            // Latin-1 and should stay plain ASCII; titles and lines may hold accents, because they
            // go through u().
            const struct {
                const char *title, *line, *key;
                char16_t icon;
                QColor color;
            } options[] = {
                {"SCANNER LE QR CODE", "Utilise la caméra du smartphone.", "qr", bridge_icons::qrScanner, kGreen},
                {"DÉTECTER AUTOMATIQUEMENT", "Pour un Bridge déjà relié en Wi-Fi ou Ethernet.", "discover",
                 bridge_icons::radar, kCyan},
                {"SAISIR L’ADRESSE IP", "Ouvrir la saisie manuelle de l’adresse du Bridge.", "ip",
                 bridge_icons::editLocation, kPink},
            };
            for (const auto &option : options) {
                CardRow row = hueBridgeCardRow(option.icon, u(option.title), u(option.line), false);
                auto *card = hueBridgeOutlinedCard(QStringLiteral("bridgeAddOption-%1").arg(QLatin1String(option.key)),
                                          option.color, row, content);
                const QString key = QString::fromLatin1(option.key);
                QObject::connect(card, &QAbstractButton::clicked, card, [close, key] { close(key); });
                layout->addWidget(card);
            }
            // There are no buttons to pass: each card is itself an answer.
            return HueBridgeDialogContent{u("AJOUTER UN BRIDGE"), content, {}};
        };
        co_return co_await hueBridgeActionPage<QString>(QPointer<QWidget>(self.data()), build, home);
    };

    hooks.askBridgeAddress = [self, home]() -> QCoro::Task<std::optional<QString>> {
        // Read before the page opens, so the field starts with the address the menu already holds;
        // an absent screen gives an empty field.
        const QString initial = self ? self->m_controller->state().addressText : QString();
        // The field talks to the controller through its own guarded pointer, so an edit made after
        // the controller is gone is dropped.
        QPointer<BridgeMenuController> menu = self ? self->m_controller.get() : nullptr;
        std::function<HueBridgeDialogContent(HueBridgePageCloser<QString>)> build =
            [initial, menu](HueBridgePageCloser<QString> close) {
                auto *content = new QWidget;
                auto *layout = new QVBoxLayout(content);
                layout->setContentsMargins(0, 0, 0, 0);
                QLabel *label = text(u("Adresse IP du Bridge"), 13, false, content);
                colour(label, QColor(255, 255, 255, 200));
                layout->addWidget(label);
                auto *field = new QLineEdit(initial, content);
                field->setObjectName(QStringLiteral("bridgeManualAddress"));
                field->setAccessibleName(u("Adresse IP du Bridge"));
                layout->addWidget(field);
                // Each keystroke goes to the controller, not just the submitted text. The initial
                // value set in the constructor does not trigger this.
                QObject::connect(field, &QLineEdit::textEdited, field, [menu](const QString &value) {
                    if (menu)
                        menu->setAddressText(value);
                });
                QPushButton *check = hueBridgeActionButton(u("VÉRIFIER CETTE ADRESSE"), material_icons::router, kCyan,
                                                           QStringLiteral("bridgeManualAddressCheck"));
                // Shared by the button and the Enter key. Blanks around the address are cut off,
                // and an empty field is still submitted, as an empty string; the waiting flow
                // therefore has to tell an empty answer from no answer.
                auto submit = [close, field] { close(field->text().trimmed()); };
                QObject::connect(check, &QPushButton::clicked, check, submit);
                QObject::connect(field, &QLineEdit::returnPressed, field, submit);
                return HueBridgeDialogContent{u("ADRESSE DU BRIDGE"), content, {check}};
            };
        co_return co_await hueBridgeActionPage<QString>(QPointer<QWidget>(self.data()), build, home);
    };

    hooks.showNotice = [self, home](QString title, QString body) -> QCoro::Task<> {
        // The closer is left unnamed because a notice has nothing to answer; the flow just waits
        // until the page is closed, and the result is dropped.
        std::function<HueBridgeDialogContent(HueBridgePageCloser<bool>)> build = [title, body](HueBridgePageCloser<bool>) {
            QLabel *label = text(body, 15, false, nullptr);
            label->setObjectName(QStringLiteral("bridgeNoticeText"));
            colour(label, Qt::white);
            return HueBridgeDialogContent{title, label, {}};
        };
        co_await hueBridgeActionPage<bool>(QPointer<QWidget>(self.data()), build, home);
    };

    hooks.showMessage = [self](QString message, int ms) {
        if (!self)
            return;
        self->m_message->setText(message);
        self->m_message->show();
        // The callback checks the screen again, since the delay may end after the menu has closed.
        // A newer message replaces both the text and the stored timer.
        self->m_messageTimer = zelvaneClock().startTimer(ms, [self] {
            if (self)
                self->m_message->hide();
        });
    };
    // The saved bridges' prompts open over this screen: the list page that
    // asked for them has closed by then.
    hooks.askBridgeName = [self](HuePrivateBridgeProfile profile) {
        return hueAskSavedBridgeName(std::move(profile), QPointer<QWidget>(self.data()));
    };
    hooks.confirmForgetBridge = [self](HuePrivateBridgeProfile profile) {
        return hueConfirmForgetSavedBridge(std::move(profile), QPointer<QWidget>(self.data()));
    };
    // Calls the screen's member at the moment of use instead of copying it now, so an opener
    // replaced after construction is honoured.
    hooks.openSavedBridges = [self] {
        if (self && self->openSavedBridges)
            self->openSavedBridges();
    };
    hooks.openHubPro = [self] {
        if (self && self->openHubPro)
            self->openHubPro();
    };
}

QCoro::Task<> BridgeScreen::showBridgeList()
{
    // Taken before the first wait: once the task is suspended the screen may be deleted, and
    // testing this pointer is the only way to know before touching a member.
    const QPointer<BridgeScreen> self(this);
    // The list is reloaded before the page is built, so that it opens with the bridges as they are
    // stored now.
    co_await m_controller->reloadSavedBridges();
    if (!self)
        co_return;
    std::function<HueBridgeDialogContent(HueBridgePageCloser<bool>)> build = [self](HueBridgePageCloser<bool> close) {
        auto *list = new SavedBridgesListWidget(self->controller());
        list->setObjectName(QStringLiteral("savedBridgesList"));
        // Lets the list close its own page. The value false carries no meaning here, as the result
        // of the page is not read.
        list->closePage = [close] { close(false); };
        // Reopening starts this whole method again as a new task, so the next page is built from a
        // freshly reloaded list rather than from the widgets of the closed one.
        list->reopenPage = [self] {
            if (self)
                zelvaneSpawn(self->showBridgeList(), "MES BRIDGES");
        };
        return HueBridgeDialogContent{QStringLiteral("MES BRIDGES"), list, {}};
    };
    auto home = [self] {
        if (self)
            self->closeToHome();
    };
    // Using this directly is fine at this point: the screen was checked after the reload and there
    // has been no other wait in between.
    co_await hueBridgeActionPage<bool>(QPointer<QWidget>(this), build, home);
}
