// The relay against the fake service, and the pipeline's routes with a real relay.
#include "base/json_depth.h"
#include "link/connection_mode.h"
#include "fakes/fake_relay.h"
#include "link/remote_relay.h"
#include "pipeline/pipeline_support.h"
#include "net/service_client.h"
#include "support/manual_clock.h"

namespace {

using json = nlohmann::ordered_json;

// Sets up a fake service with a relay on it and a bridge with one light. Tests reach the relay in
// two ways: tryRelay() and startRelayedGet() call the relay route alone, while hueHttpRequest()
// also chooses between the bridge and the relay. What each route did is read afterwards from
// relay->calls() and bridge->log().
class RelayTest : public PipelineTest {
public:
    void SetUp() override
    {
        PipelineTest::SetUp();
        // Outside the test network the three pointers stay null. That is why each test opens with
        // ZELVANE_REQUIRE_TEST_NETWORK, before it touches them.
        if (!inTestNetwork())
            return;
        service = std::make_unique<FakeService>();
        service->useAsProgramService();
        // The relay is built on a reference to the service, so the service has to exist first.
        relay = std::make_unique<FakeRelay>(*service);
        bridge = std::make_unique<FakeBridge>();
        bridge->addLight(QStringLiteral("1"));
        key = makeActive(*bridge);
        // Relayed commands now act on this bridge's lights without appearing in its log. An empty
        // log therefore proves that nothing went to the bridge directly, even when the light has
        // changed.
        relay->serveFrom(bridge.get());
    }
    // The relay goes first because it was given both the service and the bridge. The base class
    // cleans up last, mirroring SetUp.
    void TearDown() override
    {
        relay.reset();
        service.reset();
        bridge.reset();
        PipelineTest::TearDown();
    }

    // A body means that the relay answered, a message that it failed with a diagnostic. Both empty
    // means that the relay declined the request without a word.
    struct Relayed {
        std::optional<QString> body;
        std::optional<QString> message;
    };
    // Runs the relay route to its end, past the route choice of hueHttpRequest(). An empty withKey
    // stands for the active key; another key builds a URL that belongs to no known bridge. As this
    // call blocks, a test that has to move the manual clock during the request uses
    // startRelayedGet() instead.
    Relayed tryRelay(const QString &method, const QString &resource, std::optional<QString> body = std::nullopt,
                     const QString &withKey = QString())
    {
        Relayed out;
        const QUrl target(url(*bridge, withKey.isEmpty() ? key : withKey, resource));
        auto answer = runTask(hueTryRemoteRequest(target, method, body, hueOffRevision(),
                                                  [&out](const QString &message) { out.message = message; }));
        if (answer)
            out.body = answer->body;
        return out;
    }
    // Starts a relayed GET of /lights without waiting; `out` is set when it ends.
    void startRelayedGet(std::optional<Relayed> *out)
    {
        // The lambda is a coroutine and captures nothing: its parameters are copied into the
        // coroutine frame, whereas captures would vanish with the temporary lambda at the first
        // suspension. QCoro starts the task at once, and dropping the returned Task leaves it
        // running. The result is built locally and stored in one step at the end, so has_value()
        // on the target also means that the message is final. The target must outlive the request.
        [](RelayTest *self, std::optional<Relayed> *into) -> QCoro::Task<> {
            Relayed result;
            const QUrl target(self->url(*self->bridge, self->key, QStringLiteral("/lights")));
            const QString method = QStringLiteral("GET");
            const std::optional<QString> noBody;
            const HueRemoteDiagnosticCallback report = [&result](const QString &m) { result.message = m; };
            auto answer = co_await hueTryRemoteRequest(target, method, noBody, hueOffRevision(), report);
            if (answer)
                result.body = answer->body;
            *into = result;
        }(this, out);
    }
    QString light() const { return url(*bridge, key, QStringLiteral("/lights/1/state")); }

