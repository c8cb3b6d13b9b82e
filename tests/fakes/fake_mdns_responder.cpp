/*
 * Answers mDNS queries from a list of registered instances. The constructor binds and joins the
 * group, after which readyRead drives everything: each datagram is decoded, its questions are
 * matched against the instances, and the records found go back together in one packet. Instances
 * and junk packets are looked up when a query arrives, so changes to them take effect from the
 * next query read.
 */
#include "fakes/fake_mdns_responder.h"

#include "base/clock.h"
#include "net/mdns_client.h"

#include <QCoreApplication>
#include <QNetworkDatagram>
#include <QNetworkInterface>
#include <QUdpSocket>

FakeMdnsResponder::FakeMdnsResponder(QString service, QObject *parent) : QObject(parent), m_service(std::move(service))
{
    // The member is assigned only after bind and join have both succeeded, so a failure leaves it
    // null and listening() returns false.
    auto *socket = new QUdpSocket(this);
    if (!socket->bind(QHostAddress(QHostAddress::AnyIPv4), MdnsClient::kPort,
                      QUdpSocket::ShareAddress | QUdpSocket::ReuseAddressHint)) {
        delete socket;
        return;
    }
    // Loopback comes first. Without a usable "lo", or if joining on it fails, the system picks the
    // interface.
    const QNetworkInterface loopback = QNetworkInterface::interfaceFromName(QStringLiteral("lo"));
    if (!(loopback.isValid() && socket->joinMulticastGroup(MdnsClient::kGroup, loopback))
        && !socket->joinMulticastGroup(MdnsClient::kGroup)) {
        delete socket;
        return;
    }
    connect(socket, &QUdpSocket::readyRead, this, &FakeMdnsResponder::readPending);
    m_socket = socket;
}

FakeMdnsResponder::~FakeMdnsResponder() = default;

void FakeMdnsResponder::addInstance(const QString &instance, const QString &host, quint16 port, const QStringList &ipv4)
{
    m_instances.append({instance, host, port, ipv4});
}

QList<dns::Record> FakeMdnsResponder::answersFor(const dns::Question &question) const
{
    QList<dns::Record> records;
    for (const Instance &i : m_instances) {
        // A PTR question gets one record per instance. SRV and A records are not added to that
        // answer, so a querier has to ask for them by instance and host name.
        if (question.type == dns::PTR && dns::sameName(question.name, m_service))
            records.append(dns::Record::ptr(m_service, instanceName(i.instance)));
        if (question.type == dns::SRV && dns::sameName(question.name, instanceName(i.instance)))
            records.append(dns::Record::srv(instanceName(i.instance), i.host, i.port));
        if (question.type == dns::A && dns::sameName(question.name, i.host))
            for (const QString &ip : i.ipv4)
                records.append(dns::Record::a(i.host, QHostAddress(ip).toIPv4Address()));
    }
    return records;
}

void FakeMdnsResponder::readPending()
{
    while (m_socket->hasPendingDatagrams()) {
        const QNetworkDatagram datagram = m_socket->receiveDatagram();
        const auto query = dns::decode(datagram.data());
        // Group members can also receive answers sent to the group, so responses are skipped along
        // with undecodable packets.
        if (!query || query->isResponse())
            continue;
        dns::Message answer;
        answer.flags = dns::kFlagResponse | dns::kFlagAuthoritative;
        for (const dns::Question &question : query->questions) {
            const auto records = answersFor(question);
            if (records.isEmpty())
                continue;
            // Only questions that produced a record are logged; those about other services leave
            // no trace.
            m_log.append({zelvaneClock().monotonicMillis(), question, quint16(datagram.senderPort())});
            answer.answers += records;
        }
        if (answer.answers.isEmpty())
            continue;
        const bool direct = datagram.senderPort() != MdnsClient::kPort;
        // The echoed id and questions let a one-shot querier match the answer to its query.
        if (direct) {
            answer.id = query->id;
            answer.questions = query->questions;
        }
        const QHostAddress to = direct ? datagram.senderAddress() : MdnsClient::kGroup;
        const quint16 port = direct ? quint16(datagram.senderPort()) : MdnsClient::kPort;
        for (const QByteArray &junk : std::as_const(m_junk))
            m_socket->writeDatagram(junk, to, port);
        // The counter goes up once per encoded answer packet, however many records it holds, and
        // junk packets are not counted.
        if (auto packet = dns::encode(answer)) {
            m_socket->writeDatagram(*packet, to, port);
            ++m_answers;
        }
    }
}

QString fakeMdnsUniqueService()
{
    // The process id separates parallel test processes and the counter separates calls within one:
    // process 4242 gets "_hue-4242-1._tcp.local", then "_hue-4242-2._tcp.local".
    static int counter = 0;
    return QStringLiteral("_hue-%1-%2._tcp.local").arg(QCoreApplication::applicationPid()).arg(++counter);
}
