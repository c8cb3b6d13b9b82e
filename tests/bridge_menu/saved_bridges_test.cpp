// "MES BRIDGES" on the bridge menu: the cards' texts, enabling, renaming and
// forgetting saved bridges, and the device's list of forgotten bridges.
#include "bridge/bridge_profiles.h"
#include "bridge/bridge_selection.h"
#include "bridge/hue_bridge_discovery.h"
#include "bridge_menu/bridge_menu_controller.h"
#include "bridge_menu/saved_bridges.h"
#include "fakes/fake_bridge.h"
#include "net/hue_bridge_discovery_io.h"
#include "net/hue_http_client.h"
#include "net/network_probe.h"
#include "net/service_client.h"
#include "store/active_bridge.h"
#include "store/preferences.h"
#include "support/manual_clock.h"
#include "support/zelvane_test.h"

#include <QSignalSpy>
#include <QTimer>

namespace {

// Decodes as UTF-8, so the accented texts expected below compare equal to the QStrings the code
// under test returns.
QString q(const char *text) { return QString::fromUtf8(text); }

HuePrivateBridgeProfile profileOf(const char *id, const char *ip, const char *model, const char *custom, int lights,
                                  bool enabled = true)
{
    HuePrivateBridgeProfile profile;
    profile.id = q(id);
    profile.ip = q(ip);
    profile.applicationKey = q("key-") + q(ip);
    profile.model = q(model);
    profile.customName = q(custom);
    profile.lightCount = lights;
    profile.enabled = enabled;
    return profile;
}

TEST(SavedBridgeCardTexts, LightCountLine)
{
    // A negative count stands for an unknown number and must not be printed. Zero takes the
    // singular, as French requires, so the plural starts at 2.
    const struct {
        int count;
        const char *text;
    } cases[] = {
        {-1, "Nombre de lumières indisponible"},
        {-7, "Nombre de lumières indisponible"},
        {0, "0 lumière connectée"},
        {1, "1 lumière connectée"},
        {2, "2 lumières connectées"},
        {12, "12 lumières connectées"},
    };
    for (const auto &c : cases)
        EXPECT_EQ(hueSavedBridgeLightCountText(c.count), q(c.text)) << c.count;
}

TEST(SavedBridgeCardTexts, BadgesSubLinesNamesAndAccents)
{
    // The first flag says whether the bridge is piloted and wins over the second, the enabled
    // flag. A bridge that is neither has no badge at all, rather than an empty text.
    EXPECT_EQ(hueSavedBridgeBadge(true, true), q("PILOTÉ"));
    EXPECT_EQ(hueSavedBridgeBadge(true, false), q("PILOTÉ")) << "the piloted bridge is always enabled";
    EXPECT_EQ(hueSavedBridgeBadge(false, true), q("ACTIF"));
    EXPECT_EQ(hueSavedBridgeBadge(false, false), std::nullopt);

    // Without a custom name the model gives the title and the sub line is a model line. With one,
    // the custom name takes the title and the model's name moves down: PRO with "Atelier" gives
    // "Atelier" over "Hub Pro". A name made only of spaces counts as none.
    const struct {
        const char *model;
        const char *custom;
        const char *name;
        const char *subLine;
    } cases[] = {
        {"PRO", "", "Hub Pro", "NOUVEAU MODÈLE PRO"},
        {"BSB003", "", "Hub Pro", "NOUVEAU MODÈLE PRO"},
        {"V2", "", "Hub V2", "MODÈLE V2"},
        {"BSB001", "", "Hub V1", "MODÈLE V2"},
        {"", "", "Hub Hue", "MODÈLE V2"},
        {"PRO", "Atelier", "Atelier", "Hub Pro"},
        {"V2", "Maison", "Maison", "Hub V2"},
        {"V2", "   ", "Hub V2", "MODÈLE V2"},
    };
    for (const auto &c : cases) {
        const HuePrivateBridgeProfile profile = profileOf("", "192.168.77.40", c.model, c.custom, 0);
        EXPECT_EQ(profile.displayName(), q(c.name)) << c.model << " / " << c.custom;
        EXPECT_EQ(hueSavedBridgeSubLine(profile), q(c.subLine)) << c.model << " / " << c.custom;
    }
    // There are five accents, used in turn by card position: 4 is the last, position 5 starts
    // again at 0 and position 6 gives 1.
    const int accents[] = {0, 1, 2, 3, 4, 0, 1};
    for (int i = 0; i < 7; ++i)
        EXPECT_EQ(hueSavedBridgeAccentIndex(i), accents[i]) << i;
}

// save() writes the list of saved profiles and makeActive() the active-bridge preferences. They
// are independent, so a test that needs a piloted saved bridge calls both, and does so before the
// menu loads.
class SavedBridgesTest : public ZelvaneTest {
protected:
    void SetUp() override
    {
        ZelvaneTest::SetUp();
        zelvaneInstallHttpClient(hueCreateHttpClient({TestPki::instance().ca()}));
        zelvanePrefs().setString(kZelvaneServiceBaseKey, q("https://192.168.77.9"));
        zelvanePrefs().setString(kHueCloudDiscoveryUrlKey, q("https://192.168.77.9/discovery"));
        // With no interface listed, the code under test sees no local network of the machine that
        // runs the tests.
        zelvaneInstallInterfaceLister([] { return QList<HostInterface>{}; });
        clock = &installManualClock();
        // Only connected here: nothing ticks until a test starts the pump. The connection ends
        // with `pump`, a member of the fixture that the lambda captures.
        QObject::connect(&pump, &QTimer::timeout, [this] {
            if (clock->timers() == 0)
                clock->advance(250);
        });
    }

