/*
 * Turns timer slots, presence rules and call alerts into JSON and back. The writers put fields
 * under fixed key names; the readers look the same names up and pass each value through a small
 * reader that replaces a missing or mistyped one with a default. A key must therefore be spelled
 * alike on both sides, or its setting silently returns to the default at the next read. The text
 * of a written slot also decides whether a reloaded slot is the same as the one in memory, so
 * adding a field to the writer changes that comparison too.
 */
#include "auto/automation_settings.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace {

// The text a stored value reads as: a string's content, the JSON text of
// anything else ("null" for null).
QString textOf(const HueJson &value)
{
    // Strings are handled apart because their JSON text would carry quotes and escapes.
    if (value.is_string())
        return QString::fromStdString(value.get_ref<const std::string &>());
    return hueJsonText(value);
}

// A missing key and a JSON null both give nullopt. Other values are kept as text, so the number 5
// reads as "5".
std::optional<QString> nullableText(const HueJson *value)
{
    if (!value || value->is_null())
        return std::nullopt;
    return textOf(*value);
}

// Strict on type: a stored 1 or "true" is not a boolean and gives the fallback.
bool boolOr(const HueJson *value, bool fallback)
{
    return value && value->is_boolean() ? value->get<bool>() : fallback;
}

// Clamps in 64 bits before narrowing to int, so a stored 5000000000 ends at `high` instead of
// wrapping.
int limited(int64_t value, int low, int high) { return int(std::clamp<int64_t>(value, low, high)); }

HueJson textList(const QStringList &list)
{
    // Made an array explicitly, because a default HueJson is null and an empty list has to be
    // written as [].
    HueJson array = HueJson::array();
    for (const QString &text : list)
        array.push_back(text.toStdString());
    return array;
}

HueJson dayList(const AutomationDays &days)
{
    // Gives seven booleans, the exact length automationBoolListValue insists on when reading.
    HueJson array = HueJson::array();
    for (bool day : days)
        array.push_back(day);
    return array;
}

HueJson nullableTextJson(const std::optional<QString> &text)
{
    return text ? HueJson(text->toStdString()) : HueJson(nullptr);
}

// An absent number is written as an explicit null, so the key is present either way.
HueJson nullableNumber(const std::optional<double> &number) { return number ? HueJson(*number) : HueJson(nullptr); }

} // namespace

// Apart from the name, the values come from the initialisers in AutomationTimerConfig, which makes
// those the fallback times of a stored slot as well. Each call allocates a new object, so slots
// never share state.
AutomationTimerPtr automationDefaultTimer(int index)
{
    auto slot = std::make_shared<AutomationTimerConfig>();
    slot->name = QStringLiteral("Timer ") + QString::number(index + 1);
    return slot;
}

AutomationTimerList automationDefaultTimers()
{
    AutomationTimerList list;
    for (int i = 0; i < kAutomationSlotCount; ++i)
        list.append(automationDefaultTimer(i));
    return list;
}

// Takes a JSON integer, or a string holding one, and gives the fallback for anything else. It does
// no range check of its own; callers that need one wrap the result in limited().
int64_t automationIntValue(const HueJson *value, int64_t fallback)
{
    if (value && value->is_number_integer()) {
        // An unsigned value above the int64_t maximum, such as 9223372036854775808, would turn
        // negative in the conversion below.
        if (value->is_number_unsigned() && value->get<uint64_t>() > uint64_t(std::numeric_limits<int64_t>::max()))
            return fallback;
        return value->get<int64_t>();
    }
    if (!value || !value->is_string())
        return fallback; // a real, a boolean, null or a container never reads as an integer
    bool ok = false;
    // The whole trimmed text has to be a decimal integer that fits: " 42 " gives 42, while "42.5"
    // and "42 s" give the fallback.
    const qlonglong parsed = textOf(*value).trimmed().toLongLong(&ok, 10);
    return ok ? int64_t(parsed) : fallback;
}

std::optional<double> automationNullableDoubleValue(const HueJson *value)
{
    if (!value)
        return std::nullopt;
    if (value->is_number())
        return hueNumber(*value);
    if (!value->is_string())
        return std::nullopt;
    bool ok = false;
    const double parsed = textOf(*value).trimmed().toDouble(&ok);
    if (!ok || !std::isfinite(parsed))
        return std::nullopt;
    return parsed;
}

// Elements that are not strings are kept as their JSON text, so [3, "a"] gives "3" and "a". Order
// and duplicates are preserved.
QStringList automationStringListValue(const HueJson *value)
{
    QStringList list;
    if (!value || !value->is_array())
        return list;
    for (const HueJson &element : *value)
        list.append(textOf(element));
    return list;
}

