// Migration backups against fake bridges (a V2 and a Pro) and a fake
// account: what a backup holds and where it is kept, what a restore writes,
// and what it never loses or writes.
#include "bridge/bridge_profiles.h"
#include "diagnostics/notifications.h"
#include "fakes/fake_bridge.h"
#include "fakes/fake_service.h"
#include "magic_zone/magic_zone_controller.h"
#include "migration/bridge_migration.h"
#include "net/hue_http_client.h"
#include "net/service_client.h"
#include "pimp/pimp_colors.h"
#include "store/credential_protection.h"
#include "store/preference_keys.h"
#include "store/preferences.h"
#include "support/account_fixture.h"
#include "support/manual_clock.h"
#include "support/zelvane_test.h"

#include "base/program.h"
#include "sync/preference_sync.h"

#include <map>

using ordered_json = nlohmann::ordered_json;
using namespace bridge_migration;

namespace {

// Decodes the literal as UTF-8, so accented names such as "Étage" reach the program as the
// characters a bridge would send; reading them as Latin-1 would break the name matches tested
// below.
QString q(const char *text) { return QString::fromUtf8(text); }
std::string s(const QString &text) { return text.toStdString(); }
const QString kPrefsPath = q("/api/sync/preferences.php");
// The storage keys are spelt out as literals here. If the program stored one of these values under
// another name, the tests that seed or read it would fail instead of following the change.
const QString kAuto = q("zelvane_auto_settings_v2");
const QString kAmbiances = q("zelvane_custom_ambiances_v1");
const QString kHybrids = q("zelvane_hybrid_ambies_v1");
const QString kPimpPresets = q("zelvane_pimp_presets_v1");
const QString kDisco = q("zelvane_disco_favorites_v1");
const QString kHueOneColor = q("zelvane_magic_hue_one_color_v1");
const QString kHueOneSpeed = q("zelvane_magic_hue_one_speed_v1");

// An absent preference becomes JSON null, so a comparison with an expected document fails with a
// readable difference instead of throwing. Text that is not JSON does throw. Members keep their
// stored order, which makes comparisons through dump() sensitive to order as well as content.
ordered_json parse(const std::optional<QString> &text)
{
    return text ? ordered_json::parse(text->toStdString()) : ordered_json();
}

// The values the store holds, by key, as text; without what the bridge
// client keeps of the route that answered.
std::map<std::string, std::string> storeSnapshot()
{
    std::map<std::string, std::string> values;
    for (const QString &key : zelvanePrefs().keys()) {
        // A restore that fails may still have talked to the bridge first. These two entries can
        // change through that contact alone, which would make a before/after comparison fail
        // although the restore wrote nothing.
        if (key == q("zelvane_bridge_https_v1") || key == q("zelvane_bridge_root_verified_v1"))
            continue;
        const PrefValue value = zelvanePrefs().get(key);
        // The entry is created before the type is looked at. A value of none of the four types
        // below therefore still appears under its key, with empty text: adding or removing it
        // shows in a comparison, a change inside it does not.
        std::string &text = values[key.toStdString()];
        // Doubles are written with 17 significant digits, enough to tell any two different values
        // apart, so a tiny change of a stored number is not rounded away.
        if (auto t = std::get_if<QString>(&value))
            text = t->toStdString();
        else if (auto i = std::get_if<int64_t>(&value))
            text = std::to_string(*i);
        else if (auto d = std::get_if<double>(&value))
            text = QString::number(*d, 'g', 17).toStdString();
        else if (auto b = std::get_if<bool>(&value))
            text = *b ? "true" : "false";
    }
    return values;
}

// Fixture for backups and restores against fake bridges. It gives the tests an HTTP client that
// accepts the fake bridges' certificates, a clock they can set by hand, saved profiles made by
// remember(), and backup records made by backupWith() without running a real backup first.
class BridgeMigrationTest : public ZelvaneTest {
protected:
    void SetUp() override
    {
        ZelvaneTest::SetUp();
        // The fake bridges' certificates are signed by the test CA, so the client has to be given
        // that CA as its root; the base set-up runs first and this client is installed on top of
        // it.
        zelvaneInstallHttpClient(hueCreateHttpClient({TestPki::instance().ca()}));
        zelvanePrefs().setString(kZelvaneServiceBaseKey, q("https://192.168.77.9"));
        // Backups are stamped with the wall time and sorted by it. Tests that check the stamp or
        // the order move this clock themselves.
        clock = &installManualClock();
    }

    // The saved profile of `bridge`, with a key it accepts.
    static HuePrivateBridgeProfile remember(FakeBridge &bridge, const char *model, const char *customName = "")
    {
        // The key is registered on the fake before the profile is saved, so requests made with the
        // profile's key are accepted by that bridge.
        const QString key = bridge.addUser();
        const QString id = bridge.bridgeId().toUpper();
        runTask(zelvaneRememberPrivateBridgeProfile(key, id, bridge.host(), q(model),
                                                    {.customName = q(customName)}));
        // The profile is read back from the store by its id. Tests therefore pass on what the
        // program really saved, not the arguments given above.
        return *zelvaneFindPrivateBridgeProfile({.bridgeId = id});
    }

