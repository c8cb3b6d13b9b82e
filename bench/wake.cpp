// The speed wake against the fake bridge, which answers each lamp command
// 30 ms after it arrived, on the real clock, on 1, 8 and 20 lamps (blinks of
// 15 s). Prints for each:
//   - the frames that reached the bridge (one command per lamp each) against
//     the blink seconds (one frame a second, and the final bright frame);
//     a frame on many lamps is longer than a second because of the
//     pipeline's pacing between lamp commands, so the figure only shows how
//     far it falls behind,
//   - the time from the end of the blinks to the answer of the last final
//     command,
//   - lamp commands that overlapped in the fake bridge's log (one arriving
//     before the previous one was answered); goal 0.
// Each figure with a goal ends with "ok" or "MISSED", and so does the last
// line.
// Run (no root needed; see bench/README.md):
//   bash scripts/build.sh bench_wake && cd build && unshare -rn sh -c 'ip link set lo up && ip addr add 192.168.77.1/24 dev lo && exec ./bench/bench_wake'
#include "auto/auto_timers.h"
#include "bench_support.h"
#include "base/async.h"
#include "base/clock.h"
#include "fakes/fake_bridge.h"
#include "fakes/test_pki.h"
#include "link/connection_mode.h"
#include "link/hue_http.h"
#include "main_state/bridge_link.h"
#include "main_state/main_screen_state.h"
#include "net/hue_http_client.h"
#include "net/service_client.h"
#include "store/credential_protection.h"
#include "store/preferences.h"
#include "support/zelvane_test.h"
#include "wiring/feature_wiring.h"

#include <QCoreApplication>
#include <QTemporaryDir>
#include <cstdio>

namespace {

constexpr int kAnswerDelayMs = 30;
constexpr int kBlinkSeconds = 15;

QString q(const char *text) { return QString::fromUtf8(text); }

// The main screen without its periodic reads: the live sync and the
// reconnect would only add GETs to the log.
class QuietLink : public MainScreenBridgeLink {
public:
    using MainScreenBridgeLink::MainScreenBridgeLink;
    QCoro::Task<> loadHueLightsIntoOriginalLayout() override { co_return; }
    QCoro::Task<> syncHueBridgeState(HueLiveSyncOptions) override { co_return; }
    QCoro::Task<> verifyLocalBridgeReturn() override { co_return; }
    QCoro::Task<> refreshActiveBridgeIdentity() override { co_return; }
};

struct Figures {
    int lamps = 0;
    int frames = 0;
    int64_t lateMs = -1;
    int overlapped = 0;
    int commands = 0;
};

Figures runWake(int lamps)
{
    FakeBridge bridge;
    for (int i = 1; i <= lamps; ++i)
        bridge.addLight(QString::number(i), {{"name", QStringLiteral("Lampe %1").arg(i).toStdString()},
                                             {"state", {{"on", true}, {"bri", 120}, {"ct", 300}, {"colormode", "ct"}}}});
    const QString key = bridge.addUser();
    zelvanePrefs().setString(q("zelvane_bridge_ip"), bridge.host());
    zelvanePrefs().setString(q("zelvane_bridge_id"), bridge.bridgeId().toUpper());
    zelvanePrefs().setString(q("zelvane_application_key"), key);
    bridge.route("PUT", q("/api/") + key + q("/lights/*"), [&bridge](const FakeRequest &r) {
        FakeResponse answer = bridge.serve(r);
        answer.delayMs = kAnswerDelayMs;
        return answer;
    });
    auto state = std::make_unique<MainScreenState>();
    state->setUp(main_pages::lightsAndGroups);
    bool read = false;
    [](MainScreenState &state, QString host, QString key, bool &read) -> QCoro::Task<> {
        co_await state.bridgeLink().readHueLightsFromIp(host, key);
        read = true;
    }(*state, bridge.host(), key, read);
    benchWaitUntil([&] { return read; }, 10000);
    MainScreenAutoTimers &autos = zelvaneAutoTimers(*state);
    autos.cancelEngineTimer();
    bridge.clearLog();

    AutomationTimerPtr slot = autos.model.wakeTimers[0];
    slot->wakeEnabled = true;
    slot->wakeMode = q("speed");
    slot->wakeBlinkSeconds = kBlinkSeconds;
    slot->wakeAllTargets = true;
    const int64_t started = zelvaneClock().monotonicMillis();
    bool done = false;
    [](MainScreenAutoTimers &autos, AutomationTimerPtr slot, bool &done) -> QCoro::Task<> {
        co_await autos.runWakeSpeed(slot);
        done = true;
    }(autos, slot, done);
    benchWaitUntil([&] { return done; }, (kBlinkSeconds + 30) * 1000);

    Figures figures;
    figures.lamps = lamps;
    const QList<FakeRequest> puts = bridge.requests("PUT", q("/api/") + key + q("/lights/*"));
    figures.commands = int(puts.size());
    figures.frames = int(bridge.requests("PUT", q("/api/") + key + q("/lights/1/state")).size());
    if (!puts.isEmpty())
        figures.lateMs = puts.last().monotonicMs + kAnswerDelayMs - (started + kBlinkSeconds * 1000);
    for (qsizetype i = 1; i < puts.size(); ++i)
        if (puts[i].monotonicMs - puts[i - 1].monotonicMs < kAnswerDelayMs)
            ++figures.overlapped;
    state->close();
    return figures;
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    if (!inTestNetwork()) {
        std::fprintf(stderr, "needs the private test network (see bench/README.md)\n");
        return 2;
    }
    QTemporaryDir dir;
    const BenchProgramScope programScope; // before the preference folder goes
    zelvaneOpenPreferences(dir.filePath(QStringLiteral("preferences.json")));
    zelvaneInstallCredentialKeyProvider(std::make_unique<MemoryCredentialKeyProvider>());
    zelvaneWireFeatures();
    zelvaneInstallMainScreenGroups({.bridgeLink = [](MainScreenState &state) -> std::unique_ptr<MainScreenBridgeLink> {
        return std::make_unique<QuietLink>(state);
    }});
    zelvaneInstallHttpClient(hueCreateHttpClient({TestPki::instance().ca()}));
    zelvanePrefs().setString(kZelvaneServiceBaseKey, QStringLiteral("https://192.168.77.9"));
    zelvaneSetConnectionMode(HueConnectionMode::local);

    std::printf("speed wake, blinks of %d s, fake bridge answering after %d ms\n", kBlinkSeconds, kAnswerDelayMs);
    bool allOk = true;
    for (int lamps : {1, 8, 20}) {
        const Figures f = runWake(lamps);
        const bool ok = f.overlapped == 0 && f.commands > 0;
        allOk = allOk && ok;
        std::printf("  %2d lamp(s): frames %d against %d blink seconds (+1 final); blink end to the last final "
                    "answer %lld ms; lamp commands %d, overlapped %d (goal 0) %s\n",
                    f.lamps, f.frames, kBlinkSeconds, static_cast<long long>(f.lateMs), f.commands, f.overlapped,
                    ok ? "ok" : "MISSED");
    }
    std::printf("wake: %s\n", allOk ? "ok" : "MISSED");
    return 0;
}
