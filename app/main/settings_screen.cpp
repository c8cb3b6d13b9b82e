/*
 * Builds the settings list once, in the constructor, and afterwards only refreshes the parts that
 * can change: the heart colours, the Hub Pro entry and the close button when the screen is shown,
 * and the mode subtitle after its chooser ends. Taps either navigate or start a coroutine for the
 * mode chooser, the language dialog or closing the program. Navigation goes through the two
 * callbacks given at construction when they are set, and through the navigator otherwise.
 * Coroutines that use the screen after a wait hold a QPointer to it, because it may be destroyed
 * meanwhile.
 */
#include "main/settings_screen.h"

#include "base/async.h"
#include "base/clock.h"
#include "base/method_channel.h"
#include "bridge/bridge_profiles.h"
#include "diagnostics/error_journal.h"
#include "link/connection_mode.h"
#include "localization/text_ids.h"
#include "main/about_zelvane_screen.h"
#include "main/account_identity_widget.h"
#include "main/home_controls_widget.h"
#include "main/main_routes.h"
#include "main/material_icons.h"
#include "main/navigator_widget.h"
#include "main/screen_shell.h"
#include "main/scrolling_screen_frame.h"
#include "main_state/main_navigation.h"
#include "main_state/main_screen_state.h"
#include "pimp/pimp_colors.h"
#include "store/preferences.h"
#include "widgets/animated_title_widget.h"
#include "widgets/dialog_wait.h"
#include "widgets/lamp_action_widget.h"
#include "widgets/language_selector_widget.h"
#include "widgets/text_color.h"
#include "widgets/zelvane_panel.h"
#include "widgets/zelvane_fonts.h"
#include "widgets/zelvane_pointer_widget.h"
#include "widgets/zelvane_text_widget.h"

#include <QDialog>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QScrollArea>
#include <QVBoxLayout>

namespace {
constexpr char16_t kSparkleIcon = 0xe3e4;    // flare
constexpr char16_t kSwapIcon = 0xe8d4;       // swap_horiz
constexpr char16_t kRocketIcon = 0xeba5;     // rocket_launch
constexpr char16_t kInfoIcon = 0xe88e;       // info
constexpr char16_t kGlobeIcon = 0xe894;      // language
constexpr char16_t kPowerIcon = 0xe8ac;      // power_settings_new
constexpr char16_t kHeartIcon = 0xe87d;      // favorite
// These colours carry their alpha in the top byte, which QColor::fromRgba keeps.
constexpr QRgb kItemColor = 0xFF212121;
constexpr QRgb kModeColor = 0xFF111B1D;
constexpr QRgb kCyanAccent = 0xFF18FFFF;
constexpr QRgb kLanguageColor = 0xFF30104E;
constexpr QRgb kViolet = 0xFFB64CFF;
constexpr QRgb kDeepViolet = 0xFF6520A8;

// A settings entry: the home cards' look, outlined when it has a border
// colour.
class SettingsCard : public HomeMenuCard {
public:
    SettingsCard(char16_t icon, const QString &title, const QString &subtitle, QColor fill,
                 std::optional<QColor> border = std::nullopt, QWidget *parent = nullptr)
        : HomeMenuCard(icon, title, parent), m_border(border)
    {
        setSubtitle(subtitle);
        setColors(fill, Qt::white);
        titleText()->setTextIds(zelvaneSharedTextIds());
        subtitleText()->setTextIds(zelvaneSharedTextIds());
        // A long title is cut with an ellipsis rather than wrapped; no such limit is set on the
        // subtitle here.
        titleText()->setMaxLines(1);
        titleText()->setOverflow(ZelvaneText::Overflow::Ellipsis);
    }
    // The leading icon (the card's first label) in its own colour.
    void setIconColor(const QColor &color)
    {
        // Restricted to direct children, so labels nested in a trailing widget, such as the two
        // hearts, are not candidates. Taking the first relies on the icon label being created
        // before the other labels of the card.
        const QList<QLabel *> labels = findChildren<QLabel *>(QString(), Qt::FindDirectChildrenOnly);
        if (!labels.isEmpty())
            zelvaneSetTextColor(labels.first(), color);
    }

protected:
    void paintEvent(QPaintEvent *event) override
    {
        // The base card is painted first, so that the outline lies on top of its fill.
        HomeMenuCard::paintEvent(event);
        if (!m_border)
            return;
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(QPen(*m_border, 1));
        painter.setBrush(Qt::NoBrush);
        // A 1 px pen is centred on its path. With the path 0.5 px inside, the stroke covers 0 to 1
        // px from the edge and is not clipped by the widget.
        painter.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 14, 14);
    }

private:
    std::optional<QColor> m_border;
};

