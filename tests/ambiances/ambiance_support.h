#pragma once
// A main screen set up against a fake bridge for the ambiance tests: the
// lights and groups read from the bridge, a bridge link that keeps the
// reconnect and the periodic reads out of the way and notes the forced live
// syncs, and the manual clock.
#include "ambiances/ambiance_operations.h"
#include "base/async.h"
#include "diagnostics/error_journal.h"
#include "diagnostics/notifications.h"
#include "fakes/fake_bridge.h"
#include "link/connection_mode.h"
#include "link/hue_http.h"
#include "magic_zone/magic_zone_controller.h"
#include "main_state/bridge_link.h"
#include "main_state/main_screen_state.h"
#include "net/hue_http_client.h"
#include "net/service_client.h"
#include "store/preferences.h"
#include "support/manual_clock.h"
#include "support/zelvane_test.h"

#include <QDir>
#include <functional>
#include <memory>

inline QString q(const char *text) { return QString::fromUtf8(text); }

// Points the program at `bridge` on the local route, with a key it accepts
// stored as the active bridge's; returns the key.
inline QString useFakeBridge(FakeBridge &bridge)
{
    zelvaneInstallHttpClient(hueCreateHttpClient({TestPki::instance().ca()}));
    zelvanePrefs().setString(kZelvaneServiceBaseKey, q("https://192.168.77.9"));
    zelvaneSetConnectionMode(HueConnectionMode::local);
    const QString key = bridge.addUser();
    zelvanePrefs().setString(q("zelvane_bridge_ip"), bridge.host());
    zelvanePrefs().setString(q("zelvane_bridge_id"), bridge.bridgeId().toUpper());
    zelvanePrefs().setString(q("zelvane_application_key"), key);
    return key;
}

// Where the screen tests put their pictures.
inline QString ambianceShotsDir()
{
    const QString dir = qEnvironmentVariableIsSet("ZELVANE_SHOTS_DIR") ? qEnvironmentVariable("ZELVANE_SHOTS_DIR")
                                                                       : QDir::current().filePath(q("test-output"));
    QDir().mkpath(dir);
    return dir;
}

// Starts a flow; the flag turns true once it ended.
inline std::shared_ptr<bool> startFlow(QCoro::Task<> task)
{
    auto done = std::make_shared<bool>(false);
    zelvaneSpawn([](QCoro::Task<> inner, std::shared_ptr<bool> flag) -> QCoro::Task<> {
        co_await std::move(inner);
        *flag = true;
    }(std::move(task), done), "test");
    return done;
}

// The lamp commands (PUT .../lights/...) the bridge received, in arrival order.
inline QList<FakeRequest> lightPutsOf(const FakeBridge &bridge)
{
    QList<FakeRequest> sent;
    for (const FakeRequest &request : bridge.requests("PUT", q("/api/*")))
        if (request.path.contains(q("/lights/")))
            sent << request;
    return sent;
}

struct LinkCalls {
    int forcedSyncs = 0;
    int otherSyncs = 0;
    int reloads = 0;
    std::function<void()> onReload;
};

class QuietBridgeLink : public MainScreenBridgeLink {
public:
    QuietBridgeLink(MainScreenState &state, std::shared_ptr<LinkCalls> calls)
        : MainScreenBridgeLink(state), m_calls(std::move(calls))
    {
    }
    QCoro::Task<> loadHueLightsIntoOriginalLayout() override
    {
        ++m_calls->reloads;
        if (m_calls->onReload)
            m_calls->onReload();
        co_return;
    }
    QCoro::Task<> syncHueBridgeState(HueLiveSyncOptions options) override
    {
        ++(options.force ? m_calls->forcedSyncs : m_calls->otherSyncs);
        co_return;
    }
    QCoro::Task<> verifyLocalBridgeReturn() override { co_return; }
    QCoro::Task<> refreshDistantPageMetadata() override { co_return; }
    QCoro::Task<> refreshActiveBridgeIdentity() override { co_return; }

private:
    std::shared_ptr<LinkCalls> m_calls;
};