AutomationDays automationBoolListValue(const HueJson *value, const AutomationDays &fallback)
{
    // A list of another length cannot be matched to weekdays, so it is dropped whole rather than
    // padded or cut.
    if (!value || !value->is_array() || value->size() != 7)
        return fallback;
    AutomationDays days{};
    // An element that is not a boolean counts as false, not as the fallback's day: if the list
    // begins [true, 1], Monday is on and Tuesday off.
    for (size_t i = 0; i < 7; ++i)
        days[i] = (*value)[i].is_boolean() && (*value)[i].get<bool>();
    return days;
}

AutomationTime automationTimeFromMap(const HueJson *value, AutomationTime fallback)
{
    if (!value || !value->is_object())
        return fallback;
    // Hour and minute fall back separately and are clamped afterwards: {"hour": 25} with a
    // fallback of 7:30 gives 23:30.
    return {limited(automationIntValue(hueMember(*value, "hour"), fallback.hour), 0, 23),
            limited(automationIntValue(hueMember(*value, "minute"), fallback.minute), 0, 59)};
}

QString formatTime(AutomationTime time)
{
    // Both numbers are padded to two digits, so 7 and 5 give "07:05".
    return QStringLiteral("%1:%2").arg(time.hour, 2, 10, QLatin1Char('0')).arg(time.minute, 2, 10, QLatin1Char('0'));
}

HueJson automationTimeToMap(AutomationTime time)
{
    HueJson map = HueJson::object();
    map["hour"] = time.hour;
    map["minute"] = time.minute;
    return map;
}

HueJson automationTimerToMap(const AutomationTimerConfig &s)
{
    HueJson map = HueJson::object();
    map["name"] = s.name.toStdString();
    map["autoOnEnabled"] = s.autoOnEnabled;
    map["autoOffEnabled"] = s.autoOffEnabled;
    map["wakeEnabled"] = s.wakeEnabled;
    map["autoOnTime"] = automationTimeToMap(s.autoOnTime);
    map["autoOffTime"] = automationTimeToMap(s.autoOffTime);
    map["wakeTime"] = automationTimeToMap(s.wakeTime);
    map["wakeDuration"] = s.wakeDuration;
    map["wakeMode"] = s.wakeMode.toStdString();
    map["wakeBlinkSeconds"] = s.wakeBlinkSeconds;
    map["autoOnDays"] = dayList(s.autoOnDays);
    map["autoOffDays"] = dayList(s.autoOffDays);
    map["wakeDays"] = dayList(s.wakeDays);
    map["autoOnAllTargets"] = s.autoOnAllTargets;
    map["autoOffAllTargets"] = s.autoOffAllTargets;
    map["wakeAllTargets"] = s.wakeAllTargets;
    map["autoOnLightTargets"] = textList(s.autoOnLightTargets);
    map["autoOffLightTargets"] = textList(s.autoOffLightTargets);
    map["wakeLightTargets"] = textList(s.wakeLightTargets);
    map["autoOnGroupTargets"] = textList(s.autoOnGroupTargets);
    map["autoOffGroupTargets"] = textList(s.autoOffGroupTargets);
    map["wakeGroupTargets"] = textList(s.wakeGroupTargets);
    map["autoOnAmbianceTarget"] = nullableTextJson(s.autoOnAmbianceTarget);
    map["autoOffAmbianceTarget"] = nullableTextJson(s.autoOffAmbianceTarget);
    map["wakeAmbianceTarget"] = nullableTextJson(s.wakeAmbianceTarget);
    map["autoOnEffectMode"] = s.autoOnEffectMode.toStdString();
    map["autoOffEffectMode"] = s.autoOffEffectMode.toStdString();
    map["wakeEffectMode"] = s.wakeEffectMode.toStdString();
    return map;
}

// Equal texts mean equal stored fields, since both slots pass through the same writer in the same
// key order. The last run keys and wakeRunning are not written, so they never make two slots
// differ.
QString automationTimerText(const AutomationTimerConfig &slot) { return hueJsonText(automationTimerToMap(slot)); }

HueJson presenceRuleToMap(const PresenceRuleConfig &rule)
{
    HueJson map = HueJson::object();
    map["enabled"] = rule.enabled;
    map["distanceMeters"] = rule.distanceMeters;
    map["allTargets"] = rule.allTargets;
    map["lightTargets"] = textList(rule.lightTargets);
    map["groupTargets"] = textList(rule.groupTargets);
    map["effectMode"] = rule.effectMode.toStdString();
    map["ambianceName"] = nullableTextJson(rule.ambianceName);
    return map;
}

