#include "store/preference_keys.h"
#include "link/hue_http.h"

#include "link/connection_mode.h"
#include "link/clip_v2_routing.h"
#include "link/remote_relay.h"
#include "base/program.h"
#include "base/clock.h"
#include "net/hue_http_client.h"
#include "store/preferences.h"
#include "base/json_depth.h"

#include <QHash>
#include <coroutine>
#include <memory>
#include <nlohmann/json.hpp>
#include <vector>

namespace {
const QString kApplicationKey = zelvane_keys::kApplicationKey;
const QString kLocalLabel = QStringLiteral("Bridge local");
const QString kRemoteLabel = QStringLiteral("API Hue distante");
constexpr int kLocalAttemptMs = 2000;
constexpr int64_t kRemotePreferredMicros = 300LL * 1000 * 1000;
constexpr int64_t kGroupGapMicros = 1000LL * 1000;
constexpr int64_t kLightGapMicros = 100LL * 1000;

// A one-shot gate: awaiting it suspends until it is opened.
class PacingGate {
public:
    bool isOpen() const { return m_open; }
    void open()
    {
        if (m_open)
            return;
        m_open = true;
        auto waiters = std::move(m_waiters);
        for (auto handle : waiters)
            handle.resume();
    }
    struct Awaiter {
        PacingGate *gate;
        bool await_ready() const noexcept { return gate->m_open; }
        void await_suspend(std::coroutine_handle<> handle) { gate->m_waiters.push_back(handle); }
        void await_resume() const noexcept {}
    };
    Awaiter operator co_await() { return {this}; }

private:
    bool m_open = false;
    std::vector<std::coroutine_handle<>> m_waiters;
};

// What the pipeline reads from a request's address text. Callers repeat the
// same few addresses (polls, a light's state), and parsing one costs more
// than the rest of the pipeline's own work: it is kept per text.
struct RequestAddress {
    QUrl url;               // parsed strictly
    bool local = false;     // a host of the local network
    bool localHttp = false; // plain HTTP to such a host: HTTPS is tried first
    QString hostKey;        // the host in lower case (key of the remembered schemes)
    QUrl secure;            // localHttp: the same address over HTTPS
};

RequestAddress readRequestAddress(const QUrl &url)
{
    RequestAddress address;
    address.url = url;
    const QString host = url.host();
    address.local = isPrivateHueHost(host);
    address.localHttp = address.local && url.scheme() == QStringLiteral("http");
    address.hostKey = host.toLower();
    if (address.localHttp) {
        address.secure = url;
        address.secure.setScheme(QStringLiteral("https"));
    }
    return address;
}

using Interceptors = std::vector<HueBeforeSendInterceptor>;
using Observers = std::vector<HueCommandObserver>;

struct PipelineState {
    PipelineState()
    {
        commandGate->open();
    }
    int64_t offRevision = 0;
    int64_t bridgeCommandCount = 0;
    // Shared with the requests that count themselves in it, so that a request
    // outliving this state never touches another one's count.
    std::shared_ptr<int> lightCommandsInFlight = std::make_shared<int>(0);
    std::shared_ptr<PacingGate> commandGate = std::make_shared<PacingGate>();
    std::optional<int64_t> lastGroupCommandAt; // monotonic microseconds
    std::optional<int64_t> lastLightCommandAt;
    std::optional<int64_t> remotePreferredUntil;
    ZelvaneValueNotifier<bool> remoteModeNotifier{false};
    ZelvaneCounterNotifier connectionStatusNotifier;
    QString lastTransportLabel = QStringLiteral("Aucune commande");
    std::optional<int64_t> lastTransportMs;
    QMap<QString, QString> transportSchemes;
    // Replaced whole when a hook is added, so that a request walks the list
    // it started with (a hook may add another while it waits) without a copy.
    std::shared_ptr<const Interceptors> interceptors = std::make_shared<const Interceptors>();
    std::shared_ptr<const Observers> observers = std::make_shared<const Observers>();
    std::optional<QString> identityFailure;
    QHash<QString, RequestAddress> addresses; // by address text, a bounded number
};

PipelineState &pipeline() { return program().get<PipelineState>(); }

constexpr qsizetype kKeptAddresses = 64;

RequestAddress requestAddress(PipelineState &state, const QString &text)
{
    if (auto it = state.addresses.constFind(text); it != state.addresses.constEnd())
        return *it;
    if (state.addresses.size() >= kKeptAddresses)
        state.addresses.clear();
    return *state.addresses.insert(text, readRequestAddress(QUrl(text, QUrl::StrictMode)));
}

// The URLs to try for an address, in order (see zelvaneSecureLocalCandidates).
QList<QUrl> localCandidates(const PipelineState &state, const RequestAddress &address)
{
    if (!address.localHttp)
        return {address.url};
    if (auto it = state.transportSchemes.constFind(address.hostKey); it != state.transportSchemes.constEnd()) {
        if (*it == QStringLiteral("https"))
            return {address.secure};
        if (*it == QStringLiteral("http"))
            return {address.url};
        QUrl remembered = address.url;
        remembered.setScheme(*it);
        return {remembered};
    }
    return {address.secure, address.url};
}

class InFlightMark {
public:
    void enter(std::shared_ptr<int> counter)
    {
        m_counter = std::move(counter);
        ++*m_counter;
    }
    ~InFlightMark()
    {
        if (m_counter)
            --*m_counter;
    }

private:
    std::shared_ptr<int> m_counter;
};

class GateOpener {
public:
    explicit GateOpener(std::shared_ptr<PacingGate> gate) : m_gate(std::move(gate)) {}
    ~GateOpener() { m_gate->open(); }

private:
    std::shared_ptr<PacingGate> m_gate;
};

enum class PacedKind { none, light, group };

PacedKind pacedKind(const QString &path)
{
    if (path.contains(QStringLiteral("/groups/")) || path.contains(QStringLiteral("/grouped_light/")))
        return PacedKind::group;
    if (path.contains(QStringLiteral("/lights/")) || path.contains(QStringLiteral("/light/")))
        return PacedKind::light;
    return PacedKind::none;
}

std::optional<QString> storedApplicationKey()
{
    if (!zelvanePrefsOpen())
        return std::nullopt;
    return hueGetString(kApplicationKey);
}

void bumpStatus() { pipeline().connectionStatusNotifier.bump(); }

HttpHeaders toHttpHeaders(const HueRequestHeaders &headers)
{
    HttpHeaders out;
    for (auto it = headers.cbegin(); it != headers.cend(); ++it)
        out.append({it.key().toUtf8(), it.value().toUtf8()});
    return out;
}

QByteArray requestBody(const QString &method, const std::optional<QString> &body)
{
    if (method == QStringLiteral("GET"))
        return {};
    if (method == QStringLiteral("POST") || method == QStringLiteral("PUT") || method == QStringLiteral("DELETE"))
        return body ? body->toUtf8() : QByteArray();
    return body ? body->toUtf8() : QByteArray("");
}

// The candidates of the local route, never handing a key over plain HTTP to
// a bridge that has answered over HTTPS. (The client refuses a key for a
// host with no expected bridge id, whichever candidate comes.)
QList<QUrl> attemptCandidates(QList<QUrl> candidates, const QUrl &url, const HttpHeaders &headers)
{
    const bool plainCandidate = std::any_of(candidates.begin(), candidates.end(), [](const QUrl &candidate) {
        return candidate.scheme() == QStringLiteral("http");
    });
    if (!plainCandidate || !zelvaneRequestCarriesBridgeKey(url, headers))
        return candidates;
    const auto expected = zelvaneExpectedBridgeId(url.host());
    if (!expected || !zelvaneBridgeHttpsConfirmed(*expected))
        return candidates;
    QList<QUrl> secured;
    for (QUrl candidate : candidates) {
        if (candidate.scheme() == QStringLiteral("http"))
            candidate.setScheme(QStringLiteral("https"));
        if (!secured.contains(candidate))
            secured.append(candidate);
    }
    return secured;
}

QString maskedUrl(const QUrl &url) { return zelvaneMaskBridgeKeys(url.toString()); }

void checkValid(const std::function<bool()> &commandValid)
{
    if (commandValid && !commandValid())
        throw HueCommandCancelled();
}
} // namespace

