/*
 * Runs a scripted HTTP server on the Qt event loop. FakeTcpServer makes a plain or TLS socket for
 * each new connection and passes it to accept(), which hooks up its signals. readFrom() collects
 * bytes until a request is complete, dispatch() logs it and picks the response, and answer()
 * writes it, at once or after a delay or a hang. The busy flag allows one request at a time per
 * connection, so answers keep the order of requests. Timers and socket callbacks hold weak
 * pointers, so one that fires after its connection is gone does nothing.
 */
#include "fakes/fake_http_server.h"

#include "base/clock.h"

#include <QCoreApplication>
#include <QSslConfiguration>
#include <QSslSocket>
#include <QTcpServer>
#include <QTimer>

#include <map>

namespace {
// The program's clock, so that a test with the manual clock reads arrival
// times on it.
qint64 monotonicNowMs() { return zelvaneClock().monotonicMillis(); }

QByteArray reasonPhrase(int status)
{
    switch (status) {
    case 200: return "OK";
    case 201: return "Created";
    case 204: return "No Content";
    case 301: return "Moved Permanently";
    case 302: return "Found";
    case 400: return "Bad Request";
    case 401: return "Unauthorized";
    case 403: return "Forbidden";
    case 404: return "Not Found";
    case 405: return "Method Not Allowed";
    case 429: return "Too Many Requests";
    case 500: return "Internal Server Error";
    case 502: return "Bad Gateway";
    case 503: return "Service Unavailable";
    case 504: return "Gateway Timeout";
    // Scripts may use any status; one not listed still gets a phrase, so the status line is
    // complete.
    default: return "Status";
    }
}
} // namespace

// Returns the first match in any letter case. An absent header and an empty one both give an empty
// result.
QByteArray FakeRequest::header(const QByteArray &name) const
{
    for (const auto &[key, value] : headers)
        if (key.compare(name, Qt::CaseInsensitive) == 0)
            return value;
    return {};
}

// Makes its own sockets instead of using Qt's queue of pending connections, because a TLS socket
// must be set up before its handshake. The sockets are children of this object and are deleted
// with it at the latest.
class FakeTcpServer : public QTcpServer {
public:
    FakeTcpServer(FakeHttpServer *owner, bool tls) : QTcpServer(owner), m_owner(owner), m_tls(tls) {}
    QSslCertificate certificate;
    QSslKey key;
    QList<QSslCertificate> chain;

protected:
    void incomingConnection(qintptr descriptor) override
    {
        if (!m_tls) {
            auto *socket = new QTcpSocket(this);
            if (!socket->setSocketDescriptor(descriptor)) {
                delete socket;
                return;
            }
            // serverPort() is the port really bound, which matters when listen() was asked for
            // port 0.
            m_owner->accept(socket, false, serverPort());
            return;
        }
        auto *socket = new QSslSocket(this);
        if (!socket->setSocketDescriptor(descriptor)) {
            delete socket;
            return;
        }
        // Clients are not asked for a certificate.
        socket->setPeerVerifyMode(QSslSocket::VerifyNone);
        socket->setLocalCertificate(certificate);
        socket->setPrivateKey(key);
        if (!chain.isEmpty())
            socket->setLocalCertificateChain(chain);
        QObject::connect(socket, &QSslSocket::sslErrors, socket, [socket](const QList<QSslError> &) {
            socket->ignoreSslErrors();
        });
        // The signals are connected before the handshake starts, so no data or disconnection can
        // be missed.
        m_owner->accept(socket, true, serverPort());
        socket->startServerEncryption();
    }

private:
    FakeHttpServer *m_owner;
    bool m_tls;
};

// State of one client connection. The buffer holds bytes not yet parsed, perhaps several requests.
// busy is set from the moment a request is taken until its full answer is written, and stays set
// after a drop or a cut. The socket pointer turns null when Qt deletes the socket.
struct FakeHttpServer::Connection {
    QPointer<QTcpSocket> socket;
    QByteArray buffer;
    bool tls = false;
    quint16 port = 0;
    bool busy = false;
};

FakeHttpServer::FakeHttpServer(QObject *parent) : QObject(parent) {}

FakeHttpServer::~FakeHttpServer() { close(); }

