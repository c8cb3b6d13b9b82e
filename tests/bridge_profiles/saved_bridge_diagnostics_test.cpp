// "TESTER CE HUB" against the fake bridge and the fake relay: one coded
// French text per outcome.
#include "bridge/saved_bridge_diagnostics.h"
#include "fakes/fake_bridge.h"
#include "fakes/fake_relay.h"
#include "fakes/fake_service.h"
#include "link/connection_mode.h"
#include "link/hue_http.h"
#include "link/remote_relay.h"
#include "net/hue_http_client.h"
#include "net/service_client.h"
#include "store/preferences.h"
#include "support/manual_clock.h"
#include "support/record_printers.h"
#include "support/zelvane_test.h"

namespace {

QString q(const char *text) { return QString::fromUtf8(text); }

// Returns what follows the last marker. Without a marker it returns the text before the first
// parenthesis, trimmed, so an uncoded text still shows up readably in a failed comparison instead
// of as an empty string.
QString codeOf(const QString &text)
{
    const QString marker = q("Code de diagnostic : ");
    const qsizetype at = text.lastIndexOf(marker);
    return at < 0 ? text.section(QLatin1Char('('), 0, 0).trimmed() : text.mid(at + marker.size());
}

class SavedBridgeDiagnosticsTest : public ZelvaneTest {
public:
    void SetUp() override
    {
        ZelvaneTest::SetUp();
        // Without the test network the three fakes stay null and the key stays empty, so a test
        // must pass ZELVANE_REQUIRE_TEST_NETWORK() before it touches them. TearDown() still runs
        // then, and resetting a null pointer does nothing.
        if (!inTestNetwork())
            return;
        zelvaneInstallHttpClient(hueCreateHttpClient({TestPki::instance().ca()}));
        service = std::make_unique<FakeService>();
        service->useAsProgramService();
        relay = std::make_unique<FakeRelay>(*service);
        bridge = std::make_unique<FakeBridge>();
        for (const char *id : {"1", "2", "3"})
            bridge->addLight(q(id));
        key = bridge->addUser();
        // The relay answers from the same bridge, so the three lights added above are counted on
        // the local path and on the remote path alike.
        relay->serveFrom(bridge.get());
        // The bridge is the active one: its host must prove this id.
        zelvanePrefs().setString(q("zelvane_bridge_ip"), bridge->host());
        zelvanePrefs().setString(q("zelvane_bridge_id"), bridge->bridgeId().toUpper());
    }
    void TearDown() override
    {
        // The relay goes first: it was built on the service and was handed a raw pointer to the
        // bridge, so both have to outlive it.
        relay.reset();
        service.reset();
        bridge.reset();
        ZelvaneTest::TearDown();
    }
    // Builds a new profile at each call, so a case can change its own copy without touching the
    // next one. The id is in upper case, like the one stored in the preferences.
    HuePrivateBridgeProfile profile() const
    {
        HuePrivateBridgeProfile p;
        p.id = bridge->bridgeId().toUpper();
        p.ip = bridge->host();
        p.applicationKey = key;
        return p;
    }
    QString configPath() const { return q("/api/") + key + q("/config"); }

