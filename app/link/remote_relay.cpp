/*
 * Carries a bridge request to the service's relay when the caller wants it served remotely, and
 * turns failures into French text with advice. hueTryRemoteRequest matches the URL to one known
 * bridge, wraps method, resource and body in a JSON object, and posts it to an https origin. An
 * empty result means the relay did not serve the request. RelayState holds what outlives a
 * request: the back-off after status 429, the last failure text, the PUT counter and the endpoint
 * source. The back-off belongs to one account token, so a token change is handled before the wait
 * is checked.
 */
#include "store/active_bridge.h"
#include "store/preference_keys.h"
#include "link/remote_relay.h"

#include "base/program.h"
#include "base/clock.h"
#include "net/hue_http_client.h"
#include "net/service_client.h"
#include "store/preferences.h"
#include "link/sync_headers.h"
#include "base/json_depth.h"

#include <QDateTime>
#include <QRegularExpression>
#include <QSet>
#include <nlohmann/json.hpp>

namespace {
using json = nlohmann::ordered_json;

// Applies to each exchange separately, so a GET that is repeated can wait for this long twice,
// plus the pause between the attempts.
constexpr int kRelayTimeoutMs = 20000;
// One hour in microseconds, the unit of the clock readings that the wait is added to.
constexpr int64_t kMaxWaitMicros = 3600LL * 1000 * 1000;
const QString kRelayPath = QStringLiteral("/api/hue/remote.php");
const QString kSyncTokenKey = zelvane_keys::kSyncToken;

// Shared by all relay requests and obtained through relay(). blockedUntil, rateLimitCount and
// rateLimitToken belong together: a new token clears the other two, and a successful answer clears
// the deadline and the count but keeps the token.
struct RelayState {
    std::optional<int64_t> blockedUntil; // monotonic microseconds
    // Counts 429 answers since the last success or token change. It survives the end of a wait, so
    // another 429 right after that wait gets a longer default delay.
    int rateLimitCount = 0;
    QString rateLimitToken;
    std::optional<QString> lastDiagnostic;
    ZelvaneCounterNotifier commandCompleted;
    // When set, it replaces the saved bridges as the source of endpoints; the active bridge is
    // still added after its results.
    HuePrivateBridgeEndpointSource privateEndpoints;
};

RelayState &relay() { return program().get<RelayState>(); }

// The service's base address, when it is an https:// origin and nothing more.
std::optional<QUrl> relayOrigin()
{
    // A non-empty stored preference overrides the built-in base; an empty one counts as not
    // configured. Either way the result must pass the same checks below.
    QString base = zelvaneServiceBase();
    if (zelvanePrefsOpen())
        if (auto configured = zelvanePrefs().getString(kZelvaneServiceBaseKey); configured && !configured->isEmpty())
            base = *configured;
    QUrl origin(base, QUrl::StrictMode);
    const bool ok = origin.isValid() && origin.scheme() == QStringLiteral("https") && !origin.host().isEmpty()
                    && origin.userInfo().isEmpty() && (origin.path().isEmpty() || origin.path() == QStringLiteral("/"))
                    && !origin.hasQuery() && !origin.hasFragment();
    if (!ok)
        return std::nullopt;
    origin.setPath(QString());
    return origin;
}

// Groups error codes that call for the same user action; adviceText holds the text for each value.
// A new value needs a case there, or its advice comes out empty.
enum class Advice { A, B, C, D, E, F, G, H, I, J };

struct KnownCode {
    const char *code;
    Advice advice;
};

// A code listed here also needs a branch in knownHeadline: being in this table is what makes the
// callers choose that headline over the HTTP status text, and without a branch it would be empty.
const KnownCode kKnownCodes[] = {
    {"hue_remote_account_not_connected", Advice::A}, {"hue_remote_authorization_expired", Advice::B},
    {"hue_bridge_private_access_missing", Advice::C}, {"hue_bridge_key_rejected", Advice::C},
    {"hue_bridge_link_not_authorized", Advice::C},   {"hue_remote_wrong_bridge", Advice::D},
    {"hue_bridge_disabled", Advice::E},              {"hue_remote_rate_limited", Advice::F},
    {"hue_remote_timeout", Advice::G},               {"hue_remote_dns_error", Advice::H},
    {"hue_remote_tls_error", Advice::H},             {"hue_remote_server_not_configured", Advice::H},
    {"hue_oauth_configuration_error", Advice::H},    {"hue_remote_server_error", Advice::H},
    {"hue_remote_invalid_response", Advice::I},      {"hue_oauth_invalid_response", Advice::I},
    {"hue_bridge_identity_missing", Advice::I},      {"hue_bridge_operation_rejected", Advice::I},
    {"hue_remote_service_unreachable", Advice::J},
};

// Exact, case-sensitive search. The pointer refers to the static table, so it stays valid and must
// not be freed; null means that the caller should word the failure from the HTTP status.
const KnownCode *knownCode(const QString &code)
{
    for (const KnownCode &known : kKnownCodes)
        if (code == QLatin1String(known.code))
            return &known;
    return nullptr;
}

QString knownHeadline(const QString &code)
{
    const QString site = zelvaneServiceSiteHost();
    if (code == QStringLiteral("hue_remote_account_not_connected"))
        return QStringLiteral("Compte Philips Hue à connecter sur ") + site;
    if (code == QStringLiteral("hue_remote_authorization_expired"))
        return QStringLiteral("Autorisation Philips Hue expirée — reconnecte-la sur ") + site;
    if (code == QStringLiteral("hue_bridge_private_access_missing"))
        return QStringLiteral("Accès du Hub à activer sur ") + site
               + QStringLiteral(" — ACTIVER / VÉRIFIER MON BRIDGE WEB");
    if (code == QStringLiteral("hue_bridge_key_rejected"))
        return QStringLiteral("Accès refusé par le Bridge — réactive son accès Web sur ") + site;
    if (code == QStringLiteral("hue_bridge_link_not_authorized"))
        return QStringLiteral("Association du Bridge non autorisée par Philips Hue");
    if (code == QStringLiteral("hue_remote_wrong_bridge"))
        return QStringLiteral("Le compte Philips Hue autorise un autre Bridge — aucune commande envoyée");
    if (code == QStringLiteral("hue_bridge_disabled"))
        return QStringLiteral("Ce Bridge est désactivé dans le compte Zelvane");
    if (code == QStringLiteral("hue_remote_rate_limited"))
        return QStringLiteral("Trop de demandes adressées à Philips Hue");
    if (code == QStringLiteral("hue_remote_timeout"))
        return QStringLiteral("Délai dépassé entre le serveur Zelvane et Philips Hue");
    if (code == QStringLiteral("hue_remote_dns_error"))
        return QStringLiteral("Le serveur Zelvane ne parvient pas à joindre le domaine Philips Hue");
    if (code == QStringLiteral("hue_remote_tls_error"))
        return QStringLiteral("Connexion sécurisée entre Zelvane et Philips Hue impossible");
    if (code == QStringLiteral("hue_remote_server_not_configured"))
        return QStringLiteral("Accès distant Zelvane non configuré sur le serveur");
    if (code == QStringLiteral("hue_oauth_configuration_error"))
        return QStringLiteral("Philips Hue refuse la configuration du serveur Zelvane");
    if (code == QStringLiteral("hue_remote_server_error"))
        return QStringLiteral("Erreur interne du serveur Zelvane — réessaie puis contacte le support");
    if (code == QStringLiteral("hue_remote_invalid_response"))
        return QStringLiteral("Réponse Philips Hue illisible ou incomplète");
    if (code == QStringLiteral("hue_oauth_invalid_response"))
        return QStringLiteral("Réponse inattendue lors du renouvellement de l’autorisation Philips Hue");
    if (code == QStringLiteral("hue_bridge_identity_missing"))
        return QStringLiteral("Philips Hue ne renvoie pas l’identité du Bridge");
    if (code == QStringLiteral("hue_bridge_operation_rejected"))
        return QStringLiteral("Le Bridge a refusé cette opération");
    if (code == QStringLiteral("hue_remote_service_unreachable"))
        return QStringLiteral("Service Philips Hue distant momentanément indisponible");
    return {};
}

// Used when the answer names no code from the table, for instance an HTML error page. Statuses
// without their own wording keep their number in the text, so 500 still shows as HTTP 500.
QString statusHeadline(int status)
{
    switch (status) {
    case 401:
        return QStringLiteral("Session Zelvane expirée ou non reconnue");
    case 403:
        return QStringLiteral("Le serveur Zelvane refuse cet accès (HTTP 403)");
    case 404:
        return QStringLiteral("Le service de commande Zelvane est introuvable (HTTP 404)");
    case 429:
        return QStringLiteral("Trop de demandes — le serveur demande de patienter");
    default:
        return QStringLiteral("Le serveur Zelvane a renvoyé une erreur HTTP %1 sans préciser sa cause").arg(status);
    }
}

// The diagnostic matters only for timeouts, where a delay while renewing the authorization needs
// other advice than a bridge that does not answer. It may be null, hence the is_object and
// contains tests before indexing: a const nlohmann object must not be indexed with an absent key.
QString adviceText(Advice advice, const json &diagnostic)
{
    switch (advice) {
    case Advice::A:
        return QStringLiteral("Ouvre MON ESPACE sur ") + zelvaneServiceSiteHost()
               + QStringLiteral(" et associe ton compte Philips Hue.");
    case Advice::B:
        return QStringLiteral("Dans MON ESPACE, clique sur RECONNECTER PHILIPS HUE, puis teste à nouveau le Bridge.");
    case Advice::C:
        return QStringLiteral("Dans MON ESPACE, utilise ACTIVER / VÉRIFIER MON BRIDGE WEB avec le compte Philips Hue "
                              "de ce Bridge, puis réessaie.");
    case Advice::D:
        return QStringLiteral("Vérifie que le compte Philips Hue associé autorise le Hub que tu veux piloter. "
                              "Sélectionne le bon Hub dans MES BRIDGES ou associe le compte correspondant.");
    case Advice::E:
        return QStringLiteral("Dans MES BRIDGES, active ce Bridge avant de le piloter.");
    case Advice::F:
        return QStringLiteral("Attends avant de relancer le test. Évite de cliquer plusieurs fois de suite.");
    case Advice::G:
        if (diagnostic.is_object() && diagnostic.contains("stage") && diagnostic["stage"] == "authorization")
            return QStringLiteral("Attends une minute puis relance le test. Le renouvellement de l’autorisation "
                                  "Philips Hue n’a pas répondu à temps. Si cela persiste, transmets ce code au "
                                  "support Zelvane.");
        return QStringLiteral("Vérifie que le Bridge est alimenté et que son réseau a accès à Internet, puis relance "
                              "le test. Si tu as l’application Android Zelvane installée et une association locale, "
                              "connecte-toi au Wi-Fi du Bridge et teste le mode Local. Le test Philips Hue est "
                              "facultatif, sur un appareil compatible.");
    case Advice::H:
        return QStringLiteral("Réessaie une fois. Si l’erreur persiste, transmets le code ci-dessous au support "
                              "Zelvane. Ne supprime pas ton Bridge.");
    case Advice::I:
        return QStringLiteral("Relance le test une fois. Si l’erreur revient, transmets le code ci-dessous au support "
                              "Zelvane.");
    case Advice::J:
        return QStringLiteral("Vérifie l’alimentation du Bridge et sa connexion au routeur. Dans l’application "
                              "Android Zelvane installée, sur le même Wi-Fi et avec une association locale, teste le "
                              "mode Local. Si le local fonctionne et que le Distant échoue, transmets ce code au "
                              "support. L’application Philips Hue est facultative ; ne réinitialise pas le Bridge.");
    }
    return {};
}

QString statusAdvice(int status)
{
    if (status == 401)
        return QStringLiteral("Reconnecte-toi à ton compte Zelvane, puis relance le test.");
    if (status == 429)
        return QStringLiteral("Attends une minute avant de réessayer.");
    return QStringLiteral("Vérifie ta connexion Internet et réessaie. Si le problème persiste, transmets le code "
                          "ci-dessous au support Zelvane.");
}

// Unreadable text, and valid JSON that is not an object such as [] or "x", become an empty object.
// Callers can therefore use contains directly, and a bad error body simply leads to the status
// wording.
json decodedObject(const QString &body)
{
    auto decoded = zelvaneDecodeJson(body.toUtf8(), kZelvaneRelayAnswerLimits);
    return decoded && decoded->is_object() ? std::move(*decoded) : json::object();
}

QString errorCode(const json &reply)
{
    // The type test prevents get from throwing when the field is a number or an object; such a
    // field counts as no code at all.
    if (reply.contains("error") && reply["error"].is_string())
        return QString::fromStdString(reply["error"].get<std::string>());
    return {};
}

// Both bounds are inclusive, and high must not be negative because it is cast to unsigned.
// Fractional numbers are refused, even 30.0.
bool integerIn(const json &value, int64_t low, int64_t high)
{
    if (!value.is_number_integer())
        return false;
    // The parser stores non-negative integers as unsigned. Comparing with high before the cast to
    // int64_t stops a value above the signed range from wrapping to a negative number.
    if (value.is_number_unsigned())
        return value.get<uint64_t>() <= uint64_t(high) && int64_t(value.get<uint64_t>()) >= low;
    const int64_t v = value.get<int64_t>();
    return v >= low && v <= high;
}

HttpHeaders toHttpHeaders(const QMap<QString, QString> &headers)
{
    HttpHeaders out;
    for (auto it = headers.cbegin(); it != headers.cend(); ++it)
        out.append({it.key().toUtf8(), it.value().toUtf8()});
    return out;
}

// An HTTP date ("Wed, 21 Oct 2015 07:28:00 GMT"), or any RFC 2822 date.
QDateTime httpDate(const QString &value)
{
    // Month names are matched in English here, independently of the system locale. The weekday is
    // optional and is not compared with the date; numeric offsets such as +0200 do not match and
    // go to Qt's RFC 2822 parser.
    static const QRegularExpression imf(QStringLiteral(
        "\\A(?:[A-Za-z]{3},\\s*)?(\\d{1,2})\\s+([A-Za-z]{3})\\s+(\\d{4})\\s+(\\d{2}):(\\d{2}):(\\d{2})\\s+(?:GMT|UTC)\\z"));
    const auto match = imf.match(value);
    if (!match.hasMatch())
        return QDateTime::fromString(value, Qt::RFC2822Date);
    static const QStringList months = {QStringLiteral("jan"), QStringLiteral("feb"), QStringLiteral("mar"),
                                       QStringLiteral("apr"), QStringLiteral("may"), QStringLiteral("jun"),
                                       QStringLiteral("jul"), QStringLiteral("aug"), QStringLiteral("sep"),
                                       QStringLiteral("oct"), QStringLiteral("nov"), QStringLiteral("dec")};
    // indexOf gives 9 for "oct", hence month 10; an unknown name gives -1, hence 0, which is
    // rejected below together with impossible days and times.
    const int month = months.indexOf(match.captured(2).toLower()) + 1;
    const QDate date(match.captured(3).toInt(), month, match.captured(1).toInt());
    const QTime time(match.captured(4).toInt(), match.captured(5).toInt(), match.captured(6).toInt());
    if (month == 0 || !date.isValid() || !time.isValid())
        return {};
    return QDateTime(date, time, Qt::UTC);
}

// Stores the text before calling the callback, so a callback that reads hueLastRemoteDiagnostic
// sees the same message. The callback may be empty.
void fail(const QString &message, const HueRemoteDiagnosticCallback &report)
{
    relay().lastDiagnostic = message;
    if (report)
        report(message);
}
} // namespace