void hueAddBeforeSendInterceptor(HueBeforeSendInterceptor interceptor)
{
    auto &state = pipeline();
    auto interceptors = std::make_shared<Interceptors>(*state.interceptors);
    interceptors->push_back(std::move(interceptor));
    state.interceptors = std::move(interceptors);
}

void hueAddCommandObserver(HueCommandObserver observer)
{
    auto &state = pipeline();
    auto observers = std::make_shared<Observers>(*state.observers);
    observers->push_back(std::move(observer));
    state.observers = std::move(observers);
}

int64_t hueOffRevision() { return pipeline().offRevision; }
void hueAdvanceOffRevision() { ++pipeline().offRevision; }
int64_t hueBridgeCommandCount() { return pipeline().bridgeCommandCount; }
int hueLightCommandsInFlight() { return *pipeline().lightCommandsInFlight; }
ZelvaneCounterNotifier &zelvaneConnectionStatusNotifier() { return pipeline().connectionStatusNotifier; }
ZelvaneValueNotifier<bool> &zelvaneRemoteModeNotifier() { return pipeline().remoteModeNotifier; }
QString hueLastTransportLabel() { return pipeline().lastTransportLabel; }
std::optional<int64_t> hueLastTransportMs() { return pipeline().lastTransportMs; }
QMap<QString, QString> zelvaneBridgeTransportSchemes() { return pipeline().transportSchemes; }

