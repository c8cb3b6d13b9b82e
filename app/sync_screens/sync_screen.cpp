/*
 * Runs the account actions of the page one at a time and shows their state. An action goes through
 * start(), which drops the operation before it, sets the busy state and spawns run(); run()
 * executes the action's body with a cancellation token and turns its outcome into a message. The
 * shared state is m_state, which render() copies to the widgets. dropOperation() advances
 * m_generation, so a run that was cancelled or replaced can tell that its end must no longer touch
 * the state. Bodies may outlive the screen, so they check the token after a wait and test self
 * before writing to it.
 */
#include "sync_screens/sync_screen.h"

#include "account/device_link.h"
#include "base/async.h"
#include "base/revision_notifier.h"
#include "base/stale_guard.h"
#include "light_screens/page_parts_widget.h"
#include "localization/text_ids.h"
#include "main/screen_shell.h"
#include "net/service_client.h"
#include "pimp/pimp_colors.h"
#include "store/preference_keys.h"
#include "store/preference_store.h"
#include "store/preferences.h"
#include "sync/account_session.h"
#include "sync/account_sync.h"
#include "sync/preference_sync.h"
#include "sync_screens/centred_column_widget.h"
#include "sync_screens/fixed_backups_panel.h"
#include "widgets/animated_title_widget.h"
#include "widgets/lamp_action_widget.h"
#include "widgets/neon_action_widget.h"
#include "widgets/text_color.h"
#include "widgets/zelvane_panel.h"
#include "widgets/zelvane_text_widget.h"

#include <QHBoxLayout>
#include <QKeyEvent>
#include <QTimer>
#include <QUrl>
#include <QVBoxLayout>
#include <optional>

namespace {

namespace glyphs {
inline constexpr char16_t cloudDone = 0xe2bf;
inline constexpr char16_t cloudOff = 0xe2c1;
inline constexpr char16_t login = 0xea77;
} // namespace glyphs

const QColor kGreen = QColor::fromRgba(0xFF69F0AE);
const QColor kOrange = QColor::fromRgba(0xFFFFA726);
const QColor kSoftWhite(255, 255, 255, 179);

// Time limits in milliseconds: 90 seconds for an ordinary action and 10 minutes for the link,
// which has to wait while the user signs in with the browser.
constexpr int kActionMs = 90'000;
constexpr int kLinkMs = 600'000;

// A busy text is also a marker: run() clears the message at the end only if it still equals the
// busy text. A body that wants to leave a result must therefore set a different text.
const QString kVerifying = QStringLiteral("Vérification du compte auprès du serveur…");
const QString kSyncing = QStringLiteral("Synchronisation…");
const QString kCheckingAssociation = QStringLiteral("Vérification de l’association…");
const QString kPreparingLink = QStringLiteral("Préparation de la connexion…");
const QString kTimedOut = QStringLiteral("Le délai est dépassé. Vérifie Internet puis relance.");
const QString kInterrupted = QStringLiteral("Opération interrompue. Vérifie Internet puis relance.");
const QString kNoBrowser = QStringLiteral("Impossible d’ouvrir le navigateur. Relance la connexion.");
const QString kLinked = QStringLiteral("Compte vérifié. Tu peux revenir dans SETTINGS.");
const QString kBareProfile = QStringLiteral("Compte reconnu, nom et adresse absents du profil.");
const QString kDataNote = QStringLiteral(
    "Données sauvegardées et partagées : ambiances personnelles, réglages PIMP, favoris Disco, automatisations et "
    "notifications.\n\nL’accès du Bridge est chiffré avant son enregistrement dans le coffre sécurisé du compte "
    "Zelvane. Il permet de retrouver automatiquement la maison sur les autres appareils connectés au même compte ; "
    "le navigateur Web ne reçoit jamais la clé locale en clair.");

void showText(ZelvaneText *text, const QString &source)
{
    // render() runs after each change of state, so a text that is already shown isn't set again.
    if (text->sourceText() != source)
        text->setSourceText(source);
}

ZelvaneText *wrappedText(const QString &french, int pixelSize, bool bold, const QColor &color, const char *name,
                         QWidget *parent)
{
    ZelvaneText *text = zelvanePageText(french, pixelSize, bold, color, parent);
    text->setObjectName(QString::fromLatin1(name));
    text->setWordWrap(true);
    return text;
}

ZelvaneStyledButton *wideButton(const QString &label, ZelvaneButtonStyle style, std::optional<char16_t> glyph,
                                const char *name, QWidget *parent)
{
    auto *button = new ZelvaneStyledButton(label, style, ZelvaneStyledButton::Kind::filled, glyph, parent);
    button->setObjectName(QString::fromLatin1(name));
    button->setFont(zelvanePageFont(15, true));
    // The button takes the full width of the column; its height follows its size hint but doesn't
    // go below 52 pixels.
    button->setMinimumHeight(52);
    button->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    return button;
}

} // namespace