    std::unique_ptr<FakeService> service;
    std::unique_ptr<FakeRelay> relay;
    std::unique_ptr<FakeBridge> bridge;
    QString key;
};

TEST_F(SavedBridgeDiagnosticsTest, OutcomesByModeAndAnswer)
{
    ZELVANE_REQUIRE_TEST_NETWORK();
    using Mode = HueConnectionMode;
    struct Case {
        const char *why;
        Mode mode;
        // Runs last before the test call, with the mode set and the profile filled in. It may
        // script the bridge, edit the profile or change the preferences.
        std::function<void(SavedBridgeDiagnosticsTest &, HuePrivateBridgeProfile &)> arrange;
        QString code; // the diagnostic code, or the success line's start
    };
    const Case cases[] = {
        {"local answer", Mode::local, [](auto &, auto &) {}, q("OK - Connexion locale")},
        {"automatic, local answer", Mode::automatic, [](auto &, auto &) {}, q("OK - Connexion locale")},
        {"401 on the configuration", Mode::local,
         [](auto &t, auto &) { t.bridge->script("GET", t.configPath(), {.status = 401}); }, q("BRIDGE_LOCAL_AUTH")},
        {"403 on the lights", Mode::local,
         [](auto &t, auto &) { t.bridge->script("GET", q("/api/") + t.key + q("/lights"), {.status = 403}); },
         q("BRIDGE_LOCAL_AUTH")},
        {"unknown key: an error list", Mode::local, [](auto &, auto &p) { p.applicationKey = q("unknownkey42"); },
         q("BRIDGE_LOCAL_AUTH")},
        {"500 at every address", Mode::local,
         [](auto &t, auto &) { t.bridge->script("GET", t.configPath(), {.status = 500}); }, q("BRIDGE_LOCAL_CONNECTION")},
        {"not JSON", Mode::local, [](auto &t, auto &) { t.bridge->script("GET", t.configPath(), {.body = "<html>"}); },
         q("BRIDGE_DIAGNOSTIC_RESPONSE")},
        {"another id in the answer", Mode::local,
         [](auto &t, auto &) {
             // The saved id is still the bridge's own, so the certificate check passes and only
             // the id in the body can give the mismatch. The certificate case further down changes
             // the expected id instead.
             t.bridge->script("GET", t.configPath(), {.body = R"({"bridgeid":"0017880000000000","name":"x"})"});
         },
         q("BRIDGE_DIAGNOSTIC_ID_MISMATCH")},
        {"no saved id: no identity check", Mode::local,
         [](auto &t, auto &p) {
             // The same foreign id as in the case above is now accepted, because the profile has
             // no id to compare it with.
             p.id.clear();
             t.bridge->script("GET", t.configPath(), {.body = R"({"bridgeid":"0017880000000000"})"});
         },
         q("OK - Connexion locale")},
        {"another bridge's certificate", Mode::local,
         [](auto &, auto &p) {
             // The foreign id goes into both the profile and the preferences, so the genuine fake
             // bridge becomes the one whose certificate does not fit.
             p.id = q("0017880000000000");
             zelvanePrefs().setString(q("zelvane_bridge_id"), p.id);
         },
         q("BRIDGE_DIAGNOSTIC_IDENTITY")},
        {"relay-only key in local mode", Mode::local, [](auto &, auto &p) { p.applicationKey = q("remote_abc"); },
         q("BRIDGE_DIAGNOSTIC_REMOTE_ONLY")},
        {"relay answer", Mode::remote, [](auto &, auto &) {}, q("OK - Connexion distante")},
        {"relay-only key in automatic mode", Mode::automatic,
         [](auto &t, auto &p) {
             // The key is made a user of the bridge because the relay serves from that bridge. In
             // automatic mode the prefix alone must then lead to the remote answer.
             t.bridge->addUser(q("remote_abc"));
             p.applicationKey = q("remote_abc");
         },
         q("OK - Connexion distante")},
        {"automatic, no local answer: the relay decides", Mode::automatic,
         [](auto &t, auto &) { t.bridge->script("GET", t.configPath(), {.drop = true}); }, q("OK - Connexion distante")},
        {"remote without an id", Mode::remote, [](auto &, auto &p) { p.id.clear(); }, q("BRIDGE_DIAGNOSTIC_ID")},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.why);
        // Scripts stay in place until cleared, and the certificate case overwrites the stored id.
        // Restoring both here keeps one row from deciding the result of the next.
        bridge->clearScripts();
        zelvanePrefs().setString(q("zelvane_bridge_id"), bridge->bridgeId().toUpper());
        zelvaneSetConnectionMode(c.mode);
        HuePrivateBridgeProfile tested = profile();
        c.arrange(*this, tested);
        const QString result = runTask(hueTestSavedBridgeProfile(tested), 30000);
        // A success is compared as a whole, count included: "OK - Connexion locale" must come back
        // as "OK - Connexion locale (3 lumière(s))". A failure is compared by its code alone, so
        // its wording may change.
        if (c.code.startsWith(q("OK")))
            EXPECT_EQ(result, c.code + q(" (3 lumière(s))"));
        else
            EXPECT_EQ(codeOf(result), c.code) << result.toStdString();
        // Success rows are already held to an exact text, so this check matters only for the
        // failures.
        EXPECT_FALSE(result.contains(key) && !c.code.startsWith(q("OK"))) << "no key in a text";
    }
    // The remote-only case sends nothing.
    bridge->clearLog();
    zelvaneSetConnectionMode(HueConnectionMode::local);
    HuePrivateBridgeProfile remoteOnly = profile();
    remoteOnly.applicationKey = q("remote_abc");
    runTask(hueTestSavedBridgeProfile(remoteOnly));
    EXPECT_TRUE(bridge->log().isEmpty());
}

