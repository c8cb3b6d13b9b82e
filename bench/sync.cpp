// The preference sync with a 1 MB synced document (personal ambiances)
// against the fake service on the real clock: a full synchronisation that
// takes the account's document, then a push of a local edit with its read of
// the account. Figures, medians of 5 runs: the longest event-loop stall (the
// lateness of a precise 2 ms timer) over both (goal < 50 ms) and their total
// time (goal < 300 ms). Each figure ends with "ok" or "MISSED", and so does
// the last line. `--ci` runs 3 rounds instead of 5.
// Run (no root needed; see bench/README.md):
//   bash scripts/build.sh bench_sync && cd build && unshare -rn sh -c 'ip link set lo up && ip addr add 192.168.77.1/24 dev lo && exec ./bench/bench_sync'
#include "base/clock.h"
#include "bench_support.h"
#include "fakes/fake_account.h"
#include "link/hue_json.h"
#include "fakes/fake_service.h"
#include "net/service_client.h"
#include "store/credential_protection.h"
#include "store/preferences.h"
#include "support/zelvane_test.h"
#include "sync/preference_sync.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTemporaryDir>
#include <QTimer>
#include <algorithm>
#include <cstdio>
#include <ctime>
#include <vector>

namespace {

const QString kAmbiances = QStringLiteral("zelvane_custom_ambiances_v1");

// About `bytes` of personal ambiances as the store keeps them: a JSON text
// of a list of objects.
std::string ambiancesOf(int bytes, const char *tag)
{
    std::string text = "[";
    for (int i = 0; int(text.size()) < bytes; ++i) {
        if (i > 0)
            text += ',';
        text += R"({"name":"Ambiance )" + std::to_string(i) + " " + tag
            + R"(","icon":"palette","colors":["#FF8800","#00AAFF","#22DD66","#AA33FF"],"custom":true})";
    }
    return text + "]";
}

void openFreshProgram(const QString &storePath)
{
    Program::reset();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    zelvaneOpenTestDevice(storePath);
}

double threadCpuMs()
{
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return now.tv_sec * 1e3 + now.tv_nsec / 1e6;
}

struct Round {
    double stallMs = 0;
    double stallCpuMs = 0; // processor time the event loop's thread spent in its longest turn
    double cpuMs = 0;      // processor time of the event loop's thread over both
    double totalMs = 0;
    double syncMs = 0;
    double pushMs = 0;
    bool ok = false;
};

// The account's preferences served from bytes kept as they came: the fake
// runs on the same event loop as the program, and decoding 1 MB there for
// each request would count in the program's stalls.
struct LeanAccount {
    explicit LeanAccount(FakeService &service)
    {
        service.route("GET", FakeAccount::kPreferencesPath, [this](const FakeRequest &) { return FakeResponse{.body = snapshot}; });
        service.route("PUT", FakeAccount::kPreferencesPath, [this](const FakeRequest &request) {
            // The upload is {"preferences":…,"restore_revision":…}: the next
            // snapshot is the same object with the sync mode.
            snapshot = R"({"sync_mode":"bidirectional",)" + request.body.mid(1);
            return FakeResponse{.body = "{}"};
        });
        service.script("*", QStringLiteral("/api/hue/bridge_access.php"), {.status = 200, .body = R"({"bridges":[]})"});
        service.script("POST", QStringLiteral("/api/sync/device/ack.php"), {.status = 200, .body = "{}"});
    }
    void hold(const HueJson &preferences)
    {
        HueJson body = HueJson::object();
        body["sync_mode"] = "bidirectional";
        body["preferences"] = preferences;
        body["restore_revision"] = "";
        snapshot = QByteArray::fromStdString(body.dump());
    }
    HueJson preferences() const
    {
        const HueJson body = HueJson::parse(snapshot.toStdString());
        return body["preferences"];
    }
    QByteArray snapshot;
};

