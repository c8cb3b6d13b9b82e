// The Hub Pro pages of the bridge menu: the choice between two bridges and a
// move to the Pro, the four-step guide, the backup of the piloted V2 hub and
// the restore of a kept backup on the piloted Pro hub. They work from the
// saved profiles and the kept backups alone, so they stay usable while a hub
// is unplugged.
#include "bridge_menu/bridge_menu_screen.h"

#include "base/errors.h"
#include "bridge/hue_bridge_discovery_logic.h"
#include "bridge_menu/bridge_menu_controller.h"
#include "bridge_menu/bridge_page_widget.h"
#include "main/screen_shell.h"
#include "migration/bridge_migration.h"
#include "sync/preference_sync.h"
#include "widgets/text_color.h"
#include "widgets/zelvane_text_widget.h"

#include <QAbstractButton>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace {
// Decodes a literal as UTF-8, which the accents, arrows and quotes in the French texts need. Each
// call builds a new QString, so the result does not depend on the literal's storage.
QString u(const char *text) { return QString::fromUtf8(text); }

// The values are written as 0xRRGGBB with no alpha byte. `QColor::fromRgb` ignores the top byte
// and makes the colour opaque: 0x69F0AE gives red 105, green 240, blue 174 and alpha 255. Going
// through `fromRgba` instead would read that zero byte as fully transparent.
const QColor kGreen = QColor::fromRgb(0x69F0AE);
const QColor kPink = QColor::fromRgb(0xFF4081);
const QColor kMint = QColor::fromRgb(0x64FFDA);
const QColor kCyan = QColor::fromRgb(0x00E5FF);
const QColor kAmber = QColor::fromRgb(0xFFD740);
const QColor kViolet = QColor::fromRgb(0xB388FF);
const QColor kOrange = QColor::fromRgb(0xFFAB40);

// Two more glyph codes in the manner of `bridge_icons`, used only by the backup and restore
// buttons of these pages.
constexpr char16_t kRestoreIcon = 0xe8b3;
constexpr char16_t kUploadIcon = 0xe2c6;
// How long a message stays up, handed to the `showMessage` hook: 4000 ms is 4 seconds.
constexpr int kMessageMs = 4000;

// A French text of the program, shown through the published translations.
ZelvaneText *frenchText(const QString &text, int size, bool bold, QColor color, const QString &name = {})
{
    // Created without a parent: the caller has to put the label in a layout that is installed on a
    // widget, and that widget then owns it. Word wrap lets the long sentences grow in height
    // instead of widening the page.
    auto *label = new ZelvaneText(text);
    label->setWordWrap(true);
    QFont font(kZelvaneFontFamily);
    font.setPixelSize(size);
    font.setWeight(bold ? QFont::Black : QFont::Normal);
    label->setFont(font);
    zelvaneSetTextColor(label, color);
    if (!name.isEmpty())
        label->setObjectName(name);
    return label;
}

// A text that carries user data (names, dates): plain, never translated.
QLabel *dataText(const QString &text, int size, bool bold, QColor color, const QString &name = {})
{
    // Takes the label from `hueBridgeText` and not from `ZelvaneText`, so a hub name that happens
    // to equal a French phrase of the program is still shown as it was typed. Any text with a
    // name, a date or a joined-in count from a backup should come through here.
    QLabel *label = hueBridgeText(text, size, bold);
    zelvaneSetTextColor(label, color);
    if (!name.isEmpty())
        label->setObjectName(name);
    return label;
}

// A button that takes the whole width of its column.
QPushButton *wideButton(const QString &text, char16_t icon, QColor color, const QString &name)
{
    // Only the size policy differs from a plain action button: Expanding lets it fill the column's
    // width, Fixed keeps its height at the size hint when the page is tall.
    QPushButton *button = hueBridgeActionButton(text, icon, color, name);
    button->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    return button;
}

// Installs the layout on `content`, so widgets added to it become children of `content` and are
// deleted with it. `content` must not have a layout yet, because Qt refuses a second one. The
// margins are zeroed, leaving the outer spacing to whatever holds the content.
QVBoxLayout *column(QWidget *content, int spacing = 12)
{
    auto *layout = new QVBoxLayout(content);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(spacing);
    return layout;
}

// A tinted card holding a heading in the card's colour and a text.
HueBridgeChoiceCard *noteCard(QColor color, const QString &heading, const QString &text, const QString &name)
{
    // `inner` has no parent here; it is handed to the card as its child. `setClickable` is not
    // called, since these cards are only read. The accessible name is the heading as passed in, in
    // French.
    auto *inner = new QWidget;
    QVBoxLayout *layout = column(inner, 6);
    layout->addWidget(frenchText(heading, 15, true, color));
    layout->addWidget(frenchText(text, 13, false, QColor(255, 255, 255, 215)));
    auto *card = new HueBridgeChoiceCard(color, inner);
    card->setObjectName(name);
    card->setAccessibleName(heading);
    return card;
}

