/*
 * Sends multicast DNS questions and gathers the answers that arrive within a time window. The
 * client must be started before a lookup, which otherwise returns an empty list at once. A lookup
 * registers a collector, sends its question on each usable interface and sleeps, while incoming
 * datagrams from either socket are decoded and offered to every registered collector. Several
 * lookups can therefore overlap and share the same traffic.
 */
#include "net/mdns_client.h"

#include "base/clock.h"

#include <QNetworkDatagram>
#include <QVariant>
#include <QNetworkInterface>
#include <QRandomGenerator>
#include <QUdpSocket>

namespace {
// Keeps interfaces that are up, running, multicast-capable, not loopback and hold at least one
// IPv4 address. The list is read afresh on each call, so a send sees the current interfaces, while
// group membership is only set up when the client starts.
QList<QNetworkInterface> multicastInterfaces()
{
    QList<QNetworkInterface> out;
    for (const QNetworkInterface &iface : QNetworkInterface::allInterfaces()) {
        const auto flags = iface.flags();
        if (!(flags & QNetworkInterface::IsUp) || !(flags & QNetworkInterface::IsRunning)
            || !(flags & QNetworkInterface::CanMulticast) || (flags & QNetworkInterface::IsLoopBack))
            continue;
        bool hasIpv4 = false;
        for (const QNetworkAddressEntry &entry : iface.addressEntries())
            hasIpv4 = hasIpv4 || entry.ip().protocol() == QAbstractSocket::IPv4Protocol;
        if (hasIpv4)
            out.append(iface);
    }
    return out;
}
} // namespace

MdnsClient::MdnsClient(QObject *parent) : QObject(parent) {}

MdnsClient::~MdnsClient() { stop(); }

bool MdnsClient::start()
{
    if (m_query)
        return true;
    auto *query = new QUdpSocket(this);
    if (!query->bind(QHostAddress(QHostAddress::AnyIPv4), 0)) {
        delete query;
        return false;
    }
    query->setSocketOption(QAbstractSocket::MulticastTtlOption, QVariant(255));
    connect(query, &QUdpSocket::readyRead, this, [this, query] { readFrom(query); });
    // Set before the listener is tried: from here on the start counts as successful, whatever
    // happens to the second socket.
    m_query = query;

    // Best effort: another responder on this computer may hold the port in a
    // way that cannot be shared; unicast answers still reach the query socket.
    auto *listener = new QUdpSocket(this);
    if (listener->bind(QHostAddress(QHostAddress::AnyIPv4), kPort,
                       QUdpSocket::ShareAddress | QUdpSocket::ReuseAddressHint)) {
        bool joined = false;
        // The join stands left of the || so that it runs for every interface; the other way round,
        // the first success would skip the rest.
        for (const QNetworkInterface &iface : multicastInterfaces())
            joined = listener->joinMulticastGroup(kGroup, iface) || joined;
        if (!joined)
            joined = listener->joinMulticastGroup(kGroup);
        if (joined) {
            connect(listener, &QUdpSocket::readyRead, this, [this, listener] { readFrom(listener); });
            m_listener = listener;
        } else {
            delete listener;
        }
    } else {
        delete listener;
    }
    return true;
}

// Clearing the pointers makes a second call harmless and lets the client be started again.
// Collectors stay registered, so a lookup in progress still ends with its window and returns what
// it had.
void MdnsClient::stop()
{
    delete m_listener;
    m_listener = nullptr;
    delete m_query;
    m_query = nullptr;
}

void MdnsClient::send(const QByteArray &packet)
{
    if (!m_query)
        return;
    const auto interfaces = multicastInterfaces();
    bool sent = false;
    for (const QNetworkInterface &iface : interfaces) {
        m_query->setMulticastInterface(iface);
        sent = m_query->writeDatagram(packet, kGroup, kPort) == packet.size() || sent;
    }
    if (!sent) {
        // No usable multicast interface was listed: let the routing table
        // choose (a machine whose only route for the group is loopback).
        m_query->setMulticastInterface(QNetworkInterface());
        m_query->writeDatagram(packet, kGroup, kPort);
    }
}

QCoro::Task<QList<dns::Record>> MdnsClient::lookup(QString name, uint16_t type, int windowMs)
{
    if (!m_query)
        co_return {};
    // Owned by both this coroutine and the client's list, so the records outlive a client
    // destroyed during the wait. It is registered before the query goes out, so that no early
    // answer is missed.
    auto collector = std::make_shared<Collector>(Collector{name, type, {}});
    m_collectors.push_back(collector);
    dns::Question question{name, type, uint16_t(dns::kClassIn | dns::kClassTopBit)};
    // The upper bound is exclusive, so ids run from 1 to 65535. If the question cannot be encoded
    // nothing is sent, but the window is still waited out.
    if (auto packet = dns::encodeQuery(uint16_t(QRandomGenerator::global()->bounded(1, 0x10000)), question))
        send(*packet);
    // Becomes null if the client is destroyed during the sleep, in which case there is no list
    // left to clean.
    QPointer<MdnsClient> self(this);
    co_await zelvaneClock().sleepFor(windowMs);
    if (self)
        std::erase(self->m_collectors, collector);
    co_return collector->records;
}

// Drains the socket completely, because one readyRead signal may stand for several waiting
// datagrams.
void MdnsClient::readFrom(QUdpSocket *socket)
{
    while (socket->hasPendingDatagrams()) {
        const qint64 size = socket->pendingDatagramSize();
        if (size < 0 || size > kMaxDatagram) {
            socket->receiveDatagram(0); // drops it
            continue;
        }
        const QNetworkDatagram datagram = socket->receiveDatagram(kMaxDatagram);
        // Malformed packets are dropped whole.
        const auto message = dns::decode(datagram.data());
        if (message && message->isResponse())
            accept(*message);
    }
}

void MdnsClient::accept(const dns::Message &message)
{
    const QList<dns::Record> records = message.allRecords();
    for (const auto &collector : m_collectors) {
        for (const dns::Record &record : records) {
            if (collector->records.size() >= kMaxRecordsPerLookup)
                break;
            if (record.type != collector->type || !dns::sameName(record.name, collector->name))
                continue;
            // Address, port and target decide for A, PTR and SRV records; other types must also
            // have equal raw data. Two SRV records with one target but ports 80 and 443 are both
            // kept, while an answer heard on both sockets is stored once.
            const bool seen = std::any_of(collector->records.begin(), collector->records.end(), [&](const dns::Record &r) {
                return r.ipv4 == record.ipv4 && r.port == record.port && dns::sameName(r.target, record.target)
                       && (r.type == dns::A || r.type == dns::PTR || r.type == dns::SRV || r.rdata == record.rdata);
            });
            if (!seen)
                collector->records.append(record);
        }
    }
}
