// Decoding outside JSON: time per MB of one object of 1 000, 10 000 and
// 100 000 members, without a member limit and within the limits of a bridge
// answer; then the longest event-loop stall while the program inspects a host
// that answers "/api/config" with 1.5 MB (100 000 keys and a bridge id).
// Goals: the 100 000-member object within 3x the 1 000-member one per MB
// (linear) and under 50 ms of CPU time per MB; the stall under 50 ms.
// Run (no root needed; see bench/README.md):
//   bash scripts/build.sh bench_json && cd build && unshare -rn sh -c 'ip link set lo up && ip addr add 192.168.77.1/24 dev lo && exec ./bench/bench_json'
// Outside the test network only the parse figures are measured.
#include "base/clock.h"
#include "base/json_depth.h"
#include "bench_support.h"
#include "bridge/hue_bridge_setup_transport.h"
#include "fakes/fake_bridge.h"
#include "fakes/test_pki.h"
#include "net/hue_http_client.h"
#include "store/preferences.h"
#include "support/zelvane_test.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTemporaryDir>
#include <QTimer>
#include <algorithm>
#include <cstdio>
#include <ctime>

namespace {

// {"m<n-1>":{"on":true,"bri":<i>},…}: members in no sorted order, each a
// small object as in a bridge's answers.
QByteArray objectOf(int count)
{
    QByteArray text = "{";
    for (int i = count - 1; i >= 0; --i) {
        text += "\"m" + QByteArray::number(i) + "\":{\"on\":true,\"bri\":" + QByteArray::number(i % 254) + '}';
        if (i > 0)
            text += ',';
    }
    return text + '}';
}

double threadCpuMs()
{
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return now.tv_sec * 1e3 + now.tv_nsec / 1e6;
}

// Milliseconds of the thread's CPU time per MB, the best of a few decodes
// (at least ~0.3 s of work): on a busy machine the wall time would measure
// the other processes too.
double msPerMb(const QByteArray &text, const ZelvaneJsonLimits &limits, bool &taken)
{
    const double mb = double(text.size()) / (1024.0 * 1024.0);
    double best = 1e12;
    QElapsedTimer total;
    total.start();
    for (int round = 0; round < 50 && (round < 3 || total.elapsed() < 300); ++round) {
        const double start = threadCpuMs();
        const ZelvaneJsonDecoded decoded = zelvaneDecodeJsonWithin(text, limits);
        best = std::min(best, threadCpuMs() - start);
        taken = decoded.value.has_value();
    }
    return best / mb;
}

// The same figure for the library's own parse, for comparison.
double libraryMsPerMb(const QByteArray &text)
{
    const double mb = double(text.size()) / (1024.0 * 1024.0);
    double best = 1e12;
    for (int round = 0; round < 3; ++round) {
        const double start = threadCpuMs();
        const auto value = nlohmann::ordered_json::parse(text.begin(), text.end(), nullptr, false);
        best = std::min(best, threadCpuMs() - start);
        if (value.is_discarded())
            return -1;
    }
    return best / mb;
}

bool parseFigures()
{
    const int counts[] = {1000, 10000, 100000};
    const struct {
        const char *name;
        ZelvaneJsonLimits limits;
    } modes[] = {{"no member limit", {.maxBytes = -1, .maxMembers = -1}},
                 {"bridge answer limits", kZelvaneBridgeAnswerLimits}};
    bool ok = true;
    std::printf("for comparison, the library's own parse (its objects look every new key up among the earlier ones):\n");
    for (const int count : {1000, 10000})
        std::printf("  %6d members: %.1f ms per MB\n", count, libraryMsPerMb(objectOf(count)));
    for (const auto &mode : modes) {
        std::printf("one object, %s:\n", mode.name);
        double first = 0;
        for (const int count : counts) {
            const QByteArray text = objectOf(count);
            bool taken = false;
            const double perMb = msPerMb(text, mode.limits, taken);
            if (count == counts[0])
                first = perMb;
            const bool linear = perMb <= 3 * first;
            const bool fast = perMb < 50;
            ok = ok && linear && fast;
            std::printf("  %6d members (%.2f MB, %s): %.1f ms per MB (%.2fx the 1000-member case) %s\n", count,
                        double(text.size()) / (1024.0 * 1024.0), taken ? "parsed" : "refused", perMb, perMb / first,
                        linear && fast ? "ok" : "MISSED");
        }
    }
    return ok;
}

// The longest gap between the turns of a precise 2 ms timer, on the program's
// clock, while `work` runs.
template <typename Work> double longestStallMs(Work work, bool &done)
{
    int64_t last = zelvaneClock().monotonicMicros();
    int64_t longest = 0;
    QTimer ticker;
    ticker.setTimerType(Qt::PreciseTimer);
    QObject::connect(&ticker, &QTimer::timeout, [&] {
        const int64_t now = zelvaneClock().monotonicMicros();
        longest = std::max(longest, now - last);
        last = now;
    });
    ticker.start(2);
    benchRunFor(50);
    last = zelvaneClock().monotonicMicros();
    longest = 0;
    work();
    benchWaitUntil([&] { return done; }, 20000);
    benchRunFor(20);
    return longest / 1000.0;
}

bool inspectionStall(const QTemporaryDir &dir)
{
    if (!inTestNetwork()) {
        std::printf("inspection of a 1.5 MB config: skipped (needs the private test network, see bench/README.md)\n");
        return true;
    }
    zelvaneOpenPreferences(dir.filePath(QStringLiteral("preferences.json")));
    zelvaneInstallHttpClient(hueCreateHttpClient({TestPki::instance().ca()}));
    FakeBridge bridge;
    QByteArray config = "{\"bridgeid\":\"" + bridge.bridgeId().toUtf8() + "\",\"modelid\":\"BSB002\"";
    for (int i = 0; config.size() < 1536 * 1024; ++i)
        config += ",\"k" + QByteArray::number(i) + "\":" + QByteArray::number(i % 100);
    config += '}';
    bridge.script("GET", QStringLiteral("/api/config"), FakeResponse{.body = config});

    double worst = 0;
    bool anyFound = false;
    for (int round = 0; round < 5; ++round) {
        bool done = false;
        auto inspect = [&]() -> QCoro::Task<> {
            const auto found = co_await zelvaneInspectLocalBridge(bridge.host());
            anyFound = anyFound || found.has_value();
            done = true;
        };
        std::optional<QCoro::Task<>> running;
        const double stall = longestStallMs([&] { running.emplace(inspect()); }, done);
        if (!done) {
            std::printf("inspection of a 1.5 MB config: no answer\n");
            return false;
        }
        worst = std::max(worst, stall);
    }
    const bool ok = worst < 50 && !anyFound;
    std::printf("inspection of a %.2f MB config: longest event-loop stall %.1f ms over 5 runs (goal < 50 ms), "
                "host %s %s\n",
                double(config.size()) / (1024.0 * 1024.0), worst, anyFound ? "taken" : "refused",
                ok ? "ok" : "MISSED");
    return ok;
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    QTemporaryDir dir;
    const BenchProgramScope programScope; // before the preference folder goes
    const bool parsing = parseFigures();
    const bool stall = inspectionStall(dir);
    std::printf("%s\n", parsing && stall ? "ok" : "MISSED");
    return parsing && stall ? 0 : 1;
}
