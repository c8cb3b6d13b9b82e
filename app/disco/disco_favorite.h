#pragma once
// A disco favourite: a named set of the show's settings, and its stored form.
// The list lives in one synced preference as a JSON list of objects whose
// keys always come in the same order; the readers here never fail: a field
// that is missing, malformed or not a finite number takes its default.
#include "link/hue_json.h"

#include <QList>
#include <QString>
#include <memory>
#include <optional>

struct DiscoFavorite {
    QString name;
    double bpm = 120;
    double sensitivity = 0.6;
    double speed = 1;
    double brightness = 100;
    double colorPower = 1;
    double smooth = 0;
    double flashOnMs = 200;
    int flashes = 1;
    double lampBatch = 1;
    QString mode = QStringLiteral("party");
    QString attackMode = QStringLiteral("mix");
    QString movement = QStringLiteral("together");
    double floor = 0;

    bool operator==(const DiscoFavorite &) const = default;
};
// Favourites are compared by identity: two may bear the same name.
using DiscoFavoritePtr = std::shared_ptr<DiscoFavorite>;
using DiscoFavoriteList = QList<DiscoFavoritePtr>;

namespace disco_favorite_keys {
// The list (synced with the account).
inline const QString kFavorites = QStringLiteral("zelvane_disco_favorites_v1");
// The last stored list that could not be read, kept on this device only so
// that the next save does not lose it.
inline const QString kUnreadableFavorites = QStringLiteral("zelvane_disco_favorites_unreadable_v1");
} // namespace disco_favorite_keys

// "MY FAVORITE MODE " and `number`.
QString discoDefaultFavoriteName(int number);

// A stored value as a finite number: a JSON number as it is, a text parsed as
// ASCII decimal ("120", " 0.6"); anything else, a missing value, or text
// that is no finite number ("nan", "inf", "1e999") gives `fallback`.
double discoDoubleValue(const HueJson *value, double fallback);

// One stored element at position `index` (from 0). An element that is not an
// object gives `current` (the show's settings) named after its position.
// Numbers keep their value without range limits, but for "flashes"
// (1..3, to the nearest whole number) and "floor" (0..0.3); an unknown
// attack mode or movement gives "mix" or "together"; any mode text is kept.
DiscoFavorite discoFavoriteFromMap(const HueJson &value, int index, const DiscoFavorite &current);

// One favourite as its stored element: "name", "bpm", "sensitivity",
// "speed", "brightness", "colorPower", "smooth", "flashOnMs", "flashes",
// "lampBatch", "mode", "attackMode", "movement", "floor", in this order; the
// reals always with a fractional part (120.0), "flashes" an integer.
HueJson discoFavoriteToMap(const DiscoFavorite &favorite);

// The stored text of a list, in order.
QString discoFavoritesToText(const DiscoFavoriteList &favorites);
// The favourites of a stored text; nothing when the text is not JSON or not
// a list (the caller keeps its own).
std::optional<DiscoFavoriteList> discoFavoritesFromText(const QString &text, const DiscoFavorite &current);
