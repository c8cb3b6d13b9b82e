/*
 * Carries out the colour theme's actions for the main screen: editing a colour, managing presets
 * and running the colour animation. The live colours are in pimp_colors, while the target, the
 * presets and the animation's settings are in m_state.theme. Changes to either are mostly wrapped
 * in m_state.update(), and storage is written after the update. The animation overwrites the live
 * colours, so the theme is saved before the first frame and put back by stopPimpAnimation() or
 * cancelTimers().
 */
#include "pimp/pimp_operations.h"

#include "base/clock.h"
#include "base/random.h"
#include "main_state/main_screen_state.h"
#include "pimp/pimp_colors.h"
#include "pimp/pimp_presets.h"
#include "store/preferences.h"

#include <QPointer>
#include <cmath>

namespace {
const QString kPimpPresetsKey = QStringLiteral("zelvane_pimp_presets_v1");
const QString kSavedSuffix = QStringLiteral(" enregistré");

// Hue in degrees, saturation 0.9, value 1, opaque.
QColor animationColor(double hueDegrees)
{
    // Brings any angle into 0 up to 360; the added turn is for negative ones, as fmod keeps the
    // sign. 500 gives 140, and -30 gives 330.
    const double hue = std::fmod(std::fmod(hueDegrees, 360.0) + 360.0, 360.0);
    return QColor::fromHsvF(float(hue / 360.0), 0.9f, 1.0f, 1.0f);
}
} // namespace

MainScreenPimpOperations::MainScreenPimpOperations(MainScreenState &state) : MainScreenPimpGroup(state) {}

MainScreenPimpOperations::~MainScreenPimpOperations() = default;

void MainScreenPimpOperations::setPimpZelvaneColor(const QColor &color)
{
    // applyPimpZelvaneColor() alone changes the screen without storing anything. The save that
    // follows writes the ON colour, whichever target was edited.
    applyPimpZelvaneColor(color);
    hueSavePimpOnColor();
}

void MainScreenPimpOperations::applyPimpZelvaneColor(const QColor &color)
{
    m_state.update([&] {
        // The top and bottom bars come first; pimpEditOn decides between ON and OFF only when
        // neither is the target. Choosing a bar colour also raises its use flag, without which the
        // bar would stay white.
        const QString &target = m_state.theme.pimpTarget;
        if (target == pimp_targets::top) {
            hueSetPimpTopMenuColor(color);
            hueSetPimpTopMenuUsed(true);
        } else if (target == pimp_targets::down) {
            hueSetPimpDownMenuColor(color);
            hueSetPimpDownMenuUsed(true);
        } else if (m_state.theme.pimpEditOn) {
            hueSetPimpOnColor(color);
        } else {
            hueSetPimpOffColor(color);
        }
    });
}

QColor MainScreenPimpOperations::pimpZelvaneSelectedColor() const
{
    const QString &target = m_state.theme.pimpTarget;
    // Gives the colour in force, so a bar whose use flag is off reports white and not its kept
    // colour.
    if (target == pimp_targets::top)
        return zelvaneTopMenuColor();
    if (target == pimp_targets::down)
        return zelvaneDownMenuColor();
    return m_state.theme.pimpEditOn ? huePimpOnColor() : huePimpOffColor();
}

QString MainScreenPimpOperations::pimpZelvaneTargetTitle() const { return pimpTargetTitle(m_state.theme.pimpTarget); }

void MainScreenPimpOperations::navigatePimpZelvaneTarget(int step)
{
    m_state.update([&] { m_state.theme.pimpTarget = pimpTargetAfterStep(m_state.theme.pimpTarget, step); });
}

void MainScreenPimpOperations::setPimpEditOn(bool editOn)
{
    m_state.update([&] { m_state.theme.pimpEditOn = editOn; });
}

void MainScreenPimpOperations::addCurrentAsNewPreset()
{
    // Changes the model without announcing it, so callers run it inside m_state.update(). The name
    // takes the list's size plus one: with three presets the new one is number 4.
    MainThemeModel &theme = m_state.theme;
    PimpPresetPtr preset = currentPimpPreset(pimpDefaultPresetName(int(theme.pimpPresets.size()) + 1));
    theme.pimpPresets.append(preset);
    // The list and the selection hold the same pointer, which is how saveCurrentPimpPreset() later
    // finds the preset to overwrite.
    theme.selectedPimpPreset = preset;
}

void MainScreenPimpOperations::createNewPimpPreset()
{
    m_state.update([&] { addCurrentAsNewPreset(); });
    savePimpPresetsToStorage();
}

