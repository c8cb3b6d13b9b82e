/*
 * Stops what runs on the wide home, remembers it in the ambiance model and starts it again on the
 * next press; it also runs the four shortcuts by name. The paused fields and the busy flag in the
 * model carry the state from one press to the next. A relaunch goes through the preset launcher,
 * the shortcut routine or the general apply, according to what was kept. The longer operations are
 * coroutines holding a plain reference to the screen, so after a wait they check that it still
 * exists before they touch it.
 */
#include "ambiances/desktop_ambiance.h"

#include "ambiances/active_ambiance.h"
#include "ambiances/ambiance_operations.h"
#include "base/async.h"
#include "bridge/bridge_selection.h"
#include "link/hue_http.h"
#include "main_state/main_screen_state.h"

#include <QPointer>
#include <array>
#include <exception>

namespace {

const QString kMagicZone = QStringLiteral("MAGIC ZONE");
const QString kLuxOne = QStringLiteral("VOVIR ARU VID");
const QString kMulti = QStringLiteral("ZADAZ AZIVA DIV");
const QString kDisco = QStringLiteral("ZELVANE DISCO");
constexpr int kMessageMs = 4000;
// The colour sliders given to newly selected ZADAZ AZIVA DIV groups, by
// their position in the selection.
constexpr std::array<double, 6> kMultiColors = {0.56, 0.93, 0.08, 0.33, 0.74, 0.16};

MainScreenAmbianceOperations &ops(MainScreenState &state) { return zelvaneAmbianceOperations(state); }

// One state update of the model and of the ambiances part.
void repaint(MainScreenState &state, const std::function<void()> &change)
{
    // The change runs in the state's update only; the model's own update gets an empty function,
    // so the change is not passed on twice.
    state.update(change);
    ops(state).model.update({});
}

HueGeneralOffOptions offFor(const QString &reason)
{
    HueGeneralOffOptions options;
    options.reason = reason;
    return options;
}

// The stop / relaunch flag goes down again (the screen still shows), with
// `change` in the same update; then a failure goes on to the caller.
void endPlayback(MainScreenState &state, const std::exception_ptr &failure, const std::function<void()> &change)
{
    if (state.mounted())
        repaint(state, [&] {
            change();
            ops(state).model.desktopPlaybackBusy = false;
        });
    // Rethrown last, so the flag is already down when the caller sees the error and the button can
    // be pressed again.
    if (failure)
        std::rethrow_exception(failure);
}

} // namespace

const QStringList &desktopAmbianceShortcuts()
{
    static const QStringList names = {kMagicZone, kLuxOne, kMulti, kDisco};
    return names;
}

bool desktopAmbiancePaused(const MainScreenState &state)
{
    // The const_cast only serves to reach the accessor; nothing is modified. An ambiances part of
    // another type gives null here, which reads as nothing paused.
    const auto *operations =
        dynamic_cast<const MainScreenAmbianceOperations *>(&const_cast<MainScreenState &>(state).ambiancesGroup());
    if (!operations)
        return false;
    const AmbianceModel &model = operations->model;
    return model.pausedDesktopAmbiance || model.pausedDesktopHybridPreset || model.pausedDesktopAmbianceName;
}

void clearDesktopPausedAmbiance(MainScreenState &state)
{
    AmbianceModel &model = ops(state).model;
    model.pausedDesktopAmbiance = nullptr;
    model.pausedDesktopHybridPreset = nullptr;
    model.pausedDesktopAmbianceName.reset();
}

void MainScreenAmbianceOperations::clearDesktopPausedAmbiance()
{
    // The leading :: picks the free function; without it the lookup would stop at this member of
    // the same name, which takes no argument.
    model.update([this] { ::clearDesktopPausedAmbiance(m_state); });
}