// The name of the hub a backup came from, for display. A missing or null `source_name` becomes
// "Hub V2"; a string is used as it is; any other JSON value is shown in its serialized form, so a
// stored number 12 reads "12" and does not throw as `get<std::string>` would.
QString backupName(const HueBridgeMigrationBackup &backup)
{
    auto it = backup.find("source_name");
    if (it == backup.end() || it->is_null())
        return u("Hub V2");
    return it->is_string() ? QString::fromStdString(it->get<std::string>()) : QString::fromStdString(it->dump());
}

// A missing or non-string `created_at` is passed on as no date, so `zelvaneReadableSyncDate`
// chooses the wording for that case too and the list row keeps its "name · date" shape.
QString backupDate(const HueBridgeMigrationBackup &backup)
{
    auto it = backup.find("created_at");
    if (it == backup.end() || !it->is_string())
        return zelvaneReadableSyncDate(std::nullopt);
    return zelvaneReadableSyncDate(QString::fromStdString(it->get<std::string>()));
}

// Compares the normalized model, not the stored spelling. `isPro` and `isV2` are not opposites: a
// model that normalizes to something else fails both, so code that needs a V2 hub has to ask
// `isV2` and not `!isPro`.
bool isPro(const HuePrivateBridgeProfile &profile)
{
    return hueBridgeNormalizedModel(profile.model) == QLatin1String("PRO");
}

bool isV2(const HuePrivateBridgeProfile &profile)
{
    return hueBridgeNormalizedModel(profile.model) == QLatin1String("V2");
}

// The French text of a failure, never a technical one (which may name an
// address or a key).
QString failureText(const std::exception_ptr &failure)
{
    // Rethrowing is how the type of a stored exception is found again. `failure` must not be null,
    // since rethrowing a null pointer is undefined; both callers test it first. Only a
    // `ZelvaneUserError` gives its own message, everything else falls through to the general
    // sentence, which is worded to follow "Sauvegarde impossible : ".
    try {
        std::rethrow_exception(failure);
    } catch (const ZelvaneUserError &error) {
        return error.message();
    } catch (...) {
    }
    return u("une erreur inattendue est survenue.");
}

// A result page: a text (`userData`: it holds names or counts, shown as it
// is) and one button that closes it.
std::function<HueBridgeDialogContent(HueBridgePageCloser<bool>)>
resultPage(QString title, QString text, QString button, QColor color, QString name, bool userData = true)
{
    // The builder copies all its arguments, so it can run after `resultPage` has returned. The
    // object names derive from `name`: "hubProBackupDone" gives "hubProBackupDoneText" and
    // "hubProBackupDoneClose". The `true` passed to the closer only ends the page; callers ignore
    // it and treat every way of closing alike.
    return [=](HueBridgePageCloser<bool> close) {
        auto *content = new QWidget;
        content->setObjectName(name);
        const QString textName = name + u("Text");
        column(content)->addWidget(userData ? static_cast<QLabel *>(dataText(text, 15, false, Qt::white, textName))
                                            : frenchText(text, 15, false, Qt::white, textName));
        QPushButton *ok = hueBridgeActionButton(button, 0, color, name + u("Close"));
        QObject::connect(ok, &QPushButton::clicked, ok, [close] { close(true); });
        return HueBridgeDialogContent{title, content, {ok}};
    };
}
} // namespace

// ---- Shared parts ---------------------------------------------------------------------

bool BridgeScreen::menuShown() const { return m_controller->mounted(); }

// The callback is kept by the page, which can outlast this screen, so it holds a `QPointer` and
// does nothing once the screen is destroyed. The page goes back to the first page of its navigator
// before it calls this.
std::function<void()> BridgeScreen::homeAction()
{
    return [self = QPointer<BridgeScreen>(this)] {
        if (self)
            self->closeToHome();
    };
}

// The lambda holds `text` by reference, so it has to run before `updateDiagnosticState` returns;
// it must not be stored for later.
void BridgeScreen::setMigrationStatus(const QString &text)
{
    m_controller->updateDiagnosticState([&](BridgeMenuState &s) { s.statusText = text; });
}

