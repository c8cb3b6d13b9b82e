#pragma once
// The HTTP client for Hue bridges, shared by the whole program.
//
// A bridge must prove who it is before it gets the application key: a
// request that carries the key (path "/api/<key>/..." or the header
// "hue-application-key") goes over HTTPS only to a bridge whose certificate
// chains to the Hue bridge roots with the expected bridge id as common name,
// or, for a bridge with a self-signed certificate, matches the SHA-256 pinned
// for that id (pinned on first contact). Once a bridge id has answered over
// HTTPS, its key never goes over plain HTTP again. The key goes nowhere,
// whatever the scheme, to a host for which no bridge id is expected. A request without the key
// accepts an unverified certificate only on port 443 of a private host.
// Redirects are never followed and private hosts are reached without proxy.
#include "net/http_exchange.h"

#include <QHash>
#include <QList>
#include <QNetworkRequest>
#include <QObject>
#include <QSet>
#include <QSslCertificate>
#include <QString>
#include <functional>
#include <memory>
#include <optional>

class QNetworkAccessManager;

// Preference keys: bridge id -> SHA-256 hex of its self-signed certificate
// (a JSON object), and the ids that have answered over HTTPS (text list).
inline const QString kBridgeTlsPinsKey = QStringLiteral("zelvane_bridge_tls_pins_v1");
inline const QString kBridgeHttpsIdsKey = QStringLiteral("zelvane_bridge_https_v1");
// Bridge ids that once proved themselves through the Hue roots: a self-signed
// certificate is never pinned for them afterwards.
inline const QString kBridgeRootVerifiedIdsKey = QStringLiteral("zelvane_bridge_root_verified_v1");

// The private IPv4 ranges every private-address test of the program shares:
// 10/8, 172.16/12, 192.168/16 and link-local 169.254/16, by the first two parts.
bool zelvaneIsPrivateIpv4Prefix(long long first, long long second);
// A bare host name of the local network: "localhost", names ending in
// ".local", 127/8 and the shared private ranges (parts not checked against
// 255). Case-insensitive.
bool isPrivateHueHost(const QString &host);

// The comparable form of a bridge id: upper case, hexadecimal digits only
// (may be empty: unknown).
QString zelvaneBridgeIdentityKey(const QString &bridgeId);

// True when the request hands over an application key: a path below
// "/api/<key>" (everything but "/api" and "/api/config"), or the header
// "hue-application-key".
bool zelvaneRequestCarriesBridgeKey(const QUrl &url, const HttpHeaders &headers = {});

// `text` with every application key in a path masked: "/api/***/...".
QString zelvaneMaskBridgeKeys(QString text);

// The id the bridge at `host` must prove, normalised; none when unknown.
// Sources, first match wins: ids declared during this run, a registered
// source, the active bridge ("zelvane_bridge_id" when `host` is
// "zelvane_bridge_ip"), the saved bridge profiles (the first one at `host`
// with a known id, as the saved bridge source gives them).
std::optional<QString> zelvaneExpectedBridgeId(const QString &host);
// Declares for this run that `host` is the bridge `bridgeId` (a caller that
// found a known bridge at a new address). An empty id removes the entry.
void zelvaneDeclareBridgeIdentity(const QString &host, const QString &bridgeId);
using BridgeIdentitySource = std::function<std::optional<QString>(const QString &host)>;
void zelvaneSetBridgeIdentitySource(BridgeIdentitySource source);

// The saved bridges, in their stored order (id as stored, address, key).
// The bridge profiles register their reader at start-up; without one, or
// while the preference store is closed, there are none.
struct HueSavedBridge {
    QString id;
    QString ip;
    QString applicationKey;
};
using HueSavedBridgeSource = std::function<QList<HueSavedBridge>()>;
void zelvaneSetSavedBridgeSource(HueSavedBridgeSource source);
QList<HueSavedBridge> zelvaneSavedBridges();

// Pins and HTTPS memory (ids in any spelling).
std::optional<QString> zelvaneBridgeTlsPin(const QString &bridgeId);
// Forgets the pin of a bridge; pairing it again pins its new certificate.
void zelvaneForgetBridgeTlsPin(const QString &bridgeId);
bool zelvaneBridgeHttpsConfirmed(const QString &bridgeId);

// The Hue bridge root certificates shipped with the program.
QList<QSslCertificate> zelvaneHueBridgeRoots();

struct BridgeHttpOutcome : HttpOutcome {
    // Set when the bridge did not prove its identity (unknown id, another
    // bridge's certificate, a changed pin, plain HTTP after HTTPS): the
    // French message, the key was not sent, and no other scheme may be tried.
    QString identityFailure;
    bool identityFailed() const { return !identityFailure.isEmpty(); }
    // inspect(): the certificate shown chains to the bridge roots (the host
    // name aside, since a bridge's common name is its id).
    bool chainTrusted = false;
};

// How a host that answered over HTTPS proved the bridge id it claims,
// weakest first.
enum class BridgeCertificateProof { unverified, pinned, hueRoots };

// What `certificate` proves about `bridgeId`: the bridge roots with that id
// as common name, the pin stored for that id, or nothing. Pins nothing.
BridgeCertificateProof zelvaneBridgeCertificateProof(const QString &bridgeId, const QSslCertificate &certificate,
                                                     bool chainTrusted);

class HueHttpClient : public QObject {
    Q_OBJECT
public:
    explicit HueHttpClient(QList<QSslCertificate> bridgeRoots, QObject *parent = nullptr);
    ~HueHttpClient() override;

    const QList<QSslCertificate> &bridgeRoots() const { return m_roots; }

    // One exchange under the certificate rule. `requireIdentity` makes even a
    // key-less request prove that id (pairing). Never throws.
    QCoro::Task<BridgeHttpOutcome> exchange(HttpExchange exchange, std::optional<QString> requireIdentity = {});
    // A key-less exchange that reports what the host's certificate is worth
    // (`chainTrusted`, `peerCertificate`), on a fresh connection. Over HTTPS
    // it follows the key-less rule; anything else goes through exchange().
    // Never throws.
    QCoro::Task<BridgeHttpOutcome> inspect(HttpExchange exchange);

private:
    // The pipeline benchmark sends its bare GETs through the client's own
    // managers, so that both loops share one connection and network thread.
    friend struct HueHttpClientBenchAccess;

    QNetworkAccessManager &plainManager();
    QNetworkAccessManager &identityManager(const QString &idKey);
    static QNetworkAccessManager *makeManager(QObject *parent);

    QList<QSslCertificate> m_roots;
    QNetworkRequest m_identityRequest; // TLS settings: the Hue roots only
    QNetworkAccessManager *m_plain = nullptr;
    // One manager per bridge id, so that a kept-alive connection is only
    // reused for the bridge it was verified for.
    QHash<QString, QNetworkAccessManager *> m_byIdentity;
    QSet<QString> m_confirmed; // ids already written as answering over HTTPS
};

// A new client; the trust roots are a parameter (tests pass their test CA).
std::unique_ptr<HueHttpClient> hueCreateHttpClient(QList<QSslCertificate> bridgeRoots = zelvaneHueBridgeRoots());

// The one client of the program, made on first use, never closed.
HueHttpClient &zelvaneHttpClient();
void zelvaneInstallHttpClient(std::unique_ptr<HueHttpClient> client);
