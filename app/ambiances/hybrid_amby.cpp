/*
 * Turns HYBRID AMBY presets into stored JSON and back, and decides whether a preset may run.
 * Reading goes from the scope's list to presets and then to zones, dropping each element that
 * cannot be read instead of failing the whole list; writing follows the same path in reverse. Type
 * and mode names are part of the stored format, while the French labels are only for display.
 * Before a launch, each zone's target is resolved to lamp names, and validation looks those sets
 * up by the zone's target key, so the caller must file them under that same key.
 */
#include "ambiances/hybrid_amby.h"

#include "ambiances/ambiance_catalogue.h"
#include "base/clock.h"
#include "base/text_spaces.h"
#include "link/color_conversions.h"
#include "store/preferences.h"

#include <QSet>
#include <algorithm>
#include <cmath>

namespace {
using nlohmann::ordered_json;

// A stored value as text, parsed as a finite number; `fallback` otherwise,
// then clamped.
double storedReal(const ordered_json &object, const char *key, double fallback, double low, double high)
{
    // Going through text lets 80 and "80" read alike. The fallback is applied before the clamp:
    // for a brightness, "abc" gives 80 and 250 gives 100.
    const QString text = zelvaneJsonMemberText(hueMember(object, key));
    const double value = zelvaneDoubleFromStoredValue(PrefValue(text)).value_or(fallback);
    return std::clamp(value, low, high);
}

// The stored id when its trimmed form is not blank, else a new one.
QString storedId(const ordered_json &object, const QString &fresh)
{
    // Only the blank test uses the trimmed form; the id itself is returned exactly as stored,
    // spaces included.
    const QString id = zelvaneJsonMemberText(hueMember(object, "id"));
    return zelvaneTrim(id).isEmpty() ? fresh : id;
}

ordered_json real(double value)
{
    // Always a floating-point number, so 80 is written as 80.0.
    return ordered_json(static_cast<double>(value));
}
} // namespace

// These names are written into stored presets, so changing one makes the zones already saved under
// it unreadable.
QString hybridAmbyTargetTypeName(HybridAmbyTargetType type)
{
    switch (type) {
    case HybridAmbyTargetType::allLights:
        return QStringLiteral("allLights");
    case HybridAmbyTargetType::group:
        return QStringLiteral("group");
    case HybridAmbyTargetType::light:
        return QStringLiteral("light");
    }
    return QString();
}

// Searches through the forward function, so the two directions cannot disagree. The match is
// exact, including case. A new type must be added to this list too, or its zones would be written
// but dropped on reading.
std::optional<HybridAmbyTargetType> hybridAmbyTargetTypeFromName(const QString &name)
{
    for (HybridAmbyTargetType type :
         {HybridAmbyTargetType::allLights, HybridAmbyTargetType::group, HybridAmbyTargetType::light})
        if (hybridAmbyTargetTypeName(type) == name)
            return type;
    return std::nullopt;
}

QString hybridAmbyModeName(HybridAmbyMode mode)
{
    switch (mode) {
    case HybridAmbyMode::fixedColor:
        return QStringLiteral("fixedColor");
    case HybridAmbyMode::magicZone:
        return QStringLiteral("magicZone");
    case HybridAmbyMode::magicHueOne:
        return QStringLiteral("magicHueOne");
    case HybridAmbyMode::multiMagicOne:
        return QStringLiteral("multiMagicOne");
    }
    return QString();
}

// Works like the target type lookup: a mode absent from this list could be saved, but its zone
// would be lost at the next read.
std::optional<HybridAmbyMode> hybridAmbyModeFromName(const QString &name)
{
    for (HybridAmbyMode mode : {HybridAmbyMode::fixedColor, HybridAmbyMode::magicZone, HybridAmbyMode::magicHueOne,
                                HybridAmbyMode::multiMagicOne})
        if (hybridAmbyModeName(mode) == name)
            return mode;
    return std::nullopt;
}

