// The executor that runs shared LAN commands on this device's bridge.
#include "link/connection_mode.h"
#include "pipeline/pipeline_support.h"

namespace {

using json = nlohmann::ordered_json;

class CommandExecutorTest : public PipelineTest {
protected:
    // Folds the three possible endings into one Outcome, so a test can compare a refusal like a
    // normal answer: kind "state" carries the message of a HueStateError, "other" that of a
    // different exception.
    Outcome run(HueLocalSyncCommand command)
    {
        try {
            return {QStringLiteral("ok"), runTask(hueLocalSyncCommandExecutor(std::move(command)))};
        } catch (const HueStateError &e) {
            return {QStringLiteral("state"), e.message()};
        } catch (const std::exception &e) {
            return {QStringLiteral("other"), QString::fromUtf8(e.what())};
        }
    }
};

TEST_F(CommandExecutorTest, OnlyInLocalModeAndOnlyWithABridge)
{
    const HueLocalSyncCommand on{QStringLiteral("PUT"), QStringLiteral("/lights/1/state"), QStringLiteral("{\"on\":true}")};
    for (HueConnectionMode mode : {HueConnectionMode::automatic, HueConnectionMode::remote}) {
        zelvaneSetConnectionMode(mode);
        // No bridge is stored yet and still the refusal names the mode, so the mode is checked
        // before the bridge is looked up.
        const Outcome refused = run(on);
        EXPECT_EQ(refused.kind, QStringLiteral("state"));
        EXPECT_EQ(refused.text, QStringLiteral("Le contrôle partagé nécessite le mode Bridge Wi-Fi local."));
    }
    zelvaneSetConnectionMode(HueConnectionMode::local);
    // In local mode a missing piece yields an empty JSON object and no exception. The pieces are
    // added one at a time, so each call stops at the next one missing, the last at the absent
    // resource.
    EXPECT_EQ(run(on).text, QStringLiteral("{}")); // no bridge stored
    zelvanePrefs().setString(QStringLiteral("zelvane_bridge_ip"), QStringLiteral("192.168.77.10"));
    EXPECT_EQ(run(on).text, QStringLiteral("{}")); // no key
    zelvanePrefs().setString(QStringLiteral("zelvane_application_key"), QStringLiteral("k"));
    EXPECT_EQ(run({QStringLiteral("PUT"), QString(), std::nullopt}).text, QStringLiteral("{}")); // no resource
}

TEST_F(CommandExecutorTest, RunsOnTheLocalBridgeWithoutForwardingAgain)
{
    ZELVANE_REQUIRE_TEST_NETWORK();
    FakeBridge bridge;
    bridge.addLight(QStringLiteral("1"));
    makeActive(bridge);
    zelvaneSetConnectionMode(HueConnectionMode::local);
    RecordingLocalSync &sharing = recording<RecordingLocalSync>(); // sharing on: must not see it
    const Outcome done = run({QStringLiteral("PUT"), QStringLiteral("/lights/1/state"), QStringLiteral("{\"on\":true}")});
    ASSERT_EQ(done.kind, QStringLiteral("ok")) << done.text.toStdString();
    EXPECT_TRUE(json::parse(done.text.toStdString())[0].contains("success"));
    // The bridge's own state is checked besides its answer, which proves that the command took
    // effect.
    EXPECT_EQ(bridge.light(QStringLiteral("1"))["state"]["on"], true);
    // Forwarding here would hand a command received from another device back to the group.
    EXPECT_TRUE(sharing.seen.isEmpty());
}

} // namespace