void MainScreenPimpOperations::saveCurrentPimpPreset()
{
    MainThemeModel &theme = m_state.theme;
    m_state.update([&] {
        // A selection that is no longer in the list counts as none, and the colours go into a new
        // preset.
        const PimpPresetPtr &selected = theme.selectedPimpPreset;
        if (selected && theme.pimpPresets.contains(selected))
            selected->setColors(huePimpTheme());
        else
            addCurrentAsNewPreset();
    });
    savePimpPresetsToStorage();
    // An earlier message's timer must go first, or it would clear the new message too soon.
    m_savedMessageTimer.reset();
    // The selection cannot be null here: it was either found in the list or just set by
    // addCurrentAsNewPreset().
    theme.update([&] { theme.pimpSavedMessage = theme.selectedPimpPreset->name + kSavedSuffix; });
    m_savedMessageTimer = zelvaneClock().startTimer(kPimpSavedMessageMs, [this] {
        m_state.theme.update([this] { m_state.theme.pimpSavedMessage.reset(); });
    });
}

void MainScreenPimpOperations::applyPimpPreset(const PimpPresetPtr &preset)
{
    if (!preset)
        return;
    m_state.update([&] {
        m_state.theme.selectedPimpPreset = preset;
        // Replaces all four colours and both use flags together, so a preset can also switch a bar
        // back to white.
        hueSetPimpTheme(preset->colors());
    });
    hueSavePimpOnColor();
}

QCoro::Task<> MainScreenPimpOperations::renamePimpPreset(PimpPresetPtr preset)
{
    // Without a dialog callback there is nobody to ask, and the preset is left alone.
    if (!preset || !m_dialogs.askName)
        co_return;
    // The state may be destroyed while the dialog is open. The local pointer shows this after the
    // await, before m_state or this is used again. The preset is a by-value parameter, so the
    // coroutine keeps its own pointer to it.
    const QPointer<MainScreenState> state(&m_state);
    const std::optional<QString> answer = co_await m_dialogs.askName(preset);
    // The model owns this group: both are gone together.
    if (!state || !answer || answer->isEmpty())
        co_return;
    // The name dialog can also answer with this reserved value, which leads to deletion. That
    // still asks for confirmation, so nothing is removed at this point.
    if (*answer == kPimpDeletePresetAnswer) {
        co_await deletePimpPreset(preset);
        co_return;
    }
    renamePimpPresetTo(preset, *answer);
}

QCoro::Task<> MainScreenPimpOperations::deletePimpPreset(PimpPresetPtr preset)
{
    if (!preset || !m_dialogs.confirmDelete)
        co_return;
    const QPointer<MainScreenState> state(&m_state);
    const bool confirmed = co_await m_dialogs.confirmDelete(preset);
    if (!state || !confirmed)
        co_return;
    removePimpPreset(preset);
}

void MainScreenPimpOperations::renamePimpPresetTo(const PimpPresetPtr &preset, const QString &name)
{
    // An empty name is refused here as well, for callers that do not come through the dialog.
    if (!preset || name.isEmpty())
        return;
    m_state.update([&] { preset->name = name; });
    savePimpPresetsToStorage();
}

void MainScreenPimpOperations::removePimpPreset(const PimpPresetPtr &preset)
{
    MainThemeModel &theme = m_state.theme;
    m_state.update([&] {
        theme.pimpPresets.removeAll(preset);
        // Only the selection is dropped; the colours the preset had applied stay in force.
        if (theme.selectedPimpPreset == preset)
            theme.selectedPimpPreset.reset();
    });
    savePimpPresetsToStorage();
}

void MainScreenPimpOperations::resetPimpZelvaneTarget()
{
    m_state.update([&] {
        // The presets and the current target are kept; only the live colours, the edit side and
        // the selection go back.
        hueSetPimpTheme(huePimpDefaultTheme());
        m_state.theme.pimpEditOn = true;
        m_state.theme.selectedPimpPreset.reset();
    });
    hueSavePimpOnColor();
}

void MainScreenPimpOperations::togglePimpAnimation()
{
    if (m_state.theme.pimpAnimating)
        stopPimpAnimation();
    else
        startPimpAnimation();
}

void MainScreenPimpOperations::startPimpAnimation()
{
    m_state.update([&] {
        // The snapshot has to come before the first frame, which replaces the ON and OFF colours.
        m_state.theme.pimpColorsBeforeAnimation = huePimpTheme();
        m_state.theme.pimpAnimating = true;
    });
    // Sent by hand so that the colours change at once and not after the first interval.
    sendPimpAnimFrame();
    startPimpAnimTimer();
}