Round oneRound(const QTemporaryDir &dir, int round, FakeService &service, LeanAccount &account)
{
    Round result;
    openFreshProgram(dir.filePath(QStringLiteral("device%1.json").arg(round)));
    if (!fakeAccountSignIn(service))
        return result;
    // This device synchronised yesterday's document; the account has a newer one since.
    HueJson preferences = HueJson::object();
    preferences[kAmbiances.toStdString()] = ambiancesOf(1024 * 1024, "d’hier");
    preferences["zelvane_desktop_home_name_v1"] = "Maison";
    account.hold(preferences);
    try {
        runTask(zelvaneSynchronizeNow({.refreshInventory = false}), 30000);
    } catch (const std::exception &error) {
        std::printf("  round %d: the first synchronisation failed: %s\n", round, error.what());
        return result;
    }
    preferences[kAmbiances.toStdString()] = ambiancesOf(1024 * 1024, "du compte");
    account.hold(preferences);
    const QString edited = QString::fromStdString(ambiancesOf(1024 * 1024, "modifiée ici"));

    int64_t last = zelvaneClock().monotonicMicros();
    int64_t longest = 0;
    double lastCpu = threadCpuMs();
    double longestCpu = 0;
    QTimer ticker;
    ticker.setTimerType(Qt::PreciseTimer);
    QObject::connect(&ticker, &QTimer::timeout, [&] {
        const int64_t now = zelvaneClock().monotonicMicros();
        const double cpu = threadCpuMs();
        if (now - last > longest) {
            longest = now - last;
            longestCpu = cpu - lastCpu;
        }
        last = now;
        lastCpu = cpu;
    });
    ticker.start(2);
    benchRunFor(50);

    bool done = false;
    bool failed = false;
    bool tookTheAccount = false;
    QElapsedTimer total;
    auto work = [&]() -> QCoro::Task<> {
        try {
            QElapsedTimer part;
            part.start();
            const SynchronizeOptions options{.refreshInventory = false};
            co_await zelvaneSynchronizeNow(options);
            result.syncMs = part.nsecsElapsed() / 1e6;
            tookTheAccount = zelvanePrefs().getString(kAmbiances) == QString::fromStdString(preferences[kAmbiances.toStdString()].get<std::string>());
            // A local edit of the document, sent by the push (read, then PUT).
            zelvanePrefs().setString(kAmbiances, edited);
            part.restart();
            co_await zelvanePushPreferences();
            result.pushMs = part.nsecsElapsed() / 1e6;
        } catch (const std::exception &error) {
            std::printf("  round %d failed: %s\n", round, error.what());
            failed = true;
        }
        done = true;
    };
    last = zelvaneClock().monotonicMicros();
    longest = 0;
    lastCpu = threadCpuMs();
    longestCpu = 0;
    const double cpuStart = threadCpuMs();
    total.start();
    std::optional<QCoro::Task<>> running;
    running.emplace(work());
    benchWaitUntil([&] { return done; }, 30000, 1);
    result.totalMs = total.nsecsElapsed() / 1e6;
    result.cpuMs = threadCpuMs() - cpuStart;
    benchRunFor(20);
    result.stallMs = longest / 1000.0;
    result.stallCpuMs = longestCpu;
    ticker.stop();
    result.ok = done && !failed && tookTheAccount && account.preferences()[kAmbiances.toStdString()] == edited.toStdString()
        && zelvanePrefs().getString(kAmbiances) == edited && !zelvaneAnySyncKeyUnsent();
    if (done && !failed && !result.ok)
        std::printf("  round %d: the device did not take the account's document or the edit did not arrive\n", round);
    return result;
}

double median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const bool ci = app.arguments().contains(QStringLiteral("--ci"));
    QTemporaryDir dir;
    const BenchProgramScope programScope; // before the preference folder goes
    if (!inTestNetwork()) {
        std::printf("sync of a 1 MB document: skipped (needs the private test network, see bench/README.md)\nok\n");
        return 0;
    }
    openFreshProgram(dir.filePath(QStringLiteral("start.json")));
    FakeService service;
    LeanAccount account(service);
    const int rounds = ci ? 3 : 5;
    std::vector<double> stalls, totals, syncs, pushes, stallCpus, cpus;
    bool allDone = true;
    for (int round = 0; round < rounds; ++round) {
        const Round r = oneRound(dir, round, service, account);
        allDone = allDone && r.ok;
        stalls.push_back(r.stallMs);
        totals.push_back(r.totalMs);
        syncs.push_back(r.syncMs);
        pushes.push_back(r.pushMs);
        stallCpus.push_back(r.stallCpuMs);
        cpus.push_back(r.cpuMs);
        std::printf("  round %d: sync %.1f ms, push %.1f ms, total %.1f ms (event loop's processor time %.1f ms), "
                    "longest stall %.1f ms (of which processor time %.1f ms)\n",
                    round, r.syncMs, r.pushMs, r.totalMs, r.cpuMs, r.stallMs, r.stallCpuMs);
    }
    const double stall = median(stalls);
    const double total = median(totals);
    const bool stallOk = allDone && stall < 50;
    const bool totalOk = allDone && total < 300;
    std::printf("sync of a 1 MB document, then a push with its read (medians of %d): sync %.1f ms, push %.1f ms\n", rounds,
                median(syncs), median(pushes));
    std::printf("longest event-loop stall %.1f ms (goal < 50 ms; processor time in it %.1f ms) %s\n", stall,
                median(stallCpus), stallOk ? "ok" : "MISSED");
    std::printf("total time %.1f ms (goal < 300 ms; the event loop's processor time %.1f ms) %s\n", total, median(cpus),
                totalOk ? "ok" : "MISSED");
    std::printf("%s\n", stallOk && totalOk ? "ok" : "MISSED");
    Program::reset();
    return stallOk && totalOk ? 0 : 1;
}