// Used both by cancel(), for a stop asked on this page, and by run(), for an operation that ended
// as cancelled without having timed out.
const QString ZelvaneSyncScreen::kCancelled = QStringLiteral("Opération annulée. Tu peux relancer.");

// Creates the widgets for a linked and an unlinked account alike. Later changes go through
// render(), which shows, hides and fills them, so several texts start empty here.
ZelvaneSyncScreen::ZelvaneSyncScreen(std::function<void()> onHome, QWidget *parent)
    : QWidget(parent), m_onHome(std::move(onHome))
{
    setObjectName(QStringLiteral("sync-screen"));
    setAccessibleName(QStringLiteral("SYNCHRONISATION"));
    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->setSpacing(0);
    if (!embedded()) {
        outer->addWidget(zelvaneScreenHeader(this, [this] { home(); }));
        // The header's menu button opens the drawer; the screen has no
        // bottom bar.
        zelvaneAddScreenDrawer(this);
    }

    QVBoxLayout *column = zelvaneCentredScrollColumn(outer, this, QStringLiteral("sync-scroll"));
    QWidget *body = column->parentWidget();

    // 1. Title row; its close button is the screen's own.
    QWidget *title = functionPageHeader(material_icons::cloudSync, QStringLiteral("SYNCHRONISATION"),
                                        [this] { closeScreen(); }, body);
    // The shared header names its button itself, so it is looked up by that name and given this
    // page's own. If it isn't found, only the name and the tooltip are missed; closing was already
    // set up by the callback above.
    if (auto *closeButton = title->findChild<ZelvaneIconButton *>(QStringLiteral("functionPageHeaderClose"))) {
        closeButton->setObjectName(QStringLiteral("close-sync-page"));
        closeButton->setFrenchToolTip(QStringLiteral("Fermer"));
        closeButton->setAccessibleName(QStringLiteral("Fermer"));
    }
    column->addWidget(title);

    // 2. The account card, 3. the verified account.
    auto *card = new ZelvanePanel(QColor(255, 255, 255, 18), 16, body);
    card->setObjectName(QStringLiteral("sync-account-card"));
    auto *cardRow = new QHBoxLayout(card);
    cardRow->setContentsMargins(16, 14, 16, 14);
    cardRow->setSpacing(14);
    m_accountIcon = zelvaneGlyphLabel(glyphs::cloudOff, 30, kOrange, card);
    m_accountIcon->setObjectName(QStringLiteral("sync-account-icon"));
    cardRow->addWidget(m_accountIcon);
    auto *cardTexts = new QVBoxLayout;
    cardTexts->setSpacing(3);
    m_accountTitle = wrappedText(QString(), 16, true, Qt::white, "sync-account-title", card);
    cardTexts->addWidget(m_accountTitle);
    m_accountSubtitle = wrappedText(QString(), 13, false, kSoftWhite, "sync-account-subtitle", card);
    m_accountSubtitle->setComposite(true);
    cardTexts->addWidget(m_accountSubtitle);
    cardRow->addLayout(cardTexts, 1);
    column->addWidget(card);

    // The account's name and address, as the service gives them.
    m_details = zelvaneNameText(QString(), 14, false, Qt::white, body);
    m_details->setObjectName(QStringLiteral("verified-account-details"));
    m_details->setMaxLines(2);
    m_details->setAttribute(Qt::WA_TransparentForMouseEvents, false); // its tooltip tells a cut text
    m_details->setWordWrap(true);
    m_details->setAlignment(Qt::AlignCenter);
    column->addWidget(m_details);

    // 4. The link, 5. the association check.
    const QColor onColor = huePimpOnColor();
    m_link = wideButton(QStringLiteral("CONNECTER GOOGLE OU APPLE"), zelvaneRenameButtonStyle(), glyphs::login,
                        "sync-link-button", body);
    // The qualified call is needed: this class has its own connect(), the sign-in action, which
    // hides QObject::connect inside its members. The plain connect() in the lambda is that action.
    QObject::connect(m_link, &QAbstractButton::clicked, this, [this] { connect(); });
    column->addWidget(m_link);
    m_association = wideButton(QStringLiteral("VÉRIFIER L’ASSOCIATION"), {QColor(255, 255, 255, 30), Qt::white},
                               std::nullopt, "sync-association-button", body);
    m_association->setTranslated(false);
    QObject::connect(m_association, &QAbstractButton::clicked, this, [this] { diagnoseAssociation(); });
    column->addWidget(m_association);

    // 6. Synchronise now, with the service's site under it.
    m_syncNow = new ZelvaneNeonAction(page_glyphs::sync, QStringLiteral("SYNCHRONISER MAINTENANT"), 0, 6000, body);
    m_syncNow->setObjectName(QStringLiteral("sync-now-button"));
    column->addWidget(m_syncNow);
    m_syncNote = wrappedText(QString(), 13, false, kSoftWhite, "sync-now-note", body);
    m_syncNote->setComposite(true);
    m_syncNote->setAlignment(Qt::AlignCenter);
    column->addWidget(m_syncNote);

    // 7. ANNULER / RELANCER, 8. the ring, 9. the message.
    m_actions = new QWidget(body);
    m_actions->setObjectName(QStringLiteral("sync-actions"));
    auto *actionRow = new QHBoxLayout(m_actions);
    actionRow->setContentsMargins(0, 0, 0, 0);
    actionRow->setSpacing(12);
    actionRow->addStretch(1);
    m_cancel = new ZelvaneStyledButton(QStringLiteral("ANNULER"), {Qt::transparent, QColor::fromRgba(kZelvaneCancelTextColor)},
                                       ZelvaneStyledButton::Kind::text, std::nullopt, m_actions);
    m_cancel->setObjectName(QStringLiteral("cancel-sync-operation"));
    QObject::connect(m_cancel, &QAbstractButton::clicked, this, [this] { cancel(); });
    actionRow->addWidget(m_cancel);
    m_retry = new ZelvaneStyledButton(QStringLiteral("RELANCER"), {Qt::transparent, onColor},
                                      ZelvaneStyledButton::Kind::text, page_glyphs::sync, m_actions);
    m_retry->setObjectName(QStringLiteral("retry-sync-operation"));
    QObject::connect(m_retry, &QAbstractButton::clicked, this, [this] {
        if (m_state.retryAction)
            m_state.retryAction();
    });
    actionRow->addWidget(m_retry);
    actionRow->addStretch(1);
    column->addWidget(m_actions);
    m_ring = new ZelvaneBusyRing(onColor, 36, body);
    m_ring->setObjectName(QStringLiteral("sync-progress"));
    m_ring->setAccessibleName(QStringLiteral("Action en cours"));
    column->addWidget(m_ring, 0, Qt::AlignHCenter);
    m_message = new ZelvaneText(QString(), zelvaneSharedTextIds(), body);
    m_message->setObjectName(QStringLiteral("sync-message"));
    m_message->setComposite(true);
    m_message->setWordWrap(true);
    m_message->setAlignment(Qt::AlignCenter);
    m_message->setFont(zelvanePageFont(14, false));
    zelvaneSetTextColor(m_message, QColor(255, 255, 255, 230));
    column->addWidget(m_message);

    // 10. The fixed backups (read when first shown).
    m_backups = new HueFixedBackupsPanel(body);
    column->addWidget(m_backups);

    // 11. What is kept, 12. slogan, 13. the two buttons.
    column->addWidget(wrappedText(kDataNote, 12, false, kSoftWhite, "sync-data-note", body));
    column->addWidget(new AnimatedSlogan(14, 8, body), 0, Qt::AlignHCenter);
    column->addWidget(retourHomeButtons(body, [this] { closeScreen(); }, [this] {
        // This way home doesn't pass through closeScreen(), so a running operation has to be
        // cancelled here first.
        if (m_state.busy)
            cancel();
        home();
    }));
    column->addStretch(1);

    // A link or a name kept elsewhere changes the card.
    QObject::connect(&zelvaneAccountRevision(), &RevisionNotifier::changed, this, [this] { render(); });
    render();
}

