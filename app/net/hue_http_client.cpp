/*
 * Sends HTTP requests to Hue bridges and decides for each one whether its application key may
 * leave the computer. A request with a key needs a known bridge id first; over HTTPS the
 * certificate is then judged against that id inside the reply's signals, after the handshake and
 * before the request is sent. What a bridge has shown is kept in the preferences as a pinned
 * certificate digest, a list of ids that answered over HTTPS and a list of ids verified by the Hue
 * roots, and these tighten the rules for later requests. Requests without a key skip the identity
 * check and use a connection manager of their own.
 */
#include "store/preference_keys.h"
#include "net/hue_http_client.h"

#include "base/problem_log.h"
#include "base/program.h"
#include "store/preferences.h"
#include "base/json_depth.h"

#include <QCryptographicHash>
#include <QFile>
#include <QNetworkAccessManager>
#include <QNetworkProxyFactory>
#include <QRegularExpression>
#include <QSslConfiguration>
#include <nlohmann/json.hpp>

namespace {
// Where the id expected at an address comes from. It belongs to the program object, so that every
// client made during the run sees the same declarations and sources.
struct BridgeIdentityState {
    QHash<QString, QString> declared; // host -> normalised id
    BridgeIdentitySource source;
    HueSavedBridgeSource savedBridges;
};

struct HttpClientSlot {
    std::unique_ptr<HueHttpClient> client;
};

// Private hosts are reached directly; anything else follows the system's
// proxy settings.
class BridgeProxyFactory : public QNetworkProxyFactory {
public:
    QList<QNetworkProxy> queryProxy(const QNetworkProxyQuery &query) override
    {
        if (isPrivateHueHost(query.peerHostName()))
            return {QNetworkProxy(QNetworkProxy::NoProxy)};
        return systemProxyForQuery(query);
    }
};

const QString kActiveBridgeIp = zelvane_keys::kBridgeIp;
const QString kActiveBridgeId = zelvane_keys::kBridgeId;

// Gives a fresh copy of the JSON object that maps a normalised bridge id to the hex digest of its
// certificate. Closed preferences, a missing value, text that does not parse and JSON of another
// kind all come back as an empty object, so callers can look up keys without further checks.
// Changes to the copy last only when it is passed to storePins.
nlohmann::ordered_json storedPins()
{
    if (!zelvanePrefsOpen())
        return nlohmann::ordered_json::object();
    const auto text = zelvanePrefs().getString(kBridgeTlsPinsKey);
    if (!text)
        return nlohmann::ordered_json::object();
    auto pins = zelvaneDecodeJson(text->toUtf8());
    return pins && pins->is_object() ? std::move(*pins) : nlohmann::ordered_json::object();
}

// Writes the whole map back, so it has to be given the complete set read by storedPins and not
// just the changed entry. Nothing is written while the preferences are closed.
void storePins(const nlohmann::ordered_json &pins)
{
    if (zelvanePrefsOpen())
        zelvanePrefs().setString(kBridgeTlsPinsKey, QString::fromStdString(pins.dump()));
}

// Adds the id to the list read by zelvaneBridgeHttpsConfirmed, after which exchange refuses to
// send that bridge's key over plain HTTP. An id already listed causes no write.
void rememberHttpsAnswer(const QString &idKey)
{
    if (idKey.isEmpty() || !zelvanePrefsOpen())
        return;
    QStringList ids = zelvanePrefs().getStringList(kBridgeHttpsIdsKey).value_or(QStringList());
    if (ids.contains(idKey))
        return;
    ids.append(idKey);
    zelvanePrefs().setStringList(kBridgeHttpsIdsKey, ids);
}

// Notes that this bridge has presented a chain from the Hue roots. From then on
// checkBridgeIdentity refuses a self-signed certificate for the same id.
void rememberRootVerified(const QString &idKey)
{
    if (idKey.isEmpty() || !zelvanePrefsOpen())
        return;
    QStringList ids = zelvanePrefs().getStringList(kBridgeRootVerifiedIdsKey).value_or(QStringList());
    if (ids.contains(idKey))
        return;
    ids.append(idKey);
    zelvanePrefs().setStringList(kBridgeRootVerifiedIdsKey, ids);
}

bool wasRootVerified(const QString &idKey)
{
    return zelvanePrefsOpen()
           && zelvanePrefs().getStringList(kBridgeRootVerifiedIdsKey).value_or(QStringList()).contains(idKey);
}

QString certificateDigest(const QSslCertificate &certificate)
{
    return QString::fromLatin1(certificate.digest(QCryptographicHash::Sha256).toHex());
}

struct IdentityVerdict {
    bool ok = false;
    QString failure;
};

// Decides whether the certificate `leaf` proves the bridge id `idKey`.
// `errors` are those found when validating against the Hue roots (empty when
// the chain validated and the host name matched).
IdentityVerdict checkBridgeIdentity(const QString &host, const QString &idKey, const QSslCertificate &leaf,
                                    const QList<QSslError> &errors)
{
    if (leaf.isNull())
        return {false, QStringLiteral("Certificat absent pour le Bridge à l’adresse ") + host
                           + QStringLiteral(" : la clé n’est pas envoyée.")};
    // A self-signed certificate proves nothing by itself: it is the pin.
    const bool selfSigned = leaf.isSelfSigned() || std::any_of(errors.begin(), errors.end(), [](const QSslError &e) {
                                return e.error() == QSslError::SelfSignedCertificate;
                            });
    // Here the certificate was issued by another party, so the chain has to lead to the Hue roots
    // and the common name has to be the expected id. Pins play no part on this path.
    if (!selfSigned) {
        // A host name mismatch is let through because the name is compared with the bridge id
        // below, not with the address. One error of another kind, such as an expired certificate,
        // is enough to refuse. An empty error list passes, which is the case of a chain that
        // validated outright.
        const bool chainTrusted = std::all_of(errors.begin(), errors.end(), [](const QSslError &error) {
            return error.error() == QSslError::HostNameMismatch;
        });
        if (!chainTrusted)
            return {false, QStringLiteral("Certificat non reconnu pour le Bridge à l’adresse ") + host
                               + QStringLiteral(" : la clé n’est pas envoyée.")};
        const QString commonName = leaf.subjectInfo(QSslCertificate::CommonName).join(QString());
        // Both sides are in normalised form, so case and separators do not matter. The empty test
        // keeps a common name without hexadecimal digits from matching an empty id.
        if (zelvaneBridgeIdentityKey(commonName) == idKey && !idKey.isEmpty()) {
            rememberRootVerified(idKey);
            return {true, {}};
        }
        return {false, QStringLiteral("Le certificat reçu à l’adresse ") + host
                           + QStringLiteral(" n’est pas celui du Bridge attendu : la clé n’est pas envoyée.")};
    }
    const QString message = QStringLiteral("L’identité du Bridge ") + idKey
                            + QStringLiteral(" a changé (son certificat est différent) : associe à nouveau ce Bridge.");
    // A bridge that has shown a certificate from the Hue roots does not fall
    // back to a self-signed one: that is someone else answering in its name.
    if (wasRootVerified(idKey)) {
        zelvaneReportWarning(message);
        return {false, message};
    }
    // From here on the certificate is self-signed and the bridge has no root-verified past, so the
    // digest is all that ties it to the id.
    const QString digest = certificateDigest(leaf);
    nlohmann::ordered_json pins = storedPins();
    const std::string key = idKey.toStdString();
    // First contact: the certificate is accepted and its digest becomes the pin. An entry that is
    // not a string is treated as missing and overwritten.
    if (!pins.contains(key) || !pins[key].is_string()) {
        pins[key] = digest.toStdString();
        storePins(pins);
        zelvaneReportWarning(QStringLiteral("Certificat du Bridge ") + idKey
                             + QStringLiteral(" mémorisé à la première connexion (") + digest.left(16)
                             + QStringLiteral("…)."));
        return {true, {}};
    }
    if (QString::fromStdString(pins[key].get<std::string>()).compare(digest, Qt::CaseInsensitive) == 0)
        return {true, {}};
    // The pin is left as it was, so the bridge stays refused until zelvaneForgetBridgeTlsPin
    // removes the entry and the next self-signed certificate is pinned in its place.
    zelvaneReportWarning(message);
    return {false, message};
}
} // namespace

