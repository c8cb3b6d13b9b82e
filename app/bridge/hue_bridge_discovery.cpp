/*
 * Gathers bridge addresses from three sources running side by side and lets overlapping callers
 * share one run. The first caller stores a shared result in the program-wide state and spawns the
 * run; callers that come meanwhile find it there and wait on it. The run turns source failures
 * into empty lists and completes the result with addresses or an error, which each waiter reads
 * according to its own options.
 */
#include "bridge/hue_bridge_discovery.h"

#include "bridge/bridge_json.h"
#include "base/program.h"
#include "base/async.h"
#include "net/hue_bridge_discovery_io.h"
#include "net/service_client.h"
#include "base/shared_result.h"
#include "store/preferences.h"

#include <memory>

using ordered_json = nlohmann::ordered_json;

namespace {

struct DiscoveryOutcome {
    QStringList addresses;
    std::exception_ptr error;
};

// The run under way, which every caller arriving meanwhile waits for.
struct DiscoveryRunState {
    std::optional<SharedResult<DiscoveryOutcome>> pending;
};

const QString kCloudUnreachable =
    QStringLiteral("Le service de découverte Hue est inaccessible. Vérifie le réseau ou indique une IP locale.");

// Runs one source; a failure becomes an empty list and is kept as the run's
// last error.
QCoro::Task<QStringList> guarded(QCoro::Task<QStringList> source, std::shared_ptr<std::exception_ptr> lastError)
{
    try {
        co_return co_await std::move(source);
    } catch (...) {
        *lastError = std::current_exception();
        co_return QStringList();
    }
}

// Catches everything because the waiters depend on complete() being reached; an exception leaving
// earlier would keep them waiting.
QCoro::Task<> runOnce(SharedResult<DiscoveryOutcome> run)
{
    DiscoveryOutcome outcome;
    auto lastError = std::make_shared<std::exception_ptr>();
    try {
        // QCoro tasks start when called, so all three sources are under way before the first wait
        // below. Awaiting each call directly would run them in turn.
        auto mdns = guarded(hueDiscoverBridgeIpsMdns(), lastError);
        auto cloud = guarded(hueDiscoverBridgeIpsFromBroker(), lastError);
        auto subnet = guarded(hueDiscoverBridgeIpsSubnet(), lastError);
        QList<QStringList> lists;
        lists.append(co_await std::move(mdns));
        lists.append(co_await std::move(cloud));
        lists.append(co_await std::move(subnet));
        QStringList all;
        for (const QStringList &list : std::as_const(lists)) {
            for (const QString &raw : list) {
                const QString address = raw.trimmed();
                if (!address.isEmpty() && !all.contains(address))
                    all.append(address);
            }
        }
        if (all.isEmpty() && *lastError)
            outcome.error = *lastError;
        else
            outcome.addresses = all;
    } catch (...) {
        outcome.error = std::current_exception();
    }
    run.complete(outcome);
}

} // namespace

QString hueCloudDiscoveryUrl()
{
    if (zelvanePrefsOpen()) {
        const auto stored = zelvanePrefs().getString(kHueCloudDiscoveryUrlKey);
        if (stored && stored->trimmed().startsWith(QStringLiteral("https://")))
            return stored->trimmed();
    }
    return kHueDefaultCloudDiscoveryUrl;
}

QCoro::Task<QStringList> hueDiscoverBridgeIps(HueDiscoverOptions options)
{
    auto &state = program().get<DiscoveryRunState>();
    std::optional<SharedResult<DiscoveryOutcome>> pending = state.pending;
    if (!pending) {
        pending = SharedResult<DiscoveryOutcome>();
        state.pending = pending;
        zelvaneSpawn(runOnce(*pending), "bridge discovery");
    }
    const SharedResult<DiscoveryOutcome> run = *pending;
    const DiscoveryOutcome outcome = co_await run;
    auto &after = program().get<DiscoveryRunState>();
    // Several waiters resume from one run. The first clears it, and a new run may start before the
    // next waiter gets here; sameAs keeps that waiter from dropping the new run.
    if (after.pending && after.pending->sameAs(run))
        after.pending.reset();
    if (outcome.error) {
        if (options.reportFailure)
            std::rethrow_exception(outcome.error);
        co_return QStringList();
    }
    co_return QStringList(outcome.addresses);
}

QCoro::Task<QStringList> hueDiscoverBridgeIpsFromBroker()
{
    HttpExchange exchange;
    exchange.url = QUrl(hueCloudDiscoveryUrl());
    exchange.timeoutMs = 6000;
    const HttpOutcome outcome = co_await zelvaneServiceExchange(exchange);
    // Tested before the general failure below, because Qt also reports statuses such as 404 or 503
    // as network errors and the message would lose the number.
    if (outcome.answered() && (outcome.status < 200 || outcome.status > 299)) {
        throw HueDiscoveryException(QStringLiteral("Le service de découverte Hue répond HTTP ")
                                    + QString::number(outcome.status)
                                    + QStringLiteral(". Réessaie plus tard ou indique une IP locale."));
    }
    if (!outcome.answered() || outcome.error != QNetworkReply::NoError)
        throw HueDiscoveryException(kCloudUnreachable);
    const auto decoded = bridgeKeylessAnswerDecode(outcome.body);
    if (!decoded || !decoded->is_array())
        throw HueDiscoveryException(kCloudUnreachable);
    // An empty array is a valid answer and gives an empty list, not an exception.
    QStringList addresses;
    for (const auto &element : *decoded) {
        const QString address = element.is_object() ? bridgeJsonMemberText(element, "internalipaddress").trimmed() : QString();
        if (!address.isEmpty() && !addresses.contains(address))
            addresses.append(address);
    }
    co_return addresses;
}
