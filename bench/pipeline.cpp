// Request pipeline figures against a fake bridge on the private test network:
//   1. overhead: 1000 GETs through hueHttpRequest vs 1000 bare
//      QNetworkAccessManager GETs on the client's own connection (goal: ratio <= 1.10);
//   2. pacing accuracy: 50 light PUTs (4.9 s ideal) and 10 group PUTs (9 s
//      ideal), measured from the fake bridge's log (goal: within +2 %).
//
// Run (no root needed; builds first):
//   bash scripts/build.sh && cd build && unshare -rn sh -c 'ip link set lo up && ip addr add 192.168.77.1/24 dev lo && exec ./bench/bench_pipeline'
#include "bench_support.h"
#include "fakes/fake_bridge.h"
#include "link/hue_http.h"
#include "net/hue_http_client.h"
#include "store/preferences.h"
#include "support/zelvane_test.h"
#include "base/program.h"
#include "wiring/feature_wiring.h"

#include <QCoreApplication>
#include <QCoro/QCoroNetworkReply>
#include <QElapsedTimer>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QTemporaryDir>
#include <algorithm>
#include <cstdio>
#include <vector>

// The bare loop's way into the client: the very manager, request settings and
// so the kept-alive connection the pipeline's exchanges with that bridge use.
struct HueHttpClientBenchAccess {
    static QNetworkAccessManager &manager(HueHttpClient &client, const QString &bridgeId, bool https)
    {
        return https ? client.identityManager(zelvaneBridgeIdentityKey(bridgeId)) : client.plainManager();
    }
    static QNetworkRequest request(const HueHttpClient &client, const QUrl &url, bool https)
    {
        QNetworkRequest request = https ? client.m_identityRequest : QNetworkRequest();
        request.setUrl(url);
        return request;
    }
};

