/*
 * Works out what is running and gives it as one name, one sentence and a colour list, changing no
 * state. The name and description functions try the same sources in the same order: a disco that
 * is not a preview, a hybrid preset, the running magic zone engine, then the active ambiance. The
 * two orders must stay aligned, or a title and its line would speak of different things. The
 * desktop functions build on this pair and fall back on the home mode label when the name is
 * "Aucune".
 */
#include "ambiances/active_ambiance.h"

#include "ambiances/ambiance_operations.h"
#include "magic_zone/magic_zone_controller.h"
#include "main_state/home_labels.h"
#include "main_state/main_screen_state.h"

namespace {

// Doubles as a marker: the desktop functions compare names with it to learn that nothing runs, so
// a "nothing" result must be this very text.
const QString kNone = QStringLiteral("Aucune");

// The running hybrid preset; none on a model whose ambiances group is not
// the program's (the home pages are also shown over such models).
HybridAmbyPresetPtr activeHybridPreset(const MainScreenState &state)
{
    // The const_cast is there only to call ambiancesGroup() from a const state; the group is just
    // read. Casting a pointer rather than a reference gives null for another type of group instead
    // of throwing.
    const auto *operations =
        dynamic_cast<const MainScreenAmbianceOperations *>(&const_cast<MainScreenState &>(state).ambiancesGroup());
    return operations ? operations->model.activeHybridPreset : nullptr;
}

} // namespace

QString activeAmbianceName(const MainScreenState &state)
{
    const ZelvaneMagicZoneController &engine = zelvaneMagicZone();
    if (state.effects.discoRunning && !state.effects.discoPreview)
        return QStringLiteral("ZELVANE DISCO");
    if (const HybridAmbyPresetPtr preset = activeHybridPreset(state))
        return preset->name;
    // A mode that matches no case leaves the switch and falls through to the active ambiance
    // below.
    if (engine.isRunning()) {
        switch (engine.mode()) {
        case ZelvaneMagicZoneMode::multiHueOne:
            return QStringLiteral("ZADAZ AZIVA DIV");
        case ZelvaneMagicZoneMode::hueOne:
            return QStringLiteral("VOVIR ARU VID");
        case ZelvaneMagicZoneMode::randomColors:
            return QStringLiteral("MAGIC ZONE");
        }
    }
    if (state.effects.activeAmbiance)
        return state.effects.activeAmbiance->name;
    return kNone;
}

QString activeAmbianceDescription(const MainScreenState &state)
{
    const ZelvaneMagicZoneController &engine = zelvaneMagicZone();
    if (state.effects.discoRunning && !state.effects.discoPreview)
        return QStringLiteral("Zelvane Disco actif sur les lumières");
    if (const HybridAmbyPresetPtr preset = activeHybridPreset(state))
        return QStringLiteral("HYBRID AMBY · %1 zone(s) indépendantes").arg(preset->zones.size());
    if (engine.isRunning()) {
        if (engine.mode() == ZelvaneMagicZoneMode::multiHueOne) {
            QStringList names;
            for (const ZelvaneMultiMagicOneZone &zone : engine.multiZones())
                names << zone.id;
            return QStringLiteral("Une couleur par groupe - ") + names.join(QStringLiteral(", "));
        }
        const QString base = engine.mode() == ZelvaneMagicZoneMode::hueOne ? QStringLiteral("Dégradé limité à une couleur")
                                                                            : QStringLiteral("Couleurs aléatoires");
        // A missing group or an empty group name leaves the base text alone, without a dangling "
        // - ".
        if (engine.group() && !engine.group()->name.isEmpty())
            return base + QStringLiteral(" - ") + engine.group()->name;
        return base;
    }
    const AmbianceItemPtr &active = state.effects.activeAmbiance;
    if (!active)
        return QStringLiteral("Aucune ambiance active");
    // The name tests come before the origin tests, so an ambiance bearing an effect's name gets
    // that effect's line even while the engine is stopped.
    if (active->name == QStringLiteral("Ambiance aléatoire") || active->name == QStringLiteral("Random Hue"))
        return QStringLiteral("Ambiance aléatoire");
    if (active->name == QStringLiteral("MAGIC ZONE"))
        return QStringLiteral("Couleurs aléatoires");
    if (active->name == QStringLiteral("VOVIR ARU VID"))
        return QStringLiteral("Dégradé limité à une couleur");
    if (active->name == QStringLiteral("ZADAZ AZIVA DIV"))
        return QStringLiteral("Une couleur différente par groupe");
    if (active->hueSceneId)
        return QStringLiteral("Ambiance réelle du Bridge Hue");
    if (active->custom)
        return QStringLiteral("Ambiance personnelle");
    return QStringLiteral("Ambiance Zelvane");
}

QString desktopActiveAmbianceName(const MainScreenState &state)
{
    const QString name = activeAmbianceName(state);
    if (name != kNone)
        return name;
    const QString mode = homeModeStateLabel(state);
    return mode != QStringLiteral("Normal") ? mode : kNone;
}

QString desktopActiveAmbianceDescription(const MainScreenState &state)
{
    // Tests the plain name, not the desktop one: the latter may be a mode label, for which
    // activeAmbianceDescription would answer "Aucune ambiance active".
    if (activeAmbianceName(state) != kNone)
        return activeAmbianceDescription(state);
    if (homeModeStateLabel(state) == QStringLiteral("Normal"))
        return QStringLiteral("Aucune ambiance active");
    return QStringLiteral("État synchronisé sur ") + state.currentState.lightLabel();
}

bool desktopAmbianceActive(const MainScreenState &state) { return desktopActiveAmbianceName(state) != kNone; }

QList<QColor> desktopActiveAmbianceColors(const MainScreenState &state)
{
    QList<QColor> colors;
    if (!desktopAmbianceActive(state))
        return colors;
    for (const LightItemPtr &light : state.currentTargetLights()) {
        if (!light->on)
            continue;
        // The alpha byte is kept, so colours that differ only in alpha count as two. Lit lamps in
        // red, blue, red give red, blue.
        const QColor color = QColor::fromRgba(light->color.argb);
        if (!colors.contains(color))
            colors.append(color);
    }
    return colors;
}
