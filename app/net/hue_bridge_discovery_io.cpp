/*
 * Looks for bridge addresses in two separate ways: a chain of multicast lookups in which each
 * answer names the next thing to ask for, and a port scan of the /24 networks this computer is on.
 * Both copy the shared settings when they start, while a single port probe reads its time limit
 * afresh. The scan goes from own addresses to networks, then to batches of hosts, and for each
 * host to two port probes.
 */
#include "net/hue_bridge_discovery_io.h"

#include "base/program.h"
#include "net/hue_http_client.h"
#include "net/mdns_client.h"
#include "net/network_probe.h"

#include <vector>

HueDiscoveryIoSettings &hueDiscoveryIoSettings() { return program().get<HueDiscoveryIoSettings>(); }

QCoro::Task<QStringList> hueDiscoverBridgeIpsMdns()
{
    const HueDiscoveryIoSettings settings = hueDiscoveryIoSettings();
    QStringList found;
    MdnsClient client;
    try {
        if (!client.start())
            co_return found;
        const auto pointers = co_await client.lookup(settings.mdnsService, dns::PTR, settings.ptrWindowMs);
        for (const dns::Record &pointer : pointers) {
            const auto services = co_await client.lookup(pointer.target, dns::SRV, settings.srvWindowMs);
            for (const dns::Record &service : services) {
                const auto hosts = co_await client.lookup(service.target, dns::A, settings.aWindowMs);
                for (const dns::Record &host : hosts) {
                    const QString address = dns::ipv4Text(host.ipv4);
                    // Several instances or records can lead to one address; it is kept once, at
                    // the place where it first turned up.
                    if (!found.contains(address))
                        found.append(address);
                }
            }
        }
    } catch (...) {
        // Whatever was found so far stands.
    }
    client.stop();
    co_return found;
}

bool hueIsScannablePrivateIpv4(const QString &text)
{
    // The split keeps empty parts and toInt then refuses them, so 10..0.1 fails although it has
    // four parts.
    const QStringList parts = text.split(QLatin1Char('.'));
    if (parts.size() != 4)
        return false;
    int values[4];
    for (int i = 0; i < 4; ++i) {
        bool ok = false;
        values[i] = parts[i].toInt(&ok);
        if (!ok)
            return false;
    }
    // The program's private ranges, less link-local: a 169.254 network is
    // never scanned.
    return zelvaneIsPrivateIpv4Prefix(values[0], values[1]) && !(values[0] == 169 && values[1] == 254);
}

QCoro::Task<bool> hueCanOpenPort(QString address, quint16 port)
{
    // A probe that throws counts as a closed port. If the exception reached the subnet scan, its
    // handler would drop the hosts found so far.
    try {
        co_return co_await zelvaneProbePort(std::move(address), port, hueDiscoveryIoSettings().probeTimeoutMs);
    } catch (...) {
        co_return false;
    }
}

QCoro::Task<bool> hueHasLocalApiPort(QString address)
{
    // A QCoro task starts running when it is called, so both probes are under way before the first
    // wait and a silent host costs about one time limit, not two.
    auto https = hueCanOpenPort(address, 443);
    auto http = hueCanOpenPort(address, 80);
    const bool secure = co_await std::move(https);
    const bool plain = co_await std::move(http);
    co_return secure || plain;
}

namespace {
QStringList preferredAddresses(const QList<HostInterface> &interfaces)
{
    auto preferred = [](const QString &name) {
        const QString lower = name.toLower();
        return lower.contains(QLatin1String("wlan")) || lower.contains(QLatin1String("wifi"))
               || lower.startsWith(QLatin1String("en")) || lower.contains(QLatin1String("ethernet"));
    };
    // With enp3s0 and docker0 present only enp3s0 is used; with docker0 alone no name matches and
    // its addresses are taken after all.
    const bool anyPreferred =
        std::any_of(interfaces.begin(), interfaces.end(), [&](const HostInterface &i) { return preferred(i.name); });
    QStringList addresses;
    for (const HostInterface &iface : interfaces)
        if (!anyPreferred || preferred(iface.name))
            addresses += iface.addresses;
    return addresses;
}
} // namespace

QCoro::Task<QStringList> hueDiscoverBridgeIpsSubnet()
{
    QStringList found;
    try {
        const HueDiscoveryIoSettings settings = hueDiscoveryIoSettings();
        QStringList own;
        QStringList networks;
        for (const QString &address : preferredAddresses(zelvaneNetworkInterfaces())) {
            if (!hueIsScannablePrivateIpv4(address))
                continue;
            own.append(address);
            const QString network = address.section(QLatin1Char('.'), 0, 2);
            if (!networks.contains(network))
                networks.append(network);
        }
        networks = networks.mid(0, settings.maxNetworks);
        // At least 1, since a step of zero would keep the loop below on the same host for ever. A
        // batch of 24 gives hosts 1 to 24, 25 to 48 and so on, ending with 241 to 254.
        const int batch = std::max(1, settings.batchSize);
        for (const QString &network : std::as_const(networks)) {
            for (int first = 1; first <= 254; first += batch) {
                const int last = std::min(254, first + batch - 1);
                QStringList hosts;
                for (int host = first; host <= last; ++host) {
                    const QString address = network + QLatin1Char('.') + QString::number(host);
                    if (!own.contains(address))
                        hosts.append(address);
                }
                std::vector<QCoro::Task<bool>> probes;
                probes.reserve(hosts.size());
                // The whole batch is probed together. Entry i of `probes` belongs to entry i of
                // `hosts`, and awaiting them in that order keeps `found` in host order.
                for (const QString &host : std::as_const(hosts))
                    probes.push_back(hueHasLocalApiPort(host));
                for (int i = 0; i < int(probes.size()); ++i)
                    if (co_await std::move(probes[i]))
                        found.append(hosts[i]);
            }
        }
    } catch (...) {
        co_return QStringList();
    }
    co_return found;
}