// Takes the first two parts of an IPv4 address, which are enough for these ranges: 172.16 to
// 172.31 are private and 172.32 is not. Link-local 169.254 counts as private here, which is why
// the subnet scan takes it out again.
bool zelvaneIsPrivateIpv4Prefix(long long first, long long second)
{
    return first == 10 || (first == 172 && second >= 16 && second <= 31) || (first == 192 && second == 168)
           || (first == 169 && second == 254);
}

namespace {
// The four parts of a dotted address written in plain decimal digits (what
// QUrl gives for an IPv4 host), without the number parser's conversions.
// False when a part is anything else: the caller reads it the slow way.
bool plainDottedNumbers(QStringView host, long long (&numbers)[4], int &count)
{
    // A true result only means that every part was made of digits; the caller still has to check
    // `count`, since 10.1 gives true with a count of 2.
    count = 0;
    long long value = 0;
    int digits = 0;
    for (qsizetype i = 0; i <= host.size(); ++i) {
        if (i == host.size() || host[i] == QLatin1Char('.')) {
            if (digits == 0 || count == 4)
                return false;
            numbers[count++] = value;
            value = 0;
            digits = 0;
            continue;
        }
        const char16_t u = host[i].unicode();
        // Eighteen digits are the most a part may have: the largest such number is below the limit
        // of a 64-bit integer, so the multiplication below cannot overflow.
        if (u < u'0' || u > u'9' || digits == 18)
            return false;
        value = value * 10 + (u - u'0');
        ++digits;
    }
    return true;
}
} // namespace