// May be called several times to listen on more addresses or ports. A failure leaves the earlier
// listeners as they are.
bool FakeHttpServer::listen(const QHostAddress &address, quint16 port)
{
    auto *server = new FakeTcpServer(this, false);
    if (!server->listen(address, port)) {
        delete server;
        return false;
    }
    m_servers.push_back(server);
    return true;
}

bool FakeHttpServer::listenTls(const QHostAddress &address, quint16 port, const QSslCertificate &certificate,
                               const QSslKey &key, const QList<QSslCertificate> &chain)
{
    auto *server = new FakeTcpServer(this, true);
    // Set before listening, since incomingConnection() reads them for each new socket.
    server->certificate = certificate;
    server->key = key;
    server->chain = chain;
    if (!server->listen(address, port)) {
        delete server;
        return false;
    }
    m_servers.push_back(server);
    return true;
}

// Stops listening and cuts all connections, but keeps the scripts and the log, so the server can
// listen again afterwards.
void FakeHttpServer::close()
{
    for (QTcpServer *server : m_servers) {
        server->close();
        server->deleteLater();
    }
    m_servers.clear();
    m_held.clear();
    // The list is moved out first, so nothing that runs during the loop can change what it walks
    // over.
    const auto connections = std::move(m_connections);
    m_connections.clear();
    for (const auto &connection : connections) {
        if (!connection->socket)
            continue;
        // Must come before abort(), which emits disconnected() and would otherwise schedule the
        // clean-up from accept() as well.
        connection->socket->disconnect(this);
        connection->socket->abort();
        connection->socket->deleteLater();
    }
}

// Put in front, so the newest match wins. route() uses the same list, so a later script hides an
// earlier route and the other way round.
void FakeHttpServer::script(const QByteArray &method, const QString &pathPattern, FakeResponse response)
{
    m_persistent.prepend(Script{method, pathPattern, std::move(response), {}});
}

void FakeHttpServer::scriptOnce(const QByteArray &method, const QString &pathPattern, FakeResponse response)
{
    // Put at the end, so that one-shot scripts are used up in the order they were added.
    m_once.append(Script{method, pathPattern, std::move(response), {}});
}

void FakeHttpServer::route(const QByteArray &method, const QString &pathPattern, Handler handler)
{
    m_persistent.prepend(Script{method, pathPattern, {}, std::move(handler)});
}

void FakeHttpServer::clearScripts()
{
    m_once.clear();
    m_persistent.clear();
}

// Counts only held requests whose socket still exists; one whose client has left and been cleaned
// up drops out.
int FakeHttpServer::hangingCount() const
{
    int n = 0;
    for (const Held &held : m_held)
        if (held.socket)
            ++n;
    return n;
}

void FakeHttpServer::releaseHangs()
{
    // Moved out first, so a request that hangs while these are answered lands in a fresh list and
    // stays held.
    auto held = std::move(m_held);
    m_held.clear();
    for (Held &h : held) {
        if (!h.socket)
            continue;
        h.response.hang = false;
        answer(h.connection, h.response);
    }
}

QList<FakeRequest> FakeHttpServer::requests(const QByteArray &method, const QString &pathPattern) const
{
    QList<FakeRequest> out;
    for (const FakeRequest &r : m_log)
        if (matches(method, pathPattern, r))
            out.append(r);
    return out;
}

bool FakeHttpServer::matches(const QByteArray &method, const QString &pattern, const FakeRequest &request)
{
    if (method != "*" && method.compare(request.method, Qt::CaseInsensitive) != 0)
        return false;
    if (pattern.endsWith(QLatin1Char('*')))
        return request.path.startsWith(pattern.chopped(1));
    return request.path == pattern;
}

FakeResponse FakeHttpServer::handle(const FakeRequest &)
{
    FakeResponse response;
    response.status = 404;
    response.body = "not found";
    // Without this header answer() would label the text as JSON.
    response.headers.append(qMakePair(QByteArray("Content-Type"), QByteArray("text/plain")));
    return response;
}