QString zelvaneServiceSiteHost() { return QUrl(zelvaneServiceBase()).host(); }

// Covers exchanges that brought no HTTP answer, so there is no status or body to explain. The
// closing code tells a timeout from other connection failures.
QString zelvaneRemoteConnectionFailure(bool timeout)
{
    const QString headline =
        timeout ? QStringLiteral("Le serveur Zelvane ne répond pas dans le délai prévu.")
                : QStringLiteral("La connexion au serveur Zelvane a échoué ; la cause exacte n’a pas pu être déterminée.");
    return headline + QStringLiteral("\n\nQue faire ? Vérifie ta connexion Internet et essaie d’ouvrir ")
           + zelvaneServiceSiteHost()
           + QStringLiteral(". Si le site reste inaccessible, réessaie plus tard. Si le site fonctionne mais que le test "
                            "échoue, transmets ce code au support.\n\nCode de diagnostic : ")
           + (timeout ? QStringLiteral("ZELVANE_TIMEOUT") : QStringLiteral("ZELVANE_CONNECTION"));
}

// Gives the headline alone, without advice or diagnostic code. A known code in the body wins over
// the status: a 502 carrying hue_bridge_disabled is described as a disabled bridge.
QString zelvaneRemoteFailureForResponse(int status, const QString &body)
{
    const QString code = errorCode(decodedObject(body));
    return knownCode(code) ? knownHeadline(code) : statusHeadline(status);
}

