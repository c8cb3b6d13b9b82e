/*
 * Links this device to an account and keeps the account's name up to date. A link runs in two
 * calls: zelvaneStartDeviceLink sends the device name and installation id and gets a ticket, whose
 * secret pollDeviceLink then repeats until the service hands over a grant. The grant is returned
 * to the caller and not stored here; the name refresh and the diagnostic look at the stored
 * credential to see whether a link exists. Requests go through zelvaneAccountExchange, so a
 * cancelled operation leaves these coroutines as an exception.
 */
#include "sync/account_session.h"

#include "base/clock.h"
#include "base/held_secrets.h"
#include "base/program.h"
#include "base/revision_notifier.h"
#include "link/hue_json.h"
#include "store/credential_protection.h"
#include "store/preference_keys.h"
#include "store/preferences.h"
#include "sync/account_request.h"
#include "sync/device_name.h"

#include <QGuiApplication>
#include <QRandomGenerator>
#include <QRegularExpression>

using ordered_json = nlohmann::ordered_json;

namespace {
// Limit of a single request; the 600 s limit of the polling spans many requests and the waits
// between them.
constexpr int kAccountRequestMs = 12000;
constexpr int64_t kPollLimitMs = 600'000;
constexpr int64_t kPollFirstWaitMs = 2000;
// Used while requests have gone out without a 202 since; a 202 brings the polling back to the 2 s
// wait.
constexpr int64_t kPollRetryWaitMs = 5000;
constexpr int64_t kRetryAfterMaxS = 60;

// Same text as kZelvaneAccountNameKey in account_sync.h. The two must stay equal, or readers of
// one miss what was written through the other.
const QString kAccountNameKey = QStringLiteral("zelvane_account_name_v1");

struct AccountRevisionState {
    RevisionNotifier notifier;
};

// An empty text stands for "not linked"; callers test it with isEmpty().
QString storedToken() { return zelvaneReadCredential(zelvane_keys::kSyncToken).value_or(QString()); }

// A string gives its bare text, without JSON quotes, and null gives an empty one; any other value
// is left to hueJsonText.
QString jsonText(const ordered_json &value)
{
    if (value.is_string())
        return QString::fromStdString(value.get<std::string>());
    if (value.is_null())
        return QString();
    return hueJsonText(value);
}

// A member that is a JSON text; none otherwise.
std::optional<QString> textMember(const ordered_json &object, const char *key)
{
    const HueJson *member = hueMember(object, key);
    if (!member || !member->is_string())
        return std::nullopt;
    return QString::fromStdString(member->get<std::string>());
}

QByteArray jsonBody(const ordered_json &body) { return QByteArray::fromStdString(body.dump()); }

// The operation check after a wait; then what a request that got no answer
// (no connection, time-out) means to the caller.
void throwUnanswered(const HttpOutcome &outcome)
{
    if (!outcome.answered())
        throw ZelvaneError(outcome.timedOut ? QStringLiteral("TimeoutException") : QStringLiteral("NetworkException"));
}

// "Retry-After" as a whole number of seconds of 1 or more, at most 60;
// nothing for any other value (a date, 0, a negative number).
std::optional<int64_t> retryAfterSeconds(const QByteArray &header)
{
    bool ok = false;
    const qlonglong seconds = header.trimmed().toLongLong(&ok);
    if (!ok || seconds < 1)
        return std::nullopt;
    // "120" gives 60, and "7" stays 7.
    return std::min<int64_t>(seconds, kRetryAfterMaxS);
}

// Words the end of the time limit by what happened last. A count of 0 means that the latest
// request got a 202 or that none was ever sent, so the sign-in was not finished in time; any other
// count means that requests have since gone out without a 202.
[[noreturn]] void failPoll(int attempts)
{
    if (attempts == 0)
        throw DeviceLinkFailure(
            QStringLiteral("Connexion expirée. Relance la connexion et termine la validation dans le navigateur."));
    throw DeviceLinkFailure(
        QStringLiteral("Connexion interrompue avec le serveur. Vérifie Internet puis relance la connexion."));
}
} // namespace

bool zelvaneIsDeviceLinkPage(const QString &text)
{
    if (!text.startsWith(QStringLiteral("https://")))
        return false;
    const QUrl url(text, QUrl::StrictMode);
    return url.isValid() && url.scheme() == QStringLiteral("https") && !url.host().isEmpty();
}

RevisionNotifier &zelvaneAccountRevision() { return program().get<AccountRevisionState>().notifier; }

