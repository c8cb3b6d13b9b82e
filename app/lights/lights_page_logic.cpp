/*
 * Works out what the lights and groups page shows and does, leaving the drawing to the page. The
 * first functions only read the main screen's state and turn it into summary bulbs and a target
 * mark. The next ones change that state inside state.update, so the target, its older copy and its
 * label move together; a light toggle then goes on to the bridge. The blink at the end is
 * separate: a small timer-driven object that reports each change of its highlight through
 * changed().
 */
#include "lights/lights_page_logic.h"

#include "base/clock.h"
#include "lights/light_commands.h"
#include "lights/light_upkeep.h"
#include "main_state/bridge_link.h"
#include "main_state/main_screen_state.h"

#include <QPointer>
#include <algorithm>

// The result has one entry per member name, with a null where no light matches, so callers must
// expect null entries. The search dereferences every light it passes, so state.lights itself must
// hold no null.
LightList lightsForGroupSummary(const MainScreenState &state, const GroupItemPtr &group)
{
    LightList summary;
    if (!group)
        return summary;
    for (const QString &name : group->lightNames) {
        const auto found = std::find_if(state.lights.begin(), state.lights.end(),
                                        [&](const LightItemPtr &light) { return light->name == name; });
        summary.push_back(found == state.lights.end() ? LightItemPtr() : *found);
    }
    return summary;
}

QColor hueSummaryBulbColor(const LightItemPtr &light)
{
    // An alpha of 61 out of 255 is the 24 % white of a missing or switched-off light.
    if (!light || !light->on)
        return QColor(255, 255, 255, 61);
    QColor color = QColor::fromRgba(light->color.argb);
    // This replaces the alpha stored in the colour. Brightness 10 gives 0.10 and is raised to
    // 0.35, so a dim light stays visible; 60 gives 0.6.
    color.setAlphaF(float(std::clamp(light->brightness / 100.0, 0.35, 1.0)));
    return color;
}

bool hueGroupIsTargeted(const MainScreenState &state, const GroupItemPtr &group)
{
    return group && state.currentState.kind != HueLightTargetKind::allLights
        && state.currentState.groupNames.contains(group->name);
}

QCoro::Task<> toggleLightFromPage(MainScreenState &state, LightItemPtr light)
{
    if (!light)
        co_return;
    // Taken before the update, which flips light->on; the command below must send this same value.
    const bool on = !light->on;
    state.update([&] {
        state.currentState.selectIndividualLights({light->name});
        state.syncLegacyHomeTargetFromCurrentState();
        state.currentTargetLabel = state.currentState.lightLabel();
        light->on = on;
    });
    if (!state.bridgeLink().isHueConnected())
        co_return;
    co_await zelvaneLightOperations(state).setHueLightState(light, on);
}

HueAddGroupOutcome addGroupFromPage(MainScreenState &state, const QString &fieldText)
{
    const QString name = fieldText.trimmed();
    if (name.isEmpty())
        return HueAddGroupOutcome::blankName;
    // createHueGroup refuses a taken name too, but returns just an empty pointer; checking here
    // lets the page tell exists from refused.
    if (std::any_of(state.groups.begin(), state.groups.end(), [&](const GroupItemPtr &g) { return g->name == name; }))
        return HueAddGroupOutcome::exists;
    return createHueGroup(state, name) ? HueAddGroupOutcome::created : HueAddGroupOutcome::refused;
}

void afterGroupScreen(MainScreenState &state, const GroupItemPtr &deleted)
{
    if (!deleted) {
        // The target and mode label follow an effect started in the group
        // screen.
        state.update([&] {
            state.ambiancesGroup().syncCurrentStateFromMagicZone();
            state.syncLegacyHomeTargetFromCurrentState();
            state.currentTargetLabel = state.currentState.lightLabel();
        });
        return;
    }
    state.update([&] {
        std::erase(state.groups, deleted);
        state.currentState.groupNames.remove(deleted->name);
        state.syncLegacyHomeTargetFromCurrentState();
        state.currentTargetLabel = state.currentState.lightLabel();
    });
}

// ---- The empty-name blink ------------------------------------------------------------

GroupNameBlink::GroupNameBlink() = default;
GroupNameBlink::~GroupNameBlink() = default;

void GroupNameBlink::set(bool highlighted)
{
    if (m_highlighted == highlighted)
        return;
    m_highlighted = highlighted;
    Q_EMIT changed();
}

void GroupNameBlink::start()
{
    // A restart in mid-blink begins afresh. Clearing the flag by hand makes the following
    // set(true) emit even when the label was already highlighted.
    m_timer.reset();
    m_highlighted = false;
    set(true);
    m_ticks = 0;
    QPointer<GroupNameBlink> self(this);
    m_timer = zelvaneClock().startTimer(
        300,
        [self] {
            if (!self)
                return;
            ++self->m_ticks;
            const int n = self->m_ticks;
            // The timer goes from the event loop, not inside its own tick.
            if (n >= 5)
                QMetaObject::invokeMethod(
                    self, [self] { if (self) self->m_timer.reset(); }, Qt::QueuedConnection);
            // Ticks 1 to 5 give plain, highlighted, plain, highlighted, plain. The bound on n
            // keeps the label plain if another tick arrives before the queued reset has run.
            self->set(n < 6 && n % 2 == 0);
        },
        true);
}

void GroupNameBlink::typed()
{
    m_timer.reset();
    set(false);
}

// Unlike typed(), this leaves the highlight as it is and emits nothing.
void GroupNameBlink::cancel() { m_timer.reset(); }
