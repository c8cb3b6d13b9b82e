#pragma once
// The timer slots, the presence settings and the call alerts, as the
// automation keeps them on the main screen, and their stored forms: the
// synced document "zelvane_auto_settings_v2" and this device's
// "call_alerts_this_phone_v1". The readers never fail on bad input.
#include "auto/distance_units.h"
#include "link/hue_json.h"

#include <QList>
#include <QString>
#include <QStringList>
#include <array>
#include <cstdint>
#include <memory>
#include <optional>

struct AutomationTime {
    int hour = 0;
    int minute = 0;
    friend bool operator==(const AutomationTime &, const AutomationTime &) = default;
};

using AutomationDays = std::array<bool, 7>; // Monday first

inline constexpr AutomationDays kAutomationEveryDay{true, true, true, true, true, true, true};

// One slot; the three lists use the fields of their own kind and carry the
// others unchanged.
struct AutomationTimerConfig {
    QString name;
    bool autoOnEnabled = false;
    bool autoOffEnabled = false;
    bool wakeEnabled = false;
    AutomationTime autoOnTime{7, 30};
    AutomationTime autoOffTime{23, 0};
    AutomationTime wakeTime{7, 0};
    int wakeDuration = 30;
    QString wakeMode = QStringLiteral("progressive");
    int wakeBlinkSeconds = 30;
    AutomationDays autoOnDays = kAutomationEveryDay;
    AutomationDays autoOffDays = kAutomationEveryDay;
    AutomationDays wakeDays = kAutomationEveryDay;
    bool autoOnAllTargets = true;
    bool autoOffAllTargets = true;
    bool wakeAllTargets = true;
    QStringList autoOnLightTargets;
    QStringList autoOffLightTargets;
    QStringList wakeLightTargets;
    QStringList autoOnGroupTargets;
    QStringList autoOffGroupTargets;
    QStringList wakeGroupTargets;
    std::optional<QString> autoOnAmbianceTarget;
    std::optional<QString> autoOffAmbianceTarget;
    std::optional<QString> wakeAmbianceTarget;
    QString autoOnEffectMode = QStringLiteral("normal");
    QString autoOffEffectMode = QStringLiteral("normal");
    QString wakeEffectMode = QStringLiteral("normal");

    // Never stored: the last firing of each kind, and a running wake ramp.
    std::optional<QString> lastAutoOnRunKey;
    std::optional<QString> lastAutoOffRunKey;
    std::optional<QString> lastWakeRunKey;
    bool wakeRunning = false;
};

using AutomationTimerPtr = std::shared_ptr<AutomationTimerConfig>;
using AutomationTimerList = QList<AutomationTimerPtr>;

inline constexpr int kAutomationSlotCount = 5;

// "Timer " and the position from 1.
AutomationTimerPtr automationDefaultTimer(int index);
AutomationTimerList automationDefaultTimers();

struct PresenceRuleConfig {
    bool enabled = false;
    int distanceMeters = 50;
    bool allTargets = true;
    QStringList lightTargets;
    QStringList groupTargets;
    QString effectMode = QStringLiteral("normal");
    std::optional<QString> ambianceName;
};

struct PresenceSettingsConfig {
    PresenceRuleConfig arriveOn;
    PresenceRuleConfig arriveOff;
    std::optional<double> homeLatitude;
    std::optional<double> homeLongitude;
    std::optional<QString> homeAddress;
    std::optional<QString> homeWifiSsid;
    std::optional<bool> wasInsideLeave;
    std::optional<bool> wasHomeWifiConnected;
    bool wifiLeaveEnabled = false;
    QString status = QStringLiteral("Position maison non définie");
};

struct HueGeographicArrivalTracker {
    std::optional<bool> manualOff;
    int counter = 0;
    std::optional<double> lastValue;
    void reset()
    {
        manualOff.reset();
        counter = 0;
        lastValue.reset();
    }
    void markManualOff()
    {
        manualOff = true;
        counter = 0;
    }
};

struct HueBridgeArrivalTracker {
    void reset() {}
    void markManualOff() {}
};

// This device's call alerts.
struct CallAlertSettings {
    bool callAlertPhoneEnabled = false;
    bool callAlertWhatsappEnabled = false;
    bool callAlertAllTargets = true;
    QStringList callAlertLightTargets;
    QStringList callAlertGroupTargets;
    int64_t callAlertColorValue = 0xFFFF1493;
    int64_t callAlertSpeedMs = 450;
};

// Value readers.
int64_t automationIntValue(const HueJson *value, int64_t fallback);
std::optional<double> automationNullableDoubleValue(const HueJson *value);
QStringList automationStringListValue(const HueJson *value);
AutomationDays automationBoolListValue(const HueJson *value, const AutomationDays &fallback);
AutomationTime automationTimeFromMap(const HueJson *value, AutomationTime fallback);

// "HH:MM".
QString formatTime(AutomationTime time);

// Stored forms (keys in their stored order).
HueJson automationTimeToMap(AutomationTime time);
HueJson automationTimerToMap(const AutomationTimerConfig &slot);
QString automationTimerText(const AutomationTimerConfig &slot);
HueJson presenceRuleToMap(const PresenceRuleConfig &rule);
HueJson presenceSettingsToMap(const PresenceSettingsConfig &settings);
HueJson callAlertsToMap(const CallAlertSettings &alerts);

AutomationTimerPtr automationTimerFromMap(const HueJson *value, int index);
// Five slots: the stored ones (at most five), then default slots. A stored
// slot equal to the previous list's slot at its place keeps that object.
AutomationTimerList automationTimerListFromMap(const HueJson *value, const AutomationTimerList &previous = {});
PresenceRuleConfig presenceRuleFromMap(const HueJson *value);
// The call-alert fields of `object` (missing ones at their defaults).
CallAlertSettings callAlertsFromMap(const HueJson &object);