    void TearDown() override
    {
        // Stopped first, because a tick during the base class's teardown would still use `clock`.
        pump.stop();
        ZelvaneTest::TearDown();
    }

    static void save(const HuePrivateBridgeProfile &p)
    {
        // An empty id is passed on as no id, not as an empty text. runTask waits for the task, so
        // stored() can find the profile as soon as save() returns.
        HueRememberProfileOptions options{.name = p.name, .customName = p.customName, .enabled = p.enabled,
                                          .lightCount = p.lightCount};
        runTask(zelvaneRememberPrivateBridgeProfile(p.applicationKey, p.id.isEmpty() ? std::nullopt
                                                                                     : std::optional<QString>(p.id),
                                                    p.ip, p.model, options));
    }

    // `p` as the active bridge, and a menu opened on it without a reconnect.
    static void makeActive(const HuePrivateBridgeProfile &p)
    {
        // The address and the application key are each written under two preference names. The
        // test that forgets the last bridge checks that all six entries are gone, so a key added
        // here belongs in its list too.
        zelvanePrefs().setString(q("zelvane_bridge_ip"), p.ip);
        zelvanePrefs().setString(q("bridge_ip"), p.ip);
        zelvanePrefs().setString(q("zelvane_bridge_id"), p.id);
        zelvanePrefs().setString(q("zelvane_bridge_model"), p.model);
        zelvanePrefs().setString(q("zelvane_application_key"), p.applicationKey);
        zelvanePrefs().setString(q("hue_key"), p.applicationKey);
    }

    // Looks up by address alone and gives no value when nothing is saved there. Tests that
    // dereference the result directly rely on an earlier save().
    static std::optional<HuePrivateBridgeProfile> stored(const QString &ip)
    {
        return zelvaneFindPrivateBridgeProfile({.ip = ip});
    }

    static void confirmEveryForget(BridgeMenuController &menu, bool answer = true)
    {
        // The captured answer lives in the lambda, not in the coroutine it starts, so the hook
        // must stay installed until the forget task has ended.
        menu.hooks.confirmForgetBridge = [answer](HuePrivateBridgeProfile) -> QCoro::Task<bool> { co_return answer; };
    }

