#pragma once
// What the disco's suites share: the main screen's model with a quiet bridge
// link, and a fixture with a fake bridge on the private test network whose
// lamps the disco flashes while time moves on the manual clock. Header only.
#include "diagnostics/notifications.h"
#include "disco/disco_operations.h"
#include "fakes/fake_bridge.h"
#include "link/connection_mode.h"
#include "link/hue_http.h"
#include "main_state/bridge_link.h"
#include "main_state/main_screen_state.h"
#include "net/hue_http_client.h"
#include "net/service_client.h"
#include "store/preferences.h"
#include "support/manual_clock.h"
#include "support/zelvane_test.h"

#include <functional>
#include <memory>

// The real link, but the reconnect and the live sync are left to the test;
// forced syncs are counted when asked.
class DiscoQuietLink : public MainScreenBridgeLink {
public:
    DiscoQuietLink(MainScreenState &state, int *forcedSyncs) : MainScreenBridgeLink(state), m_forcedSyncs(forcedSyncs) {}
    QCoro::Task<> loadHueLightsIntoOriginalLayout() override { co_return; }
    QCoro::Task<> syncHueBridgeState(HueLiveSyncOptions options) override
    {
        if (options.force && m_forcedSyncs)
            ++*m_forcedSyncs;
        co_return;
    }
    QCoro::Task<> verifyLocalBridgeReturn() override { co_return; }
    QCoro::Task<> refreshActiveBridgeIdentity() override { co_return; }

private:
    int *m_forcedSyncs;
};

// The main screens made from now on use the quiet link.
inline void installDiscoQuietLink(int *forcedSyncs = nullptr)
{
    zelvaneInstallMainScreenGroups({.bridgeLink = [forcedSyncs](MainScreenState &state) {
        return std::make_unique<DiscoQuietLink>(state, forcedSyncs);
    }});
}

// A fake bridge with "Lampe 1" (colour, bri 200) and, unless a suite says
// otherwise, "Lampe 2" (colour temperature, ct 366), saved as the active
// bridge in the local mode.
class DiscoBridgeTest : public ZelvaneTest {
protected:
    explicit DiscoBridgeTest(bool secondLamp = true) : m_secondLamp(secondLamp) {}

    void SetUp() override
    {
        ZelvaneTest::SetUp();
        clock = &installManualClock();
        if (!inTestNetwork())
            return;
        zelvaneInstallHttpClient(hueCreateHttpClient({TestPki::instance().ca()}));
        zelvanePrefs().setString(kZelvaneServiceBaseKey, QStringLiteral("https://192.168.77.9"));
        zelvaneSetConnectionMode(HueConnectionMode::local);
        bridge = std::make_unique<FakeBridge>();
        bridge->addLight(QStringLiteral("1"), {{"name", "Lampe 1"},
                                               {"state", {{"on", true}, {"bri", 200}, {"xy", {0.4, 0.5}},
                                                          {"colormode", "xy"}, {"effect", "none"}}}});
        if (m_secondLamp)
            bridge->addLight(QStringLiteral("2"),
                             {{"name", "Lampe 2"}, {"state", {{"on", true}, {"bri", 40}, {"ct", 366}, {"colormode", "ct"}}}});
        key = bridge->addUser();
        zelvanePrefs().setString(QStringLiteral("zelvane_bridge_ip"), bridge->host());
        zelvanePrefs().setString(QStringLiteral("zelvane_bridge_id"), bridge->bridgeId().toUpper());
        zelvanePrefs().setString(QStringLiteral("zelvane_application_key"), key);
        installDiscoQuietLink(&forcedSyncs);
    }
    void TearDown() override
    {
        state.reset();
        bridge.reset();
        ZelvaneTest::TearDown();
    }

    // The main screen, set up, with the fake bridge's lights read and the
    // bridge's log cleared.
    void openMainScreen(int page = main_pages::lightsAndGroups)
    {
        state = std::make_unique<MainScreenState>();
        state->setUp(page);
        ASSERT_TRUE(runTask(state->bridgeLink().readHueLightsFromIp(bridge->host(), key), 30000));
        ASSERT_EQ(state->lights.size(), size_t(bridge->lights().size()));
        bridge->clearLog();
    }

    MainScreenDiscoOperations &ops() { return zelvaneDiscoOperations(*state); }

    // Time moves only while every flow waits on it: a coroutine sleeps (the
    // on-time, the pacing) or nothing is on its way to the bridge (the beat
    // chain's timer). Moves 1 ms at a time so the fake's log times are exact.
    bool pumpUntil(const std::function<bool()> &done, int limitMs = 30000)
    {
        return waitUntil([&] {
            processPendingEvents();
            if (done())
                return true;
            if (clock->sleepers() > 0 || hueLightCommandsInFlight() == 0)
                clock->advance(1);
            return false;
        }, limitMs);
    }
    void advance(int64_t ms)
    {
        const int64_t until = clock->monotonicMillis() + ms;
        ASSERT_TRUE(pumpUntil([&] { return clock->monotonicMillis() >= until; }));
    }
    // Runs a task to its end while the clock moves for it.
    template <typename T> void pumped(QCoro::Task<T> task)
    {
        bool done = false;
        [](QCoro::Task<T> task, bool &done) -> QCoro::Task<> {
            co_await std::move(task);
            done = true;
        }(std::move(task), done);
        ASSERT_TRUE(pumpUntil([&] { return done; }));
    }

    // One press of START/STOP (or of the preview), pumped to its end.
    void press(bool preview = false, bool userGesture = true) { pumped(ops().toggleDiscoBpm(preview, userGesture)); }
    // Pumps until the stops and restores have finished.
    void settleRestore()
    {
        const SharedResult<bool> pending = ops().pendingWork();
        ASSERT_TRUE(pumpUntil([&] { return pending.isReady() && ops().pendingWork().isReady(); }));
        processPendingEvents();
    }

    QString lightPath(const char *id) const
    {
        return QStringLiteral("/api/") + key + QStringLiteral("/lights/") + QString::fromUtf8(id);
    }
    QList<FakeRequest> putsTo(const char *id) const { return bridge->requests("PUT", lightPath(id) + QStringLiteral("/state")); }
    QList<FakeRequest> allPuts() const { return bridge->requests("PUT", QStringLiteral("/api/") + key + QStringLiteral("/lights/*")); }
    // When each flash of lamp `id` from `origin` on reached the bridge,
    // counted from `origin`.
    QList<qint64> onTimes(const char *id, qint64 origin) const
    {
        QList<qint64> times;
        for (const FakeRequest &request : putsTo(id))
            if (request.bodyText().startsWith(QStringLiteral(R"({"on":true,"transitiontime")"))
                && request.monotonicMs >= origin)
                times << request.monotonicMs - origin;
        return times;
    }

    // The notifications' texts, newest first.
    static QStringList notificationTexts()
    {
        QStringList texts;
        for (const auto &entry : readHueNotifications())
            texts << entry.message;
        return texts;
    }

    ManualClock *clock = nullptr;
    std::unique_ptr<FakeBridge> bridge;
    std::unique_ptr<MainScreenState> state;
    QString key;
    int forcedSyncs = 0;

private:
    bool m_secondLamp;
};