// Moves the generation and cancels the open operation, so that no request is left waiting for a
// page that is gone.
ZelvaneSyncScreen::~ZelvaneSyncScreen() { dropOperation(); }

bool ZelvaneSyncScreen::connected()
{
    // A missing token and an empty one both count as not connected. A stored token doesn't mean
    // that the server accepts it; m_state.verified tells that.
    return !zelvanePrefs().getString(zelvane_keys::kSyncToken).value_or(QString()).isEmpty();
}

// ---- Opening and leaving -----------------------------------------------------------------

void ZelvaneSyncScreen::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    render(); // the last synchronisation may have changed while hidden
    if (m_shownOnce)
        return;
    // Set even when no account is linked, so the automatic check belongs to the first showing
    // only. An account linked later is verified by linkBody() itself.
    m_shownOnce = true;
    if (connected())
        verifyAccount();
}

void ZelvaneSyncScreen::hideEvent(QHideEvent *event)
{
    QWidget::hideEvent(event);
    // A minimised window (the user in the browser) is no leaving, nor is a
    // frame that moves the page and shows it again in the same turn (the
    // main screen between its narrow and wide frames).
    if (event->spontaneous() || !m_state.busy || m_leaveCheckQueued)
        return;
    m_leaveCheckQueued = true;
    QTimer::singleShot(0, this, [this] {
        m_leaveCheckQueued = false;
        // If the page was hidden and shown again in the same turn, isVisible() is true by now and
        // the operation goes on. Busy is tested again because the operation may have ended while
        // the check was queued.
        if (!isVisible() && m_state.busy)
            cancel();
    });
}

