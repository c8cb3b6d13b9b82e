/*
 * Checks how known bridges are kept: a private list with their keys, a synced list without them,
 * and the address, id and key of the active bridge. Tests fill the preferences directly or through
 * the program's calls and then read the result back. Remembering a bridge updates its private
 * profile, its synced entry and, for a new local key, the queue of pending access ids. Writing the
 * synced entry involves asking for the device name, and some tests use that wait to let another
 * writer or a bridge switch in. Ids are matched in a normalised form, upper case without colons,
 * whatever text is stored.
 */
#include "bridge/bridge_credentials.h"
#include "bridge/bridge_profiles.h"
#include "bridge/bridge_selection.h"
#include "store/credential_protection.h"
#include "net/hue_http_client.h"
#include "base/method_channel.h"
#include "store/preferences.h"
#include "support/manual_clock.h"
#include "support/zelvane_test.h"
#include "sync/bridge_access_queue.h"
#include "sync/sync_operation.h"
#include "sync/sync_schedule.h"

#include <QCoro/QCoroTimer>
#include <QVariantMap>

using ordered_json = nlohmann::ordered_json;

namespace {

// Reads the literal as UTF-8, so that the long dash in the device label arrives as one character.
QString q(const char *text) { return QString::fromUtf8(text); }

class BridgeProfiles : public ZelvaneTest {
protected:
    void SetUp() override
    {
        ZelvaneTest::SetUp();
        // Program time moves only when a test advances it, which gives lastSeenAt an exact value
        // and lets a test hold a key request open.
        installManualClock();
        // The device name comes from the native host, a little later.
        zelvaneSetMethodChannelTransport([](const QString &, const QString &method, const QVariant &) -> QCoro::Task<QVariant> {
            // This wait creates the gap that the interleaving tests need: a call asking for the
            // name is suspended here, and other code runs before it goes on.
            co_await QCoro::sleepFor(std::chrono::milliseconds(0)); // a later turn of the event loop
            if (method != q("getDeviceInfo"))
                throw MethodChannelException(q("NOT_IMPLEMENTED"), method);
            // The two values are joined into the label "BUREAU — Linux" that the synced entry
            // carries.
            co_return QVariantMap{{q("name"), q("BUREAU")}, {q("platform"), q("Linux")}};
        });
    }

