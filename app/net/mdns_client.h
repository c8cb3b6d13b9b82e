#pragma once
// A small multicast DNS querier (RFC 6762) on QUdpSocket.
//
// Queries go to 224.0.0.251:5353 from an ephemeral port, so responders answer
// it directly (a "legacy unicast" query, with the unicast-response bit set as
// well); a second socket shares port 5353 and listens to the group for
// responders that only answer by multicast. A lookup collects the matching
// records of every response that arrives during its window.
#include "net/dns_message.h"

#include <QCoro/QCoroTask>
#include <QHostAddress>
#include <QObject>
#include <QPointer>
#include <memory>
#include <vector>

class QUdpSocket;

class MdnsClient : public QObject {
    Q_OBJECT
public:
    static inline const QHostAddress kGroup = QHostAddress(QStringLiteral("224.0.0.251"));
    static constexpr quint16 kPort = 5353;
    // Datagrams above this size are dropped unread.
    static constexpr int kMaxDatagram = 9000;
    // A lookup keeps at most this many records: a hostile responder cannot
    // make it grow without end, nor make the lookups that follow each record
    // go on for ever.
    static constexpr int kMaxRecordsPerLookup = 16;

    explicit MdnsClient(QObject *parent = nullptr);
    ~MdnsClient() override;

    // Opens the sockets; false when no socket could be opened at all. Socket
    // errors while the client runs are ignored.
    bool start();
    void stop();
    bool running() const { return m_query != nullptr; }

    // Sends one query for (name, type) and returns the records of that name
    // and type received during `windowMs` (program clock), without
    // duplicates, in order of arrival.
    QCoro::Task<QList<dns::Record>> lookup(QString name, uint16_t type, int windowMs);

private:
    struct Collector {
        QString name;
        uint16_t type;
        QList<dns::Record> records;
    };
    void readFrom(QUdpSocket *socket);
    void accept(const dns::Message &message);
    void send(const QByteArray &packet);

    QUdpSocket *m_query = nullptr;
    QUdpSocket *m_listener = nullptr;
    std::vector<std::shared_ptr<Collector>> m_collectors;
};
