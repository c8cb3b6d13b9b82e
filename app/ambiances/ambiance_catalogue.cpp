/*
 * Supplies the effect ambiances and the icon table, and converts per-scope lists to and from
 * stored JSON text. Reading goes through zelvaneReadScopedList, then readEntries, which drops
 * unusable entries; writing builds the entries and has zelvaneWriteScopedList merge them into the
 * stored document so that other scopes survive. These functions work on text and report trouble
 * through flags, so saving a result, `rewritten` included, is left to the caller. Only
 * zelvaneKeepUnreadableDocument writes to the preferences.
 */
#include "ambiances/ambiance_catalogue.h"

#include "base/problem_log.h"
#include "link/hue_json.h"
#include "magic_zone/magic_zone_controller.h"
#include "pimp/pimp_colors.h"
#include "store/preferences.h"

#include <QColor>
#include <cstring>

namespace {
using nlohmann::ordered_json;

// This identifier and the glyph below are the fallback pair and must match the "palette" row of
// kIcons, so that a fallback in one direction converts back in the other.
constexpr int64_t kPaletteStoredCodePoint = 58475;
constexpr uint32_t kPaletteGlyph = 0xe40a;
constexpr uint32_t kIconAutoAwesome = 0xe65f;
// The gradient and hub glyphs have no row in kIcons, so zelvaneStoredIconCodePoint would answer
// the palette's identifier for them.
constexpr uint32_t kIconGradient = 0xe3e9;
constexpr uint32_t kIconHub = 0xe9f4;

// Lookups scan from the top and stop at the first match, so a repeated identifier, name or glyph
// would hide the later row. The identifiers live in saved documents: changing one turns icons
// already saved with it into the palette. The number of rows must equal kZelvaneAmbianceIconCount,
// since a shortfall still compiles and leaves rows with a null name, which strcmp cannot take.
const std::array<ZelvaneAmbianceIcon, kZelvaneAmbianceIconCount> kIcons = {{
    {"palette", 58475, 0xe40a},
    {"favorite", 57947, 0xe87d},
    {"casino", 57667, 0xeb40},
    {"local_fire_department", 58258, 0xef55},
    {"wb_twilight", 59099, 0xe1c6},
    {"spa", 58840, 0xeb4c},
    {"beach_access", 57558, 0xeb3e},
    {"celebration", 57673, 0xea65},
    {"park", 58488, 0xea63},
    {"light_mode", 58234, 0xe518},
    {"nightlight", 58414, 0xf03d},
    {"star", 58873, 0xe838},
    {"movie", 58381, 0xe02c},
    {"music_note", 58389, 0xe405},
    {"restaurant", 58674, 0xe56c},
    {"bed", 57559, 0xefdf},
    {"tv", 59015, 0xe333},
    {"weekend", 59105, 0xe16b},
    {"water_drop", 984482, 0xe798},
    {"cloud", 57711, 0xe2bd},
    {"flash_on", 58003, 0xe3e7},
    {"emoji_emotions", 57899, 0xea22},
    {"local_florist", 58259, 0xe545},
    {"ac_unit", 57399, 0xeb3b},
    {"wine_bar", 59121, 0xf1e8},
    {"coffee", 57720, 0xefef},
    {"cake", 57632, 0xe7e9},
    {"church", 984269, 0xeaae},
    {"house", 58152, 0xea44},
    {"home_work", 58141, 0xea09},
    {"pool", 58588, 0xeb48},
    {"forest", 984330, 0xea99},
    {"landscape", 58213, 0xe3f7},
    {"waves", 59091, 0xe176},
    {"sunny", 984437, 0xe81a},
    {"air", 57444, 0xefd8},
    {"bolt", 57582, 0xea0b},
    {"diamond", 984301, 0xead5},
    {"favorite_border", 57948, 0xe87e},
    {"pets", 58529, 0xe91d},
    {"sports_esports", 58856, 0xea28},
    {"theater_comedy", 58964, 0xea66},
    {"photo_camera", 58550, 0xe412},
    {"mic", 58337, 0xe029},
    {"headphones", 58111, 0xf01f},
    {"directions_car", 57815, 0xe531},
    {"flight", 58007, 0xe539},
    {"public", 58608, 0xe80b},
    {"rocket_launch", 984413, 0xeb9b},
    {"auto_awesome", 57527, 0xe65f},
    {"psychology", 58607, 0xea4a},
    {"self_improvement", 58735, 0xea78},
    {"local_bar", 58252, 0xe540},
    {"dinner_dining", 57808, 0xea57},
    {"room_service", 58685, 0xeb49},
    {"bathtub", 57551, 0xea41},
    {"child_care", 57696, 0xeb41},
    {"school", 58713, 0xe80c},
    {"work", 59122, 0xe8f9},
    {"eco", 57879, 0xea35},
}};

ArgbColor argb(const QColor &color) { return ArgbColor(uint32_t(color.rgba())); }

// A JSON integer, or a text that is one (base 10, no other character).
std::optional<int64_t> integerOf(const ordered_json &value)
{
    // JSON 12 and the text "12" both give 12, while 12.0 is a floating value and gives none.
    if (value.is_number_integer())
        return value.is_number_unsigned() ? int64_t(value.get<uint64_t>()) : value.get<int64_t>();
    QString text;
    if (value.is_string())
        text = QString::fromStdString(value.get<std::string>());
    else
        return std::nullopt;
    bool ok = false;
    const qlonglong parsed = text.toLongLong(&ok, 10);
    return ok ? std::optional<int64_t>(parsed) : std::nullopt;
}


std::optional<ordered_json> decode(const QString &text)
{
    std::optional<HueJson> decoded = hueDecodeJson(text);
    return decoded;
}

AmbianceList readEntries(const ordered_json &list)
{
    AmbianceList result;
    for (const ordered_json &entry : list) {
        if (!entry.is_object())
            continue;
        const QString name = zelvaneJsonMemberText(hueMember(entry, "name"));
        const ordered_json *icon = hueMember(entry, "iconCodePoint");
        // A missing or non-integer icon costs only the icon: the entry is kept with the palette.
        const int64_t code = icon ? integerOf(*icon).value_or(kPaletteStoredCodePoint) : kPaletteStoredCodePoint;
        std::vector<ArgbColor> colors;
        // An item that is no integer is skipped without losing the other colours. The mask keeps
        // the low 32 bits, so 4294901760 and its signed form -65536 both give 0xFFFF0000, opaque
        // red.
        if (const ordered_json *stored = hueMember(entry, "colors"); stored && stored->is_array())
            for (const ordered_json &color : *stored)
                if (const auto value = integerOf(color))
                    colors.push_back(ArgbColor(uint32_t(uint64_t(*value) & 0xFFFFFFFFu)));
        // Trimming serves the test only; a kept name retains its outer spaces.
        if (name.trimmed().isEmpty() || colors.empty())
            continue;
        AmbianceOptions personal;
        personal.custom = true;
        result.push_back(std::make_shared<AmbianceItem>(name, iconFromCodePoint(code), std::move(colors), personal));
    }
    return result;
}
} // namespace