    // Writes the preferences without a notice of the change. A test in which running calls must
    // learn of a switch has to call zelvaneNotifyBridgeSelectionChanged itself.
    static void setActive(const QString &ip, const QString &id)
    {
        zelvanePrefs().setString(q("zelvane_bridge_ip"), ip);
        zelvanePrefs().setString(q("zelvane_bridge_id"), id);
    }
    // Stores the text as it is, unsealed and unchecked, so that the reader can be given entries
    // that the program would not write itself.
    static void storePlainProfiles(const char *json) { zelvanePrefs().setString(kPrivateBridgeProfilesKey, q(json)); }
    // A list that was never written reads as empty. Text that is not JSON makes the parse throw
    // and fails the test.
    static ordered_json safeList()
    {
        return ordered_json::parse(zelvanePrefs().getString(kSafeBridgeProfilesKey).value_or(q("[]")).toStdString());
    }
};

TEST_F(BridgeProfiles, StoredEntriesAreReadByTheirRules)
{
    // With the active id empty, the first entry below can be recognised as the active bridge by
    // its address alone.
    setActive(q("192.168.1.20"), QString());
    storePlainProfiles(R"([
        {"id":" 001788fffe000001 ","ip":"192.168.1.20","application_key":" k1 ","light_count":7},
        {"id":"001788fffe000002","ip":"192.168.1.21","application_key":"k2","light_count":"abc","enabled":"true"},
        {"ip":"192.168.1.22","application_key":"k3","light_count":"5","enabled":true,"custom_name":" Salon "},
        {"ip":"192.168.1.23","application_key":"  "},
        {"id":"x","application_key":"k5"},
        "not an object", 42
    ])");
    const auto profiles = zelvaneLoadPrivateBridgeProfiles();
    // Three of seven elements remain, in their order. The blank key, the entry without an address,
    // the string and the number are dropped one by one, without spoiling the rest of the list.
    ASSERT_EQ(profiles.size(), 3);
    struct Expect {
        QString id, ip, key, displayName;
        // A number written as text is accepted, so "5" gives 5, while "abc" gives -1 for a count
        // that cannot be used.
        int lightCount;
        bool enabled;
    };
    const Expect expected[] = {
        {q("001788fffe000001"), q("192.168.1.20"), q("k1"), q("Hub Hue"), 7, true}, // no "enabled": the active bridge
        {q("001788fffe000002"), q("192.168.1.21"), q("k2"), q("Hub Hue"), -1, false}, // "true" is no boolean
        {QString(), q("192.168.1.22"), q("k3"), q("Salon"), 5, true},
    };
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(profiles[i].id, expected[i].id);
        EXPECT_EQ(profiles[i].ip, expected[i].ip);
        EXPECT_EQ(profiles[i].applicationKey, expected[i].key);
        EXPECT_EQ(profiles[i].displayName(), expected[i].displayName);
        EXPECT_EQ(profiles[i].lightCount, expected[i].lightCount) << i;
        EXPECT_EQ(profiles[i].enabled, expected[i].enabled) << i;
    }
    // Written back with the nine keys in their order.
    EXPECT_EQ(profiles[0].toJson().dump(),
              R"({"id":"001788fffe000001","ip":"192.168.1.20","application_key":"k1","name":"","model":"",)"
              R"("last_seen_at":"","custom_name":"","light_count":7,"enabled":true})");

    // Broken JSON and an object in place of the array both read as an empty list, with no
    // exception for the caller.
    for (const char *unreadable : {"{not json", R"({"ip":"192.168.1.20"})"}) {
        storePlainProfiles(unreadable);
        EXPECT_TRUE(zelvaneLoadPrivateBridgeProfiles().isEmpty()) << unreadable;
    }

    // A known id decides alone; without one the address does.
    storePlainProfiles(R"([{"id":"001788fffe000001","ip":"192.168.1.20","application_key":"k1"}])");
    // The address fits but the id does not, and the lookup finds nothing. Falling back to the
    // address would return the key of one bridge for another that now has its address.
    EXPECT_FALSE(zelvaneFindPrivateBridgeProfile({.bridgeId = q("001788fffe000009"), .ip = q("192.168.1.20")}));
    // Colons and letter case do not matter for an id, and the next check shows the same for blanks
    // around an address. A query with neither finds nothing.
    EXPECT_TRUE(zelvaneFindPrivateBridgeProfile({.bridgeId = q("00:17:88:FF:FE:00:00:01")}));
    EXPECT_TRUE(zelvaneFindPrivateBridgeProfile({.ip = q(" 192.168.1.20 ")}));
    EXPECT_FALSE(zelvaneFindPrivateBridgeProfile({}));
}

