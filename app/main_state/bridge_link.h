#pragma once
// The main screen's link to the active bridge: the reconnect (stored address
// first, then the same bridge found by discovery at a new address), the
// light read with its CLIP v1 parsers, the live sync every 3 s, the return
// from the relay to the local route, the relay-only refresh of page data and
// the identity refresh.
//
// Every flow checks after each wait that its state still lives; the live
// sync also drops its result when the bridge selection, the command count,
// the storage scope, the stored bridge or the connection mode moved, and the
// reconnect and the light read drop theirs (and save nothing) when the bridge
// selection or the stored bridge moved.
#include "base/revision_notifier.h"
#include "link/group_item.h"
#include "link/light_item.h"

#include <QCoro/QCoroTask>
#include <QString>
#include <QStringList>
#include <nlohmann/json.hpp>
#include <optional>

class MainScreenState;
class BridgeChoiceGuard;

// Grows by 1 after a live sync changed what the main screen shows; the light
// and group screens redraw on it.
RevisionNotifier &hueBridgeDisplayRevision();

// The CLIP v1 parsers of the light read.
// One light per entry of a "/lights" answer whose value is an object.
LightList zelvaneParseV1Lights(const nlohmann::ordered_json &answer);
// One group per entry of a "/groups" answer whose value is an object and that
// names at least one light of `lights` (by id); unknown ids are skipped.
GroupList zelvaneParseV1Groups(const nlohmann::ordered_json &answer, const LightList &lights);
// The group used when the bridge gives none: "Toutes les lumières" with every
// light in its sorted order, on when some light is on, without id.
GroupItemPtr zelvaneAllLightsFallbackGroup(const LightList &lights);

struct HueLiveSyncOptions {
    bool entering = false; // a page is being entered: 10 s relay throttle
    bool force = false;    // no relay throttle
};

class MainScreenBridgeLink {
public:
    explicit MainScreenBridgeLink(MainScreenState &state);
    virtual ~MainScreenBridgeLink();

    // A bridge address and an application key are stored.
    virtual bool isHueConnected() const;

    // Reconnects to the active bridge and reads its lights and groups (does
    // nothing while the state is busy). Failures propagate after the busy
    // flag is cleared.
    virtual QCoro::Task<> loadHueLightsIntoOriginalLayout();
    // True when the lights were read and the credentials saved.
    virtual QCoro::Task<bool> readHueLightsFromIp(QString address, QString applicationKey);
    // The same read without a status line or a notification of its own (and
    // the scenes and remotes read silently): for flows that say themselves
    // what they found.
    QCoro::Task<bool> readHueLightsQuietly(QString address, QString applicationKey);
    // The addresses of verified bridges found on the network, in discovery order.
    virtual QCoro::Task<QStringList> autoDiscoverBridgeIps();
    QCoro::Task<std::optional<QString>> autoDiscoverBridgeIp();
    // Merges the bridge's live state into the records; decides itself whether
    // to run. Never fails.
    virtual QCoro::Task<> syncHueBridgeState(HueLiveSyncOptions options = {});
    // While the relay is preferred: back to the local route when the bridge
    // answers on the local network. Never fails.
    virtual QCoro::Task<> verifyLocalBridgeReturn();
    // With relay access, scenes (page 2) or remotes (page 4) at most every
    // 180 s per storage scope.
    virtual QCoro::Task<> refreshDistantPageMetadata();
    virtual QCoro::Task<> refreshActiveBridgeIdentity();

protected:
    // The light read under the bridge choice its caller started with.
    QCoro::Task<bool> readLightsWithGuard(QString address, QString key, BridgeChoiceGuard &guard, bool quiet = false);

    MainScreenState &m_state;
};
