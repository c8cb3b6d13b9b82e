/*
 * Drives pairing with a Hue bridge against scripted fake bridges and checks what is sent, over
 * which scheme, and what ends up in the preferences. The path runs from one config read, which
 * settles the bridge id and the scheme, through repeated POSTs for a key, to two separate saves:
 * the active credentials and the bridge's profile. Later tests start from such saved state and
 * refresh identity and inventory, or reach a saved bridge through the relay. The HTTP client, the
 * preferences and the selection revision are shared by the program's calls, so a test prepares its
 * state before it starts a task.
 */
#include "bridge/bridge_credentials.h"
#include "bridge/bridge_json.h"
#include "bridge/bridge_profiles.h"
#include "bridge/hue_bridge_setup_transport.h"
#include "base/problem_log.h"
#include "fakes/fake_bridge.h"
#include "fakes/fake_relay.h"
#include "link/remote_relay.h"
#include "link/hue_http.h"
#include "store/credential_protection.h"
#include "net/hue_http_client.h"
#include "store/preferences.h"
#include "support/zelvane_test.h"

using ordered_json = nlohmann::ordered_json;

namespace {

// Reads the literal as UTF-8, so that the accented French messages compare equal to the program's
// text.
QString q(const char *text) { return QString::fromUtf8(text); }

// No status is set here: what marks the refusal is error type 101 inside the body, the form that
// the parser table below expects as LinkButtonNotPressed.
FakeResponse linkButtonRefusal()
{
    return {.body = R"([{"error":{"type":101,"address":"","description":"link button not pressed"}}])"};
}

class Pairing : public ZelvaneTest {
protected:
    void SetUp() override
    {
        // The base set-up goes first, so that the client installed next is the one left in place
        // when the test starts.
        ZelvaneTest::SetUp();
        // The bridges of the test network carry certificates of the test CA.
        zelvaneInstallHttpClient(hueCreateHttpClient({TestPki::instance().ca()}));
    }

