#pragma once
// HYBRID AMBY presets: named divisions of the bridge's lamps into zones, each
// with its own effect. The records are immutable values; the per-bridge
// document "zelvane_hybrid_ambies_v1" ({"version": 1, "by_bridge": {scope:
// [preset, ...]}}, or the older plain list of presets) is read and written
// here, as are the resolution of a zone's target to lamp names and the
// checks every launch, preview, save and duplication passes first.
#include "link/argb_color.h"
#include "link/group_item.h"
#include "link/hue_current_state.h"
#include "link/hue_json.h"
#include "link/light_item.h"

#include <QHash>
#include <QString>
#include <memory>
#include <optional>
#include <vector>

inline const QString kHybridAmbiesKey = QStringLiteral("zelvane_hybrid_ambies_v1");

// What a zone covers (stored by its name).
enum class HybridAmbyTargetType { allLights, group, light };
// The effect of a zone (stored by its name).
enum class HybridAmbyMode { fixedColor, magicZone, magicHueOne, multiMagicOne };

QString hybridAmbyTargetTypeName(HybridAmbyTargetType type);
std::optional<HybridAmbyTargetType> hybridAmbyTargetTypeFromName(const QString &name);
QString hybridAmbyModeName(HybridAmbyMode mode);
std::optional<HybridAmbyMode> hybridAmbyModeFromName(const QString &name);

// The French display labels ("TOUTES LES LUMIÈRES", "MAGIC ZONE", ...).
struct HybridAmbyTargetTypeLabel {
    static QString label(HybridAmbyTargetType type);
};
struct HybridAmbyModeLabel {
    static QString label(HybridAmbyMode mode);
};

inline constexpr double kHybridDefaultColorSlider = 0.56;
inline constexpr double kHybridDefaultBrightness = 80.0;
inline constexpr double kHybridDefaultSpeedSeconds = 4.0;

struct HybridAmbyZone {
    QString id;
    HybridAmbyTargetType targetType = HybridAmbyTargetType::allLights;
    QString targetName;
    HybridAmbyMode mode = HybridAmbyMode::fixedColor;
    double colorSlider = kHybridDefaultColorSlider; // 0..1 on the hue circle
    double brightness = kHybridDefaultBrightness;   // 1..100 percent
    double speedSeconds = kHybridDefaultSpeedSeconds; // 1..8 s per step

    // "zone_" and the wall clock's microseconds.
    static QString newId();

    // "group::Salon": the target's type name, "::" and its name.
    QString targetKey() const;
    // Hue clamp(colorSlider) × 360 (1.0 gives red), saturation 0.88, full value.
    ArgbColor color() const;

    struct Changes {
        std::optional<HybridAmbyTargetType> targetType;
        std::optional<QString> targetName;
        std::optional<HybridAmbyMode> mode;
        std::optional<double> colorSlider;
        std::optional<double> brightness;
        std::optional<double> speedSeconds;
    };
    // A copy with some fields replaced; the id stays.
    HybridAmbyZone copyWith(const Changes &changes) const;

    // None for anything but an object, an unknown type or mode, or a blank
    // target. Numbers may be stored as numbers or as text; what does not
    // read as a finite number takes the default, then is clamped.
    static std::optional<HybridAmbyZone> fromJson(const HueJson &value);
    // Keys in stored order; the three reals always in floating-point form.
    HueJson toJson() const;

    bool operator==(const HybridAmbyZone &) const = default;
};

struct HybridAmbyPreset {
    QString id;
    QString name;
    std::vector<HybridAmbyZone> zones;

    // "hybrid_" and the wall clock's microseconds.
    static QString newId();

    // The colour of each zone in order; cyan A200 and purple A200 without zones.
    std::vector<ArgbColor> previewColors() const;

    // None for anything but an object, a blank name, or no readable zone.
    static std::optional<HybridAmbyPreset> fromJson(const HueJson &value);
    HueJson toJson() const;

    bool operator==(const HybridAmbyPreset &) const = default;
};

using HybridAmbyPresetPtr = std::shared_ptr<const HybridAmbyPreset>;
using HybridAmbyPresetList = std::vector<HybridAmbyPresetPtr>;

// What the stored document gives for one storage scope.
struct HybridAmbiesRead {
    HybridAmbyPresetList presets;      // readable presets, in stored order
    std::optional<QString> rewritten;  // the old plain list, moved into the scope
    bool unreadable = false;           // text that is no document of ours
};
HybridAmbiesRead zelvaneReadHybridAmbies(const QString &stored, const QString &scope);

// `stored` with the scope's list replaced by `presets`; other scopes keep
// their lists and places, a new scope goes last. `storedUnreadable` tells
// that `stored` was text no document of ours (it contributes nothing).
QString zelvaneWriteHybridAmbies(const QString &stored, const QString &scope, const HybridAmbyPresetList &presets,
                                 bool *storedUnreadable = nullptr);

// The lamp names a zone covers, in light-list order; names compared exactly.
HueNameSet zelvaneResolveHybridZoneLightNames(const HybridAmbyZone &zone, const LightList &lights,
                                              const GroupList &groups);

// The lamps of each zone's target, by `HybridAmbyZone::targetKey`.
using HybridAmbyTargets = QHash<QString, HueNameSet>;

// The first reason the preset may not run, or none.
std::optional<QString> zelvaneValidateHybridAmby(const HybridAmbyPreset &preset, const HybridAmbyTargets &targets);