    // Not owned: it points at the clock installed in SetUp().
    ManualClock *clock = nullptr;
    QTimer pump;
};

TEST_F(SavedBridgesTest, ActiveAndEnabledFollowTheMenusBridge)
{
    // All three profiles carry a false enabled flag, so a bridge reported as enabled below can
    // only owe it to being the menu's bridge.
    const HuePrivateBridgeProfile piloted = profileOf("001788fffe0000a1", "192.168.77.41", "V2", "", 3, false);
    const HuePrivateBridgeProfile byAddress = profileOf("", "192.168.77.41", "V2", "", 3, false);
    const HuePrivateBridgeProfile other = profileOf("001788FFFE0000A2", "192.168.77.42", "V2", "", 3, false);
    BridgeMenuController menu;
    EXPECT_FALSE(menu.isSavedBridgeActive(piloted)) << "no bridge in the menu";
    // The address deliberately differs from the profile's, .99 against .41, while both ids
    // normalise to 001788FFFE0000A1. A match therefore proves that the id was compared.
    menu.updateDiagnosticState([](BridgeMenuState &s) {
        s.bridgeIp = q("192.168.77.99");
        s.bridgeId = q("00:17:88:FF:FE:00:00:A1");
    });
    EXPECT_TRUE(menu.isSavedBridgeActive(piloted)) << "the same normalised id wins over the address";
    EXPECT_TRUE(menu.isSavedBridgeEnabled(piloted));
    EXPECT_FALSE(menu.isSavedBridgeActive(other));
    EXPECT_FALSE(menu.isSavedBridgeEnabled(other));
    // With the id gone from the menu and absent from `byAddress`, only the shared address .41 can
    // match.
    menu.updateDiagnosticState([](BridgeMenuState &s) {
        s.bridgeIp = q("192.168.77.41");
        s.bridgeId.reset();
    });
    EXPECT_TRUE(menu.isSavedBridgeActive(byAddress)) << "without an id, the address";
    EXPECT_FALSE(menu.isSavedBridgeActive(other));
}

TEST_F(SavedBridgesTest, EnablingAndDisablingASavedBridge)
{
    const HuePrivateBridgeProfile piloted = profileOf("001788FFFE0000B1", "192.168.77.43", "V2", "Salon", 2);
    const HuePrivateBridgeProfile other = profileOf("001788FFFE0000B2", "192.168.77.44", "PRO", "", 5);
    save(piloted);
    save(other);
    makeActive(piloted);
    BridgeMenuController menu;
    // Comes after save() and makeActive(), since the menu takes its list and its piloted bridge
    // from what they stored.
    runTask(menu.loadSavedBridge(false, false));

    // Disabling the piloted bridge is refused with a message, and its stored profile stays as it
    // was.
    runTask(menu.setSavedBridgeEnabled(piloted, false));
    EXPECT_EQ(menu.state().statusText, q("Le Hub piloté doit rester actif. Pilote d’abord un autre Hub."));
    EXPECT_TRUE(stored(piloted.ip)->enabled) << "nothing stored";

    runTask(menu.setSavedBridgeEnabled(other, false));
    EXPECT_EQ(menu.state().statusText, q("Hub Pro est maintenant inactif"));
    EXPECT_FALSE(stored(other.ip)->enabled);
    // Changing the flag must not lose the rest of the profile, here the count of 5 lights.
    EXPECT_EQ(stored(other.ip)->lightCount, 5);
    // Fatal on purpose, because the next check reads index 1. The profiles keep the order in which
    // they were saved.
    ASSERT_EQ(menu.state().savedBridges.size(), 2);
    EXPECT_FALSE(menu.state().savedBridges[1].enabled) << "the list follows";

    // Read back from the store, because the local `other` still says enabled and would not
    // describe the bridge as it now is.
    runTask(menu.setSavedBridgeEnabled(*stored(other.ip), true));
    EXPECT_EQ(menu.state().statusText, q("Hub Pro est maintenant actif"));
    EXPECT_TRUE(stored(other.ip)->enabled);
}

TEST_F(SavedBridgesTest, RenamingASavedBridge)
{
    // Disabled and with 4 lights, so a rename that fell back to default values for these fields
    // would show.
    const HuePrivateBridgeProfile profile = profileOf("001788FFFE0000C1", "192.168.77.45", "V2", "Ancien", 4, false);
    save(profile);
    BridgeMenuController menu;
    runTask(menu.reloadSavedBridges());
    // The rows run in order on the same stored profile, each starting from the name the previous
    // one left. The cancelled row must stay first: it expects the initial "Non connecté", which
    // any successful rename replaces. Typed names are trimmed, and one made only of spaces removes
    // the custom name, so the title falls back to "Hub V2".
    const struct {
        std::optional<const char *> typed;
        bool saved;
        const char *customName;
        const char *status;
        const char *displayName;
    } cases[] = {
        {std::nullopt, false, "Ancien", "Non connecté", "Ancien"},
        {"  Atelier  ", true, "Atelier", "Bridge renommé « Atelier »", "Atelier"},
        {"   ", true, "", "Nom personnalisé retiré", "Hub V2"},
        {"Étage", true, "Étage", "Bridge renommé « Étage »", "Étage"},
    };
    for (const auto &c : cases) {
        // Installed again for each row. It captures `c` by reference, which holds because runTask
        // finishes the rename within the same turn of the loop.
        menu.hooks.askBridgeName = [&](HuePrivateBridgeProfile) -> QCoro::Task<std::optional<QString>> {
            if (!c.typed)
                co_return std::nullopt;
            co_return q(*c.typed);
        };
        const bool saved = runTask(menu.renameSavedBridge(*stored(profile.ip)));
        EXPECT_EQ(saved, c.saved);
        const auto after = stored(profile.ip);
        ASSERT_TRUE(after);
        EXPECT_EQ(after->customName, q(c.customName));
        EXPECT_EQ(after->displayName(), q(c.displayName));
        EXPECT_FALSE(after->enabled) << "the enabled flag keeps its stored value";
        EXPECT_EQ(after->lightCount, 4);
        EXPECT_EQ(menu.state().statusText, q(c.status));
        // value(0) gives a default profile if the list is empty, instead of reading out of range.
        EXPECT_EQ(menu.state().savedBridges.value(0).customName, q(c.customName));
    }
}

TEST_F(SavedBridgesTest, ForgettingAnotherBridgeKeepsThePilotedOne)
{
    const HuePrivateBridgeProfile piloted = profileOf("001788FFFE0000D1", "192.168.77.46", "V2", "", 2);
    // The id is in lower case here, while the forgotten list is expected to hold it in upper case.
    const HuePrivateBridgeProfile other = profileOf("001788fffe0000d2", "192.168.77.47", "V2", "Garage", 1);
    save(piloted);
    save(other);
    makeActive(piloted);
    BridgeMenuController menu;
    runTask(menu.loadSavedBridge(false, false));
    // Created after the load, so it counts only the announcements made while forgetting.
    QSignalSpy announced(&zelvaneBridgeSelectionRevision(), &RevisionNotifier::changed);

    confirmEveryForget(menu, false);
    // A refused confirmation returns false and leaves both the saved profile and the forgotten
    // list untouched.
    EXPECT_FALSE(runTask(menu.forgetSavedBridge(other)));
    EXPECT_TRUE(stored(other.ip)) << "not confirmed: nothing forgotten";
    EXPECT_TRUE(zelvaneForgottenBridgeIds().isEmpty());

    confirmEveryForget(menu);
    EXPECT_TRUE(runTask(menu.forgetSavedBridge(other)));
    EXPECT_FALSE(stored(other.ip));
    EXPECT_EQ(menu.state().statusText, q("Garage oublié"));
    EXPECT_EQ(menu.state().savedBridges.size(), 1);
    EXPECT_EQ(menu.state().bridgeIp, piloted.ip);
    EXPECT_EQ(zelvaneActiveBridge().address, piloted.ip);
    // The active bridge has not changed, so nothing that depends on it needs to restart.
    EXPECT_EQ(announced.count(), 0);
    EXPECT_EQ(zelvaneForgottenBridgeIds(), QStringList{q("001788FFFE0000D2")});
}

TEST_F(SavedBridgesTest, ForgettingTheLastBridgeClearsTheActiveBridgeAndAnnouncesIt)
{
    const HuePrivateBridgeProfile only = profileOf("001788FFFE0000E1", "192.168.77.48", "PRO", "", 6);
    save(only);
    makeActive(only);
    BridgeMenuController menu;
    runTask(menu.loadSavedBridge(false, false));
    confirmEveryForget(menu);
    QSignalSpy announced(&zelvaneBridgeSelectionRevision(), &RevisionNotifier::changed);

    EXPECT_TRUE(runTask(menu.forgetSavedBridge(menu.state().savedBridges.value(0))));

    // Both names of the address and of the key must go, or a reader of the one left behind would
    // still find the forgotten bridge.
    for (const char *key : {"zelvane_bridge_ip", "bridge_ip", "zelvane_bridge_id", "zelvane_bridge_model",
                            "zelvane_application_key", "hue_key"})
        EXPECT_FALSE(zelvanePrefs().contains(q(key))) << key;
    EXPECT_EQ(announced.count(), 1) << "stale lights, documents and effects of the forgotten bridge must stop";
    EXPECT_EQ(menu.state().connection(), BridgeMenuConnection::notConnected);
    EXPECT_EQ(menu.state().bridgeIp, std::nullopt);
    EXPECT_EQ(menu.state().bridgeId, std::nullopt);
    EXPECT_EQ(menu.state().applicationKey, std::nullopt);
    EXPECT_TRUE(menu.state().addressText.isEmpty());
    // The message still names the bridge by its title, "Hub Pro" from the model as it has no
    // custom name, although the profile is gone by then.
    EXPECT_EQ(menu.state().statusText, q("Hub Pro oublié"));
    EXPECT_EQ(menu.state().diagnosticText, q("Non testé"));
    EXPECT_TRUE(menu.state().savedBridges.isEmpty());
    EXPECT_TRUE(zelvaneLoadPrivateBridgeProfiles().isEmpty());
    EXPECT_EQ(zelvaneForgottenBridgeIds(), QStringList{q("001788FFFE0000E1")});
}

TEST_F(SavedBridgesTest, ForgettingThePilotedBridgePilotsTheFirstEnabledOther)
{
    ZELVANE_REQUIRE_TEST_NETWORK();
    FakeBridge disabledBridge;
    FakeBridge enabledBridge;
    enabledBridge.addLight(q("1"), {{"name", "Cuisine"}});
    enabledBridge.addLight(q("2"), {{"name", "Entrée"}});
    const HuePrivateBridgeProfile piloted = profileOf("001788FFFE0000F1", "192.168.77.49", "V2", "Maison", 2);
    // Saved before the enabled one, so that simply taking the first remaining bridge would pick
    // the wrong one.
    HuePrivateBridgeProfile second = profileOf("", "", "V2", "Cave", 1, false);
    second.id = disabledBridge.bridgeId().toUpper();
    second.ip = disabledBridge.host();
    // The key comes from the fake bridge itself and replaces the one profileOf() derived from the
    // empty address.
    second.applicationKey = disabledBridge.addUser();
    HuePrivateBridgeProfile third = profileOf("", "", "V2", "Étage", 2, true);
    third.id = enabledBridge.bridgeId().toUpper();
    third.ip = enabledBridge.host();
    third.applicationKey = enabledBridge.addUser();
    save(piloted);
    save(second);
    save(third);
    makeActive(piloted);
    BridgeMenuController menu;
    runTask(menu.loadSavedBridge(false, false));
    confirmEveryForget(menu);
    QSignalSpy announced(&zelvaneBridgeSelectionRevision(), &RevisionNotifier::changed);
    // Piloting the next bridge involves a real exchange with it, and the manual clock moves only
    // when something advances it.
    pump.start(20);

    EXPECT_TRUE(runTask(menu.forgetSavedBridge(menu.state().savedBridges.value(0)), 60000));

    EXPECT_EQ(zelvaneActiveBridge().address, enabledBridge.host()) << "the first enabled one, not the first one";
    EXPECT_EQ(zelvaneActiveBridge().key, third.applicationKey);
    EXPECT_EQ(menu.state().bridgeIp, enabledBridge.host());
    // The 2 are the lights added to the enabled fake bridge above.
    EXPECT_EQ(menu.state().statusText, q("Bridge connecté - 2 lumière(s) trouvée(s)"));
    // A lower bound: the test requires that the change is announced, not how many times.
    EXPECT_GE(announced.count(), 1);
    // The disabled bridge must not even be contacted while looking for a successor.
    EXPECT_TRUE(disabledBridge.log().isEmpty());
    ASSERT_EQ(menu.state().savedBridges.size(), 2);
    EXPECT_FALSE(stored(piloted.ip));
    EXPECT_EQ(zelvaneForgottenBridgeIds(), QStringList{q("001788FFFE0000F1")});
}

TEST_F(SavedBridgesTest, TheForgottenBridgesList)
{
    // The first two calls give the same id in two notations, both normalised to 001788FFFE000001,
    // so the second adds nothing. The blank id is ignored, and the entries keep their order of
    // arrival.
    zelvaneRememberForgottenBridge(q("00:17:88:ff:fe:00:00:01"));
    zelvaneRememberForgottenBridge(q("001788FFFE000001"));
    zelvaneRememberForgottenBridge(q("  "));
    zelvaneRememberForgottenBridge(q("001788fffe000002"));
    // The parentheses around the list are needed: without them the macro would take the comma
    // between the two ids as separating its own arguments.
    EXPECT_EQ(zelvaneForgottenBridgeIds(), (QStringList{q("001788FFFE000001"), q("001788FFFE000002")}));
    EXPECT_TRUE(zelvaneIsForgottenBridge(q("001788fffe000002")));
    EXPECT_FALSE(zelvaneIsForgottenBridge(QString()));
    EXPECT_TRUE(zelvanePrefs().getStringList(kForgottenBridgesKey)) << "kept in the device's store";
    EXPECT_FALSE(zelvaneSyncedPreferenceKeys().contains(kForgottenBridgesKey)) << "a device-only preference";

    // Dropping normalises too, so dashes in unusual places still find the entry.
    zelvaneDropForgottenBridge(q("001788-FFFE-000001"));
    EXPECT_EQ(zelvaneForgottenBridgeIds(), QStringList{q("001788FFFE000002")});
    zelvaneDropForgottenBridge(q("001788FFFE000002"));
    // Dropping the last id removes the preference itself instead of leaving an empty list.
    EXPECT_FALSE(zelvanePrefs().contains(kForgottenBridgesKey));
}

TEST_F(SavedBridgesTest, ABridgeSavedAgainLeavesTheForgottenList)
{
    ZELVANE_REQUIRE_TEST_NETWORK();
    FakeBridge bridge;
    const QString key = bridge.addUser();
    zelvaneRememberForgottenBridge(bridge.bridgeId());
    // A second, unrelated id shows that saving removes only the saved bridge's entry and does not
    // clear the list.
    zelvaneRememberForgottenBridge(q("001788FFFE0000AA"));
    BridgeMenuController menu;
    // The state is filled in directly, as if the bridge had already been found and paired, so that
    // saveBridge() is the only step under test.
    menu.updateDiagnosticState([&](BridgeMenuState &s) {
        s.bridgeIp = bridge.host();
        s.bridgeId = bridge.bridgeId().toUpper();
        s.applicationKey = key;
    });
    pump.start(20);
    EXPECT_TRUE(runTask(menu.saveBridge(), 60000));
    EXPECT_EQ(zelvaneForgottenBridgeIds(), QStringList{q("001788FFFE0000AA")});
    EXPECT_TRUE(stored(bridge.host()));
}

} // namespace