void FakeHttpServer::accept(QTcpSocket *socket, bool tls, quint16 port)
{
    auto connection = std::make_shared<Connection>();
    connection->socket = socket;
    connection->tls = tls;
    connection->port = port;
    // This list owns the connection; the callbacks below hold only weak pointers, so removing it
    // here normally frees it.
    m_connections.push_back(connection);
    std::weak_ptr<Connection> weak = connection;
    connect(socket, &QTcpSocket::readyRead, this, [this, weak] {
        if (auto c = weak.lock())
            readFrom(c);
    });
    connect(socket, &QTcpSocket::disconnected, this, [this, weak] {
        // Later: the disconnection can arrive while this connection is being served.
        QTimer::singleShot(0, this, [this, weak] {
            // close() may have freed the connection before this timer fires.
            auto c = weak.lock();
            if (!c)
                return;
            if (c->socket)
                c->socket->deleteLater();
            // A held request can keep the connection alive after it leaves the list; busy stops
            // any more parsing on it.
            c->busy = true;
            std::erase(m_connections, c);
        });
    });
}

// Called for new data and again after an answer if bytes are left over. It takes complete requests
// off the buffer until one has to wait for its answer or the rest is incomplete.
void FakeHttpServer::readFrom(const std::shared_ptr<Connection> &connection)
{
    if (!connection->socket)
        return;
    connection->buffer += connection->socket->readAll();
    while (!connection->busy) {
        const int end = connection->buffer.indexOf("\r\n\r\n");
        if (end < 0)
            return;
        // Lines are split at "\n"; trimming then removes the "\r". value() gives empty fields for
        // a malformed request line instead of failing.
        const QList<QByteArray> lines = connection->buffer.left(end).split('\n');
        const QList<QByteArray> requestLine = lines.value(0).trimmed().split(' ');
        FakeRequest request;
        request.method = requestLine.value(0);
        request.target = QString::fromUtf8(requestLine.value(1));
        request.path = request.target.section(QLatin1Char('?'), 0, 0);
        qsizetype length = 0;
        for (int i = 1; i < lines.size(); ++i) {
            const QByteArray line = lines[i].trimmed();
            const int colon = line.indexOf(':');
            if (colon <= 0)
                continue;
            const QByteArray name = line.left(colon).trimmed();
            const QByteArray value = line.mid(colon + 1).trimmed();
            request.headers.append(qMakePair(name, value));
            // The only source of the body's size: without this header the body is taken as empty.
            if (name.compare("Content-Length", Qt::CaseInsensitive) == 0)
                length = value.toLongLong();
        }
        // The 4 is the blank line's "\r\n\r\n". With the head ending at 60 and a length of 10, 74
        // bytes are needed. Until then nothing is removed, and the head is parsed again when more
        // data arrives.
        if (connection->buffer.size() < end + 4 + length)
            return;
        request.body = connection->buffer.mid(end + 4, length);
        // Leaves the next request, if already received, at the start of the buffer.
        connection->buffer.remove(0, end + 4 + length);
        request.monotonicMs = monotonicNowMs();
        request.tls = connection->tls;
        request.port = connection->port;
        request.local = connection->socket->localAddress();
        // Set before dispatch(), whose signal and handlers may run code that leads back here; new
        // bytes are then only buffered. An immediate answer clears it and the loop goes on.
        connection->busy = true;
        dispatch(connection, std::move(request));
    }
}

void FakeHttpServer::dispatch(const std::shared_ptr<Connection> &connection, FakeRequest request)
{
    // Logged before a response is chosen, so dropped and hanging requests are in the log too, and
    // handlers already find the current one there.
    m_log.append(request);
    Q_EMIT requestReceived(request);

    FakeResponse response;
    bool found = false;
    for (int i = 0; i < m_once.size() && !found; ++i) {
        if (matches(m_once[i].method, m_once[i].pattern, request)) {
            // Taken out before its handler runs, so the script is spent even if the handler causes
            // another request to be served.
            Script script = m_once.takeAt(i);
            response = script.handler ? script.handler(request) : script.response;
            found = true;
        }
    }
    for (int i = 0; i < m_persistent.size() && !found; ++i) {
        if (matches(m_persistent[i].method, m_persistent[i].pattern, request)) {
            response = m_persistent[i].handler ? m_persistent[i].handler(request) : m_persistent[i].response;
            found = true;
        }
    }
    if (!found)
        response = handle(request);

    // drop comes before hang, and hang before delayMs, when a response sets more than one.
    if (response.drop) {
        if (connection->socket)
            connection->socket->abort();
        return; // stays busy: nothing more is read from it
    }
    if (response.hang) {
        // Holds the connection itself, not a weak pointer, so it is still there for
        // releaseHangs(). It stays busy meanwhile.
        m_held.push_back(Held{connection->socket, std::move(request), std::move(response), connection});
        return;
    }
    if (response.delayMs > 0) {
        // On the program's clock: a test with the manual clock moves it.
        std::weak_ptr<Connection> weak = connection;
        // The response is copied into the callback because the local one is gone when the timer
        // fires. The list owns the timer.
        m_delays.push_back(zelvaneClock().startTimer(response.delayMs, [this, weak, response] {
            if (auto c = weak.lock())
                answer(c, response);
        }));
        return;
    }
    answer(connection, response);
}

