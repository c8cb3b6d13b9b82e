/*
 * Turns disco favourites into JSON text and back. Writing builds an object for each favourite,
 * gathers them in an array and prints it compactly; reading decodes the text, refuses anything but
 * an array, then builds one favourite from each element. Each field is read on its own with a
 * fallback, so a damaged field costs only itself and a damaged element does not cost its
 * neighbours. Nothing is kept between calls.
 */
#include "disco/disco_favorite.h"

#include "base/json_depth.h"
#include "store/preferences.h"

#include <algorithm>
#include <cmath>

namespace {
// The text form of a stored value: a string as it is, anything else as its
// JSON text; none when missing or null.
std::optional<QString> textValue(const HueJson *value)
{
    if (!value || value->is_null())
        return std::nullopt;
    // Strings go apart because their JSON text would bring its quotes along; a name stored as the
    // number 5 reads as "5".
    if (value->is_string())
        return QString::fromStdString(value->get_ref<const std::string &>());
    return QString::fromStdString(zelvaneJsonCompactText(*value));
}

// The value when it is one of `accepted`, else the first of them.
QString oneOf(const HueJson *value, std::initializer_list<const char *> accepted)
{
    const std::optional<QString> text = hueString(value);
    for (const char *choice : accepted)
        if (text && *text == QLatin1String(choice))
            return *text;
    // The order of `accepted` matters and it must not be empty: its first entry is the default.
    // The match is exact, so "Bass" gives "mix".
    return QLatin1String(*accepted.begin());
}

// A real as JSON: nlohmann writes a double with a fractional part (120.0).
HueJson real(double value) { return HueJson(static_cast<double>(value)); }
} // namespace

QString discoDefaultFavoriteName(int number) { return QStringLiteral("MY FAVORITE MODE ") + QString::number(number); }

double discoDoubleValue(const HueJson *value, double fallback)
{
    if (!value || value->is_null())
        return fallback;
    if (value->is_number())
        return hueNumber(*value).value_or(fallback);
    if (value->is_string())
        return zelvaneDoubleFromStoredValue(PrefValue(QString::fromStdString(value->get_ref<const std::string &>())))
            .value_or(fallback);
    // true, a list or an object never reads as a number.
    return fallback;
}

DiscoFavorite discoFavoriteFromMap(const HueJson &value, int index, const DiscoFavorite &current)
{
    // Indexes start at 0 and names at 1: the element at index 2 falls back to "MY FAVORITE MODE
    // 3".
    const QString positionName = discoDefaultFavoriteName(index + 1);
    if (!value.is_object()) {
        DiscoFavorite favorite = current;
        favorite.name = positionName;
        return favorite;
    }
    const ZelvaneJsonMemberIndex members(value);
    const auto field = [&members](const char *key) { return members.find(key); };
    DiscoFavorite favorite;
    // Only a missing or null name takes the position's; an empty string is a value and stays
    // empty.
    favorite.name = textValue(field("name")).value_or(positionName);
    // These fallbacks repeat the initialisers of DiscoFavorite, so a default changed in one place
    // must change in the other.
    favorite.bpm = discoDoubleValue(field("bpm"), 120);
    favorite.sensitivity = discoDoubleValue(field("sensitivity"), 0.6);
    favorite.speed = discoDoubleValue(field("speed"), 1);
    favorite.brightness = discoDoubleValue(field("brightness"), 100);
    favorite.colorPower = discoDoubleValue(field("colorPower"), 1);
    favorite.smooth = discoDoubleValue(field("smooth"), 0);
    favorite.flashOnMs = discoDoubleValue(field("flashOnMs"), 200);
    // Clamped before the cast, since converting a double too large for an int is undefined: 1e300
    // becomes 3, 2.5 rounds to 3, 0 becomes 1.
    favorite.flashes = int(std::round(std::clamp(discoDoubleValue(field("flashes"), 1), 1.0, 3.0)));
    favorite.lampBatch = discoDoubleValue(field("lampBatch"), 1);
    favorite.attackMode = oneOf(field("attackMode"), {"mix", "bass", "percussion"});
    favorite.movement = oneOf(field("movement"), {"together", "alternate", "random"});
    favorite.floor = std::clamp(discoDoubleValue(field("floor"), 0), 0.0, 0.3);
    favorite.mode = textValue(field("mode")).value_or(QStringLiteral("party"));
    return favorite;
}

HueJson discoFavoriteToMap(const DiscoFavorite &favorite)
{
    // A field added here also needs its line in discoFavoriteFromMap(), or it falls back to its
    // default at the next load.
    HueJson element = HueJson::object();
    element["name"] = favorite.name.toStdString();
    element["bpm"] = real(favorite.bpm);
    element["sensitivity"] = real(favorite.sensitivity);
    element["speed"] = real(favorite.speed);
    element["brightness"] = real(favorite.brightness);
    element["colorPower"] = real(favorite.colorPower);
    element["smooth"] = real(favorite.smooth);
    element["flashOnMs"] = real(favorite.flashOnMs);
    element["flashes"] = favorite.flashes;
    element["lampBatch"] = real(favorite.lampBatch);
    element["mode"] = favorite.mode.toStdString();
    element["attackMode"] = favorite.attackMode.toStdString();
    element["movement"] = favorite.movement.toStdString();
    element["floor"] = real(favorite.floor);
    return element;
}

QString discoFavoritesToText(const DiscoFavoriteList &favorites)
{
    // Made an array at once, so that no favourites give "[]", which reads back as an empty list; a
    // default JSON value would print "null" and be refused.
    HueJson list = HueJson::array();
    for (const DiscoFavoritePtr &favorite : favorites)
        list.push_back(discoFavoriteToMap(*favorite));
    return QString::fromStdString(zelvaneJsonCompactText(list));
}

std::optional<DiscoFavoriteList> discoFavoritesFromText(const QString &text, const DiscoFavorite &current)
{
    const std::optional<HueJson> decoded = zelvaneDecodeJson(text.toUtf8());
    if (!decoded || !decoded->is_array())
        return std::nullopt;
    DiscoFavoriteList favorites;
    // Counts damaged elements too, so the position names of later ones do not shift.
    int index = 0;
    for (const HueJson &element : *decoded)
        favorites.append(std::make_shared<DiscoFavorite>(discoFavoriteFromMap(element, index++, current)));
    return favorites;
}
