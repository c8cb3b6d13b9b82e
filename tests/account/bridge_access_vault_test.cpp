// The bridge access vault: its pure choices as tables, and runs against the
// fake service and two fake bridges on the test network.
#include "account/bridge_access_vault.h"
#include "account/device_link.h"
#include "base/problem_log.h"
#include "bridge/bridge_credentials.h"
#include "bridge/bridge_selection.h"
#include "bridge/hue_bridge_discovery_logic.h"
#include "diagnostics/notifications.h"
#include "fakes/fake_bridge.h"
#include "fakes/fake_service.h"
#include "fakes/test_pki.h"
#include "net/hue_http_client.h"
#include "store/credential_protection.h"
#include "store/preference_keys.h"
#include "store/preferences.h"
#include "support/manual_clock.h"
#include "support/zelvane_test.h"
#include "sync/bridge_access_queue.h"

#include <QFile>
#include <QSignalSpy>
#include <nlohmann/json.hpp>

using ordered_json = nlohmann::ordered_json;

namespace {

// Decodes as UTF-8 because the expected error texts hold accented letters and typographic
// apostrophes.
QString q(const char *text) { return QString::fromUtf8(text); }
QByteArray b(const char *text) { return QByteArray(text); }
// Gives the JSON library and the test messages a standard string, which both take directly.
std::string s(const QString &text) { return text.toStdString(); }

// Reading and uploading share this path, so the tests tell them apart by the HTTP method.
const QString kVaultPath = q("/api/hue/bridge_access.php");

// Fields other than these three keep their defaults. A custom name or light count found later on
// such a profile must therefore have come from the vault.
HuePrivateBridgeProfile profile(const char *id, const char *ip, const char *key)
{
    HuePrivateBridgeProfile p;
    p.id = q(id);
    p.ip = q(ip);
    p.applicationKey = q(key);
    return p;
}

// Keeps the list order, so one comparison checks both which profiles are present and how they are
// arranged.
QStringList ipsOf(const QList<HuePrivateBridgeProfile> &profiles)
{
    QStringList ips;
    for (const auto &p : profiles)
        ips << p.ip;
    return ips;
}

// Settles which key a device ends up with when it and the vault may each hold one. A local key
// still waiting for upload wins unless it is a relay key; otherwise a usable vault key wins, and
// an unusable one leaves the local key as it was.
TEST(BridgeAccessChoices, RestoredKey)
{
    // These two sit on either side of the upper length limit, as the 7 and 8 character keys do for
    // the lower one. The relay keys in the table have at least 8 characters, so it is their prefix
    // and not their length that rules them out.
    const QString k128 = QString(128, QLatin1Char('k'));
    const QString k129 = QString(129, QLatin1Char('k'));
    const struct {
        QString local;
        bool waiting;
        QString vault;
        QString expected;
    } cases[] = {
        {q("localKey1"), true, q("vaultKey1"), q("localKey1")},   // made here, not yet in the vault
        {q("localKey1"), false, q("vaultKey1"), q("vaultKey1")},
        {q(""), false, q("vaultKey1"), q("vaultKey1")},
        {q("remote_local"), true, q("vaultKey1"), q("vaultKey1")}, // a relay key never wins
        {q("localKey1"), false, q("remote_x"), q("localKey1")},
        {q(""), false, q("remote_xxxxxxxx"), q("")},
        {q("localKey1"), false, q("abcdefg"), q("localKey1")},    // 7 characters
        {q(""), false, q("abcdefgh"), q("abcdefgh")},             // 8
        {q(""), false, k128, k128},
        {q("localKey1"), false, k129, q("localKey1")},
        {q(""), false, k129, q("")},
        {q("localKey1"), false, q("vault key1"), q("localKey1")},
    };
    // The vault key is cut to 20 characters in the message, which keeps a failure in the 128 or
    // 129 character cases readable.
    for (const auto &c : cases)
        EXPECT_EQ(zelvaneRestoredApplicationKey(c.local, c.waiting, c.vault), c.expected)
            << s(c.local) << " waiting " << c.waiting << " vault " << s(c.vault.left(20));
}

// A profile is uploaded when the vault lacks it or when it is still waiting, provided it has an id
// and a local key that is neither blank nor a relay key.
TEST(BridgeAccessChoices, UploadList)
{
    const QList<HuePrivateBridgeProfile> profiles = {
        profile("001788fffe000001", "192.168.1.1", "k1"),     // the vault knows it
        profile("001788FFFE000002", "192.168.1.2", "k2"),     // unknown to the vault
        profile("001788fffe000003", "192.168.1.3", "k3"),     // known, but waiting
        profile("", "192.168.1.4", "k4"),                      // no id
        profile("001788fffe000005", "192.168.1.5", "remote_k5"),
        profile("001788fffe000006", "192.168.1.6", "  "),
    };
    // Written in upper case while the profile's id is in lower case: the match must ignore case.
    // This entry alone brings the third profile into the result, since the vault already lists it.
    const QStringList pending = {q("001788FFFE000003")};
    // The colons in the first id must not hide that it is the first profile's. The last entry is
    // not a bridge id and must match nothing.
    const QStringList vault = {q("00:17:88:ff:fe:00:00:01"), q("001788fffe000003"), q("zz")};
    EXPECT_EQ(ipsOf(zelvaneBridgeAccessProfilesToUpload(profiles, pending, vault)),
              (QStringList{q("192.168.1.2"), q("192.168.1.3")}));
    // With nothing waiting and an empty vault the first profile joins the other two, while the
    // last three stay out because of their own id or key.
    EXPECT_EQ(ipsOf(zelvaneBridgeAccessProfilesToUpload(profiles, {}, {})),
              (QStringList{q("192.168.1.1"), q("192.168.1.2"), q("192.168.1.3")}));
}

// Picks the bridge to use from the restored profiles. A stored id decides by itself; without one,
// the stored address must come with its matching key or a relay key; only a device with nothing
// stored falls back to the primary bridge and then to the first in the list.
TEST(BridgeAccessChoices, Selection)
{
    const QList<HuePrivateBridgeProfile> byId = {
        profile("001788fffe00000a", "192.168.1.10", "keyA"),
        profile("001788fffe00000b", "192.168.1.11", "keyB"),
    };
    const struct {
        const char *name;
        HueStoredBridge current;
        QString primary;
        // No value means that no profile is chosen. The last case shows how strict this is: its
        // address and key both fit the second profile, but its unknown id still prevents a choice.
        std::optional<QString> expected; // address of the choice
    } cases[] = {
        {"nothing stored: the primary", {}, q("001788FFFE00000B"), q("192.168.1.11")},
        {"nothing stored, no primary: the first", {}, q(""), q("192.168.1.10")},
        {"nothing stored, unknown primary: the first", {}, q("ffff"), q("192.168.1.10")},
        {"the current id", {.id = q("001788fffe00000a"), .address = q("192.168.1.10"), .key = q("keyA")}, q("001788fffe00000b"),
         q("192.168.1.10")},
        {"an id only", {.id = q("001788FFFE00000B")}, q(""), q("192.168.1.11")},
        {"no id, the address with its key", {.address = q("192.168.1.11"), .key = q("keyB")}, q("001788fffe00000a"),
         q("192.168.1.11")},
        {"no id, the address with another key", {.address = q("192.168.1.11"), .key = q("keyX")}, q("001788fffe00000a"),
         std::nullopt},
        {"no id, the address with a relay key", {.address = q("192.168.1.11"), .key = q("remote_x")}, q("001788fffe00000a"),
         q("192.168.1.11")},
        {"no id, an unknown address", {.address = q("192.168.1.99"), .key = q("keyX")}, q("001788fffe00000a"), std::nullopt},
        {"a key only", {.key = q("keyX")}, q("001788fffe00000a"), std::nullopt},
        {"an unknown id", {.id = q("001788fffe0000ff"), .address = q("192.168.1.11"), .key = q("keyB")}, q(""), std::nullopt},
    };
    for (const auto &c : cases) {
        const auto chosen = zelvaneRestoredBridgeSelection(byId, c.current, c.primary);
        // The two profiles have different addresses, so the address is enough to identify the
        // choice.
        EXPECT_EQ(chosen ? std::optional(chosen->ip) : std::nullopt, c.expected) << c.name;
    }
    // An empty list must give no choice, even though an empty selection otherwise falls back to
    // the first profile.
    EXPECT_EQ(zelvaneRestoredBridgeSelection({}, {}, q("")), std::nullopt);
}

// Decides whether the chosen bridge differs from the stored one. Surrounding spaces and the way an
// id is written do not count as a change, but a missing id does, even when key and address agree.
TEST(BridgeAccessChoices, SelectionChange)
{
    // The address is padded on purpose: spaces must be ignored on the profile's side as well as on
    // the stored side.
    const HuePrivateBridgeProfile chosen = profile("001788fffe00000a", " 192.168.1.10 ", "keyA");
    const struct {
        const char *key;
        const char *id;
        const char *address;
        bool changed;
    } cases[] = {
        {"keyA", "00:17:88:FF:FE:00:00:0A", "192.168.1.10", false},
        {" keyA ", "001788fffe00000a", " 192.168.1.10", false},
        {"keyB", "001788fffe00000a", "192.168.1.10", true},
        {"keyA", "001788fffe00000a", "192.168.1.11", true},
        {"keyA", "", "192.168.1.10", true},
        {"", "", "", true},
    };
    for (const auto &c : cases)
        EXPECT_EQ(zelvaneDidBridgeSelectionChange(q(c.key), q(c.id), q(c.address), chosen), c.changed)
            << c.key << " " << c.id << " " << c.address;
}

// An address from the vault must be a bare local host with an optional port. Schemes, paths and
// user parts are refused even around a private address, as are loopback, public addresses and
// ports outside 1 to 65535. Spaces are not trimmed here, unlike in the selection comparison, and a
// .local name needs something before the dot.
TEST(BridgeAccessChoices, VaultAddressesAreLanHostsOnly)
{
    const struct {
        const char *address;
        bool lan;
    } cases[] = {
        {"192.168.1.5", true},       {"192.168.1.5:8080", true}, {"10.0.0.7", true},    {"bridge.local", true},
        {"Hue-Bridge.LOCAL:80", true}, {"[fe80::1]:443", true},   {"fd12::5", true},     {"8.8.8.8", false},
        {"evil.example", false},     {"http://x", false},        {"1.2.3.4/x", false},  {"a@b", false},
        {"192.168.1.5/x", false},    {"user@192.168.1.5", false}, {"192.168.1.5:0", false}, {"192.168.1.5:99999", false},
        {"192.168.1.5 ", false},     {"bridge .local", false},   {"local", false},      {".local", false},
        {"[2001:db8::1]", false},    {"2001:4860::8888", false}, {"127.0.0.1", false},  {"192.168.1.5:", false},
        {"http://192.168.1.5", false},
    };
    for (const auto &c : cases)
        EXPECT_EQ(zelvaneIsLanBridgeAddress(q(c.address)), c.lan) << c.address;
}

// A linked device with the fake service as its account and two fake bridges.
class BridgeAccessVault : public ZelvaneTest {
protected:
    void SetUp() override
    {
        // The shared part is kept in prepare so that freshProgram can repeat it after a reset
        // without running the whole fixture setup again.
        ZelvaneTest::SetUp();
        prepare();
    }
    // The bridges' certificates come from the test CA.
    static void prepare()
    {
        // Time stands still until a test advances it, which the device link test relies on to get
        // past its polling delay.
        installManualClock();
        zelvaneInstallHttpClient(hueCreateHttpClient({TestPki::instance().ca()}));
        // Waited for here because the helpers below store credentials at once. A failed ASSERT in
        // a helper leaves only that helper; the calling test goes on.
        ASSERT_TRUE(runTask(zelvaneEnsureCredentialProtection()));
    }
    // A fresh program and store for one case of a table.
    void freshProgram(const char *name)
    {
        // The reset comes first, so that the store and key provider installed next belong to the
        // new program and not to the one being dropped.
        Program::reset();
        // The case name becomes part of the store's path, so names must differ within a table or
        // one case would read what another left behind.
        zelvaneOpenPreferences(prefsPath() + q(name));
        // Must be in place before prepare, which sets up the credential protection.
        zelvaneInstallCredentialKeyProvider(std::make_unique<MemoryCredentialKeyProvider>());
        prepare();
    }

