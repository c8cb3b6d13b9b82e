// The bridge gets its key only once it has proved who it is.
#include "link/connection_mode.h"
#include "fakes/fake_relay.h"
#include "link/remote_relay.h"
#include "pipeline_support.h"

#include <QCryptographicHash>

namespace {

// Fixture for requests to a bridge whose identity is in question. The local mode set here keeps
// the relay out, so a refusal is seen as such and not covered by an answer from elsewhere.
// getLights() sends a request that carries the key, and reduces an answer or an error to an
// Outcome the tests can compare.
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

// The certificate's bridge id has to equal the one stored for the active bridge. The comparison
// comes before the request is sent, so a mismatch leaves the bridge's log empty.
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
        // Puts a colon after the first two characters, so "001788…" is stored as "00:1788…". A
        // plain text comparison with the certificate would refuse the right bridge.
        id.insert(2, QLatin1Char(':')); // ids compare normalised
        const QString key = makeActive(bridge, c.storedId ? QString::fromLatin1(c.storedId) : id);
        const Outcome outcome = getLights(bridge, key);
        if (c.accepted) {
            EXPECT_EQ(outcome.kind, QStringLiteral("ok")) << outcome.text.toStdString();
            // The confirmation is found under the bridge's plain id although the stored one was
            // spelt with a colon.
            EXPECT_TRUE(zelvaneBridgeHttpsConfirmed(bridge.bridgeId()));
            continue;
        }
        EXPECT_EQ(outcome.kind, QStringLiteral("request"));
        EXPECT_TRUE(outcome.text.startsWith(QStringLiteral("Bridge Hue inaccessible: ")));
        EXPECT_TRUE(outcome.text.contains(QString::fromUtf8(c.failure))) << outcome.text.toStdString();
        // An identity failure must not lead to another attempt over HTTP, which would send the key
        // without any proof at all.
        EXPECT_TRUE(bridge.log().isEmpty()) << "no request over HTTPS, and none over plain HTTP";
    }
}

// A self-signed certificate has no CA to vouch for it. The first one met for an expected bridge is
// remembered by its digest, and later contacts must present the same one.
TEST_F(BridgeIdentityTest, SelfSignedBridgeIsPinnedOnFirstContact)
{
    ZELVANE_REQUIRE_TEST_NETWORK();
    FakeBridge bridge(FakeBridge::Options{.selfSigned = true});
    const QString key = makeActive(bridge);
    // The pin is the SHA-256 digest of the certificate in hexadecimal, 64 characters long.
    const QString digest =
        QString::fromLatin1(bridge.certificate().digest(QCryptographicHash::Sha256).toHex());

    ASSERT_EQ(getLights(bridge, key).kind, QStringLiteral("ok"));
    EXPECT_EQ(zelvaneBridgeTlsPin(bridge.bridgeId()), digest);
    // The second request meets the pin just made and must pass; both requests are in the bridge's
    // log.
    ASSERT_EQ(getLights(bridge, key).kind, QStringLiteral("ok"));
    EXPECT_EQ(bridge.log().size(), 2);

    // Another certificate for the same bridge id: refused, and nothing else is tried.
    Program::reset();
    // After the reset the steps of the fixture's set-up are repeated by hand, because the base
    // SetUp installs neither this client nor the local mode. The fake bridge lives on and still
    // knows the key.
    ZelvaneTest::SetUp();
    zelvaneInstallHttpClient(hueCreateHttpClient({TestPki::instance().ca()}));
    zelvaneSetConnectionMode(HueConnectionMode::local);
    makeActive(bridge);
    // The stored pin has the right form, 64 hexadecimal digits under the id in capitals, but is
    // not the digest of this bridge's certificate. To the program the bridge seems to have changed
    // its certificate.
    zelvanePrefs().setString(kBridgeTlsPinsKey,
                             QStringLiteral(R"({"%1":"%2"})").arg(bridge.bridgeId().toUpper(), QString(64, QLatin1Char('a'))));
    // Drops the two accepted requests, so the empty log below speaks for the refused one alone.
    bridge.clearLog();
    const Outcome changed = getLights(bridge, key);
    EXPECT_EQ(changed.kind, QStringLiteral("request"));
    EXPECT_TRUE(changed.text.contains(QStringLiteral("a changé"))) << changed.text.toStdString();
    // The message has to tell the user the way out, which is to pair again: the program does not
    // accept the new certificate by itself.
    EXPECT_TRUE(changed.text.contains(QStringLiteral("associe à nouveau ce Bridge")));
    EXPECT_TRUE(bridge.log().isEmpty());
}