TEST_F(BridgeProfiles, RememberKeepsWhatIsNotGivenAndQueuesNewLocalKeys)
{
    setActive(q("192.168.1.20"), q("001788fffe000001"));
    runTask(zelvaneRememberPrivateBridgeProfile(q("local1"), q("001788fffe000001"), q("192.168.1.20"), q("BSB002"),
                                                {.name = q("Philips hue"), .customName = q("Salon"), .lightCount = -4}));
    // Names the same bridge with its id written differently and leaves the options out. It must
    // update the one profile and keep its name, custom name and count.
    runTask(zelvaneRememberPrivateBridgeProfile(q("local1"), q("00:17:88:FF:FE:00:00:01"), q("192.168.1.20"), std::nullopt));
    EXPECT_EQ(zelvanePendingBridgeAccessIds(), QStringList{q("001788FFFE000001")}) << "queued once";
    EXPECT_EQ(zelvaneFindPrivateBridgeProfile({.ip = q("192.168.1.20")})->id, q("00:17:88:FF:FE:00:00:01"))
        << "the id text last given is kept";

    // A relay-only key never replaces a local one, and is not queued.
    zelvanePrefs().remove(kPendingBridgeAccessKey);
    runTask(zelvaneRememberPrivateBridgeProfile(q("remote_abc"), q("001788fffe000001"), q("192.168.1.20"), std::nullopt));
    auto profile = *zelvaneFindPrivateBridgeProfile({.bridgeId = q("001788fffe000001")});
    EXPECT_EQ(profile.applicationKey, q("local1"));
    // The queue was emptied just before the call, so an id found here could only have come from
    // the relay key.
    EXPECT_TRUE(zelvanePendingBridgeAccessIds().isEmpty());
    EXPECT_EQ(profile.name, q("Philips hue"));
    EXPECT_EQ(profile.model, q("BSB002"));
    EXPECT_EQ(profile.customName, q("Salon"));
    // The private profile keeps the count as given. It becomes 0 only in the synced entry checked
    // further down.
    EXPECT_EQ(profile.lightCount, -4);
    EXPECT_TRUE(profile.enabled);
    EXPECT_EQ(profile.lastSeenAt, q("2026-12-16T12:00:00.000Z"));

    // An empty custom name clears it.
    runTask(zelvaneRememberPrivateBridgeProfile(q("local2"), q("001788fffe000001"), q("192.168.1.20"), std::nullopt,
                                                {.customName = QString(), .enabled = false}));
    // The profile held here is a copy taken before the last call, so it has to be read again.
    profile = *zelvaneFindPrivateBridgeProfile({.bridgeId = q("001788fffe000001")});
    // A custom name given as empty differs from one left out: the calls above that left it out
    // kept Salon.
    EXPECT_EQ(profile.customName, QString());
    EXPECT_EQ(profile.applicationKey, q("local2"));
    EXPECT_FALSE(profile.enabled);
    EXPECT_EQ(zelvanePendingBridgeAccessIds(), QStringList{q("001788FFFE000001")}) << "a new local key is queued";
    EXPECT_EQ(zelvaneLoadPrivateBridgeProfiles().size(), 1);

    // The synced entry: no key, the active bridge marked primary, a negative count written as 0.
    const ordered_json list = safeList();
    ASSERT_EQ(list.size(), 1u);
    EXPECT_EQ(list[0]["id"], "001788fffe000001");
    // The synced name is made from the model, BSB002 giving "Hub V2". The name reported for the
    // bridge, "Philips hue", stays in the private profile.
    EXPECT_EQ(list[0]["name"], "Hub V2");
    EXPECT_EQ(list[0]["model"], "V2");
    EXPECT_EQ(list[0]["connected"], true) << "disabled, but the active bridge";
    EXPECT_EQ(list[0]["primary"], true);
    EXPECT_EQ(list[0]["lights"], 0);
    EXPECT_EQ(list[0]["private_access_device"], "BUREAU — Linux");
    // The search covers the whole entry as text. Both keys begin with "local", so either would be
    // found under whatever member name it had been written.
    EXPECT_EQ(list[0].dump().find("local"), std::string::npos);
    // A lower bound, because the number of writes that ask for a sync is not what is tested here.
    EXPECT_GE(zelvaneSyncSchedule().requests, 1);

    runTask(zelvaneForgetPrivateBridgeProfile(profile));
    EXPECT_TRUE(zelvaneLoadPrivateBridgeProfiles().isEmpty());
    EXPECT_EQ(safeList().size(), 1u) << "the synced list is not touched";
}

TEST_F(BridgeProfiles, HiddenSyncedEntryIsNeverRewritten)
{
    setActive(q("192.168.1.20"), q("001788fffe000001"));
    // The id is in upper case while the calls below use lower case. The entry must still be
    // recognised as the same bridge, or a second, visible one would be added beside it.
    const QString hidden = q(R"([{"id":"001788FFFE000001","name":"Ancien","hidden":true,"lights":9}])");
    zelvanePrefs().setString(kSafeBridgeProfilesKey, hidden);
    runTask(zelvaneRememberPrivateBridgeProfile(q("k"), q("001788fffe000001"), q("192.168.1.20"), q("BSB002")));
    runTask(zelvaneUpdateSafeBridgeProfile({.lights = 3}));
    // Compared as text, so even the same content written back in another order would fail.
    EXPECT_EQ(zelvanePrefs().getString(kSafeBridgeProfilesKey), hidden);
}

