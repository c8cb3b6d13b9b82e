/*
 * Runs the whole discovery, which joins mDNS, the cloud list and the subnet scan into one list of
 * addresses, against fakes on a test network. The fixture prepares a manual clock with its pump, a
 * fake HTTP service behind the cloud URL and an mDNS service name of its own. The tests then
 * choose what the three sources return by adding a responder, scripting the service or replacing
 * the interface list. They check order, duplicates, the sharing of one run between callers, and
 * when a failure is reported instead of an empty list.
 */
#include "bridge/hue_bridge_discovery.h"
#include "fakes/fake_bridge.h"
#include "fakes/fake_mdns_responder.h"
#include "fakes/fake_service.h"
#include "net/hue_bridge_discovery_io.h"
#include "net/network_probe.h"
#include "store/preferences.h"
#include "support/manual_clock.h"
#include "support/zelvane_test.h"

#include <QCoreApplication>
#include <QHostAddress>
#include <QTimer>

namespace {

QString q(const char *text) { return QString::fromUtf8(text); }

quint32 hostOrder(const QString &address) { return QHostAddress(address).toIPv4Address(); }

class DiscoveryRun : public ZelvaneTest {
protected:
    void SetUp() override
    {
        ZelvaneTest::SetUp();
        // Outside the test network the set-up stops here, leaving clock and service null. The
        // tests must therefore begin with ZELVANE_REQUIRE_TEST_NETWORK before they touch either.
        if (!inTestNetwork())
            return;
        clock = &installManualClock();
        // Time stands still while an HTTP exchange runs (its deadline is a
        // clock timer): a busy machine never makes a quick answer late.
        QObject::connect(&pump, &QTimer::timeout, [this] {
            if (clock->timers() == 0)
                clock->advance(250);
        });
        pump.start(20);
        service = std::make_unique<FakeService>();
        service->useAsProgramService();
        // Sends the cloud request to the fake service, so a test decides the answer by scripting
        // GET /discovery.
        zelvanePrefs().setString(kHueCloudDiscoveryUrlKey, service->baseUrl() + q("/discovery"));
        // With a name of its own, mDNS stays silent unless the test starts a responder for that
        // same name.
        hueDiscoveryIoSettings().mdnsService = fakeMdnsUniqueService();
    }

    // Points to the installed clock, which the fixture does not delete.
    ManualClock *clock = nullptr;
    QTimer pump; // the mDNS windows pass on the manual clock
    std::unique_ptr<FakeService> service;
};

// The sources overlap on purpose: mDNS announces .230, the cloud list names .231 and the second
// bridge, and the scan can reach both fake bridges. The second bridge is thus found twice and has
// to keep its earlier place.
TEST_F(DiscoveryRun, UnionOfTheThreeSourcesSharedByConcurrentCallers)
{
    ZELVANE_REQUIRE_TEST_NETWORK();
    FakeBridge first;
    FakeBridge second;
    FakeMdnsResponder responder(hueDiscoveryIoSettings().mdnsService);
    responder.addInstance(q("Hue mDNS"), q("hue-mdns-") + QString::number(QCoreApplication::applicationPid()) + q(".local"),
                          443, {q("192.168.77.230")});
    // Besides the good entries the list holds a bare 7 and an object without an address, which
    // must be skipped without losing the rest. The spaces around .231 must be trimmed.
    service->script("GET", q("/discovery"),
                    {.body = QByteArray(R"([{"id":"x","internalipaddress":" 192.168.77.231 "},7,{"id":"y"},)"
                                        R"({"internalipaddress":")")
                             + second.host().toUtf8() + R"("}])"});
    zelvaneInstallInterfaceLister([] { return QList<HostInterface>{{q("wlan0"), {q("192.168.77.1")}}}; });

    // Both tasks are created before either is awaited, so the second call meets a run in progress
    // and joins it, although its options differ.
    auto one = hueDiscoverBridgeIps();
    auto two = hueDiscoverBridgeIps({.reportFailure = true});
    const QStringList found = runTask(std::move(one), 60000);
    EXPECT_EQ(runTask(std::move(two)), found);
    EXPECT_EQ(service->requests("GET", q("/discovery")).size(), 1) << "both callers share one run";
    EXPECT_EQ(responder.log().size(), 3); // one PTR, SRV and A lookup

    // mDNS first, then the cloud list, then the scan (other tests' fakes on
    // the shared test LAN may answer it too, in host order).
    ASSERT_GE(found.size(), 4);
    EXPECT_EQ(found.mid(0, 3), (QStringList{q("192.168.77.230"), q("192.168.77.231"), second.host()}));
    // What follows the first three entries comes from the scan.
    const QStringList scanned = found.mid(3);
    EXPECT_TRUE(scanned.contains(first.host()));
    EXPECT_FALSE(scanned.contains(second.host())) << "kept once, at its first place";
    EXPECT_FALSE(scanned.contains(q("192.168.77.1"))) << "this computer is not scanned";
    EXPECT_TRUE(std::is_sorted(scanned.begin(), scanned.end(),
                               [](const QString &a, const QString &b) { return hostOrder(a) < hostOrder(b); }));

    // A call after the run ended starts a new one.
    runTask(hueDiscoverBridgeIps(), 60000);
    // The total is two: one request for the shared run and one for the call made after it had
    // ended.
    EXPECT_EQ(service->requests("GET", q("/discovery")).size(), 2);
}

TEST_F(DiscoveryRun, CloudListFailuresReportTheirFrenchText)
{
    ZELVANE_REQUIRE_TEST_NETWORK();
    // No interfaces means no scan, and no responder means no mDNS answer, so the cloud failure
    // decides the result.
    zelvaneInstallInterfaceLister([] { return QList<HostInterface>{}; });
    const QString unreachable = q("Le service de découverte Hue est inaccessible. Vérifie le réseau ou indique une IP locale.");
    struct Case {
        const char *why;
        FakeResponse response;
        QString message;
    };
    // An error status is quoted in its own text, as with 503. An unreadable body, a wrong JSON
    // shape and a dropped connection share the other message.
    const Case cases[] = {
        {"error status", {.status = 503, .body = "busy"},
         q("Le service de découverte Hue répond HTTP 503. Réessaie plus tard ou indique une IP locale.")},
        {"not JSON", {.body = "<html>"}, unreachable},
        {"not a list", {.body = R"({"internalipaddress":"192.168.77.231"})"}, unreachable},
        {"no answer", {.drop = true}, unreachable},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.why);
        // Clears the previous row's response, so that it cannot answer for this one.
        service->clearScripts();
        service->script("GET", q("/discovery"), c.response);
        try {
            runTask(hueDiscoverBridgeIps({.reportFailure = true}), 60000);
            ADD_FAILURE() << "the failure must be reported";
        } catch (const HueDiscoveryException &e) {
            EXPECT_EQ(e.message(), c.message);
        }
        EXPECT_TRUE(runTask(hueDiscoverBridgeIps(), 60000).isEmpty()) << "without reportFailure: an empty list";
    }

    // A source that found something hides the other's failure.
    service->clearScripts();
    // The cloud list fails again, but the scan now has an interface and a bridge to find, so no
    // exception may come out despite reportFailure.
    service->script("GET", q("/discovery"), {.status = 500});
    zelvaneInstallInterfaceLister([] { return QList<HostInterface>{{q("wlan0"), {q("192.168.77.1")}}}; });
    FakeBridge bridge;
    EXPECT_TRUE(runTask(hueDiscoverBridgeIps({.reportFailure = true}), 60000).contains(bridge.host()));
}

} // namespace