bool isPrivateHueHost(const QString &host)
{
    // Runs several times for every request: no allocation.
    if (host.compare(QLatin1String("localhost"), Qt::CaseInsensitive) == 0
        || host.endsWith(QLatin1String(".local"), Qt::CaseInsensitive))
        return true;
    long long numbers[4];
    // A host in plain digits is settled here, whichever way it turns out. Other text, such as a
    // DNS name, goes on to the slower loop, where a part that toLongLong cannot read gives false.
    if (int parts = 0; plainDottedNumbers(host, numbers, parts))
        return parts == 4 && (numbers[0] == 127 || zelvaneIsPrivateIpv4Prefix(numbers[0], numbers[1]));
    int count = 0;
    qsizetype start = 0;
    const QStringView view(host);
    for (qsizetype i = 0; i <= view.size(); ++i) {
        if (i < view.size() && view[i] != QLatin1Char('.'))
            continue;
        // Four numbers are already stored, so a fifth part would be written past the end of the
        // array.
        if (count == 4)
            return false;
        bool ok = false;
        numbers[count++] = view.mid(start, i - start).toLongLong(&ok);
        if (!ok)
            return false;
        start = i + 1;
    }
    if (count != 4)
        return false;
    return numbers[0] == 127 || zelvaneIsPrivateIpv4Prefix(numbers[0], numbers[1]);
}

