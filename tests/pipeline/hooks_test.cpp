// The pipeline's hooks: what the features plug in at start-up sees the
// requests, and an interceptor may take one before any route.
#include "link/connection_mode.h"
#include "pipeline_support.h"

namespace {

using Seen = QList<HuePipelineCommand>;

// Builds a hook that writes every command it gets to `seen` and then declines or answers. `seen`
// is held by reference, so the list must outlive the registered hook's last call, while `answer`
// is copied into the hook.
HueBeforeSendInterceptor recordingInterceptor(Seen &seen, std::optional<QString> answer)
{
    return [&seen, answer](HuePipelineCommand command) -> QCoro::Task<std::optional<HueHttpResponse>> {
        seen.append(command);
        // Tests whether an answer is present, not what it holds: an empty string would still take
        // the command.
        if (!answer)
            co_return std::nullopt;
        co_return HueHttpResponse{*answer};
    };
}

class PipelineHooksTest : public PipelineTest {};

TEST_F(PipelineHooksTest, InterceptorsSeeTheCommandInOrderAndTheFirstAnswerTakesIt)
{
    // Nothing listens at this address: an answer can only come from a hook.
    const QString target = QStringLiteral("http://192.168.77.250/api/somekey/lights/1/state");
    // One list per hook, so the checks can tell which hooks ran; a shared list would only give a
    // total.
    Seen declining;
    Seen taking;
    Seen after;
    hueAddBeforeSendInterceptor(recordingInterceptor(declining, std::nullopt));
    hueAddBeforeSendInterceptor(recordingInterceptor(taking, QStringLiteral("taken")));
    hueAddBeforeSendInterceptor(recordingInterceptor(after, QStringLiteral("too late")));
    int observed = 0;
    hueAddCommandObserver([&observed](const HuePipelineCommand &) { ++observed; });

    // The method goes in as lower-case "put" and the hooks must see "PUT", so it has to be
    // normalised before the first interceptor runs.
    HueHttpOptions put{.method = QStringLiteral("put"), .sendData = QStringLiteral(R"({"on":true})"),
                       .localSyncBypass = true};
    const Outcome outcome = outcomeOf(hueHttpRequest(target, put));
    EXPECT_EQ(outcome.kind, QStringLiteral("ok")) << outcome.text.toStdString();
    EXPECT_EQ(outcome.text, QStringLiteral("taken"));
    for (const Seen *seen : {&declining, &taking}) {
        // Must be an ASSERT: `first()` on an empty list is not allowed, and size 1 also shows that
        // each hook ran only once.
        ASSERT_EQ(seen->size(), 1);
        const HuePipelineCommand &command = seen->first();
        EXPECT_EQ(command.method, QStringLiteral("PUT"));
        EXPECT_EQ(command.urlText, target);
        EXPECT_EQ(command.url.path(), QStringLiteral("/api/somekey/lights/1/state"));
        EXPECT_EQ(command.body, QStringLiteral(R"({"on":true})"));
        EXPECT_TRUE(command.localSyncBypass);
        EXPECT_FALSE(command.localOnly);
        EXPECT_FALSE(command.fromMagicZone);
    }
    EXPECT_TRUE(after.isEmpty());
    EXPECT_EQ(observed, 0); // a taken command never reaches the local route
    // A taken command still counts as a bridge command. The expected value is absolute, so the
    // counter has to stand at zero when the test begins.
    EXPECT_EQ(hueBridgeCommandCount(), 1);
}

TEST_F(PipelineHooksTest, OffPriorityAndLocalOnlyRefusalsComeBeforeTheInterceptors)
{
    Seen seen;
    hueAddBeforeSendInterceptor(recordingInterceptor(seen, QStringLiteral("taken")));
    const QString target = QStringLiteral("http://192.168.77.250/api/somekey/lights/1/state");

    // One less than the current revision marks a command issued before the latest general OFF, so
    // it must end as "cancelled" although the hook would have answered "taken".
    HueHttpOptions stale{.method = QStringLiteral("PUT"), .sendData = QStringLiteral(R"({"on":true})"),
                         .offRevision = hueOffRevision() - 1};
    EXPECT_EQ(outcomeOf(hueHttpRequest(target, stale)).kind, QStringLiteral("cancelled"));
    // Remote mode is set only after the stale command, so each refusal has one cause: first the
    // old revision, then a local-only command with no local route, which gives "state".
    zelvaneSetConnectionMode(HueConnectionMode::remote);
    HueHttpOptions local{.method = QStringLiteral("PUT"), .sendData = QStringLiteral(R"({"on":true})"),
                         .localOnly = true};
    EXPECT_EQ(outcomeOf(hueHttpRequest(target, local)).kind, QStringLiteral("state"));
    EXPECT_TRUE(seen.isEmpty());
}

TEST_F(PipelineHooksTest, ObserversSeeWhatGoesToTheLocalBridge)
{
    ZELVANE_REQUIRE_TEST_NETWORK();
    FakeBridge bridge;
    bridge.addLight(QStringLiteral("1"));
    const QString key = makeActive(bridge);
    QStringList seen;
    // Flattens each command to one string, so a single list comparison checks method, path, effect
    // mark and order together.
    hueAddCommandObserver([&seen](const HuePipelineCommand &command) {
        seen.append(command.method + QLatin1Char(' ') + command.url.path()
                    + (command.fromMagicZone ? QStringLiteral(" (effect)") : QString()));
    });

    HueHttpOptions put{.method = QStringLiteral("PUT"), .sendData = QStringLiteral(R"({"on":false})")};
    EXPECT_EQ(outcomeOf(hueHttpRequest(url(bridge, key, QStringLiteral("/lights/1/state")), put)).kind,
              QStringLiteral("ok"));
    HueHttpOptions frame{.method = QStringLiteral("PUT"), .sendData = QStringLiteral(R"({"on":true})"),
                         .fromMagicZone = true};
    EXPECT_EQ(outcomeOf(hueHttpRequest(url(bridge, key, QStringLiteral("/lights/1/state")), frame)).kind,
              QStringLiteral("ok"));
    // Sent without options, which makes it a GET: observers are told about reads as well as
    // commands.
    EXPECT_EQ(outcomeOf(hueHttpRequest(url(bridge, key, QStringLiteral("/lights")))).kind, QStringLiteral("ok"));

    const QString light = QStringLiteral("/api/") + key + QStringLiteral("/lights");
    // The path given to observers contains the actual key, so the expected strings are built from
    // `key` rather than from a masked form.
    EXPECT_EQ(seen, (QStringList{QStringLiteral("PUT ") + light + QStringLiteral("/1/state"),
                                 QStringLiteral("PUT ") + light + QStringLiteral("/1/state (effect)"),
                                 QStringLiteral("GET ") + light}));
}

} // namespace