class AmbianceBridgeTest : public ZelvaneTest {
protected:
    void SetUp() override
    {
        ZelvaneTest::SetUp();
        if (!inTestNetwork())
            return;
        clock = &installManualClock();
        bridge = std::make_unique<FakeBridge>();
        bridge->addLight(q("1"), {{"name", "Lampe 1"}, {"state", {{"on", false}, {"bri", 100}}}});
        bridge->addLight(q("2"), {{"name", "Lampe 2"}, {"state", {{"on", true}, {"bri", 200}}}});
        bridge->addLight(q("3"), {{"name", "Lampe 3"}, {"state", {{"on", false}, {"bri", 50}}}});
        bridge->addGroup(q("1"), q("Salon"), {q("1")});
        bridge->addGroup(q("2"), q("Cuisine"), {q("2")});
        bridge->addGroup(q("3"), q("Bureau"), {q("3")});
        key = useFakeBridge(*bridge);
        MainScreenGroupMakers makers;
        makers.bridgeLink = [this](MainScreenState &s) { return std::make_unique<QuietBridgeLink>(s, calls); };
        zelvaneInstallMainScreenGroups(makers);
        state = std::make_unique<MainScreenState>();
        state->setUp(main_pages::ambiances);
        ASSERT_TRUE(runTask(state->bridgeLink().readHueLightsFromIp(bridge->host(), key), 30000));
        bridge->clearLog();
    }
    void TearDown() override
    {
        zelvaneMagicZone().stop(q("fin du test"));
        state.reset();
        bridge.reset();
        ZelvaneTest::TearDown();
    }

    MainScreenAmbianceOperations &ops() { return zelvaneAmbianceOperations(*state); }
    AmbianceItemPtr ambiance(const char *name) const
    {
        for (const AmbianceItemPtr &a : state->lightsModel.ambiances)
            if (a->name == q(name))
                return a;
        return nullptr;
    }
    QStringList names() const
    {
        QStringList result;
        for (const AmbianceItemPtr &a : state->lightsModel.ambiances)
            result << a->name;
        return result;
    }
    GroupItemPtr group(const char *name) const
    {
        for (const GroupItemPtr &g : state->groups)
            if (g->name == q(name))
                return g;
        return nullptr;
    }
    LightItemPtr light(const char *name) const
    {
        for (const LightItemPtr &l : state->lights)
            if (l->name == q(name))
                return l;
        return nullptr;
    }
    // "group body" of every group action sent, in order.
    QStringList recalls() const
    {
        QStringList sent;
        for (const FakeRequest &request : bridge->requests("PUT", q("/api/*")))
            if (request.path.contains(q("/groups/")))
                sent << request.path.section(QLatin1Char('/'), 4, 4) + q(" ") + request.bodyText();
        return sent;
    }
    // Every notification and journal entry posted so far, oldest first.
    QStringList posted() const
    {
        processPendingEvents();
        QStringList messages;
        for (const HueNotificationItem &item : readHueNotifications({.includeOverflow = true}))
            messages.prepend(item.level + q(": ") + item.message);
        for (const HueNotificationItem &item : readHueErrorJournal())
            if (!messages.contains(item.level + q(": ") + item.message))
                messages.prepend(item.level + q(": ") + item.message);
        return messages;
    }
    // Starts a flow and tells when it has finished.
    std::shared_ptr<bool> start(QCoro::Task<> task) { return startFlow(std::move(task)); }
    // Runs a flow to its end, moving the clock whenever it sleeps (the
    // pipeline's pacing of group commands).
    void finish(QCoro::Task<> task)
    {
        const auto done = start(std::move(task));
        for (int i = 0; i < 100 && !*done; ++i) {
            waitUntil([&] { return *done || clock->sleepers() > 0; }, 10000);
            if (!*done && clock->sleepers() > 0)
                clock->advance(250);
        }
        ASSERT_TRUE(*done);
    }
    QString path(const char *rest) const { return q("/api/") + key + q(rest); }
    // Every group action waits until the test lets it answer.
    void holdGroupActions()
    {
        bridge->route("PUT", q("/api/*"), [this](const FakeRequest &request) {
            FakeResponse response = bridge->serve(request);
            response.hang = request.path.contains(q("/groups/"));
            return response;
        });
    }

    ManualClock *clock = nullptr;
    std::shared_ptr<LinkCalls> calls = std::make_shared<LinkCalls>();
    std::unique_ptr<FakeBridge> bridge;
    std::unique_ptr<MainScreenState> state;
    QString key;
};