// Assembles headline, advice, optional wait and a code line for support. Only recognised codes,
// two fixed stage names and bounded integers are taken from the body, so unexpected server text is
// not shown to the user.
QString zelvaneRemoteDiagnosticForResponse(int status, const QString &body)
{
    const json reply = decodedObject(body);
    const QString code = errorCode(reply);
    const json diagnostic = reply.contains("diagnostic") ? reply["diagnostic"] : json();
    const KnownCode *known = knownCode(code);

    const QString headline = known ? zelvaneRemoteFailureForResponse(status, body) : statusHeadline(status);
    const QString advice = known ? adviceText(known->advice, diagnostic) : statusAdvice(status);
    QString wait;
    // The wait is displayed only for this code and for 1 to 86400 seconds, one day at most. It is
    // text only: the real back-off is computed from the Retry-After header.
    if (code == QStringLiteral("hue_remote_rate_limited") && reply.contains("retry_after_seconds")
        && integerIn(reply["retry_after_seconds"], 1, 86400))
        wait = QStringLiteral("\nAttente indiquée : %1 secondes.").arg(reply["retry_after_seconds"].get<int64_t>());

    QStringList parts{QStringLiteral("Zelvane HTTP %1").arg(status)};
    if (known)
        parts.append(code);
    if (diagnostic.is_object()) {
        if (diagnostic.contains("stage") && diagnostic["stage"] == "authorization")
            parts.append(QStringLiteral("renouvellement de l’autorisation"));
        else if (diagnostic.contains("stage") && diagnostic["stage"] == "bridge")
            parts.append(QStringLiteral("accès au Bridge"));
        // Example: status 502 with code hue_remote_timeout, stage "bridge" and hue_http_status 504
        // ends in "Zelvane HTTP 502 · hue_remote_timeout · accès au Bridge · Philips Hue HTTP
        // 504". Absent or out-of-range numbers are skipped.
        const std::pair<const char *, const char *> labelled[] = {
            {"hue_http_status", "Philips Hue HTTP"}, {"hue_error_type", "erreur Hue"}, {"transport_code", "transport"}};
        for (const auto &[key, label] : labelled)
            if (diagnostic.contains(key) && integerIn(diagnostic[key], 0, 9999))
                parts.append(QString::fromUtf8(label) + QLatin1Char(' ')
                             + QString::number(diagnostic[key].get<int64_t>()));
    }
    return headline + QStringLiteral("\n\nQue faire ? ") + advice + wait + QStringLiteral("\n\nCode de diagnostic : ")
           + parts.join(QStringLiteral(" · "));
}