QCoro::Task<QString> ensureDeviceInstallationId(PreferenceStore &store, SyncToken token)
{
    static const QRegularExpression valid(QStringLiteral("^[a-f0-9]{64}$"));
    const QString stored = store.getString(kZelvaneInstallationIdKey).value_or(QString());
    // A stored value of any other shape counts as missing and is replaced by a new id.
    if (valid.match(stored).hasMatch())
        co_return stored;
    QByteArray bytes(32, '\0');
    // fillRange counts 32-bit words: 32 bytes / 4 = 8 words, which toHex turns into 64 digits. The
    // size must stay a multiple of 4, or the last bytes would remain zero.
    QRandomGenerator::system()->fillRange(reinterpret_cast<quint32 *>(bytes.data()), bytes.size() / int(sizeof(quint32)));
    const QString id = QString::fromLatin1(bytes.toHex());
    store.setString(kZelvaneInstallationIdKey, id);
    // The new id is returned only after it was flushed: one lost at exit would be replaced by a
    // different id in the next run.
    const bool saved = co_await store.flush();
    token.check();
    if (!saved)
        throw ZelvaneUserError(QStringLiteral("Impossible d’enregistrer l’identifiant de cette installation."));
    co_return id;
}

QCoro::Task<DeviceLinkTicket> zelvaneStartDeviceLink(SyncToken token)
{
    // Name and id are both settled before the request is built, so a failure in either ends the
    // link before the start request is sent.
    const QString deviceName = co_await zelvaneEnsureDeviceName(token);
    token.check();
    const QString installationId = co_await ensureDeviceInstallationId(zelvanePrefs(), token);
    token.check();

    ordered_json body = ordered_json::object();
    body["device_name"] = deviceName.toStdString();
    body["installation_id"] = installationId.toStdString();
    HttpExchange start{.url = zelvaneAccountUrl(QStringLiteral("/api/sync/device/start.php")),
                       .method = "POST",
                       .headers = zelvaneAccountHeaders(true),
                       .body = jsonBody(body),
                       .timeoutMs = kAccountRequestMs};
    const HttpOutcome outcome = co_await zelvaneAccountExchange(std::move(start), token);
    throwUnanswered(outcome);
    // Shared by a wrong status, an undecodable body and an incomplete ticket. A request without an
    // answer has already left through throwUnanswered, as a ZelvaneError.
    const DeviceLinkFailure refused(QStringLiteral("Liaison impossible"));
    if (outcome.status != 200)
        throw refused;
    // The page goes to the system's browser: only a complete ticket with an
    // https:// page is taken.
    const std::optional<HueJson> decoded = hueDecodeJson(outcome.body);
    if (!decoded || !decoded->is_object())
        throw refused;
    // A missing or non-text member becomes an empty text, so the one test below covers absent,
    // mistyped and blank values. Trimming serves that test only; the ticket carries the values as
    // received.
    DeviceLinkTicket ticket{.code = textMember(*decoded, "code").value_or(QString()),
                            .verificationUrl = textMember(*decoded, "verification_url").value_or(QString()),
                            .pollSecret = textMember(*decoded, "poll_secret").value_or(QString())};
    if (ticket.code.trimmed().isEmpty() || ticket.pollSecret.trimmed().isEmpty() || !zelvaneIsDeviceLinkPage(ticket.verificationUrl))
        throw refused;
    co_return ticket;
}

bool zelvaneApplicationInForeground()
{
    // Without a graphical application (a headless run) nothing hides it.
    if (!qobject_cast<QGuiApplication *>(QCoreApplication::instance()))
        return true;
    // The inactive state passes too: the window is in it while the browser has the focus, and
    // refusing it would stop the polling during the sign-in.
    const Qt::ApplicationState state = QGuiApplication::applicationState();
    return state != Qt::ApplicationHidden && state != Qt::ApplicationSuspended;
}