// The message is dropped when the menu is no longer mounted or when no `showMessage` hook is set.
// Callers therefore need no check of their own before reporting.
void BridgeScreen::showMigrationMessage(const QString &text)
{
    if (menuShown() && m_controller->hooks.showMessage)
        m_controller->hooks.showMessage(text, kMessageMs);
}

// Looks up the saved profile by the id and the address the menu state currently holds. The result
// is a copy: callers take it before opening a page and keep working with that hub even if the
// selection changes while the page is open. Empty when no saved profile matches.
std::optional<HuePrivateBridgeProfile> BridgeScreen::pilotedProfile() const
{
    const BridgeMenuState &state = m_controller->state();
    return zelvaneFindPrivateBridgeProfile({.bridgeId = state.bridgeId, .ip = state.bridgeIp});
}

// ---- "HUB PRO" --------------------------------------------------------------------------

QCoro::Task<> BridgeScreen::showHubProInfo()
{
    // The page has something to show when a Pro is saved or at least one V2 backup is kept. With
    // no Pro and 2 backups it opens as a plain list of backups without a restore button; with no
    // Pro and 0 backups it ends here without a message.
    const HueHubProOptions options = zelvaneHubProOptions();
    if (!options.hasProHub && options.v2MigrationBackupCount == 0)
        co_return;
    const QList<HueBridgeMigrationBackup> backups = zelvaneLoadV2MigrationBackups();
    // Read before the page opens and used again after it closes, so the restore choice below goes
    // by the hub that was piloted when the page was shown.
    const std::optional<HuePrivateBridgeProfile> piloted = pilotedProfile();

    enum class Choice { separate, migrate, restore, bridges };
    // Runs once, while `hueBridgeActionPage` prepares the page. `options` and `backups` are copied
    // in, so the page shows the state read above and does not follow later changes. Each control
    // reports its `Choice` through `close`, and the work it stands for starts only after the page
    // has closed.
    std::function<HueBridgeDialogContent(HueBridgePageCloser<Choice>)> build =
        [options, backups](HueBridgePageCloser<Choice> close) {
            auto *content = new QWidget;
            content->setObjectName(u("hubProInfo"));
            QVBoxLayout *layout = column(content);
            layout->addWidget(frenchText(
                options.hasProHub
                    ? u("Ton Hub Pro est enregistré dans Zelvane. Cette rubrique reste accessible même lorsque le Bridge "
                        "est débranché ou momentanément inaccessible.")
                    : u("Ta sauvegarde V2 reste conservée. Ajoute un Hub Pro dans MES BRIDGES pour reprendre tes "
                        "réglages après la migration."),
                15, false, Qt::white, u("hubProIntro")));
            // Three cases: with both hubs saved the two cards are offered, with only a Pro a
            // sentence says there is nothing to migrate, and with no Pro neither appears because
            // the introduction already explains what to add.
            if (options.hasProHub && options.hasV2Hub) {
                const struct {
                    const char *name, *title, *line;
                    QColor color;
                    char16_t icon;
                    Choice choice;
                } cards[] = {
                    {"hubProSeparate", "UTILISER LES DEUX BRIDGES SÉPARÉMENT",
                     "Garde les lumières de chaque Bridge et choisis celui à piloter dans MES BRIDGES. Aucune "
                     "migration nécessaire.",
                     kGreen, bridge_icons::homeWork, Choice::separate},
                    {"hubProPrepare", "PRÉPARER UNE MIGRATION V2 → PRO",
                     "Consulte les étapes et sauvegarde tes réglages Zelvane. Le transfert Philips Hue est "
                     "facultatif et irréversible.",
                     kPink, bridge_icons::rocket, Choice::migrate},
                };
                for (const auto &c : cards) {
                    HueBridgeCardRow row = hueBridgeCardRow(c.icon, u(c.title), u(c.line), true);
                    HueBridgeChoiceCard *card = hueBridgeOutlinedCard(u(c.name), c.color, row, content);
                    // `c` refers to the local array, which is gone once the builder returns, while
                    // the click comes later. The connection therefore captures a copy of the enum
                    // value and not the reference.
                    const Choice choice = c.choice;
                    QObject::connect(card, &QAbstractButton::clicked, card, [close, choice] { close(choice); });
                    layout->addWidget(card);
                }
            } else if (options.hasProHub) {
                layout->addWidget(frenchText(u("Utilise ton Hub Pro normalement depuis MES BRIDGES. Aucune migration à "
                                               "préparer sans Hub V2 enregistré."),
                                             14, false, QColor(255, 255, 255, 210), u("hubProOnlyPro")));
            }
            // The rows are labels, not choices: picking one backup among several happens later, in
            // `_restoreZelvaneOnPro`. The index is raised after use, so two backups are named
            // "hubProBackup0" and "hubProBackup1".
            if (!backups.isEmpty()) {
                layout->addSpacing(6);
                layout->addWidget(frenchText(u("SAUVEGARDES V2 CONSERVÉES"), 15, true, kGreen, u("hubProBackupsHeading")));
                int index = 0;
                for (const HueBridgeMigrationBackup &backup : backups) {
                    QLabel *line = dataText(backupName(backup) + u(" · ") + backupDate(backup), 14, false,
                                            QColor(255, 255, 255, 215), u("hubProBackup%1").arg(index++));
                    layout->addWidget(line);
                }
                // A restore needs a Pro as its target, so without a saved one the backups are only
                // listed.
                if (options.hasProHub) {
                    QPushButton *restore = wideButton(u("REPRENDRE MES RÉGLAGES V2 SUR LE PRO"), kRestoreIcon, kViolet,
                                                      u("hubProRestore"));
                    QObject::connect(restore, &QPushButton::clicked, restore, [close] { close(Choice::restore); });
                    layout->addWidget(restore);
                }
            }
            layout->addSpacing(6);
            QPushButton *bridges = wideButton(u("MES BRIDGES / AJOUTER UN BRIDGE"), material_icons::router, kCyan,
                                              u("hubProBridges"));
            QObject::connect(bridges, &QPushButton::clicked, bridges, [close] { close(Choice::bridges); });
            layout->addWidget(bridges);
            // The button list is empty because every control sits inside the content, in the
            // reading order of the page.
            return HueBridgeDialogContent{options.hasProHub ? u("HUB PRO") : u("SAUVEGARDES DE MIGRATION"), content, {}};
        };
    // Taken before the first suspension: the screen can be destroyed while the page is open, and
    // afterwards `this` may no longer be used to find that out.
    const QPointer<BridgeScreen> self(this);
    const std::function<void()> home = homeAction();
    const std::optional<Choice> choice = co_await hueBridgeActionPage<Choice>(QPointer<QWidget>(this), build, home);
    // `self` is tested first because `menuShown` would otherwise run on a destroyed screen. An
    // empty `choice` means the page was closed without picking anything, for example with its
    // close button or a route change.
    if (!self || !self->menuShown() || !choice)
        co_return;
    // Keeping both hubs needs no preparation, so `separate` leads to the same list as `bridges`,
    // where the hub to pilot is picked.
    switch (*choice) {
    case Choice::separate:
    case Choice::bridges:
        co_await showBridgeList();
        break;
    case Choice::migrate:
        co_await showBridgeProMigration();
        break;
    case Choice::restore:
        // The restore writes to the piloted hub, so that hub has to be a Pro. When a V2 or no hub
        // is piloted, the user is told to pick the Pro and is taken to the list; the restore is
        // not started on its own afterwards and has to be asked for again.
        if (piloted && isPro(*piloted)) {
            co_await _restoreZelvaneOnPro(*piloted);
        } else {
            showMigrationMessage(u("Choisis le Hub Pro à piloter, puis reviens dans HUB PRO pour reprendre tes réglages."));
            co_await showBridgeList();
        }
        break;
    }
}