    // The pairing run as the bridge screen drives it: one config read, then
    // POSTs while the link button is not pressed (at most 20).
    static std::pair<HuePairingAnswer, int> pair(const QString &address)
    {
        // The scheme that answered this read is passed on to each POST of the loop. The choice
        // between HTTPS and HTTP is thus made once, before a key is asked for.
        const auto config = runTask(hueBridgeSetupExchange(zelvaneHttpClient(), address));
        const QString bridgeId = bridgeJsonMemberText(*bridgeJsonDecode(config.body), "bridgeid");
        HuePairingAnswer answer;
        int attempts = 0;
        // Only the link button refusal repeats the POST; a key, another bridge error or an
        // unexpected answer ends the loop at once. After three refusals the key comes with
        // attempts at 4. If the button is never pressed, the twentieth refusal is returned. An
        // exception from a request passes through to the caller.
        while (attempts < 20) {
            ++attempts;
            answer = runTask(hueRequestApplicationKey(address, bridgeId, config.scheme == q("https")));
            if (answer.kind != HuePairingAnswer::Kind::LinkButtonNotPressed)
                break;
        }
        return {answer, attempts};
    }
};

TEST_F(Pairing, KeyAfterLinkButtonRefusalsIsSavedProtectedAndRemembered)
{
    ZELVANE_REQUIRE_TEST_NETWORK();
    FakeBridge bridge;
    // The scripted answers are used up first, one for each POST. The fourth POST reaches the
    // fake's own handling, which grants a key because the button is pressed below.
    for (int i = 0; i < 3; ++i)
        bridge.scriptOnce("POST", q("/api"), linkButtonRefusal());
    bridge.pressLinkButton();

    const auto [answer, attempts] = pair(bridge.host());
    ASSERT_EQ(answer.kind, HuePairingAnswer::Kind::ApplicationKey);
    EXPECT_EQ(attempts, 4);
    // The key has to be one that the bridge registered itself, not just some non-empty text.
    EXPECT_TRUE(bridge.hasUser(answer.applicationKey));
    // The refused POSTs are checked as well as the successful one, since the bridge could answer
    // any of them with a key.
    for (const FakeRequest &post : bridge.requests("POST", q("/api"))) {
        EXPECT_TRUE(post.tls) << "the new key never travels in clear";
        EXPECT_EQ(post.body, QByteArray(R"({"devicetype":"zelvane#client"})"));
        EXPECT_EQ(post.header("Content-Type"), QByteArray("application/json"));
    }

    const QString id = bridge.bridgeId();
    // Pairing hands the key back without storing it. This call makes the bridge the active one;
    // the next files the key in the list of known bridges, which the profile lookup below reads.
    ASSERT_TRUE(runTask(hueSaveBridgeCredentials(bridge.host(), {.key = answer.applicationKey, .bridgeId = id})));
    runTask(zelvaneRememberPrivateBridgeProfile(answer.applicationKey, id, bridge.host(), q("V2")));
    EXPECT_EQ(hueGetString(q("hue_key")), answer.applicationKey);
    EXPECT_EQ(hueGetString(q("bridge_ip")), bridge.host());
    // hueGetString above gives the key in clear, while the raw preference must hold its sealed
    // form. Both names under which the key is stored are read raw, so a copy left in clear would
    // show.
    EXPECT_TRUE(zelvaneIsSealedCredential(*zelvanePrefs().getString(q("hue_key"))));
    EXPECT_TRUE(zelvaneIsSealedCredential(*zelvanePrefs().getString(q("zelvane_application_key"))));
    ASSERT_TRUE(zelvaneFindPrivateBridgeProfile({.bridgeId = id}));

    // The saved bridge is now known to the pipeline, which sends it the key.
    bridge.addLight(q("1"), {{"name", "Salon"}});
    const QString lights = runTask(hueHttpGetString(q("http://") + bridge.host() + q("/api/") + answer.applicationKey + q("/lights")));
    EXPECT_TRUE(lights.contains(q("Salon")));
}

TEST_F(Pairing, TheKeyGoesOnlyToTheBridgeTheConfigNamed)
{
    ZELVANE_REQUIRE_TEST_NETWORK();
    struct Case {
        const char *why;
        FakeBridge::Options options;
        // Runs after the link button is pressed, so a case that does not pair fails through what
        // it scripts and not through a missing press.
        std::function<void(FakeBridge &)> script;
        bool paired;
        // Compared for equality: the HTTP case must show a plain POST, and the two others must
        // show none.
        bool anyPlainPost;
    };
    const Case cases[] = {
        {"a certificate that names another bridge: refused before the POST", {},
         [](FakeBridge &bridge) {
             // This is a copy, so the bridge keeps its own config and certificate. Only the
             // scripted answer claims the other id, and that makes the two disagree.
             ordered_json config = bridge.config();
             config["bridgeid"] = "001788fffe999999";
             bridge.script("GET", q("/api/config"), {.body = QByteArray::fromStdString(config.dump())});
         },
         false, false},
        {"HTTPS answered the config: a failing HTTPS POST does not fall back to HTTP", {},
         [](FakeBridge &bridge) {
             // The plain branch would hand out the key x. A fallback to HTTP would therefore show
             // twice, as a paired answer and as a plain POST.
             bridge.route("POST", q("/api"), [](const FakeRequest &r) {
                 return r.tls ? FakeResponse{.drop = true} : FakeResponse{.body = R"([{"success":{"username":"x"}}])"};
             });
         },
         false, false},
        {"a bridge without HTTPS pairs over HTTP", {.tls = false}, [](FakeBridge &) {}, true, true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.why);
        // A new bridge for each case keeps the scripts and recorded requests of one case out of
        // the next.
        FakeBridge bridge(c.options);
        bridge.pressLinkButton();
        c.script(bridge);
        // Stays empty when pairing throws, and that counts as not paired. A refusal may thus come
        // as an exception or as an answer of another kind.
        std::optional<HuePairingAnswer> answer;
        try {
            answer = pair(bridge.host()).first;
        } catch (const HueDiscoveryException &e) {
            EXPECT_FALSE(e.message().isEmpty());
        }
        EXPECT_EQ(answer && answer->kind == HuePairingAnswer::Kind::ApplicationKey, c.paired);
        // With no POST recorded the loop leaves this false, which is what the first case expects,
        // being refused before its POST.
        bool plainPost = false;
        for (const FakeRequest &post : bridge.requests("POST", q("/api")))
            plainPost = plainPost || !post.tls;
        EXPECT_EQ(plainPost, c.anyPlainPost);
    }
    // The last case did obtain a key, yet none is stored: saving is a step of its own that the
    // caller takes after pairing.
    EXPECT_FALSE(hueGetString(q("zelvane_application_key")));
}

TEST_F(Pairing, SetupTransportAnswersAndFailures)
{
    ZELVANE_REQUIRE_TEST_NETWORK();
    FakeBridge secure;
    FakeBridge plainOnly({.tls = false});
    secure.script("GET", q("/api/config"), {.status = 403, .body = "no"});

    // Turns the outcome into text, so that one comparison covers both exception types. A call that
    // succeeds gives "no failure", which matches none of the expected messages.
    auto failure = [](const QString &address) -> QString {
        try {
            runTask(hueBridgeSetupRequest(zelvaneHttpClient(), address));
            return q("no failure");
        } catch (const HueDiscoveryException &e) {
            return e.message();
        } catch (const HueFormatException &e) {
            return e.message();
        }
    };
    EXPECT_EQ(failure(secure.host()), q("Le Bridge répond HTTP 403."));
    // value(0) yields a default request when the list is empty, so a missing request does not
    // become an access out of range.
    EXPECT_TRUE(secure.requests("GET", q("/api/config")).value(0).tls);
    EXPECT_EQ(secure.requests("GET", q("/api/config")).size(), 1) << "no HTTP attempt after an HTTPS status";

    // HTTP takes over where HTTPS gives no answer at all. An error status, such as the 403 above,
    // is an answer and ends the attempt.
    EXPECT_TRUE(runTask(hueBridgeSetupRequest(zelvaneHttpClient(), plainOnly.host())).contains(q("bridgeid")));

    // An octet ends at 255, so 300 makes this no IPv4 address. It gets the same message as the
    // host name in the next check.
    EXPECT_EQ(failure(q("192.168.1.300")), q("Adresse IPv4 locale attendue"));
    EXPECT_EQ(failure(q("bridge.local")), q("Adresse IPv4 locale attendue"));
    // This address is well formed, so it passes the check on its form and fails at the connection,
    // with a different message.
    EXPECT_EQ(failure(q("192.168.77.9")),
              q("Accès local au Bridge impossible (réseau, autorisation du navigateur ou certificat). Aucune connexion "
                "distante n’a été utilisée. "));

    // Inspection: only a config that looks like a Hue bridge makes a candidate.
    FakeBridge lamp;
    // config() gives a reference, so this changes what the fake answers from then on, without a
    // script.
    lamp.config()["modelid"] = "LCT015";
    const auto found = runTask(zelvaneInspectLocalBridge(plainOnly.host()));
    ASSERT_TRUE(found);
    // Inspection reports the id in upper case, whatever case the bridge uses.
    EXPECT_EQ(found->id, plainOnly.bridgeId().toUpper());
    EXPECT_EQ(found->model, q("V2"));
    EXPECT_TRUE(found->verified);
    // Another model, a 403 and an address without an answer all give an empty result. The setup
    // request throws for the last two, whereas inspection turns them into no candidate.
    EXPECT_FALSE(runTask(zelvaneInspectLocalBridge(lamp.host())));
    EXPECT_FALSE(runTask(zelvaneInspectLocalBridge(secure.host())));
    EXPECT_FALSE(runTask(zelvaneInspectLocalBridge(q("192.168.77.9"))));
}

// The first element decides. In the row with error type 7 followed by a success, the answer is
// BridgeError with "invalid value", and the key x is ignored. An empty or null username is not a
// key, and an empty array or text that is not JSON gives Unexpected instead of an exception.
TEST(PairingAnswers, FormsOfTheFirstElement)
{
    using Kind = HuePairingAnswer::Kind;
    const struct {
        const char *body;
        Kind kind;
        const char *text;
    } cases[] = {
        {R"([{"success":{"username":"abc"}}])", Kind::ApplicationKey, "abc"},
        {R"([{"error":{"type":101,"description":"Link Button not pressed"}}])", Kind::LinkButtonNotPressed,
         "Link Button not pressed"},
        {R"([{"error":{"type":7,"description":"invalid value"}},{"success":{"username":"x"}}])", Kind::BridgeError,
         "invalid value"},
        {R"([{"success":{"username":""}}])", Kind::Unexpected, ""},
        {R"([{"success":{"username":null}}])", Kind::Unexpected, ""},
        {R"([])", Kind::Unexpected, ""},
        {"not json", Kind::Unexpected, ""},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.body);
        const HuePairingAnswer answer = hueParsePairingAnswer(q(c.body));
        EXPECT_EQ(answer.kind, c.kind);
        // The text column stands for the key in the ApplicationKey row and for the description in
        // the others, so Unexpected must leave the description empty.
        EXPECT_EQ(c.kind == Kind::ApplicationKey ? answer.applicationKey : answer.description, q(c.text));
    }
}

class ActiveBridgeRefresh : public Pairing {};

TEST_F(ActiveBridgeRefresh, AnotherBridgeAtTheStoredAddressChangesNothing)
{
    ZELVANE_REQUIRE_TEST_NETWORK();
    QStringList journal;
    zelvaneSetProblemSink([&journal](ProblemLevel, const QString &text) { journal.append(text); });
    FakeBridge other;
    const QString key = other.addUser();
    // Differs from the id that the bridge itself reports. The key saved below is one this bridge
    // accepts, so the id is the only thing that can make the refresh reject the answer.
    const QString storedId = q("001788FFFE0000AA");
    ASSERT_TRUE(runTask(hueSaveBridgeCredentials(other.host(), {.key = key, .bridgeId = storedId})));
    runTask(zelvaneRememberPrivateBridgeProfile(key, storedId, other.host(), q("V2"), {.customName = q("Salon")}));

    const auto profile = runTask(zelvaneRefreshActiveBridgeIdentity());
    ASSERT_TRUE(profile);
    // The caller still gets a profile, namely the stored one and not one built from the answer.
    EXPECT_EQ(profile->id, storedId);
    EXPECT_EQ(hueGetString(q("zelvane_bridge_id")), storedId);
    EXPECT_EQ(hueGetString(q("zelvane_application_key")), key);
    EXPECT_FALSE(zelvaneFindPrivateBridgeProfile({.bridgeId = other.bridgeId()})) << "the key is not filed under the other id";
    const auto mismatch = zelvaneLastBridgeIdentityMismatch();
    ASSERT_TRUE(mismatch);
    EXPECT_EQ(mismatch->answeredId, other.bridgeId().toUpper()) << "as the bridge reports it";
    ASSERT_EQ(journal.size(), 1);
    EXPECT_FALSE(journal[0].contains(key));
    // The sink holds journal by reference, so it is taken away before journal goes out of scope.
    zelvaneSetProblemSink({});
}

TEST_F(ActiveBridgeRefresh, ASwitchDuringTheReadDropsTheAnswer)
{
    ZELVANE_REQUIRE_TEST_NETWORK();
    // BSB003 would be stored as PRO. The V2 expected at the end therefore shows that the late
    // answer of this bridge was not written.
    FakeBridge first({.modelId = q("BSB003")});
    FakeBridge second;
    const QString firstKey = first.addUser();
    const QString secondKey = second.addUser();
    ASSERT_TRUE(runTask(hueSaveBridgeCredentials(first.host(), {.key = firstKey, .bridgeId = first.bridgeId()})));
    // The body is the normal config, held back until releaseHangs. The read stays open for as long
    // as the test needs to make the switch.
    first.script("GET", q("/api/config"), {.body = QByteArray::fromStdString(first.config().dump()), .hang = true});

    auto refresh = zelvaneRefreshActiveBridgeIdentity();
    // Once the request has arrived, the refresh is certain to have chosen the first bridge.
    // Switching earlier could let it read the second one and miss the case.
    ASSERT_TRUE(waitUntil([&] { return !first.requests("GET", q("/api/config")).isEmpty(); }));
    // The user switches to the second bridge while the first one is read.
    ASSERT_TRUE(runTask(hueSaveBridgeCredentials(second.host(), {.key = secondKey, .bridgeId = second.bridgeId()})));
    zelvanePrefs().setString(kActiveBridgeModelKey, q("V2"));
    zelvaneNotifyBridgeSelectionChanged();
    // The answer is let go only after the new credentials, the model and the notice are in place,
    // so it arrives too late.
    first.releaseHangs();
    runTask(std::move(refresh));

    EXPECT_EQ(hueGetString(q("zelvane_bridge_id")), second.bridgeId());
    EXPECT_EQ(hueGetString(q("zelvane_application_key")), secondKey);
    EXPECT_EQ(hueGetString(kActiveBridgeModelKey), q("V2"));
}

TEST_F(ActiveBridgeRefresh, IdentityAndInventoryComeFromTheBridge)
{
    ZELVANE_REQUIRE_TEST_NETWORK();
    FakeBridge bridge({.name = q("Maison"), .modelId = q("BSB003")});
    const QString key = bridge.addUser();
    bridge.addLight(q("1"));
    bridge.addLight(q("2"));
    bridge.addGroup(q("1"), q("Salon"), {q("1"), q("2")});
    // Scenes are counted by members of the object, so the empty entry c counts too and the total
    // is 3.
    bridge.script("GET", q("/api/") + key + q("/scenes"), {.body = R"({"a":{"name":"Lecture"},"b":{"name":"Nuit"},"c":{}})"});

    // The id is not known yet: the bridge tells it.
    ASSERT_TRUE(runTask(hueSaveBridgeCredentials(bridge.host(), {.key = key})));
    const auto profile = runTask(zelvaneRefreshActiveBridgeIdentity());
    ASSERT_TRUE(profile);
    EXPECT_EQ(profile->id, bridge.bridgeId().toUpper());
    EXPECT_EQ(profile->name, q("Maison"));
    // The stored model is the normalised form: BSB003 from the config becomes PRO.
    EXPECT_EQ(profile->model, q("PRO"));
    EXPECT_EQ(hueGetString(q("zelvane_bridge_id")), bridge.bridgeId().toUpper());
    EXPECT_EQ(hueGetString(kActiveBridgeModelKey), q("PRO"));

    ASSERT_TRUE(runTask(zelvaneRefreshBridgeInventory()));
    const auto list = ordered_json::parse(zelvanePrefs().getString(kSafeBridgeProfilesKey)->toStdString());
    ASSERT_EQ(list.size(), 1u);
    EXPECT_EQ(list[0]["lights"], 2);
    EXPECT_EQ(list[0]["groups"], 1);
    EXPECT_EQ(list[0]["scenes"], 3);

    // An error answer or a bridge switch in between gives false and writes nothing.
    bridge.script("GET", q("/api/") + key + q("/scenes"),
                  {.body = R"([{"error":{"type":1,"address":"/scenes","description":"unauthorized user"}}])"});
    // The refusal is an array with one element. Counting it like an inventory would give one
    // scene, so it has to be recognised as an error first.
    EXPECT_FALSE(runTask(zelvaneRefreshBridgeInventory()));
    bridge.clearScripts();
    // One scene instead of three: if this answer were written after all, the last check would find
    // 1.
    bridge.script("GET", q("/api/") + key + q("/scenes"), {.body = R"({"a":{"name":"Lecture"}})"});
    // The call starts before the notice and is awaited after it. The credentials stay the same, so
    // the notice alone is enough to make the result be dropped.
    auto switched = zelvaneRefreshBridgeInventory();
    zelvaneNotifyBridgeSelectionChanged();
    EXPECT_FALSE(runTask(std::move(switched)));
    EXPECT_EQ(ordered_json::parse(zelvanePrefs().getString(kSafeBridgeProfilesKey)->toStdString())[0]["scenes"], 3);
}

// The relay reaches every saved bridge, not only the active one.
TEST_F(Pairing, SavedBridgesAreRelayEndpoints)
{
    ZELVANE_REQUIRE_TEST_NETWORK();
    FakeService service;
    service.useAsProgramService();
    FakeRelay relay(service);
    FakeBridge bridge;
    bridge.addLight(q("1"), {{"name", "Bureau"}});
    const QString key = bridge.addUser();
    relay.serveFrom(&bridge);
    // Only a profile is filed and no active credentials are saved, so the relay can know this
    // bridge from the profile alone.
    runTask(zelvaneRememberPrivateBridgeProfile(key, bridge.bridgeId(), bridge.host(), q("V2")));

    const QUrl url(q("http://") + bridge.host() + q("/api/") + key + q("/lights"));
    const auto answer = runTask(hueTryRemoteRequest(url, q("GET"), std::nullopt, hueOffRevision(), [](const QString &) {}));
    ASSERT_TRUE(answer);
    EXPECT_TRUE(answer->body.contains(q("Bureau")));
    ASSERT_EQ(relay.calls().size(), 1);
    // The header names the bridge that the request is meant for, with the profile's id in upper
    // case.
    EXPECT_EQ(relay.calls()[0].request.header("X-Hue-Bridge-Id"), bridge.bridgeId().toUpper().toUtf8());
}

} // namespace