// Gives the form in which ids are compared and stored: hexadecimal digits only, letters in upper
// case. Thus 00:1a:2b becomes 001A2B. Text without such digits gives an empty string, which
// callers treat as no id. Applying it twice changes nothing.
QString zelvaneBridgeIdentityKey(const QString &bridgeId)
{
    // Read for every request that carries a key: written in place.
    QString key(bridgeId.size(), Qt::Uninitialized);
    // Characters are only dropped or replaced one for one, so the input's length is enough room,
    // and the truncation below removes the unused end.
    QChar *out = key.data();
    qsizetype length = 0;
    for (const QChar c : bridgeId) {
        const char16_t u = c.unicode();
        if ((u >= u'0' && u <= u'9') || (u >= u'A' && u <= u'F'))
            out[length++] = c;
        else if (u >= u'a' && u <= u'f')
            out[length++] = QChar(u - u'a' + u'A');
    }
    key.truncate(length);
    return key;
}

bool zelvaneRequestCarriesBridgeKey(const QUrl &url, const HttpHeaders &headers)
{
    // An empty header value is no key, so the path still decides in that case.
    for (const auto &[name, value] : headers)
        if (name.compare("hue-application-key", Qt::CaseInsensitive) == 0 && !value.isEmpty())
            return true;
    // A segment after "/api", other than a final "config".
    const QString path = url.path();
    // A view into `path`, which must stay alive as long as `rest` is used. Repeated slashes are
    // skipped, so //api//abc is read like /api/abc.
    QStringView rest(path);
    while (rest.startsWith(QLatin1Char('/')))
        rest = rest.mid(1);
    if (!rest.startsWith(QLatin1String("api/")))
        return false;
    rest = rest.mid(4);
    while (rest.startsWith(QLatin1Char('/')))
        rest = rest.mid(1);
    if (rest.isEmpty())
        return false;
    // /api/config can be read without a key. In /api/abc/config the remainder is abc/config, which
    // differs from both forms, so the request counts as carrying a key.
    return rest != QLatin1String("config") && rest != QLatin1String("config/");
}

QString zelvaneMaskBridgeKeys(QString text)
{
    static const QRegularExpression pattern(QStringLiteral("/api/([^/?#\\s\"'<>]+)"));
    QString out;
    qsizetype last = 0;
    auto it = pattern.globalMatch(text);
    while (it.hasNext()) {
        const auto match = it.next();
        // `last` is the end of the previous match; the text between two matches is copied
        // unchanged, and the rest follows after the loop.
        out += QStringView(text).mid(last, match.capturedStart() - last);
        const QString segment = match.captured(1);
        out += segment == QStringLiteral("config") ? match.captured(0) : QStringLiteral("/api/***");
        last = match.capturedEnd();
    }
    out += QStringView(text).mid(last);
    return out;
}

// Asks in a fixed order and takes the first usable id: one declared for the host, the installed
// source, the active bridge in the preferences, then the saved bridges. A returned id is
// normalised and not empty. Without a result, exchange refuses to send a key to this host.
std::optional<QString> zelvaneExpectedBridgeId(const QString &host)
{
    auto &state = program().get<BridgeIdentityState>();
    if (auto it = state.declared.constFind(host); it != state.declared.constEnd())
        return *it;
    if (state.source)
        if (auto id = state.source(host); id && !zelvaneBridgeIdentityKey(*id).isEmpty())
            return zelvaneBridgeIdentityKey(*id);
    // The declared ids and the source work without preferences; the two remaining places are read
    // from them.
    if (!zelvanePrefsOpen())
        return std::nullopt;
    const auto activeIp = hueGetString(kActiveBridgeIp);
    if (activeIp && activeIp->trimmed() == host) {
        const QString key = zelvaneBridgeIdentityKey(hueGetString(kActiveBridgeId).value_or(QString()));
        if (!key.isEmpty())
            return key;
    }
    // A saved bridge at this address (the first one with a known id).
    for (const HueSavedBridge &saved : zelvaneSavedBridges())
        if (saved.ip == host && !zelvaneBridgeIdentityKey(saved.id).isEmpty())
            return zelvaneBridgeIdentityKey(saved.id);
    return std::nullopt;
}