void zelvaneRememberBridgeTransportScheme(const QString &host, const QString &scheme)
{
    pipeline().transportSchemes.insert(host.toLower(), scheme);
}
std::optional<QString> hueLastBridgeIdentityFailure() { return pipeline().identityFailure; }

void hueCheckOffPriority(int64_t offRevision, const QString &method, const std::optional<QString> &body)
{
    if (method == QStringLiteral("GET") || offRevision == hueOffRevision())
        return;
    if (body) {
        const auto decoded = zelvaneDecodeJson(body->toUtf8());
        if (decoded && decoded->is_object() && decoded->contains("on")) {
            const auto &on = (*decoded)["on"];
            if (on.is_boolean() && !on.get<bool>())
                return;
            if (on.is_object() && on.contains("on") && on["on"].is_boolean() && !on["on"].get<bool>())
                return;
        }
    }
    throw HueCommandCancelled();
}

bool zelvaneIsRemoteBridgeKey(const std::optional<QString> &applicationKey)
{
    return applicationKey.value_or(QString()).startsWith(QStringLiteral("remote_"));
}

bool zelvaneRemotePreferred()
{
    const auto &until = pipeline().remotePreferredUntil;
    return until && *until > zelvaneClock().monotonicMicros();
}

bool hueDiscoRequiresLocal()
{
    switch (zelvaneConnectionMode()) {
    case HueConnectionMode::remote:
        return true;
    case HueConnectionMode::local:
        return zelvaneIsRemoteBridgeKey(storedApplicationKey());
    case HueConnectionMode::automatic:
        break;
    }
    return zelvaneIsRemoteBridgeKey(storedApplicationKey()) || zelvaneRemotePreferred()
           || pipeline().lastTransportLabel == kRemoteLabel;
}

bool zelvaneUsesRemoteBridgeAccess(const std::optional<QString> &applicationKey)
{
    const auto key = applicationKey ? applicationKey : storedApplicationKey();
    return zelvaneConnectionMode() == HueConnectionMode::remote || zelvaneIsRemoteBridgeKey(key)
           || zelvaneRemotePreferred();
}

void zelvanePreferRemote()
{
    auto &state = pipeline();
    state.remotePreferredUntil = zelvaneClock().monotonicMicros() + kRemotePreferredMicros;
    if (!state.remoteModeNotifier.value()) {
        state.remoteModeNotifier.setValue(true);
        bumpStatus();
    }
}

void zelvanePreferLocal()
{
    auto &state = pipeline();
    state.remotePreferredUntil.reset();
    if (state.remoteModeNotifier.value()) {
        state.remoteModeNotifier.setValue(false);
        bumpStatus();
    }
}

void zelvaneRecordTransport(const QString &label, int64_t elapsedMs)
{
    auto &state = pipeline();
    state.lastTransportLabel = label;
    state.lastTransportMs = elapsedMs;
    bumpStatus();
}

bool zelvaneIsLocalBridgeUri(const QUrl &url) { return isPrivateHueHost(url.host()); }

QList<QUrl> zelvaneSecureLocalCandidates(const QUrl &url)
{
    return localCandidates(pipeline(), readRequestAddress(url));
}