void MainScreenPimpOperations::stopPimpAnimation()
{
    // Stopped before the theme is restored, so that no further frame can overwrite it.
    m_animTimer.reset();
    MainThemeModel &theme = m_state.theme;
    // With no animation, snapshot or rainbow there is nothing to undo, and observers are spared an
    // update.
    if (!theme.pimpAnimating && !theme.pimpColorsBeforeAnimation && !huePimpRainbowColors())
        return;
    m_state.update([&] {
        theme.pimpAnimating = false;
        if (theme.pimpColorsBeforeAnimation)
            hueSetPimpTheme(*theme.pimpColorsBeforeAnimation);
        hueSetPimpRainbowColors(std::nullopt);
        theme.pimpColorsBeforeAnimation.reset();
    });
}

void MainScreenPimpOperations::setPimpAnimSpeed(double speed)
{
    // std::clamp would let NaN through, since every comparison with it is false.
    if (std::isnan(speed))
        return;
    m_state.update([&] {
        m_state.theme.pimpAnimSpeed = std::clamp(speed, 0.0, 1.0);
        m_state.theme.pimpAnimPeriod = pimpAnimPeriodForSpeed(speed);
    });
    // A running timer keeps its old interval, so it is restarted to take up the new speed. When
    // nothing is animating, the period just waits for the next start.
    if (m_state.theme.pimpAnimating)
        startPimpAnimTimer();
}

void MainScreenPimpOperations::startPimpAnimTimer()
{
    m_animTimer.reset();
    m_animTimer = zelvaneClock().startTimer(pimpAnimIntervalMs(m_state.theme.pimpAnimPeriod),
                                            [this] { sendPimpAnimFrame(); }, true);
}

void MainScreenPimpOperations::sendPimpAnimFrame()
{
    RandomSource &random = zelvaneRandom();
    const double base = random.unit() * 360.0;
    m_state.update([&] {
        // ON and OFF get independent random hues, and the bars' own colours and flags are not
        // touched. No frame is stored.
        hueSetPimpOnColor(animationColor(random.unit() * 360.0));
        hueSetPimpOffColor(animationColor(random.unit() * 360.0));
        QList<QColor> rainbow;
        // Six hues 60 degrees apart from a random base: a base of 200 gives 200, 260, 320, 20, 80
        // and 140.
        for (int i = 0; i < 6; ++i)
            rainbow.append(animationColor(i * 60.0 + base));
        hueSetPimpRainbowColors(rainbow);
    });
}

void MainScreenPimpOperations::loadPimpPresetsFromStorage()
{
    // A missing or unreadable value leaves the present list as it is, so a failed load does not
    // empty it.
    const std::optional<QString> stored = hueGetString(kPimpPresetsKey);
    if (!stored)
        return;
    std::optional<PimpPresetList> presets = pimpPresetsFromText(*stored);
    if (!presets)
        return;
    m_state.update([&] { m_state.theme.pimpPresets = std::move(*presets); });
}

void MainScreenPimpOperations::savePimpPresetsToStorage()
{
    // Writes the whole list each time, so it must run after the change to the list or to a preset.
    hueSetString(kPimpPresetsKey, pimpPresetsToText(m_state.theme.pimpPresets));
}

void MainScreenPimpOperations::cancelTimers()
{
    // Both callbacks capture this group, so the timers are dropped before it goes away.
    m_savedMessageTimer.reset();
    m_animTimer.reset();
    // The model is closing and its observers may be going: the theme from
    // before a running animation comes back without a state update, so the
    // next main screen does not start with the last frame's random colours.
    MainThemeModel &theme = m_state.theme;
    if (!theme.pimpAnimating)
        return;
    // The same restoration as in stopPimpAnimation(): flag, theme, rainbow, then the snapshot,
    // which is released last because the theme is read from it.
    theme.pimpAnimating = false;
    if (theme.pimpColorsBeforeAnimation)
        hueSetPimpTheme(*theme.pimpColorsBeforeAnimation);
    hueSetPimpRainbowColors(std::nullopt);
    theme.pimpColorsBeforeAnimation.reset();
}

MainScreenPimpOperations *zelvanePimpOperations(MainScreenState &state)
{
    // The pointer form of the cast yields null when the state holds another kind of group, so
    // callers have to test the result.
    return dynamic_cast<MainScreenPimpOperations *>(&state.pimpGroup());
}