    // A backup record as the list keeps it, with the fields of `fields`.
    static HueBridgeMigrationBackup backupWith(const ordered_json &fields)
    {
        // A complete V2 record with the identifying fields and no settings. Its source id belongs
        // to none of the fake bridges by design of the tests: a restore gets its target from the
        // profile passed to it, not from this record.
        ordered_json backup = {{"id", "bridge_migration_001788FFFE000A01"},
                               {"version", 1},
                               {"source_bridge_id", "001788FFFE000A01"},
                               {"source_scope", "id_001788FFFE000A01"},
                               {"source_name", "Hub V2"},
                               {"source_model", "V2"},
                               {"created_at", "2026-12-01T10:00:00.000Z"}};
        // A field already present is replaced in its place and a new one is appended. A test can
        // so override "source_model" alone, or add "auto_settings", and keep the rest of the
        // record valid.
        for (auto it = fields.begin(); it != fields.end(); ++it)
            backup[it.key()] = it.value();
        return backup;
    }

    ManualClock *clock = nullptr;
};

// Builds one timer slot whose member names begin with `prefix`: "autoOn" gives "autoOnEnabled",
// "autoOnLightTargets" and so on. The time is a member that a restore has no reason to touch, so
// its survival shows that the slot is edited and not rebuilt.
ordered_json timer(const char *prefix, ordered_json lights, ordered_json groups, bool enabled, bool all = false)
{
    const std::string p(prefix);
    return {{p + "Enabled", enabled}, {p + "AllTargets", all}, {p + "LightTargets", lights},
            {p + "GroupTargets", groups}, {p + "Time", "07:30"}};
}

// ---- Restore -------------------------------------------------------------------------

TEST_F(BridgeMigrationTest, RestoreRetargetsAutomationsByNameOnThePro)
{
    ZELVANE_REQUIRE_TEST_NETWORK();
    FakeBridge pro({.modelId = q("BSB003")});
    // The bridge spells one lamp in lower case and the other with a capital, unlike the backup in
    // the first row. The written document then shows whose spelling was taken.
    pro.addLight(q("1"), {{"name", "salon"}});
    pro.addLight(q("2"), {{"name", "Cuisine"}});
    pro.addGroup(q("1"), q("Étage"), {q("1")});
    const HuePrivateBridgeProfile target = remember(pro, "PRO");

    // In the first row "Salon " and "SALON" both match the bridge's "salon", which is written
    // once. A slot that loses its last target is switched off, unless it addresses all targets. In
    // the last row two presence rules and one call alert are enabled, which gives 3 automations;
    // "Bureau" and "Rez" do not exist on the Pro, which leaves one rule and the alert without
    // targets and gives 2 disabled.
    const struct Row {
        const char *name;
        ordered_json document;
        ordered_json written; // the document the device holds afterwards
        // `automations` counts what was enabled in the backup, and `disabled` those of them that
        // the restore had to switch off. A slot that was already off adds to neither, even when it
        // loses a target.
        int automations, disabled;
        QStringList missing;
    } rows[] = {
        {"a name matches without case and blanks, in the bridge's spelling, once",
         {{"autoOnTimers", {timer("autoOn", {"Salon ", "SALON", "cuisine"}, {" étage"}, true)}}},
         {{"autoOnTimers", {timer("autoOn", {"salon", "Cuisine"}, {"Étage"}, true)}},
          {"callAlertLightTargets", ordered_json::array()}, {"callAlertGroupTargets", ordered_json::array()}},
         1, 0, {}},
        {"two slots naming the same missing lamp are both off; only the enabled one counts",
         {{"autoOffTimers", {timer("autoOff", {"Garage"}, ordered_json::array(), true),
                             timer("autoOff", {"Garage", "salon"}, ordered_json::array(), false)}}},
         {{"autoOffTimers", {timer("autoOff", ordered_json::array(), ordered_json::array(), false),
                             timer("autoOff", {"salon"}, ordered_json::array(), false)}},
          {"callAlertLightTargets", ordered_json::array()}, {"callAlertGroupTargets", ordered_json::array()}},
         1, 1, {q("Garage")}},
        {"all targets keeps the slot on, the missing name is still listed",
         {{"wakeTimers", {timer("wake", {"Chambre"}, ordered_json::array(), true, true)}}},
         {{"wakeTimers", {timer("wake", ordered_json::array(), ordered_json::array(), true, true)}},
          {"callAlertLightTargets", ordered_json::array()}, {"callAlertGroupTargets", ordered_json::array()}},
         1, 0, {q("Chambre")}},
        {"a slot without targets gains empty lists and stays as it was; other members stay",
         {{"selectedIndex", 2}, {"autoOnTimers", {{{"autoOnEnabled", true}}, "not an object"}}},
         {{"selectedIndex", 2},
          {"autoOnTimers", {{{"autoOnEnabled", true}, {"autoOnLightTargets", ordered_json::array()},
                             {"autoOnGroupTargets", ordered_json::array()}}, "not an object"}},
          {"callAlertLightTargets", ordered_json::array()}, {"callAlertGroupTargets", ordered_json::array()}},
         1, 0, {}},
        {"presence rules and call alerts lose missing targets",
         {{"presenceSettings", {{"arriveOn", {{"enabled", true}, {"lightTargets", {"Bureau"}}}},
                                {"arriveOff", {{"enabled", true}, {"groupTargets", {"étage"}}}}}},
          {"callAlertWhatsappEnabled", true}, {"callAlertGroupTargets", {"Rez"}}},
         {{"presenceSettings", {{"arriveOn", {{"enabled", false}, {"lightTargets", ordered_json::array()},
                                              {"groupTargets", ordered_json::array()}}},
                                {"arriveOff", {{"enabled", true}, {"groupTargets", {"Étage"}},
                                               {"lightTargets", ordered_json::array()}}}}},
          {"callAlertWhatsappEnabled", false}, {"callAlertGroupTargets", ordered_json::array()},
          {"callAlertLightTargets", ordered_json::array()}, {"callAlertPhoneEnabled", false}},
         3, 2, {q("Bureau"), q("Rez")}},
    };
    // The rows share one store, so each restore meets the automations of the row before. The
    // expected documents hold no trace of them: the automation document is replaced as a whole,
    // not joined.
    for (const Row &row : rows) {
        SCOPED_TRACE(row.name);
        // Automations travel in the backup as serialised text inside a JSON string, not as a
        // nested object, hence the dump().
        const HueBridgeMigrationBackup backup = backupWith({{"auto_settings", row.document.dump()}});
        const HueBridgeMigrationRestoreResult result = runTask(zelvaneRestoreBridgeMigrationBackup(backup, target));
        // Reading and dumping again evens out whitespace but keeps the member order. Target lists
        // a slot lacked must be appended after its existing members, and edited ones must stay
        // where they were.
        EXPECT_EQ(parse(zelvanePrefs().getString(kAuto)).dump(), row.written.dump());
        EXPECT_EQ(result.automations, row.automations);
        EXPECT_EQ(result.disabledAutomations, row.disabled);
        // Missing names keep the backup's spelling and appear once, as with "Garage", which two
        // slots name.
        EXPECT_EQ(result.missingTargets, row.missing);
    }
}

// A document the backup does not carry must not wipe the device's own. The four documents are
// seeded first, then restored from backups that hold no content for them.
TEST_F(BridgeMigrationTest, RestoreLeavesTheDevicesValuesWhereTheBackupHasNone)
{
    ZELVANE_REQUIRE_TEST_NETWORK();
    FakeBridge pro({.modelId = q("BSB003")});
    const HuePrivateBridgeProfile target = remember(pro, "PRO");
    zelvanePrefs().setString(kAuto, q(R"({"autoOnTimers":[]})"));
    zelvanePrefs().setString(kPimpPresets, q(R"([{"name":"Néon"}])"));
    zelvanePrefs().setString(kDisco, q(R"([{"name":"Club"}])"));
    zelvanePrefs().setString(kHueNotificationsKey, q("[]"));
    const auto before = storeSnapshot();
    for (const ordered_json &none : {ordered_json(), ordered_json("")}) {
        SCOPED_TRACE(none.dump());
        const HueBridgeMigrationBackup backup = backupWith({{"auto_settings", none}, {"notifications", none},
                                                           {"pimp_presets", none}, {"disco_favorites", none}});
        const HueBridgeMigrationRestoreResult result = runTask(zelvaneRestoreBridgeMigrationBackup(backup, target));
        // A default result means zero counts and no missing names: nothing was taken from the
        // backup, so nothing may be reported as restored.
        EXPECT_EQ(result, HueBridgeMigrationRestoreResult{});
        // The comparison is limited to these four keys because a restore may still write the
        // documents kept by bridge, even when the backup has no list for them. Comparing the whole
        // store would fail for that reason.
        for (const QString &key : {kAuto, kPimpPresets, kDisco, kHueNotificationsKey})
            EXPECT_EQ(s(zelvanePrefs().getString(key).value_or(QString())), before.at(s(key))) << s(key);
        // The copy of replaced values is made when something gets replaced. Here nothing was, so
        // no copy may appear.
        EXPECT_FALSE(zelvanePrefs().contains(kBridgeMigrationPreviousKey));
    }
}

// The restore needs the Pro's lamp and group names to retarget automations. It must have both
// lists before its first write, because a failure after that would leave the device half restored.
TEST_F(BridgeMigrationTest, AnUnreachableOrRefusingProWritesNothing)
{
    ZELVANE_REQUIRE_TEST_NETWORK();
    FakeBridge pro({.modelId = q("BSB003")});
    pro.addLight(q("1"), {{"name", "Salon"}});
    const HuePrivateBridgeProfile target = remember(pro, "PRO");
    zelvanePrefs().setString(kAuto, q(R"({"autoOnTimers":[]})"));
    // The backup carries a by-bridge list, automations, a colour and an effect number. Whichever
    // of them were written too early, the snapshot comparison below would show it.
    const HueBridgeMigrationBackup backup =
        backupWith({{"custom_ambiances", {{{"name", "Aube"}}}},
                    {"auto_settings", ordered_json{{"autoOnTimers", {timer("autoOn", {"Salon"}, {}, true)}}}.dump()},
                    {"pimp_on_color", 4278190335}, {"magic_hue_one_color", 0.25}});
    // The colour in use is watched beside the store, since a restore also applies the new colour
    // to the running program.
    const QColor colourBefore = huePimpOnColor();

    // The first two cases count as a bridge that does not answer, an HTTP error included. The
    // other two answer with status 200 but without a list: a v1 bridge reports errors in an array
    // under status 200, so the status alone proves nothing. Failing a single path also covers the
    // case where one list arrives and the other does not.
    const struct {
        const char *name;
        const char *path;
        FakeResponse answer;
        const char *reason;
    } cases[] = {
        {"stopped", "/*", {.drop = true}, "le Hub Pro ne répond pas."},
        {"HTTP error on the groups", "groups", {.status = 503, .body = "busy"}, "le Hub Pro ne répond pas."},
        {"v1 error list", "lights",
         {.status = 200, .body = R"([{"error":{"type":1,"address":"/lights","description":"unauthorized user"}}])"},
         "le Hub Pro n’a pas donné la liste"},
        {"not an object", "groups", {.status = 200, .body = "42"}, "le Hub Pro n’a pas donné la liste"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        // Scripts stay on the fake until removed. Without this, the answer of an earlier case
        // could still apply and hide what the current one tests.
        pro.clearScripts();
        const QString path = q(c.path) == q("/*") ? q(c.path) : q("/api/") + target.applicationKey + q("/") + q(c.path);
        pro.script("*", path, c.answer);
        const auto before = storeSnapshot();
        try {
            runTask(zelvaneRestoreBridgeMigrationBackup(backup, target));
            // A restore that returns normally is a failure too; without this line the case would
            // pass with no exception at all.
            ADD_FAILURE() << "the restore went on";
        } catch (const ZelvaneUserError &error) {
            EXPECT_TRUE(error.message().startsWith(q(c.reason))) << s(error.message());
            EXPECT_FALSE(error.message().contains(target.applicationKey));
        }
        // Equal snapshots rule out added, changed and removed entries alike, including the copy of
        // replaced values that a restore keeps aside.
        EXPECT_EQ(storeSnapshot(), before);
        EXPECT_EQ(huePimpOnColor(), colourBefore);
    }
}

// An automation text has to parse to a JSON object before it may replace the device's. Anything
// else is skipped without an error, and the rest of the restore goes on.
TEST_F(BridgeMigrationTest, AnAutomationTextThatIsNoObjectIsNotWritten)
{
    ZELVANE_REQUIRE_TEST_NETWORK();
    FakeBridge pro({.modelId = q("BSB003")});
    const HuePrivateBridgeProfile target = remember(pro, "PRO");
    const QString document = q(R"({"autoOnTimers":[{"autoOnEnabled":true}]})");
    zelvanePrefs().setString(kAuto, document);
    // The first text is not JSON at all. The other three parse correctly, as an array, a number
    // and a string, so a check that merely catches parse errors would let them through.
    for (const char *text : {"x", "[1]", "7", "\"texte\""}) {
        SCOPED_TRACE(text);
        const HueBridgeMigrationRestoreResult result =
            runTask(zelvaneRestoreBridgeMigrationBackup(backupWith({{"auto_settings", text}}), target));
        // The stored text itself is compared, not its parsed form: the document must not even be
        // rewritten in another layout.
        EXPECT_EQ(zelvanePrefs().getString(kAuto), document);
        EXPECT_EQ(result.automations, 0);
        EXPECT_EQ(result.disabledAutomations, 0);
        EXPECT_TRUE(result.missingTargets.isEmpty());
    }
}

// Lists are joined by name, with the device's entries first and its version kept when both have
// one. Automations and single values are replaced instead, after the old ones are put aside. The
// last step repeats the restore, which must find nothing left to add.
TEST_F(BridgeMigrationTest, RestoreJoinsWhatTheDeviceHasWithTheBackupAndTwoRestoresEqualOne)
{
    ZELVANE_REQUIRE_TEST_NETWORK();
    FakeBridge pro({.modelId = q("BSB003")});
    pro.addLight(q("1"), {{"name", "Salon"}});
    const HuePrivateBridgeProfile target = remember(pro, "PRO");
    const std::string scope = s(zelvaneBridgeProfileScope(target));

    // Made on the Pro since the backup, and another hub's lists.
    ordered_json ambiances = {{"version", 2},
                              {"by_bridge", {{scope, {{{"name", "Pro soir"}, {"colors", {1}}}}},
                                             {"id_AAAA", {{{"name", "Ailleurs"}}}}}}};
    zelvanePrefs().setString(kAmbiances, q(ambiances.dump().c_str()));
    // The hybrids document knows another hub but not this Pro, so the restore has to add the Pro's
    // scope beside the existing one. The ambiances above cover the other case, a scope that
    // already has a list.
    zelvanePrefs().setString(kHybrids, q(R"({"version":1,"by_bridge":{"id_AAAA":[{"name":"H"}]}})"));
    zelvanePrefs().setString(kPimpPresets, q(R"([{"name":"Néon","on":1}])"));
    // The 7 is an entry without a name. It is in the backup's favourites as well, and must come
    // out once and not be dropped for its odd shape.
    zelvanePrefs().setString(kDisco, q(R"([{"name":"Club"},7])"));
    const HueNotificationItem recent{q("Pro ajouté"), q("success"), *ZelvaneDateTime::parseIso(q("2026-12-10 09:00")), {}};
    const HueNotificationItem old{q("Sauvegarde faite"), q("info"), *ZelvaneDateTime::parseIso(q("2026-12-01 10:00")), {}};
    // The device holds the newer notification and the backup the older one. The joined history is
    // expected newest first.
    zelvanePrefs().setString(kHueNotificationsKey, hueEncodeNotificationArray({recent}));
    zelvanePrefs().setString(kAuto, q(R"({"autoOnTimers":[]})"));
    zelvanePrefs().setInt(zelvane_keys::kPimpOnColor, 0xFF112233);
    zelvanePrefs().setDouble(kHueOneColor, 0.5);

    // Both sides have "Pro soir" and "Néon" with different contents, so the result shows which
    // side wins. The speed has no value on the device yet, and the colour "nan" is unusable.
    const HueBridgeMigrationBackup backup = backupWith({
        {"custom_ambiances", {{{"name", "V2 matin"}}, {{"name", "Pro soir"}, {"colors", {2}}}}},
        {"hybrid_ambies", {{{"name", "Duo"}}}},
        {"auto_settings", R"({"autoOnTimers":[{"autoOnEnabled":true,"autoOnLightTargets":["salon"]}]})"},
        {"notifications", s(hueEncodeNotificationArray({old}))},
        {"pimp_presets", R"([{"name":"Néon","on":9},{"name":"Lagon"}])"},
        {"disco_favorites", R"([7,{"name":"Boum"}])"},
        {"pimp_on_color", 4278255360},
        {"magic_hue_one_color", "nan"},
        {"magic_hue_one_speed", 0.75},
    });
    // Read before the restore, because the value in the running effect need not be the 0.5 written
    // straight into the store above.
    const double effectColour = zelvaneMagicZone().hueOneColor();
    const HueBridgeMigrationRestoreResult result = runTask(zelvaneRestoreBridgeMigrationBackup(backup, target));
    // The counts are those of the backup's entries, not of the entries added: "Pro soir" and
    // "Néon" are counted although the device kept its own. This is also why a second restore can
    // return an equal result.
    EXPECT_EQ(result.ambiances, 2);
    EXPECT_EQ(result.pimpPresets, 2);
    EXPECT_EQ(result.discoFavorites, 2);
    EXPECT_EQ(result.automations, 1);

    const ordered_json storedAmbiances = parse(zelvanePrefs().getString(kAmbiances));
    EXPECT_EQ(storedAmbiances["by_bridge"][scope].dump(),
              R"([{"name":"Pro soir","colors":[1]},{"name":"V2 matin"}])") << "the Pro's own entry wins";
    EXPECT_EQ(storedAmbiances["by_bridge"]["id_AAAA"].dump(), R"([{"name":"Ailleurs"}])");
    EXPECT_EQ(storedAmbiances["version"], 2);
    // The other hub's list stays first and untouched, and the Pro's scope is appended after it.
    EXPECT_EQ(parse(zelvanePrefs().getString(kHybrids))["by_bridge"].dump(),
              ordered_json({{"id_AAAA", {{{"name", "H"}}}}, {scope, {{{"name", "Duo"}}}}}).dump());
    EXPECT_EQ(zelvanePrefs().getString(kPimpPresets), q(R"([{"name":"Néon","on":1},{"name":"Lagon"}])"));
    EXPECT_EQ(zelvanePrefs().getString(kDisco), q(R"([{"name":"Club"},7,{"name":"Boum"}])"));
    const QList<HueNotificationItem> history = hueDecodeNotificationArray(zelvanePrefs().getString(kHueNotificationsKey));
    ASSERT_EQ(history.size(), 2);
    EXPECT_EQ(history[0].message, recent.message);
    EXPECT_EQ(history[1].message, old.message);
    // The slot named "salon" in the backup; the Pro's spelling is written.
    EXPECT_EQ(parse(zelvanePrefs().getString(kAuto))["autoOnTimers"][0]["autoOnLightTargets"].dump(), R"(["Salon"])");

    // The ON colour and the Lux One speed replace the device's; "nan" is no colour.
    EXPECT_EQ(zelvanePrefs().getInt(zelvane_keys::kPimpOnColor), 4278255360);
    // 4278255360 is 0xFF00FF00, opaque green. It is checked in the store and in the colour in use,
    // since writing the preference alone would leave the running program on the old one.
    EXPECT_EQ(huePimpOnColor().rgba(), 0xFF00FF00u);
    EXPECT_EQ(zelvanePrefs().getDouble(kHueOneColor), 0.5);
    EXPECT_EQ(zelvanePrefs().getDouble(kHueOneSpeed), 0.75);
    EXPECT_DOUBLE_EQ(zelvaneMagicZone().hueOneColor(), effectColour) << "the effect keeps its colour";
    EXPECT_DOUBLE_EQ(zelvaneMagicZone().hueOneSpeed(), 0.75);

    // What was replaced is kept on this device, unsynced.
    EXPECT_FALSE(zelvaneSyncedPreferenceKeys().contains(kBridgeMigrationPreviousKey));
    // The copy uses the field names of a backup and holds the device's values from before the
    // restore. A value the device did not have is kept as null. The colour is in it although "nan"
    // replaced nothing.
    const ordered_json previous = parse(zelvanePrefs().getString(kBridgeMigrationPreviousKey));
    EXPECT_EQ(previous["auto_settings"], R"({"autoOnTimers":[]})");
    EXPECT_EQ(previous["pimp_on_color"], 0xFF112233);
    EXPECT_EQ(previous["magic_hue_one_color"], 0.5);
    EXPECT_TRUE(previous["magic_hue_one_speed"].is_null());

    const auto once = storeSnapshot();
    EXPECT_EQ(runTask(zelvaneRestoreBridgeMigrationBackup(backup, target)), result);
    // The snapshot includes the copy of replaced values. A second restore must leave that alone
    // too: taking a new copy now would store the restored values over the device's original ones,
    // and these would be lost.
    EXPECT_EQ(storeSnapshot(), once) << "a second restore changes nothing";
}

// Effect numbers are accepted when they are finite. They are given as texts here because JSON has
// no number notation for "nan" or infinity.
TEST_F(BridgeMigrationTest, NumbersThatAreNotFiniteAreSkipped)
{
    ZELVANE_REQUIRE_TEST_NETWORK();
    FakeBridge pro({.modelId = q("BSB003")});
    const HuePrivateBridgeProfile target = remember(pro, "PRO");
    zelvanePrefs().setDouble(kHueOneColor, 0.5);
    zelvanePrefs().setDouble(kHueOneSpeed, 0.25);
    // Even an empty backup makes the restore write the documents kept by bridge. Doing that once
    // beforehand leaves the loop below with a store in which any difference comes from the two
    // numbers.
    runTask(zelvaneRestoreBridgeMigrationBackup(backupWith({}), target)); // the by-bridge documents
    const auto before = storeSnapshot();
    // "1e999" looks like an ordinary number but exceeds the range of a double, so a check of the
    // spelling would miss it; the converted value has to be tested.
    for (const char *text : {"nan", "NaN", "inf", "-inf", "1e999"}) {
        SCOPED_TRACE(text);
        runTask(zelvaneRestoreBridgeMigrationBackup(
            backupWith({{"magic_hue_one_color", text}, {"magic_hue_one_speed", text}}), target));
        EXPECT_EQ(storeSnapshot(), before) << "nothing replaced, nothing kept aside";
    }
}

// An earlier form of the ambiances is a bare array that names no bridge. When a restore turns it
// into the form kept by bridge, the old list must go to the active bridge and not to the target,
// or the target would gain ambiances of another hub.
TEST_F(BridgeMigrationTest, AnOlderSingleListStaysTheActiveBridgesList)
{
    ZELVANE_REQUIRE_TEST_NETWORK();
    FakeBridge pro({.modelId = q("BSB003")});
    const HuePrivateBridgeProfile target = remember(pro, "PRO");
    // The active bridge differs from the target, and its id is stored in lower case. The scope
    // expected below has the id in capitals, so the id is normalised on the way.
    zelvanePrefs().setString(q("zelvane_bridge_id"), q("001788fffe00aaaa"));
    zelvanePrefs().setString(kAmbiances, q(R"([{"name":"Ancienne"}])"));
    runTask(zelvaneRestoreBridgeMigrationBackup(backupWith({{"custom_ambiances", {{{"name", "V2"}}}}}), target));
    const ordered_json stored = parse(zelvanePrefs().getString(kAmbiances));
    EXPECT_EQ(stored["by_bridge"]["id_001788FFFE00AAAA"].dump(), R"([{"name":"Ancienne"}])");
    EXPECT_EQ(stored["by_bridge"][s(zelvaneBridgeProfileScope(target))].dump(), R"([{"name":"V2"}])");
}

// ---- Create --------------------------------------------------------------------------

TEST_F(BridgeMigrationTest, BackupHoldsTheSourcesSettingsAndNamesInKeyOrder)
{
    ZELVANE_REQUIRE_TEST_NETWORK();
    FakeBridge v2;
    // Names are trimmed and blank ones dropped: these two lamps give the single entry "Salon" in
    // "light_names".
    v2.addLight(q("1"), {{"name", " Salon "}});
    v2.addLight(q("2"), {{"name", "  "}});
    v2.addGroup(q("1"), q("Étage"), {q("1")});
    // The custom name given here is what "source_name" must hold.
    const HuePrivateBridgeProfile source = remember(v2, "V2", "Maison");
    const std::string scope = s(zelvaneBridgeProfileScope(source));
    zelvanePrefs().setString(kAmbiances,
                             q(ordered_json{{"version", 2}, {"by_bridge", {{scope, {{{"name", "Aube"}}}}}}}.dump().c_str()));
    zelvanePrefs().setString(kAuto, q(R"({"autoOnTimers":[]})"));
    zelvanePrefs().setInt(zelvane_keys::kPimpOnColor, 0xFF00F5F5);
    zelvanePrefs().setDouble(kHueOneSpeed, 0.4);
    // The stamp comes from the wall clock; fixing it makes the whole record predictable,
    // "created_at" included.
    clock->setWallMicros(1796032800123456LL);

    const HueBridgeMigrationBackup backup = runTask(zelvaneCreateBridgeMigrationBackup(source));
    const std::string id = s(source.normalizedId());
    // Settings the device does not have are recorded as null, so that a restore can tell them from
    // real values. The lists kept by bridge become an empty array instead, as "hybrid_ambies"
    // shows. Colours and effect values stay numbers, while the documents stay text.
    const ordered_json expected = {
        {"id", "bridge_migration_" + id}, {"version", 1}, {"source_bridge_id", id}, {"source_scope", scope},
        {"source_name", "Maison"}, {"source_model", "V2"}, {"created_at", s(zelvaneIsoUtcFromMicros(1796032800123456LL))},
        {"custom_ambiances", {{{"name", "Aube"}}}}, {"hybrid_ambies", ordered_json::array()},
        {"auto_settings", R"({"autoOnTimers":[]})"}, {"notifications", nullptr}, {"pimp_presets", nullptr},
        {"disco_favorites", nullptr}, {"pimp_on_color", 0xFF00F5F5}, {"magic_hue_one_color", nullptr},
        {"magic_hue_one_speed", 0.4}, {"light_names", {"Salon"}}, {"group_names", {"Étage"}}};
    // Comparing the dumps checks the order of the fields together with their values.
    EXPECT_EQ(backup.dump(), expected.dump());
    // The stored list must hold the same record that the call returned, field for field.
    EXPECT_EQ(parse(zelvanePrefs().getString(kBridgeMigrationBackupsKey)).dump(), ordered_json::array({expected}).dump());
    EXPECT_EQ(zelvaneHubProOptions().v2MigrationBackupCount, 1);
}

// A new backup replaces the one of the same bridge and the list is then cut to ten, newest first.
// Here ten others plus the new one make eleven, so "0" goes; the second backup of the same bridge
// replaces the first, so nothing more is lost and "1" ends the list.
TEST_F(BridgeMigrationTest, OneBackupPerBridgeAndTenAtMost)
{
    ZELVANE_REQUIRE_TEST_NETWORK();
    FakeBridge v2;
    v2.script("*", q("/*"), {.drop = true}); // unreachable: the backup is still made
    const HuePrivateBridgeProfile source = remember(v2, "V2");
    // Ten older backups of other bridges, and one that is not a backup.
    ordered_json list = ordered_json::array();
    // The day in "created_at" grows with i, so "9" is the newest and "0" the oldest. Even numbers
    // are V2, which gives the five V2 backups counted below.
    for (int i = 0; i < 10; ++i)
        list.push_back(backupWith({{"id", "bridge_migration_" + std::to_string(i)},
                                   {"source_bridge_id", std::to_string(i)},
                                   {"source_model", i % 2 ? "V1" : "V2"},
                                   {"created_at", "2026-11-0" + std::to_string(i) + "T00:00:00.000Z"}}));
    // This entry has an id but none of the other fields. Loading must skip it, or it would take
    // one of the ten places.
    list.push_back({{"id", "bridge_migration_x"}});
    zelvanePrefs().setString(kBridgeMigrationBackupsKey, q(list.dump().c_str()));
    EXPECT_EQ(zelvaneLoadBridgeMigrationBackups().size(), 10);
    EXPECT_EQ(zelvaneLoadV2MigrationBackups().size(), 5) << "V1 backups are not V2 backups";
    EXPECT_EQ(zelvaneLoadBridgeMigrationBackups().front()["source_bridge_id"], "9") << "newest first";

    clock->setWallMicros(1796032800000000LL);
    const HueBridgeMigrationBackup first = runTask(zelvaneCreateBridgeMigrationBackup(source));
    // An unreachable bridge gives an empty list of names, not a null and not an error: its
    // settings are on the device and can be saved without it.
    EXPECT_EQ(first["light_names"], ordered_json::array());
    // The second backup is made 100 seconds later, so the two differ in their stamp and the test
    // can tell which one was kept.
    clock->setWallMicros(1796032900000000LL);
    const HueBridgeMigrationBackup second = runTask(zelvaneCreateBridgeMigrationBackup(source));
    const QList<HueBridgeMigrationBackup> kept = zelvaneLoadBridgeMigrationBackups();
    ASSERT_EQ(kept.size(), 10);
    EXPECT_EQ(kept[0], second) << "the newer backup of the bridge replaces the older one";
    EXPECT_EQ(std::count_if(kept.begin(), kept.end(), [&](const auto &b) { return b["id"] == second["id"]; }), 1);
    EXPECT_EQ(kept[9]["source_bridge_id"], "1") << "the oldest backup is dropped";
}

// A profile without a bridge id still needs a stable name for its backup and its scope, and takes
// its address for that. The profile is built by hand, because remember() would give it an id.
TEST_F(BridgeMigrationTest, AnAddressOnlyProfileIsNamedByItsAddress)
{
    HuePrivateBridgeProfile profile;
    profile.ip = q("192.168.1.20");
    profile.applicationKey = q("k");
    profile.model = q("V2");
    // Nothing answers there: the names are empty, the backup is made.
    zelvaneInstallHttpClient(hueCreateHttpClient({}));
    FakeBridge none;
    none.script("*", q("/*"), {.drop = true});
    profile.ip = none.host();
    const HueBridgeMigrationBackup backup = runTask(zelvaneCreateBridgeMigrationBackup(profile));
    // Dots become underscores, so a.b.c.d is written a_b_c_d. The prefix is in capitals in the
    // backup id and in lower case in the scope.
    const QString underscored = QString(none.host()).replace(QLatin1Char('.'), QLatin1Char('_'));
    EXPECT_EQ(backup["id"], s(q("bridge_migration_IP_") + underscored));
    EXPECT_EQ(backup["source_scope"], s(q("ip_") + underscored));
}

// The backup is stored locally before it is sent to the account. A failed push is reported to the
// caller, who must not take that error to mean that there is no backup.
TEST_F(BridgeMigrationTest, SignedInTheBackupIsPushedAndAFailedPushKeepsIt)
{
    ZELVANE_REQUIRE_TEST_NETWORK();
    FakeBridge v2;
    const HuePrivateBridgeProfile source = remember(v2, "V2");
    FakeService service;
    ordered_json account = ordered_json::object();
    // `account` holds what the fake service keeps for the signed-in user, so the pushed values can
    // be read from it directly.
    serveAccountPreferences(service, account);
    signInTo(service);

    const HueBridgeMigrationBackup backup = runTask(zelvaneCreateBridgeMigrationBackup(source));
    ASSERT_EQ(service.requests("PUT", kPrefsPath).size(), 1);
    // The account keeps the list as text under its preference key. With no such entry the default
    // parses to an empty list, and the size check below fails clearly instead of the parser
    // throwing.
    const ordered_json pushed = ordered_json::parse(account.value("zelvane_bridge_migration_backups_v1", std::string("[]")));
    ASSERT_EQ(pushed.size(), 1u);
    EXPECT_EQ(pushed[0]["id"], backup["id"]);

    // The first backup is removed locally, so that the one found at the end can only come from the
    // call whose push fails.
    zelvanePrefs().remove(kBridgeMigrationBackupsKey);
    service.scriptOnce("PUT", kPrefsPath, {.status = 500, .body = "{}"});
    EXPECT_THROW(runTask(zelvaneCreateBridgeMigrationBackup(source)), ZelvaneUserError);
    EXPECT_EQ(zelvaneLoadBridgeMigrationBackups().size(), 1) << "stored although the push failed";
}

// The full path of a backup: made on one device, carried by the account, restored on another. The
// lamp has number 1 on the V2 and 7 on the Pro, so the automation can only be matched by name.
TEST_F(BridgeMigrationTest, ABackupMadeOnOneDeviceIsRestoredOnAnotherAfterTheSync)
{
    ZELVANE_REQUIRE_TEST_NETWORK();
    FakeBridge v2;
    v2.addLight(q("1"), {{"name", "Salon"}});
    FakeBridge pro({.modelId = q("BSB003")});
    pro.addLight(q("7"), {{"name", "salon"}});
    FakeService service;
    ordered_json account = ordered_json::object();
    serveAccountPreferences(service, account);

    // Device A backs up its V2.
    const HuePrivateBridgeProfile source = remember(v2, "V2");
    signInTo(service);
    zelvanePrefs().setString(kAuto, q(R"({"autoOnTimers":[{"autoOnEnabled":true,"autoOnLightTargets":["Salon"]}]})"));
    runTask(zelvaneCreateBridgeMigrationBackup(source));

    // Device B starts empty, syncs, and restores on its Pro.
    const QString pathB = prefsPath() + q(".device-b");
    // From here the program runs as a second device with its own preferences file. The client and
    // the clock are installed again as in SetUp, and `clock` follows the new one.
    becomeAnotherDevice(pathB);
    zelvaneInstallHttpClient(hueCreateHttpClient({TestPki::instance().ca()}));
    clock = &installManualClock();
    signInTo(service);
    const HuePrivateBridgeProfile target = remember(pro, "PRO");
    // Device B has no backup after signing in, which shows that the one found later came through
    // the synchronisation.
    EXPECT_TRUE(zelvaneLoadBridgeMigrationBackups().isEmpty());
    runTask(zelvaneSynchronizeNow({.refreshInventory = false}));
    const QList<HueBridgeMigrationBackup> backups = zelvaneLoadBridgeMigrationBackups();
    ASSERT_EQ(backups.size(), 1);
    const HueBridgeMigrationRestoreResult result = runTask(zelvaneRestoreBridgeMigrationBackup(backups[0], target));
    EXPECT_EQ(result.disabledAutomations, 0);
    // The lower-case spelling is the Pro's; the backup says "Salon". It proves that the restore
    // rewrote the target.
    EXPECT_EQ(parse(zelvanePrefs().getString(kAuto))["autoOnTimers"][0]["autoOnLightTargets"].dump(), R"(["salon"])");
}

} // namespace
