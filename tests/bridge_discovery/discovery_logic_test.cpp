/*
 * Fixes the rules by which bridge data is read, compared and merged, mostly as tables of input and
 * expected result. The first tests call plain functions that normalise ids and models, judge
 * addresses, and turn QR text, a bridge's public config or manual input into bridge records. The
 * CandidateSearch tests then run hueFindBridgeCandidates over scripted discovery and inspection
 * coroutines, so that order, merging and failure can be checked without a network. Normalised ids
 * tie the parts together: they decide whether two records mean one bridge and whether a reconnect
 * is allowed.
 */
#include "bridge/hue_bridge_discovery_logic.h"
#include "net/hue_bridge_discovery_io.h"
#include "support/zelvane_test.h"

#include <QHash>

using ordered_json = nlohmann::ordered_json;

namespace {

QString q(const char *text) { return QString::fromUtf8(text); }

TEST(BridgeIdentity, NormalisationAndSameBridge)
{
    // Separators are dropped and letters raised, but the length is not checked here: ten digits
    // pass as they are.
    EXPECT_EQ(hueNormalizeBridgeIdentity(q("ecb5fa-ffFE")), q("ECB5FAFFFE"));
    EXPECT_EQ(hueNormalizeBridgeIdentity(q("00:17:88:ff:fe:12:34:56")), q("001788FFFE123456"));
    // No character here is a hex digit, so nothing is left. Qt treats null and empty strings as
    // equal, so the test accepts either.
    EXPECT_EQ(hueNormalizeBridgeIdentity(q("ghijklmnopqrstuvwxyz")), QString());

    struct Case {
        const char *idA, *ipA, *idB, *ipB;
        bool same;
    };
    const Case cases[] = {
        {"001788FFFE123456", "10.0.0.2", "00:17:88:ff:fe:12:34:56", "", true}, // ids decide
        {"001788FFFE123456", "10.0.0.2", "001788FFFE000000", "10.0.0.2", false}, // known id: address ignored
        {"001788FFFE123456", "10.0.0.2", "", "10.0.0.2", true},                 // no id: addresses decide
        {"", "10.0.0.3", "xyz", "10.0.0.2", false},                             // id normalises to empty
        {"001788FFFE123456", "10.0.0.2", "", "", false},                        // nothing to compare
    };
    for (const Case &c : cases)
        EXPECT_EQ(hueSameBridge(q(c.idA), q(c.ipA), q(c.idB), q(c.ipB)), c.same) << c.idA << " " << c.idB << " " << c.ipB;
}

// Matching ignores case but not extra characters: "v2" is V2 while "v22" falls back to HUE.
// BSB002BETA maps to PRO although it begins with the V2 model number, so a plain prefix test on
// BSB002 would give the wrong answer.
TEST(BridgeIdentity, ModelTable)
{
    const QHash<QString, QString> cases = {
        {q("BSB003"), q("PRO")},       {q("Hue Bridge Pro"), q("PRO")}, {q("hub-pro"), q("PRO")},
        {q("BSB002BETA"), q("PRO")},   {q("pro"), q("PRO")},            {q("bsb002"), q("V2")},
        {q("Hue Bridge v2"), q("V2")}, {q("v2"), q("V2")},              {q("Hub V2"), q("V2")},
        {q("BSB001"), q("V1")},        {q("Hue Bridge V1"), q("V1")},   {q("V1"), q("V1")},
        {q(""), q("HUE")},             {q("BSB004"), q("HUE")},         {q("v22"), q("HUE")},
    };
    // QHash has no fixed order, so the failure text prints the key to tell which row broke.
    for (auto it = cases.begin(); it != cases.end(); ++it)
        EXPECT_EQ(hueBridgeNormalizedModel(it.key()), it.value()) << it.key().toStdString();
}

// Two functions answer what looks like the same question with different results, and the table
// records where they part. Merging them would either stop link-local bridges from being paired or
// bring their networks into the scan.
TEST(BridgeIdentity, PrivateAddressTestsDifferOnPurpose)
{
    struct Case {
        const char *text;
        bool logic; // pairing, inspection, manual input
        // An int rather than a bool to make room for the third state; true and false in the rows
        // become 1 and 0.
        int scan;   // subnet scan (-1: not asked, the scan only sees interface addresses)
    };
    const Case cases[] = {
        {"192.168.1.5", true, true},
        {" 192.168.1.5 ", true, -1},
        {"10.1.2.3", true, true},
        {"172.16.0.1", true, true},
        {"172.31.255.1", true, true},
        {"172.32.0.1", false, false},
        {"169.254.10.20", true, false}, // link-local: paired, never scanned
        {"192.168.1.256", false, true}, // the scan does not range-check the last parts
        {"192.168.1.5 x", false, false},
        {"8.8.8.8", false, false},
        {"192.168.1", false, false},
        {"bridge.local", false, false},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(hueIsPrivateIpv4(q(c.text)), c.logic) << c.text;
        if (c.scan >= 0) {
            EXPECT_EQ(hueIsScannablePrivateIpv4(q(c.text)), c.scan == 1) << c.text;
        }
    }
}

TEST(BridgeIdentity, QrExtraction)
{
    struct Case {
        const char *text;
        std::optional<const char *> address;
    };
    const Case cases[] = {
        {"HUE:192.168.1.20;", "192.168.1.20"},
        {"8.8.8.8 then 10.0.0.7", "10.0.0.7"},           // the first private one
        {"1192.168.1.20 192.168.1.21", "192.168.1.21"}, // glued to a digit: not an address
        {"ip=169.254.1.1", "169.254.1.1"},
        {"192.168.1.300", std::nullopt},
        {"no address here", std::nullopt},
    };
    for (const Case &c : cases) {
        const auto found = hueExtractIpv4FromQr(q(c.text));
        EXPECT_EQ(found, c.address ? std::optional<QString>(q(*c.address)) : std::nullopt) << c.text;
    }
}

// A config is accepted only with a private address, a JSON object, an id of 16 hex digits and a
// known bridge model. What passes is cleaned on the way: " Salon " loses its spaces, the id is
// raised to upper case and BSB002 becomes V2.
TEST(BridgeIdentity, PublicConfigMustLookLikeAHueBridge)
{
    const ordered_json good = {{"name", " Salon "}, {"bridgeid", "ecb5fafffe123456"}, {"modelid", "BSB002"}};
    const auto bridge = hueBridgeFromPublicConfig(q("192.168.1.5"), good);
    ASSERT_TRUE(bridge);
    EXPECT_EQ(*bridge, (HueDiscoveredBridge{q("192.168.1.5"), q("ECB5FAFFFE123456"), q("Salon"), q("V2"), true}));
    EXPECT_EQ(bridge->displayName(), q("Salon"));

    struct Case {
        const char *why;
        QString address;
        ordered_json config;
    };
    // Starting from a valid address, id and model, a row spoils one requirement, so a refusal
    // points to a single check.  The line break row matters because in Perl-style patterns $ also
    // matches just before a final line break.
    const Case refused[] = {
        {"public address", q("8.8.8.8"), good},
        {"not an object", q("192.168.1.5"), ordered_json::array()},
        {"15 digits", q("192.168.1.5"), {{"bridgeid", "ecb5fafffe12345"}, {"modelid", "BSB002"}}},
        {"17 digits", q("192.168.1.5"), {{"bridgeid", "ecb5fafffe1234567"}, {"modelid", "BSB002"}}},
        {"other model", q("192.168.1.5"), {{"bridgeid", "ecb5fafffe123456"}, {"modelid", "LCT001"}}},
        {"no model", q("192.168.1.5"), {{"bridgeid", "ecb5fafffe123456"}}},
        {"model with a final line break", q("192.168.1.5"), {{"bridgeid", "ecb5fafffe123456"}, {"modelid", "BSB002\n"}}},
    };
    for (const Case &c : refused)
        EXPECT_FALSE(hueBridgeFromPublicConfig(c.address, c.config)) << c.why;

    // The display name falls back in steps: the bridge's own name, then the model, then a fixed
    // text. Clearing the model on the same object reaches the last step.
    HueDiscoveredBridge unnamed{q("192.168.1.5"), std::nullopt, std::nullopt, q("PRO"), true};
    EXPECT_EQ(unnamed.displayName(), q("Philips Hue PRO"));
    unnamed.model.reset();
    EXPECT_EQ(unnamed.displayName(), q("Philips Hue Bridge"));
}

// Manual input is either one address or a JSON list of entries. Bridges built from it are marked
// unverified, since nobody has asked the host yet.
TEST(BridgeIdentity, ManualInput)
{
    EXPECT_EQ(hueParseManualDiscovery(q(" 192.168.1.5 ")),
              (QList<HueDiscoveredBridge>{{q("192.168.1.5"), std::nullopt, std::nullopt, std::nullopt, false}}));

    const auto list = hueParseManualDiscovery(q(R"([{"internalipaddress":"192.168.1.5","id":"abc"},)"
                                                R"({"internalipaddress":"8.8.8.8"},"junk",)"
                                                R"({"internalipaddress":"192.168.1.6"},)"
                                                R"({"internalipaddress":"192.168.1.5","id":"def"}])"));
    // A later entry for the same address replaces the earlier one in place.
    EXPECT_EQ(list, (QList<HueDiscoveredBridge>{{q("192.168.1.5"), q("def"), std::nullopt, std::nullopt, false},
                                                {q("192.168.1.6"), std::nullopt, std::nullopt, std::nullopt, false}}));

    // A try block rather than EXPECT_THROW, because the message is checked as well.
    try {
        hueParseManualDiscovery(q(R"({"internalipaddress":"192.168.1.5"})"));
        FAIL() << "an object is not a list";
    } catch (const HueFormatException &e) {
        EXPECT_EQ(e.message(), q("Liste Hue attendue"));
    }
    EXPECT_THROW(hueParseManualDiscovery(q("bridge please")), HueFormatException);
}

// Reconnecting needs a verified bridge, a known id and a match between the two ids after
// normalising. An equal address is no substitute: with an empty known id the answer is no.
TEST(BridgeIdentity, ReconnectRules)
{
    const HueDiscoveredBridge verified{q("10.0.0.2"), q("001788FFFE123456"), std::nullopt, q("V2"), true};
    EXPECT_TRUE(hueCanReconnectDiscoveredBridge(verified, q("00:17:88:ff:fe:12:34:56")));
    EXPECT_FALSE(hueCanReconnectDiscoveredBridge(verified, QString()));
    EXPECT_FALSE(hueCanReconnectDiscoveredBridge(verified, q("001788FFFE000000")));
    HueDiscoveredBridge unverified = verified;
    unverified.verified = false;
    EXPECT_FALSE(hueCanReconnectDiscoveredBridge(unverified, q("001788FFFE123456")));

    EXPECT_EQ(zelvaneBridgeReconnectCandidates(q(" 10.0.0.2 "), {q("10.0.0.3"), q(""), q("10.0.0.2 "), q("10.0.0.3")}),
              (QStringList{q("10.0.0.2"), q("10.0.0.3")}));
    EXPECT_EQ(zelvaneBridgeReconnectCandidates(std::nullopt, {q(" 10.0.0.4")}), QStringList{q("10.0.0.4")});
}

// Candidate search over scripted discovery and inspection.
class CandidateSearch : public ZelvaneTest {};

QCoro::Task<QStringList> discovered(QStringList list) { co_return list; }
// The co_return after the throw is never reached, but it makes this function a coroutine. Without
// it the exception would leave the call itself instead of being kept in the task until someone
// awaits it.
QCoro::Task<QStringList> failingDiscovery() { throw HueDiscoveryException(q("découverte en panne")); co_return {}; }

TEST_F(CandidateSearch, OneCandidatePerBridgeLaterInspectionWins)
{
    QStringList inspected;
    // Inspection is recorded on entry, before the answer is known, so the list shows refused
    // addresses too.
    HueInspectOperation inspect = [&inspected](QString address) -> QCoro::Task<std::optional<HueDiscoveredBridge>> {
        inspected.append(address);
        if (address == q("192.168.1.9"))
            co_return std::nullopt; // not a bridge
        // The same bridge answers at .5 (discovered) and .7 (known).
        const QString id = address == q("192.168.1.6") ? q("001788fffe000006") : q("001788fffe000005");
        co_return HueDiscoveredBridge{address, id.toUpper(), std::nullopt, q("V2"), true};
    };
    const auto found = runTask(hueFindBridgeCandidates(
        [] { return discovered({q("192.168.1.5"), q("8.8.8.8"), q("192.168.1.6")}); }, inspect,
        {q("192.168.1.7"), q("192.168.1.5")}, {q("192.168.1.9")}));
    EXPECT_EQ(inspected, (QStringList{q("192.168.1.5"), q("192.168.1.6"), q("192.168.1.9"), q("192.168.1.7")}));
    // .5 creates the entry for id ...05, .6 the one for ...06, .9 yields nothing, and .7 reports
    // ...05 again, so two candidates remain.
    ASSERT_EQ(found.size(), 2);
    EXPECT_EQ(found[0].ip, q("192.168.1.7")); // replaced in the first one's position
    EXPECT_EQ(found[1].ip, q("192.168.1.6"));
}

// The discovery exception is held back while the known address is still inspected. With none it
// comes out unchanged; with any the bridge found at .7 takes its place.
TEST_F(CandidateSearch, DiscoveryFailureSurfacesOnlyWhenNothingWasFound)
{
    HueInspectOperation none = [](QString) -> QCoro::Task<std::optional<HueDiscoveredBridge>> { co_return std::nullopt; };
    // Answers without an id, so this also shows that a bridge lacking one still becomes a
    // candidate.
    HueInspectOperation any = [](QString address) -> QCoro::Task<std::optional<HueDiscoveredBridge>> {
        co_return HueDiscoveredBridge{address, std::nullopt, std::nullopt, std::nullopt, true};
    };
    try {
        runTask(hueFindBridgeCandidates(failingDiscovery, none, {q("192.168.1.7")}, {}));
        FAIL() << "the discovery failure must surface";
    } catch (const HueDiscoveryException &e) {
        EXPECT_EQ(e.message(), q("découverte en panne"));
    }
    const auto found = runTask(hueFindBridgeCandidates(failingDiscovery, any, {q("192.168.1.7")}, {}));
    ASSERT_EQ(found.size(), 1);
    EXPECT_EQ(found[0].ip, q("192.168.1.7"));
}

} // namespace