// The trailing part of the PIMP entry: two hearts in the ON and OFF colours,
// then a chevron.
class PimpHearts : public QWidget {
public:
    explicit PimpHearts(QWidget *parent = nullptr) : QWidget(parent)
    {
        setObjectName(QStringLiteral("settingsPimpHearts"));
        auto *row = new QHBoxLayout(this);
        row->setContentsMargins(0, 0, 0, 0);
        row->setSpacing(2);
        m_on = homeIconLabel(kHeartIcon, 20, huePimpOnColor(), this);
        m_on->setObjectName(QStringLiteral("settingsPimpHeartOn"));
        m_off = homeIconLabel(kHeartIcon, 20, huePimpOffColor(), this);
        m_off->setObjectName(QStringLiteral("settingsPimpHeartOff"));
        row->addWidget(m_on);
        row->addWidget(m_off);
        row->addSpacing(4);
        row->addWidget(homeIconLabel(material_icons::chevronRight, 24, Qt::white, this));
    }
    // The constructor takes the two colours as they are at that moment. SettingsScreen::showEvent
    // calls this to pick up colours changed since then.
    void refresh()
    {
        zelvaneSetTextColor(m_on, huePimpOnColor());
        zelvaneSetTextColor(m_off, huePimpOffColor());
    }

private:
    QLabel *m_on;
    QLabel *m_off;
};

// The language dialog: its title, text, the selector and "OK".
class LanguageDialog : public QDialog {
public:
    explicit LanguageDialog(QWidget *parent) : QDialog(parent)
    {
        setObjectName(QStringLiteral("settingsLanguageDialog"));
        setWindowTitle(QStringLiteral("LANGUAGE"));
        setModal(true);
        auto *column = new QVBoxLayout(this);
        column->setContentsMargins(24, 22, 24, 18);
        column->setSpacing(14);
        auto *title = new ZelvaneText(QStringLiteral("LANGUAGE"), zelvaneSharedTextIds(), this);
        title->setObjectName(QStringLiteral("settingsLanguageTitle"));
        title->setFont(zelvaneFont(20, QFont::Bold));
        zelvaneSetTextColor(title, Qt::white);
        column->addWidget(title);
        auto *text = new ZelvaneText(QStringLiteral("Choisis ta langue d'affichage"), zelvaneSharedTextIds(), this);
        text->setObjectName(QStringLiteral("settingsLanguageText"));
        text->setFont(zelvaneFont(15));
        text->setWordWrap(true);
        zelvaneSetTextColor(text, QColor(255, 255, 255, 210));
        column->addWidget(text);
        auto *selector = new ZelvaneLanguageSelector(this);
        selector->setObjectName(QStringLiteral("settingsLanguageSelector"));
        column->addWidget(selector);
        auto *ok = new ZelvaneStyledButton(QStringLiteral("OK"), {QColor::fromRgba(kDeepViolet), Qt::white},
                                           ZelvaneStyledButton::Kind::filled, std::nullopt, this);
        ok->setObjectName(QStringLiteral("settingsLanguageOk"));
        // "OK" is shown as written, whatever the display language.
        ok->setTranslated(false);
        ok->setMinimumSize(100, 48);
        connect(ok, &QAbstractButton::clicked, this, &QDialog::accept);
        column->addWidget(ok, 0, Qt::AlignHCenter);
        // 360 px for the content plus the 24 px margin on each side, 408 px in all.
        setFixedWidth(360 + 48);
        // Keyboard input goes to the selector from the start, not to the "OK" button.
        selector->setFocus(Qt::OtherFocusReason);
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        // The black fill covers the four corners that the rounded panel drawn afterwards leaves
        // open.
        painter.fillRect(rect(), Qt::black);
        painter.setPen(QPen(QColor::fromRgba(kViolet), 1.5));
        painter.setBrush(QColor::fromRgba(kItemColor));
        // The inset is half the 1.5 px pen, so the whole stroke stays inside the dialog.
        painter.drawRoundedRect(QRectF(rect()).adjusted(0.75, 0.75, -0.75, -0.75), 24, 24);
    }
};
} // namespace