// wasInsideLeave, wasHomeWifiConnected and status are not written; they exist in memory only.
HueJson presenceSettingsToMap(const PresenceSettingsConfig &p)
{
    HueJson map = HueJson::object();
    map["arriveOn"] = presenceRuleToMap(p.arriveOn);
    map["arriveOff"] = presenceRuleToMap(p.arriveOff);
    map["homeLatitude"] = nullableNumber(p.homeLatitude);
    map["homeLongitude"] = nullableNumber(p.homeLongitude);
    map["homeAddress"] = nullableTextJson(p.homeAddress);
    map["homeWifiSsid"] = nullableTextJson(p.homeWifiSsid);
    map["wifiLeaveEnabled"] = p.wifiLeaveEnabled;
    // PresenceSettingsConfig has no fields for these two keys, so they are written as a constant
    // false.
    map["bridgeArriveEnabled"] = false;
    map["bridgeLeaveEnabled"] = false;
    return map;
}

HueJson callAlertsToMap(const CallAlertSettings &a)
{
    HueJson map = HueJson::object();
    map["callAlertPhoneEnabled"] = a.callAlertPhoneEnabled;
    map["callAlertWhatsappEnabled"] = a.callAlertWhatsappEnabled;
    map["callAlertAllTargets"] = a.callAlertAllTargets;
    map["callAlertLightTargets"] = textList(a.callAlertLightTargets);
    map["callAlertGroupTargets"] = textList(a.callAlertGroupTargets);
    map["callAlertColorValue"] = a.callAlertColorValue;
    map["callAlertSpeedMs"] = a.callAlertSpeedMs;
    return map;
}

// Begins with a complete default slot and overwrites it field by field, so input that is not an
// object still yields a usable slot. The index serves only for the default name.
AutomationTimerPtr automationTimerFromMap(const HueJson *value, int index)
{
    AutomationTimerPtr slot = automationDefaultTimer(index);
    if (!value || !value->is_object())
        return slot;
    const HueJson &m = *value;
    AutomationTimerConfig &s = *slot;
    // Trimming is only for the test: a name of spaces keeps "Timer 1", but " Salon " is stored
    // with its spaces.
    if (const HueJson *name = hueMember(m, "name"); name && !textOf(*name).trimmed().isEmpty())
        s.name = textOf(*name);
    s.autoOnEnabled = boolOr(hueMember(m, "autoOnEnabled"), false);
    s.autoOffEnabled = boolOr(hueMember(m, "autoOffEnabled"), false);
    s.wakeEnabled = boolOr(hueMember(m, "wakeEnabled"), false);
    const HueJson *mode = hueMember(m, "wakeMode");
    // Only the exact text "speed" selects that mode; a missing or unknown value becomes
    // "progressive".
    s.wakeMode = mode && mode->is_string() && mode->get_ref<const std::string &>() == "speed"
                     ? QStringLiteral("speed")
                     : QStringLiteral("progressive");
    // Missing gives 30, while a stored 5 becomes 15 and a stored 90 becomes 60.
    s.wakeBlinkSeconds = limited(automationIntValue(hueMember(m, "wakeBlinkSeconds"), 30), 15, 60);
    // The fallback is the time the default slot already holds, here 7:30.
    s.autoOnTime = automationTimeFromMap(hueMember(m, "autoOnTime"), s.autoOnTime);
    s.autoOffTime = automationTimeFromMap(hueMember(m, "autoOffTime"), s.autoOffTime);
    s.wakeTime = automationTimeFromMap(hueMember(m, "wakeTime"), s.wakeTime);
    s.wakeDuration = limited(automationIntValue(hueMember(m, "wakeDuration"), 30), 1, 60);
    s.autoOnDays = automationBoolListValue(hueMember(m, "autoOnDays"), kAutomationEveryDay);
    s.autoOffDays = automationBoolListValue(hueMember(m, "autoOffDays"), kAutomationEveryDay);
    s.wakeDays = automationBoolListValue(hueMember(m, "wakeDays"), kAutomationEveryDay);
    s.autoOnAllTargets = boolOr(hueMember(m, "autoOnAllTargets"), true);
    s.autoOffAllTargets = boolOr(hueMember(m, "autoOffAllTargets"), true);
    s.wakeAllTargets = boolOr(hueMember(m, "wakeAllTargets"), true);
    s.autoOnLightTargets = automationStringListValue(hueMember(m, "autoOnLightTargets"));
    s.autoOffLightTargets = automationStringListValue(hueMember(m, "autoOffLightTargets"));
    s.wakeLightTargets = automationStringListValue(hueMember(m, "wakeLightTargets"));
    s.autoOnGroupTargets = automationStringListValue(hueMember(m, "autoOnGroupTargets"));
    s.autoOffGroupTargets = automationStringListValue(hueMember(m, "autoOffGroupTargets"));
    s.wakeGroupTargets = automationStringListValue(hueMember(m, "wakeGroupTargets"));
    s.autoOnAmbianceTarget = nullableText(hueMember(m, "autoOnAmbianceTarget"));
    s.autoOffAmbianceTarget = nullableText(hueMember(m, "autoOffAmbianceTarget"));
    s.wakeAmbianceTarget = nullableText(hueMember(m, "wakeAmbianceTarget"));
    // Unlike wakeMode, an unknown effect mode is kept as it stands; only a missing or null one
    // becomes "normal".
    s.autoOnEffectMode = nullableText(hueMember(m, "autoOnEffectMode")).value_or(QStringLiteral("normal"));
    s.autoOffEffectMode = nullableText(hueMember(m, "autoOffEffectMode")).value_or(QStringLiteral("normal"));
    s.wakeEffectMode = nullableText(hueMember(m, "wakeEffectMode")).value_or(QStringLiteral("normal"));
    return slot;
}

