#pragma once
// A small scriptable HTTP/1.1 server for tests, plain and/or TLS, on real
// addresses of the private test network.
//
//   FakeHttpServer server;
//   server.listen(QHostAddress("192.168.77.10"), 80);
//   server.script("GET", "/api/config", {.status = 200, .body = "{}"});
//   server.scriptOnce("PUT", "/api/*", {.hang = true});   // next matching request only
//   ... server.releaseHangs();  server.log() ...
//
// Routes: a path matches exactly, or by prefix when the pattern ends in "*";
// method "*" matches any. One-shot scripts are used first (in order), then
// persistent scripts (latest first), then handlers, then `handle()` (404 by
// default; FakeBridge answers as a bridge).
#include "base/clock.h"

#include <QByteArray>
#include <QHostAddress>
#include <QList>
#include <QObject>
#include <QPair>
#include <QPointer>
#include <QSslCertificate>
#include <QSslKey>
#include <QString>
#include <functional>
#include <memory>
#include <vector>

class QTcpServer;
class QTcpSocket;

using FakeHeaders = QList<QPair<QByteArray, QByteArray>>;

struct FakeRequest {
    qint64 monotonicMs = 0;   // time of arrival on the program's monotonic clock
    QByteArray method;
    QString target;           // path with query, as sent
    QString path;             // without the query
    FakeHeaders headers;
    QByteArray body;
    bool tls = false;
    quint16 port = 0;
    QHostAddress local;

    QByteArray header(const QByteArray &name) const;
    QString bodyText() const { return QString::fromUtf8(body); }
};

struct FakeResponse {
    int status = 200;
    QByteArray body;
    FakeHeaders headers;      // Content-Length is added; Content-Type defaults to application/json
    int delayMs = 0;          // answer after this delay (on the program's clock)
    bool hang = false;        // hold the request until releaseHangs()
    bool drop = false;        // close the connection without answering
    bool cut = false;         // send the head and half the body, then close the connection
};

class FakeHttpServer : public QObject {
    Q_OBJECT
public:
    using Handler = std::function<FakeResponse(const FakeRequest &)>;

    explicit FakeHttpServer(QObject *parent = nullptr);
    ~FakeHttpServer() override;

    bool listen(const QHostAddress &address, quint16 port);
    bool listenTls(const QHostAddress &address, quint16 port, const QSslCertificate &certificate, const QSslKey &key,
                   const QList<QSslCertificate> &chain = {});
    void close();

    void script(const QByteArray &method, const QString &pathPattern, FakeResponse response);
    void scriptOnce(const QByteArray &method, const QString &pathPattern, FakeResponse response);
    void route(const QByteArray &method, const QString &pathPattern, Handler handler);
    void clearScripts();

    // Answers every request held by `hang`, with the status, body and headers
    // of its hang script.
    void releaseHangs();
    int hangingCount() const;

    QList<FakeRequest> log() const { return m_log; }
    QList<FakeRequest> requests(const QByteArray &method, const QString &pathPattern) const;
    void clearLog() { m_log.clear(); }

Q_SIGNALS:
    void requestReceived(const FakeRequest &request);

protected:
    virtual FakeResponse handle(const FakeRequest &request);

private:
    struct Script {
        QByteArray method;
        QString pattern;
        FakeResponse response;
        Handler handler;
    };
    struct Connection;
    static bool matches(const QByteArray &method, const QString &pattern, const FakeRequest &request);
    void accept(QTcpSocket *socket, bool tls, quint16 port);
    void readFrom(const std::shared_ptr<Connection> &connection);
    void dispatch(const std::shared_ptr<Connection> &connection, FakeRequest request);
    void answer(const std::shared_ptr<Connection> &connection, const FakeResponse &response);

    std::vector<QTcpServer *> m_servers;
    QList<Script> m_once;
    QList<Script> m_persistent;
    QList<FakeRequest> m_log;
    struct Held {
        QPointer<QTcpSocket> socket;
        FakeRequest request;
        FakeResponse response;
        std::shared_ptr<Connection> connection;
    };
    std::vector<Held> m_held;
    std::vector<std::shared_ptr<Connection>> m_connections;
    std::vector<std::unique_ptr<ClockTimer>> m_delays; // delayed answers (stopped with the server)
    friend class FakeTcpServer;
};

// The host numbers of [first, last] in the order a new fake tries them.
// Parallel test processes share the test LAN: each process starts at its own
// point and moves on with every fake, so an address a fake has just left is
// not taken again at once (by this process or another) while requests that
// a finished test's program still had on their way may reach it.
QList<int> fakeTestAddressOrder(int first, int last);

// Reserves the first free address of the test LAN in [first, last] on which
// every port in `ports` can be bound (parallel test processes share the
// network namespace, so each takes its own address).
QHostAddress fakeReserveTestAddress(FakeHttpServer &server, int first, int last, const QList<quint16> &ports,
                                    const std::function<bool(FakeHttpServer &, const QHostAddress &, quint16)> &bind);