void zelvaneSetSavedBridgeSource(HueSavedBridgeSource source)
{
    program().get<BridgeIdentityState>().savedBridges = std::move(source);
}

QList<HueSavedBridge> zelvaneSavedBridges()
{
    const auto &source = program().get<BridgeIdentityState>().savedBridges;
    // An absent source and closed preferences both look like having no saved bridges; the source
    // is not called in either case.
    if (!source || !zelvanePrefsOpen())
        return {};
    return source();
}

void zelvaneDeclareBridgeIdentity(const QString &host, const QString &bridgeId)
{
    auto &declared = program().get<BridgeIdentityState>().declared;
    const QString key = zelvaneBridgeIdentityKey(bridgeId);
    // An id with nothing left after normalising withdraws the declaration, so the lookup falls
    // through to the other sources instead of finding an empty id.
    if (key.isEmpty())
        declared.remove(host);
    else
        declared.insert(host, key);
}

void zelvaneSetBridgeIdentitySource(BridgeIdentitySource source)
{
    program().get<BridgeIdentityState>().source = std::move(source);
}

std::optional<QString> zelvaneBridgeTlsPin(const QString &bridgeId)
{
    const auto pins = storedPins();
    const std::string key = zelvaneBridgeIdentityKey(bridgeId).toStdString();
    if (key.empty() || !pins.contains(key) || !pins[key].is_string())
        return std::nullopt;
    return QString::fromStdString(pins[key].get<std::string>());
}

void zelvaneForgetBridgeTlsPin(const QString &bridgeId)
{
    // Only the pin goes; the lists of ids seen over HTTPS and verified by the roots stay. The next
    // self-signed certificate of a bridge that was not root-verified is then pinned as on first
    // contact.
    auto pins = storedPins();
    const std::string key = zelvaneBridgeIdentityKey(bridgeId).toStdString();
    if (pins.contains(key)) {
        pins.erase(key);
        storePins(pins);
    }
}

bool zelvaneBridgeHttpsConfirmed(const QString &bridgeId)
{
    const QString key = zelvaneBridgeIdentityKey(bridgeId);
    if (key.isEmpty() || !zelvanePrefsOpen())
        return false;
    return zelvanePrefs().getStringList(kBridgeHttpsIdsKey).value_or(QStringList()).contains(key);
}

QList<QSslCertificate> zelvaneHueBridgeRoots()
{
    // Registers the compiled-in resources by hand. When they sit in a static library the linker
    // can leave out their automatic registration, and the open below would then fail and give an
    // empty list.
    Q_INIT_RESOURCE(core);
    QFile file(QStringLiteral(":/zelvane/hue-bridge-roots.pem"));
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return QSslCertificate::fromData(file.readAll(), QSsl::Pem);
}

HueHttpClient::HueHttpClient(QList<QSslCertificate> bridgeRoots, QObject *parent)
    : QObject(parent), m_roots(std::move(bridgeRoots))
{
    // The Hue roots replace the system's authorities instead of joining them, so a certificate
    // from a public authority does not validate for a bridge. Peer verification has to be on for
    // the errors to reach the sslErrors handlers.
    QSslConfiguration ssl = QSslConfiguration::defaultConfiguration();
    ssl.setCaCertificates(m_roots);
    ssl.setPeerVerifyMode(QSslSocket::VerifyPeer);
    m_identityRequest.setSslConfiguration(ssl);
}

HueHttpClient::~HueHttpClient() = default;

QNetworkAccessManager *HueHttpClient::makeManager(QObject *parent)
{
    auto *manager = new QNetworkAccessManager(parent);
    // zelvaneHttpExchange still reads the reply after it has finished and then deletes it itself.
    manager->setAutoDeleteReplies(false);
    // The manager takes ownership of the factory, so each manager needs one of its own.
    manager->setProxyFactory(new BridgeProxyFactory);
    return manager;
}

QNetworkAccessManager &HueHttpClient::plainManager()
{
    if (!m_plain)
        m_plain = makeManager(this);
    return *m_plain;
}