// What was learnt about a bridge on first contact has to hold for later ones, also within one
// running client. A connection or a TLS session left from the first bridge must not let the second
// one pass unchecked.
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
            // The inner block ends the genuine bridge before the lookalike starts. The program,
            // its client and what they stored about this id stay.
            FakeBridge genuine(FakeBridge::Options{.bridgeId = id, .selfSigned = selfSigned});
            const QString key = makeActive(genuine);
            ASSERT_EQ(getLights(genuine, key).kind, QStringLiteral("ok"));
        }
        FakeBridge lookalike(FakeBridge::Options{.bridgeId = id, .selfSigned = true});
        // The lookalike becomes the active bridge under the same id and knows a valid key, so the
        // certificate is the one thing that can stop the request.
        const QString key = makeActive(lookalike);
        const Outcome outcome = getLights(lookalike, key);
        EXPECT_EQ(outcome.kind, QStringLiteral("request")) << selfSigned;
        EXPECT_TRUE(outcome.text.contains(QStringLiteral("a changé"))) << outcome.text.toStdString();
        EXPECT_TRUE(lookalike.log().isEmpty()) << "the key never reaches it";
        // For the bridge proved through the roots there must be no pin at all: pinning the
        // lookalike would make its certificate the accepted one from then on. In the other case
        // the genuine bridge's pin rightly exists.
        if (!selfSigned) {
            EXPECT_FALSE(zelvaneBridgeTlsPin(id).has_value());
        }
    }
}

// A request without a key has no secret to protect and may be needed before the bridge's id is
// known. It accepts an unknown certificate, but on the standard HTTPS port alone.
TEST_F(BridgeIdentityTest, KeylessRequestsAcceptAnyCertificateOnlyOnPort443)
{
    ZELVANE_REQUIRE_TEST_NETWORK();
    FakeBridge bridge(FakeBridge::Options{.selfSigned = true});
    FakeHttpServer other;
    const TestIdentity identity = TestPki::instance().selfSigned(QStringLiteral("elsewhere"));
    // The second server listens on the bridge's own address, so the port is what sets the two
    // requests apart. It would answer if the request reached it, which makes its empty log
    // meaningful.
    ASSERT_TRUE(other.listenTls(bridge.address(), 8443, identity.certificate, identity.key));
    other.script("GET", QStringLiteral("/api/config"), {.status = 200, .body = "{}"});

    const Outcome on443 = outcomeOf(hueHttpRequest(QStringLiteral("https://%1/api/config").arg(bridge.host())));
    EXPECT_EQ(on443.kind, QStringLiteral("ok")) << on443.text.toStdString();
    const Outcome elsewhere = outcomeOf(hueHttpRequest(QStringLiteral("https://%1:8443/api/config").arg(bridge.host())));
    EXPECT_EQ(elsewhere.kind, QStringLiteral("request"));
    EXPECT_TRUE(other.log().isEmpty());
    EXPECT_FALSE(zelvaneBridgeTlsPin(bridge.bridgeId())) << "a key-less request pins nothing";
}

// Once a bridge id has answered over HTTPS, the key may not go to it over HTTP, or anyone able to
// block HTTPS could force the key into the open. Requests without a key are free to use HTTP.
TEST_F(BridgeIdentityTest, KeyNeverGoesOverHttpOnceHttpsAnswered)
{
    ZELVANE_REQUIRE_TEST_NETWORK();
    // A bridge that answered over HTTPS in an earlier run now only speaks HTTP.
    FakeBridge bridge(FakeBridge::Options{.tls = false});
    const QString key = makeActive(bridge);
    // Records the id as confirmed, as an earlier run would have left it. The fake itself offers no
    // TLS, so HTTPS cannot succeed here.
    zelvanePrefs().setStringList(kBridgeHttpsIdsKey, {bridge.bridgeId().toUpper()});

    const Outcome keyed = getLights(bridge, key);
    EXPECT_EQ(keyed.kind, QStringLiteral("request"));
    EXPECT_TRUE(bridge.log().isEmpty());
    const Outcome keyless = outcomeOf(hueHttpRequest(QStringLiteral("http://%1/api/config").arg(bridge.host())));
    EXPECT_EQ(keyless.kind, QStringLiteral("ok"));

    // The client itself refuses too, whoever calls it.
    HttpExchange plain{QUrl(url(bridge, key, QStringLiteral("/lights")))};
    // This call goes straight to the client and skips the choices made in hueHttpRequest(). The
    // rule has to hold at this level as well.
    const BridgeHttpOutcome refused = runTask(zelvaneHttpClient().exchange(plain));
    EXPECT_TRUE(refused.identityFailed());
    // The single entry is the key-less read above; neither request with a key arrived.
    EXPECT_EQ(bridge.log().size(), 1);

    // A bridge that never answered over HTTPS keeps plain HTTP.
    zelvanePrefs().remove(kBridgeHttpsIdsKey);
    // With the record gone, the same bridge and key work over HTTP, so the record was what caused
    // the refusals.
    EXPECT_EQ(getLights(bridge, key).kind, QStringLiteral("ok"));
}