// The request pipeline sends a key only to the bridge expected at a host:
// the saved bridges tell it theirs, after the active bridge.
TEST_F(BridgeProfiles, SavedBridgesTellThePipelineWhomToExpect)
{
    // The three profiles differ in what is known of them: an id written with colons, no id at all,
    // and an id that the active bridge contradicts later.
    runTask(zelvaneRememberPrivateBridgeProfile(q("ka"), q("00:17:88:ff:fe:00:00:0a"), q("192.168.1.30"), std::nullopt));
    runTask(zelvaneRememberPrivateBridgeProfile(q("kb"), std::nullopt, q("192.168.1.31"), std::nullopt));
    runTask(zelvaneRememberPrivateBridgeProfile(q("kc"), q("001788fffe00000c"), q("192.168.1.32"), std::nullopt));
    EXPECT_EQ(zelvaneExpectedBridgeId(q("192.168.1.30")), q("001788FFFE00000A"));
    EXPECT_FALSE(zelvaneExpectedBridgeId(q("192.168.1.31"))) << "a saved bridge whose id is unknown";
    EXPECT_FALSE(zelvaneExpectedBridgeId(q("192.168.1.99")));
    setActive(q("192.168.1.32"), q("001788fffe0000dd")); // another bridge now answers there
    // The saved profile still names 001788fffe00000c at this address. The active bridge is asked
    // first, so its id is the one returned.
    EXPECT_EQ(zelvaneExpectedBridgeId(q("192.168.1.32")), q("001788FFFE0000DD"));
}

// Two writers running at the same time: neither loses the other's change.
TEST_F(BridgeProfiles, ConcurrentWritersKeepBothUpdates)
{
    // Both calls are started before either is awaited, so they overlap. A writer that saved a list
    // it had read before its wait would erase the other's entry and leave one profile instead of
    // two.
    auto first = zelvaneRememberPrivateBridgeProfile(q("ka"), q("001788fffe00000a"), q("192.168.1.30"), q("BSB002"));
    auto second = zelvaneRememberPrivateBridgeProfile(q("kb"), q("001788fffe00000b"), q("192.168.1.31"), q("BSB003"));
    runTask(std::move(first));
    runTask(std::move(second));
    const auto profiles = zelvaneLoadPrivateBridgeProfiles();
    ASSERT_EQ(profiles.size(), 2);
    // The profiles stand in the order in which the calls were started, and the pending ids below
    // do too.
    EXPECT_EQ(profiles[0].applicationKey, q("ka"));
    EXPECT_EQ(profiles[1].applicationKey, q("kb"));
    EXPECT_EQ(safeList().size(), 2u);
    EXPECT_EQ(zelvanePendingBridgeAccessIds(), (QStringList{q("001788FFFE00000A"), q("001788FFFE00000B")}));
}

// The active bridge's synced entry is found whatever form its id was written in.
TEST_F(BridgeProfiles, ActiveEntryIsMatchedByNormalisedId)
{
    setActive(q("192.168.1.20"), q("001788FFFE123456"));
    zelvanePrefs().setString(q("zelvane_bridge_model"), q("V2"));
    zelvanePrefs().setString(kSafeBridgeProfilesKey,
                             q(R"([{"id":"00:17:88:ff:fe:12:34:56","name":"Salon","primary":false,"extra":1},)"
                               R"({"id":"001788fffe999999","primary":true}])"));
    // Only two counts are given. The one left out must not appear as 0, which would read as a
    // bridge without groups.
    runTask(zelvaneUpdateSafeBridgeProfile({.lights = 3, .scenes = 2}));
    const ordered_json list = safeList();
    ASSERT_EQ(list.size(), 2u) << "one bridge, one entry";
    // The id is rewritten in the active bridge's form, so the entry is changed in place and not
    // doubled.
    EXPECT_EQ(list[0]["id"], "001788FFFE123456");
    EXPECT_EQ(list[0]["name"], "Salon");
    EXPECT_EQ(list[0]["model"], "V2");
    EXPECT_EQ(list[0]["primary"], true);
    EXPECT_EQ(list[0]["lights"], 3);
    EXPECT_EQ(list[0]["scenes"], 2);
    EXPECT_FALSE(list[0].contains("groups"));
    // A member that this update does not set survives the rewrite.
    EXPECT_EQ(list[0]["extra"], 1);
    // The mark moves: the active entry gains it and the former holder loses it, so the list keeps
    // one primary bridge.
    EXPECT_EQ(list[1]["primary"], false);
}