QCoro::Task<> zelvaneRespectCommandRate(QUrl url, QString method)
{
    if (method.toUpper() != QStringLiteral("PUT"))
        co_return;
    const PacedKind kind = pacedKind(url.path());
    if (kind == PacedKind::none)
        co_return;

    auto previous = pipeline().commandGate;
    auto mine = std::make_shared<PacingGate>();
    pipeline().commandGate = mine;
    GateOpener opener(mine); // also when this wait fails or is abandoned
    co_await *previous;

    const int64_t gap = kind == PacedKind::group ? kGroupGapMicros : kLightGapMicros;
    auto lastOf = [kind]() -> std::optional<int64_t> & {
        return kind == PacedKind::group ? pipeline().lastGroupCommandAt : pipeline().lastLightCommandAt;
    };
    if (const auto last = lastOf()) {
        // Timers may wake a little early: wait until the gap has really passed.
        int64_t remaining = gap - (zelvaneClock().monotonicMicros() - *last);
        if (remaining >= 0) {
            do {
                co_await zelvaneClock().sleepFor((remaining + 999) / 1000);
                remaining = gap - (zelvaneClock().monotonicMicros() - *last);
            } while (remaining > 0);
        }
    }
    lastOf() = zelvaneClock().monotonicMicros();
}