// Writes head and body, then frees the connection for its next request. Does nothing if the socket
// is gone, as after a client gave up during a delay.
void FakeHttpServer::answer(const std::shared_ptr<Connection> &connection, const FakeResponse &response)
{
    QTcpSocket *socket = connection->socket;
    if (!socket)
        return;
    QByteArray out = "HTTP/1.1 " + QByteArray::number(response.status) + ' ' + reasonPhrase(response.status) + "\r\n";
    bool hasType = false;
    for (const auto &[name, value] : response.headers) {
        if (name.compare("Content-Type", Qt::CaseInsensitive) == 0)
            hasType = true;
        out += name + ": " + value + "\r\n";
    }
    if (!hasType)
        out += "Content-Type: application/json\r\n";
    // Gives the full size even for a cut answer, which is how the client can tell that the body is
    // short.
    out += "Content-Length: " + QByteArray::number(response.body.size()) + "\r\n";
    out += "Connection: keep-alive\r\n\r\n";
    out += response.body;
    if (response.cut) {
        // Leaves out half the body, rounded up: of 10 bytes 5 are sent, of 5 bytes 2. An empty
        // body loses nothing.
        socket->write(out.left(out.size() - (response.body.size() + 1) / 2));
        socket->disconnectFromHost(); // after the bytes above are written
        return; // stays busy: nothing more is read from it
    }
    socket->write(out);
    connection->busy = false;
    // These bytes were already read from the socket, so no readyRead would announce them. The
    // timer lets the current call finish first, instead of calling readFrom() from within itself.
    if (!connection->buffer.isEmpty()) {
        std::weak_ptr<Connection> weak = connection;
        QTimer::singleShot(0, this, [this, weak] {
            if (auto c = weak.lock())
                readFrom(c);
        });
    }
}

// With the range 10 to 14 and a start of 3, the order is 13, 14, 10, 11, 12; the next call starts
// at 14. last must not be below first, or the remainder has no valid divisor.
QList<int> fakeTestAddressOrder(int first, int last)
{
    static std::map<std::pair<int, int>, int> next;
    const int count = last - first + 1;
    auto it = next.find({first, last});
    // The first start comes from the process id: with 5 addresses, process 100 starts at offset 0
    // and process 101 at 4.
    if (it == next.end())
        it = next.emplace(std::pair{first, last}, int((QCoreApplication::applicationPid() * 7919) % count)).first;
    QList<int> order;
    order.reserve(count);
    for (int k = 0; k < count; ++k)
        order.append(first + (it->second + k) % count);
    it->second = (it->second + 1) % count;
    return order;
}

// Leaves the server listening on all ports of the address it returns, or returns a null address if
// none was free. bind must listen on the server it is given and report whether that worked.
QHostAddress fakeReserveTestAddress(FakeHttpServer &server, int first, int last, const QList<quint16> &ports,
                                    const std::function<bool(FakeHttpServer &, const QHostAddress &, quint16)> &bind)
{
    for (int i = first; i <= last; ++i) {
        const QHostAddress address(QStringLiteral("192.168.77.%1").arg(i));
        bool all = true;
        for (quint16 port : ports) {
            if (!bind(server, address, port)) {
                all = false;
                break;
            }
        }
        if (all)
            return address;
        // Gives back the ports already bound on this address. It closes everything on the server,
        // so pass one that has no other listeners.
        server.close();
    }
    return {};
}