    std::unique_ptr<FakeService> service;
    std::unique_ptr<FakeRelay> relay;
    std::unique_ptr<FakeBridge> bridge;
    // The key returned by makeActive(); it is part of the request URLs and travels to the relay in
    // the X-Hue-Application-Key header.
    QString key;
};

TEST_F(RelayTest, RelayRequestCarriesTheCommandAndNoAccountYet)
{
    ZELVANE_REQUIRE_TEST_NETWORK();
    int completed = 0;
    QObject::connect(&hueRemoteCommandCompleted(), &ZelvaneNotifierBase::changed, [&completed] { ++completed; });

    const Relayed put = tryRelay(QStringLiteral("PUT"), QStringLiteral("/lights/1/state"), QStringLiteral(R"({"on":true})"));
    ASSERT_TRUE(put.body) << put.message.value_or(QString()).toStdString();
    EXPECT_EQ(*put.body, QStringLiteral(R"([{"success":{"/lights/1/state/on":true}}])"));
    EXPECT_EQ(bridge->light(QStringLiteral("1"))["state"]["on"], true);
    EXPECT_EQ(completed, 1);
    EXPECT_EQ(hueLastTransportLabel(), QStringLiteral("API Hue distante"));
    EXPECT_TRUE(zelvaneRemotePreferred());
    EXPECT_FALSE(hueLastRemoteDiagnostic());

    ASSERT_EQ(relay->calls().size(), 1);
    const FakeRequest &request = relay->calls()[0].request;
    // This compares text, not parsed JSON, so the member order method, resource, body is part of
    // what is checked.
    EXPECT_EQ(request.bodyText(), QStringLiteral(R"({"method":"PUT","resource":"/lights/1/state","body":{"on":true}})"));
    EXPECT_EQ(request.header("X-Hue-Application-Key"), key.toUtf8());
    EXPECT_EQ(request.header("X-Hue-Bridge-Id"), bridge->bridgeId().toUpper().toUtf8());
    EXPECT_EQ(request.header("Content-Type"), QByteArray("application/json"));
    EXPECT_TRUE(request.header("Authorization").isEmpty());
    EXPECT_TRUE(request.tls);
    EXPECT_TRUE(bridge->log().isEmpty()) << "nothing went to the bridge directly";

    // Requests the relay does not carry: no call, no message.
    struct Case {
        const char *method;
        const char *resource;
        std::optional<QString> body;
        QString otherKey;
        bool sent;
    };
    // A blank body counts as no body and is still sent, while a body that does not parse stops the
    // request. DELETE and POST are not carried, nor is a key that matches no bridge. None of these
    // refusals leaves a message, so a caller cannot tell them apart.
    const Case cases[] = {
        {"GET", "/lights", std::nullopt, {}, true},
        {"PUT", "/lights/1/state", QStringLiteral("   "), {}, true},
        {"PUT", "/lights/1/state", QStringLiteral("{oops"), {}, false},
        {"DELETE", "/lights/1", std::nullopt, {}, false},
        {"POST", "/groups", QStringLiteral("{}"), {}, false},
        {"GET", "/lights", std::nullopt, QStringLiteral("unknownkey"), false},
    };
    for (const Case &c : cases) {
        relay->clearCalls();
        const Relayed out = tryRelay(QString::fromLatin1(c.method), QString::fromLatin1(c.resource), c.body, c.otherKey);
        EXPECT_EQ(relay->calls().size(), c.sent ? 1 : 0) << c.method << " " << c.resource;
        EXPECT_EQ(out.body.has_value(), c.sent);
        EXPECT_FALSE(out.message);
        if (c.sent) {
            EXPECT_FALSE(relay->calls()[0].body.contains("body")) << "no body member without a body";
        }
    }
    // The two are the PUT at the top and the PUT with the blank body. The relayed GET was sent too
    // but does not count as a completed command.
    EXPECT_EQ(completed, 2);
}

TEST_F(RelayTest, TooManyRequestsBackOffDoublingUpToAnHour)
{
    ZELVANE_REQUIRE_TEST_NETWORK();
    // Time moves only when the test advances this clock, so blocks of up to an hour pass at once.
    ManualClock &clock = installManualClock();
    relay->answerAlways({.status = 429, .body = R"({"error":"hue_remote_rate_limited"})"});
    // Each further 429 doubles the block: after 1920 s the next step would be 3840, which is cut
    // to 3600. The eighth entry shows that the limit holds.
    const int64_t expected[] = {60, 120, 240, 480, 960, 1920, 3600, 3600};
    for (int64_t seconds : expected) {
        const int calls = relay->calls().size();
        const Relayed refused = tryRelay(QStringLiteral("GET"), QStringLiteral("/lights"));
        ASSERT_EQ(relay->calls().size(), calls + 1);
        ASSERT_TRUE(refused.message);
        EXPECT_TRUE(refused.message->startsWith(QStringLiteral("Trop de demandes adressées à Philips Hue")));
        // advance() takes milliseconds. For 60 s the clock moves 59,999 ms, where the request must
        // still be answered without a call; the last millisecond then ends the block, so the next
        // round's request goes out and earns the next 429.
        clock.advance(seconds * 1000 - 1);
        const Relayed waiting = tryRelay(QStringLiteral("GET"), QStringLiteral("/lights"));
        EXPECT_EQ(relay->calls().size(), calls + 1) << "blocked for " << seconds << " s";
        EXPECT_EQ(waiting.message, refused.message) << "answered with the stored message";
        clock.advance(1);
    }

    // A success starts the sequence again; so does another account.
    relay->clearAnswers();
    // With the scripted 429 removed, the relay answers from the bridge again, and this success
    // clears the count of refusals.
    ASSERT_TRUE(tryRelay(QStringLiteral("GET"), QStringLiteral("/lights")).body);
    relay->answerAlways({.status = 429, .headers = {{"Retry-After", "0"}}});
    tryRelay(QStringLiteral("GET"), QStringLiteral("/lights"));
    // The count is back to 1 instead of going on from eight. The deadline is kept in microseconds,
    // so the 1 s minimum reads 1,000,000.
    EXPECT_EQ(hueRemoteRateLimitCount(), 1);
    EXPECT_EQ(*hueRemoteBlockedUntil() - clock.monotonicMicros(), 1'000'000) << "Retry-After 0 blocks 1 s";
    relay->answerAlways({.status = 429});
    // This ends the 1 s block. The next 429 has no Retry-After and is the second in a row, so it
    // blocks for 2 * 60 = 120 s: the refusal that did carry the header counted as a step as well.
    clock.advance(1000);
    tryRelay(QStringLiteral("GET"), QStringLiteral("/lights"));
    EXPECT_EQ(*hueRemoteBlockedUntil() - clock.monotonicMicros(), 120'000'000);
    // The clock stands still, so the 120 s block is still running when the account changes. The
    // request goes out all the same, and its 429 starts at 60 s, because the block and the count
    // belong to the token they were recorded for.
    zelvanePrefs().setString(QStringLiteral("zelvane_sync_token_v1"), QStringLiteral("another-account"));
    const int calls = relay->calls().size();
    tryRelay(QStringLiteral("GET"), QStringLiteral("/lights"));
    EXPECT_EQ(relay->calls().size(), calls + 1) << "not blocked for the new account";
    EXPECT_EQ(*hueRemoteBlockedUntil() - clock.monotonicMicros(), 60'000'000);
    EXPECT_EQ(hueRemoteRateLimitToken(), QStringLiteral("another-account"));
}

TEST_F(RelayTest, GatewayErrorsRetryAGetOnce)
{
    ZELVANE_REQUIRE_TEST_NETWORK();
    ManualClock &clock = installManualClock();
    relay->answerAlways({.status = 503});
    std::optional<Relayed> get;
    startRelayedGet(&get);
    // The request has to be asleep before the clock moves. Advancing earlier would spend the time
    // before the sleep began, and the second call would never come due.
    ASSERT_TRUE(waitUntil([&clock] { return clock.sleepers() == 1; })) << "waiting after the first 503";
    EXPECT_EQ(relay->calls().size(), 1);
    // The pause before the second call is 649 + 1 = 650 ms, checked on both sides of the limit.
    clock.advance(649);
    EXPECT_EQ(clock.sleepers(), 1u) << "still waiting 1 ms before the second call";
    EXPECT_EQ(relay->calls().size(), 1);
    clock.advance(1);
    ASSERT_TRUE(waitUntil([&get] { return get.has_value(); }));
    // The second 503 is final: two calls in all, then the message with the status in its
    // diagnostic code.
    EXPECT_EQ(relay->calls().size(), 2);
    EXPECT_FALSE(get->body);
    EXPECT_TRUE(get->message && get->message->endsWith(QStringLiteral("Code de diagnostic : Zelvane HTTP 503")));

    relay->clearCalls();
    // The same 503 does not make a PUT run again. It is a command, and the first attempt may have
    // taken effect before the gateway failed.
    const Relayed put = tryRelay(QStringLiteral("PUT"), QStringLiteral("/lights/1/state"), QStringLiteral(R"({"on":true})"));
    EXPECT_EQ(relay->calls().size(), 1);
    EXPECT_TRUE(put.message);
}

TEST_F(RelayTest, ServiceMustBeAnHttpsOrigin)
{
    ZELVANE_REQUIRE_TEST_NETWORK();
    const QString host = service->address().toString();
    const QString refused = QStringLiteral("Adresse du serveur Zelvane refusée");
    struct Case {
        QString base;
        bool sent;
    };
    // Each refused row changes one part of the accepted address: scheme, user info, path or query.
    // A lone trailing slash is still a plain origin. A refusal happens before any call and, unlike
    // a request the relay does not carry, it does leave a message.
    const Case cases[] = {
        {QStringLiteral("https://") + host, true},
        {QStringLiteral("https://") + host + QStringLiteral("/"), true},
        {QStringLiteral("http://") + host, false},
        {QStringLiteral("https://user:pw@") + host, false},
        {QStringLiteral("https://") + host + QStringLiteral("/relay"), false},
        {QStringLiteral("https://") + host + QStringLiteral("?x=1"), false},
        {QStringLiteral("ftp://") + host, false},
    };
    for (const Case &c : cases) {
        // The address is read from the preferences for each request, so a new value takes effect
        // without a restart.
        zelvanePrefs().setString(kZelvaneServiceBaseKey, c.base);
        relay->clearCalls();
        const Relayed out = tryRelay(QStringLiteral("GET"), QStringLiteral("/lights"));
        EXPECT_EQ(relay->calls().size(), c.sent ? 1 : 0) << c.base.toStdString();
        EXPECT_EQ(out.message.has_value() && out.message->startsWith(refused), !c.sent) << c.base.toStdString();
    }

    // A service that does not answer at all.
    zelvanePrefs().setString(kZelvaneServiceBaseKey, service->baseUrl());
    // An answer cut short is no answer.
    relay->answerOnce({.status = 200, .body = R"([{"success":{"/lights/1/state/on":true}}])", .cut = true});
    // Status 200 alone is not enough: the body breaks off, so none of it may reach the caller, and
    // the failure is reported as a lost connection rather than a timeout.
    const Relayed cut = tryRelay(QStringLiteral("GET"), QStringLiteral("/lights"));
    EXPECT_FALSE(cut.body) << cut.body.value_or(QString()).toStdString();
    EXPECT_EQ(cut.message, zelvaneRemoteConnectionFailure(false));

    // Closing the service has to come last, since nothing in this test opens it again. The message
    // is the same as for the cut answer and is also kept as the last diagnostic.
    service->close();
    const Relayed unreachable = tryRelay(QStringLiteral("GET"), QStringLiteral("/lights"));
    EXPECT_FALSE(unreachable.body);
    EXPECT_EQ(unreachable.message, zelvaneRemoteConnectionFailure(false));
    EXPECT_EQ(hueLastRemoteDiagnostic(), unreachable.message);
}

TEST_F(RelayTest, SavedBridgesTakePartInTheChoice)
{
    ZELVANE_REQUIRE_TEST_NETWORK();
    // Another saved bridge with the same address and key: the relay cannot tell them apart.
    zelvaneSetPrivateBridgeEndpointSource([this]() -> QCoro::Task<QList<HueBridgeEndpoint>> {
        co_return QList<HueBridgeEndpoint>{{QStringLiteral("001788fffe0000ff"), bridge->host(), key}};
    });
    // Host and key are all that a URL gives to find the bridge, and the relay needs one bridge id
    // for its header. With two ids matching, it declines in silence instead of picking one, which
    // could switch lights in the wrong home.
    const Relayed out = tryRelay(QStringLiteral("GET"), QStringLiteral("/lights"));
    EXPECT_FALSE(out.body);
    EXPECT_FALSE(out.message);
    EXPECT_TRUE(relay->calls().isEmpty());
}

TEST_F(RelayTest, RemoteModeSwitchesALightThroughTheRelay)
{
    ZELVANE_REQUIRE_TEST_NETWORK();
    zelvaneSetConnectionMode(HueConnectionMode::remote);
    // On "ok" the outcome's text is the answer body; for the failures below it is the message
    // shown to the user.
    const Outcome outcome = outcomeOf(hueHttpRequest(
        light(), {.method = QStringLiteral("PUT"), .sendData = QStringLiteral(R"({"on":true})"),
                  .requestHeaders = {{QStringLiteral("Content-Type"), QStringLiteral("application/json")}}}));
    EXPECT_EQ(outcome.kind, QStringLiteral("ok")) << outcome.text.toStdString();
    EXPECT_EQ(outcome.text, QStringLiteral(R"([{"success":{"/lights/1/state/on":true}}])"));
    EXPECT_EQ(bridge->light(QStringLiteral("1"))["state"]["on"], true);
    EXPECT_EQ(relay->calls().size(), 1);
    EXPECT_TRUE(bridge->log().isEmpty());

    // The relay's own failure reaches the caller with its message; a DELETE is never relayed.
    relay->answerOnce({.status = 403, .body = R"({"error":"hue_bridge_disabled"})"});
    // The service's error code is turned into a readable sentence, followed by a blank line and
    // further details, hence the check on the start only.
    const Outcome refused = outcomeOf(hueHttpRequest(light(), {.method = QStringLiteral("PUT"), .sendData = QStringLiteral("{}")}));
    EXPECT_EQ(refused.kind, QStringLiteral("remote"));
    EXPECT_TRUE(refused.text.startsWith(QStringLiteral("Ce Bridge est désactivé dans le compte Zelvane\n\n")));
    relay->clearCalls();
    // The relay declines a DELETE without a message, and remote mode has no local route to fall
    // back on. The caller therefore gets the general connection diagnostic, although no call was
    // made.
    const Outcome deleted = outcomeOf(hueHttpRequest(url(*bridge, key, QStringLiteral("/lights/1")),
                                                     {.method = QStringLiteral("DELETE")}));
    EXPECT_EQ(deleted.kind, QStringLiteral("remote"));
    EXPECT_TRUE(deleted.text.endsWith(QStringLiteral("Code de diagnostic : ZELVANE_CONNECTION")));
    EXPECT_TRUE(relay->calls().isEmpty());
}

TEST_F(RelayTest, AutomaticModePrefersTheRelayForFiveMinutesAfterItAnswered)
{
    ZELVANE_REQUIRE_TEST_NETWORK();
    ManualClock &clock = installManualClock();
    const QString lights = url(*bridge, key, QStringLiteral("/lights"));
    bridge->script("*", QStringLiteral("/api/*"), {.drop = true}); // the bridge cannot be reached locally

    ASSERT_EQ(outcomeOf(hueHttpRequest(lights)).kind, QStringLiteral("ok"));
    EXPECT_EQ(relay->calls().size(), 1) << "the relay as a fallback";
    EXPECT_TRUE(zelvaneRemotePreferred());
    bridge->clearScripts();
    // The failed local attempt is in the log, so it must be emptied for the later checks to speak
    // of the later requests alone.
    bridge->clearLog();

    clock.advance(299'000);
    ASSERT_EQ(outcomeOf(hueHttpRequest(lights)).kind, QStringLiteral("ok"));
    EXPECT_EQ(relay->calls().size(), 2) << "the relay first";
    EXPECT_TRUE(bridge->log().isEmpty());

    // By now 598 s have passed since the first answer but only 299 s since the second, so the
    // relay is still preferred only if the window restarts with each success.
    clock.advance(299'000);
    ASSERT_EQ(outcomeOf(hueHttpRequest(lights)).kind, QStringLiteral("ok"));
    EXPECT_EQ(relay->calls().size(), 3) << "each success opens a new window";
    // At exactly 300,000 ms the window is already closed: the limit itself no longer belongs to
    // it.
    clock.advance(300'000);
    ASSERT_EQ(outcomeOf(hueHttpRequest(lights)).kind, QStringLiteral("ok"));
    EXPECT_EQ(relay->calls().size(), 3) << "back to the local route";
    EXPECT_FALSE(bridge->log().isEmpty());
    EXPECT_EQ(hueLastTransportLabel(), QStringLiteral("Bridge local"));
}

TEST_F(RelayTest, RouteMatrixWithTheRelay)
{
    ZELVANE_REQUIRE_TEST_NETWORK();
    using M = HueConnectionMode;
    // The inputs are the mode, the two request flags and whether the bridge answers; relayTried
    // and localTried say which routes must have seen the request, whatever its result.
    struct Case {
        M mode;
        bool localOnly;
        bool fromMagicZone;
        bool bridgeReachable;
        bool relayTried;
        bool localTried;
        const char *kind;
    };
    // A local-only request in remote mode is a contradiction and ends as "state" with neither
    // route tried. An effect frame goes to the bridge even in remote mode and never falls back to
    // the relay, as the fourth and seventh rows show.
    const Case cases[] = {
        {M::automatic, false, false, true, false, true, "ok"},
        {M::automatic, false, false, false, true, true, "ok"},       // fallback
        {M::automatic, true, false, false, false, true, "request"},  // local only: no relay
        {M::automatic, false, true, false, false, true, "request"},  // effect frame: no relay
        {M::local, false, false, false, false, true, "request"},
        {M::remote, false, false, true, true, false, "ok"},
        {M::remote, false, true, true, false, true, "ok"},
        {M::remote, true, false, true, false, false, "state"},
    };
    for (const Case &c : cases) {
        zelvaneSetConnectionMode(c.mode);
        // Rows must not influence each other. The fallback in the second row succeeds through the
        // relay, and the preference it leaves would send later automatic requests there first.
        zelvanePreferLocal();
        zelvaneRecordTransport(QStringLiteral("Bridge local"), 0); // the relay did not answer last
        if (c.bridgeReachable)
            bridge->clearScripts();
        else
            bridge->script("*", QStringLiteral("/api/*"), {.drop = true});
        bridge->clearLog();
        relay->clearCalls();
        const Outcome outcome = outcomeOf(hueHttpRequest(
            light(), {.method = QStringLiteral("PUT"), .sendData = QStringLiteral(R"({"on":true})"),
                      .localOnly = c.localOnly, .fromMagicZone = c.fromMagicZone}));
        const std::string label = std::to_string(int(c.mode)) + (c.localOnly ? " localOnly" : "")
                                  + (c.fromMagicZone ? " fromMagicZone" : "") + (c.bridgeReachable ? "" : " unreachable");
        EXPECT_EQ(outcome.kind, QString::fromLatin1(c.kind)) << label << " " << outcome.text.toStdString();
        EXPECT_EQ(!relay->calls().isEmpty(), c.relayTried) << label;
        EXPECT_EQ(!bridge->log().isEmpty(), c.localTried) << label;
    }
}

TEST_F(RelayTest, AutomaticModeFallsBackToTheLocalRouteWhenThePreferredRelayFails)
{
    ZELVANE_REQUIRE_TEST_NETWORK();
    zelvaneSetConnectionMode(HueConnectionMode::automatic);
    zelvanePreferRemote(); // the relay answered a moment ago
    // A 500 is not repeated for this PUT, so one scripted answer is enough and the local route
    // follows at once.
    relay->answerOnce({.status = 500, .body = R"({"error":"internal"})"});
    const Outcome outcome = outcomeOf(
        hueHttpRequest(light(), {.method = QStringLiteral("PUT"), .sendData = QStringLiteral(R"({"on":true})")}));
    EXPECT_EQ(outcome.kind, QStringLiteral("ok")) << outcome.text.toStdString();
    EXPECT_EQ(outcome.text, QStringLiteral(R"([{"success":{"/lights/1/state/on":true}}])"));
    EXPECT_EQ(relay->calls().size(), 1) << "the relay first";
    EXPECT_EQ(bridge->requests("PUT", QStringLiteral("/api/*")).size(), 1) << "then the bridge";
    // The failure also withdraws the preference, so the next request starts at the bridge instead
    // of trying the relay again. The notifier has to follow, since its listeners would otherwise
    // still see the remote mode.
    EXPECT_FALSE(zelvaneRemotePreferred());
    EXPECT_FALSE(zelvaneRemoteModeNotifier().value());
    EXPECT_EQ(hueLastTransportLabel(), QStringLiteral("Bridge local"));
}

TEST_F(RelayTest, AutomaticModeEndsWithTheRelaysDiagnosticWhenBothRoutesFail)
{
    ZELVANE_REQUIRE_TEST_NETWORK();
    zelvaneSetConnectionMode(HueConnectionMode::automatic);
    // Whether a token is stored decides whose failure the user is told when both routes fail, so
    // it is set for the table and removed for the last part.
    zelvanePrefs().setString(QStringLiteral("zelvane_sync_token_v1"), QStringLiteral("account-token"));
    // This script is never cleared here, so the bridge stays out of reach for all the requests of
    // the test.
    bridge->script("*", QStringLiteral("/api/*"), {.drop = true});
    struct Case {
        const char *name;
        HueHttpOptions options;
        std::optional<FakeResponse> relayAnswer; // none: the relay is not called
        const char *kind;
        QString text; // the start of the message
    };
    // When the relay was called and failed, its message replaces the local one, be it a refusal or
    // a broken answer. Only a relay that says nothing leaves the local "request" failure in place.
    const Case cases[] = {
        {"relay refuses with a diagnostic", {.method = QStringLiteral("PUT"), .sendData = QStringLiteral(R"({"on":true})")},
         FakeResponse{.status = 403, .body = R"({"error":"hue_bridge_disabled"})"}, "remote",
         QStringLiteral("Ce Bridge est désactivé dans le compte Zelvane\n\n")},
        {"relay answer cut short", {.method = QStringLiteral("PUT"), .sendData = QStringLiteral(R"({"on":true})")},
         FakeResponse{.status = 200, .body = "[]", .cut = true}, "remote", zelvaneRemoteConnectionFailure(false)},
        // The relay carries no DELETE and says nothing: the local failure stays.
        {"relay declines without a word", {.method = QStringLiteral("DELETE")}, std::nullopt, "request",
         QStringLiteral("Bridge Hue inaccessible: ")},
    };
    for (const Case &c : cases) {
        relay->clearCalls();
        relay->clearAnswers();
        if (c.relayAnswer)
            relay->answerOnce(*c.relayAnswer);
        const QString target = c.options.method == QStringLiteral("DELETE") ? url(*bridge, key, QStringLiteral("/lights/1"))
                                                                             : light();
        const Outcome outcome = outcomeOf(hueHttpRequest(target, c.options));
        EXPECT_EQ(outcome.kind, QString::fromLatin1(c.kind)) << c.name << ": " << outcome.text.toStdString();
        EXPECT_TRUE(outcome.text.startsWith(c.text)) << c.name << ": " << outcome.text.toStdString();
        // The key is part of the request URL, so a message that quoted the URL would reveal it.
        EXPECT_FALSE(outcome.text.contains(key)) << c.name;
        EXPECT_EQ(relay->calls().size(), c.relayAnswer ? 1 : 0) << c.name;
        EXPECT_FALSE(bridge->log().isEmpty()) << c.name << ": the bridge was tried first";
        bridge->clearLog();
    }

    // Without an account the relay was only a chance: its failure is not
    // what the user is told; the bridge on the network did not answer.
    zelvanePrefs().remove(QStringLiteral("zelvane_sync_token_v1"));
    relay->clearCalls();
    // This is the same 403 as in the first row, with only the token gone: the outcome changes from
    // "remote" to "request".
    relay->answerOnce({.status = 403, .body = R"({"error":"hue_bridge_disabled"})"});
    const Outcome noAccount =
        outcomeOf(hueHttpRequest(light(), {.method = QStringLiteral("PUT"), .sendData = QStringLiteral(R"({"on":true})")}));
    EXPECT_EQ(noAccount.kind, QStringLiteral("request")) << noAccount.text.toStdString();
    EXPECT_TRUE(noAccount.text.startsWith(QStringLiteral("Bridge Hue inaccessible: "))) << noAccount.text.toStdString();
    EXPECT_EQ(relay->calls().size(), 1) << "the relay was still tried";
}

TEST_F(RelayTest, RelayThatDoesNotAnswerWithinTwentySecondsTimesOut)
{
    ZELVANE_REQUIRE_TEST_NETWORK();
    ManualClock &clock = installManualClock();
    relay->answerOnce({.status = 200, .body = "[]", .hang = true});
    std::optional<Relayed> get;
    startRelayedGet(&get);
    // The clock may move only once the service holds the request, so that the whole time counts
    // against a call that is under way.
    ASSERT_TRUE(waitUntil([this] { return service->hangingCount() == 1; }));

    // Just before the limit the call is still running on its deadline.
    clock.advance(19'999);
    EXPECT_EQ(clock.timers(), 1u);
    EXPECT_FALSE(get.has_value());
    clock.advance(1);
    ASSERT_TRUE(waitUntil([&get] { return get.has_value(); }));
    EXPECT_FALSE(get->body);
    // The argument true selects the timeout wording, whose code is ZELVANE_TIMEOUT; the cut and
    // refused connections use false.
    EXPECT_EQ(get->message, zelvaneRemoteConnectionFailure(true));
    EXPECT_TRUE(get->message && get->message->endsWith(QStringLiteral("Code de diagnostic : ZELVANE_TIMEOUT")));
    EXPECT_EQ(hueLastRemoteDiagnostic(), get->message);
    // The service still holds the unanswered request and has to let go of it before the fixture is
    // taken down.
    service->releaseHangs();
}

TEST_F(RelayTest, LocalModeChosenDuringTheAttemptsKeepsTheRelayOut)
{
    ZELVANE_REQUIRE_TEST_NETWORK();
    zelvaneSetConnectionMode(HueConnectionMode::automatic);
    // The bridge does not answer, and meanwhile the user picks the local mode.
    bridge->route("*", QStringLiteral("/api/*"), [](const FakeRequest &) {
        // The mode changes while the local attempt is running, after the automatic route was
        // chosen. The mode must therefore be read again before the fallback; a value kept from the
        // start would still send the command through the relay.
        zelvaneSetConnectionMode(HueConnectionMode::local);
        return FakeResponse{.drop = true};
    });
    const Outcome outcome = outcomeOf(
        hueHttpRequest(light(), {.method = QStringLiteral("PUT"), .sendData = QStringLiteral(R"({"on":true})")}));
    // The request ends with the local failure, as if local mode had been set from the beginning.
    EXPECT_EQ(outcome.kind, QStringLiteral("request")) << outcome.text.toStdString();
    EXPECT_FALSE(bridge->log().isEmpty());
    EXPECT_TRUE(relay->calls().isEmpty());
}

TEST_F(RelayTest, AnswerOverEightMegabytesIsDroppedWhole)
{
    ZELVANE_REQUIRE_TEST_NETWORK();
    // A list of lights one byte over the relay's limit, and the same at the limit.
    const qsizetype limit = kZelvaneRelayAnswerLimits.maxBytes;
    // Head and tail take 14 and 3 bytes, so a filler of size - 17 brings the body to the exact
    // size while it stays valid JSON. Size alone then decides whether it is taken.
    const QByteArray head = R"({"1":{"name":")";
    const QByteArray tail = R"("}})";
    // The limit is inclusive: a body of exactly maxBytes is taken, and one byte more loses the
    // whole answer, not just the excess.
    for (const auto &[size, taken] : {std::pair{limit + 1, false}, std::pair{limit, true}}) {
        SCOPED_TRACE(size);
        const QByteArray body = head + QByteArray(size - head.size() - tail.size(), 'x') + tail;
        relay->answerOnce({.status = 200, .body = body});
        const Relayed get = tryRelay(QStringLiteral("GET"), QStringLiteral("/lights"));
        EXPECT_EQ(get.body.has_value(), taken);
        if (!taken)
            EXPECT_EQ(get.message, QStringLiteral("Réponse Philips Hue illisible ou incomplète"));
    }
}

} // namespace
