#pragma once
// The automation's operations on the main screen's model: the timer slots
// with their storage, the engine that fires them once at their minute, and
// the wake ramps.
#include "auto/automation_settings.h"
#include "main_state/main_screen_groups.h"
#include "main_state/main_screen_models.h"

#include "link/light_item.h"
#include "store/active_bridge.h"

#include <QCoro/QCoroTask>
#include <QHash>
#include <QSet>
#include <QString>
#include <functional>
#include <memory>
#include <optional>

class ClockTimer;

// The bridge a walk or a ramp began with: its address, its key and the
// selection. Its commands go there or nowhere.
struct AutomationBridgeAtStart {
    AutomationBridgeAtStart();
    std::optional<ActiveBridgeAccess> access;
    int revision = 0;
    bool moved() const;
    QString stateUrl(const QString &lightId) const;
};

// One local minute as the engine examines it.
struct AutomationLocalMinute {
    int year = 0;
    int month = 0;
    int day = 0;
    int hour = 0;
    int minute = 0;
    int weekday = 1; // Monday 1 .. Sunday 7
    int minuteOfDay() const { return hour * 60 + minute; }
    bool sameDate(const AutomationLocalMinute &other) const
    {
        return year == other.year && month == other.month && day == other.day;
    }
};

// The local time (of the process's zone) of a minute counted from the epoch.
AutomationLocalMinute automationLocalMinute(int64_t epochMinute);

// "Timer 1-on-2025-3-7-7-5": the slot, its kind, the date and the slot's time.
QString automationRunKey(const QString &name, const char *kind, const AutomationLocalMinute &date, AutomationTime time);

// True when a slot set to `time` is due at the epoch minute `epochMinute`:
// its local time is `time`, or `time` was skipped by a clock change just
// before it on the same date (it is then due at the first minute after).
bool automationDueAt(AutomationTime time, int64_t epochMinute);

// The epoch minutes a pass examines: those after the previous pass's up to
// now, at most the last ten; only now after no pass or a clock set back.
QList<int64_t> automationPassMinutes(std::optional<int64_t> previousMinute, int64_t nowMinute);

// The automation's part of the main screen's model.
class AutomationModel : public MainScreenPart {
    Q_OBJECT
public:
    using MainScreenPart::MainScreenPart;

    AutomationTimerList autoOnTimers = automationDefaultTimers();
    AutomationTimerList autoOffTimers = automationDefaultTimers();
    AutomationTimerList wakeTimers = automationDefaultTimers();
    int selectedAutoOnTimerIndex = 0;
    int selectedAutoOffTimerIndex = 0;
    int selectedWakeTimerIndex = 0;
    int autoPresenceTabIndex = 0;
    PresenceSettingsConfig presenceSettings;
    HueDistanceUnit distanceUnit = HueDistanceUnit::metres;
    std::optional<QString> automationBridgeSignature;
    std::optional<QString> presenceSignature;
    HueBridgeArrivalTracker bridgeArrivalTracker;
    HueGeographicArrivalTracker geographicArrivalTracker;
    CallAlertSettings callAlerts;
    bool automationRunning = false;

    // The guard on Hue remotes, for the bridge `remoteOffGuardKey` ("address|
    // bridge id"). Times are the Clock's monotonic milliseconds.
    bool remoteOffGuardBusy = false;
    bool remoteOffGuardBaselineReady = false;
    bool externalGeneralOffRunning = false;
    QString remoteOffGuardKey;
    // Sensor id -> "<lastupdated>|<buttonevent>" at the last pass.
    QHash<QString, QString> remoteOffGuardLastEvents;
    // "<sensor id>|<button event>" that the bridge's rules turn into an OFF.
    QSet<QString> remoteOffGuardRuleEvents;
    std::optional<int64_t> remoteOffGuardRulesReadAt;
    std::optional<int64_t> remoteOffGuardLastPollAt;

    AutomationTimerPtr selectedAutoOnTimer() const { return autoOnTimers.value(selectedAutoOnTimerIndex); }
    AutomationTimerPtr selectedAutoOffTimer() const { return autoOffTimers.value(selectedAutoOffTimerIndex); }
    AutomationTimerPtr selectedWakeTimer() const { return wakeTimers.value(selectedWakeTimerIndex); }
};

class MainScreenAutoTimers : public MainScreenAutomationGroup {
public:
    explicit MainScreenAutoTimers(MainScreenState &state);
    ~MainScreenAutoTimers() override;