AmbianceList zelvaneAmbiances()
{
    const ArgbColor hueOne = zelvaneMagicZone().hueOneDisplayColor();
    return {
        std::make_shared<AmbianceItem>(QStringLiteral("MAGIC ZONE"), kIconAutoAwesome,
                                       std::vector<ArgbColor>{argb(huePimpOnColor()), argb(huePimpOffColor()),
                                                              ArgbColor(0xFFE040FBu), ArgbColor(0xFF18FFFFu)}),
        std::make_shared<AmbianceItem>(QStringLiteral("VOVIR ARU VID"), kIconGradient,
                                       std::vector<ArgbColor>{hueOne, hueOne}),
        std::make_shared<AmbianceItem>(QStringLiteral("ZADAZ AZIVA DIV"), kIconHub,
                                       std::vector<ArgbColor>{ArgbColor(0xFF18FFFFu), ArgbColor(0xFF448AFFu),
                                                              ArgbColor(0xFFFF4081u), ArgbColor(0xFF7C4DFFu),
                                                              ArgbColor(0xFFFFAB40u), ArgbColor(0xFFFFD740u)}),
    };
}

AmbianceItemPtr zelvaneEffectAmbiance(const QString &name)
{
    // The temporary list lives until the loop ends, and the returned pointer shares ownership, so
    // the record outlives the list.
    for (AmbianceItemPtr &ambiance : zelvaneAmbiances())
        if (ambiance->name == name)
            return ambiance;
    return nullptr;
}

