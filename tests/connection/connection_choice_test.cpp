// Applying a chosen connection mode, and the connection card's texts.
#include "base/program.h"
#include "bridge/bridge_profiles.h"
#include "link/connection_mode.h"
#include "link/hue_http.h"
#include "local_sync/local_sync_service.h"
#include "main_state/connection_choice.h"
#include "main_state/main_screen_state.h"
#include "store/preference_keys.h"
#include "store/preference_store.h"
#include "store/preferences.h"
#include "support/zelvane_test.h"

#include <QList>
#include <optional>

namespace {

// A sharing service whose switch follows what it is asked (the real shell
// stays off until the network side lands), and that remembers each request.
class SharingSwitch : public HueLocalSyncService {
public:
    QCoro::Task<> setEnabled(bool enabled) override
    {
        requests.append(enabled);
        if (enabled != m_enabled) {
            m_enabled = enabled;
            Q_EMIT changed();
        }
        co_return;
    }
    void forceOn() { m_enabled = true; }
    QList<bool> requests;
};

class ConnectionChoiceTest : public ZelvaneTest {
protected:
    void SetUp() override
    {
        ZelvaneTest::SetUp();
        sharing = &program().install<HueLocalSyncService>(std::make_unique<SharingSwitch>());
    }
    // What the store file holds once the choice has completed.
    std::optional<QString> storedOnDisk() const
    {
        PreferenceStore reread(prefsPath());
        return reread.getString(kHueConnectionModeKey);
    }
    SharingSwitch *sharing = nullptr;
};

struct ApplyCase {
    const char *name;
    HueConnectionMode from;
    bool sharingOnBefore;
    std::optional<bool> sharingFlag; // "zelvane_local_sync_enabled_v1"
    bool remotePreferredBefore;
    HueConnectionMode chosen;
    const char *storedWord;
    bool sharingAfter;
    bool remotePreferredAfter;
};

TEST_F(ConnectionChoiceTest, AppliesTheModeTheRouteTheSharingAndTheStoredWord)
{
    const ApplyCase cases[] = {
        {"local with sharing switched on", HueConnectionMode::automatic, false, true, true,
         HueConnectionMode::local, "local", true, false},
        {"local without the switch", HueConnectionMode::automatic, false, std::nullopt, false,
         HueConnectionMode::local, "local", false, false},
        {"local with the switch off", HueConnectionMode::remote, false, false, true, HueConnectionMode::local,
         "local", false, false},
        {"automatic leaves local: sharing off, preference kept", HueConnectionMode::local, true, true, true,
         HueConnectionMode::automatic, "automatic", false, true},
        {"automatic keeps the local route too", HueConnectionMode::local, true, true, false,
         HueConnectionMode::automatic, "automatic", false, false},
        {"remote leaves local: sharing off, relay first", HueConnectionMode::local, true, true, false,
         HueConnectionMode::remote, "remote", false, true},
    };
    for (const ApplyCase &c : cases) {
        SCOPED_TRACE(c.name);
        zelvaneSetConnectionMode(c.from);
        if (c.remotePreferredBefore)
            zelvanePreferRemote();
        else
            zelvanePreferLocal();
        sharing->requests.clear();
        if (c.sharingOnBefore)
            sharing->forceOn();
        else
            runTask(sharing->setEnabled(false));
        if (c.sharingFlag)
            zelvanePrefs().setBool(zelvane_keys::kLocalSyncEnabled, *c.sharingFlag);
        else
            zelvanePrefs().remove(zelvane_keys::kLocalSyncEnabled);

        runTask(zelvaneApplyConnectionMode(c.chosen));

        EXPECT_EQ(zelvaneConnectionMode(), c.chosen);
        EXPECT_EQ(zelvaneRemotePreferred(), c.remotePreferredAfter);
        EXPECT_EQ(sharing->enabled(), c.sharingAfter);
        EXPECT_EQ(storedOnDisk(), QString::fromLatin1(c.storedWord));
        // The user's switch is a setting of its own: a mode never changes it.
        EXPECT_EQ(zelvanePrefs().getBool(zelvane_keys::kLocalSyncEnabled), c.sharingFlag);
    }
}

TEST_F(ConnectionChoiceTest, TheMainScreenChoiceIsOneStateUpdateAndAlsoSwitchesSharing)
{
    MainScreenState state;
    zelvaneSetConnectionMode(HueConnectionMode::local);
    zelvanePrefs().setBool(zelvane_keys::kLocalSyncEnabled, true);
    sharing->forceOn();

    struct Seen {
        HueConnectionMode mode;
        bool remotePreferred;
    };
    QList<Seen> updates;
    QObject::connect(&state, &MainScreenState::changed,
                     [&] { updates.append({zelvaneConnectionMode(), zelvaneRemotePreferred()}); });

    runTask(zelvaneApplyConnectionMode(HueConnectionMode::remote, &state));

    // Observers hear the change once, with the mode and the route already set.
    ASSERT_EQ(updates.size(), 1);
    EXPECT_EQ(updates[0].mode, HueConnectionMode::remote);
    EXPECT_TRUE(updates[0].remotePreferred);
    // Leaving the local mode never leaves sharing on: its executor would
    // refuse every shared command outside the local mode.
    EXPECT_FALSE(sharing->enabled());
    EXPECT_EQ(sharing->requests, QList<bool>{false});
    EXPECT_EQ(storedOnDisk(), QStringLiteral("remote"));

    // And back to local with the switch on: sharing comes back.
    runTask(zelvaneApplyConnectionMode(HueConnectionMode::local, &state));
    EXPECT_TRUE(sharing->enabled());
    EXPECT_FALSE(zelvaneRemotePreferred());
    EXPECT_EQ(updates.size(), 2);
}

TEST_F(ConnectionChoiceTest, ACardOfEachModeWithTheRouteThatAnsweredLast)
{
    struct CardCase {
        HueConnectionMode mode;
        std::optional<QString> routeLabel; // none: nothing answered yet
        int64_t ms;
        const char *title;
        const char *subtitle;
        ArgbColor color;
    };
    const CardCase cases[] = {
        {HueConnectionMode::automatic, std::nullopt, 0, "CONNEXION AUTOMATIQUE",
         "Automatique conseillé\n→ Aucune commande", kConnectionCyan},
        // The automatic mode stays cyan while the relay answers.
        {HueConnectionMode::automatic, QStringLiteral("API Hue distante"), 412, "CONNEXION AUTOMATIQUE",
         "Automatique conseillé\n→ API distante · 412 ms", kConnectionCyan},
        {HueConnectionMode::local, QStringLiteral("Bridge local"), 38, "BRIDGE WI-FI LOCAL",
         "Commandes locales uniquement\n→ Bridge Wi-Fi · 38 ms", kConnectionCyan},
        {HueConnectionMode::remote, QStringLiteral("API Hue distante"), 1250, "DISTANT - API HUE",
         "Commandes Internet uniquement\n→ API distante · 1250 ms", kConnectionOrange},
        // Any other label shows as it is.
        {HueConnectionMode::remote, QStringLiteral("Autre route"), 0, "DISTANT - API HUE",
         "Commandes Internet uniquement\n→ Autre route · 0 ms", kConnectionOrange},
    };
    for (const CardCase &c : cases) {
        SCOPED_TRACE(c.title);
        if (c.routeLabel)
            zelvaneRecordTransport(*c.routeLabel, c.ms);
        zelvaneSetConnectionMode(c.mode);
        const ConnectionCardContent card = connectionCardContent();
        EXPECT_EQ(card.title, QString::fromUtf8(c.title));
        EXPECT_EQ(connectionModeSubtitle(c.mode), QString::fromUtf8(c.subtitle));
        EXPECT_EQ(card.firstLine + QLatin1Char('\n') + card.routeLine, QString::fromUtf8(c.subtitle));
        EXPECT_EQ(card.color, c.color);
        // While the bridge does not answer, the route line says so and
        // shows no latency measured before.
        const ConnectionCardContent unreachable = connectionCardContent(true);
        EXPECT_EQ(unreachable.routeLine, c.routeLabel == QStringLiteral("API Hue distante")
                                             ? QStringLiteral("→ API distante · injoignable")
                                             : QStringLiteral("→ Bridge Wi-Fi · injoignable"));
    }
}

TEST_F(ConnectionChoiceTest, TheActiveHubLineNamesTheSavedProfile)
{
    // No address stored: no hub line.
    EXPECT_EQ(connectionActiveHubLine(), std::nullopt);

    // An address without a profile: the stored model's hub type.
    zelvanePrefs().setString(zelvane_keys::kBridgeIp, QStringLiteral(" 192.168.77.10 "));
    zelvanePrefs().setString(zelvane_keys::kBridgeId, QStringLiteral("001788FFFE123456"));
    zelvanePrefs().setString(zelvane_keys::kBridgeModel, QStringLiteral("BSB003"));
    EXPECT_EQ(connectionActiveHubLine(), QStringLiteral("HUB ACTIF : Hub Pro · 192.168.77.10"));

    // A saved profile for that bridge: its hub type, after its custom name.
    runTask(zelvaneRememberPrivateBridgeProfile(QStringLiteral("k-123"), QStringLiteral("001788fffe123456"),
                                                QStringLiteral("192.168.77.10"), QStringLiteral("BSB002")));
    EXPECT_EQ(connectionHubLabel(), QStringLiteral("Hub V2"));
    HueRememberProfileOptions named;
    named.customName = QStringLiteral("Salon");
    runTask(zelvaneRememberPrivateBridgeProfile(QStringLiteral("k-123"), QStringLiteral("001788fffe123456"),
                                                QStringLiteral("192.168.77.10"), QStringLiteral("BSB002"), named));
    EXPECT_EQ(connectionActiveHubLine(), QStringLiteral("HUB ACTIF : Salon · Hub V2 · 192.168.77.10"));
    EXPECT_EQ(connectionActiveHubLine(true), QStringLiteral("HUB INJOIGNABLE : Salon · Hub V2 · 192.168.77.10"));
}

} // namespace
