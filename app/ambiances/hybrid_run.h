#pragma once
// Pieces of running a HYBRID AMBY preset: the lamps of its zones, the first
// colour of each lamp and the retried sending of it.
#include "ambiances/hybrid_amby.h"

#include <QCoro/QCoroTask>
#include <functional>

inline constexpr int kHybridColorAttempts = 3;
inline constexpr int kHybridColorRetryMs = 180;

// Each zone's target key with the lamp names it covers among `lights` and `groups`.
HybridAmbyTargets zelvaneResolvedHybridTargets(const HybridAmbyPreset &preset, const LightList &lights,
                                               const GroupList &groups);
// The records of `lights` that the zone covers, in light-list order.
LightList zelvaneHybridZoneLights(const HybridAmbyZone &zone, const LightList &lights, const GroupList &groups);

// The first colour of lamp `index` among the `count` lamps of the zone: the
// zone's colour for a fixed colour or ZADAZ AZIVA DIV; fanned ±60° (MAGIC
// ZONE) or ±9° (VOVIR ARU VID) around it from the first lamp to the last.
ArgbColor zelvaneHybridInitialColor(const HybridAmbyZone &zone, int index, int count);

// Runs `attempt` until it gives true, at most three times, 180 ms apart on
// the program's Clock; false after three refusals.
QCoro::Task<bool> zelvaneRetryHybridColor(std::function<QCoro::Task<bool>()> attempt);

// The name of a copy: the name and " (copie)", else " (copie 2)", " (copie 3)",
// ... — the first that no preset of `presets` bears exactly.
QString zelvaneHybridCopyName(const QString &name, const HybridAmbyPresetList &presets);