    AutomationModel model;
    // The platform locale's country code (none when it has none); tests
    // replace it.
    std::function<std::optional<QString>()> localeCountry;

    void initializePresenceDistanceUnit() override;
    // Reads the stored document (and this device's call alerts) into the
    // model. Never fails: an unreadable document is kept aside and the
    // slots stay as they were.
    void loadAutomationSettingsFromStorage() override;
    // Writes the document and this device's call alerts.
    void saveAutomationSettingsToStorage();
    void saveLocalCallAlerts();

    // The engine: a pass every 5 s (the first 2 s after the start).
    void startAutomationEngine() override;
    void cancelEngineTimer() override;
    QCoro::Task<> checkAutomationRules() override;
    QCoro::Task<> runAutomationRules();
    void noteManualGeneralOff() override;
    void readBoardTimerSlots(BoardModelValues &values) const override;

    // Switches the target lights, each proved by the bridge's answer; true
    // when every target confirmed. Stops (false) when `stillValid` fails or
    // the bridge selection moves.
    QCoro::Task<bool> setAutomationTargetsPower(bool on, bool allTargets, QStringList lightNames, QStringList groupNames,
                                                QString label, std::function<bool()> stillValid = {});
    LightList automationTargetLights(bool allTargets, const QStringList &lightNames, const QStringList &groupNames) const;
    AmbianceItemPtr automationAmbianceByName(const std::optional<QString> &name) const;
    QCoro::Task<> runAutomationDynamicEffect(QString effectMode, bool allTargets, QStringList lightNames,
                                             QStringList groupNames, QString label, std::function<bool()> stillValid);
    QCoro::Task<> runPresenceRuleAction(bool on, PresenceRuleConfig rule, QString label,
                                        std::function<bool()> outerValid);

    // The wake ramps of a slot (started by a pass, not awaited): brightness
    // from 1 % to 100 % in one-minute levels, or the speed wake's blinks.
    QCoro::Task<> runWakeProgressive(AutomationTimerPtr slot);
    QCoro::Task<> runWakeSpeed(AutomationTimerPtr slot);
    // "on" and the brightness (with a palette colour for the first level),
    // proved by the bridge's answer.
    QCoro::Task<bool> setHueLightBrightnessPercent(LightItemPtr light, double percent,
                                                   std::optional<ArgbColor> color = std::nullopt);

    // The guard on Hue remotes: a pass every tick of the model's timer,
    // throttled (3 s, 600 ms while something animates, 30 s through the
    // relay), reads the remotes and, when one reported an OFF or the bridge
    // reports every lamp off while an effect runs, runs the external OFF.
    void pollHueRemoteOffGuard() override;
    QCoro::Task<> runRemoteOffGuardPass();
    void resetHueRemoteOffGuard() override;
    QCoro::Task<> handleExternalGeneralOff(QString reason) override;
    // Runs `change` inside one state update of the main screen.
    void hueDiscoSetState(const std::function<void()> &change);

    // The epoch minute of the last pass (none before the first).
    std::optional<int64_t> lastPassMinute;

private:
    QCoro::Task<> fireOn(AutomationTimerPtr slot);
    // The palette's colours on the target lamps, one after the other, while
    // `stillValid` holds.
    QCoro::Task<> sendPaletteToTargets(AmbianceItemPtr palette, LightList targets, std::function<bool()> stillValid);
    QList<int64_t> windowMinutes() const;
    std::function<bool()> wakeValidity(const AutomationTimerPtr &slot) const;
    std::unique_ptr<ClockTimer> m_engineTimer;
    std::unique_ptr<ClockTimer> m_firstCheck;
    void loadPresenceSettings(const HueJson *value);
};

// A palette is an ambiance of colours only: no bridge scene, no effect. A
// timer sends it to its own lamps; the other ambiances go through the
// ambiance operations.
bool automationIsPalette(const AmbianceItemPtr &ambiance);

// The model's automation operations (installed at start-up wiring).
MainScreenAutoTimers &zelvaneAutoTimers(MainScreenState &state);

// Start-up wiring: the model's automation group is this one.
void zelvaneInstallAutoTimers();

inline const QString kAutoSettingsKey = QStringLiteral("zelvane_auto_settings_v2");
inline const QString kCallAlertsKey = QStringLiteral("call_alerts_this_phone_v1");
inline const QString kDistanceUnitKey = QStringLiteral("zelvane_distance_unit_local_v1");
