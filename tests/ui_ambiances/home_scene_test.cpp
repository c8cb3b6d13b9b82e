// A bridge scene applied from the ambiances reaches the home page of the real
// window: the scenes are read at the reconnect, the recall is proved by the
// bridge, and the home shows the scene as the running ambiance.
#include "ambiances/ambiance_operations.h"
#include "ambiances/ambiance_support.h"
#include "base/async.h"
#include "fakes/fake_bridge.h"
#include "link/connection_mode.h"
#include "main/app_theme.h"
#include "main/main_screen.h"
#include "main/zelvane_app_widget.h"
#include "main_state/main_screen_state.h"
#include "net/hue_http_client.h"
#include "net/service_client.h"
#include "pimp/pimp_colors.h"
#include "store/preferences.h"
#include "support/main_screen_window.h"
#include "support/manual_clock.h"
#include "support/picture_checks.h"

#include <QDir>

namespace {

// Starts a window against a fake bridge, once per size, and applies one of its scenes by name,
// then compares three results: the requests the bridge logged, the ambiance state and the grabbed
// picture. Time is a manual clock, so the test itself must advance it whenever the apply flow
// sleeps. The bridge outlives each window and serves both sizes, so its log is cleared between
// them.
QString shotsDir() { return ambianceShotsDir(); }

class HomeSceneTest : public ZelvaneTest {
protected:
    void SetUp() override
    {
        ZelvaneTest::SetUp();
        QCursor::setPos(-100, -100);
        hueSetPimpOnColor(QColor::fromRgba(0xFF00F5F5));
        // Leaves the clock and the bridge null, so a test body must start with
        // ZELVANE_REQUIRE_TEST_NETWORK before it uses them.
        if (!inTestNetwork())
            return;
        clock = &installManualClock();
        bridge = std::make_unique<FakeBridge>();
        bridge->addLight(q("1"), {{"name", "Plafond"}, {"state", {{"on", false}, {"bri", 90}}}});
        bridge->addLight(q("2"), {{"name", "Lampadaire"}, {"state", {{"on", false}, {"bri", 150}}}});
        bridge->addLight(q("3"), {{"name", "Chevet"}, {"state", {{"on", false}, {"bri", 40}}}});
        bridge->addGroup(q("1"), q("Salon"), {q("1"), q("2")});
        bridge->addGroup(q("2"), q("Chambre"), {q("3")});
        // The two "Nightlight" scenes sit in different rooms, so these three scenes make two
        // ambiances, and applying "Nightlight" takes two recalls.
        bridge->scenes() = nlohmann::ordered_json::parse(R"({
            "n1": {"name": "Nightlight", "type": "GroupScene", "group": "1", "lights": ["1", "2"]},
            "n2": {"name": "Nightlight", "type": "GroupScene", "group": "2", "lights": ["3"]},
            "c1": {"name": "Concentrate", "type": "GroupScene", "group": "1", "lights": ["1", "2"]}
        })");
        key = useFakeBridge(*bridge);
    }
    void TearDown() override
    {
        // The window goes before the bridge it talks to.
        app.reset();
        bridge.reset();
        ZelvaneTest::TearDown();
    }

    ManualClock *clock = nullptr;
    std::unique_ptr<FakeBridge> bridge;
    std::unique_ptr<ZelvaneApp> app;
    QString key;
};

TEST_F(HomeSceneTest, AnAppliedSceneShowsOnTheHomePage)
{
    ZELVANE_REQUIRE_TEST_NETWORK();
    ASSERT_TRUE(zelvaneInstallAppFonts());
    for (const QSize size : {QSize(1280, 720), QSize(420, 860)}) {
        SCOPED_TRACE(size.width());
        app = std::make_unique<ZelvaneApp>();
        MainScreen *main = showMainScreen(*app, size, main_pages::home);
        MainScreenState &state = main->state();
        MainScreenAmbianceOperations &ops = zelvaneAmbianceOperations(state);
        ASSERT_TRUE(waitUntil([&] { return state.lights.size() == 3 && !state.connection.bridgeBusy
                                       && !ops.model.hueScenesLoading && state.lightsModel.ambiances.size() == 2; },
                              30000));
        EXPECT_EQ(ops.model.hueScenesStatus, q("2 ambiance(s) Hue trouvée(s)"));
        AmbianceItemPtr night;
        for (const AmbianceItemPtr &ambiance : state.lightsModel.ambiances)
            if (ambiance->name == q("Nightlight"))
                night = ambiance;
        ASSERT_TRUE(night);

        bool done = false;
        // The values come in as parameters because a coroutine keeps its parameters in its own
        // frame, while lambda captures would die with the temporary closure at the end of this
        // statement.
        zelvaneSpawn([](MainScreenAmbianceOperations &o, AmbianceItemPtr a, bool &flag) -> QCoro::Task<> {
            co_await o.applyAmbiance(a);
            flag = true;
        }(ops, night, done), "test");
        // At most 40 steps of 250 ms, so 10 s of manual time. Each step first waits for a sleeper,
        // since an advance made before the flow sleeps would not wake it.
        for (int i = 0; i < 40 && !done; ++i) {
            waitUntil([&] { return done || clock->sleepers() > 0; }, 10000);
            if (!done && clock->sleepers() > 0)
                clock->advance(250);
        }
        ASSERT_TRUE(done);
        EXPECT_EQ(bridge->requests("PUT", q("/api/*")).size(), 2);
        // The time taken varies, so the check covers the text on both sides of it.
        EXPECT_TRUE(ops.model.hueScenesStatus.startsWith(q("Nightlight appliquée en "))) << ops.model.hueScenesStatus.toStdString();
        EXPECT_TRUE(ops.model.hueScenesStatus.endsWith(q(" s · 2 pièces")));
        EXPECT_EQ(state.effects.activeAmbiance, night);
        EXPECT_EQ(state.currentState.modeLabel, q("Nightlight"));
        main->prepareHomePage();
        processPendingEvents();
        const QImage picture = app->grab().toImage();
        expectNotBlank(picture);
        expectNoTextCut(app.get());
        EXPECT_TRUE(picture.save(QDir(shotsDir()).filePath(
            QStringLiteral("home_scene_applied_%1x%2.png").arg(size.width()).arg(size.height()))));
        app.reset();
        // Without this the second size would count four PUT requests instead of two.
        bridge->clearLog();
    }
}

} // namespace