TEST_F(SavedBridgeDiagnosticsTest, RelayCodesAndALocalTimeOut)
{
    ZELVANE_REQUIRE_TEST_NETWORK();
    zelvaneSetConnectionMode(HueConnectionMode::remote);
    // The relay passes on the bridge's own error list here. It must read like a 409 with
    // hue_bridge_key_rejected, so the expected text comes from the function that words that
    // answer.
    relay->answerOnce({.body = R"([{"error":{"type":1,"description":"unauthorized user"}}])"});
    EXPECT_EQ(runTask(hueTestSavedBridgeProfile(profile())),
              zelvaneRemoteDiagnosticForResponse(409, q(R"({"error":"hue_bridge_key_rejected"})")));
    relay->answerOnce({.status = 403, .body = R"({"error":"hue_bridge_disabled"})"});
    EXPECT_TRUE(runTask(hueTestSavedBridgeProfile(profile())).startsWith(q("Ce Bridge est désactivé")));
    EXPECT_EQ(relay->calls().size(), 2) << "one request per test, no retry";

    // Local mode, nothing answers within 2 s at either address.
    ManualClock &clock = installManualClock();
    zelvaneSetConnectionMode(HueConnectionMode::local);
    // The bridge takes the request and never answers, so with the manual clock only an advance can
    // end the wait.
    bridge->script("GET", configPath(), {.hang = true});
    bridge->clearLog();
    QString result;
    // The task starts at once and runs beside the test. The lambda captures nothing because the
    // closure dies with this statement while the coroutine goes on; the profile is copied into the
    // coroutine, and result outlives it.
    [](HuePrivateBridgeProfile p, QString &out) -> QCoro::Task<> { out = co_await hueTestSavedBridgeProfile(p); }(
        profile(), result);
    // Each address (HTTPS, then HTTP) waits its 2 s.
    for (int address = 1; address <= 2; ++address) {
        // The clock may move only once the request hangs at the bridge, or the advance could come
        // before the wait it is meant to end. A count of one at the second address also shows that
        // the first request was given up.
        ASSERT_TRUE(waitUntil([&] { return bridge->log().size() == address && bridge->hangingCount() == 1; }));
        clock.advance(2000);
    }
    ASSERT_TRUE(waitUntil([&] { return !result.isEmpty(); }));
    EXPECT_EQ(codeOf(result), q("BRIDGE_LOCAL_TIMEOUT"));
}

TEST(SavedBridgeDiagnosticTexts, DialogAndFailureKinds)
{
    // Success texts give an empty optional, which means no dialog. A coded failure comes back
    // unchanged, and an uncoded one gets the advice appended.
    EXPECT_FALSE(hueDiagnosticDialogText(q("OK - Connexion locale (12 lumière(s))")));
    EXPECT_FALSE(hueDiagnosticDialogText(q("API Hue V2 disponible")));
    const QString coded = zelvaneLocalDiagnosticFailure(HueLocalFailureKind::timeout);
    EXPECT_EQ(hueDiagnosticDialogText(coded), coded) << "already says what to do";
    EXPECT_TRUE(hueDiagnosticDialogText(q("Erreur"))->startsWith(q("Erreur\n\nQue faire ? Vérifie la connexion")));

    // Kinds, not texts: a message that merely names a time-out is no time-out.
    const std::pair<std::exception_ptr, QString> table[] = {
        {std::make_exception_ptr(HueRequestError(q("HTTP 403 for x"), 403)), q("BRIDGE_LOCAL_AUTH")},
        {std::make_exception_ptr(HueRequestError(q("inaccessible"), 0, true)), q("BRIDGE_LOCAL_TIMEOUT")},
        {std::make_exception_ptr(HueTimeoutError()), q("BRIDGE_LOCAL_TIMEOUT")},
        {std::make_exception_ptr(HueRequestError(q("TimeoutException in the text"))), q("BRIDGE_LOCAL_CONNECTION")},
        {std::make_exception_ptr(std::runtime_error("boom")), q("BRIDGE_LOCAL_CONNECTION")},
    };
    // The third argument of HueRequestError marks a time-out, and status 403 means a refused key.
    // An error with neither mark, or of an unrelated type, falls back to the connection code.
    for (const auto &[error, code] : table)
        EXPECT_EQ(codeOf(zelvaneLocalDiagnosticFailure(error)), code);
    // An empty object is a valid answer with zero lights, whereas a JSON list is valid JSON of the
    // wrong shape and counts as a bad response.
    EXPECT_EQ(hueLightsResult(q("{}"), q("locale")), q("OK - Connexion locale (0 lumière(s))"));
    EXPECT_EQ(codeOf(hueLightsResult(q("[1,2]"), q("locale"))), q("BRIDGE_DIAGNOSTIC_RESPONSE"));
}

} // namespace