// The parameters are taken by value because the coroutine runs on after its first wait, when
// references to the caller's objects could dangle. Each round waits, asks `foreground`, sends one
// request and sorts the answer: no answer, 202, 429 and 5xx go round again, a 200 with a token
// returns, and the rest throws.
QCoro::Task<ordered_json> pollDeviceLink(QUrl pollUrl, std::function<bool()> foreground, SyncToken token, QString pollSecret)
{
    // The secret stays out of every report while the polling holds it.
    const ZelvaneHeldSecret heldPollSecret(pollSecret);
    Clock &clock = zelvaneClock();
    // Monotonic time, so a change of the system's date neither shortens nor extends the limit.
    const int64_t deadline = clock.monotonicMillis() + kPollLimitMs;
    int attempts = 0;
    ordered_json body = ordered_json::object();
    body["poll_secret"] = pollSecret.toStdString();
    const QByteArray payload = jsonBody(body);

    for (;;) {
        // Each `continue` below comes back here, so skipped and unanswered rounds are held to the
        // limit as well.
        if (zelvaneClock().monotonicMillis() >= deadline)
            failPoll(attempts);
        co_await zelvaneSyncSleep(attempts == 0 ? kPollFirstWaitMs : kPollRetryWaitMs, token);
        const bool inFront = foreground();
        token.check();
        // A skipped round is not an attempt. With the window hidden from the start, the rounds
        // follow at 2 s and the limit ends in failPoll(0).
        if (!inFront)
            continue;
        // The wait itself may cross the deadline: one begun at 598 s ends at 603 s, and no further
        // request is sent.
        if (zelvaneClock().monotonicMillis() >= deadline)
            failPoll(attempts);
        token.check();
        ++attempts;
        // Only the content type: no token, no device name.
        HttpExchange poll{.url = pollUrl,
                          .method = "POST",
                          .headers = {{QByteArrayLiteral("Content-Type"), QByteArrayLiteral("application/json")}},
                          .body = payload,
                          .timeoutMs = kAccountRequestMs};
        const HttpOutcome outcome = co_await zelvaneAccountExchange(std::move(poll), token);
        if (!outcome.answered())
            continue; // no connection or a time-out: tried again after the longer wait
        token.check();
        const int status = outcome.status;
        if (status == 202) {
            // Not granted yet, but the service is answering: starting the count afresh restores
            // the 2 s wait and the "expired" text of failPoll.
            attempts = 0;
            continue;
        }
        if (status == 429 || status >= 500) {
            // The loop's own wait comes on top: "Retry-After: 10" gives 10 + 5 = 15 s before the
            // next request. Without a usable value only the 5 s remain.
            if (const auto seconds = retryAfterSeconds(outcome.header("Retry-After")))
                co_await zelvaneSyncSleep(*seconds * 1000, token);
            continue;
        }
        if (status == 410)
            throw DeviceLinkFailure(QStringLiteral("Cette demande de connexion a expiré ou sa réponse a été perdue. "
                                                   "Appuie à nouveau sur CONNECTER GOOGLE OU APPLE."));
        if (status != 200)
            throw DeviceLinkFailure(QStringLiteral("Le serveur ne peut pas finaliser la connexion. Réessaie dans un instant."));
        const std::optional<HueJson> grant = hueDecodeJson(outcome.body);
        // An undecodable body, an absent token and one that is not a text all give nullopt; an
        // empty text is caught by the test below.
        const std::optional<QString> accessToken = grant ? textMember(*grant, "access_token") : std::nullopt;
        if (!accessToken || accessToken->isEmpty())
            throw DeviceLinkFailure(
                QStringLiteral("Réponse de connexion inattendue. Reviens dans Zelvane puis relance la connexion."));
        // The whole object goes back, not just the token, so the caller can read the other members
        // of the grant.
        co_return *grant;
    }
}

QCoro::Task<AccountProfile> zelvaneVerifyAccount(SyncToken token)
{
    HttpExchange profile{.url = zelvaneAccountUrl(QStringLiteral("/api/sync/profile.php")),
                         .headers = zelvaneAccountHeaders(false),
                         .timeoutMs = kAccountRequestMs};
    const HttpOutcome outcome = co_await zelvaneAccountExchange(std::move(profile), token);
    throwUnanswered(outcome);
    // Kept apart from the other statuses because trying again does not help here: the text sends
    // the user to a new link.
    if (outcome.status == 401)
        throw DeviceLinkFailure(QStringLiteral("Le serveur ne reconnaît plus cette connexion. Reconnecte Google ou Apple "
                                               "avec le même compte que sur la console Web."));
    if (outcome.status != 200)
        throw DeviceLinkFailure(QStringLiteral("Vérification du compte impossible (HTTP %1). Réessaie dans un instant.")
                                    .arg(outcome.status));
    const std::optional<HueJson> decoded = hueDecodeJson(outcome.body);
    const std::optional<QString> name = decoded ? textMember(*decoded, "display_name") : std::nullopt;
    const std::optional<QString> email = decoded ? textMember(*decoded, "email") : std::nullopt;
    // Both members must be texts, but either may be empty; zelvaneRefreshAccountNameIn passes over
    // an empty name.
    if (!name || !email)
        throw DeviceLinkFailure(QStringLiteral("Le serveur a renvoyé une réponse de compte inattendue."));
    co_return AccountProfile{.displayName = *name, .email = *email};
}

std::optional<QString> zelvaneAccountFirstName()
{
    const QString name = zelvanePrefs().getString(kAccountNameKey).value_or(QString()).trimmed();
    if (name.isEmpty())
        return std::nullopt;
    static const QRegularExpression separators(QStringLiteral("[\\s-]+"));
    // "Anna-Lena Berg" gives "Anna". A name made of hyphens alone leaves no part and is returned
    // whole below.
    for (const QString &part : name.split(separators, Qt::SkipEmptyParts))
        if (!part.trimmed().isEmpty())
            return part.trimmed();
    return name;
}