void ZelvaneSyncScreen::keyPressEvent(QKeyEvent *event)
{
    // Escape is taken only while there is something to cancel. Otherwise, or with a modifier such
    // as Shift, the base class gets the key and lets it pass on to the parent.
    if (event->key() == Qt::Key_Escape && event->modifiers() == Qt::NoModifier && m_state.busy) {
        cancel();
        event->accept();
        return;
    }
    QWidget::keyPressEvent(event);
}

void ZelvaneSyncScreen::closeScreen()
{
    // Cancelling comes first, while the page is still there to show it. An embedded page, or a
    // screen that couldn't be closed, then goes home.
    if (m_state.busy)
        cancel();
    if (!embedded() && zelvaneCloseScreen(this))
        return;
    home();
}

void ZelvaneSyncScreen::home()
{
    if (m_onHome)
        m_onHome();
    else
        goHome(this);
}

// ---- The actions -----------------------------------------------------------------

void ZelvaneSyncScreen::verifyAccount()
{
    // The last argument repeats this same call, so RELANCER runs again whichever action was
    // started last. The other three actions are built the same way.
    start(&ZelvaneSyncScreen::verifyBody, kVerifying, [this] { verifyAccount(); });
}

void ZelvaneSyncScreen::sync() { start(&ZelvaneSyncScreen::syncBody, kSyncing, [this] { sync(); }); }

