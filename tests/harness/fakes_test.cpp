/*
 * Checks the fakes themselves against real HTTP and TLS clients on the test network. The fixture
 * offers a blocking exchange and one that runs in the background, the latter for tests that must
 * move the clock or release an answer while a request is pending. Tests that use the bridge also
 * read its log or state, so they confirm what arrived as well as what came back.
 */
#include "fakes/fake_bridge.h"
#include "fakes/fake_service.h"
#include "net/http_exchange.h"
#include "net/service_client.h"
#include "store/preferences.h"
#include "support/manual_clock.h"
#include "support/zelvane_test.h"

#include <QNetworkAccessManager>
#include <QSslConfiguration>
#include <QTcpSocket>
#include <nlohmann/json.hpp>

using ordered_json = nlohmann::ordered_json;

namespace {

class FakesTest : public ZelvaneTest {
protected:
    void SetUp() override
    {
        ZelvaneTest::SetUp();
        // The manager must not delete finished replies on its own; their lifetime stays with the
        // code running the exchange.
        manager.setAutoDeleteReplies(false);
    }

    // One exchange; `trustTestCa` decides whether the test CA is a root.
    HttpOutcome send(const QString &url, const QByteArray &method = "GET", const QByteArray &body = {},
                     bool trustTestCa = true, int timeoutMs = 5000)
    {
        QNetworkRequest request;
        QSslConfiguration ssl = QSslConfiguration::defaultConfiguration();
        // With an empty root list the test CA's certificates cannot be verified, so HTTPS to the
        // fakes fails in the handshake.
        ssl.setCaCertificates(trustTestCa ? QList<QSslCertificate>{TestPki::instance().ca()} : QList<QSslCertificate>{});
        request.setSslConfiguration(ssl);
        HttpExchange exchange{QUrl(url), method, {}, body, timeoutMs};
        return runTask(zelvaneHttpExchange(manager, exchange, request));
    }
    // The same, started now; its outcome lands in `*out`.
    void sendLater(const QString &url, int timeoutMs, std::optional<HttpOutcome> *out)
    {
        // The lambda captures nothing on purpose: parameters are copied into the coroutine frame,
        // whereas captures would live in the temporary closure, which is gone once this statement
        // ends. The fixture and `*out` must outlive the exchange, because the result is written
        // through the pointers.
        [](FakesTest *self, QString u, int ms, std::optional<HttpOutcome> *o) -> QCoro::Task<> {
            QNetworkRequest request;
            QSslConfiguration ssl = QSslConfiguration::defaultConfiguration();
            ssl.setCaCertificates({TestPki::instance().ca()});
            request.setSslConfiguration(ssl);
            HttpExchange exchange{QUrl(u), "GET", {}, {}, ms};
            *o = co_await zelvaneHttpExchange(self->manager, std::move(exchange), request);
        }(this, url, timeoutMs, out);
    }

    static ordered_json json(const HttpOutcome &outcome) { return ordered_json::parse(outcome.body.toStdString()); }

