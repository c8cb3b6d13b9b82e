// The pipeline's pure rules: local hosts, candidates, the OFF priority,
// masking, the relay window and when remote access is in use.
#include "link/connection_mode.h"
#include "pipeline_support.h"
#include "support/manual_clock.h"

namespace {

TEST(PipelineRules, LocalHosts)
{
    // Both host tables below share this type, and so does the loop that sends a host only through
    // the text rule.
    struct Case {
        const char *host;
        bool local;
    };
    const Case cases[] = {
        {"bridge.local", true}, {"LOCALHOST", true},     {"Hue-Bridge.LOCAL", true}, {"127.0.0.1", true},
        {"10.1.2.3", true},     {"10.999.0.1", true},    {"172.16.0.1", true},       {"172.31.255.255", true},
        {"192.168.1.20", true}, {"169.254.10.20", true}, {"172.32.0.1", false},      {"172.15.0.1", false},
        {"11.0.0.1", false},    {"192.169.1.1", false},  {"169.253.1.1", false},     {"8.8.8.8", false},
        {"192.168.1", false},   {"192.168.1.1.1", false}, {"a.b.c.d", false},        {"example.com", false},
        {"", false},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(isPrivateHueHost(QString::fromLatin1(c.host)), c.local) << c.host;
        // QUrl reads "192.168.1" as the address 192.168.0.1.
        if (QString::fromLatin1(c.host) != QStringLiteral("192.168.1")) {
            // The URL check must agree with the text check for the same host, so a request is
            // judged alike whichever form the caller holds.
            EXPECT_EQ(zelvaneIsLocalBridgeUri(QUrl(QStringLiteral("http://%1/api").arg(QString::fromLatin1(c.host)))),
                      c.local)
                << c.host;
        }
    }
    // Host texts that QUrl would not give as they are: a part that is not a
    // short run of digits is still read as a number.
    const Case texts[] = {
        {"0010.0.0.1", true},     {"10.0.0.0000000000000000000001", true}, {"192.168.1.1x", false},
        {"10..0.1", false},       {".10.0.0.1", false},                    {"10.0.0.", false},
        {"99999999999999999999.0.0.1", false},
    };
    // Leading zeros do not change a part: "0010" counts as 10. An empty part or a trailing letter
    // makes the host not local, and so does a first part of twenty nines, which no 64-bit integer
    // can hold.
    for (const Case &c : texts)
        EXPECT_EQ(isPrivateHueHost(QString::fromLatin1(c.host)), c.local) << c.host;
}

TEST(PipelineRules, OffPriority)
{
    struct Case {
        const char *method;
        bool revisionMoved;
        std::optional<QString> body;
        bool passes;
    };
    // With an unmoved revision even an ON passes. Once it has moved, only a GET or a body whose
    // "on" is the JSON boolean false gets through, either directly or nested as
    // {"on":{"on":false}}. The number 0, the string "false", a list around the object and a
    // missing body are all refused for a write.
    const Case cases[] = {
        {"PUT", false, QStringLiteral(R"({"on":true})"), true},
        {"GET", true, std::nullopt, true},
        {"PUT", true, QStringLiteral(R"({"on":false})"), true},
        {"PUT", true, QStringLiteral(R"({"on":{"on":false}})"), true},
        {"PUT", true, QStringLiteral(R"({"on":false,"bri":1})"), true},
        {"PUT", true, QStringLiteral(R"({"on":true})"), false},
        {"PUT", true, QStringLiteral(R"({"on":{"on":true}})"), false},
        {"PUT", true, QStringLiteral(R"({"on":0})"), false},
        {"PUT", true, QStringLiteral(R"({"on":"false"})"), false},
        {"PUT", true, QStringLiteral(R"([{"on":false}])"), false},
        {"PUT", true, QStringLiteral(R"({"bri":1})"), false},
        {"PUT", true, QStringLiteral("not json"), false},
        {"DELETE", true, std::nullopt, false},
    };
    // Read before the advance, so this value stays one OFF behind for the whole loop. The test
    // compares revisions only with each other, because the counter may already have been moved by
    // another test.
    const int64_t revision = hueOffRevision();
    hueAdvanceOffRevision();
    for (const Case &c : cases) {
        const int64_t captured = c.revisionMoved ? revision : hueOffRevision();
        bool passed = true;
        try {
            // A refusal arrives as HueCommandCancelled and a pass as a plain return. Any other
            // exception leaves the loop and fails the test.
            hueCheckOffPriority(captured, QString::fromLatin1(c.method), c.body);
        } catch (const HueCommandCancelled &) {
            passed = false;
        }
        EXPECT_EQ(passed, c.passes) << c.method << " " << c.body.value_or(QStringLiteral("<none>")).toStdString();
    }
}

TEST(PipelineRules, KeyBearingRequestsAndMasking)
{
    struct Case {
        const char *url;
        const char *header;
        bool carriesKey;
        const char *masked;
    };
    // The two expectations are independent. "/api/config" alone carries no key, yet
    // "/api/config/x" counts as carrying one while its text stays unmasked. The header makes a
    // request key-bearing whatever its letter case, even when the path holds no key.
    const Case cases[] = {
        {"http://10.0.0.2/api/abcKEY123/lights/1/state", nullptr, true, "http://10.0.0.2/api/***/lights/1/state"},
        {"http://10.0.0.2/api/abcKEY123", nullptr, true, "http://10.0.0.2/api/***"},
        {"https://10.0.0.2/api/config", nullptr, false, "https://10.0.0.2/api/config"},
        {"http://10.0.0.2/api", nullptr, false, "http://10.0.0.2/api"},
        {"http://10.0.0.2/api/config/x", nullptr, true, "http://10.0.0.2/api/config/x"},
        {"https://10.0.0.2/clip/v2/resource/light", "hue-application-key", true,
         "https://10.0.0.2/clip/v2/resource/light"},
        {"https://10.0.0.2/clip/v2/resource", "Hue-Application-Key", true, "https://10.0.0.2/clip/v2/resource"},
        {"https://10.0.0.2/clip/v2/resource", nullptr, false, "https://10.0.0.2/clip/v2/resource"},
    };
    for (const Case &c : cases) {
        HttpHeaders headers;
        if (c.header)
            headers.append({QByteArray(c.header), QByteArray("secret")});
        EXPECT_EQ(zelvaneRequestCarriesBridgeKey(QUrl(QString::fromLatin1(c.url)), headers), c.carriesKey) << c.url;
        // Masking sees only the URL text, so the header cases must come back unchanged.
        EXPECT_EQ(zelvaneMaskBridgeKeys(QString::fromLatin1(c.url)), QString::fromLatin1(c.masked)) << c.url;
    }
    // Inside free text, as in Qt's error strings.
    EXPECT_EQ(zelvaneMaskBridgeKeys(QStringLiteral("Error transferring http://h/api/K1/lights - x; /api/K2/")),
              QStringLiteral("Error transferring http://h/api/***/lights - x; /api/***/"));
}

TEST(PipelineRules, BridgeIdentityKeys)
{
    // Separators are dropped and letters upper-cased, so differently written forms of one id give
    // the same key.
    EXPECT_EQ(zelvaneBridgeIdentityKey(QStringLiteral("ecb5fa-ffFE")), QStringLiteral("ECB5FAFFFE"));
    EXPECT_EQ(zelvaneBridgeIdentityKey(QStringLiteral("00:17:88:ff:fe:12:34:56")), QStringLiteral("001788FFFE123456"));
    // None of these letters is a hexadecimal digit, so no key results. Null and empty QStrings
    // compare equal, so either satisfies this.
    EXPECT_EQ(zelvaneBridgeIdentityKey(QStringLiteral("ghijkz")), QString());
}

// The tests on this fixture read or change program state such as preferences, the clock and
// notifiers, unlike most of the rules above.
class PipelineStateTest : public ZelvaneTest {};

TEST_F(PipelineStateTest, CandidatesFollowTheRememberedScheme)
{
    const QUrl plain(QStringLiteral("http://192.168.1.20/api/k/lights"));
    // List equality includes order: HTTPS must be tried first and plain HTTP kept as the fallback.
    EXPECT_EQ(zelvaneSecureLocalCandidates(plain),
              (QList<QUrl>{QUrl(QStringLiteral("https://192.168.1.20/api/k/lights")), plain}));
    // An address that is already HTTPS, or whose host is not local, is its own single candidate.
    for (const char *alone : {"https://192.168.1.20/api/k", "http://example.com/api/k", "https://example.com/x"})
        EXPECT_EQ(zelvaneSecureLocalCandidates(QUrl(QString::fromLatin1(alone))),
                  QList<QUrl>{QUrl(QString::fromLatin1(alone))});
    // Asking for candidates must not remember a scheme. It also confirms that the order above is
    // the one for a bridge with nothing remembered.
    EXPECT_TRUE(zelvaneBridgeTransportSchemes().isEmpty());
}

TEST_F(PipelineStateTest, RemotePreferredWindow)
{
    ManualClock &clock = installManualClock();
    int bumps = 0;
    // Counts the status notifications, so the test can tell a real change from a repeated call.
    QObject::connect(&zelvaneConnectionStatusNotifier(), &ZelvaneNotifierBase::changed, [&bumps] { ++bumps; });
    EXPECT_FALSE(zelvaneRemotePreferred());

    zelvanePreferRemote();
    EXPECT_TRUE(zelvaneRemotePreferred());
    EXPECT_TRUE(zelvaneRemoteModeNotifier().value());
    EXPECT_EQ(bumps, 1);
    clock.advance(200'000);
    zelvanePreferRemote(); // a new window, no new notification
    EXPECT_EQ(bumps, 1);
    // This is 499 s after the first call but 299 s after the second, so the window is still open
    // only because the second call restarted it.
    clock.advance(299'000);
    EXPECT_TRUE(zelvaneRemotePreferred());
    // Exactly 300 s after the renewal the window is closed: its last instant is excluded.
    clock.advance(1'000);
    EXPECT_FALSE(zelvaneRemotePreferred());
    EXPECT_TRUE(zelvaneRemoteModeNotifier().value()); // the display flag waits for the local route

    // The window has already run out, but the display flag is still set, so this call has
    // something to change and notifies once. The repeat below finds nothing to change and stays
    // silent.
    zelvanePreferLocal();
    EXPECT_FALSE(zelvaneRemoteModeNotifier().value());
    EXPECT_EQ(bumps, 2);
    zelvanePreferLocal();
    EXPECT_EQ(bumps, 2);

    // Recording a transport notifies too, hence the third bump.
    zelvaneRecordTransport(QStringLiteral("Bridge local"), 42);
    EXPECT_EQ(hueLastTransportLabel(), QStringLiteral("Bridge local"));
    EXPECT_EQ(hueLastTransportMs(), 42);
    EXPECT_EQ(bumps, 3);
}

TEST_F(PipelineStateTest, WhenRemoteAccessIsInUse)
{
    struct Case {
        HueConnectionMode mode;
        const char *key;
        bool preferred;
        bool relayAnsweredLast;
        bool requiresLocal;
        bool usesRemote;
    };
    using M = HueConnectionMode;
    // In automatic mode a relay answer alone makes hueDiscoRequiresLocal() true without counting
    // as remote access. In local mode with a plain key, the open window and the relay answer no
    // longer require local, yet the window still counts as remote access. A "remote_" key sets
    // both results in either mode.
    const Case cases[] = {
        {M::automatic, "k", false, false, false, false},   {M::automatic, "k", true, false, true, true},
        {M::automatic, "k", false, true, true, false},     {M::automatic, "remote_k", false, false, true, true},
        {M::local, "k", true, true, false, true},          {M::local, "remote_k", false, false, true, true},
        {M::remote, "k", false, false, true, true},        {M::automatic, nullptr, false, false, false, false},
    };
    // Each round sets all four inputs, because they outlast the round. Without the reset to local,
    // the window opened by the second case would make the third report remote access; without the
    // removal, the last case would still find "k".
    for (const Case &c : cases) {
        zelvaneSetConnectionMode(c.mode);
        if (c.key)
            zelvanePrefs().setString(QStringLiteral("zelvane_application_key"), QString::fromLatin1(c.key));
        else
            zelvanePrefs().remove(QStringLiteral("zelvane_application_key"));
        if (c.preferred)
            zelvanePreferRemote();
        else
            zelvanePreferLocal();
        // Only the label tells a relay answer from a local one here; the 10 ms is the same in
        // both.
        zelvaneRecordTransport(c.relayAnsweredLast ? QStringLiteral("API Hue distante") : QStringLiteral("Bridge local"), 10);
        const std::string label = std::to_string(int(c.mode)) + " " + (c.key ? c.key : "<none>");
        EXPECT_EQ(hueDiscoRequiresLocal(), c.requiresLocal) << label;
        EXPECT_EQ(zelvaneUsesRemoteBridgeAccess(), c.usesRemote) << label;
    }
    EXPECT_TRUE(zelvaneIsRemoteBridgeKey(QStringLiteral("remote_abc")));
    EXPECT_FALSE(zelvaneIsRemoteBridgeKey(std::nullopt));
    // The last case left automatic mode, no stored key and no open window, so the answer depends
    // on the key passed in, which lacks the "remote_" prefix.
    EXPECT_FALSE(zelvaneUsesRemoteBridgeAccess(QStringLiteral("plain")));
}

} // namespace
