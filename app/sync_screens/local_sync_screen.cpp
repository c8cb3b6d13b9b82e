/*
 * Builds the page once in the constructor, then rewrites its changing parts in refresh() from what
 * the sharing service reports. A click on the switch, a device card or the search button only
 * starts a task on the service. The page follows later, through the service's changed signal,
 * gathered into one refresh per event-loop turn, or through the refresh that ends the switch's own
 * task. Device cards are reused between refreshes and carry the id of the device they show as a
 * property, so a card's click handler stays right when the card passes to another device.
 */
#include "sync_screens/local_sync_screen.h"

#include "auto/auto_parts_widget.h"
#include "base/async.h"
#include "light_screens/page_parts_widget.h"
#include "link/connection_mode.h"
#include "local_sync/local_sync_service.h"
#include "main/screen_shell.h"
#include "store/preference_keys.h"
#include "store/preference_store.h"
#include "store/preferences.h"
#include "sync_screens/centred_column_widget.h"
#include "widgets/animated_title_widget.h"
#include "widgets/presence_help_widget.h"
#include "widgets/zelvane_text_widget.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QPointer>
#include <QTimer>
#include <QVBoxLayout>

namespace {

// fromRgba reads 0xAARRGGBB, so the leading FF is full opacity. The four-number constructor takes
// alpha last: 40 of 255 is about 16 %, 179 about 70 %.
const QColor kCyan = QColor::fromRgba(0xFF18FFFF);
const QColor kGreen = QColor::fromRgba(0xFF69F0AE);
const QColor kFaintBorder(255, 255, 255, 40);
const QColor kSoftWhite(255, 255, 255, 179);
constexpr char16_t kStarGlyph = 0xe838;
constexpr char16_t kWifiGlyph = 0xe63e;
constexpr char16_t kHourglassGlyph = 0xe88b;
// Ties a card to the device it shows at the moment: showDevice() writes the property and the
// card's click handler reads it.
const char *const kDeviceIdProperty = "zelvaneDeviceId";

const QString kHelpText = QStringLiteral(
    "Un seul appareil coordinateur organise les commandes d’éclairage partagées. Les autres appareils servent de "
    "télécommandes. Utilisez les applications natives sur vos téléphones, tablettes ou PC Windows, connectés au "
    "même réseau local et au même Bridge. Activez Bridge Wi-Fi puis ce partage sur chaque appareil. Gardez "
    "l’appareil coordinateur ouvert et connecté.\n\n"
    "Ce partage est réservé au mode local : il est indisponible dans ZELVANE WEB et via l’API Hue distante. Les "
    "clés privées du Bridge ne sont pas transmises entre les appareils.\n\n"
    "Les effets DISCO restent pilotés directement par l’appareil qui les lance. La compatibilité iPhone/iPad et "
    "Mac reste à valider ; elle n’est pas garantie dans cette version.");

// One device's card: icon, name (shown as given, one line), role line.
ZelvaneTapCard *deviceCard(QWidget *parent)
{
    // The card is made empty. showDevice() finds its icon, name and role again by the object names
    // set below, so a name changed here must change there too.
    auto *card = new ZelvaneTapCard(parent);
    card->setRadius(14);
    card->setFocusPolicy(Qt::StrongFocus);
    auto *row = new QHBoxLayout(card);
    row->setContentsMargins(14, 12, 14, 12);
    row->setSpacing(14);
    QLabel *icon = zelvaneGlyphLabel(kWifiGlyph, 26, kGreen, card);
    icon->setObjectName(QStringLiteral("local-sync-device-icon"));
    row->addWidget(icon);
    auto *texts = new QVBoxLayout;
    texts->setSpacing(3);
    ZelvaneText *name = zelvaneNameText(QString(), 15, true, Qt::white, card);
    name->setObjectName(QStringLiteral("local-sync-device-name"));
    // The name may come from another device; as plain text, a name holding something like <b> is
    // drawn literally instead of being read as markup.
    name->setTextFormat(Qt::PlainText);
    texts->addWidget(name);
    ZelvaneText *role = zelvanePageText(QString(), 12, false, kSoftWhite, card);
    role->setObjectName(QStringLiteral("local-sync-device-role"));
    role->setComposite(true);
    // Lets a press on the role line reach the card under it, so that the text is part of the tap
    // area.
    role->setAttribute(Qt::WA_TransparentForMouseEvents);
    texts->addWidget(role);
    row->addLayout(texts, 1);
    return card;
}

// Overwrites everything the card showed for its previous device. With marks false the role isn't
// known yet: the hourglass and the faint border are used and controller has no effect. With marks
// true, a controller gets the cyan star and a border of width 2, another device the green Wi-Fi
// glyph and width 1.
void showDevice(ZelvaneTapCard *card, const QString &id, const QString &name, const QString &role, bool controller,
                bool marks)
{
    card->setProperty(kDeviceIdProperty, id);
    card->setAccessibleName(name);
    auto *nameText = card->findChild<ZelvaneText *>(QStringLiteral("local-sync-device-name"));
    auto *roleText = card->findChild<ZelvaneText *>(QStringLiteral("local-sync-device-role"));
    auto *icon = card->findChild<QLabel *>(QStringLiteral("local-sync-device-icon"));
    // refresh() passes over each card at every change, so texts that are already right are left
    // untouched.
    if (nameText->sourceText() != name)
        nameText->setSourceText(name);
    if (roleText->sourceText() != role)
        roleText->setSourceText(role);
    if (!marks)
        zelvaneSetGlyph(icon, kHourglassGlyph, kSoftWhite);
    else
        zelvaneSetGlyph(icon, controller ? kStarGlyph : kWifiGlyph, controller ? kCyan : kGreen);
    card->setOutline(marks && controller ? kCyan : kFaintBorder, marks && controller ? 2 : 1);
}

} // namespace