// Shown by closeProgram when the call that closes the window throws.
const QString SettingsScreen::kCloseUnavailable =
    QStringLiteral("Fermeture indisponible. Utilise la croix de la fenêtre.");

QString zelvaneConnectionModeSubtitle()
{
    switch (zelvaneConnectionMode()) {
    case HueConnectionMode::local:
        return QStringLiteral("Bridge Wi-Fi uniquement");
    case HueConnectionMode::remote:
        return QStringLiteral("API Hue distante uniquement");
    case HueConnectionMode::automatic:
        // The automatic mode leaves the switch and takes the last return, as would a mode that has
        // no case here.
        break;
    }
    return QStringLiteral("Automatique conseillé");
}

SettingsScreen::SettingsScreen(bool embedded, std::function<void()> onHome, std::function<void(int)> onOpenPage,
                               QWidget *parent)
    : QWidget(parent), m_embedded(embedded), m_onHome(std::move(onHome)), m_onOpenPage(std::move(onOpenPage))
{
    setObjectName(QStringLiteral("settingsScreen"));
    setAccessibleName(QStringLiteral("SETTINGS"));
    build();
}

SettingsScreen::~SettingsScreen() = default;

// Runs once. The order in which widgets are added to the column is their order on screen, and the
// cards and button kept in fields must exist before the refresh methods touch them.
void SettingsScreen::build()
{
    const ZelvaneScrollingFrame frame = zelvaneScrollingFrame(this, m_embedded, [this] { openHome(); },
                                                              QStringLiteral("settings"));
    QWidget *content = frame.content;
    QVBoxLayout *column = frame.column;

    // 1. and 2.
    auto *heading = new ZelvaneText(QStringLiteral("SETTINGS"), {zelvaneTextId(u"SETTINGS")}, content);
    heading->setObjectName(QStringLiteral("settingsHeading"));
    heading->setFont(zelvaneFont(28, QFont::Black));
    zelvaneSetTextColor(heading, Qt::white);
    column->addWidget(heading);
    auto *greeting = new ZelvaneAccountGreeting(content);
    greeting->setObjectName(QStringLiteral("settingsGreeting"));
    column->addWidget(greeting);

    // 3. PIMP.
    auto *pimp = new SettingsCard(kSparkleIcon, QStringLiteral("PIMP ZELVANE !"),
                                  QStringLiteral("Personnaliser les couleurs ON / OFF"), QColor::fromRgba(kItemColor),
                                  std::nullopt, content);
    pimp->setObjectName(QStringLiteral("settingsPimpEntry"));
    pimp->titleText()->setTextIds({zelvaneTextId(u"PIMP ZELVANE !")});
    pimp->subtitleText()->setTextIds({zelvaneTextId(u"Personnaliser les couleurs ON / OFF")});
    // showEvent finds this widget by its object name and casts it to PimpHearts unchecked, so no
    // other widget in the screen may use that name.
    pimp->setTrailing(new PimpHearts);
    connect(pimp, &QAbstractButton::clicked, this, [this] {
        // The request is set before going home, so it is already in place when the home page
        // opens.
        hueSetPimpHomeRequested(true);
        openHome();
    });
    column->addWidget(pimp);

    // 4. The connection mode.
    m_modeCard = new SettingsCard(kSwapIcon, QStringLiteral("MODE DE CONNEXION"), zelvaneConnectionModeSubtitle(),
                                  QColor::fromRgba(kModeColor), QColor::fromRgba(kCyanAccent), content);
    m_modeCard->setObjectName(QStringLiteral("settingsModeCard"));
    // SettingsCard is local to this source, so the field has a more general type. The cast holds
    // because the card was created as a SettingsCard just above.
    static_cast<SettingsCard *>(m_modeCard)->setIconColor(QColor::fromRgba(kCyanAccent));
    // A click handler cannot wait, so the coroutine is started on its own, with a name to identify
    // it.
    connect(m_modeCard, &QAbstractButton::clicked, this,
            [this] { zelvaneSpawn(chooseConnectionMode(), "mode de connexion"); });
    column->addWidget(m_modeCard);

    // Creates one plain card, names it, wires its tap and appends it. The card is returned so that
    // a caller can keep it, as the Hub Pro entry does.
    const auto item = [this, content, column](const char *name, char16_t icon, const QString &title,
                                              const QString &subtitle, std::function<void()> tap) {
        auto *card = new SettingsCard(icon, title, subtitle, QColor::fromRgba(kItemColor), std::nullopt, content);
        card->setObjectName(QString::fromUtf8(name));
        connect(card, &QAbstractButton::clicked, this, std::move(tap));
        column->addWidget(card);
        return card;
    };
    // 5. to 10.
    item("settingsBoardEntry", material_icons::cellTower, QStringLiteral("BOARD"),
         QStringLiteral("L'état actuel de ZELVANE"), [this] { openMainPage(main_pages::board); });
    item("settingsBridgeEntry", material_icons::router, QStringLiteral("BRIDGE MENU"),
         QStringLiteral("Connexion, IP, reconnexion et oubli du Bridge"),
         [this] { openFeaturePage(main_pages::bridgeMenu, [] { return zelvaneBridgeScreen({}); }); });
    // Kept in a field because refreshHubPro hides or renames it. Its tap pushes a full screen even
    // when the settings are embedded, unlike the entries that go through openFeaturePage.
    m_hubProCard = item("settingsHubProEntry", kRocketIcon, QStringLiteral("HUB PRO"),
                        QStringLiteral("Tes Bridges, tes choix et tes sauvegardes V2"),
                        [this] { zelvanePushFullScreen(this, zelvaneHubProScreen()); });
    item("settingsSyncEntry", material_icons::cloudSync, QStringLiteral("Synchronisation"),
         QStringLiteral("Ambiances, PIMP et favoris entre Web et smartphones"),
         [this] { openFeaturePage(main_pages::accountSync, [] { return zelvaneSyncScreen({}); }); });
    item("settingsLocalSyncEntry", material_icons::deviceHub, QStringLiteral("Contrôle local partagé"),
         QStringLiteral("Coordonne les appareils Zelvane sur le même Wi-Fi"),
         [this] { openFeaturePage(main_pages::localSharing, [] { return zelvaneLocalSyncScreen({}); }); });
    item("settingsAboutEntry", kInfoIcon, QStringLiteral("About ZELVANE"), QStringLiteral("Version et téléchargements"),
         [this] {
             ZelvaneNavigator *navigator = ZelvaneNavigator::of(this);
             // The new screen has no parent yet. If there is no navigator to take it, it has to be
             // deleted here or it would leak.
             auto *about = new AboutZelvaneScreen(m_embedded, m_onHome);
             if (navigator)
                 navigator->push(about);
             else
                 delete about;
         });
    column->addSpacing(12);
    // 12. LANGUAGE.
    auto *language = new SettingsCard(kGlobeIcon, QStringLiteral("LANGUAGE"), QStringLiteral("Choisis ta langue d'affichage"),
                                      QColor::fromRgba(kLanguageColor), QColor::fromRgba(kViolet), content);
    language->setObjectName(QStringLiteral("settingsLanguageEntry"));
    connect(language, &QAbstractButton::clicked, this, [this] { zelvaneSpawn(chooseLanguage(), "langue"); });
    column->addWidget(language);
    column->addSpacing(12);

    // 14. FERMER ZELVANE.
    const QColor off = huePimpOffColor();
    // The text colour is computed from the fill, so the label stays readable on whichever OFF
    // colour the user picked.
    m_closeButton = new ZelvaneStyledButton(QStringLiteral("FERMER ZELVANE"), {off, hueReadableTextColor(off)},
                                            ZelvaneStyledButton::Kind::filled, kPowerIcon, content);
    m_closeButton->setObjectName(QStringLiteral("settingsCloseButton"));
    m_closeButton->setFont(zelvaneFont(16, QFont::Black));
    m_closeButton->setFixedHeight(52);
    m_closeButton->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    ZelvanePointer::apply(m_closeButton, true);
    connect(m_closeButton, &QAbstractButton::clicked, this, [this] { zelvaneSpawn(closeProgram(), "fermeture"); });
    column->addWidget(m_closeButton);

    // 15. and 16.
    auto *slogan = new AnimatedSlogan(14, 8, content);
    slogan->setObjectName(QStringLiteral("settingsSlogan"));
    column->addWidget(slogan);
    column->addWidget(retourHomeButtons(content, {}, m_onHome));
    column->addStretch(1);

    // A child of the screen and not of the list page, so it stays in place under the list while
    // the entries scroll.
    m_messageBar = new QLabel(this);
    m_messageBar->setObjectName(QStringLiteral("settingsMessageBar"));
    // The text is shown literally; anything that looks like markup is not interpreted.
    m_messageBar->setTextFormat(Qt::PlainText);
    m_messageBar->setWordWrap(true);
    m_messageBar->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    m_messageBar->setFont(zelvaneFont(14));
    m_messageBar->setMargin(14);
    // A label does not normally fill its background; without this the palette's Window colour set
    // below would not show.
    m_messageBar->setAutoFillBackground(true);
    QPalette bar = m_messageBar->palette();
    bar.setColor(QPalette::Window, QColor::fromRgba(0xFF323232));
    m_messageBar->setPalette(bar);
    zelvaneSetTextColor(m_messageBar, Qt::white);
    // A hidden widget takes no room in the layout, so the list has the full height until
    // showMessage shows the bar.
    m_messageBar->hide();
    zelvaneFinishScrollingFrame(this, m_embedded, m_messageBar);
    // Sets the entry's first state, which is refreshed again each time the screen is shown.
    refreshHubPro();
}