// A bridge at an address other than the active one can be reached once the program is told which
// id to expect there. The declaration states an expectation and does not replace the proof by
// certificate.
TEST_F(BridgeIdentityTest, DeclaredIdentityCoversAnotherAddress)
{
    ZELVANE_REQUIRE_TEST_NETWORK();
    FakeBridge active;
    FakeBridge moved;
    makeActive(active);
    // The key is registered on the fake without making that bridge active, so no id is expected at
    // its address and the first request is refused.
    const QString key = moved.addUser();
    EXPECT_EQ(getLights(moved, key).kind, QStringLiteral("request"));
    zelvaneDeclareBridgeIdentity(moved.host(), moved.bridgeId());
    EXPECT_EQ(getLights(moved, key).kind, QStringLiteral("ok"));
    // The later declaration replaces the earlier one for that address. The certificate still names
    // `moved`, so the same request is now refused; the HTTPS scheme is given explicitly so that
    // the certificate is what gets checked.
    zelvaneDeclareBridgeIdentity(moved.host(), active.bridgeId());
    EXPECT_EQ(outcomeOf(hueHttpRequest(url(moved, key, QStringLiteral("/lights"), QStringLiteral("https")))).kind,
              QStringLiteral("request"));
}

// Whether a key may travel over plain HTTP depends on two facts: an id is expected at the host,
// and that id has never answered over HTTPS. The cases go through the combinations, both through
// the pipeline and straight through the client.
TEST_F(BridgeIdentityTest, KeyGoesOnlyToAHostWithAnExpectedBridgeId)
{
    ZELVANE_REQUIRE_TEST_NETWORK();
    // Each host speaks plain HTTP only and has first answered a key-less read
    // over HTTP, so that the pipeline remembers HTTP for it.
    struct Case {
        const char *name;
        bool expected;       // the host is the active bridge
        bool httpsConfirmed; // its id answered over HTTPS before
        const char *failure; // null: the key goes over HTTP
    };
    const Case cases[] = {
        {"no bridge id expected", false, false, "Identité du Bridge inconnue"},
        {"expected id that never answered over HTTPS", true, false, nullptr},
        {"expected id that answered over HTTPS", true, true, "a déjà répondu en HTTPS"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // The cases share one store. The active bridge and the confirmed ids of the case before
        // have to go, or the first row's situation could not be told from the others.
        zelvanePrefs().remove(QStringLiteral("zelvane_bridge_ip"));
        zelvanePrefs().remove(QStringLiteral("zelvane_bridge_id"));
        zelvanePrefs().remove(kBridgeHttpsIdsKey);
        FakeBridge host(FakeBridge::Options{.tls = false});
        // Both branches give a key the host accepts. They differ in whether the host becomes the
        // active bridge, and so in whether an id is expected there.
        const QString key = c.expected ? makeActive(host) : host.addUser();
        if (c.httpsConfirmed)
            zelvanePrefs().setStringList(kBridgeHttpsIdsKey, {host.bridgeId().toUpper()});

        const Outcome keyless = outcomeOf(hueHttpRequest(QStringLiteral("http://%1/api/config").arg(host.host())));
        ASSERT_EQ(keyless.kind, QStringLiteral("ok")) << keyless.text.toStdString();
        // A precondition for the rest: HTTP is now the remembered scheme for this host. It shows
        // that remembering a working scheme is not enough to send a key over it.
        ASSERT_EQ(zelvaneBridgeTransportSchemes().value(host.host()), QStringLiteral("http"));

        const Outcome keyed = getLights(host, key);
        // The client itself decides the same, whoever calls it, for a key in
        // the path or in the header.
        HttpExchange inPath{QUrl(url(host, key, QStringLiteral("/lights")))};
        // The v2 interface carries the key in a header and not in the path. A check that looks at
        // the path alone would miss this request.
        HttpExchange inHeader{QUrl(QStringLiteral("http://%1/clip/v2/resource/light").arg(host.host())), "GET",
                              {{"hue-application-key", key.toUtf8()}}};
        const BridgeHttpOutcome direct = runTask(zelvaneHttpClient().exchange(inPath));
        const BridgeHttpOutcome byHeader = runTask(zelvaneHttpClient().exchange(inHeader));
        if (!c.failure) {
            EXPECT_EQ(keyed.kind, QStringLiteral("ok")) << keyed.text.toStdString();
            // Here it matters that the client did not refuse on identity grounds; what the fake
            // answers to these paths is not part of this test.
            EXPECT_FALSE(direct.identityFailed());
            EXPECT_FALSE(byHeader.identityFailed());
            continue;
        }
        EXPECT_EQ(keyed.kind, QStringLiteral("request"));
        // (The pipeline sends a bridge that answered over HTTPS back to HTTPS,
        // where this one does not listen.)
        if (!c.httpsConfirmed)
            EXPECT_TRUE(keyed.text.contains(QString::fromUtf8(c.failure))) << keyed.text.toStdString();
        EXPECT_TRUE(direct.identityFailure.contains(QString::fromUtf8(c.failure)))
            << direct.identityFailure.toStdString();
        EXPECT_TRUE(byHeader.identityFailed());
        // The log may hold the key-less read, so it is searched for the key instead of being
        // expected empty, in the path and in the header.
        for (const FakeRequest &request : host.log()) {
            EXPECT_FALSE(request.target.contains(key)) << request.target.toStdString();
            EXPECT_TRUE(request.header("hue-application-key").isEmpty());
        }
    }
}

// In automatic mode a bridge that cannot be reached may be served by the relay. A failed identity
// is not such a case: the request must end there, with the reason kept for the connection status.
TEST_F(BridgeIdentityTest, IdentityFailureEndsTheRequestWithoutTheRelay)
{
    ZELVANE_REQUIRE_TEST_NETWORK();
    zelvaneSetConnectionMode(HueConnectionMode::automatic);
    FakeService service;
    service.useAsProgramService();
    FakeRelay relay(service);
    struct Case {
        const char *name;
        bool selfSigned;
        const char *storedId; // null: the bridge's own id
        const char *failure;
    };
    const Case cases[] = {
        {"changed pin", true, nullptr,
         "L’identité du Bridge %1 a changé (son certificat est différent) : associe à nouveau ce Bridge."},
        {"another bridge's certificate", false, "001788FFFE0000AA", "n’est pas celui du Bridge attendu"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        FakeBridge bridge(FakeBridge::Options{.selfSigned = c.selfSigned});
        bridge.addLight(QStringLiteral("1"));
        // The relay is ready and able to answer for this bridge. If the failure were treated as a
        // mere connection problem the request would succeed, and the checks below would notice.
        relay.serveFrom(&bridge); // the relay would answer for it
        relay.clearCalls();
        const QString key = makeActive(bridge, c.storedId ? QString::fromLatin1(c.storedId) : QString());
        // The wrong pin is set after makeActive(). The other case needs none, since its stored id
        // already disagrees with the certificate.
        if (c.selfSigned)
            zelvanePrefs().setString(kBridgeTlsPinsKey, QStringLiteral(R"({"%1":"%2"})")
                                                            .arg(bridge.bridgeId().toUpper(), QString(64, QLatin1Char('a'))));
        int statusChanges = 0;
        // The lambda holds a reference to a counter local to this round, so the connection is cut
        // below before the counter goes out of scope.
        const auto connection = QObject::connect(&zelvaneConnectionStatusNotifier(), &ZelvaneNotifierBase::changed,
                                                 [&statusChanges] { ++statusChanges; });
        // The bridge id is put into the expected text by a plain replacement, which leaves the
        // second text unchanged because it has no placeholder.
        const QString failure = QString::fromUtf8(c.failure).replace(QStringLiteral("%1"), bridge.bridgeId().toUpper());

        // A write is used because its effect can be checked on the bridge: the lamp must still be
        // off afterwards, whichever way the request might have gone.
        HueHttpOptions put{.method = QStringLiteral("PUT"), .sendData = QStringLiteral(R"({"on":true})")};
        const Outcome outcome = outcomeOf(hueHttpRequest(url(bridge, key, QStringLiteral("/lights/1/state")), put));
        QObject::disconnect(connection);
        EXPECT_EQ(outcome.kind, QStringLiteral("request"));
        EXPECT_TRUE(outcome.text.contains(failure)) << outcome.text.toStdString();
        EXPECT_TRUE(relay.calls().isEmpty()) << "the key does not go to the relay either";
        EXPECT_TRUE(bridge.log().isEmpty());
        EXPECT_EQ(bridge.light(QStringLiteral("1"))["state"]["on"], false);
        // The failure is kept apart from the exception, so the status display can show it after
        // the request is over. The notifier has to fire, or the display would stay on the old
        // state.
        ASSERT_TRUE(hueLastBridgeIdentityFailure());
        EXPECT_TRUE(hueLastBridgeIdentityFailure()->contains(failure));
        EXPECT_GE(statusChanges, 1);
        EXPECT_NE(hueLastTransportLabel(), QStringLiteral("API Hue distante"));
    }

    // Paired again: the bridge answers locally and the status forgets the failure.
    FakeBridge bridge(FakeBridge::Options{.selfSigned = true});
    relay.serveFrom(&bridge);
    const QString key = makeActive(bridge);
    zelvanePrefs().setString(kBridgeTlsPinsKey,
                             QStringLiteral(R"({"%1":"%2"})").arg(bridge.bridgeId().toUpper(), QString(64, QLatin1Char('a'))));
    // Sets up the failure first; otherwise the last check would hold without anything having been
    // forgotten.
    ASSERT_EQ(getLights(bridge, key).kind, QStringLiteral("request"));
    ASSERT_TRUE(hueLastBridgeIdentityFailure());
    // Without a pin the next contact counts as a first one: the current certificate is accepted
    // and the successful answer clears the recorded failure.
    zelvaneForgetBridgeTlsPin(bridge.bridgeId());
    EXPECT_EQ(getLights(bridge, key).kind, QStringLiteral("ok"));
    EXPECT_FALSE(hueLastBridgeIdentityFailure());
}

// Checks the certificates built into the program, without a fixture or a bridge. One that failed
// to load would not show in the other tests, which mostly put the test CA in its place.
TEST(HueBridgeRoots, ShippedRootsLoad)
{
    const QList<QSslCertificate> roots = zelvaneHueBridgeRoots();
    // Stops here on a wrong number, before the names are compared; the expected names below also
    // fix the order.
    ASSERT_EQ(roots.size(), 2);
    QStringList names;
    for (const QSslCertificate &root : roots) {
        EXPECT_FALSE(root.isNull());
        EXPECT_TRUE(root.isSelfSigned());
        names.append(root.subjectInfo(QSslCertificate::CommonName).join(QString()));
    }
    EXPECT_EQ(names, (QStringList{QStringLiteral("root-bridge"), QStringLiteral("Hue Root CA 01")}));
}

// The same bridge and the same certificate are judged by two clients that differ in their roots.
// This shows that acceptance comes from the roots the client was given, and that the shipped ones
// are really consulted.
TEST_F(BridgeIdentityTest, BridgeSignedByTheClientsRootsIsAccepted)
{
    ZELVANE_REQUIRE_TEST_NETWORK();
    // The test CA stands in for the Hue roots: the bridge's certificate is
    // signed by it, with the expected bridge id as common name.
    FakeBridge bridge;
    // The test depends on this: with another common name the request could be refused for the id,
    // and the roots would not be tested.
    ASSERT_EQ(bridge.certificate().subjectInfo(QSslCertificate::CommonName).join(QString()), bridge.bridgeId());
    const QString key = makeActive(bridge);
    struct Case {
        const char *roots;
        QList<QSslCertificate> certificates;
        bool accepted;
    };
    const Case cases[] = {
        {"the shipped Hue roots, which did not sign it", zelvaneHueBridgeRoots(), false},
        {"the test CA in their place", {TestPki::instance().ca()}, true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.roots);
        bridge.clearLog();
        // A new client for each row, with the row's own roots; the client installed by the fixture
        // is not used. No connection from another row can be taken over.
        const auto client = hueCreateHttpClient(c.certificates);
        HttpExchange get{QUrl(url(bridge, key, QStringLiteral("/lights"), QStringLiteral("https")))};
        const BridgeHttpOutcome outcome = runTask(client->exchange(get));
        if (c.accepted) {
            EXPECT_EQ(outcome.status, 200) << outcome.errorText.toStdString();
            EXPECT_FALSE(outcome.identityFailed());
            EXPECT_EQ(bridge.log().size(), 1);
        } else {
            // A certificate signed by an unknown CA is not the self-signed case and gets no trust
            // on first contact. It is refused before the request goes out, as the empty log
            // confirms.
            EXPECT_TRUE(outcome.identityFailure.contains(QStringLiteral("Certificat non reconnu")))
                << outcome.identityFailure.toStdString();
            EXPECT_TRUE(bridge.log().isEmpty());
        }
        EXPECT_FALSE(zelvaneBridgeTlsPin(bridge.bridgeId())) << "a certificate from a CA is never pinned";
    }
}

} // namespace