void ZelvaneSyncScreen::diagnoseAssociation()
{
    start(&ZelvaneSyncScreen::associationBody, kCheckingAssociation, [this] { diagnoseAssociation(); });
}

void ZelvaneSyncScreen::connect()
{
    // The final true marks a sign-in and selects the 10-minute limit instead of 90 seconds.
    start(&ZelvaneSyncScreen::linkBody, kPreparingLink, [this] { connect(); }, true);
}

void ZelvaneSyncScreen::cancel()
{
    // Dropping first moves the generation, so the end of the cancelled run can't overwrite the
    // message set below. For the same reason that run won't clear busy, and it must be done here.
    // The retry action is kept, so the user can relaunch.
    dropOperation();
    m_state.busy = false;
    m_state.message = kCancelled;
    render();
}

void ZelvaneSyncScreen::dropOperation()
{
    // The runner watches the generation: once it moved, the runner's end
    // changes nothing here.
    ++m_generation;
    // The exchange empties the state before cancel() is called, so a nested call would find no
    // operation to cancel twice. The local pointer keeps the object alive during the call. With
    // nothing running, only the generation moves.
    if (std::shared_ptr<SyncOperation> operation = std::exchange(m_state.operation, {}))
        operation->cancel();
}

void ZelvaneSyncScreen::start(Body body, const QString &busyText, std::function<void()> retry, bool login)
{
    // A new action replaces a running one. This must come before run() is called, because run()
    // takes the generation as its reference when it starts.
    dropOperation();
    // The operation lives until both its runner and its body have ended, so
    // that a body still winding down after a cancel sees the cancellation at
    // its next check.
    std::shared_ptr<SyncOperation> operation(new SyncOperation(login ? kLinkMs : kActionMs),
                                             [](SyncOperation *ended) { ended->deleteLater(); });
    // The state keeps one share so that dropOperation() can reach the operation; the other moves
    // into run(), which still holds it after the state has let go.
    m_state.operation = operation;
    m_state.retryAction = std::move(retry);
    m_state.busy = true;
    m_state.message = busyText;
    render();
    // Spawned last: a QCoro task runs at once up to its first wait, so the body may already write
    // to the state, and the busy text set afterwards would replace what it wrote.
    zelvaneSpawn(run(Self(this), std::move(operation), std::move(body), busyText), "compte : action");
}

QCoro::Task<> ZelvaneSyncScreen::run(Self self, std::shared_ptr<SyncOperation> operation, Body body, QString busyText)
{
    // The guard is set before the first wait. If the run starts at generation 5 and cancel() makes
    // it 6, moved() is true from then on. The -1 stands for a screen that no longer exists.
    StaleGuard guard(self);
    guard.watch([self] { return self ? self->m_generation : int64_t(-1); });
    std::optional<QString> failure;
    try {
        // The lambda isn't a coroutine: it only passes the token on and returns the body's task,
        // whose parameters are copied into that task's own frame.
        std::function<QCoro::Task<>(SyncToken)> inOperation = [self, body, operation](SyncToken token) {
            return body(self, token);
        };
        co_await operation->run<void>(std::move(inOperation));
    } catch (const SyncOperationCancelled &cancelled) {
        // The same exception reports a time limit and a cancel, so timedOut() chooses the text. A
        // link failure brings its own message, and anything else gets the general one.
        failure = cancelled.timedOut() ? kTimedOut : kCancelled;
    } catch (const DeviceLinkFailure &linkFailure) {
        failure = linkFailure.message();
    } catch (...) {
        failure = kInterrupted;
    }
    // There are three outcomes: a failure shows its text; a body that set no message leaves the
    // busy text, which is cleared; a body that set a result keeps it. verifyBody() is of the
    // second kind, syncBody() of the third. A stale run leaves the message alone.
    if (!guard.moved()) {
        if (failure)
            self->m_state.message = *failure;
        else if (self->m_state.message == busyText)
            self->m_state.message.clear();
    }
    // Ends the timer and the requests still open.
    operation->cancel();
    // Asked again after cancel(), in case that call led to another change. A stale run must not
    // reset the operation here, as the state may already hold a newer one.
    if (!guard.moved()) {
        self->m_state.operation.reset();
        self->m_state.busy = false;
        self->render();
    }
}