// ---- "MIGRATION HUB PRO" ----------------------------------------------------------------

QCoro::Task<> BridgeScreen::showBridgeProMigration()
{
    // Read afresh, since this page can be reached without passing through the checks of
    // `showHubProInfo`. The guide concerns a move between two saved hubs, so it ends silently when
    // either kind is missing.
    const HueHubProOptions options = zelvaneHubProOptions();
    if (!options.hasProHub || !options.hasV2Hub)
        co_return;
    const std::optional<HuePrivateBridgeProfile> piloted = pilotedProfile();
    // False also when no hub is piloted; the guide then takes its backup branch and shows that
    // button disabled.
    const bool pilotedPro = piloted && isPro(*piloted);
    const int backupCount = options.v2MigrationBackupCount;
    const bool signedIn = zelvaneMigrationSignedIn();

    enum class Choice { chooseV2, backup, restore };
    std::function<HueBridgeDialogContent(HueBridgePageCloser<Choice>)> build =
        [=](HueBridgePageCloser<Choice> close) {
            auto *content = new QWidget;
            content->setObjectName(u("hubProGuide"));
            QVBoxLayout *layout = column(content);
            auto *top = new QHBoxLayout;
            top->setSpacing(10);
            QLabel *rocket = hueBridgeGlyph(bridge_icons::rocket, 28, content);
            zelvaneSetTextColor(rocket, kPink);
            top->addWidget(rocket, 0, Qt::AlignTop);
            top->addWidget(frenchText(u("A LIRE ATTENTIVEMENT AVANT UNE MIGRATION DU HUB V2 AU HUB PRO."), 15, true,
                                      Qt::white, u("hubProGuideIntro")),
                           1);
            layout->addLayout(top);
            // The piloted hub's name is user data and goes through `dataText`, whereas the fixed
            // sentence for no hub goes through `frenchText`. Both carry the same object name, so a
            // lookup by name finds the line in either case.
            if (piloted)
                layout->addWidget(dataText(u("Hub piloté : ") + piloted->displayName() + u(" · ") +
                                               piloted->hubTypeLabel(),
                                           14, true, Qt::white, u("hubProGuidePiloted")));
            else
                layout->addWidget(frenchText(u("Aucun Hub piloté."), 14, true, Qt::white, u("hubProGuidePiloted")));

            // The order of this table is the order on the page and also sets the object names. Two
            // notices come before the four numbered steps, so "hubProStep0" is the first notice
            // and step "1." is "hubProStep2". Inserting an entry renames all the cards after it.
            const struct {
                QColor color;
                const char *heading, *text;
            } steps[] = {
                {kGreen, "LE TRANSFERT EST FACULTATIF",
                 "Tu peux utiliser ton Vuzera Zov sans migration et garder tes deux Bridges pour piloter des lumières "
                 "différentes. Utilise AJOUTER UN BRIDGE pour conserver ton installation existante et connecter un "
                 "Bridge supplémentaire. Le transfert ci-dessous sert uniquement à déplacer l’installation de ton "
                 "ancien Bridge vers le Pro."},
                {kPink, "ATTENTION : MIGRATION IRRÉVERSIBLE",
                 "La migration Philips Hue ne peut pas être annulée pour revenir à l’ancien Bridge. La sauvegarde "
                 "Zelvane conserve tes réglages Zelvane, mais ne permet pas d’annuler le transfert des appareils."},
                {kMint, "1. DANS ZELVANE — SAUVEGARDE",
                 "Garde ton ancien Bridge sélectionné et sauvegarde tes ambiances personnelles, PIMPs, réglages Disco "
                 "et automatisations avec le bouton ci-dessous. Attends la confirmation avant de poursuivre."},
                {kCyan, "2. DANS PHILIPS HUE — TRANSFERT",
                 "Ouvre l’application Philips Hue sur ton téléphone et ajoute le Vuzera Zov. Suis la proposition de "
                 "migration. Sinon : Paramètres → Bridges → ancien Bridge → Migrer. Prévois 30 à 60 minutes par "
                 "Bridge avec Internet. Garde Hue ouvert et le téléphone déverrouillé ; évite les commandes Zelvane "
                 "pendant le transfert."},
                {kAmber, "3. DANS PHILIPS HUE — VÉRIFICATION",
                 "Attends la confirmation de fin de migration, puis vérifie que tes lumières répondent dans Philips "
                 "Hue. Certaines intégrations doivent être reconnectées. Si le Pro contient déjà une installation, le "
                 "contenu transféré peut différer : suis les indications Philips Hue."},
                {kViolet, "4. RETOUR DANS ZELVANE — RESTAURATION",
                 "Connecte ton Vuzera Zov et sélectionne-le comme Bridge piloté dans MES BRIDGES. Reviens ici pour "
                 "restaurer ta sauvegarde. Zelvane retrouve les lampes et groupes par leur nom. Une automatisation "
                 "dont la cible est introuvable reste désactivée jusqu’à vérification."},
            };
            int index = 0;
            for (const auto &step : steps)
                layout->addWidget(noteCard(step.color, u(step.heading), u(step.text), u("hubProStep%1").arg(index++)));

            const QString account = signedIn ? u("Compte Zelvane connecté : ta sauvegarde est aussi protégée en ligne "
                                                 "sur le site Zelvane.")
                                             : u("Compte non connecté : sauvegarde locale seulement.");
            // Joined from a count and two sentences, hence the composite flag. With 2 backups and
            // no account it reads "2 sauvegarde(s) V2 disponible(s)." and, on the next line, that
            // the backup is local only. The count and the sign-in state were read before the page
            // opened and stay as they were.
            ZelvaneText *status = frenchText(QString::number(backupCount) + u(" sauvegarde(s) V2 disponible(s).\n") +
                                                 account,
                                             12, false, QColor(255, 255, 255, 190), u("hubProGuideStatus"));
            status->setComposite(true);
            layout->addWidget(status);
            layout->addWidget(frenchText(u("Garde-fou : l’accès Hue est chiffré dans le coffre privé du compte afin que "
                                           "le Hub fonctionne aussi sur Mac et iPhone. Une automatisation dont la lampe "
                                           "ou le groupe est introuvable sur le Pro est restaurée mais désactivée."),
                                         12, false, kOrange, u("hubProGuideWarning")));

            layout->addSpacing(4);
            // The piloted hub decides which half of the move can be done now. With the Pro
            // piloted, a backup first needs a switch to the V2, and the restore is offered only if
            // at least one backup exists. Otherwise the only action is the backup.
            if (pilotedPro) {
                QPushButton *choose = wideButton(u("CHOISIR LE HUB V2 À SAUVEGARDER"), material_icons::router, kCyan,
                                                 u("hubProChooseV2"));
                QObject::connect(choose, &QPushButton::clicked, choose, [close] { close(Choice::chooseV2); });
                layout->addWidget(choose);
                if (backupCount > 0) {
                    QPushButton *restore = wideButton(u("RESTAURER MES RÉGLAGES SUR LE PRO"), kRestoreIcon, kViolet,
                                                      u("hubProGuideRestore"));
                    QObject::connect(restore, &QPushButton::clicked, restore, [close] { close(Choice::restore); });
                    layout->addWidget(restore);
                }
            } else {
                QPushButton *backup = wideButton(u("SAUVEGARDER MES RÉGLAGES ZELVANE"), kUploadIcon, kMint,
                                                 u("hubProBackup"));
                // The button stays visible but disabled when no hub is piloted or its model is not
                // V2, so a click cannot close the page with `backup` and no hub to back up.
                backup->setEnabled(piloted && isV2(*piloted));
                QObject::connect(backup, &QPushButton::clicked, backup, [close] { close(Choice::backup); });
                layout->addWidget(backup);
            }
            return HueBridgeDialogContent{u("MIGRATION HUB PRO"), content, {}};
        };
    const QPointer<BridgeScreen> self(this);
    const std::function<void()> home = homeAction();
    const std::optional<Choice> choice = co_await hueBridgeActionPage<Choice>(QPointer<QWidget>(this), build, home);
    // The `piloted` test covers the dereferences in the switch. It costs no valid choice:
    // `chooseV2` and `restore` are shown only with a piloted Pro, and `backup` is enabled only
    // with a piloted V2.
    if (!self || !self->menuShown() || !choice || !piloted)
        co_return;
    switch (*choice) {
    case Choice::chooseV2:
        co_await showBridgeList();
        break;
    case Choice::backup:
        co_await _backupCurrentHubForPro(*piloted);
        break;
    case Choice::restore:
        co_await _restoreZelvaneOnPro(*piloted);
        break;
    }
}

