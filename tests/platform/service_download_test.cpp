/*
 * Checks that a download is ended by the client once its byte limit is exceeded, without waiting
 * for the answer to finish. A local TLS server sends its prepared bytes and then leaves the
 * connection open, so neither the end of the answer nor a disconnect can release the caller. One
 * answer exceeds the limit with bytes actually sent, the other only by the length it announces.
 */
#include "fakes/test_pki.h"
#include "net/service_client.h"
#include "support/manual_clock.h"
#include "support/zelvane_test.h"

#include <QSslServer>
#include <QSslSocket>

namespace {

// A TLS server that answers every request with `head` and `body` and then
// keeps the connection open without finishing the answer.
class EndlessAnswerServer : public QObject {
public:
    EndlessAnswerServer(QByteArray head, QByteArray body) : m_head(std::move(head)), m_body(std::move(body))
    {
        // Issued for the very address the client connects to, so that certificate verification
        // passes once the test CA is a trusted root.
        const TestIdentity identity = TestPki::instance().issue(QStringLiteral("192.168.77.1"), {QStringLiteral("192.168.77.1")});
        QSslConfiguration ssl = QSslConfiguration::defaultConfiguration();
        ssl.setLocalCertificate(identity.certificate);
        ssl.setPrivateKey(identity.key);
        ssl.setLocalCertificateChain(identity.chain);
        m_server.setSslConfiguration(ssl);
        QObject::connect(&m_server, &QTcpServer::pendingConnectionAvailable, this, [this] {
            while (QTcpSocket *socket = m_server.nextPendingConnection()) {
                QObject::connect(socket, &QTcpSocket::readyRead, socket, [this, socket] {
                    // The answer waits for the blank line that ends the request's headers, and the
                    // mark on the socket keeps it to one answer per connection.
                    if (!socket->readAll().contains("\r\n\r\n") || socket->property("answered").toBool())
                        return;
                    socket->setProperty("answered", true);
                    socket->write(m_head);
                    socket->write(m_body);
                });
            }
        });
        // Port 0 lets the system pick a free port, which url() reads back from the listening
        // server.
        m_server.listen(QHostAddress(QStringLiteral("192.168.77.1")), 0);
    }
    QUrl url() const { return QUrl(QStringLiteral("https://192.168.77.1:%1/big").arg(m_server.serverPort())); }

private:
    QSslServer m_server;
    QByteArray m_head;
    QByteArray m_body;
};

class ServiceDownloadTest : public ZelvaneTest {};

TEST_F(ServiceDownloadTest, StopsReceivingOnceTheLimitIsPassed)
{
    ZELVANE_REQUIRE_TEST_NETWORK();
    installManualClock();
    zelvaneSetServiceTrustedRoots({TestPki::instance().ca()});
    constexpr qint64 limit = 4000000;
    // One byte over the limit: 4000001, written as 3d0901 in the chunk header. No zero-length
    // chunk follows, so the stream stays unfinished.
    const QByteArray chunk(limit + 1, 'x');
    struct Case {
        const char *name;
        QByteArray head;
        QByteArray body;
    } cases[] = {
        {"stream without end",
         "HTTP/1.1 200 OK\r\nContent-Type: application/json\r\nTransfer-Encoding: chunked\r\n\r\n",
         QByteArray::number(chunk.size(), 16) + "\r\n" + chunk + "\r\n"},
        {"announced length", "HTTP/1.1 200 OK\r\nContent-Type: application/json\r\nContent-Length: 999999999\r\n\r\n",
         "{"},
    };
    for (const auto &c : cases) {
        EndlessAnswerServer server(c.head, c.body);
        HttpExchange exchange;
        exchange.url = server.url();
        exchange.timeoutMs = 20000;
        // The clock stands still: the exchange's time limit never comes, so
        // only the bytes as they arrive can end the download.
        const HttpOutcome outcome = runTask(zelvaneServiceDownload(exchange, limit));
        EXPECT_FALSE(outcome.timedOut) << c.name;
        // The server did send a 200 header, yet a download that is cut off reports no status and
        // hands over no partial body.
        EXPECT_EQ(outcome.status, 0) << c.name;
        EXPECT_TRUE(outcome.body.isEmpty()) << c.name;
        EXPECT_EQ(outcome.error, QNetworkReply::UnknownContentError) << c.name;
    }
}

} // namespace