// onHome is moved into m_onHome before the body runs, so embedded() already answers rightly in the
// body, while the parameter itself must not be used there any more.
HueLocalSyncScreen::HueLocalSyncScreen(std::function<void()> onHome, QWidget *parent)
    : QWidget(parent), m_service(hueLocalSync()), m_onHome(std::move(onHome))
{
    setObjectName(QStringLiteral("local-sync-screen"));
    setAccessibleName(QStringLiteral("CONTRÔLE LOCAL PARTAGÉ"));
    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->setSpacing(0);
    if (!embedded())
        outer->addWidget(zelvaneScreenHeader(this, [this] { goHome(this); }));

    QVBoxLayout *column = zelvaneCentredScrollColumn(outer, this, QStringLiteral("local-sync-scroll"));
    QWidget *body = column->parentWidget();

    // 1. Title row.
    column->addWidget(functionPageHeader(material_icons::deviceHub, QStringLiteral("CONTRÔLE LOCAL PARTAGÉ"),
                                         [this] { close(); }, body));

    // 2. The switch card.
    auto *switchCard = new ZelvaneTapCard(body);
    switchCard->setObjectName(QStringLiteral("local-sync-switch-card"));
    // Keyboard focus goes to the switch inside; a focusable card would add a second Tab stop for
    // the same function.
    switchCard->setFocusPolicy(Qt::NoFocus);
    switchCard->setOutline(kFaintBorder, 1);
    auto *switchRow = new QHBoxLayout(switchCard);
    switchRow->setContentsMargins(16, 12, 12, 12);
    switchRow->setSpacing(12);
    auto *switchTexts = new QVBoxLayout;
    switchTexts->setSpacing(3);
    ZelvaneText *switchTitle = zelvanePageText(QStringLiteral("Activer sur ce réseau local"), 15, true, Qt::white,
                                               switchCard);
    switchTitle->setWordWrap(true);
    switchTexts->addWidget(switchTitle);
    m_switchSubtitle = zelvanePageText(QString(), 12, false, kSoftWhite, switchCard);
    m_switchSubtitle->setObjectName(QStringLiteral("local-sync-switch-subtitle"));
    m_switchSubtitle->setWordWrap(true);
    switchTexts->addWidget(m_switchSubtitle);
    switchRow->addLayout(switchTexts, 1);
    m_switch = new AutoSwitch(switchCard);
    m_switch->setObjectName(QStringLiteral("local-sync-switch"));
    m_switch->setColor(kCyan);
    m_switch->setAccessibleName(QStringLiteral("Activer sur ce réseau local"));
    switchRow->addWidget(m_switch);
    column->addWidget(switchCard);
    // The switch shows what the service reads back, never the click itself.
    connect(m_switch, &QAbstractButton::clicked, this, [this](bool wanted) {
        // A checkable button has already flipped when clicked arrives, so it is set back first.
        // With the service off, a click gives wanted = true, the switch returns to off here, and
        // it goes on only when refresh() reads enabled() as true. setChecked() doesn't emit
        // clicked, so this can't loop.
        m_switch->setChecked(m_service.enabled());
        switchChanged(wanted);
    });
    // A tap anywhere on the card becomes a click() on the switch and so takes the same path as a
    // press on the switch itself.
    connect(switchCard, &QAbstractButton::clicked, m_switch, [this] {
        if (m_switch->isEnabled())
            m_switch->click();
    });

    // 3. The note.
    ZelvaneText *note = zelvanePageText(QStringLiteral("Vous devez activer cette fonction sur tous les appareils que "
                                                       "vous souhaitez relier en contrôle local partagé."),
                                        13, false, kSoftWhite, body);
    note->setWordWrap(true);
    column->addWidget(note);

    // 4. The devices, while sharing is on.
    m_devices = new QWidget(body);
    m_devices->setObjectName(QStringLiteral("local-sync-devices"));
    auto *devices = new QVBoxLayout(m_devices);
    devices->setContentsMargins(0, 0, 0, 0);
    devices->setSpacing(10);
    auto *divider = new QFrame(m_devices);
    divider->setFrameShape(QFrame::HLine);
    divider->setFixedHeight(1);
    devices->addWidget(divider);
    devices->addWidget(zelvanePageText(QStringLiteral("VOS APPAREILS"), 16, true, Qt::white, m_devices));
    ZelvaneText *hint = zelvanePageText(QStringLiteral("Touchez un appareil pour le choisir comme contrôleur principal."),
                                        12, false, kSoftWhite, m_devices);
    hint->setWordWrap(true);
    devices->addWidget(hint);
    m_waiting = zelvanePageText(QStringLiteral("Partage en attente du Bridge : la clé du groupe n’a pas pu être lue. "
                                               "Touchez RECHERCHER LES APPAREILS pour réessayer."),
                                12, false, QColor::fromRgba(0xFFFFC107), m_devices);
    m_waiting->setObjectName(QStringLiteral("local-sync-waiting"));
    m_waiting->setWordWrap(true);
    devices->addWidget(m_waiting);
    // The cards have a box of their own, so that refresh() can append them at its end and they
    // still stand between the waiting line and the search button.
    auto *cardsBox = new QWidget(m_devices);
    m_cards = new QVBoxLayout(cardsBox);
    m_cards->setContentsMargins(0, 0, 0, 0);
    m_cards->setSpacing(10);
    devices->addWidget(cardsBox);
    auto *search = new ZelvanePillButton(QStringLiteral("RECHERCHER LES APPAREILS"), page_glyphs::search, kCyan,
                                         Qt::black, m_devices);
    search->setObjectName(QStringLiteral("local-sync-search"));
    devices->addWidget(search, 0, Qt::AlignHCenter);
    // Nothing is awaited here; the page catches up when the service emits changed.
    connect(search, &QAbstractButton::clicked, this,
            [this] { zelvaneSpawn(m_service.refresh(), "partage local : rechercher"); });
    column->addWidget(m_devices);

    // 5. Help, 6. slogan, 7. the two buttons.
    column->addWidget(new PresenceHelpDisclosure(kHelpText, QStringLiteral("local-sync-help"), body));
    column->addWidget(new AnimatedSlogan(14, 8, body), 0, Qt::AlignHCenter);
    column->addWidget(retourHomeButtons(body, [this] { close(); }, m_onHome));
    column->addStretch(1);

    if (!embedded()) {
        outer->addWidget(zelvaneScreenBottomBar(this, 0));
        zelvaneAddScreenDrawer(this);
    }

    // Many changes in one turn give one refresh.
    connect(&m_service, &HueLocalSyncService::changed, this, [this] {
        // If changed comes three times in one turn, the first call queues the timer and the other
        // two return here. The flag is cleared before refresh() runs, so a change told during the
        // refresh queues another one. The timer has this screen as its context and doesn't fire
        // once the screen is gone.
        if (m_refreshQueued)
            return;
        m_refreshQueued = true;
        QTimer::singleShot(0, this, [this] {
            m_refreshQueued = false;
            refresh();
        });
    });
    // The first fill must stay last: it uses the widget pointers set above, which have no default
    // value.
    refresh();
}