QNetworkAccessManager &HueHttpClient::identityManager(const QString &idKey)
{
    // Qt keeps connections open and reuses them without a new handshake, in which case neither
    // sslErrors nor encrypted is emitted. One manager for each id means that a reused connection
    // was judged for this same bridge, and not opened by a key-less request that accepts other
    // certificates.
    auto it = m_byIdentity.find(idKey);
    if (it == m_byIdentity.end())
        it = m_byIdentity.insert(idKey, makeManager(this));
    return **it;
}

namespace {
BridgeHttpOutcome refusedOutcome(const QString &message)
{
    // Built without touching the network. Status 0 and the handshake error both make answered()
    // false, and `identityFailure` tells a refusal apart from an ordinary connection fault.
    BridgeHttpOutcome outcome;
    outcome.error = QNetworkReply::SslHandshakeFailedError;
    outcome.errorText = message;
    outcome.identityFailure = message;
    return outcome;
}

BridgeHttpOutcome fromHttp(HttpOutcome outcome)
{
    BridgeHttpOutcome result;
    // Moves only the base part across; the bridge-specific fields keep their defaults until the
    // caller fills them in.
    static_cast<HttpOutcome &>(result) = std::move(outcome);
    return result;
}
} // namespace

// Takes one of three routes: plain HTTP, HTTPS without identity, or HTTPS with the certificate
// checked against an id. Identity is required when the caller asks for it or when the request
// carries a key. An id passed in wins over the one looked up for the host. The refusals made
// before a route is taken return at once, with nothing sent.
QCoro::Task<BridgeHttpOutcome> HueHttpClient::exchange(HttpExchange exchange, std::optional<QString> requireIdentity)
{
    // Copied because `exchange` is moved into the request below while the host is still needed.
    const QUrl url = exchange.url;
    const QString host = url.host();
    const bool https = url.scheme() == QStringLiteral("https");
    const bool identity = requireIdentity.has_value() || zelvaneRequestCarriesBridgeKey(url, exchange.headers);
    const std::optional<QString> idKey =
        !identity ? std::nullopt
                  : (requireIdentity ? std::optional<QString>(zelvaneBridgeIdentityKey(*requireIdentity))
                                     : zelvaneExpectedBridgeId(host));

    // The key goes only to a host whose bridge id is known, whatever the
    // scheme: an answer to a key-less request proves nothing about who holds
    // the address.
    if (identity && (!idKey || idKey->isEmpty()))
        co_return refusedOutcome(QStringLiteral("Identité du Bridge inconnue à l’adresse ") + host
                                 + QStringLiteral(" : sa clé n’est pas envoyée. Associe à nouveau ce Bridge."));

    if (!https) {
        // Stops a fall back to HTTP, where no certificate shows who answers, once this bridge is
        // known to speak HTTPS.
        if (identity && zelvaneBridgeHttpsConfirmed(*idKey))
            co_return refusedOutcome(QStringLiteral("Le Bridge ") + *idKey
                                     + QStringLiteral(" a déjà répondu en HTTPS : sa clé n’est plus envoyée en HTTP."));
        QNetworkRequest request;
        ReplyHook none;
        HttpOutcome outcome = co_await zelvaneHttpExchange(plainManager(), std::move(exchange), request, none);
        co_return fromHttp(std::move(outcome));
    }

    if (!identity) {
        // The rule for key-less requests: normal validation, except that port
        // 443 of a private host may present any certificate.
        const bool lenient = url.port(443) == 443 && isPrivateHueHost(host);
        ReplyHook hook = [lenient](QNetworkReply *reply) {
            QObject::connect(reply, &QNetworkReply::sslErrors, reply, [reply, lenient](const QList<QSslError> &) {
                if (lenient)
                    reply->ignoreSslErrors();
            });
        };
        QNetworkRequest request;
        HttpOutcome outcome = co_await zelvaneHttpExchange(plainManager(), std::move(exchange), request, hook);
        co_return fromHttp(std::move(outcome));
    }

    QNetworkRequest request = m_identityRequest;
    struct Check {
        bool decided = false;
        QString failure;
    };
    // Shared with the signal handlers, which live as long as the reply and can therefore run after
    // this coroutine has ended.
    auto check = std::make_shared<Check>();
    const QString expected = *idKey;
    ReplyHook hook = [check, host, expected](QNetworkReply *reply) {
        QObject::connect(reply, &QNetworkReply::sslErrors, reply,
                         [reply, check, host, expected](const QList<QSslError> &errors) {
                             // Set before the verdict: when the errors are ignored the handshake
                             // completes and encrypted follows, and that handler must not judge
                             // the certificate a second time with an empty error list.
                             check->decided = true;
                             QSslCertificate leaf = reply->sslConfiguration().peerCertificate();
                             // The reply's configuration may not hold the certificate yet at this
                             // stage; the first error then supplies the one it refers to.
                             if (leaf.isNull() && !errors.isEmpty())
                                 leaf = errors.first().certificate();
                             const IdentityVerdict verdict = checkBridgeIdentity(host, expected, leaf, errors);
                             // Only these errors of this certificate: a blanket
                             // ignore would stay on the connection channel and
                             // let a later connection to another certificate
                             // through without asking again.
                             if (verdict.ok)
                                 reply->ignoreSslErrors(errors);
                             else
                                 check->failure = verdict.failure;
                         });
        // A chain that validated without any error still has to name the
        // expected bridge; nothing has been sent when this runs.
        QObject::connect(reply, &QNetworkReply::encrypted, reply, [reply, check, host, expected] {
            if (check->decided)
                return;
            check->decided = true;
            const IdentityVerdict verdict =
                checkBridgeIdentity(host, expected, reply->sslConfiguration().peerCertificate(), {});
            if (!verdict.ok) {
                check->failure = verdict.failure;
                // Aborting here stops the request before its key is written to the connection. On
                // the sslErrors path no abort is needed, because Qt closes a connection whose
                // errors are not ignored.
                reply->abort();
            }
        });
    };
    HttpOutcome answered = co_await zelvaneHttpExchange(identityManager(expected), std::move(exchange), request, hook);
    BridgeHttpOutcome outcome = fromHttp(std::move(answered));
    // The recorded reason replaces Qt's own text, which would only speak of a cancelled or failed
    // connection. With status 0 the outcome cannot pass for an answer.
    if (!check->failure.isEmpty()) {
        outcome.status = 0;
        outcome.body.clear();
        outcome.errorText = check->failure;
        outcome.identityFailure = check->failure;
    } else if (outcome.status > 0 && !m_confirmed.contains(expected)) {
        // A verified bridge that began an answer over HTTPS speaks HTTPS, even
        // when that answer was then cut short.
        rememberHttpsAnswer(expected);
        // Spares later requests to this bridge the reading of the stored list.
        m_confirmed.insert(expected);
    }
    co_return outcome;
}