QCoro::Task<std::optional<QString>> zelvaneRefreshAccountNameIn(SyncToken token)
{
    // Remembered before the request; comparing it with the stored token afterwards tells whether
    // the answer still belongs to the current link.
    const QString linkedWith = storedToken();
    if (!linkedWith.isEmpty()) {
        try {
            const AccountProfile profile = co_await zelvaneVerifyAccount(token);
            token.check();
            const QString name = profile.displayName.trimmed();
            // A link made meanwhile brought its own name.
            if (!name.isEmpty() && storedToken() == linkedWith
                && name != zelvanePrefs().getString(kAccountNameKey).value_or(QString())) {
                // The name is stored before the revision grows, so that whoever reloads on the
                // revision finds the new one.
                zelvanePrefs().setString(kAccountNameKey, name);
                co_await zelvanePrefs().flush();
                token.check();
                zelvaneAccountRevision().increment();
            }
        } catch (const SyncOperationCancelled &) {
            // Caught ahead of the catch-all, which drops other failures.
            throw;
        } catch (...) {
            // A failed refresh leaves the stored name in use, but an error that arrives while the
            // operation is cancelled still ends as the cancellation.
            token.check();
        }
    }
    // Also reached when no token is stored: a name that is still stored is returned without a
    // request.
    co_return zelvaneAccountFirstName();
}

QCoro::Task<QString> zelvaneDeviceAssociationStatus(SyncToken token)
{
    const QString device = zelvanePrefs().getString(zelvane_keys::kDeviceName).value_or(QString());
    const QString header = QStringLiteral("Application native windows — ")
                           + (device.isEmpty() ? QStringLiteral("Nom non renseigné") : device);
    if (storedToken().isEmpty())
        co_return header + QStringLiteral("\nAucun jeton d’association enregistré.");
    try {
        HttpExchange pending{.url = zelvaneAccountUrl(QStringLiteral("/api/sync/device/pending.php")),
                             .headers = zelvaneAccountHeaders(false),
                             .timeoutMs = kAccountRequestMs};
        // The requests run one after the other. If either gets no answer, the catch-all below
        // returns the header with a single line about the connection; an HTTP error status is
        // reported as a number instead.
        const HttpOutcome first = co_await zelvaneAccountExchange(std::move(pending), token);
        throwUnanswered(first);
        HttpExchange dashboard{.url = zelvaneAccountUrl(QStringLiteral("/api/sync/dashboard.php")),
                               .headers = zelvaneAccountHeaders(false),
                               .timeoutMs = kAccountRequestMs};
        const HttpOutcome second = co_await zelvaneAccountExchange(std::move(dashboard), token);
        throwUnanswered(second);

        QString text = header + QStringLiteral("\nAssociation appareil : HTTP %1\nListe du compte : HTTP %2")
                                    .arg(first.status)
                                    .arg(second.status);
        if (second.status == 200) {
            const std::optional<HueJson> decoded = hueDecodeJson(second.body);
            // This return leaves out the two HTTP lines already in `text`.
            if (!decoded)
                co_return header + QStringLiteral("\nRéponse serveur inattendue pour la liste des appareils.");
            const HueJson *devices = hueArrayMember(*decoded, "devices");
            if (devices) {
                QStringList names;
                for (const HueJson &entry : *devices) {
                    const HueJson *type = hueMember(entry, "type");
                    if (type && type->is_string() && type->get<std::string>() == "smartphone") {
                        const HueJson *name = hueMember(entry, "name");
                        // An entry without a name still adds an empty text, so the count below
                        // matches the number of bullets.
                        names.append(name ? jsonText(*name) : QString());
                    }
                }
                text += QStringLiteral("\n%1 appareil(s) natif(s) renvoyé(s) par le serveur.").arg(names.size());
                for (const QString &name : names)
                    text += QStringLiteral("\n• ") + name;
            } else {
                text += QStringLiteral("\nListe des appareils absente de la réponse.");
            }
        }
        // Depends on the first request alone and comes last, whatever status the device list had.
        if (first.status == 401)
            text += QStringLiteral("\nLe serveur refuse l’association de cet appareil.");
        co_return text;
    } catch (const SyncOperationCancelled &) {
        throw;
    } catch (...) {
        // A cancellation takes precedence over the diagnostic text.
        token.check();
        co_return header + QStringLiteral("\nDiagnostic interrompu : connexion au serveur indisponible.");
    }
}
