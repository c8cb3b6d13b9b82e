#pragma once
// The network probes of bridge discovery: the mDNS lookup of Hue bridges and
// the TCP scan of the computer's own private /24 networks. Neither fails:
// each returns what it found.
#include <QCoro/QCoroTask>
#include <QString>
#include <QStringList>

inline const QString kHueMdnsService = QStringLiteral("_hue._tcp.local");

struct HueDiscoveryIoSettings {
    QString mdnsService = kHueMdnsService;
    int ptrWindowMs = 4000;
    int srvWindowMs = 2000;
    int aWindowMs = 2000;
    int probeTimeoutMs = 450;
    int batchSize = 24;
    int maxNetworks = 3;
};
// Program-wide; tests may change the service name.
HueDiscoveryIoSettings &hueDiscoveryIoSettings();

// PTR of the Hue service, then SRV of each instance, then A of each target.
QCoro::Task<QStringList> hueDiscoverBridgeIpsMdns();

// Hosts 1..254 of up to three private /24 networks of this computer that
// accept a TCP connection on port 443 or 80, in host order.
QCoro::Task<QStringList> hueDiscoverBridgeIpsSubnet();

// The scan's own private-address test: four integer parts in 10/8,
// 172.16/12 or 192.168/16 (link-local 169.254/16 is never scanned).
bool hueIsScannablePrivateIpv4(const QString &text);

QCoro::Task<bool> hueHasLocalApiPort(QString address);
QCoro::Task<bool> hueCanOpenPort(QString address, quint16 port);