HueLocalSyncScreen::~HueLocalSyncScreen() = default;

void HueLocalSyncScreen::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    refresh(); // the connection mode may have changed while hidden
}

void HueLocalSyncScreen::close()
{
    // An embedded page has nothing of its own to close, so it hands over to the main screen. A
    // pushed screen tries to close itself and goes home only if that reports false.
    if (embedded()) {
        m_onHome();
        return;
    }
    if (!zelvaneCloseScreen(this))
        goHome(this);
}

void HueLocalSyncScreen::switchChanged(bool wanted)
{
    // The mode may have changed since the last refresh() enabled the switch. In that case nothing
    // is stored and the service isn't asked.
    if (zelvaneConnectionMode() != HueConnectionMode::local)
        return;
    // The flag is stored and written before the service is asked; the
    // switch then shows what the service holds (off when the socket could
    // not be opened), whether or not it told of a change.
    QPointer<HueLocalSyncScreen> self(this);
    QPointer<HueLocalSyncService> service(&m_service);
    // The lambda captures nothing and gets its values as parameters on purpose. A coroutine copies
    // its parameters into its frame, but captures stay in the lambda object, which is gone after
    // this statement while the task may still be waiting.
    zelvaneSpawn(
        [](QPointer<HueLocalSyncScreen> self, QPointer<HueLocalSyncService> service, bool wanted) -> QCoro::Task<> {
            PreferenceStore &prefs = zelvanePrefs();
            prefs.setBool(zelvane_keys::kLocalSyncEnabled, wanted);
            co_await prefs.flush();
            // The service or the screen may have gone during either wait. The preference is
            // already written by then, and a closed screen doesn't keep the service from being
            // switched.
            if (!service)
                co_return;
            co_await service->setEnabled(wanted);
            if (self)
                self->refresh();
        }(self, service, wanted),
        "partage local : interrupteur");
}