QCoro::Task<HueHttpResponse> hueHttpRequest(QString urlText, HueHttpOptions options)
{
    // 1. The caller's validity check.
    checkValid(options.commandValid);

    // 2. Request, method, OFF generation, command count.
    PipelineState &state = pipeline(); // until the first wait
    const RequestAddress address = requestAddress(state, urlText);
    const QUrl &url = address.url;
    if (!url.isValid() || url.host().isEmpty())
        throw HueRequestError(QStringLiteral("Adresse de requête invalide : ") + zelvaneMaskBridgeKeys(urlText));
    QString method = options.method ? options.method->toUpper() : QStringLiteral("GET");
    if (method.isEmpty())
        method = QStringLiteral("GET");
    const int64_t revision = options.offRevision.value_or(state.offRevision);
    InFlightMark inFlight;
    if (method != QStringLiteral("GET")) {
        ++state.bridgeCommandCount;
        if (pacedKind(url.path()) != PacedKind::none)
            inFlight.enter(state.lightCommandsInFlight);
    }
    const std::optional<QString> body = options.sendData;
    const HttpHeaders headers = toHttpHeaders(options.requestHeaders);

    // 3. OFF priority.
    hueCheckOffPriority(revision, method, body);

    // 4. A local-only request while remote access is in use.
    if (options.localOnly && hueDiscoRequiresLocal())
        throw HueStateError(QStringLiteral("ZELVANE DISCO nécessite une connexion locale au Bridge."));

    // 5. The features' interceptors (the LAN controller carries the command
    // when sharing is on).
    const HuePipelineCommand command{urlText, url, method, body, options.localOnly, options.localSyncBypass,
                                     options.fromMagicZone};
    // The list as it is now: an interceptor may add another while this one
    // waits.
    const std::shared_ptr<const Interceptors> interceptors = state.interceptors;
    for (const HueBeforeSendInterceptor &interceptor : *interceptors) {
        auto intercepting = interceptor(command);
        if (auto taken = co_await std::move(intercepting))
            co_return std::move(*taken);
    }

    // 6. Pacing (only light and group PUTs wait).
    if (method == QStringLiteral("PUT"))
        co_await zelvaneRespectCommandRate(url, method);

    // 7. What the wait may have changed.
    hueCheckOffPriority(revision, method, body);
    checkValid(options.commandValid);

    // 8. Stopwatch and the relay's diagnostic slot (made when the relay is
    // tried).
    const int64_t startedAt = zelvaneClock().monotonicMicros();
    std::shared_ptr<std::optional<QString>> diagnostic;
    const auto report = [&diagnostic]() -> HueRemoteDiagnosticCallback {
        if (!diagnostic)
            diagnostic = std::make_shared<std::optional<QString>>();
        return [slot = diagnostic](const QString &message) { *slot = message; };
    };
    const bool relayAllowed = !options.localOnly && !options.fromMagicZone;
    const HueConnectionMode mode = zelvaneConnectionMode();

    // 9. Remote mode: the relay only.
    if (mode == HueConnectionMode::remote && relayAllowed) {
        const HueRemoteDiagnosticCallback reporter = report();
        if (auto answer = co_await hueTryRemoteRequest(url, method, body, revision, reporter))
            co_return std::move(*answer);
        throw HueRemoteDiagnosticException(diagnostic->value_or(zelvaneRemoteConnectionFailure(false)));
    }

    // 10. Automatic mode while the relay is preferred: the relay first.
    if (relayAllowed && mode == HueConnectionMode::automatic && zelvaneRemotePreferred()) {
        const HueRemoteDiagnosticCallback reporter = report();
        if (auto answer = co_await hueTryRemoteRequest(url, method, body, revision, reporter))
            co_return std::move(*answer);
        zelvanePreferLocal();
    }

    // 11. CLIP v2 (every route takes PUT requests only).
    if (!options.localOnly && options.allowV2Routing && !options.fromMagicZone && method == QStringLiteral("PUT")) {
        if (co_await hueClipV2Router().route(url, method, body, revision))
            co_return HueHttpResponse{QString::fromLatin1(kHueRoutedV2Marker)};
    }

    // 12. OFF priority again.
    hueCheckOffPriority(revision, method, body);

    // 13. The features' observers (a user's command ends the running effect).
    const std::shared_ptr<const Observers> observers = pipeline().observers;
    for (const HueCommandObserver &observer : *observers)
        observer(command);

    // 14. The bridge on the local network.
    const QByteArray payload = requestBody(method, body);
    std::optional<BridgeHttpOutcome> answer;
    QUrl answeredUrl;
    QString lastError;
    bool lastTimedOut = false;
    QString identityFailure;
    for (const QUrl &candidate : attemptCandidates(localCandidates(pipeline(), address), url, headers)) {
        checkValid(options.commandValid);
        hueCheckOffPriority(revision, method, body);
        HttpExchange attempt{candidate, method.toUtf8(), headers, payload, kLocalAttemptMs};
        attempt.wantsPeerCertificate = false;
        std::optional<QString> byKeyRule;
        BridgeHttpOutcome outcome = co_await zelvaneHttpClient().exchange(std::move(attempt), byKeyRule);
        if (outcome.answered()) {
            PipelineState &answered = pipeline();
            if (answered.identityFailure) {
                answered.identityFailure.reset();
                bumpStatus();
            }
            if (address.local) {
                // Candidates differ from the address by their scheme only.
                const QString scheme = candidate.scheme();
                if (auto it = answered.transportSchemes.constFind(address.hostKey);
                    it == answered.transportSchemes.constEnd() || *it != scheme)
                    answered.transportSchemes.insert(address.hostKey, scheme);
                zelvanePreferLocal();
            }
            zelvaneRecordTransport(kLocalLabel, (zelvaneClock().monotonicMicros() - startedAt) / 1000);
            answer = std::move(outcome);
            answeredUrl = candidate;
            break;
        }
        lastTimedOut = outcome.timedOut;
        lastError = outcome.timedOut ? QStringLiteral("pas de réponse complète en %1 ms (%2)")
                                           .arg(kLocalAttemptMs)
                                           .arg(maskedUrl(candidate))
                                     : zelvaneMaskBridgeKeys(outcome.errorText);
        // A bridge that failed to prove its identity gets no other try: its
        // key must not go out over another scheme.
        if (outcome.identityFailed()) {
            identityFailure = outcome.identityFailure;
            break;
        }
    }

    // 15. The outcome.
    if (answer) {
        if (answer->status < 400)
            co_return HueHttpResponse{QString::fromUtf8(answer->body)};
        throw HueRequestError(QStringLiteral("HTTP %1 for %2").arg(answer->status).arg(maskedUrl(answeredUrl)),
                              answer->status);
    }
    // A bridge that failed to prove its identity ends the request: the relay
    // would hide from the user why, and carry the key all the same.
    if (!identityFailure.isEmpty()) {
        pipeline().identityFailure = identityFailure;
        bumpStatus();
        throw HueRequestError(QStringLiteral("Bridge Hue inaccessible: ") + identityFailure);
    }
    // The mode as it is now: the user may have chosen the local mode while
    // the local attempts were running.
    if (relayAllowed && zelvaneConnectionMode() != HueConnectionMode::local) {
        const HueRemoteDiagnosticCallback reporter = report();
        if (auto relayed = co_await hueTryRemoteRequest(url, method, body, revision, reporter))
            co_return std::move(*relayed);
    }
    // Without an account the relay was only a chance: the failure to say is
    // the bridge's on the local network, not the service's.
    if (diagnostic && *diagnostic && hueRemoteRelayUsable())
        throw HueRemoteDiagnosticException(**diagnostic);
    throw HueRequestError(QStringLiteral("Bridge Hue inaccessible: ") + lastError, 0, lastTimedOut);
}

QCoro::Task<QString> hueHttpGetString(QString url)
{
    HueHttpOptions defaults;
    const HueHttpResponse response = co_await hueHttpRequest(std::move(url), std::move(defaults));
    co_return response.body;
}