AutomationTimerList automationTimerListFromMap(const HueJson *value, const AutomationTimerList &previous)
{
    AutomationTimerList result;
    if (value && value->is_array()) {
        for (int i = 0; i < int(value->size()) && i < kAutomationSlotCount; ++i) {
            AutomationTimerPtr slot = automationTimerFromMap(&(*value)[size_t(i)], i);
            // Keeping the old object preserves its last run keys and wakeRunning across a reload.
            // A slot with any changed stored field becomes a new object, with those back at their
            // initial values.
            if (i < previous.size() && previous[i] && automationTimerText(*previous[i]) == automationTimerText(*slot))
                slot = previous[i];
            result.append(slot);
        }
    }
    // Three stored slots have size 3 here, so indexes 3 and 4 add "Timer 4" and "Timer 5".
    while (result.size() < kAutomationSlotCount)
        result.append(automationDefaultTimer(int(result.size())));
    return result;
}

PresenceRuleConfig presenceRuleFromMap(const HueJson *value)
{
    PresenceRuleConfig rule;
    if (!value || !value->is_object())
        return rule;
    const HueJson &m = *value;
    const HueJson *mode = hueMember(m, "effectMode");
    rule.effectMode = mode ? textOf(*mode) : QStringLiteral("normal");
    // "ambiance" is not kept as an effect mode; the ambiance name itself is still read below.
    if (rule.effectMode == QLatin1String("ambiance"))
        rule.effectMode = QStringLiteral("normal");
    rule.enabled = boolOr(hueMember(m, "enabled"), false);
    // Missing gives 50, and a stored 250 becomes 100.
    rule.distanceMeters = limited(automationIntValue(hueMember(m, "distanceMeters"), 50), 5, 100);
    rule.allTargets = boolOr(hueMember(m, "allTargets"), true);
    rule.lightTargets = automationStringListValue(hueMember(m, "lightTargets"));
    rule.groupTargets = automationStringListValue(hueMember(m, "groupTargets"));
    rule.ambianceName = nullableText(hueMember(m, "ambianceName"));
    return rule;
}

CallAlertSettings callAlertsFromMap(const HueJson &m)
{
    CallAlertSettings a;
    a.callAlertPhoneEnabled = boolOr(hueMember(m, "callAlertPhoneEnabled"), false);
    a.callAlertWhatsappEnabled = boolOr(hueMember(m, "callAlertWhatsappEnabled"), false);
    const HueJson *all = hueMember(m, "callAlertAllTargets");
    // Only a stored boolean false clears this; a missing, null or mistyped value leaves all
    // targets on.
    a.callAlertAllTargets = !(all && all->is_boolean() && !all->get<bool>());
    a.callAlertLightTargets = automationStringListValue(hueMember(m, "callAlertLightTargets"));
    a.callAlertGroupTargets = automationStringListValue(hueMember(m, "callAlertGroupTargets"));
    // The default is 4294907027, more than a 32-bit int holds, hence the 64-bit field. Neither
    // this value nor the speed is clamped here.
    a.callAlertColorValue = automationIntValue(hueMember(m, "callAlertColorValue"), 0xFFFF1493);
    a.callAlertSpeedMs = automationIntValue(hueMember(m, "callAlertSpeedMs"), 450);
    return a;
}
