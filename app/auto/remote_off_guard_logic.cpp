/*
 * Reads remotes, rules and group 0 out of decoded Hue v1 JSON. The remote scan and the rule scan
 * meet in one key: a reading's sensorId and buttonEvent joined by "|" have the form of the strings
 * that the rule scan returns, so a caller can look one up in the other. An entry that does not fit
 * is skipped and the scan goes on with the next. No result depends on an earlier call.
 */
#include "auto/remote_off_guard_logic.h"

#include <QRegularExpression>
#include <cmath>
#include <limits>

namespace {

// A decimal integer in text (surrounding spaces allowed), within int range.
std::optional<int> integerInText(const QString &text)
{
    bool ok = false;
    // Base 10 is fixed, so "010" reads as 10 and "0x10" is refused. An empty text, "10.5" and a
    // number beyond int all leave ok false.
    const int value = text.trimmed().toInt(&ok, 10);
    return ok ? std::optional<int>(value) : std::nullopt;
}

// A finite number within int range, rounded; or a text holding an integer.
std::optional<int> buttonEventValue(const HueJson *value)
{
    if (!value)
        return std::nullopt;
    if (value->is_string())
        return integerInText(QString::fromStdString(value->get_ref<const std::string &>()));
    const std::optional<double> number = hueNumber(value);
    if (!number)
        return std::nullopt;
    const double rounded = std::round(*number);
    // Checked after rounding and before the cast, because casting a double outside int's range is
    // undefined. 2147483647.4 rounds down and passes; 2147483647.5 rounds to 2147483648 and is
    // refused.
    if (rounded < double(std::numeric_limits<int>::min()) || rounded > double(std::numeric_limits<int>::max()))
        return std::nullopt;
    return int(rounded);
}

// A rule condition's value "as text": a text, or a JSON integer.
std::optional<int> conditionValue(const HueJson *value)
{
    if (!value)
        return std::nullopt;
    if (value->is_string())
        return integerInText(QString::fromStdString(value->get_ref<const std::string &>()));
    // Unsigned comes first because is_number_integer() is also true for unsigned values: read as
    // int64_t, 18446744073709551615 would turn into -1 and pass the range check below.
    if (value->is_number_unsigned()) {
        const uint64_t number = value->get<uint64_t>();
        return number <= uint64_t(std::numeric_limits<int>::max()) ? std::optional<int>(int(number)) : std::nullopt;
    }
    if (value->is_number_integer()) {
        const int64_t number = value->get<int64_t>();
        if (number >= std::numeric_limits<int>::min() && number <= std::numeric_limits<int>::max())
            return int(number);
    }
    // A JSON number with a fraction part, even 1002.0, ends here without a value; buttonEventValue
    // would round it.
    return std::nullopt;
}

bool switchesGroupZeroOff(const HueJson &actions)
{
    for (const HueJson &action : actions) {
        if (!action.is_object() || hueStringMember(action, "address") != QStringLiteral("/groups/0/action"))
            continue;
        const HueJson *body = hueObjectMember(action, "body");
        // One such action is enough. An action that only sets brightness has no "on" and does not
        // count as an OFF.
        if (body && hueBoolMember(*body, "on") == false)
            return true;
    }
    return false;
}

} // namespace

bool zelvaneIsRemoteSensor(const QString &type, const QString &modelId)
{
    const QString t = type.toLower();
    const QString m = modelId.toLower();
    if (t == QLatin1String("zllswitch") || t == QLatin1String("zgpswitch") || t == QLatin1String("zllrelativerotary")
        || t.contains(QLatin1String("button")))
        return true;
    // The model id decides when the type is not recognised. These are substring tests, so "RWL021"
    // matches through "rwl"; two empty texts match nothing.
    return m.contains(QLatin1String("rwl")) || m.contains(QLatin1String("rom")) || m.contains(QLatin1String("tap"))
           || m.contains(QLatin1String("but"));
}

QList<HueRemoteButtonEvent> zelvaneRemoteButtonEventsFromV1(const HueJson &sensors)
{
    QList<HueRemoteButtonEvent> events;
    if (!sensors.is_object())
        return events;
    for (auto it = sensors.begin(); it != sensors.end(); ++it) {
        const HueJson &sensor = it.value();
        if (!sensor.is_object())
            continue;
        const QString type = hueStringMember(sensor, "type").value_or(QString());
        const QString modelId = hueStringMember(sensor, "modelid").value_or(QString());
        const HueJson *state = hueObjectMember(sensor, "state");
        // Type and model id may be missing, as one of them can identify the remote alone, but
        // without a "state" object there is no event to read.
        if (!zelvaneIsRemoteSensor(type, modelId) || !state)
            continue;
        const std::optional<int> buttonEvent = buttonEventValue(hueMember(*state, "buttonevent"));
        if (!buttonEvent)
            continue;
        events.append({QString::fromStdString(it.key()),
                       hueStringMember(sensor, "name").value_or(QStringLiteral("Télécommande Hue")), modelId,
                       hueStringMember(*state, "lastupdated").value_or(QString()), *buttonEvent});
    }
    return events;
}

QSet<QString> zelvaneGlobalOffRuleEventsFromV1(const HueJson &rules)
{
    // Anchored at both ends, with an id that cannot span a slash: "/sensors/12/state/buttonevent"
    // captures "12", while the address of the same sensor's "lastupdated" does not match.
    static const QRegularExpression buttonAddress(QStringLiteral("^/sensors/([^/]+)/state/buttonevent$"));
    QSet<QString> events;
    if (!rules.is_object())
        return events;
    for (const auto &[id, rule] : rules.items()) {
        (void)id;
        // Only the exact status "disabled" drops a rule; one without a status is read as enabled.
        if (!rule.is_object() || hueStringMember(rule, "status") == QStringLiteral("disabled"))
            continue;
        const HueJson *actions = hueArrayMember(rule, "actions");
        const HueJson *conditions = hueArrayMember(rule, "conditions");
        if (!actions || !conditions || !switchesGroupZeroOff(*actions))
            continue;
        for (const HueJson &condition : *conditions) {
            // Only "eq" ties the rule to one exact event value, which the key needs.
            if (!condition.is_object() || hueStringMember(condition, "operator") != QStringLiteral("eq"))
                continue;
            const QRegularExpressionMatch match =
                buttonAddress.match(hueStringMember(condition, "address").value_or(QString()));
            const std::optional<int> value = conditionValue(hueMember(condition, "value"));
            // Sensor 12 with value "1002" gives "12|1002". The number is written anew, so " 1002 "
            // and 1002 give the same key, and the set keeps it once when several rules share it.
            if (match.hasMatch() && value)
                events.insert(match.captured(1) + QLatin1Char('|') + QString::number(*value));
        }
    }
    return events;
}

bool zelvaneGroupZeroReportsOff(const HueJson &groupZero)
{
    const HueJson *state = hueObjectMember(groupZero, "state");
    // "any_on" must be present and false, so an answer without it is not taken for off; "all_on"
    // may be missing and only vetoes when true.
    return state && hueBoolMember(*state, "any_on") == false && hueBoolMember(*state, "all_on") != true;
}
