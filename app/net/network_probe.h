#pragma once
// The computer's network interfaces and the TCP port probe, both replaceable
// (tests list the private test LAN as an interface and may script probes).
#include <QCoro/QCoroTask>
#include <QList>
#include <QString>
#include <QStringList>
#include <functional>

struct HostInterface {
    QString name;          // the system's interface name ("wlan0", "eth0", "ethernet_32769", ...)
    QStringList addresses; // IPv4 addresses, loopback and link-local left out
};

using InterfaceLister = std::function<QList<HostInterface>()>;
// Completes with true when a TCP connection to address:port opens within
// `timeoutMs`; the connection is closed at once and no data is sent.
using PortProbe = std::function<QCoro::Task<bool>(QString address, quint16 port, int timeoutMs)>;

// The interfaces that are up, with their IPv4 addresses; loopback
// interfaces, loopback and link-local addresses are left out.
QList<HostInterface> zelvaneNetworkInterfaces();
QCoro::Task<bool> zelvaneProbePort(QString address, quint16 port, int timeoutMs);

// Replace the real ones; an empty function restores them.
void zelvaneInstallInterfaceLister(InterfaceLister lister);
void zelvaneInstallPortProbe(PortProbe probe);

// The real implementations (QNetworkInterface, QTcpSocket).
QList<HostInterface> zelvaneSystemNetworkInterfaces();
QCoro::Task<bool> zelvaneSystemProbePort(QString address, quint16 port, int timeoutMs);