// ---- Backup of the piloted hub ----------------------------------------------------------

QCoro::Task<> BridgeScreen::_backupCurrentHubForPro(HuePrivateBridgeProfile profile)
{
    if (isPro(profile))
        co_return;
    // `run` lives in the coroutine's frame, so it is held across every suspension below, the time
    // the result page is open included, and is released on each way out. When it is not acquired
    // the backup ends before any status is changed.
    const BridgeMigrationRun run;
    if (!run.acquired())
        co_return;
    const QPointer<BridgeScreen> self(this);
    // Asked again after every `co_await`, since the screen can be destroyed or the menu closed
    // during any of them. It captures the `QPointer` and not `this`, so it can still be called
    // when the screen is gone.
    auto shown = [self] { return self && self->menuShown(); };
    setMigrationStatus(u("Sauvegarde Zelvane du Hub V2…"));
    std::exception_ptr failure;
    try {
        const HueBridgeMigrationBackup backup = co_await zelvaneCreateBridgeMigrationBackup(profile);
        if (!shown())
            co_return;
        // A backup without `custom_ambiances`, or with a value there that is not an array, counts
        // as 0, so the confirmation can still be shown. An array of 3 entries gives "3 ambiance(s)
        // sauvegardée(s)."
        auto ambiances = backup.find("custom_ambiances");
        const int count = ambiances != backup.end() && ambiances->is_array() ? int(ambiances->size()) : 0;
        const QString copy = zelvaneMigrationSignedIn()
                                 ? u("La copie est synchronisée avec ton compte sur le site Zelvane.")
                                 : u("La copie reste sur ce téléphone. Connecte ton compte pour la protéger en ligne.");
        const QString text = backupName(backup) + u(" · ") + profile.hubTypeLabel() + u("\n\n") +
                             QString::number(count) + u(" ambiance(s) sauvegardée(s).\n") + copy +
                             u("\n\nCette sauvegarde V2 sera conservée après la restauration sur le Pro.");
        const std::function<void()> home = homeAction();
        // The answer is ignored: the backup already exists, so the button, the close button and
        // the back action all mean the same. The ready status is set once the page has closed, and
        // only if the menu is still shown.
        co_await hueBridgeActionPage<bool>(QPointer<QWidget>(this),
                                           resultPage(u("SAUVEGARDE TERMINÉE"), text, u("OK"), kMint, u("hubProBackupDone")),
                                           home);
        if (!shown())
            co_return;
        setMigrationStatus(u("Sauvegarde migration prête"));
    } catch (...) {
        failure = std::current_exception();
    }
    // Reached after a normal end too, when `failure` is null. If the menu was closed meanwhile,
    // the failure is neither written to the status nor shown. `co_return` inside the `try` does
    // not come here.
    if (failure && shown()) {
        setMigrationStatus(u("Sauvegarde impossible"));
        showMigrationMessage(u("Sauvegarde impossible : ") + failureText(failure));
    }
}