QString HybridAmbyTargetTypeLabel::label(HybridAmbyTargetType type)
{
    switch (type) {
    case HybridAmbyTargetType::allLights:
        return QStringLiteral("TOUTES LES LUMIÈRES");
    case HybridAmbyTargetType::group:
        return QStringLiteral("GROUPE");
    case HybridAmbyTargetType::light:
        return QStringLiteral("LAMPE");
    }
    return QString();
}

QString HybridAmbyModeLabel::label(HybridAmbyMode mode)
{
    switch (mode) {
    case HybridAmbyMode::fixedColor:
        return QStringLiteral("COULEUR FIXE");
    case HybridAmbyMode::magicZone:
        return QStringLiteral("MAGIC ZONE");
    case HybridAmbyMode::magicHueOne:
        return QStringLiteral("VOVIR ARU VID");
    case HybridAmbyMode::multiMagicOne:
        return QStringLiteral("ZADAZ AZIVA DIV");
    }
    return QString();
}

// ---- Zone ------------------------------------------------------------------------------

QString HybridAmbyZone::newId() { return QStringLiteral("zone_") + QString::number(zelvaneClock().nowMicros()); }

QString HybridAmbyZone::targetKey() const
{
    // The type prefix keeps a group and a lamp of the same name apart: "group::Salon" and
    // "light::Salon" are two keys. The name is used as it stands, without trimming.
    return hybridAmbyTargetTypeName(targetType) + QStringLiteral("::") + targetName;
}

ArgbColor HybridAmbyZone::color() const
{
    // The finite test is needed because clamping NaN gives NaN back. An infinite slider also takes
    // the default instead of an end of the range.
    const double slider = std::isfinite(colorSlider) ? std::clamp(colorSlider, 0.0, 1.0) : kHybridDefaultColorSlider;
    // The remainder folds 360 back to 0, keeping the hue below a full turn. The default slider
    // 0.56 gives 201.6 degrees.
    return zelvaneColorFromHsv(std::fmod(slider * 360.0, 360.0), 0.88, 1.0);
}

HybridAmbyZone HybridAmbyZone::copyWith(const Changes &changes) const
{
    // Values are copied as given, with no clamping or trimming; the ranges are enforced when a
    // zone is read from JSON.
    HybridAmbyZone copy = *this;
    if (changes.targetType)
        copy.targetType = *changes.targetType;
    if (changes.targetName)
        copy.targetName = *changes.targetName;
    if (changes.mode)
        copy.mode = *changes.mode;
    if (changes.colorSlider)
        copy.colorSlider = *changes.colorSlider;
    if (changes.brightness)
        copy.brightness = *changes.brightness;
    if (changes.speedSeconds)
        copy.speedSeconds = *changes.speedSeconds;
    return copy;
}

std::optional<HybridAmbyZone> HybridAmbyZone::fromJson(const HueJson &value)
{
    if (!value.is_object())
        return std::nullopt;
    const std::optional<HybridAmbyTargetType> type =
        hybridAmbyTargetTypeFromName(zelvaneJsonMemberText(hueMember(value, "targetType")));
    const std::optional<HybridAmbyMode> mode = hybridAmbyModeFromName(zelvaneJsonMemberText(hueMember(value, "mode")));
    // Trimmed because targets are later compared exactly: a stored " Salon " still finds the group
    // "Salon".
    const QString targetName = zelvaneTrim(zelvaneJsonMemberText(hueMember(value, "targetName")));
    // The name is required for every type, even allLights, whose resolution does not use it.
    if (!type || !mode || targetName.isEmpty())
        return std::nullopt;
    HybridAmbyZone zone;
    // A zone stored without an id gets one made from the clock, so that id is not stable between
    // reads until the zone is saved.
    zone.id = storedId(value, newId());
    zone.targetType = *type;
    zone.targetName = targetName;
    zone.mode = *mode;
    // Out-of-range numbers are pulled to the nearest limit and do not reject the zone: a slider of
    // 1.4 becomes 1.0 and a speed of 0 becomes 1.
    zone.colorSlider = storedReal(value, "colorSlider", kHybridDefaultColorSlider, 0.0, 1.0);
    zone.brightness = storedReal(value, "brightness", kHybridDefaultBrightness, 1.0, 100.0);
    zone.speedSeconds = storedReal(value, "speedSeconds", kHybridDefaultSpeedSeconds, 1.0, 8.0);
    return zone;
}

