#pragma once
// The one road to a Hue bridge: every request of the program goes through
// `hueHttpRequest`, which decides whether it may still go, hands it to the LAN
// controller when sharing is in force, paces light and group commands,
// chooses the route (the relay through the service, CLIP v2, the bridge on
// the local network over HTTPS then HTTP), records which route answered, and
// turns every failure into an exception. Callers get the body of an answer
// below 400 or an exception.
#include "base/errors.h"
#include "base/value_notifier.h"

#include <QCoro/QCoroTask>
#include <QMap>
#include <QString>
#include <QUrl>
#include <cstdint>
#include <functional>
#include <optional>
#include <stdexcept>

struct HueHttpResponse {
    QString body;
};

// A request cancelled by its caller's validity check or refused by the OFF
// priority.
class HueCommandCancelled : public ZelvaneError {
public:
    HueCommandCancelled() : ZelvaneError(QStringLiteral("HueCommandCancelled")) {}
};

// The relay was the last route tried and failed: the complete French message.
class HueRemoteDiagnosticException : public ZelvaneUserError {
public:
    using ZelvaneUserError::ZelvaneUserError;
};

// A plain failure of the pipeline ("HTTP 404 for ...", "Bridge Hue
// inaccessible: ..."); `status` is the HTTP status when one came back. The
// text never holds an application key.
class HueRequestError : public ZelvaneUserError {
public:
    explicit HueRequestError(const QString &message, int status = 0, bool timedOut = false)
        : ZelvaneUserError(message), m_status(status), m_timedOut(timedOut)
    {
    }
    int status() const { return m_status; }
    // The last attempt got no complete answer within its time limit.
    bool timedOut() const { return m_timedOut; }

private:
    int m_status;
    bool m_timedOut;
};

// A request that must not go out in the present state (a local-only request
// while remote access is in use).
class HueStateError : public ZelvaneUserError {
public:
    using ZelvaneUserError::ZelvaneUserError;
};

using HueRequestHeaders = QMap<QString, QString>;

struct HueHttpOptions {
    std::optional<QString> method;        // none: "GET"; upper-cased
    std::optional<QString> sendData;      // body text
    HueRequestHeaders requestHeaders;     // sent with every local attempt
    bool localOnly = false;               // no relay, CLIP v2 or LAN forward
    bool localSyncBypass = false;         // never forwarded to the LAN controller
    bool fromMagicZone = false;           // an effect frame: local route only, stops no effect
    bool allowV2Routing = true;
    std::optional<int64_t> offRevision;   // none: the current `hueOffRevision()`
    std::function<bool()> commandValid;   // re-run before each step that sends
};

QCoro::Task<HueHttpResponse> hueHttpRequest(QString url, HueHttpOptions options = {});

// A request on its way through the pipeline, as the hooks see it.
struct HuePipelineCommand {
    QString urlText;                 // as the caller gave it (may hold a key)
    QUrl url;
    QString method;                  // upper case
    std::optional<QString> body;
    bool localOnly = false;
    bool localSyncBypass = false;
    bool fromMagicZone = false;
};

// The features plug into the pipeline at start-up; the pipeline knows none of
// them. Hooks are kept by the program and go with it.
//
// Before-send interceptors see each request after the OFF priority and the
// local-only check, before pacing and before any route, in the order they
// were added. The first that answers takes the request: its answer is the
// pipeline's. None: the request goes on.
using HueBeforeSendInterceptor = std::function<QCoro::Task<std::optional<HueHttpResponse>>(HuePipelineCommand)>;
void hueAddBeforeSendInterceptor(HueBeforeSendInterceptor interceptor);
// Command observers see each request that is about to go to the bridge on
// the local network (after the relay and CLIP v2 declined it), in the order
// they were added. They must not throw.
using HueCommandObserver = std::function<void(const HuePipelineCommand &)>;
void hueAddCommandObserver(HueCommandObserver observer);
// A GET with every default; the body text.
QCoro::Task<QString> hueHttpGetString(QString url);

// Passes when the method is GET, the OFF generation did not move, or the body
// switches lights off ({"on": false} or {"on": {"on": false}}); otherwise
// throws HueCommandCancelled.
void hueCheckOffPriority(int64_t offRevision, const QString &method, const std::optional<QString> &body);

// A local-only request must be refused because remote access is in use.
bool hueDiscoRequiresLocal();

// Completes when a light or group PUT may go (one FIFO gate; 100 ms between
// light commands, 1 s between group commands). Other requests pass at once.
QCoro::Task<> zelvaneRespectCommandRate(QUrl url, QString method);

// The window during which the automatic mode tries the relay first.
void zelvanePreferRemote();
void zelvanePreferLocal();
bool zelvaneRemotePreferred();

// Records the route that answered ("Bridge local", "API Hue distante").
void zelvaneRecordTransport(const QString &label, int64_t elapsedMs);
QString hueLastTransportLabel();
std::optional<int64_t> hueLastTransportMs();
// The message of the last local attempt a bridge lost by not proving its
// identity (what the status line shows); cleared when a local bridge answers.
// Every change bumps the connection status.
std::optional<QString> hueLastBridgeIdentityFailure();
// Scheme ("https" or "http") that last answered, per local host (this run).
QMap<QString, QString> zelvaneBridgeTransportSchemes();
// Remembers that `scheme` answered for the local `host` (a check made
// outside the pipeline, such as the return to the local route).
void zelvaneRememberBridgeTransportScheme(const QString &host, const QString &scheme);

bool zelvaneIsLocalBridgeUri(const QUrl &url);
// The URLs to try for `url`, in order.
QList<QUrl> zelvaneSecureLocalCandidates(const QUrl &url);
bool zelvaneIsRemoteBridgeKey(const std::optional<QString> &applicationKey);
// `applicationKey` none: the stored one.
bool zelvaneUsesRemoteBridgeAccess(const std::optional<QString> &applicationKey = std::nullopt);

// Generation of light commands; only the general OFF advances it.
int64_t hueOffRevision();
void hueAdvanceOffRevision();
// Grows by 1 for every non-GET request that enters the pipeline.
int64_t hueBridgeCommandCount();
// Non-GET light and group requests that entered the pipeline and are not yet
// answered or failed (the general OFF waits for them).
int hueLightCommandsInFlight();

// Bumped at every route record and every change of the relay preference.
ZelvaneCounterNotifier &zelvaneConnectionStatusNotifier();
// The relay is preferred (display flag).
ZelvaneValueNotifier<bool> &zelvaneRemoteModeNotifier();