QCoro::Task<> ZelvaneSyncScreen::verify(Self self, SyncToken token)
{
    // The earlier result is dropped before the server is asked, so a check that fails leaves the
    // account unverified instead of showing old details.
    if (self) {
        self->m_state.verified = false;
        self->m_state.accountDetails.clear();
    }
    const AccountProfile profile = co_await zelvaneVerifyAccount(token);
    token.check();
    const QString name = profile.displayName.trimmed();
    const QString email = profile.email.trimmed();
    // A blank name, or one of spaces only, is skipped and so doesn't replace a name stored
    // earlier.
    if (!name.isEmpty()) {
        zelvanePrefs().setString(kZelvaneAccountNameKey, name);
        co_await zelvanePrefs().flush();
        token.check();
        // Told only after the name is stored, so that listeners read the new one. This screen
        // listens too and draws itself.
        zelvaneAccountRevision().increment();
    }
    // The name is kept even if the screen has gone meanwhile; only what follows needs the screen.
    if (!self)
        co_return;
    QStringList known;
    // With both parts known they are joined by a dash; with one, it stands alone without a dash;
    // with neither, kBareProfile is shown. The account counts as verified in all three cases.
    for (const QString &part : {name, email})
        if (!part.isEmpty())
            known << part;
    self->m_state.verified = true;
    self->m_state.accountDetails = known.isEmpty() ? kBareProfile : known.join(QStringLiteral(" — "));
    self->render();
}

QCoro::Task<> ZelvaneSyncScreen::verifyBody(Self self, SyncToken token) { co_await verify(self, token); }

QCoro::Task<> ZelvaneSyncScreen::syncBody(Self self, SyncToken token)
{
    // Verification comes first: if it throws, the exception leaves this body and nothing is
    // synchronised.
    co_await verify(self, token);
    token.check();
    const SynchronizeOptions defaults;
    const QString result = co_await zelvaneSynchronizeNow(defaults, token);
    token.check();
    // The sentence supplies its own full stop, so the result has to come without one. Being
    // different from the busy text, it stays on screen after run() ends.
    if (self)
        self->m_state.message = result + QStringLiteral(". Relance Zelvane pour tout actualiser.");
}

QCoro::Task<> ZelvaneSyncScreen::associationBody(Self self, SyncToken token)
{
    // The status goes to the message as it comes; this check leaves the verified state and the
    // account details alone.
    const QString status = co_await zelvaneDeviceAssociationStatus(token);
    token.check();
    if (self)
        self->m_state.message = status;
}

QCoro::Task<> ZelvaneSyncScreen::linkBody(Self self, SyncToken token)
{
    // The ticket serves twice: its code is shown to the user, and its poll secret is used below to
    // wait for the sign-in, but isn't displayed.
    const DeviceLinkTicket ticket = co_await zelvaneStartDeviceLink(token);
    token.check();
    if (!self)
        co_return;
    self->m_state.message = QStringLiteral("Code ") + ticket.code
                            + QStringLiteral(" — termine la connexion dans le navigateur.");
    // The code has to be readable before the browser covers the page, and run() draws only at the
    // end, so it is shown here.
    self->render();

    // The sign-in page goes to the system's browser; a refusal or a host
    // without an opener is a failure to open it.
    bool opened = false;
    try {
        opened = co_await zelvaneOpenDeviceLinkPage(ticket);
    } catch (...) {
        opened = false;
    }
    // Checked before opened is tested: the catch above also swallows a cancellation, and this
    // check lets it end as one instead of as a browser that couldn't be opened.
    token.check();
    if (!opened)
        throw DeviceLinkFailure(kNoBrowser);

    // Waits until the sign-in in the browser is done, within the operation's 10 minutes;
    // cancelling the operation reaches this wait through the token.
    co_await zelvanePollDeviceLink(ticket.pollSecret, token);
    token.check();
    // Finishing the link doesn't set the verified state; this call does, and fetches the name and
    // address.
    co_await verify(self, token);
    token.check();
    // Replaces the code message, which differs from the busy text and would otherwise stay on
    // screen after the link is done.
    if (self)
        self->m_state.message = kLinked;
}