// Returns a duration, not a deadline. Retry-After is tried as a number of seconds, then as a date,
// and the doubling delay is used when neither gives a wait. nowMicros must be wall-clock time
// since the epoch, because dates are compared with it.
int64_t zelvaneRemoteBackoffMicros(const QByteArray &retryAfter, int consecutive429, int64_t nowMicros)
{
    const QString value = QString::fromLatin1(retryAfter).trimmed();
    static const QRegularExpression integer(QRegularExpression::anchoredPattern(QStringLiteral("[+-]?[0-9]+")));
    if (integer.match(value).hasMatch()) {
        bool ok = false;
        const qlonglong seconds = value.toLongLong(&ok);
        if (!ok) // more digits than fit: a huge wait, capped below
            return value.startsWith(QLatin1Char('-')) ? 1000000 : kMaxWaitMicros;
        // The wait is at least one second, so "0" and "-5" both give 1,000,000 microseconds; "120"
        // gives 120,000,000 and "7200" is cut to one hour.
        return std::min<int64_t>(std::max<qlonglong>(seconds, 1) * 1000000LL, kMaxWaitMicros);
    }
    if (!value.isEmpty()) {
        QDateTime when = httpDate(value);
        if (!when.isValid())
            when = QDateTime::fromString(value, Qt::ISODateWithMs);
        if (when.isValid()) {
            const int64_t until = when.toMSecsSinceEpoch() * 1000;
            // A date already past gives no usable wait, so control goes on to the doubling delay
            // instead of allowing an immediate request.
            if (until > nowMicros)
                return std::min<int64_t>(until - nowMicros, kMaxWaitMicros);
        }
    }
    // The first 429 waits 60 seconds, the second 120, the third 240. From the seventh on, the
    // shift stays at 6, giving 3840 seconds, which the cap reduces to 3600.
    const int doublings = std::min(std::max(consecutive429, 1) - 1, 6);
    return std::min<int64_t>((60LL << doublings) * 1000000LL, kMaxWaitMicros);
}

