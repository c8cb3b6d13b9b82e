// Two hosts answering with one bridge id: the one that proved the id over TLS
// stays the candidate.
#include "bridge/hue_bridge_discovery_logic.h"
#include "bridge/hue_bridge_setup_transport.h"
#include "base/problem_log.h"
#include "fakes/fake_bridge.h"
#include "net/hue_http_client.h"
#include "store/preferences.h"
#include "support/zelvane_test.h"

#include <QCryptographicHash>

namespace {

QString q(const char *text) { return QString::fromUtf8(text); }

using Proof = BridgeCertificateProof;

// The list is taken by value so that the coroutine frame owns its own copy. A reference to the
// temporary {first, second} could dangle once the task outlives the call that made it.
QCoro::Task<QStringList> listed(QStringList addresses) { co_return addresses; }

// Takes the recorded problems and keeps just their text. The tests rely on the taking to empty the
// record, so that a second call returns what was logged since the first.
QStringList journalLines()
{
    QStringList lines;
    for (const RecordedProblem &problem : zelvaneTakeUnsunkProblems())
        lines.append(problem.message);
    return lines;
}

class CandidateProof : public ZelvaneTest {};

// Both addresses report the same id, so the search has to merge them into one candidate, and the
// table says which of the two survives. The ranking it fixes is unverified, then pinned, then
// hueRoots; the later host wins on a tie or a better proof and loses on a weaker one.
TEST_F(CandidateProof, BetterProvenHostKeepsTheBridgeId)
{
    const QString first = q("192.168.1.5");
    const QString second = q("192.168.1.7");
    struct Case {
        Proof earlier, later;
        bool laterKept;
    };
    const Case cases[] = {
        {Proof::hueRoots, Proof::unverified, false}, {Proof::pinned, Proof::unverified, false},
        {Proof::hueRoots, Proof::pinned, false},     {Proof::unverified, Proof::hueRoots, true},
        {Proof::unverified, Proof::pinned, true},    {Proof::pinned, Proof::hueRoots, true},
        {Proof::unverified, Proof::unverified, true}, // nothing to choose by: the later one, as before
        {Proof::hueRoots, Proof::hueRoots, true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << int(c.earlier) << " then " << int(c.later));
        // Drops whatever the previous case logged; without this the count of one journal line
        // below would include old entries.
        journalLines();
        // The lambda is a coroutine that reads first and c through its captures, so it must
        // outlive the tasks it returns. Here runTask finishes them within the same pass of the
        // loop.
        HueInspectOperation inspect = [&](QString address) -> QCoro::Task<std::optional<HueDiscoveredBridge>> {
            HueDiscoveredBridge bridge{address, q("001788FFFE000005"), std::nullopt, q("V2"), true};
            // The proof depends on the address alone: .5 gets the earlier one and .7 the later
            // one, matching the order in which discovery lists them.
            bridge.proof = address == first ? c.earlier : c.later;
            co_return bridge;
        };
        const auto found = runTask(hueFindBridgeCandidates([&] { return listed({first, second}); }, inspect, {}, {}));
        // An ASSERT, because the next lines index found[0] and must not run on an empty list.
        ASSERT_EQ(found.size(), 1);
        EXPECT_EQ(found[0].ip, c.laterKept ? second : first);
        // The proof has to travel with the address it belongs to: for hueRoots then pinned, .5
        // stays and still carries hueRoots.
        EXPECT_EQ(found[0].proof, c.laterKept ? c.later : c.earlier);

        // One line is expected in the tie cases too, so two hosts claiming one id leave a trace
        // whichever of them is kept.
        const QStringList journal = journalLines();
        ASSERT_EQ(journal.size(), 1);
        EXPECT_TRUE(journal[0].contains(first) && journal[0].contains(second)) << journal[0].toStdString();
        EXPECT_TRUE(journal[0].contains(q("001788FFFE000005")));
    }
}

// Runs the real inspection against fake bridges, with an HTTP client whose only given root is the
// test CA.
class InspectedProof : public ZelvaneTest {
protected:
    void SetUp() override
    {
        ZelvaneTest::SetUp();
        // The test CA stands in for the Hue roots.
        zelvaneInstallHttpClient(hueCreateHttpClient({TestPki::instance().ca()}));
    }
    // SHA-256 of the bridge's certificate as lower-case hex, the form in which the tests store a
    // pin.
    static QString digestOf(const FakeBridge &bridge)
    {
        return QString::fromLatin1(bridge.certificate().digest(QCryptographicHash::Sha256).toHex());
    }
};

TEST_F(InspectedProof, InspectionTellsWhatTheCertificateProves)
{
    ZELVANE_REQUIRE_TEST_NETWORK();
    struct Case {
        const char *name;
        FakeBridge::Options options;
        bool pinStored;
        bool claimsAnotherId; // its config names a bridge its certificate does not
        Proof proof;
    };
    // The first two rows use the same bridge options and differ only in the id the config claims:
    // a certificate from a root proves nothing about a bridge it does not name.
    const Case cases[] = {
        {"certificate from the roots naming the id", {}, false, false, Proof::hueRoots},
        {"certificate from the roots naming another id", {}, false, true, Proof::unverified},
        {"self-signed, pinned for the id", {.selfSigned = true}, true, false, Proof::pinned},
        {"self-signed, no pin", {.selfSigned = true}, false, false, Proof::unverified},
        {"plain HTTP", {.tls = false}, false, false, Proof::unverified},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // Pins live in the preferences, so one left by an earlier row would turn a later
        // self-signed bridge into a pinned one.
        zelvanePrefs().remove(kBridgeTlsPinsKey);
        FakeBridge bridge(c.options);
        // The pin is a JSON object from upper-case bridge id to digest. It can be written only
        // once the bridge exists, since the digest comes from its certificate, and must be there
        // before the inspection reads it.
        if (c.pinStored)
            zelvanePrefs().setString(kBridgeTlsPinsKey,
                                     QStringLiteral(R"({"%1":"%2"})").arg(bridge.bridgeId().toUpper(), digestOf(bridge)));
        if (c.claimsAnotherId)
            bridge.config()["bridgeid"] = "001788FFFE0000AA";
        const auto found = runTask(zelvaneInspectLocalBridge(bridge.host()));
        ASSERT_TRUE(found);
        EXPECT_EQ(found->proof, c.proof);
        // The pinned row stored the key itself, so its absence can be checked in the other rows
        // only.
        if (!c.pinStored)
            EXPECT_FALSE(zelvanePrefs().getString(kBridgeTlsPinsKey)) << "an inspection pins nothing";
    }
}

// The end-to-end counterpart of the table above: the proofs come from real inspections of two
// hosts that share an id. The genuine one is listed first, so a plain rule that the later answer
// wins would pick the look-alike.
TEST_F(InspectedProof, LookAlikeInspectedLaterDoesNotReplaceTheBridge)
{
    ZELVANE_REQUIRE_TEST_NETWORK();
    const QString id = q("001788fffe00c0de");
    FakeBridge genuine(FakeBridge::Options{.bridgeId = id});
    FakeBridge lookalike(FakeBridge::Options{.bridgeId = id, .selfSigned = true});
    const QStringList addresses{genuine.host(), lookalike.host()};
    // Not a coroutine itself: it moves the address into the inspection and hands its task back, so
    // no lambda state is needed after the call.
    HueInspectOperation inspect = [](QString address) { return zelvaneInspectLocalBridge(std::move(address)); };

    const auto found = runTask(hueFindBridgeCandidates([&] { return listed(addresses); }, inspect, {}, {}));
    ASSERT_EQ(found.size(), 1);
    EXPECT_EQ(found[0].ip, genuine.host());
    EXPECT_EQ(found[0].proof, Proof::hueRoots);
    const QStringList journal = journalLines();
    ASSERT_EQ(journal.size(), 1);
    EXPECT_TRUE(journal[0].contains(genuine.host()) && journal[0].contains(lookalike.host())) << journal[0].toStdString();
}

} // namespace