// ---- Showing the state -----------------------------------------------------------------

void ZelvaneSyncScreen::render()
{
    // Reads only the state and the stored preferences, so it can be called at any moment. A stored
    // token that hasn't been confirmed gives linked true and verified false: the icon stays orange
    // and the title asks for a check.
    const bool linked = connected();
    const bool verified = m_state.verified;
    zelvaneSetGlyph(m_accountIcon, verified ? glyphs::cloudDone : glyphs::cloudOff, verified ? kGreen : kOrange);
    showText(m_accountTitle, verified ? QStringLiteral("Compte Zelvane connecté")
                             : linked ? QStringLiteral("Connexion au compte à vérifier")
                                      : QStringLiteral("Compte Zelvane à connecter"));
    // Only a missing value counts as never synchronised, since the optional is tested and not the
    // text in it.
    const std::optional<QString> lastSync = zelvanePrefs().getString(kZelvaneLastSyncKey);
    showText(m_accountSubtitle, lastSync ? QStringLiteral("Dernière synchronisation : ") + zelvaneReadableSyncDate(lastSync)
                                         : QStringLiteral("Jamais synchronisé"));

    showText(m_details, m_state.accountDetails);
    m_details->setToolTip(zelvanePlainToolTip(m_state.accountDetails));
    m_details->setVisible(!m_state.accountDetails.isEmpty());

    const QString linkLabel = linked ? QStringLiteral("RECONNECTER GOOGLE OU APPLE")
                                     : QStringLiteral("CONNECTER GOOGLE OU APPLE");
    if (m_link->label() != linkLabel)
        m_link->setLabel(linkLabel);
    // Both buttons are locked while busy; the way out of a running action is to cancel or relaunch
    // it.
    m_link->setEnabled(!m_state.busy);
    m_association->setEnabled(!m_state.busy);

    m_syncNow->setVisible(linked);
    // The synchronise button is locked by taking its handler away, not by disabling it.
    // hasAction() keeps a handler that is already there from being set again at each draw.
    if (m_state.busy)
        m_syncNow->setOnPressed({});
    else if (!m_syncNow->hasAction())
        m_syncNow->setOnPressed([this] { sync(); });
    m_syncNote->setVisible(linked);
    // Only the host of the service's address is put in the sentence, without scheme or path.
    if (linked)
        showText(m_syncNote, QStringLiteral("Synchronisez Zelvane sur votre smartphone et sur le Web, puis "
                                            "sauvegardez vos préférences sur ")
                                 + QUrl(zelvaneServiceBase()).host() + QStringLiteral("."));

    m_cancel->setVisible(m_state.busy);
    // Appears with the first action and stays, even while one runs; pressing it then starts over,
    // as start() drops the running operation.
    m_retry->setVisible(bool(m_state.retryAction));
    m_actions->setVisible(m_state.busy || m_state.retryAction);
    m_ring->setVisible(m_state.busy);
    showText(m_message, m_state.message);
    m_message->setVisible(!m_state.message.isEmpty());
    // Hiding the panel without an account also puts off its first read, which it does when it is
    // first shown.
    m_backups->setVisible(linked);
}