// Finds the bridge by address and key together. The path needs "api", the key and at least one
// resource segment, so "/api/<key>" alone is not relayed.
std::optional<HueBridgeEndpoint> hueResolveRemoteEndpoint(const QUrl &url, const QList<HueBridgeEndpoint> &endpoints)
{
    const QStringList segments = url.path().split(QLatin1Char('/'), Qt::SkipEmptyParts);
    if (segments.size() < 3 || segments[0] != QStringLiteral("api"))
        return std::nullopt;
    const QString host = url.host();
    std::optional<HueBridgeEndpoint> first;
    QSet<QString> ids;
    for (const HueBridgeEndpoint &endpoint : endpoints) {
        if (endpoint.ip != host || endpoint.applicationKey != segments[1])
            continue;
        if (!first)
            first = endpoint;
        // Collects the distinct identities behind the same address and key. The same bridge listed
        // twice, as saved and as active, counts once; two different identities, or an empty one,
        // make the result ambiguous and nothing is sent.
        ids.insert(zelvaneBridgeIdentityKey(endpoint.id));
    }
    if (!first || ids.size() != 1 || ids.begin()->isEmpty())
        return std::nullopt;
    return first;
}

void zelvaneSetPrivateBridgeEndpointSource(HuePrivateBridgeEndpointSource source)
{
    relay().privateEndpoints = std::move(source);
}