    QNetworkAccessManager manager;
};

TEST_F(FakesTest, BridgeAnswersOverHttpAndVerifiedHttps)
{
    ZELVANE_REQUIRE_TEST_NETWORK();
    FakeBridge bridge;
    const QString host = bridge.host();
    for (const QString &scheme : {QStringLiteral("http"), QStringLiteral("https")}) {
        // The certificate names the bridge id, not the address: check it by hand.
        QNetworkRequest request;
        QSslConfiguration ssl = QSslConfiguration::defaultConfiguration();
        ssl.setCaCertificates({TestPki::instance().ca()});
        request.setSslConfiguration(ssl);
        QList<QSslError> seen;
        HttpExchange exchange{QUrl(scheme + QStringLiteral("://") + host + QStringLiteral("/api/config"))};
        const HttpOutcome outcome = runTask(zelvaneHttpExchange(manager, exchange, request, [&](QNetworkReply *reply) {
            // Errors are ignored only when all of them are host name mismatches. Any other error
            // returns early, and the handshake then fails.
            QObject::connect(reply, &QNetworkReply::sslErrors, reply, [reply, &seen](const QList<QSslError> &errors) {
                seen = errors;
                for (const QSslError &e : errors)
                    if (e.error() != QSslError::HostNameMismatch)
                        return;
                reply->ignoreSslErrors(errors);
            });
        }));
        ASSERT_EQ(outcome.status, 200) << scheme.toStdString() << " " << outcome.errorText.toStdString();
        // The JSON carries the id in upper case, while the certificate's common name below has it
        // as bridgeId() returns it.
        EXPECT_EQ(json(outcome)["bridgeid"], bridge.bridgeId().toUpper().toStdString());
        EXPECT_EQ(json(outcome).begin().key(), "name"); // member order kept
        if (scheme == QStringLiteral("https")) {
            EXPECT_EQ(outcome.peerCertificate.subjectInfo(QSslCertificate::CommonName).value(0), bridge.bridgeId());
            // A single mismatch error also proves that the chain verified against the test CA,
            // since an untrusted issuer would have added errors of its own.
            ASSERT_EQ(seen.size(), 1);
            EXPECT_EQ(seen[0].error(), QSslError::HostNameMismatch);
        }
    }
    // One request per scheme, in loop order, so the entry at index 1 is the HTTPS one.
    EXPECT_EQ(bridge.log().size(), 2);
    EXPECT_TRUE(bridge.log().at(1).tls);
}

TEST_F(FakesTest, ClientWithoutTheTestCaRefusesTheBridge)
{
    ZELVANE_REQUIRE_TEST_NETWORK();
    FakeBridge bridge;
    const HttpOutcome outcome = send(QStringLiteral("https://") + bridge.host() + QStringLiteral("/api/config"), "GET", {}, false);
    // Status 0 means that no HTTP response was received: the connection ended in the handshake.
    EXPECT_EQ(outcome.status, 0);
    EXPECT_EQ(outcome.error, QNetworkReply::SslHandshakeFailedError);
}

TEST_F(FakesTest, LinkButtonAndStatefulLights)
{
    ZELVANE_REQUIRE_TEST_NETWORK();
    FakeBridge bridge;
    bridge.addLight(QStringLiteral("1"), {{"name", "Salon"}});
    const QString base = QStringLiteral("http://") + bridge.host() + QStringLiteral("/api");

    // The same request is sent before and after the button press, so the press alone accounts for
    // the different answer.
    auto refused = json(send(base, "POST", R"({"devicetype":"zelvane#client"})"));
    EXPECT_EQ(refused[0]["error"]["type"], 101);
    EXPECT_EQ(refused[0]["error"]["description"], "link button not pressed");
    bridge.pressLinkButton();
    auto paired = json(send(base, "POST", R"({"devicetype":"zelvane#client"})"));
    const QString key = QString::fromStdString(paired[0]["success"]["username"].get<std::string>());
    EXPECT_TRUE(bridge.hasUser(key));

    struct Case {
        QByteArray method;
        QString path;
        QByteArray body;
        QString expected; // the compact answer
    };
    // The order matters because the cases share one light. Brightness is refused while the light
    // is off, then accepted once the same body switches it on, and the last case switches it off
    // through group 0. "%1" stands for the paired key.
    const Case cases[] = {
        {"GET", QStringLiteral("/nobody/lights"), {}, QStringLiteral(R"([{"error":{"type":1,"address":"/lights","description":"unauthorized user"}}])")},
        {"PUT", QStringLiteral("/%1/lights/1/state"), R"({"bri":100})",
         QStringLiteral(R"([{"error":{"type":201,"address":"/lights/1/state/bri","description":"parameter, bri, is not modifiable. Device is set to off."}}])")},
        {"PUT", QStringLiteral("/%1/lights/1/state"), R"({"on":true,"bri":100})",
         QStringLiteral(R"([{"success":{"/lights/1/state/on":true}},{"success":{"/lights/1/state/bri":100}}])")},
        {"PUT", QStringLiteral("/%1/lights/1/state"), R"({"on":"yes"})",
         QStringLiteral(R"([{"error":{"type":7,"address":"/lights/1/state/on","description":"invalid value, \"yes\", for parameter, on"}}])")},
        {"GET", QStringLiteral("/%1/lights/9"), {}, QStringLiteral(R"([{"error":{"type":3,"address":"/lights/9","description":"resource, /lights/9, not available"}}])")},
        {"PUT", QStringLiteral("/%1/groups/0/action"), R"({"on":false})", QStringLiteral(R"([{"success":{"/groups/0/action/on":false}}])")},
    };
    for (const Case &c : cases) {
        // The "/nobody" path has no placeholder, so arg() leaves it as it is and the request goes
        // out under an unknown user.
        const HttpOutcome outcome = send(base + c.path.arg(key), c.method, c.body);
        // The bridge reports its errors in the body, so even refused requests have HTTP status
        // 200.
        EXPECT_EQ(outcome.status, 200);
        EXPECT_EQ(QString::fromUtf8(outcome.body), c.expected) << c.path.toStdString() << " " << c.body.toStdString();
    }
    // Switching off through the group leaves the brightness of 100 in place, and the rejected
    // "yes" changed nothing.
    EXPECT_EQ(bridge.light(QStringLiteral("1"))["state"]["bri"], 100);
    EXPECT_EQ(bridge.light(QStringLiteral("1"))["state"]["on"], false);
    EXPECT_EQ(bridge.light(QStringLiteral("1"))["name"], "Salon");
}

TEST_F(FakesTest, ScriptedHangDelayAndDrop)
{
    ZELVANE_REQUIRE_TEST_NETWORK();
    // From here program time moves only through advance(), so the deadlines below can be tested to
    // the millisecond.
    ManualClock &clock = installManualClock();
    FakeBridge bridge;
    const QString url = QStringLiteral("http://") + bridge.host() + QStringLiteral("/api/config");

    // Held: the exchange's own deadline ends it.
    bridge.scriptOnce("GET", QStringLiteral("/api/config"), {.hang = true});
    std::optional<HttpOutcome> timedOut;
    sendLater(url, 300, &timedOut);
    // Waiting for the request to be held ensures that the exchange is under way before time moves.
    // 299 ms leaves the 300 ms deadline one short, and the next millisecond reaches it.
    ASSERT_TRUE(waitUntil([&] { return bridge.hangingCount() == 1; }));
    clock.advance(299);
    EXPECT_FALSE(timedOut);
    clock.advance(1);
    ASSERT_TRUE(waitUntil([&] { return timedOut.has_value(); }));
    EXPECT_TRUE(timedOut->timedOut);

    // Held until released, then answered with the hang script's answer.
    bridge.scriptOnce("GET", QStringLiteral("/api/config"), {.status = 503, .body = "busy", .hang = true});
    std::optional<HttpOutcome> released;
    sendLater(url, 5000, &released);
    // The count includes the request that timed out above, so this one is the second.
    ASSERT_TRUE(waitUntil([&] { return bridge.requests("GET", QStringLiteral("/api/config")).size() == 2; }));
    // At least one rather than exactly one, as the abandoned first request may still be counted.
    EXPECT_GE(bridge.hangingCount(), 1);
    EXPECT_FALSE(released);
    bridge.releaseHangs();
    ASSERT_TRUE(waitUntil([&] { return released.has_value(); }));
    EXPECT_EQ(released->status, 503);
    EXPECT_EQ(released->body, QByteArray("busy"));

    // Persistent: Qt's client retries a GET once when a reused connection closes.
    bridge.script("GET", QStringLiteral("/api/*"), {.drop = true});
    const HttpOutcome dropped = send(url);
    EXPECT_EQ(dropped.status, 0);
    EXPECT_NE(dropped.error, QNetworkReply::NoError);
    // The wildcard also covers "/api/config", so the drop script has to go before the delayed
    // answer is set up.
    bridge.clearScripts();

    // Delayed on the program's clock.
    bridge.script("GET", QStringLiteral("/api/config"), {.status = 200, .body = "{}", .delayMs = 250});
    // The dropped GET may have arrived more than once, so the wait compares against the count so
    // far instead of a fixed number.
    const auto arrived = bridge.requests("GET", QStringLiteral("/api/config")).size();
    std::optional<HttpOutcome> delayed;
    sendLater(url, 5000, &delayed);
    ASSERT_TRUE(waitUntil([&] { return bridge.requests("GET", QStringLiteral("/api/config")).size() > arrived; }));
    // The delay is 250 ms, so after 249 the answer is still held. The two timers are that delay
    // and the 5000 ms deadline.
    clock.advance(249);
    EXPECT_EQ(clock.timers(), 2u) << "the answer's delay and the exchange's deadline still run";
    EXPECT_FALSE(delayed);
    clock.advance(1);
    ASSERT_TRUE(waitUntil([&] { return delayed.has_value(); }));
    EXPECT_EQ(delayed->body, QByteArray("{}"));
    // One timed out, one released, two for the dropped GET and its retry, and one delayed make
    // five.
    EXPECT_GE(bridge.requests("GET", QStringLiteral("/api/config")).size(), 5);
}

TEST_F(FakesTest, ServiceIsReachedOnlyThroughTheStrictClientWithTheTestCa)
{
    ZELVANE_REQUIRE_TEST_NETWORK();
    FakeService service;
    service.script("GET", QStringLiteral("/ping"), {.body = R"({"ok":true})"});
    // The same exchange is sent before and after the test CA is trusted, so the roots and service
    // base are all that changes between the two results.
    HttpExchange exchange{QUrl(service.baseUrl() + QStringLiteral("/ping"))};

    // The system roots do not know the test CA.
    const HttpOutcome untrusted = runTask(zelvaneServiceExchange(exchange));
    EXPECT_EQ(untrusted.status, 0);
    EXPECT_EQ(untrusted.error, QNetworkReply::SslHandshakeFailedError);

    service.useAsProgramService();
    EXPECT_EQ(zelvaneServiceBase(), service.baseUrl());
    const HttpOutcome trusted = runTask(zelvaneServiceExchange(exchange));
    EXPECT_EQ(trusted.status, 200);
    EXPECT_EQ(trusted.body, QByteArray(R"({"ok":true})"));

    // Only the scheme differs from the successful request, and the strict client turns it down
    // with a protocol error.
    exchange.url = QUrl(QStringLiteral("http://") + service.address().toString() + QStringLiteral("/ping"));
    const HttpOutcome plain = runTask(zelvaneServiceExchange(exchange));
    EXPECT_EQ(plain.error, QNetworkReply::ProtocolUnknownError);
    // The one logged request is the trusted one: the failed handshake never got as far as HTTP,
    // and the plain URL did not reach the service.
    EXPECT_EQ(service.log().size(), 1);
}

TEST_F(FakesTest, NothingLeavesTheTestNetwork)
{
    ZELVANE_REQUIRE_TEST_NETWORK();
    for (const char *address : {"10.1.2.3", "172.16.0.1", "8.8.8.8", "192.168.1.1"}) {
        QTcpSocket socket;
        socket.connectToHost(QHostAddress(QString::fromLatin1(address)), 80);
        EXPECT_FALSE(socket.waitForConnected(2000)) << address;
        // Refused at once for want of a route, not left to time out.
        EXPECT_EQ(socket.error(), QAbstractSocket::NetworkError) << address << " " << socket.errorString().toStdString();
    }
}

} // namespace