TEST_F(BridgeProfiles, CountsOfABridgeLeftMeanwhileAreDropped)
{
    setActive(q("192.168.1.20"), q("001788FFFE123456"));
    // The call runs as far as its wait for the device name, so by the time the switch happens it
    // has begun for the first bridge.
    auto update = zelvaneUpdateSafeBridgeProfile({.lights = 3});
    // Another bridge becomes the active one while the device name is asked.
    setActive(q("192.168.1.21"), q("001788FFFE654321"));
    zelvaneNotifyBridgeSelectionChanged();
    runTask(std::move(update));
    // Neither bridge gets an entry. The 3 lights were counted for the first one and would be wrong
    // under the second.
    EXPECT_TRUE(safeList().empty());
}

TEST_F(BridgeProfiles, ScopesModelsAndHubOptions)
{
    struct Scope {
        const char *ip, *id, *scope;
    };
    // The id comes first, in normalised form. Without it the trimmed address is used with its dots
    // turned into underscores, and with neither a fixed name applies.
    const Scope scopes[] = {
        {"192.168.1.20", "00:17:88:ff:fe:12:34:56", "id_001788FFFE123456"},
        {" 192.168.1.20 ", "", "ip_192_168_1_20"},
        {"", "", "sans_bridge"},
    };
    for (const Scope &s : scopes) {
        setActive(q(s.ip), q(s.id));
        EXPECT_EQ(zelvaneCurrentBridgeStorageScope(), q(s.scope));
        HuePrivateBridgeProfile profile;
        // Trimmed here, while the preference keeps its blanks, so the second row tests trimming
        // for the active bridge alone.
        profile.ip = q(s.ip).trimmed();
        profile.id = q(s.id);
        // The last row has neither address nor id, and the fixed name is expected only of the
        // current scope, so no profile is asked there.
        if (!profile.ip.isEmpty()) {
            EXPECT_EQ(zelvaneBridgeProfileScope(profile), q(s.scope));
        }
    }

    EXPECT_EQ(zelvaneHubTypeLabel(q("BSB003")), q("Hub Pro"));
    EXPECT_EQ(zelvaneHubTypeLabel(q("bsb002")), q("Hub V2"));
    EXPECT_EQ(zelvaneHubTypeLabel(q("BSB001")), q("Hub V1"));
    EXPECT_EQ(zelvaneHubTypeLabel(std::nullopt), q("Hub Hue"));
    // The product name outweighs the model id: BSB002 alone would give V2, but "Hue Bridge Pro"
    // makes it PRO.
    EXPECT_EQ(zelvaneNormalizedHubModelFromConfig({{"modelid", "BSB002"}, {"productname", "Hue Bridge Pro"}}), q("PRO"));
    // A config without these members leaves the decision to the model passed along, here BSB001,
    // which gives V1.
    EXPECT_EQ(zelvaneNormalizedHubModelFromConfig(ordered_json::object(), q("BSB001")), q("V1"));

    storePlainProfiles(R"([{"ip":"192.168.1.20","application_key":"k","model":"BSB002"}])");
    zelvanePrefs().setString(kSafeBridgeProfilesKey, q(R"([{"model":"PRO","hidden":true},{"model":"V1"}])"));
    HueHubProOptions options = zelvaneHubProOptions();
    // The only PRO entry is hidden and does not count. The V2 hub is found through the private
    // profile's BSB002, and the visible V1 entry affects neither flag.
    EXPECT_FALSE(options.hasProHub);
    EXPECT_TRUE(options.hasV2Hub);
    EXPECT_EQ(options.v2MigrationBackupCount, 0);

    // The revision is shared by the whole program, so the test compares with the value found here
    // and not with a fixed number.
    const int before = zelvaneBridgeSelectionRevision().value();
    int heard = 0;
    QObject::connect(&zelvaneBridgeSelectionRevision(), &RevisionNotifier::changed, [&heard](int) { ++heard; });
    zelvaneNotifyBridgeSelectionChanged();
    EXPECT_EQ(zelvaneBridgeSelectionRevision().value(), before + 1);
    EXPECT_EQ(heard, 1);
}

// Both key providers below return this same key, so what was sealed under the first can still be
// opened once the second is installed.
const QByteArray kFixedKey(kCredentialKeyBytes, 'k');