void SettingsScreen::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    // The PIMP hearts and the Hub Pro entry as they are now.
    if (auto *hearts = findChild<QWidget *>(QStringLiteral("settingsPimpHearts")))
        static_cast<PimpHearts *>(hearts)->refresh();
    refreshHubPro();
    const QColor off = huePimpOffColor();
    // The button takes its label, colours and icon together, so the unchanged label and icon are
    // passed again with the new colours.
    m_closeButton->setContent(QStringLiteral("FERMER ZELVANE"), {off, hueReadableTextColor(off)}, kPowerIcon);
}

void SettingsScreen::refreshHubPro()
{
    const HueHubProOptions options = zelvaneHubProOptions();
    // Migration backups alone are enough to show the entry. With no Pro hub and 2 backups it is
    // titled "SAUVEGARDES DE MIGRATION"; with a Pro hub it is "HUB PRO" whatever the count. With
    // neither it is hidden and its title is left as it was.
    const bool shown = options.hasProHub || options.v2MigrationBackupCount > 0;
    m_hubProCard->setVisible(shown);
    if (shown)
    {
        m_hubProCard->setTitle(options.hasProHub ? QStringLiteral("HUB PRO") : QStringLiteral("SAUVEGARDES DE MIGRATION"));
        m_hubProCard->titleText()->setTextIds(zelvaneSharedTextIds());
    }
}