// Reports what certificate a host shows and whether its chain leads to the Hue roots, without
// comparing it with an expected id or changing stored pins. Requests over HTTP or with a key go
// through exchange instead, so they keep its rules, and `chainTrusted` is not worked out for them.
QCoro::Task<BridgeHttpOutcome> HueHttpClient::inspect(HttpExchange exchange)
{
    const QUrl url = exchange.url;
    if (url.scheme() != QStringLiteral("https") || zelvaneRequestCarriesBridgeKey(url, exchange.headers))
        co_return co_await this->exchange(std::move(exchange));

    // A connection of its own, so that the handshake judged is this request's
    // and not one a shared manager made earlier for the same address. This
    // exchange alone owns it, so it outlives the exchange even when the
    // client goes first.
    struct Later {
        // Deferred because the coroutine can be resumed from a signal of a reply that belongs to
        // this manager; deleting it on the spot would destroy the sender during its own signal.
        void operator()(QObject *object) const { object->deleteLater(); }
    };
    std::unique_ptr<QNetworkAccessManager, Later> manager(makeManager(nullptr));
    struct Trust {
        // Empty until a handshake has given a result, so a host that was never reached is not
        // reported as trusted.
        std::optional<bool> chain;
    };
    auto trust = std::make_shared<Trust>();
    const bool lenient = url.port(443) == 443 && isPrivateHueHost(url.host());
    ReplyHook hook = [trust, lenient](QNetworkReply *reply) {
        QObject::connect(reply, &QNetworkReply::sslErrors, reply, [reply, trust, lenient](const QList<QSslError> &errors) {
            // The common name is a bridge id, never the address: only a name
            // mismatch leaves the chain trusted.
            trust->chain = std::all_of(errors.begin(), errors.end(), [](const QSslError &error) {
                return error.error() == QSslError::HostNameMismatch;
            });
            // Ignoring lets the request go on but does not alter the verdict: a self-signed bridge
            // can be answered here and still have `chain` set to false.
            if (lenient)
                reply->ignoreSslErrors(errors);
        });
        // A chain without errors emits only this signal. After ignored errors it comes second, and
        // the stored verdict must then stand.
        QObject::connect(reply, &QNetworkReply::encrypted, reply, [trust] {
            if (!trust->chain)
                trust->chain = true;
        });
    };
    QNetworkRequest request = m_identityRequest;
    HttpOutcome answered = co_await zelvaneHttpExchange(*manager, std::move(exchange), request, hook);
    BridgeHttpOutcome outcome = fromHttp(std::move(answered));
    outcome.chainTrusted = trust->chain.value_or(false) && !outcome.peerCertificate.isNull();
    co_return outcome;
}

