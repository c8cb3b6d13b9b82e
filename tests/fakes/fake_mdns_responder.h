#pragma once
// An mDNS responder on the private test network: it shares UDP port 5353,
// joins 224.0.0.251 and answers PTR, SRV and A questions about the services
// it announces. A query sent from another port gets its answer directly (as
// real responders answer a one-shot querier); a query from port 5353 gets a
// multicast answer.
//
//   FakeMdnsResponder responder(QStringLiteral("_hue-test._tcp.local"));
//   responder.addInstance("Hue A", "hue-a.local", 443, {"192.168.77.60"});
//   ... responder.log() lists the questions with their (program clock) time.
//
// Tests run in parallel on the same network: give each test its own service
// and host names.
#include "net/dns_message.h"

#include <QHostAddress>
#include <QObject>
#include <QStringList>
#include <functional>

class QUdpSocket;

class FakeMdnsResponder : public QObject {
    Q_OBJECT
public:
    struct Heard {
        qint64 clockMs = 0; // program clock (monotonic) at arrival
        dns::Question question;
        quint16 fromPort = 0;
    };

    explicit FakeMdnsResponder(QString service, QObject *parent = nullptr);
    ~FakeMdnsResponder() override;
    bool listening() const { return m_socket != nullptr; }

    void addInstance(const QString &instance, const QString &host, quint16 port, const QStringList &ipv4);
    // Packets sent to the querier before each real answer (hostile input).
    void setJunkBeforeAnswers(QList<QByteArray> packets) { m_junk = std::move(packets); }

    const QList<Heard> &log() const { return m_log; }
    int answersSent() const { return m_answers; }

    // "Philips Hue - 1A2B3C._hue._tcp.local"-style instance name.
    QString instanceName(const QString &instance) const { return instance + QLatin1Char('.') + m_service; }

private:
    void readPending();
    QList<dns::Record> answersFor(const dns::Question &question) const;

    struct Instance {
        QString instance;
        QString host;
        quint16 port;
        QStringList ipv4;
    };
    QString m_service;
    QList<Instance> m_instances;
    QList<QByteArray> m_junk;
    QUdpSocket *m_socket = nullptr;
    QList<Heard> m_log;
    int m_answers = 0;
};

// A service name of its own for the calling test ("_hue-<pid>-<n>._tcp.local").
QString fakeMdnsUniqueService();