// Reads the mode again instead of receiving it, so it is correct whether the chooser changed the
// mode or was cancelled.
void SettingsScreen::refreshModeCard() { m_modeCard->setSubtitle(zelvaneConnectionModeSubtitle()); }

void SettingsScreen::openHome()
{
    // The home callback wins when there is one; without it the screen navigates by itself.
    if (m_onHome)
        m_onHome();
    else
        goHome(this);
}

void SettingsScreen::openMainPage(int page)
{
    if (m_onOpenPage)
        m_onOpenPage(page);
    else
        goMainPage(this, page);
}

// `page` and `builder` are two ways to the same feature. The builder is called only when there is
// no page callback, so an embedded screen never creates a widget that nobody would show.
void SettingsScreen::openFeaturePage(int page, const std::function<QWidget *()> &builder)
{
    if (m_onOpenPage)
        m_onOpenPage(page);
    else
        zelvanePushFullScreen(this, builder());
}

QCoro::Task<> SettingsScreen::chooseConnectionMode()
{
    // The pointer lives in the coroutine's frame, so it can still be tested after the wait if the
    // screen was destroyed while the chooser was open.
    const QPointer<SettingsScreen> self(this);
    co_await hueChooseConnectionMode(QPointer<QWidget>(this));
    if (self)
        self->refreshModeCard();
}