    // The default token is the one the request header is compared with in the first vault test.
    static void signIn(const QString &token = q("account-token"))
    {
        ASSERT_TRUE(zelvaneSetCredential(zelvane_keys::kSyncToken, token));
    }
    // Builds a vault entry that is untidy on purpose: the id is in upper case, the custom name is
    // padded and the light count is text. Tests that expect "Salon" and the number 3 thereby check
    // that the import trims and converts.
    static ordered_json entry(const FakeBridge &bridge, const QString &key, bool ready = true)
    {
        return {{"id", s(bridge.bridgeId().toUpper())}, {"ip", s(bridge.host())},      {"application_key", s(key)},
                {"remote_ready", ready},              {"name", "Hue"},               {"model", "V2"},
                {"updated_at", "2026-12-01T10:00:00Z"}, {"custom_name", " Salon "},  {"light_count", "3"},
                {"enabled", true}};
    }
    // Sets up a vault with fixed contents: an upload is acknowledged but does not change what the
    // next read returns.
    void serveVault(FakeService &service, const ordered_json &bridges)
    {
        const ordered_json body = {{"bridges", bridges}};
        service.script("GET", kVaultPath, {.status = 200, .body = QByteArray::fromStdString(body.dump())});
        // The answer is worked out from each request: a body with two bridges gets a saved count
        // of 2, which confirms the full upload.
        service.route("PUT", kVaultPath, [](const FakeRequest &request) {
            const ordered_json sent = ordered_json::parse(request.body.toStdString());
            return FakeResponse{.status = 200, .body = QByteArray::fromStdString(ordered_json({{"saved", sent["bridges"].size()}}).dump())};
        });
    }
    // The id may be empty, which stands for a device that knows its bridge only by address and
    // key.
    static void makeCurrent(const QString &address, const QString &key, const QString &id)
    {
        ASSERT_TRUE(runTask(hueSaveBridgeCredentials(address, {.key = key, .bridgeId = id})));
    }
    // Replaces the whole saved list, so a caller must pass again each profile it wants to keep.
    static void storeProfiles(const QList<HuePrivateBridgeProfile> &profiles)
    {
        ordered_json list = ordered_json::array();
        for (const auto &p : profiles)
            list.push_back(p.toJson());
        ASSERT_TRUE(zelvaneSetCredential(kPrivateBridgeProfilesKey, QString::fromStdString(list.dump())));
    }
    // A value that is not stored reads as an empty string, so tests can compare without handling
    // optionals.
    static HueStoredBridge current()
    {
        return {.id = hueGetString(zelvane_keys::kBridgeId).value_or(QString()),
                .address = hueGetString(zelvane_keys::kBridgeIp).value_or(QString()),
                .key = hueGetString(zelvane_keys::kApplicationKey).value_or(QString())};
    }
    // Uses the same order as ipsOf, so the two results can be read as pairs.
    static QStringList keysOf(const QList<HuePrivateBridgeProfile> &profiles)
    {
        QStringList keys;
        for (const auto &p : profiles)
            keys << p.applicationKey;
        return keys;
    }
};

// A signed-in device with no bridge of its own must take over the usable vault entries, select the
// primary one and announce that once.
TEST_F(BridgeAccessVault, ASecondDeviceGetsTheAccountsBridges)
{
    ZELVANE_REQUIRE_TEST_NETWORK();
    FakeBridge first;
    FakeBridge second;
    const QString keyA = first.addUser();
    const QString keyB = second.addUser();
    FakeService service;
    service.useAsProgramService();
    // The last two entries each have a single flaw: one has a public address, the other gives its
    // readiness as the text "true" and not as a boolean. Both must be dropped.
    serveVault(service, ordered_json::array({
                            entry(first, keyA),
                            entry(second, keyB),
                            {{"id", "001788fffe0000ee"}, {"ip", "8.8.8.8"}, {"application_key", "publicKey1"}, {"remote_ready", true}},
                            {{"id", "001788fffe0000ef"}, {"ip", "192.168.77.9"}, {"application_key", "notReady1"}, {"remote_ready", "true"}},
                        }));
    signIn();
    // The account's synced list marks the second bridge as the primary one.
    zelvanePrefs().setString(zelvane_keys::kBridgeProfiles,
                             QString::fromStdString(ordered_json::array({{{"id", s(second.bridgeId())}, {"primary", true}}}).dump()));
    // Created after the setup, so it counts only the changes made by the sync runs.
    QSignalSpy notices(&zelvaneBridgeSelectionRevision(), &RevisionNotifier::changed);

    runTask(zelvaneSyncBridgeAccess(), 30000);

    EXPECT_EQ(zelvaneBridgeAccessError(), std::nullopt);
    const QList<HuePrivateBridgeProfile> saved = zelvaneLoadPrivateBridgeProfiles();
    EXPECT_EQ(ipsOf(saved), (QStringList{first.host(), second.host()})) << "only ready LAN entries";
    EXPECT_EQ(keysOf(saved), (QStringList{keyA, keyB}));
    EXPECT_EQ(saved[1].customName, q("Salon"));
    EXPECT_EQ(saved[1].lightCount, 3);
    const HueStoredBridge now = current();
    // Nothing was stored, so the synced primary mark decides. Without it the first bridge would
    // have been selected, as in the selection table.
    EXPECT_EQ(now.address, second.host());
    EXPECT_EQ(now.key, keyB);
    EXPECT_EQ(now.id, second.bridgeId().toUpper());
    EXPECT_EQ(zelvanePrefs().getString(zelvane_keys::kBridgeModel), q("V2"));
    // Address, key, id and model are all stored, yet listeners must hear of one change and not of
    // each write.
    EXPECT_EQ(notices.size(), 1) << "one selection notice";
    EXPECT_TRUE(service.requests("PUT", kVaultPath).isEmpty()) << "nothing the vault lacks";
    const auto gets = service.requests("GET", kVaultPath);
    // Stops here on a wrong count, since the next lines index into the list.
    ASSERT_EQ(gets.size(), 1);
    EXPECT_EQ(gets[0].header("Authorization"), b("Bearer account-token"));
    // A GET has no body, so it must not declare a content type.
    EXPECT_TRUE(gets[0].header("Content-Type").isEmpty());

    // A second run chooses the same bridge with the same key: no notice.
    runTask(zelvaneSyncBridgeAccess(), 30000);
    // The spy was not cleared, so an unchanged total means the second run added nothing.
    EXPECT_EQ(notices.size(), 1);
}

// The vault starts empty in each case, so the current bridge is uploaded and the answer to that
// upload decides the outcome. The id stops waiting only if the saved count is a number that covers
// what was sent and the stored key is still the one that was sent.
TEST_F(BridgeAccessVault, AWaitingKeyLeavesTheListOnlyWhenTheVaultConfirmsIt)
{
    ZELVANE_REQUIRE_TEST_NETWORK();
    FakeBridge bridge;
    const QString key = bridge.addUser();
    const QString id = bridge.bridgeId().toUpper();
    const struct {
        const char *name;
        // One of the handlers captures the bridge and its id by reference, so both are declared
        // before the table and outlive it.
        std::function<FakeResponse(const FakeRequest &)> put;
        bool stillWaiting;
        std::optional<QString> error;
    } cases[] = {
        {"confirmed", [](const FakeRequest &) { return FakeResponse{.body = R"({"saved":1})"}; }, false, std::nullopt},
        {"confirmed as text", [](const FakeRequest &) { return FakeResponse{.body = R"({"saved":"1"})"}; }, true,
         q("Le coffre n’a pas confirmé tous les accès envoyés.")},
        {"refused", [](const FakeRequest &) { return FakeResponse{.status = 500, .body = "{}"}; }, true,
         q("Enregistrement des accès non confirmé (HTTP 500). Réessaie la synchronisation.")},
        {"key changed during the upload",
         [&](const FakeRequest &) {
             // Changes the saved key while the upload is still being answered. The confirmation
             // then covers the old key only, so the bridge goes on waiting for the new one, and
             // this is not reported as an error.
             storeProfiles({profile(id.toUtf8().constData(), bridge.host().toUtf8().constData(), "newKey1234")});
             return FakeResponse{.body = R"({"saved":1})"};
         },
         true, std::nullopt},
    };
    for (const auto &c : cases) {
        freshProgram(c.name);
        FakeService service;
        service.useAsProgramService();
        // An empty list makes the bridge unknown to the vault, which is what leads to the upload.
        service.script("GET", kVaultPath, {.status = 200, .body = R"({"bridges":[]})"});
        service.route("PUT", kVaultPath, c.put);
        signIn();
        // Has to follow freshProgram, which replaces the store this writes to.
        makeCurrent(bridge.host(), key, id);

        runTask(zelvaneSyncBridgeAccess(), 30000);

        const auto puts = service.requests("PUT", kVaultPath);
        ASSERT_EQ(puts.size(), 1) << c.name;
        const ordered_json sent = ordered_json::parse(puts[0].body.toStdString());
        ASSERT_EQ(sent["bridges"].size(), 1u) << c.name;
        EXPECT_EQ(sent["bridges"][0]["application_key"], s(key)) << c.name;
        // The ordered JSON type keeps the order in which fields were written; a sorted one would
        // put "application_key" first.
        EXPECT_EQ(sent["bridges"][0].begin().key(), "id") << c.name;
        EXPECT_EQ(puts[0].header("Content-Type"), b("application/json")) << c.name;
        // The waiting list holds normalized ids, so the bridge's id is normalized before the
        // lookup.
        EXPECT_EQ(zelvanePendingBridgeAccessIds().contains(hueNormalizeBridgeIdentity(id)), c.stillWaiting) << c.name;
        EXPECT_EQ(zelvaneBridgeAccessError(), c.error) << c.name;
    }
}

// A saved profile without an id cannot be matched with a vault entry. It must survive the rewrite
// of the list unchanged and in its old position.
TEST_F(BridgeAccessVault, SavedBridgesWithoutAnIdStayInPlace)
{
    ZELVANE_REQUIRE_TEST_NETWORK();
    FakeBridge first;
    FakeBridge second;
    const QString keyA = first.addUser();
    const QString keyB = second.addUser();
    FakeService service;
    service.useAsProgramService();
    // The vault lists the bridges in the opposite order to the saved list, so the result shows
    // which order is kept: the saved one.
    serveVault(service, ordered_json::array({entry(second, keyB), entry(first, keyA)}));
    signIn();
    makeCurrent(first.host(), keyA, first.bridgeId().toUpper());
    const HuePrivateBridgeProfile idless = profile("", "192.168.77.99", "idlessKey1");
    // The temporary strings behind these pointers live until the end of the statement, and profile
    // copies the text before that.
    storeProfiles({profile(s(first.bridgeId()).c_str(), s(first.host()).c_str(), s(keyA).c_str()), idless,
                   profile(s(second.bridgeId()).c_str(), s(second.host()).c_str(), s(keyB).c_str())});

    runTask(zelvaneSyncBridgeAccess(), 30000);

    const QList<HuePrivateBridgeProfile> saved = zelvaneLoadPrivateBridgeProfiles();
    ASSERT_EQ(saved.size(), 3);
    EXPECT_EQ(ipsOf(saved), (QStringList{first.host(), q("192.168.77.99"), second.host()}));
    EXPECT_EQ(saved[1].applicationKey, q("idlessKey1"));
    EXPECT_EQ(saved[1].id, QString());
    // The stored profiles had no custom name, so this one shows that the entry after the profile
    // without an id was updated as well.
    EXPECT_EQ(saved[2].customName, q("Salon")) << "the others were rewritten from the vault";
}

// The device and the vault hold different keys for the same bridge, and the table covers all four
// combinations of working and refused. The local key gives way only when the bridge refuses it and
// accepts the vault's.
TEST_F(BridgeAccessVault, AWorkingLocalKeyIsNeverWrittenOver)
{
    ZELVANE_REQUIRE_TEST_NETWORK();
    const struct {
        const char *name;
        bool localWorks;
        bool vaultWorks;
        bool replaced;
    } cases[] = {
        {"both keys work", true, true, false},
        {"the local key is refused, the vault's works", false, true, true},
        {"both are refused", false, false, false},
        {"the local key works, the vault's is refused", true, false, false},
    };
    for (const auto &c : cases) {
        freshProgram(c.name);
        FakeBridge bridge;
        const QString localKey = q("localKey1234");
        const QString vaultKey = q("vaultKey5678");
        // A key that is not added here is one the bridge refuses.
        if (c.localWorks)
            bridge.addUser(localKey);
        if (c.vaultWorks)
            bridge.addUser(vaultKey);
        FakeService service;
        service.useAsProgramService();
        serveVault(service, ordered_json::array({entry(bridge, vaultKey)}));
        signIn();
        const QString id = bridge.bridgeId().toUpper();
        // The local key is put both in the saved list and in the current selection, because a
        // replacement has to reach both places.
        storeProfiles({profile(s(id).c_str(), s(bridge.host()).c_str(), s(localKey).c_str())});
        makeCurrent(bridge.host(), localKey, id);
        QSignalSpy notices(&zelvaneBridgeSelectionRevision(), &RevisionNotifier::changed);

        runTask(zelvaneSyncBridgeAccess(), 30000);

        const QString expected = c.replaced ? vaultKey : localKey;
        EXPECT_EQ(keysOf(zelvaneLoadPrivateBridgeProfiles()), QStringList{expected}) << c.name;
        EXPECT_EQ(current().key, expected) << c.name;
        // A notice belongs to a real change of key; the three cases that keep the local key must
        // stay silent.
        EXPECT_EQ(notices.size(), c.replaced ? 1 : 0) << c.name;
        // Even when both keys are refused, the run itself has succeeded and leaves no error text.
        EXPECT_EQ(zelvaneBridgeAccessError(), std::nullopt) << c.name;
    }
}

// A device already driving a bridge must not be moved to the account's primary one, even if it
// never stored the id of the bridge it drives.
TEST_F(BridgeAccessVault, ADeviceKeepsTheBridgeItDrives)
{
    ZELVANE_REQUIRE_TEST_NETWORK();
    FakeBridge driven;
    FakeBridge primary;
    const QString drivenKey = driven.addUser();
    const QString primaryKey = primary.addUser();
    const struct {
        const char *name;
        // The second key was never added to the driven bridge. Address and key then no longer fit
        // the vault's entry, and the device must still not fall back to the primary bridge.
        QString vaultKeyOfDriven;
    } cases[] = {
        {"the vault has the same key", drivenKey},
        {"the vault has another key", q("otherKey9999")},
    };
    for (const auto &c : cases) {
        freshProgram(c.name);
        FakeService service;
        service.useAsProgramService();
        // The primary bridge is also listed first, so a wrong fallback to either the primary or
        // the first entry would show up as a changed address.
        serveVault(service, ordered_json::array({entry(primary, primaryKey), entry(driven, c.vaultKeyOfDriven)}));
        signIn();
        zelvanePrefs().setString(zelvane_keys::kBridgeProfiles,
                                 QString::fromStdString(ordered_json::array({{{"id", s(primary.bridgeId())}, {"primary", true}}}).dump()));
        // Driven by address and key; its id was never stored.
        makeCurrent(driven.host(), drivenKey, QString());

        runTask(zelvaneSyncBridgeAccess(), 30000);

        const HueStoredBridge now = current();
        EXPECT_EQ(now.address, driven.host()) << c.name;
        EXPECT_EQ(now.key, drivenKey) << c.name;
        // The run may fill in the missing id or leave it empty; only the primary bridge's id would
        // be wrong here.
        EXPECT_NE(hueNormalizeBridgeIdentity(now.id), hueNormalizeBridgeIdentity(primary.bridgeId())) << c.name;
    }
}

// A call made while a sync is running must join that run and end with it, without starting a
// second one.
TEST_F(BridgeAccessVault, TwoCallersShareOneRun)
{
    ZELVANE_REQUIRE_TEST_NETWORK();
    FakeService service;
    service.useAsProgramService();
    // The held answer keeps the first run open for as long as the test needs to observe both
    // callers.
    service.script("GET", kVaultPath, {.status = 200, .body = R"({"bridges":[]})", .hang = true});
    signIn();
    bool firstDone = false;
    bool secondDone = false;
    // The flag is passed as a parameter because a coroutine keeps its parameters in its own frame,
    // while captures would live in the lambda object.
    auto call = [](bool *done) -> QCoro::Task<> {
        co_await zelvaneSyncBridgeAccess();
        *done = true;
    };
    // A QCoro task starts when it is called, so both callers are already inside the sync before
    // the test waits.
    QCoro::Task<> one = call(&firstDone);
    QCoro::Task<> two = call(&secondDone);
    ASSERT_TRUE(waitUntil([&] { return service.hangingCount() == 1; }));
    // Gives a second request the chance to go out, so that the single GET counted below means
    // something.
    processPendingEvents();
    EXPECT_FALSE(firstDone || secondDone);
    service.releaseHangs();
    ASSERT_TRUE(waitUntil([&] { return firstDone && secondDone; }));
    EXPECT_EQ(service.requests("GET", kVaultPath).size(), 1);
    runTask(std::move(one));
    runTask(std::move(two));
    // Once ended, the next call runs again.
    service.clearScripts();
    service.script("GET", kVaultPath, {.status = 200, .body = R"({"bridges":[]})"});
    runTask(zelvaneSyncBridgeAccess(), 30000);
    // One request from the shared run and one from this call: clearing the scripts does not clear
    // the request log.
    EXPECT_EQ(service.requests("GET", kVaultPath).size(), 2);
}

// Covers an error status, a body of the wrong shape and a dropped connection. After each, the
// selection, the saved profiles and the waiting list must be as they were before.
TEST_F(BridgeAccessVault, AVaultThatFailsKeepsEverything)
{
    ZELVANE_REQUIRE_TEST_NETWORK();
    FakeBridge bridge;
    const QString key = bridge.addUser();
    const QString id = bridge.bridgeId().toUpper();
    const struct {
        FakeResponse get;
        QString error;
    } cases[] = {
        {{.status = 500, .body = "{}"}, q("Coffre des accès indisponible (HTTP 500). La connexion locale est conservée.")},
        {{.status = 200, .body = R"({"bridges":{}})"}, q("Réponse du coffre invalide.")},
        {{.drop = true}, q("Synchronisation des accès non confirmée. La connexion locale est conservée.")},
    };
    // One service and one program serve all the cases, so damage done by one failure would carry
    // over into the next.
    FakeService service;
    service.useAsProgramService();
    signIn();
    makeCurrent(bridge.host(), key, id);
    // What any run records first, before it reads the vault.
    runTask(zelvaneMigrateCurrentBridgeToPrivateProfiles());
    for (const auto &c : cases) {
        service.clearScripts();
        service.script("GET", kVaultPath, c.get);
        // Taken just before the run, so each case is compared with its own starting point.
        const auto profilesBefore = zelvaneLoadPrivateBridgeProfiles();
        const QStringList pendingBefore = zelvanePendingBridgeAccessIds();

        runTask(zelvaneSyncBridgeAccess(), 30000);

        EXPECT_EQ(zelvaneBridgeAccessError(), c.error);
        EXPECT_EQ(current().key, key);
        EXPECT_EQ(current().address, bridge.host());
        EXPECT_EQ(zelvaneLoadPrivateBridgeProfiles(), profilesBefore);
        EXPECT_EQ(zelvanePendingBridgeAccessIds(), pendingBefore);
        // Without this, two empty lists would compare equal and the check above would prove
        // nothing.
        EXPECT_FALSE(pendingBefore.isEmpty()) << "the bridge still waits for its upload";
        // Nothing is uploaded when the vault could not be read, because what it lacks is then
        // unknown.
        EXPECT_TRUE(service.requests("PUT", kVaultPath).isEmpty());
    }
}

// Goes through linking, a vault run and a refused upload, then searches the store file and the
// collected messages for the secrets used on the way.
TEST_F(BridgeAccessVault, SecretsNeverAppearInClear)
{
    ZELVANE_REQUIRE_TEST_NETWORK();
    // The token, the poll secret and both bridge keys contain the same marker word, so one search
    // finds any of them.
    const QString token = q("tokSENTINEL0a1b2c3");
    const QString secret = q("pollSENTINEL4d5e6f");
    const QString bridgeKey = q("keySENTINEL7a8b9c0d");
    QStringList problems;
    // Installed before the first request, so that problems logged during linking are collected
    // too.
    zelvaneSetProblemSink([&problems](ProblemLevel, const QString &message) { problems << message; });

    FakeBridge bridge;
    bridge.addUser(bridgeKey);
    FakeService service;
    service.useAsProgramService();
    service.script("POST", q("/api/sync/device/start.php"),
                   {.body = QByteArray(R"({"code":"AB12","verification_url":"https://www.zelvane.com/l","poll_secret":")")
                            + secret.toUtf8() + "\"}"});
    // The grant carries only the token, which is why the account's name has to be asked for
    // separately.
    service.script("POST", q("/api/sync/device/poll.php"), {.body = QByteArray(R"({"access_token":")") + token.toUtf8() + "\"}"});
    service.script("GET", q("/api/sync/profile.php"), {.body = R"({"display_name":"Zoé Martin","email":"z@example.org"})"});
    serveVault(service, ordered_json::array({entry(bridge, bridgeKey)}));
    // Comes after the PUT route set by serveVault and takes precedence over it; the error required
    // near the end depends on this refusal.
    service.script("PUT", kVaultPath, {.status = 503, .body = "{}"});

    const DeviceLinkTicket ticket = runTask(zelvaneStartDeviceLink());
    EXPECT_EQ(ticket.pollSecret, secret);
    // The cast is valid because prepare installed a manual clock.
    ManualClock &clock = static_cast<ManualClock &>(zelvaneClock());
    std::optional<bool> linked;
    // The coroutine keeps its exception here, so the test can wait for either outcome and report
    // the message.
    std::optional<QString> failure;
    auto link = [&]() -> QCoro::Task<> {
        try {
            linked = co_await zelvanePollDeviceLink(ticket.pollSecret);
        } catch (const ZelvaneUserError &e) {
            failure = e.message();
        }
    };
    QCoro::Task<> running = link();
    // Polling waits on the manual clock, so the time is moved on only after the task has started
    // and is waiting.
    clock.advance(2000);
    // Waits for success or failure, so a failed link ends the wait at once and does not use up the
    // time limit.
    ASSERT_TRUE(waitUntil([&] { return linked.has_value() || failure.has_value(); }, 30000));
    runTask(std::move(running));
    // Checked before the result is read, because linked holds no value when the link failed.
    ASSERT_EQ(failure, std::nullopt);
    EXPECT_TRUE(*linked);
    EXPECT_EQ(zelvaneReadCredential(zelvane_keys::kSyncToken), token);
    EXPECT_EQ(zelvaneAccountFirstName(), q("Zoé")) << "asked for, the grant had no name";
    EXPECT_TRUE(zelvaneSyncRequestPollingStarted());
    EXPECT_EQ(current().key, bridgeKey) << "the vault ran: the account's bridge is this device's now";
    // The link's own vault run may still be ending (a busy machine): a
    // request made now would join it and not see the profile stored below.
    runTask(zelvaneSyncBridgeAccess(), 30000);
    // Upload something the vault lacks, refused: an error text exists.
    storeProfiles({zelvaneLoadPrivateBridgeProfiles().first(), profile("001788fffe0000aa", "192.168.77.98", "keySENTINELsecond")});
    // The second profile is new to the vault, so this run tries an upload, gets the 503 and leaves
    // an error text to search.
    runTask(zelvaneSyncBridgeAccess(), 30000);
    ASSERT_TRUE(zelvaneBridgeAccessError().has_value());

    // Pending writes must reach the disk first, or the file read next could be out of date.
    ASSERT_TRUE(runTask(zelvanePrefs().flush()));
    QFile file(zelvanePrefs().path());
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QByteArray onDisk = file.readAll();
    // Gathers logged problems, the sync error and the notifications, which are then searched
    // together.
    QStringList texts = problems;
    texts << *zelvaneBridgeAccessError();
    for (const HueNotificationItem &note : readHueNotifications())
        texts << note.message;
    for (const char *sentinel : {"SENTINEL"}) {
        EXPECT_FALSE(onDisk.contains(sentinel)) << "store file";
        for (const QString &text : texts)
            EXPECT_FALSE(text.contains(q(sentinel))) << s(text);
    }
    // The setting's name is stored readable. Finding it shows that the file really holds the
    // token's entry, so the missing marker is not just the result of reading an empty file.
    EXPECT_TRUE(onDisk.contains("zelvane_sync_token_v1"));
}

} // namespace
