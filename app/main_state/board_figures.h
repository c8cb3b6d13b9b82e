#pragma once
// The figures of the BOARD page and of the wide frame's board pane: one pure
// computation from what the main screen's model holds and what the store
// holds, made afresh at every build (nothing is cached). The widgets only
// show the texts and colours computed here.
#include "bridge/bridge_profiles.h"
#include "link/ambiance_item.h"
#include "link/group_item.h"
#include "link/hue_current_state.h"
#include "link/light_item.h"

#include <QColor>
#include <QList>
#include <QString>
#include <QStringList>
#include <optional>

class MainScreenState;

// The accents of the board's cards (Material accent colours).
namespace board_colors {
inline constexpr QRgb cyanAccent = 0xFF18FFFF;
inline constexpr QRgb amberAccent = 0xFFFFD740;
inline constexpr QRgb orangeAccent = 0xFFFFAB40;
inline constexpr QRgb lightGreenAccent = 0xFFB2FF59;
inline constexpr QRgb greenAccent = 0xFF69F0AE;
inline constexpr QRgb purpleAccent = 0xFFE040FB;
inline constexpr QRgb pinkAccent = 0xFFFF4081;
inline constexpr QRgb piloted = 0xFF00F5F5;
inline constexpr QRgb dimWhite = 0x61FFFFFF; // white at 38 %
inline constexpr QRgb grey = 0xFF9E9E9E;
inline constexpr QRgb cardBackground = 0xFF111218;
inline constexpr QRgb paneBackground = 0xFF09090D;
} // namespace board_colors

// One automation slot as the board reads it: its name, whether this kind of
// slot (ON, OFF or wake) is enabled, and its time.
struct BoardTimerSlot {
    QString name;
    bool enabled = false;
    int hour = 0;
    int minute = 0;
};

// What the board reads from the main screen's model.
struct BoardModelValues {
    LightList lights;
    GroupList groups;
    AmbianceList ambiances;
    HueCurrentState currentState;
    std::optional<QString> currentTargetLabel;
    QList<BoardTimerSlot> autoOnTimers;
    QList<BoardTimerSlot> autoOffTimers;
    QList<BoardTimerSlot> wakeTimers;
    bool discoRunning = false;
    bool discoPreview = false;
    int discoFavoriteCount = 0;
    int pimpPresetCount = 0;
    bool hybridPresetActive = false;
    bool magicZoneRunning = false;
    bool magicZoneHueOneRunning = false;
    bool magicZoneMultiHueOneRunning = false;
    bool bridgeBusy = false;
    // The live sync said the bridge does not answer.
    bool bridgeUnreachable = false;
};

// What the board reads from the store and the program's services.
struct BoardStoredValues {
    QString bridgeIp;
    QString applicationKey;
    QString bridgeId;
    QString bridgeModel;
    QList<HuePrivateBridgeProfile> privateProfiles;
    std::optional<HuePrivateBridgeProfile> activeProfile;
    // The raw synced bridge list "zelvane_bridge_profiles_v1" (none: absent).
    std::optional<QString> syncedBridgeList;
    std::optional<QString> lastSync;
    bool localSyncEnabled = false;
    int localSyncDeviceCount = 1;
    QString localSyncRoleLabel = QStringLiteral("Désactivé");
};

struct BoardFigures {
    // Counts.
    int lightCount = 0;
    LightList lightsOn; // in list order
    int groupCount = 0;
    bool piloted = false;
    bool hubConfigured = false;
    QString hubType;
    QString hubLabel;
    int savedBridges = 0;
    int activeBridges = 0;
    int pageHubLights = 0;
    int paneHubLights = 0;
    int paneGroupCount = 0;
    int automationCount = 0;
    int presenceCount = 0;
    QStringList automationLabels;
    int personalAmbiances = 0;
    bool discoRuns = false;
    bool somethingAnimates = false;

    // The current state's two labels.
    QString lightStateLabel;
    QString modeStateLabel;

    // The page's texts and colours.
    QString pilotedLine;
    QString hubValue;
    QColor hubColor;
    QString automationValue;
    QColor automationColor;
    QString ambiancesValue;
    QString discoSubtitle;
    QString pimpValue;
    QString groupsValue;
    QString lightsValue;
    QColor lightsColor;
    QString lightsOnLine;
    QString bridgesValue;
    QColor bridgesColor;
    QString localSyncValue;
    QColor localSyncColor;
    QString syncValue;

    // The pane's texts and colours.
    QString paneStateLine;
    QString paneHubValue;
    QColor paneHubColor;
    QString paneAutomationValue;
    QColor paneAutomationColor;
    QString paneDiscoValue;
    QColor paneDiscoColor;
    QString paneGroupsLightsValue;
    QString paneSyncValue;
};

// "s" when `count` is 2 or more.
QString boardPlural(int count);
// "AUTO ON · <name> · 07:05" ... for the enabled slots: ON, then OFF, then wake.
QStringList activeAutomationLabels(const QList<BoardTimerSlot> &autoOnTimers, const QList<BoardTimerSlot> &autoOffTimers,
                                   const QList<BoardTimerSlot> &wakeTimers);
// The pane's hub lights and synced groups from the synced bridge list; the
// first is at least `storedHubLights`.
struct BoardSyncedCounts {
    int hubLights = 0;
    int groups = 0;
};
BoardSyncedCounts boardSyncedCounts(const std::optional<QString> &syncedList, const QString &storedBridgeId,
                                    int storedHubLights);
// "05.03.2026 à 09:07" in local time; the text itself when it is no date;
// "Jamais synchronisé" when absent or empty.
QString boardReadableSyncDate(const std::optional<QString> &iso);

BoardFigures boardFigures(const BoardModelValues &model, const BoardStoredValues &stored);

// The inputs as the program holds them now (the store is read again).
BoardModelValues boardModelValues(const MainScreenState &state);
BoardStoredValues boardStoredValues();
inline BoardFigures boardFigures(const MainScreenState &state)
{
    return boardFigures(boardModelValues(state), boardStoredValues());
}

// The current state on one line, or on two lines when `fitsOnOneLine` is false.
QString boardCurrentStateText(const QString &lightLabel, const QString &modeLabel, bool fitsOnOneLine);
inline const QString kBoardCurrentStateSeparator = QStringLiteral("  ·  ");

// Which bubble is highlighted while something animates: every third, moving
// by one every 400 ms of wall-clock time.
inline constexpr int kBoardBubbleStepMs = 400;
bool boardBubbleHighlighted(int index, int64_t wallClockMs);

// The board's stop: the disco, the shared effect engine and the hybrid
// preset stop (not awaited), then the active ambiance goes and the mode
// label is "Normal". Sends no light command; not the general OFF.
void stopBoardLightAnimation(MainScreenState &state);
