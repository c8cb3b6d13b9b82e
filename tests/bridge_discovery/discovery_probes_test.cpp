/*
 * Exercises the separate probes that look for bridges: the mDNS lookups, the subnet scan and the
 * single port check. The mDNS tests send real datagrams to a fake responder while ClockPump moves
 * a manual clock, so windows of several seconds pass in a fraction of the time. The scan test
 * replaces the interface list and the port probe with scripted ones and records what is asked of
 * them. The last test opens a real socket to check the port probe that the scan test replaces.
 */
#include "fakes/fake_mdns_responder.h"
#include "net/hue_bridge_discovery_io.h"
#include "net/mdns_client.h"
#include "net/network_probe.h"
#include "support/manual_clock.h"
#include "support/zelvane_test.h"

#include <QCoreApplication>
#include <QTcpServer>
#include <QTimer>
#include <set>

namespace {

QString q(const char *text) { return QString::fromUtf8(text); }

// Moves the manual clock forward while the event loop runs, so that the
// lookups' time windows pass quickly while real datagrams come and go. Time
// stands still while an HTTP exchange runs (its deadline is a clock timer):
// a busy machine never makes a quick answer late.
class ClockPump {
public:
    // The clock is held by reference in the timer's slot and must outlive the pump; in these tests
    // it is obtained first.
    explicit ClockPump(ManualClock &clock, int stepMs = 250)
    {
        // With the default step, a 4000 ms window needs 16 ticks of 20 ms, about a third of a
        // second of real time.
        QObject::connect(&m_timer, &QTimer::timeout, [&clock, stepMs] {
            if (clock.timers() == 0)
                clock.advance(stepMs);
        });
        m_timer.start(20);
    }

private:
    QTimer m_timer;
};

class DiscoveryProbes : public ZelvaneTest {};

TEST_F(DiscoveryProbes, MdnsFollowsPointersServicesAndHostsInTheirWindows)
{
    ZELVANE_REQUIRE_TEST_NETWORK();
    auto &clock = installManualClock();
    const QString service = fakeMdnsUniqueService();
    hueDiscoveryIoSettings().mdnsService = service;
    // The process id goes into the host names so that test processes sharing the network do not
    // answer for each other's hosts.
    const QString tag = QString::number(QCoreApplication::applicationPid());
    FakeMdnsResponder responder(service);
    ASSERT_TRUE(responder.listening());
    responder.addInstance(q("Hue A"), q("hue-a-") + tag + q(".local"), 443, {q("192.168.77.60")});
    responder.addInstance(q("Hue B"), q("hue-b-") + tag + q(".local"), 443, {q("192.168.77.61"), q("192.168.77.60")});
    // Hostile datagrams ahead of every answer must not disturb the lookups.
    responder.setJunkBeforeAnswers({QByteArray::fromHex("0000840000010000000000000c0c"), QByteArray(3, '\xff')});

    ClockPump pump(clock);
    const QStringList found = runTask(hueDiscoverBridgeIpsMdns(), 30000);
    EXPECT_EQ(found, (QStringList{q("192.168.77.60"), q("192.168.77.61")}));

    // PTR for 4 s, then per instance SRV for 2 s and per target A for 2 s.
    const auto &log = responder.log();
    // One PTR query, then SRV and A for both instances: 1 + 2 × 2 = 5. The ASSERT guards the
    // indexing below.
    ASSERT_EQ(log.size(), 5);
    // The lookups run one after another, and an early answer does not shorten a window. The start
    // times therefore add up: 4000, then 2000 more per step.
    const struct {
        uint16_t type;
        qint64 atMs;
    } expected[] = {{dns::PTR, 0}, {dns::SRV, 4000}, {dns::A, 6000}, {dns::SRV, 8000}, {dns::A, 10000}};
    for (int i = 0; i < 5; ++i) {
        EXPECT_EQ(log[i].question.type, expected[i].type) << i;
        // A query may start up to 1000 ms late, which is four steps of the pump, since the clock
        // moves in jumps of 250 ms.
        EXPECT_GE(log[i].clockMs, expected[i].atMs) << i;
        EXPECT_LT(log[i].clockMs, expected[i].atMs + 1000) << i;
        EXPECT_NE(log[i].fromPort, 5353) << "queries come from a port of their own";
    }
}

TEST_F(DiscoveryProbes, MdnsWithoutAnswerGivesNothingAfterItsWindow)
{
    ZELVANE_REQUIRE_TEST_NETWORK();
    auto &clock = installManualClock();
    hueDiscoveryIoSettings().mdnsService = fakeMdnsUniqueService();
    ClockPump pump(clock);
    EXPECT_TRUE(runTask(hueDiscoverBridgeIpsMdns(), 30000).isEmpty());
    // The empty result must not come early: the PTR window has to run out before silence counts as
    // no bridge.
    EXPECT_GE(clock.monotonicMillis(), 4000);
}

TEST_F(DiscoveryProbes, MdnsFloodIsCappedPerLookup)
{
    ZELVANE_REQUIRE_TEST_NETWORK();
    auto &clock = installManualClock();
    const QString service = fakeMdnsUniqueService();
    const QString tag = QString::number(QCoreApplication::applicationPid());
    FakeMdnsResponder responder(service);
    ASSERT_TRUE(responder.listening());
    // The 40 instances must stay above kMaxRecordsPerLookup, or the flood would not reach the cap
    // and the equality below would fail.
    for (int i = 0; i < 40; ++i)
        responder.addInstance(q("Hue ") + QString::number(i), q("hue-flood-") + tag + q(".local"), 443, {q("192.168.77.62")});

    ClockPump pump(clock);
    // Uses the client directly, because the cap belongs to a single lookup and would be hard to
    // see in the list of addresses.
    MdnsClient client;
    ASSERT_TRUE(client.start());
    const auto pointers = runTask(client.lookup(service, dns::PTR, 4000), 30000);
    EXPECT_EQ(pointers.size(), MdnsClient::kMaxRecordsPerLookup);
}

// The scan over scripted interfaces and a scripted probe.
TEST_F(DiscoveryProbes, SubnetScanChoosesNetworksAndProbesInBatches)
{
    struct Case {
        const char *why;
        QList<HostInterface> interfaces;
        // The first three parts of the addresses that are expected to be scanned.
        QStringList networks;
    };
    // In the first row docker0 is left out because preferred interfaces exist. wlan0 gives two
    // networks, enp3s0 gives 10.0.0 once for its two addresses, and with three reached, 172.20.1
    // is no longer taken.
    const Case cases[] = {
        {"preferred interfaces only, three networks at most",
         {{q("docker0"), {q("172.17.0.1")}},
          {q("wlan0"), {q("192.168.1.20"), q("192.168.9.4")}},
          {q("enp3s0"), {q("10.0.0.5"), q("10.0.0.6")}},
          {q("Ethernet 2"), {q("172.20.1.2"), q("8.8.4.4")}}},
         {q("192.168.1"), q("192.168.9"), q("10.0.0")}},
        {"no preferred interface: all of them", {{q("docker0"), {q("172.17.0.1")}}, {q("br-1"), {q("10.9.9.9")}}},
         {q("172.17.0"), q("10.9.9")}},
        {"nothing private", {{q("wlan0"), {q("8.8.8.8")}}}, {}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.why);
        zelvaneInstallInterfaceLister([list = c.interfaces] { return list; });
        QList<QPair<QString, quint16>> probes;
        int inFlight = 0;
        int maxInFlight = 0;
        zelvaneInstallPortProbe([&](QString address, quint16 port, int timeoutMs) -> QCoro::Task<bool> {
            EXPECT_EQ(timeoutMs, 450);
            probes.append({address, port});
            maxInFlight = std::max(maxInFlight, ++inFlight);
            // The pause keeps a probe open while the rest of its batch starts. Without a
            // suspension each one would finish before the next began and maxInFlight would stay at
            // 1.
            co_await zelvaneClock().sleepFor(1);
            --inFlight;
            // Two hosts answer on one port each, 80 and 443, so a single open port must be enough
            // to report a host.
            co_return (address == q("192.168.1.30") && port == 80) || (address == q("10.0.0.200") && port == 443);
        });
        const QStringList found = runTask(hueDiscoverBridgeIpsSubnet(), 30000);

        QStringList expectedFound;
        std::set<QString> probedNetworks;
        for (const auto &[address, port] : std::as_const(probes))
            probedNetworks.insert(address.section(QLatin1Char('.'), 0, 2));
        EXPECT_EQ(probedNetworks, std::set<QString>(c.networks.begin(), c.networks.end()));
        if (c.networks.contains(q("192.168.1"))) {
            expectedFound.append(q("192.168.1.30"));
            // Every host but this computer's own address, on both ports.
            int hosts = 0;
            // Counting one port gives the number of hosts; the comparison adds 0 or 1.
            for (const auto &[address, port] : std::as_const(probes))
                hosts += address.startsWith(q("192.168.1.")) && port == 443;
            // A network of this size has 254 host addresses, .1 to .254; leaving out this
            // computer's .20 makes 253.
            EXPECT_EQ(hosts, 253);
            EXPECT_FALSE(probes.contains(qMakePair(q("192.168.1.20"), quint16(443))));
        }
        if (c.networks.contains(q("10.0.0"))) {
            expectedFound.append(q("10.0.0.200"));
            // .6 is the second address of enp3s0, so the computer's further addresses on a network
            // are skipped as well as its first.
            EXPECT_FALSE(probes.contains(qMakePair(q("10.0.0.6"), quint16(80))));
        }
        EXPECT_EQ(found, expectedFound);
        EXPECT_EQ(maxInFlight, c.networks.isEmpty() ? 0 : 48); // 24 hosts at a time, two ports each
    }
}

TEST_F(DiscoveryProbes, RealProbeOpensAndClosesAtOnce)
{
    ZELVANE_REQUIRE_TEST_NETWORK();
    QTcpServer server;
    // Port 0 lets the system choose a free port, which is read back below and reused after
    // closing.
    ASSERT_TRUE(server.listen(QHostAddress(q("192.168.77.1")), 0));
    const quint16 open = server.serverPort();
    EXPECT_TRUE(runTask(hueCanOpenPort(q("192.168.77.1"), open)));
    // The probe has already returned by now; the server still sees the connection it made.
    EXPECT_TRUE(waitUntil([&] { return server.hasPendingConnections(); }));
    server.close();
    // The same port gives the opposite answer once nothing listens there. The next check wants a
    // plain false for text that is no address, not an exception.
    EXPECT_FALSE(runTask(hueCanOpenPort(q("192.168.77.1"), open)));
    EXPECT_FALSE(runTask(hueCanOpenPort(q("not an address"), 80)));
}

} // namespace