HueJson HybridAmbyZone::toJson() const
{
    // The ordered JSON type keeps insertion order, so the order of these assignments is the order
    // of the keys in the stored text.
    ordered_json object = ordered_json::object();
    object["id"] = id.toStdString();
    object["targetType"] = hybridAmbyTargetTypeName(targetType).toStdString();
    object["targetName"] = targetName.toStdString();
    object["mode"] = hybridAmbyModeName(mode).toStdString();
    object["colorSlider"] = real(colorSlider);
    object["brightness"] = real(brightness);
    object["speedSeconds"] = real(speedSeconds);
    return object;
}

// ---- Preset ----------------------------------------------------------------------------

QString HybridAmbyPreset::newId() { return QStringLiteral("hybrid_") + QString::number(zelvaneClock().nowMicros()); }

std::vector<ArgbColor> HybridAmbyPreset::previewColors() const
{
    // Guarantees at least one colour to whoever draws the preview, even for a preset still without
    // zones.
    if (zones.empty())
        return {ArgbColor(0xFF18FFFFu), ArgbColor(0xFFE040FBu)};
    std::vector<ArgbColor> colors;
    colors.reserve(zones.size());
    for (const HybridAmbyZone &zone : zones)
        colors.push_back(zone.color());
    return colors;
}

std::optional<HybridAmbyPreset> HybridAmbyPreset::fromJson(const HueJson &value)
{
    if (!value.is_object())
        return std::nullopt;
    const QString name = zelvaneTrim(zelvaneJsonMemberText(hueMember(value, "name")));
    if (name.isEmpty())
        return std::nullopt;
    const ordered_json *zones = hueMember(value, "zones");
    if (!zones || !zones->is_array())
        return std::nullopt;
    HybridAmbyPreset preset;
    // One bad zone does not cost the preset: of three zones, one with an unknown mode, two remain
    // in their order. Saving the preset afterwards writes only those two.
    for (const ordered_json &element : *zones)
        if (std::optional<HybridAmbyZone> zone = HybridAmbyZone::fromJson(element))
            preset.zones.push_back(std::move(*zone));
    // Covers both an empty array and one whose zones were all dropped. A preset written without
    // zones therefore does not read back.
    if (preset.zones.empty())
        return std::nullopt;
    preset.id = storedId(value, newId());
    preset.name = name;
    return preset;
}

HueJson HybridAmbyPreset::toJson() const
{
    ordered_json list = ordered_json::array();
    for (const HybridAmbyZone &zone : zones)
        list.push_back(zone.toJson());
    ordered_json object = ordered_json::object();
    object["id"] = id.toStdString();
    object["name"] = name.toStdString();
    // The list is moved into the object, so it must not be used after this.
    object["zones"] = std::move(list);
    return object;
}

// ---- Stored document -------------------------------------------------------------------

namespace {
// Unreadable presets are skipped and the others keep their order. Each is shared as const, so an
// edit has to build a new preset instead of changing one that others may hold.
HybridAmbyPresetList readPresets(const ordered_json &list)
{
    HybridAmbyPresetList presets;
    for (const ordered_json &element : list)
        if (std::optional<HybridAmbyPreset> preset = HybridAmbyPreset::fromJson(element))
            presets.push_back(std::make_shared<const HybridAmbyPreset>(std::move(*preset)));
    return presets;
}

// Reading and writing both pass this number, so the two sides always agree on the document
// version.
constexpr int kHybridAmbiesVersion = 1;
} // namespace

