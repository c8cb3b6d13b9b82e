#pragma once
// The Hue remotes of the active bridge (dimmer, tap, rotary and button
// switches): which sensors are remotes, the read of the CLIP v1 sensor list
// improved by the CLIP v2 button report times, the identification of the
// remote being pressed, the rename, and the activity times they carry.
#include "base/date_time.h"
#include "link/dimmer_item.h"
#include "link/hue_json.h"
#include "main_state/main_screen_models.h"

#include <QCoro/QCoroTask>
#include <QMap>
#include <QString>
#include <optional>
#include <utility>
#include <vector>

class MainScreenState;

// ---- Activity times -----------------------------------------------------------

// A bridge time as UTC: none for an absent, blank or "none" text or one that
// is no ISO 8601 time; a time without zone counts as UTC.
std::optional<ZelvaneDateTime> parseDimmerActivity(const std::optional<QString> &text);
// CLIP v1 sensor id -> latest button report time (ISO 8601 UTC with "Z"),
// from the "data" list of a CLIP v2 "/button" answer.
QMap<QString, QString> dimmerButtonActivity(const HueJson &data);
// "dd.MM.yyyy HH:mm:ss" in local time, or "non communiquée par le Bridge".
QString formatDimmerActivity(const std::optional<QString> &text);

// ---- The sensor list ---------------------------------------------------------------

// A CLIP v1 sensor entry that is a remote: an object whose "type" is a
// switch or rotary, or whose model id names a remote.
bool hueSensorIsRemote(const HueJson &sensor);
// The remotes of a CLIP v1 sensor list, in its order (none when it is not an
// object).
DimmerList hueRemotesFromSensors(const HueJson &sensors);
// By name, without regard to case.
void hueSortRemotes(DimmerList &remotes);
// sensor id -> "<lastupdated>|<buttonevent>" for each remote, in list order.
using DimmerSnapshot = std::vector<std::pair<QString, QString>>;
DimmerSnapshot hueRemoteSnapshot(const HueJson &sensors);
// The first sensor of `now` whose text differs from `baseline`'s (a sensor
// missing from the baseline differs).
std::optional<QString> hueFirstChangedRemote(const DimmerSnapshot &baseline, const DimmerSnapshot &now);

// What a battery level looks like on a card.
enum class DimmerBatteryLevel { unknown, low, medium, high };
DimmerBatteryLevel dimmerBatteryLevel(const std::optional<int> &battery);

// Two ids name the same remote only when both are present.
inline bool hueSameRemoteId(const std::optional<QString> &a, const std::optional<QString> &b)
{
    return a && b && *a == *b;
}

inline constexpr int kDimmerIdentifyPolls = 20;
inline constexpr int64_t kDimmerIdentifyPauseMs = 500;

// ---- The remotes page's state and operations ------------------------------------

class HueRemotesModel : public MainScreenPart {
public:
    using MainScreenPart::MainScreenPart;
    bool dimmersLoading = false;
    QString dimmerStatusText;
    std::optional<QString> expandedDimmerId;
    std::optional<QString> detectedDimmerId;
    bool identifyingDimmer = false;
};

class HueRemotes {
public:
    explicit HueRemotes(MainScreenState &state) : m_state(state) {}

    HueRemotesModel model;

    // Reads the remotes into the main screen's list; never throws. A read
    // that finished after the bridge changed drops its result.
    QCoro::Task<> loadHueDimmersFromBridge(QString address, QString applicationKey, bool silent);
    // The page's sync action.
    QCoro::Task<> refreshHueDimmers();
    // Finds the remote being pressed.
    QCoro::Task<> identifyHueDimmer();
    // Request failures reach the caller.
    QCoro::Task<DimmerSnapshot> readDimmerEventSnapshot(QString address, QString applicationKey);
    // Shows the new name at once; it stands only when the bridge's success
    // entry for the sensor's name proves it.
    QCoro::Task<> renameHueDimmer(DimmerItemPtr remote, QString newName);

    // A tap on a card: opens it, or closes it when it was open.
    void toggleExpanded(const DimmerItemPtr &remote);
    bool isExpanded(const DimmerItemPtr &remote) const;
    bool isDetected(const DimmerItemPtr &remote) const;

private:
    void setStatus(const QString &text);
    MainScreenState &m_state;
};

// The model's remotes (part of the installed light operations).
HueRemotes &zelvaneRemotes(MainScreenState &state);
