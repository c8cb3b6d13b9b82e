// The bridge gets its key only once it has proved who it is.
#include "link/connection_mode.h"
#include "pipeline_support.h"

#include <QCryptographicHash>

namespace {

class BridgeIdentityTest : public PipelineTest {
protected:
    void SetUp() override
    {
        PipelineTest::SetUp();
        zelvaneSetConnectionMode(HueConnectionMode::local);
    }
    Outcome getLights(const FakeBridge &bridge, const QString &key)
    {
        return outcomeOf(hueHttpRequest(url(bridge, key, QStringLiteral("/lights"))));
    }
};

TEST_F(BridgeIdentityTest, CertificateMustNameTheExpectedBridge)
{
    ZELVANE_REQUIRE_TEST_NETWORK();
    struct Case {
        const char *storedId; // null: the bridge's own id, spelt differently
        bool accepted;
        const char *failure;
    };
    const Case cases[] = {
        {nullptr, true, nullptr},
        {"001788FFFE0000AA", false, "n’est pas celui du Bridge attendu"},
        {"", false, "Identité du Bridge inconnue"},
    };
    for (const Case &c : cases) {
        FakeBridge bridge;
        QString id = bridge.bridgeId();
        id.insert(2, QLatin1Char(':')); // ids compare normalised
        const QString key = makeActive(bridge, c.storedId ? QString::fromLatin1(c.storedId) : id);
        const Outcome outcome = getLights(bridge, key);
        if (c.accepted) {
            EXPECT_EQ(outcome.kind, QStringLiteral("ok")) << outcome.text.toStdString();
            EXPECT_TRUE(zelvaneBridgeHttpsConfirmed(bridge.bridgeId()));
            continue;
        }
        EXPECT_EQ(outcome.kind, QStringLiteral("request"));
        EXPECT_TRUE(outcome.text.startsWith(QStringLiteral("Bridge Hue inaccessible: ")));
        EXPECT_TRUE(outcome.text.contains(QString::fromUtf8(c.failure))) << outcome.text.toStdString();
        EXPECT_TRUE(bridge.log().isEmpty()) << "no request over HTTPS, and none over plain HTTP";
    }
}

TEST_F(BridgeIdentityTest, SelfSignedBridgeIsPinnedOnFirstContact)
{
    ZELVANE_REQUIRE_TEST_NETWORK();
    FakeBridge bridge(FakeBridge::Options{.selfSigned = true});
    const QString key = makeActive(bridge);
    const QString digest =
        QString::fromLatin1(bridge.certificate().digest(QCryptographicHash::Sha256).toHex());

    ASSERT_EQ(getLights(bridge, key).kind, QStringLiteral("ok"));
    EXPECT_EQ(zelvaneBridgeTlsPin(bridge.bridgeId()), digest);
    ASSERT_EQ(getLights(bridge, key).kind, QStringLiteral("ok"));
    EXPECT_EQ(bridge.log().size(), 2);

    // Another certificate for the same bridge id: refused, and nothing else is tried.
    Program::reset();
    ZelvaneTest::SetUp();
    zelvaneInstallHttpClient(hueCreateHttpClient({TestPki::instance().ca()}));
    zelvaneSetConnectionMode(HueConnectionMode::local);
    makeActive(bridge);
    zelvanePrefs().setString(kBridgeTlsPinsKey,
                             QStringLiteral(R"({"%1":"%2"})").arg(bridge.bridgeId().toUpper(), QString(64, QLatin1Char('a'))));
    bridge.clearLog();
    const Outcome changed = getLights(bridge, key);
    EXPECT_EQ(changed.kind, QStringLiteral("request"));
    EXPECT_TRUE(changed.text.contains(QStringLiteral("a changé"))) << changed.text.toStdString();
    EXPECT_TRUE(changed.text.contains(QStringLiteral("associe à nouveau ce Bridge")));
    EXPECT_TRUE(bridge.log().isEmpty());
}

TEST_F(BridgeIdentityTest, AnotherCertificateForAKnownBridgeIsRefusedBeforeTheKeyGoesOut)
{
    ZELVANE_REQUIRE_TEST_NETWORK();
    // The same client (and so the same connection channels) meets first the
    // bridge, then someone answering in its name with a certificate of its own.
    struct Case {
        const char *id;
        bool selfSigned;
    };
    const Case cases[] = {
        {"001788fffe0000a1", false}, // proved through the Hue roots: never pinned self-signed afterwards
        {"001788fffe0000a2", true},  // pinned on first contact: another certificate is not that pin
    };
    for (const auto &[bridgeId, selfSigned] : cases) {
        const QString id = QString::fromLatin1(bridgeId);
        {
            FakeBridge genuine(FakeBridge::Options{.bridgeId = id, .selfSigned = selfSigned});
            const QString key = makeActive(genuine);
            ASSERT_EQ(getLights(genuine, key).kind, QStringLiteral("ok"));
        }
        FakeBridge lookalike(FakeBridge::Options{.bridgeId = id, .selfSigned = true});
        const QString key = makeActive(lookalike);
        const Outcome outcome = getLights(lookalike, key);
        EXPECT_EQ(outcome.kind, QStringLiteral("request")) << selfSigned;
        EXPECT_TRUE(outcome.text.contains(QStringLiteral("a changé"))) << outcome.text.toStdString();
        EXPECT_TRUE(lookalike.log().isEmpty()) << "the key never reaches it";
        if (!selfSigned) {
            EXPECT_FALSE(zelvaneBridgeTlsPin(id).has_value());
        }
    }
}

TEST_F(BridgeIdentityTest, KeylessRequestsAcceptAnyCertificateOnlyOnPort443)
{
    ZELVANE_REQUIRE_TEST_NETWORK();
    FakeBridge bridge(FakeBridge::Options{.selfSigned = true});
    FakeHttpServer other;
    const TestIdentity identity = TestPki::instance().selfSigned(QStringLiteral("elsewhere"));
    ASSERT_TRUE(other.listenTls(bridge.address(), 8443, identity.certificate, identity.key));
    other.script("GET", QStringLiteral("/api/config"), {.status = 200, .body = "{}"});

    const Outcome on443 = outcomeOf(hueHttpRequest(QStringLiteral("https://%1/api/config").arg(bridge.host())));
    EXPECT_EQ(on443.kind, QStringLiteral("ok")) << on443.text.toStdString();
    const Outcome elsewhere = outcomeOf(hueHttpRequest(QStringLiteral("https://%1:8443/api/config").arg(bridge.host())));
    EXPECT_EQ(elsewhere.kind, QStringLiteral("request"));
    EXPECT_TRUE(other.log().isEmpty());
    EXPECT_FALSE(zelvaneBridgeTlsPin(bridge.bridgeId())) << "a key-less request pins nothing";
}

TEST_F(BridgeIdentityTest, KeyNeverGoesOverHttpOnceHttpsAnswered)
{
    ZELVANE_REQUIRE_TEST_NETWORK();
    // A bridge that answered over HTTPS in an earlier run now only speaks HTTP.
    FakeBridge bridge(FakeBridge::Options{.tls = false});
    const QString key = makeActive(bridge);
    zelvanePrefs().setStringList(kBridgeHttpsIdsKey, {bridge.bridgeId().toUpper()});

    const Outcome keyed = getLights(bridge, key);
    EXPECT_EQ(keyed.kind, QStringLiteral("request"));
    EXPECT_TRUE(bridge.log().isEmpty());
    const Outcome keyless = outcomeOf(hueHttpRequest(QStringLiteral("http://%1/api/config").arg(bridge.host())));
    EXPECT_EQ(keyless.kind, QStringLiteral("ok"));

    // The client itself refuses too, whoever calls it.
    HttpExchange plain{QUrl(url(bridge, key, QStringLiteral("/lights")))};
    const BridgeHttpOutcome refused = runTask(zelvaneHttpClient().exchange(plain));
    EXPECT_TRUE(refused.identityFailed());
    EXPECT_EQ(bridge.log().size(), 1);

    // A bridge that never answered over HTTPS keeps plain HTTP.
    zelvanePrefs().remove(kBridgeHttpsIdsKey);
    EXPECT_EQ(getLights(bridge, key).kind, QStringLiteral("ok"));
}

TEST_F(BridgeIdentityTest, DeclaredIdentityCoversAnotherAddress)
{
    ZELVANE_REQUIRE_TEST_NETWORK();
    FakeBridge active;
    FakeBridge moved;
    makeActive(active);
    const QString key = moved.addUser();
    EXPECT_EQ(getLights(moved, key).kind, QStringLiteral("request"));
    zelvaneDeclareBridgeIdentity(moved.host(), moved.bridgeId());
    EXPECT_EQ(getLights(moved, key).kind, QStringLiteral("ok"));
    zelvaneDeclareBridgeIdentity(moved.host(), active.bridgeId());
    EXPECT_EQ(outcomeOf(hueHttpRequest(url(moved, key, QStringLiteral("/lights"), QStringLiteral("https")))).kind,
              QStringLiteral("request"));
}

} // namespace