QCoro::Task<> SettingsScreen::chooseLanguage()
{
    auto *dialog = new LanguageDialog(window());
    // The caller needs no value from this dialog, so the reader just returns true.
    const auto read = [](LanguageDialog &) { return true; };
    // Nothing of the screen is used after this wait, so no QPointer guard is needed here.
    co_await zelvaneRunDialog(dialog, read, false);
}

QCoro::Task<> SettingsScreen::closeProgram()
{
    // A second request is ignored while the first is still waiting. The flag is set before the
    // first suspension, so two runs cannot overlap.
    if (m_closing)
        co_return;
    const QPointer<SettingsScreen> self(this);
    m_closing = true;
    m_closeButton->setEnabled(false);
    // Started without waiting, so a slow or failed reply does not hold up the close.
    zelvaneSpawn(zelvaneKeepScreenAwake(false), "écran allumé");
    // No journal entry is lost: the pending writes end first.
    const SharedResult<bool> journal = hueErrorJournalWrite();
    // This wait must come before the window is closed, because the program may end with it.
    co_await journal;
    bool closed = true;
    try {
        const QString channel = QStringLiteral("zelvane/device");
        const QString method = QStringLiteral("closeWindow");
        co_await zelvaneInvokeMethod(channel, method);
    } catch (const std::exception &) {
        // The handler only records the failure; the message is left until the screen is known to
        // exist.
        closed = false;
    }
    // Both waits above may outlast the screen, so its members must not be touched before this
    // test.
    if (!self)
        co_return;
    // Restored after success as well as failure, so that a screen which is still there can ask to
    // close again.
    m_closing = false;
    m_closeButton->setEnabled(true);
    // A failure is not announced on a screen the user has already left.
    if (!closed && isVisible())
        showMessage(kCloseUnavailable, 4000);
}

void SettingsScreen::showMessage(const QString &text, int ms)
{
    m_messageBar->setText(text);
    m_messageBar->show();
    // The timer's callback captures the label alone, guarded, because the screen and its label may
    // be gone before the delay ends.
    const QPointer<QLabel> bar(m_messageBar);
    m_messageTimer = zelvaneClock().startTimer(ms, [bar] {
        if (bar)
            bar->hide();
    });
}

// A plain QWidget subclass paints no background of its own, so the black behind the list is drawn
// here.
void SettingsScreen::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.fillRect(rect(), Qt::black);
}