std::optional<int64_t> hueRemoteBlockedUntil() { return relay().blockedUntil; }
int hueRemoteRateLimitCount() { return relay().rateLimitCount; }
QString hueRemoteRateLimitToken() { return relay().rateLimitToken; }
std::optional<QString> hueLastRemoteDiagnostic() { return relay().lastDiagnostic; }

// Tells only that preferences are open and a non-blank token is stored. The origin and a running
// back-off are checked later, when a request is made.
bool hueRemoteRelayUsable()
{
    return zelvanePrefsOpen() && !zelvanePrefs().getString(kSyncTokenKey).value_or(QString()).trimmed().isEmpty();
}
// Bumped once for each PUT that the relay answers with a 2xx status; GETs leave it unchanged.
ZelvaneCounterNotifier &hueRemoteCommandCompleted() { return relay().commandCompleted; }

QCoro::Task<std::optional<HueHttpResponse>> hueTryRemoteRequest(QUrl url, QString method,
                                                                 std::optional<QString> body, int64_t offRevision,
                                                                 HueRemoteDiagnosticCallback report)
{
    // 1-2. Stopwatch; only GET and PUT travel through the relay.
    const int64_t startedAt = zelvaneClock().monotonicMicros();
    if (method != QStringLiteral("GET") && method != QStringLiteral("PUT"))
        co_return std::nullopt;

    // 3-4. The bridge the URL names.
    QList<HueBridgeEndpoint> endpoints;
    // The local copy keeps the callable alive while its task is suspended, even if another source
    // is installed in the meantime.
    if (auto source = relay().privateEndpoints) {
        auto loading = source();
        endpoints = co_await std::move(loading);
    } else {
        // The saved bridges with their keys, in their stored order.
        for (const HueSavedBridge &saved : zelvaneSavedBridges())
            endpoints.append(HueBridgeEndpoint{saved.id, saved.ip, saved.applicationKey});
    }
    // The active bridge goes last, so a matching listed entry is the one returned. With closed
    // preferences its fields are blank, and a blank key cannot match because empty path segments
    // are dropped.
    const ActiveBridge active = zelvanePrefsOpen() ? zelvaneActiveBridge() : ActiveBridge{};
    endpoints.append(HueBridgeEndpoint{active.id.value_or(QString()), active.address.value_or(QString()),
                                       active.key.value_or(QString())});
    const auto endpoint = hueResolveRemoteEndpoint(url, endpoints);
    if (!endpoint)
        co_return std::nullopt;

    // 5. The resource below the key.
    const QString prefix = QStringLiteral("/api/") + endpoint->applicationKey + QLatin1Char('/');
    const QString path = url.path();
    // The resolver ignores empty segments, so "//api/<key>/lights" gets past it; this test refuses
    // such a path before it is cut by position.
    if (!path.startsWith(prefix))
        co_return std::nullopt;
    json request = json::object();
    request["method"] = method.toStdString();
    // Stepping back one character keeps the leading slash: with key "abc" the prefix has 9
    // characters, and "/api/abc/lights/3/state" yields "/lights/3/state".
    request["resource"] = path.mid(prefix.size() - 1).toStdString();

    // 6. The body, decoded.
    if (body && !body->trimmed().isEmpty()) {
        // The body is embedded as JSON, not as a quoted string, so text that cannot be decoded
        // ends the attempt. A blank body leaves the "body" member out.
        auto decoded = zelvaneDecodeJson(body->toUtf8());
        if (!decoded)
            co_return std::nullopt;
        request["body"] = std::move(*decoded);
    }

    // 7. The bridge id sent.
    const QString bridgeId = zelvaneBridgeIdentityKey(endpoint->id);

    // 8. A new account starts without a back-off.
    const QString token = zelvanePrefsOpen() ? zelvanePrefs().getString(kSyncTokenKey).value_or(QString()) : QString();
    // Must come before the wait check, otherwise a user who changes account would still be held by
    // the previous account's limit.
    if (token != relay().rateLimitToken) {
        relay().rateLimitToken = token;
        relay().blockedUntil.reset();
        relay().rateLimitCount = 0;
    }

    // 9. Waiting after too many requests.
    if (relay().blockedUntil && zelvaneClock().monotonicMicros() < *relay().blockedUntil) {
        // Repeats the stored explanation without contacting the server. It does not go through
        // fail, so the stored text and the 429 count stay as they are.
        if (report)
            report(relay().lastDiagnostic.value_or(
                QStringLiteral("API Hue distante en attente après trop de demandes")));
        co_return std::nullopt;
    }

    // The relay carries the account token and the key: only to an https origin.
    const auto origin = relayOrigin();
    if (!origin) {
        fail(QStringLiteral("Adresse du serveur Zelvane refusée : seule une adresse https:// sans identifiant, chemin "
                            "ni paramètre est acceptée pour l’API Hue distante."),
             report);
        co_return std::nullopt;
    }
    QUrl endpointUrl = *origin;
    endpointUrl.setPath(kRelayPath);
    const HttpHeaders httpHeaders = zelvaneRelayRequestHeaders(bridgeId, endpoint->applicationKey);
    const QByteArray payload = QByteArray::fromStdString(request.dump());

    // 10-13. The attempt, repeated once for a GET the bridge side could not serve.
    for (int attempt = 0;; ++attempt) {
        // Runs before every attempt, including the repeat, since the situation may have changed
        // during the pause.
        hueCheckOffPriority(offRevision, method, body);
        // The exchange is a POST even for a GET; the bridge's own method travels inside the
        // payload, which is built once and sent unchanged on a repeat.
        HttpExchange exchange{endpointUrl, "POST", httpHeaders, payload, kRelayTimeoutMs};
        const HttpOutcome outcome = co_await zelvaneServiceExchange(std::move(exchange));
        // Without any answer there is no second attempt, whatever the method; a PUT may already
        // have reached the bridge.
        if (!outcome.answered()) {
            fail(zelvaneRemoteConnectionFailure(outcome.timedOut), report);
            co_return std::nullopt;
        }
        const int status = outcome.status;
        // An answer over the relay's limit is dropped whole, as unreadable.
        if (status >= 200 && status <= 299 && outcome.body.size() > kZelvaneRelayAnswerLimits.maxBytes) {
            fail(knownHeadline(QStringLiteral("hue_remote_invalid_response")), report);
            co_return std::nullopt;
        }
        if (status >= 200 && status <= 299) {
            // Any 2xx answer ends the back-off and erases the last failure, including one recorded
            // by the first attempt of this same request.
            RelayState &state = relay();
            state.blockedUntil.reset();
            state.rateLimitCount = 0;
            if (method == QStringLiteral("PUT"))
                state.commandCompleted.bump();
            state.lastDiagnostic.reset();
            zelvanePreferRemote();
            // The elapsed time, in milliseconds, runs from the start of the call, so it includes
            // loading the endpoints and any first attempt with its pause.
            zelvaneRecordTransport(QStringLiteral("API Hue distante"),
                                   (zelvaneClock().monotonicMicros() - startedAt) / 1000);
            co_return HueHttpResponse{QString::fromUtf8(outcome.body)};
        }
        // Recorded before the repeat is decided, so the callback hears of a first 502 even when
        // the second attempt succeeds.
        fail(zelvaneRemoteDiagnosticForResponse(status, QString::fromUtf8(outcome.body)), report);
        if (status == 429) {
            RelayState &state = relay();
            // Incremented before the delay is computed, so that a first 429 passes 1 and gets the
            // 60-second default.
            state.rateLimitCount += 1;
            // The deadline is on the monotonic clock, so changing the system time does not shorten
            // or lengthen it. The wall clock is passed only to interpret a Retry-After given as a
            // date.
            state.blockedUntil =
                zelvaneClock().monotonicMicros()
                + zelvaneRemoteBackoffMicros(outcome.header("Retry-After"), state.rateLimitCount,
                                             zelvaneClock().nowMicros());
            co_return std::nullopt;
        }
        // Only a GET is repeated, since it changes nothing, and only for 502, 503 and 504. A
        // second failure falls through to the empty result.
        if (method == QStringLiteral("GET") && attempt == 0 && status >= 502 && status <= 504) {
            co_await zelvaneClock().sleepFor(650);
            continue;
        }
        co_return std::nullopt;
    }
}

// Applies the same origin checks as a real request, so it is empty exactly when
// hueTryRemoteRequest would refuse the configured address.
std::optional<QUrl> zelvaneRelayEndpointUrl()
{
    auto origin = relayOrigin();
    if (!origin)
        return std::nullopt;
    origin->setPath(kRelayPath);
    return origin;
}

HttpHeaders zelvaneRelayRequestHeaders(const QString &bridgeId, const QString &applicationKey)
{
    // Starts from the account's sync headers; insert replaces an entry with the same spelling, so
    // the three values set here take precedence.
    QMap<QString, QString> headers = zelvaneSyncHeaders();
    headers.insert(QStringLiteral("Content-Type"), QStringLiteral("application/json"));
    headers.insert(QStringLiteral("X-Hue-Application-Key"), applicationKey);
    headers.insert(QStringLiteral("X-Hue-Bridge-Id"), bridgeId);
    return toHttpHeaders(headers);
}