HybridAmbiesRead zelvaneReadHybridAmbies(const QString &stored, const QString &scope)
{
    // The scope handling is left to the shared helper; only the elements of its list are
    // interpreted here.
    ZelvaneScopedListRead scoped = zelvaneReadScopedList(stored, scope, kHybridAmbiesVersion);
    HybridAmbiesRead read;
    read.rewritten = std::move(scoped.rewritten);
    read.unreadable = scoped.unreadable;
    // Without a list for the scope, `presets` stays empty. `unreadable` is what lets the caller
    // tell a damaged document from one that has no presets.
    if (scoped.list)
        read.presets = readPresets(*scoped.list);
    return read;
}

QString zelvaneWriteHybridAmbies(const QString &stored, const QString &scope, const HybridAmbyPresetList &presets,
                                 bool *storedUnreadable)
{
    // The result replaces the scope's whole list, so `presets` must hold every preset to keep, not
    // only the changed one. Null entries are skipped.
    ordered_json list = ordered_json::array();
    for (const HybridAmbyPresetPtr &preset : presets)
        if (preset)
            list.push_back(preset->toJson());
    return zelvaneWriteScopedList(stored, scope, kHybridAmbiesVersion, std::move(list), storedUnreadable);
}

// ---- Targets and validation ------------------------------------------------------------

HueNameSet zelvaneResolveHybridZoneLightNames(const HybridAmbyZone &zone, const LightList &lights,
                                              const GroupList &groups)
{
    // Stays empty when the target no longer exists, which validation then reports as a target
    // without lamps. The lights must not be null, whereas null groups are tolerated.
    HueNameSet names;
    switch (zone.targetType) {
    case HybridAmbyTargetType::allLights:
        for (const LightItemPtr &light : lights)
            names.insert(light->name);
        break;
    case HybridAmbyTargetType::light:
        for (const LightItemPtr &light : lights)
            if (light->name == zone.targetName) {
                names.insert(light->name);
                // A lamp target stops at the first light of that name.
                break;
            }
        break;
    case HybridAmbyTargetType::group: {
        // If several groups share the name, the first one in the list is used.
        const auto group = std::find_if(groups.begin(), groups.end(),
                                        [&](const GroupItemPtr &g) { return g && g->name == zone.targetName; });
        if (group == groups.end())
            break;
        // Walks the lights and not the group's own names, so a lamp the group mentions but the
        // light list lacks is left out.
        for (const LightItemPtr &light : lights)
            if ((*group)->lightNames.contains(light->name))
                names.insert(light->name);
        break;
    }
    }
    return names;
}

// Checks run in a fixed order and stop at the first failure, so the user sees one reason at a
// time.
std::optional<QString> zelvaneValidateHybridAmby(const HybridAmbyPreset &preset, const HybridAmbyTargets &targets)
{
    if (zelvaneTrim(preset.name).isEmpty())
        return QStringLiteral("Donne un nom à HYBRID AMBY.");
    if (preset.zones.empty())
        return QStringLiteral("Ajoute au moins une zone.");
    QSet<QString> taken;
    int multiZones = 0;
    for (const HybridAmbyZone &zone : preset.zones) {
        // A key missing from `targets` gives an empty set, so a zone nobody resolved is refused
        // just like one without lamps.
        const HueNameSet names = targets.value(zone.targetKey());
        if (names.isEmpty())
            return QStringLiteral("La cible « ") + zone.targetName + QStringLiteral(" » ne contient aucune lampe.");
        // With "group::Salon" covering lamps A and B, a later zone "light::B" is refused. For the
        // same reason, two zones cannot share one target.
        for (const QString &name : names)
            if (taken.contains(name))
                return QStringLiteral("Une lampe ne peut appartenir qu’à une seule zone HYBRID AMBY.");
        for (const QString &name : names)
            taken.insert(name);
        if (zone.mode == HybridAmbyMode::multiMagicOne)
            ++multiZones;
    }
    // Tested after the loop because it needs the full count: none passes, one is refused, two or
    // more pass. Lamp conflicts are therefore reported before this.
    if (multiZones == 1)
        return QStringLiteral("ZADAZ AZIVA DIV demande au moins deux zones.");
    return std::nullopt;
}