// ---- Restore on the Pro -----------------------------------------------------------------

QCoro::Task<> BridgeScreen::_restoreZelvaneOnPro(HuePrivateBridgeProfile target)
{
    if (!isPro(target))
        co_return;
    // Held until the restore ends, including the choice and confirmation pages, so the run covers
    // the time the user spends deciding. Without it the call ends before touching the status.
    const BridgeMigrationRun run;
    if (!run.acquired())
        co_return;
    const QPointer<BridgeScreen> self(this);
    auto shown = [self] { return self && self->menuShown(); };
    const std::function<void()> home = homeAction();
    setMigrationStatus(u("Recherche de la sauvegarde V2…"));
    std::exception_ptr failure;
    try {
        // Must come before the backups are loaded, so that one made on another phone with the same
        // account can be among the candidates. An exception from the synchronization goes to the
        // handler below and ends the restore before anything is copied.
        if (zelvaneMigrationSignedIn()) {
            co_await zelvaneSynchronizeNow();
            if (!shown())
                co_return;
        }
        QList<HueBridgeMigrationBackup> candidates;
        // Keeps every backup not marked as coming from a Pro. A missing or null `source_model` is
        // accepted: of three backups with no model, "V2" and "PRO", the first two become
        // candidates.
        for (const HueBridgeMigrationBackup &backup : zelvaneLoadBridgeMigrationBackups()) {
            auto model = backup.find("source_model");
            if (model == backup.end() || model->is_null() || *model != "PRO")
                candidates.append(backup);
        }

        // Nothing can be restored, so the page explains how to get a backup. Its text is made of
        // fixed sentences only, hence `userData` false, which sends it through the translated
        // label.
        if (candidates.isEmpty()) {
            setMigrationStatus(u("Aucune sauvegarde V2 trouvée"));
            const QString text = u("Pilote d’abord le Hub V2, ouvre MIGRATION HUB PRO et choisis « SAUVEGARDER MES "
                                   "RÉGLAGES ZELVANE ».") +
                                 u(" Sur un nouveau téléphone, connecte le même compte du site Zelvane pour retrouver "
                                   "ta sauvegarde.");
            co_await hueBridgeActionPage<bool>(
                QPointer<QWidget>(this),
                resultPage(u("AUCUNE SAUVEGARDE V2"), text, u("FERMER"), Qt::white, u("hubProNoBackup"), false), home);
            co_return;
        }

        // With a single candidate this is already the answer and no choice page opens. `front`
        // needs a non-empty list, which the return above ensures.
        HueBridgeMigrationBackup chosen = candidates.front();
        if (candidates.size() > 1) {
            // The page returns a position, not a backup. The builder's copy of `candidates` and
            // the list indexed afterwards hold the same entries in the same order, so card 1
            // stands for `candidates[1]` in both. Sorting or filtering inside the builder would
            // break that match.
            std::function<HueBridgeDialogContent(HueBridgePageCloser<int>)> build =
                [candidates](HueBridgePageCloser<int> close) {
                    auto *list = new QWidget;
                    list->setObjectName(u("hubProBackupChoice"));
                    QVBoxLayout *layout = column(list, 4);
                    for (int i = 0; i < candidates.size(); ++i) {
                        HueBridgeCardRow row = hueBridgeCardRow(material_icons::router, backupName(candidates[i]),
                                                                backupDate(candidates[i]), true);
                        HueBridgeChoiceCard *card = hueBridgeOutlinedCard(u("hubProCandidate%1").arg(i), kViolet, row, list);
                        QObject::connect(card, &QAbstractButton::clicked, card, [close, i] { close(i); });
                        layout->addWidget(card);
                    }
                    return HueBridgeDialogContent{u("CHOISIR LA SAUVEGARDE V2"), list, {}};
                };
            // This page's home action calls `goHome` directly, where the other pages of this flow
            // use `homeAction` and so `closeToHome`. It guards the screen in the same way.
            auto plainHome = [self] {
                if (self)
                    goHome(self);
            };
            const std::optional<int> index = co_await hueBridgeActionPage<int>(QPointer<QWidget>(this), build, plainHome);
            if (!shown() || !index)
                co_return;
            chosen = candidates[*index];
        }

        // Names both ends of the copy before anything is written. The hub names make the whole
        // text user data, so it is shown through `dataText`.
        const QString confirmText =
            u("Source : ") + backupName(chosen) + u("\nDestination : ") + target.displayName() +
            u(" · Hub Pro\n\nLes réglages Zelvane du V2 seront copiés vers le Pro. La sauvegarde V2 et les réglages "
              "de l’ancien Hub restent conservés. Les cibles introuvables seront désactivées, jamais exécutées par "
              "erreur.");
        std::function<HueBridgeDialogContent(HueBridgePageCloser<bool>)> confirm =
            [confirmText](HueBridgePageCloser<bool> close) {
                auto *content = new QWidget;
                content->setObjectName(u("hubProConfirm"));
                column(content)->addWidget(dataText(confirmText, 15, false, Qt::white, u("hubProConfirmText")));
                QPushButton *cancel = hueBridgeActionButton(u("ANNULER"), 0, kPink, u("hubProConfirmCancel"));
                QPushButton *restore = hueBridgeActionButton(u("RESTAURER"), kRestoreIcon, kViolet, u("hubProConfirmRestore"));
                QObject::connect(cancel, &QPushButton::clicked, cancel, [close] { close(false); });
                QObject::connect(restore, &QPushButton::clicked, restore, [close] { close(true); });
                return HueBridgeDialogContent{u("RESTAURER ZELVANE ?"), content, {cancel, restore}};
            };
        const std::optional<bool> answer = co_await hueBridgeActionPage<bool>(QPointer<QWidget>(this), confirm, home);
        // Comparing the optional with `true` covers three outcomes at once: a page closed without
        // an answer and a cancel (`false`) both stop here, and only an explicit `true` goes on.
        // Testing `!answer` alone would let a cancel through.
        if (!shown() || answer != true)
            co_return;

        setMigrationStatus(u("Restauration Zelvane sur le Pro…"));
        // `chosen` and `target` are local to the coroutine, so both stay alive until the restore
        // has finished. This is the first step that acts on the Pro's settings; every return above
        // leaves them as they were.
        const HueBridgeMigrationRestoreResult result = co_await zelvaneRestoreBridgeMigrationBackup(chosen, target);
        if (!shown())
            co_return;
        setMigrationStatus(u("Restauration Zelvane terminée"));
        // One line for each kind of setting, then the state of the targets. With 4, 2, 1 and 3
        // restored and 1 automation disabled, the text lists these four counts and continues with
        // "1 automatisation(s) désactivée(s) par sécurité."; names in `missingTargets` follow on
        // one line, separated by commas.
        QString text = QString::number(result.ambiances) + u(" ambiance(s)\n") + QString::number(result.pimpPresets) +
                       u(" PIMP(s)\n") + QString::number(result.discoFavorites) + u(" favori(s) Disco\n") +
                       QString::number(result.automations) + u(" configuration(s) d’automatisation\n\n");
        text += result.disabledAutomations > 0
                    ? QString::number(result.disabledAutomations) + u(" automatisation(s) désactivée(s) par sécurité.")
                    : u("Toutes les cibles nommées ont été retrouvées.");
        if (!result.missingTargets.isEmpty())
            text += u("\nCibles à vérifier : ") + result.missingTargets.join(u(", "));
        text += u("\n\nLa sauvegarde du V2 est toujours conservée.");
        co_await hueBridgeActionPage<bool>(
            QPointer<QWidget>(this),
            resultPage(u("RESTAURATION TERMINÉE"), text, u("TERMINER"), kCyan, u("hubProRestoreDone")), home);
    } catch (...) {
        failure = std::current_exception();
    }
    // Covers the synchronization, the pages and the restore itself, since all of them run inside
    // the `try`. The technical cause is not shown: `failureText` passes on only messages meant for
    // the user.
    if (failure && shown()) {
        setMigrationStatus(u("Restauration impossible"));
        showMigrationMessage(u("Restauration impossible : ") + failureText(failure));
    }
}