// A key provider that answers only when the (manual) clock says so.
class SlowKeyProvider : public CredentialKeyProvider {
public:
    QCoro::Task<std::optional<QList<QByteArray>>> obtainKeys() override
    {
        // The test advances the clock by the same 1000; a smaller step would leave the save
        // waiting here.
        co_await zelvaneClock().sleepFor(1000);
        co_return QList<QByteArray>{kFixedKey};
    }
};

TEST_F(BridgeProfiles, SaveWritesAddressIdAndKeyTogetherOrNotAtAll)
{
    // The cast holds because SetUp installed a ManualClock before the test began.
    auto &clock = static_cast<ManualClock &>(zelvaneClock());
    zelvaneInstallCredentialKeyProvider(std::make_unique<MemoryCredentialKeyProvider>(kFixedKey));
    // Gives the cancelled save something to damage: a complete set of address, id and key that
    // must come through unchanged.
    ASSERT_TRUE(runTask(hueSaveBridgeCredentials(q("192.168.1.20"), {.key = q("oldKey"), .bridgeId = q("001788fffe000001")})));

    // Cancelled while the new key waits to be sealed: nothing changed.
    zelvaneInstallCredentialKeyProvider(std::make_unique<SlowKeyProvider>());
    SyncOperation operation(90000);
    auto save = operation.run<bool>([](SyncToken token) {
        // The token has to reach the save itself, since that is where the cancellation must be
        // noticed before anything is written.
        return hueSaveBridgeCredentials(q("192.168.1.99"), {.key = q("newKey"), .bridgeId = q("001788fffe000099")}, token);
    });
    // Cancelled first, then the clock moves. The provider still delivers its key, so a save that
    // ignored the token would go on and the checks below would find 192.168.1.99.
    operation.cancel();
    clock.advance(1000);
    EXPECT_THROW(runTask(std::move(save)), SyncOperationCancelled);
    // Lets leftover work of the cancelled save run before the checks, so that a late write would
    // be seen.
    processPendingEvents();
    // The address, its second copy, the id and the key are checked one by one, because a partial
    // write could pair the new address with the old key.
    EXPECT_EQ(hueGetString(q("zelvane_bridge_ip")), q("192.168.1.20"));
    EXPECT_EQ(hueGetString(q("bridge_ip")), q("192.168.1.20"));
    EXPECT_EQ(hueGetString(q("zelvane_bridge_id")), q("001788fffe000001"));
    EXPECT_EQ(hueGetString(q("zelvane_application_key")), q("oldKey"));

    // Not cancelled: all of it, legacy copies included; an address alone
    // leaves the id and key as they are.
    ASSERT_TRUE(runTask(hueSaveBridgeCredentials(q("192.168.1.99"), {.key = q("newKey"), .bridgeId = q("001788fffe000099")})));
    EXPECT_EQ(hueGetString(q("bridge_ip")), q("192.168.1.99"));
    EXPECT_EQ(hueGetString(q("hue_key")), q("newKey"));
    EXPECT_EQ(hueGetString(q("zelvane_bridge_id")), q("001788fffe000099"));
    // The options are left out here, which means keep and not clear.
    ASSERT_TRUE(runTask(hueSaveBridgeCredentials(q("192.168.1.100"))));
    EXPECT_EQ(hueGetString(q("zelvane_application_key")), q("newKey"));
    EXPECT_EQ(hueGetString(q("zelvane_bridge_id")), q("001788fffe000099"));
}

TEST_F(BridgeProfiles, SaveReportsAKeyThatCannotBeKept)
{
    // No key can be had to seal it: nothing is stored and the save says so.
    class NoKey : public CredentialKeyProvider {
        // Answers at once that there is no key, unlike SlowKeyProvider, which has one but delivers
        // it late.
        QCoro::Task<std::optional<QList<QByteArray>>> obtainKeys() override { co_return std::nullopt; }
    };
    zelvaneInstallCredentialKeyProvider(std::make_unique<NoKey>());
    // The failure comes back as false and not as an exception, so a caller has to look at the
    // result to learn that nothing was kept.
    EXPECT_FALSE(runTask(hueSaveBridgeCredentials(q("192.168.1.20"), {.key = q("k")})));
    EXPECT_FALSE(hueGetString(q("zelvane_application_key")));
    EXPECT_FALSE(hueGetString(q("zelvane_bridge_ip"))) << "the address does not go without its key";
}

} // namespace