const std::array<ZelvaneAmbianceIcon, kZelvaneAmbianceIconCount> &zelvaneAmbianceIcons() { return kIcons; }

uint32_t iconFromCodePoint(int64_t storedCodePoint)
{
    for (const ZelvaneAmbianceIcon &icon : kIcons)
        if (icon.storedCodePoint == storedCodePoint)
            return icon.glyph;
    return kPaletteGlyph;
}

uint32_t zelvaneAmbianceIconGlyph(const char *name)
{
    // The comparison is exact and case-sensitive, and `name` must not be null.
    for (const ZelvaneAmbianceIcon &icon : kIcons)
        if (std::strcmp(icon.name, name) == 0)
            return icon.glyph;
    return kPaletteGlyph;
}

int64_t zelvaneStoredIconCodePoint(uint32_t glyph)
{
    for (const ZelvaneAmbianceIcon &icon : kIcons)
        if (icon.glyph == glyph)
            return icon.storedCodePoint;
    return kPaletteStoredCodePoint;
}

ZelvaneScopedListRead zelvaneReadScopedList(const QString &stored, const QString &scope, int version)
{
    ZelvaneScopedListRead read;
    // Empty text means nothing was stored yet: no list, and not unreadable.
    if (stored.isEmpty())
        return read;
    const std::optional<ordered_json> document = decode(stored);
    if (!document) {
        read.unreadable = true;
        return read;
    }
    // An old plain list is returned both as the list and inside its new document. With scope "b1"
    // and version 2, [x] becomes {"version":2,"by_bridge":{"b1":[x]}}.
    if (document->is_array()) {
        ordered_json byBridge = ordered_json::object();
        byBridge[scope.toStdString()] = *document;
        const ordered_json rewritten = {{"version", version}, {"by_bridge", byBridge}};
        read.rewritten = hueJsonText(rewritten);
        read.list = *document;
        return read;
    }
    // The stored version number is not looked at; only the presence of a by_bridge object decides
    // whether the text is readable.
    const ordered_json *byBridge = hueMember(*document, "by_bridge");
    if (!byBridge || !byBridge->is_object()) {
        read.unreadable = true;
        return read;
    }
    // A scope that is absent, or holds something other than an array, leaves `list` unset, whereas
    // a stored [] gives a list with no entries.
    if (const ordered_json *list = hueMember(*byBridge, scope.toStdString().c_str()); list && list->is_array())
        read.list = *list;
    return read;
}

QString zelvaneWriteScopedList(const QString &stored, const QString &scope, int version, HueJson list,
                               bool *storedUnreadable)
{
    // Starting from an empty object means unreadable text is not carried into the result, which
    // then holds this scope alone. The flag tells the caller so, in time to put the old text aside
    // before overwriting it.
    ordered_json byBridge = ordered_json::object();
    bool unreadable = false;
    if (!stored.isEmpty()) {
        const std::optional<ordered_json> document = decode(stored);
        const ordered_json *previous = document ? hueMember(*document, "by_bridge") : nullptr;
        if (previous && previous->is_object())
            byBridge = *previous;
        else if (!document || !document->is_array())
            unreadable = true; // an old plain list is the current scope's, replaced below
    }
    // Assigning to an existing key replaces its value in place and a new key is appended, because
    // ordered_json keeps insertion order. That is what preserves the places of the other scopes.
    byBridge[scope.toStdString()] = std::move(list);
    if (storedUnreadable)
        *storedUnreadable = unreadable;
    // A braced list of pairs that each start with a string becomes a JSON object. Only "by_bridge"
    // comes from the stored document, so any other top-level member is not carried over.
    const ordered_json written = {{"version", version}, {"by_bridge", byBridge}};
    return hueJsonText(written);
}