void HueLocalSyncScreen::chooseController(const QString &deviceId)
{
    // No card is marked here; the star moves when a later refresh() reads the new roles from the
    // service.
    zelvaneSpawn(m_service.selectController(deviceId), "partage local : contrôleur");
}

void HueLocalSyncScreen::refresh()
{
    const bool local = zelvaneConnectionMode() == HueConnectionMode::local;
    m_switch->setEnabled(local);
    m_switch->setChecked(m_service.enabled());
    const QString subtitle = local
                                 ? QStringLiteral("Une file de commandes commune aux appareils Zelvane de ce réseau.")
                                 : QStringLiteral("Choisissez Bridge Wi-Fi dans Mode de connexion pour activer ce "
                                                  "partage.");
    if (m_switchSubtitle->sourceText() != subtitle)
        m_switchSubtitle->setSourceText(subtitle);
    m_devices->setVisible(m_service.enabled());
    // With sharing off the whole section is hidden, so its cards keep their old content until a
    // refresh with sharing on updates them.
    if (!m_service.enabled())
        return;

    // Without the group's secret nothing this device sends is heard: no
    // role is claimed until the bridge gave it.
    const bool sharing = m_service.hasGroupSecret();
    m_waiting->setVisible(!sharing);
    const QList<HueLocalPeer> peers = sharing ? m_service.peers() : QList<HueLocalPeer>{};
    // One card for this device plus one per peer: two peers give 3. Without the secret the peer
    // list is empty, wanted is 1, and the loop below removes the peer cards left from before.
    const size_t wanted = size_t(peers.size()) + 1;
    while (m_cardWidgets.size() < wanted) {
        ZelvaneTapCard *card = deviceCard(m_devices);
        // wanted is at least 1, so the first card made is never removed and index 0 stays this
        // device for good.
        card->setObjectName(m_cardWidgets.empty() ? QStringLiteral("local-sync-this-device")
                                                  : QStringLiteral("local-sync-peer"));
        // The id is read at the click and not captured, because the card may have passed to
        // another peer since it was made.
        connect(card, &QAbstractButton::clicked, this,
                [this, card] { chooseController(card->property(kDeviceIdProperty).toString()); });
        m_cards->addWidget(card);
        m_cardWidgets.push_back(card);
    }
    // Surplus cards go from the end. Deleting a widget also takes it out of its layout, so only
    // the vector needs its own removal.
    while (m_cardWidgets.size() > wanted) {
        delete m_cardWidgets.back();
        m_cardWidgets.pop_back();
    }
    const QString own = sharing ? QStringLiteral("CET APPAREIL · ") + m_service.roleLabel()
                                : QStringLiteral("CET APPAREIL · En attente du Bridge");
    showDevice(m_cardWidgets[0], m_service.deviceId(), m_service.deviceName(), own, m_service.isLeader(), sharing);
    for (qsizetype i = 0; i < peers.size(); ++i) {
        const HueLocalPeer &peer = peers[i];
        const QString role = QStringLiteral("APPAREIL DISTANT · ") +
                             (peer.isLeader ? QStringLiteral("Contrôleur principal")
                                            : QStringLiteral("Télécommande connectée"));
        // Peer i uses card i + 1, as card 0 is this device. The marks are on because the list is
        // filled only when sharing is true.
        showDevice(m_cardWidgets[size_t(i) + 1], peer.from, peer.name, role, peer.isLeader, true);
    }
}
