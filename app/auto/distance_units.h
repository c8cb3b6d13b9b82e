#pragma once
// The unit of presence distances, and the one a country uses.
#include <QString>
#include <optional>

enum class HueDistanceUnit { metres, yards };

// "m" or "yd", as stored.
QString hueDistanceUnitText(HueDistanceUnit unit);
std::optional<HueDistanceUnit> hueDistanceUnitFromText(const std::optional<QString> &text);
// Yards for the United States, the United Kingdom, Liberia and Myanmar
// (code trimmed and upper-cased), metres for any other code or none.
HueDistanceUnit hueDefaultDistanceUnit(const std::optional<QString> &countryCode);
// Retired country codes take their successor's: BU, DD, FX, TP, YD, ZR.
QString hueCurrentCountryCode(const QString &code);