BridgeCertificateProof zelvaneBridgeCertificateProof(const QString &bridgeId, const QSslCertificate &certificate,
                                                     bool chainTrusted)
{
    // Judges a certificate already received and changes nothing: unlike checkBridgeIdentity it
    // neither stores a pin on first sight nor records a root verification. Roots are tried before
    // the pin, and an unknown self-signed certificate comes back as unverified.
    const QString idKey = zelvaneBridgeIdentityKey(bridgeId);
    if (idKey.isEmpty() || certificate.isNull())
        return BridgeCertificateProof::unverified;
    if (chainTrusted && !certificate.isSelfSigned()
        && zelvaneBridgeIdentityKey(certificate.subjectInfo(QSslCertificate::CommonName).join(QString())) == idKey)
        return BridgeCertificateProof::hueRoots;
    // A pin is considered even when the chain is not trusted, since self-signed bridges have no
    // other proof.
    const auto pin = zelvaneBridgeTlsPin(idKey);
    if (pin && pin->compare(certificateDigest(certificate), Qt::CaseInsensitive) == 0)
        return BridgeCertificateProof::pinned;
    return BridgeCertificateProof::unverified;
}

std::unique_ptr<HueHttpClient> hueCreateHttpClient(QList<QSslCertificate> bridgeRoots)
{
    return std::make_unique<HueHttpClient>(std::move(bridgeRoots));
}

// Makes the shared client on first use and keeps it in the program object, unless one was
// installed before.
HueHttpClient &zelvaneHttpClient()
{
    auto &slot = program().get<HttpClientSlot>();
    if (!slot.client)
        slot.client = hueCreateHttpClient();
    return *slot.client;
}

// The previous client is destroyed here, so a reference obtained earlier from zelvaneHttpClient
// must not be used afterwards. Installing a null pointer makes the next call create a default
// client.
void zelvaneInstallHttpClient(std::unique_ptr<HueHttpClient> client)
{
    program().get<HttpClientSlot>().client = std::move(client);
}
