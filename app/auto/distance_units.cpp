/*
 * Converts the presence distance unit to and from its stored text, and derives a default unit from
 * a country code.
 */
#include "auto/distance_units.h"

QString hueDistanceUnitText(HueDistanceUnit unit)
{
    return unit == HueDistanceUnit::yards ? QStringLiteral("yd") : QStringLiteral("m");
}

std::optional<HueDistanceUnit> hueDistanceUnitFromText(const std::optional<QString> &text)
{
    // An empty optional never equals a text, so it falls through to nullopt without a check. The
    // match is exact: "M" is not accepted.
    if (text == QStringLiteral("m"))
        return HueDistanceUnit::metres;
    if (text == QStringLiteral("yd"))
        return HueDistanceUnit::yards;
    return std::nullopt;
}

HueDistanceUnit hueDefaultDistanceUnit(const std::optional<QString> &countryCode)
{
    if (!countryCode)
        return HueDistanceUnit::metres;
    const QString code = countryCode->trimmed().toUpper();
    if (code == QLatin1String("US") || code == QLatin1String("GB") || code == QLatin1String("LR")
        || code == QLatin1String("MM"))
        return HueDistanceUnit::yards;
    return HueDistanceUnit::metres;
}

QString hueCurrentCountryCode(const QString &code)
{
    // Pairs of retired and current code. The lookup expects upper case; "BU" gives "MM", for which
    // hueDefaultDistanceUnit then returns yards.
    static const char *const retired[][2] = {{"BU", "MM"}, {"DD", "DE"}, {"FX", "FR"},
                                             {"TP", "TL"}, {"YD", "YE"}, {"ZR", "CD"}};
    for (const auto &pair : retired)
        if (code == QLatin1String(pair[0]))
            return QString::fromLatin1(pair[1]);
    return code;
}