QCoro::Task<> toggleDesktopAmbiancePlayback(MainScreenState &state)
{
    MainScreenAmbianceOperations &operations = ops(state);
    AmbianceModel &model = operations.model;
    // The flag goes up before the first wait of either branch, so a second press during a stop or
    // a relaunch ends here.
    if (model.desktopPlaybackBusy)
        co_return;
    QPointer<MainScreenState> alive(&state);
    const QString name = desktopActiveAmbianceName(state);
    std::exception_ptr failure;

    // "Aucune" is the name that stands for nothing running; with another name this press is a
    // stop, otherwise a relaunch.
    if (name != QStringLiteral("Aucune")) {
        // Taken before the stop, so what is kept is what ran at the press, whatever the model
        // holds once the wait is over.
        const AmbianceItemPtr ambiance = state.effects.activeAmbiance;
        const HybridAmbyPresetPtr preset = model.activeHybridPreset;
        // Kept only for the bridge it ran on.
        const int bridge = zelvaneBridgeSelectionRevision().value();
        repaint(state, [&] { model.desktopPlaybackBusy = true; });
        try {
            const HueGeneralOffOptions options = offFor(QStringLiteral("STOP depuis accueil Web"));
            co_await state.stopAllRunningLightProcesses(options);
        } catch (...) {
            // Held rather than handled here, so success and failure both lower the flag through
            // endPlayback.
            failure = std::current_exception();
        }
        // With the screen destroyed, state and model are dangling references; the task ends
        // without touching them, and a caught failure is dropped.
        if (!alive)
            co_return;
        endPlayback(state, failure, [&] {
            // After a failed stop or a change of bridge the earlier paused fields stay as they
            // were. With revision 7 before the stop and 8 after it, nothing new is kept.
            if (failure || zelvaneBridgeSelectionRevision().value() != bridge)
                return;
            model.pausedDesktopAmbiance = ambiance;
            model.pausedDesktopHybridPreset = preset;
            model.pausedDesktopAmbianceName = name;
        });
        co_return;
    }

    if (!desktopAmbiancePaused(state))
        co_return;
    // Copies, so a change to the paused fields during the wait cannot pull the item from under the
    // launch.
    const HybridAmbyPresetPtr pausedPreset = model.pausedDesktopHybridPreset;
    const std::optional<QString> pausedName = model.pausedDesktopAmbianceName;
    const AmbianceItemPtr pausedAmbiance = model.pausedDesktopAmbiance;
    repaint(state, [&] { model.desktopPlaybackBusy = true; });
    try {
        // The order matters. The magic effects also set an active ambiance when they start, so a
        // stopped shortcut can leave both a name and an ambiance; testing the name first sends it
        // back through the shortcut routine.
        if (pausedPreset) {
            // The preset as it is now: an edit since the stop is kept, a
            // delete leaves nothing to start.
            HybridAmbyPresetPtr current;
            // Matched by id, since an edited preset may be another object than the one kept.
            for (const HybridAmbyPresetPtr &preset : model.hybridPresets)
                if (preset && preset->id == pausedPreset->id)
                    current = preset;
            if (current)
                co_await operations.launchHybridAmby(current);
        } else if (pausedName && desktopAmbianceShortcuts().contains(*pausedName)) {
            co_await applyDesktopAmbianceShortcut(state, *pausedName);
        } else if (pausedAmbiance) {
            co_await operations.applyAmbiance(pausedAmbiance);
        }
    } catch (...) {
        failure = std::current_exception();
    }
    if (!alive)
        co_return;
    endPlayback(state, failure, [&] {
        if (!failure)
            clearDesktopPausedAmbiance(state);
    });
}

void selectDesktopZelvaneAmbiance(MainScreenState &state, const QString &name)
{
    state.update([&] {
        state.shell.desktopSelectedEffect = name;
        state.shell.desktopAmbianceDetailsOpen = true;
    });
    // The shortcut takes its name by value, because the spawned task can outlive this call and the
    // caller's string.
    zelvaneSpawn(applyDesktopAmbianceShortcut(state, name), "raccourci grand écran");
}