namespace {

constexpr int kGets = 1000;

QCoro::Task<qint64> pipelineGets(QString url, int count)
{
    QElapsedTimer timer;
    timer.start();
    for (int i = 0; i < count; ++i) {
        HueHttpOptions options;
        const HueHttpResponse response = co_await hueHttpRequest(url, std::move(options));
        if (response.body.isEmpty())
            throw std::runtime_error("empty answer");
    }
    co_return timer.nsecsElapsed();
}

QCoro::Task<qint64> bareGets(QNetworkAccessManager &manager, QNetworkRequest request, int count)
{
    QElapsedTimer timer;
    timer.start();
    for (int i = 0; i < count; ++i) {
        QNetworkReply *reply = manager.get(request);
        // Only if the kept-alive connection went: the certificate names the
        // bridge id, not the address.
        QObject::connect(reply, &QNetworkReply::sslErrors, reply, [reply] { reply->ignoreSslErrors(); });
        co_await qCoro(reply).waitForFinished();
        if (reply->readAll().isEmpty())
            throw std::runtime_error("empty answer");
        reply->deleteLater();
    }
    co_return timer.nsecsElapsed();
}

QString bridgeUrl(const FakeBridge &bridge, const QString &key, const QString &resource)
{
    return QStringLiteral("http://") + bridge.host() + QStringLiteral("/api/") + key + resource;
}

void makeActive(const FakeBridge &bridge, const QString &key)
{
    zelvanePrefs().setString(QStringLiteral("zelvane_bridge_ip"), bridge.host());
    zelvanePrefs().setString(QStringLiteral("zelvane_bridge_id"), bridge.bridgeId());
    zelvanePrefs().setString(QStringLiteral("zelvane_application_key"), key);
}

void overhead(const char *label, FakeBridge &bridge, const QString &key, int rounds)
{
    makeActive(bridge, key);
    const QString url = bridgeUrl(bridge, key, QStringLiteral("/lights/1"));
    runTask(pipelineGets(url, 1), 60000); // learns the scheme, opens the connection
    const QString scheme = zelvaneBridgeTransportSchemes().value(bridge.host());
    const bool https = scheme == QStringLiteral("https");
    QUrl direct(url);
    direct.setScheme(scheme);
    // Both loops on the client's own manager: one connection, one network
    // thread, so the ratio measures the pipeline and not two threads' luck.
    HueHttpClient &client = zelvaneHttpClient();
    QNetworkAccessManager &manager = HueHttpClientBenchAccess::manager(client, bridge.bridgeId(), https);
    const QNetworkRequest request = HueHttpClientBenchAccess::request(client, direct, https);
    runTask(bareGets(manager, request, 1), 60000);

    // Alternating rounds of 100 GETs, so that neither side profits from going
    // second. Each pipeline round is compared with the bare round run right
    // beside it, and the figure is the median of those ratios: a busy
    // machine's slow seconds weigh on both sides of a pair alike.
    constexpr int perRound = 100;
    std::vector<double> pipedRounds;
    std::vector<double> bareRounds;
    std::vector<double> ratios;
    for (int round = 0; round < rounds; ++round) {
        double piped = 0;
        double bare = 0;
        if (round % 2 == 0) {
            piped = runTask(pipelineGets(url, perRound), 600000) / 1e6;
            bare = runTask(bareGets(manager, request, perRound), 600000) / 1e6;
        } else {
            bare = runTask(bareGets(manager, request, perRound), 600000) / 1e6;
            piped = runTask(pipelineGets(url, perRound), 600000) / 1e6;
        }
        pipedRounds.push_back(piped);
        bareRounds.push_back(bare);
        ratios.push_back(piped / bare);
    }
    const auto median = [](std::vector<double> values) {
        std::sort(values.begin(), values.end());
        const std::size_t n = values.size();
        return n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
    };
    const double piped = median(pipedRounds) * kGets / perRound;
    const double bare = median(bareRounds) * kGets / perRound;
    const double ratio = median(ratios);
    std::printf("overhead (%s, %s): pipeline %.1f ms, bare %.1f ms per %d GETs (medians of %d rounds of %d); "
                "ratio %.3f, median of the paired rounds (goal <= 1.10) %s\n",
                label, qPrintable(scheme), piped, bare, kGets, rounds, perRound, ratio, ratio <= 1.10 ? "ok" : "MISSED");
}

void pacing(const char *label, FakeBridge &bridge, const QString &key, const QString &resource, int count,
            double idealMs)
{
    makeActive(bridge, key);
    runTask(pipelineGets(bridgeUrl(bridge, key, QStringLiteral("/config")), 1), 60000);
    bridge.clearLog();
    int done = 0;
    for (int i = 0; i < count; ++i) {
        [](QString url, int bri, int *finished) -> QCoro::Task<> {
            HueHttpOptions options{.method = QStringLiteral("PUT"),
                                   .sendData = QStringLiteral(R"({"bri":%1})").arg(bri)};
            try {
                co_await hueHttpRequest(url, std::move(options));
            } catch (const std::exception &e) {
                std::fprintf(stderr, "PUT failed: %s\n", e.what());
            }
            ++*finished;
        }(bridgeUrl(bridge, key, resource), i + 1, &done);
    }
    benchWaitUntil([&] { return done == count; }, int(idealMs) * 2 + 10000);
    const auto log = bridge.requests("PUT", QStringLiteral("/api/*"));
    if (log.size() != count) {
        std::printf("pacing (%s): only %lld of %d PUTs arrived\n", label, qlonglong(log.size()), count);
        return;
    }
    const double measured = double(log.last().monotonicMs - log.first().monotonicMs);
    const double excess = (measured / idealMs - 1.0) * 100.0;
    std::printf("pacing (%s): %d PUTs in %.0f ms, ideal %.0f ms; %+.2f %% (goal within +2 %%) %s\n", label, count,
                measured, idealMs, excess, excess >= 0.0 && excess <= 2.0 ? "ok" : "MISSED");
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    if (!inTestNetwork()) {
        std::fprintf(stderr, "bench_pipeline needs the private test network; run it as:\n"
                             "  unshare -rn sh -c 'ip link set lo up && ip addr add 192.168.77.1/24 dev lo && exec "
                             "./bench/bench_pipeline'\n");
        return 2;
    }
    // Measured as the program runs it: with the features' hooks in place.
    Program::setWiring(&zelvaneWireFeatures);
    QTemporaryDir dir;
    const BenchProgramScope programScope; // before the preference folder goes
    zelvaneOpenPreferences(dir.filePath(QStringLiteral("preferences.json")));
    zelvaneInstallHttpClient(hueCreateHttpClient({TestPki::instance().ca()}));

    FakeBridge secure;
    secure.addLight(QStringLiteral("1"));
    secure.addGroup(QStringLiteral("1"), QStringLiteral("Salon"), {QStringLiteral("1")});
    const QString secureKey = secure.addUser();
    FakeBridge plain(FakeBridge::Options{.tls = false});
    plain.addLight(QStringLiteral("1"));
    const QString plainKey = plain.addUser();

    QStringList only = app.arguments().mid(1); // "overhead" or "pacing" runs one part
    // --ci: 5 rounds of the overhead instead of 15, for the CI output.
    const int rounds = only.removeAll(QStringLiteral("--ci")) > 0 ? 5 : 15;
    if (only.isEmpty() || only.contains(QStringLiteral("overhead"))) {
        overhead("HTTPS bridge, identity checked", secure, secureKey, rounds);
        overhead("HTTP-only bridge", plain, plainKey, rounds);
    }
    if (!only.isEmpty() && !only.contains(QStringLiteral("pacing")))
        return 0;
    pacing("light", secure, secureKey, QStringLiteral("/lights/1/state"), 50, 4900.0);
    pacing("group", secure, secureKey, QStringLiteral("/groups/1/action"), 10, 9000.0);
    return 0;
}