CustomAmbiancesRead zelvaneReadCustomAmbiances(const QString &stored, const QString &scope)
{
    // The version must be the one zelvaneWriteCustomAmbiances passes, so that a moved old list and
    // a saved one carry the same number.
    ZelvaneScopedListRead scoped = zelvaneReadScopedList(stored, scope, 2);
    CustomAmbiancesRead read;
    read.rewritten = std::move(scoped.rewritten);
    read.unreadable = scoped.unreadable;
    // Without a list the result stays empty, so a caller cannot tell a scope never saved from one
    // saved with no ambiances.
    if (scoped.list)
        read.ambiances = readEntries(*scoped.list);
    return read;
}

QString zelvaneWriteCustomAmbiances(const QString &stored, const QString &scope, const AmbianceList &ambiances,
                                    bool *storedUnreadable)
{
    // An explicit array makes an empty selection save as [] rather than null, and
    // zelvaneReadScopedList accepts only an array as a list.
    ordered_json entries = ordered_json::array();
    for (const AmbianceItemPtr &ambiance : ambiances) {
        // Null and non-personal records are passed over, so the caller may hand in a mixed list.
        if (!ambiance || !ambiance->custom)
            continue;
        ordered_json colors = ordered_json::array();
        for (const ArgbColor &color : ambiance->colors)
            colors.push_back(color.argb);
        // The icon is saved by its identifier, not its glyph; readEntries turns it back through
        // iconFromCodePoint.
        entries.push_back({{"name", ambiance->name.toStdString()},
                           {"iconCodePoint", zelvaneStoredIconCodePoint(ambiance->icon)},
                           {"colors", colors}});
    }
    return zelvaneWriteScopedList(stored, scope, 2, std::move(entries), storedUnreadable);
}

std::vector<ArgbColor> hueScenePreviewColors(const QString &sceneName)
{
    // Makes the match ignore case and outer spaces: " Relax " finds "relax".
    const QString name = sceneName.trimmed().toLower();
    auto colors = [](std::initializer_list<uint32_t> values) {
        std::vector<ArgbColor> result;
        for (uint32_t value : values)
            result.emplace_back(value);
        return result;
    };
    if (name == QLatin1String("bright"))
        return colors({0xFFFFFFFF, 0xFFFFF4D6});
    if (name == QLatin1String("dimmed"))
        return colors({0xFF6E604D, 0xFFB49A71});
    if (name == QLatin1String("concentrate"))
        return colors({0xFFEAF5FF, 0xFFFFFFFF});
    // The accented name needs a QStringLiteral: QLatin1String would read the two UTF-8 bytes of
    // "é" as two characters and never match.
    if (name == QLatin1String("relax") || name == QStringLiteral("détente") || name == QLatin1String("detente"))
        return colors({0xFFFFC46B, 0xFFFFE3AD});
    if (name == QLatin1String("read"))
        return colors({0xFFFFE0A3, 0xFFFFFFFF});
    if (name == QLatin1String("energize"))
        return colors({0xFFDDF7FF, 0xFFFFFFFF});
    if (name == QLatin1String("nightlight"))
        return colors({0xFF5B250D, 0xFFFF8A32});
    // Any other name gets these three colours, so the preview is never empty.
    return colors({0xFFE040FB, 0xFF448AFF, 0xFFFFAB40});
}

QString zelvaneJsonMemberText(const HueJson *value)
{
    // Null is accepted so that a hueMember result can be passed straight in, as readEntries does.
    if (!value || value->is_null())
        return QString();
    if (value->is_string())
        return QString::fromStdString(value->get<std::string>());
    // Numbers, booleans, arrays and objects take their JSON form, so 12 gives "12". Strings are
    // handled above because dump() would add quotes and escapes.
    return QString::fromStdString(value->dump());
}

QString zelvaneUnreadableDocumentKey(const QString &key) { return key + QStringLiteral("_unreadable"); }

void zelvaneKeepUnreadableDocument(const QString &key, const QString &text)
{
    const QString aside = zelvaneUnreadableDocumentKey(key);
    // Stops the same text from being written and reported again each time it is met. There is one
    // side key per document, so a different unreadable text replaces the one kept before.
    if (zelvanePrefs().getString(aside) == text)
        return;
    zelvanePrefs().setString(aside, text);
    zelvaneReportWarning(QStringLiteral("Préférence %1 illisible : texte gardé sous %2").arg(key, aside));
}