QCoro::Task<> applyDesktopAmbianceShortcut(MainScreenState &state, QString name)
{
    MainScreenAmbianceOperations &operations = ops(state);
    AmbianceModel &model = operations.model;
    QPointer<MainScreenState> alive(&state);
    const HueGeneralOffOptions options = offFor(QStringLiteral("raccourci grand écran"));

    GroupList chosen;
    // These checks come before the general OFF, so a refused choice leaves what is running
    // untouched.
    if (name == kMulti) {
        for (const GroupItemPtr &group : state.groups)
            if (state.currentState.groupNames.contains(group->name))
                chosen.push_back(group);
        if (chosen.size() < 2) {
            Q_EMIT model.message(QStringLiteral("Sélectionne au moins deux groupes avec leurs interrupteurs avant de "
                                                "lancer ZADAZ AZIVA DIV."),
                                 kMessageMs);
            co_return;
        }
        // Compares each pair once: three groups give 0-1, 0-2 and 1-2. The first shared lamp ends
        // the shortcut with a message.
        for (size_t i = 0; i < chosen.size(); ++i)
            for (size_t j = i + 1; j < chosen.size(); ++j)
                if (MainScreenEffectControls::multiMagicGroupsOverlap(*chosen[i], *chosen[j])) {
                    Q_EMIT model.message(chosen[i]->name + QStringLiteral(" et ") + chosen[j]->name
                                             + QStringLiteral(" partagent une lampe. Choisis des groupes séparés."),
                                         kMessageMs);
                    co_return;
                }
    }

    // The OFF revision moves at the start of this general OFF: read right
    // after it, it tells whether a newer OFF (another shortcut's) came
    // during the waits, and then this shortcut starts nothing.
    QCoro::Task<> stopped = state.stopAllRunningLightProcesses(options);
    // The task starts running at the call, before it is awaited. If 5 is read here and another OFF
    // makes it 6 during the wait, current() turns false.
    const int64_t offRevision = hueOffRevision();
    co_await std::move(stopped);
    // `alive` is tested first, so mounted() is not called on a destroyed screen.
    const auto current = [&] { return alive && state.mounted() && hueOffRevision() == offRevision; };
    if (!current())
        co_return;

    if (name == kMulti) {
        model.update([&] {
            MultiMagicOneSelection &selection = model.multiMagicOne;
            // The old selection is emptied so that startMultiMagicOne, which reads it from the
            // model, sees just the chosen groups. Colours and speeds already set for a group are
            // kept; a seventh new group would take the first colour, 0.56, again.
            selection.groups.clear();
            for (size_t k = 0; k < chosen.size(); ++k) {
                const QString &group = chosen[k]->name;
                selection.groups.insert(group);
                if (!selection.colors.contains(group))
                    selection.colors.insert(group, kMultiColors[k % kMultiColors.size()]);
                if (!selection.speeds.contains(group))
                    selection.speeds.insert(group, kMultiMagicOneDefaultSpeed);
            }
        });
        co_await operations.effects.saveMultiMagicOneToStorage();
        // Saving waits as well, so the screen and the OFF revision are checked a second time
        // before the lights start.
        if (!current())
            co_return;
        operations.effects.startMultiMagicOne();
    } else if (name == kMagicZone) {
        operations.effects.startMagicZone();
    } else if (name == kLuxOne) {
        operations.effects.startMagicHueOne();
    } else if (name == kDisco) {
        // The disco target is aligned with the home target before the toggle.
        state.discoGroup().syncDiscoTargetFromHomeTarget();
        co_await state.discoGroup().toggleDiscoBpm(false, false);
    }
}

QCoro::Task<> applyDesktopDirectAmbiance(MainScreenState &state, AmbianceItemPtr ambiance)
{
    if (state.mounted())
        repaint(state, [&] {
            clearDesktopPausedAmbiance(state);
            state.shell.desktopSelectedEffect.reset();
        });
    co_await ops(state).applyAmbiance(std::move(ambiance));
}
