#pragma once
// The relay through the service: a CLIP v1 request the bridge cannot take on
// the local network is posted to the service, which passes it to the bridge
// and returns the bridge's answer. After the service reports too many
// requests the relay waits; every failure becomes a complete French message
// (headline, what to do, diagnostic code).
#include "link/hue_http.h"
#include "base/value_notifier.h"

#include <QCoro/QCoroTask>
#include <QByteArray>
#include <QList>
#include <QPair>
#include <QString>
#include <QUrl>
#include <cstdint>
#include <functional>
#include <optional>

using HueRemoteDiagnosticCallback = std::function<void(const QString &)>;

// A bridge the relay may address (id as stored, possibly empty).
struct HueBridgeEndpoint {
    QString id;
    QString ip;
    QString applicationKey;
    bool operator==(const HueBridgeEndpoint &) const = default;
};

// Sends one request through the relay. Returns the bridge's answer, or none:
// a failure's French message goes to `report` (some refusals have none: a
// method other than GET or PUT, no bridge for the URL, a path outside its
// key, a body that is not JSON). Throws only HueCommandCancelled (OFF
// priority).
QCoro::Task<std::optional<HueHttpResponse>> hueTryRemoteRequest(QUrl url, QString method,
                                                                 std::optional<QString> body, int64_t offRevision,
                                                                 HueRemoteDiagnosticCallback report);

// The endpoint whose address and key the URL names, when they belong to
// exactly one known bridge id.
std::optional<HueBridgeEndpoint> hueResolveRemoteEndpoint(const QUrl &url, const QList<HueBridgeEndpoint> &endpoints);

// The saved bridges with their keys, in their stored order; the relay adds the
// active bridge after them. Without a source installed, the relay reads the
// saved bridges (`zelvaneSavedBridges`).
using HuePrivateBridgeEndpointSource = std::function<QCoro::Task<QList<HueBridgeEndpoint>>()>;
void zelvaneSetPrivateBridgeEndpointSource(HuePrivateBridgeEndpointSource source);

// Messages.
QString zelvaneRemoteDiagnosticForResponse(int status, const QString &body);
QString zelvaneRemoteFailureForResponse(int status, const QString &body);
QString zelvaneRemoteConnectionFailure(bool timeout = false);
// The relay's address ("/api/hue/remote.php" on the service's https origin),
// none when the configured service address is not an https origin.
std::optional<QUrl> zelvaneRelayEndpointUrl();
// The headers of a relay request for one bridge: the account headers, the
// JSON content type, the bridge id and the application key.
QList<QPair<QByteArray, QByteArray>> zelvaneRelayRequestHeaders(const QString &bridgeId, const QString &applicationKey);
// The host name of the service's web site, as the messages name it.
QString zelvaneServiceSiteHost();

// How long (microseconds) the relay waits after the n-th consecutive 429:
// the "Retry-After" header as delta-seconds (at least 1), an HTTP date or an
// ISO 8601 date in the future; otherwise 60 s doubling up to 3600 s. Never
// more than 3600 s. `nowMicros` is the wall time.
int64_t zelvaneRemoteBackoffMicros(const QByteArray &retryAfter, int consecutive429, int64_t nowMicros);

// Relay state, for this run.
// The relay can carry a request: an account is linked (its token is stored).
bool hueRemoteRelayUsable();
std::optional<int64_t> hueRemoteBlockedUntil(); // monotonic microseconds
int hueRemoteRateLimitCount();
QString hueRemoteRateLimitToken();
std::optional<QString> hueLastRemoteDiagnostic();
// Bumped after each relayed PUT that succeeded.
ZelvaneCounterNotifier &hueRemoteCommandCompleted();
