// The colour theme's operations on the main screen's model, with the manual
// clock and a scripted random source.
#include "base/random.h"
#include "main_state/main_screen_state.h"
#include "pimp/pimp_colors.h"
#include "pimp/pimp_operations.h"
#include "pimp/pimp_presets.h"
#include "store/preferences.h"
#include "support/manual_clock.h"
#include "support/zelvane_test.h"
#include "sync/sync_schedule.h"

#include <QSignalSpy>
#include <gtest/gtest.h>
#include <deque>

namespace {

// Drives the colour-theme operations of a new main screen model and checks where each result
// lands: the theme in force read through the hue functions, the preference store, and the theme
// part of the model. The fixture builds the model and takes the operations object from it. Tests
// that depend on time install a manual clock before the first operation that starts a timer, then
// advance it by exact amounts. Tests that depend on colours install their own random source before
// the animation starts, because starting it already draws the first frame.
const QString kOnKey = QStringLiteral("zelvane_pimp_on_color_v1");
const QString kPresetsKey = QStringLiteral("zelvane_pimp_presets_v1");

// Gives the scripted unit values in turn, then the last one again.
class ScriptedRandom : public RandomSource {
public:
    // The list needs at least one value, since unit() reads the front without checking for an
    // empty queue.
    explicit ScriptedRandom(std::deque<double> values) : m_values(std::move(values)) {}
    int64_t bounded(int64_t) override { return 0; }
    double unit() override
    {
        const double value = m_values.front();
        // The last value is kept, so an animation can draw more often than the script is long.
        // With 0.25, 0.5, 0.0, 0.75, the fourth draw and every later one give 0.75.
        if (m_values.size() > 1)
            m_values.pop_front();
        return value;
    }

private:
    std::deque<double> m_values;
};

// The arguments follow the field order of PimpThemeColors: ON, OFF, top bar, down bar, then
// whether each bar colour is in force. The numbers are 0xAARRGGBB, and fromRgba keeps the alpha
// byte.
PimpThemeColors theme(QRgb on, QRgb off, QRgb top, QRgb down, bool topUsed, bool downUsed)
{
    return {QColor::fromRgba(on), QColor::fromRgba(off), QColor::fromRgba(top), QColor::fromRgba(down), topUsed,
            downUsed};
}

QStringList presetNames(const MainScreenState &state)
{
    QStringList names;
    for (const PimpPresetPtr &preset : state.theme.pimpPresets)
        names << preset->name;
    return names;
}

// The answer is taken by value, so the coroutine holds its own copy and does not depend on the
// test's variable once called.
QCoro::Task<std::optional<QString>> answerName(std::optional<QString> answer) { co_return answer; }
QCoro::Task<bool> answerConfirm(bool answer) { co_return answer; }

class ThemeOperations : public ZelvaneTest {
protected:
    void SetUp() override
    {
        ZelvaneTest::SetUp();
        state = std::make_unique<MainScreenState>();
        // The cast reaches the operations that the group's interface lacks. If another
        // implementation is installed it yields null, and the assertion stops the test before its
        // body uses the pointer.
        pimp = dynamic_cast<MainScreenPimpOperations *>(&state->pimpGroup());
        ASSERT_NE(pimp, nullptr) << "the start-up wiring installs the colour-theme operations";
    }
    void TearDown() override
    {
        // The model is destroyed before the base fixture is torn down, which is the reverse of
        // SetUp. From here on pimp must not be used.
        state.reset();
        ZelvaneTest::TearDown();
    }
    // An empty optional never equals a number, so comparing this with a colour also fails when
    // nothing was stored. Colours are stored as positive 64-bit numbers: 0xFF0000FF is 4278190335,
    // not a negative int.
    std::optional<int64_t> storedOn() const { return zelvanePrefs().getInt(kOnKey); }
    std::unique_ptr<MainScreenState> state;
    MainScreenPimpOperations *pimp = nullptr;
};

TEST_F(ThemeOperations, WheelColourGoesToTheTargetAndStoresTheOnColour)
{
    struct Case {
        const char *target;
        bool editOn;
        PimpThemeColors after;
    };
    const QRgb picked = 0xFF123456;
    // The ON/OFF switch matters only for the "zelvane" target. The bar cases use both values of
    // it, and the colour still goes to the bar, whose used flag becomes true.
    const Case cases[] = {
        {"zelvane", true, theme(picked, 0xFFFF1493, 0xFF00F5F5, 0xFF00F5F5, false, false)},
        {"zelvane", false, theme(0xFF00F5F5, picked, 0xFF00F5F5, 0xFF00F5F5, false, false)},
        {"top", false, theme(0xFF00F5F5, 0xFFFF1493, picked, 0xFF00F5F5, true, false)},
        {"down", true, theme(0xFF00F5F5, 0xFFFF1493, 0xFF00F5F5, picked, false, true)},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(std::string(c.target) + (c.editOn ? " on" : " off"));
        hueSetPimpTheme(huePimpDefaultTheme());
        // Without this, the ON colour stored by the previous case could satisfy the check even if
        // the current call stored nothing.
        zelvanePrefs().remove(kOnKey);
        state->theme.pimpTarget = QString::fromUtf8(c.target);
        state->theme.pimpEditOn = c.editOn;
        const int syncs = zelvaneSyncSchedule().requests;
        // The spies are created after the case is set up, so they count only the signals of the
        // one colour change below.
        QSignalSpy themeChanged(&state->theme, &MainScreenPart::changed);
        QSignalSpy stateChanged(state.get(), &MainScreenState::changed);

        pimp->setPimpZelvaneColor(QColor::fromRgba(picked));

        EXPECT_EQ(huePimpTheme(), c.after);
        EXPECT_EQ(pimp->pimpZelvaneSelectedColor().rgba(), picked);
        // Stored also when only a bar colour changed.
        EXPECT_EQ(storedOn(), colorToInt(c.after.onColor));
        // Only an increase is required: the number of sync requests for one change is not fixed
        // here, unlike the single changed signal from the part and from the model.
        EXPECT_GT(zelvaneSyncSchedule().requests, syncs);
        EXPECT_EQ(themeChanged.count(), 1);
        EXPECT_EQ(stateChanged.count(), 1);
    }
    EXPECT_EQ(state->theme.selectedPimpPreset, nullptr);
}

TEST_F(ThemeOperations, TargetNavigationWrapsAndTitles)
{
    // The targets form a ring: one step back from "zelvane" gives "down", and one step forward
    // from there returns to "zelvane".
    pimp->navigatePimpZelvaneTarget(-1);
    EXPECT_EQ(state->theme.pimpTarget, QStringLiteral("down"));
    EXPECT_EQ(pimp->pimpZelvaneTargetTitle(), QStringLiteral("PIMP DOWN MENU"));
    pimp->navigatePimpZelvaneTarget(1);
    EXPECT_EQ(state->theme.pimpTarget, QStringLiteral("zelvane"));
    EXPECT_EQ(pimp->pimpZelvaneTargetTitle(), QStringLiteral("PIMP ZELVANE !"));
    // A bar colour not in force shows as white on the wheel.
    pimp->navigatePimpZelvaneTarget(1);
    EXPECT_EQ(pimp->pimpZelvaneSelectedColor().rgba(), 0xFFFFFFFFu);
}

TEST_F(ThemeOperations, NewPresetsAreNumberedByCountAndNamesMayRepeat)
{
    // A value different from the default ON colour 0xFF00F5F5, so that a store made by creating a
    // preset would show.
    zelvanePrefs().setInt(kOnKey, 0xFF000001);
    pimp->createNewPimpPreset();
    pimp->createNewPimpPreset();
    EXPECT_EQ(presetNames(*state), (QStringList{"Mon PIMP 1", "Mon PIMP 2"}));
    // Presets are compared by pointer, not by name. The newest one becomes the selection.
    EXPECT_EQ(state->theme.selectedPimpPreset, state->theme.pimpPresets[1]);
    EXPECT_EQ(state->theme.pimpPresets[0]->colors(), huePimpDefaultTheme());
    // New does not store the ON colour again.
    EXPECT_EQ(storedOn(), 0xFF000001);

    pimp->removePimpPreset(state->theme.pimpPresets[0]);
    pimp->createNewPimpPreset();
    // The number is the list's size plus one. After the removal one preset is left, so the new one
    // is again number 2, and a name cannot serve as a key.
    EXPECT_EQ(presetNames(*state), (QStringList{"Mon PIMP 2", "Mon PIMP 2"}));
    EXPECT_EQ(hueGetString(kPresetsKey), pimpPresetsToText(state->theme.pimpPresets));
}

TEST_F(ThemeOperations, RecordShowsTheSavedMessageForThreeSecondsFromTheLastRecord)
{
    ManualClock &clock = installManualClock();
    // Nothing is selected yet, so recording creates a preset and selects it, which is what lets
    // the second record overwrite it.
    pimp->saveCurrentPimpPreset();
    EXPECT_EQ(presetNames(*state), QStringList{"Mon PIMP 1"});
    EXPECT_EQ(state->theme.pimpSavedMessage, QStringLiteral("Mon PIMP 1 enregistré"));

    clock.advance(2000);
    // A second record overwrites the selected preset and restarts the 3 s.
    hueSetPimpTheme(theme(0xFF0000FF, 0xFF00FF00, 0xFFFF0000, 0xFF000000, true, true));
    pimp->saveCurrentPimpPreset();
    ASSERT_EQ(state->theme.pimpPresets.size(), 1);
    EXPECT_EQ(state->theme.pimpPresets[0]->name, QStringLiteral("Mon PIMP 1"));
    EXPECT_EQ(state->theme.pimpPresets[0]->colors(), huePimpTheme());
    // Now at 4000 ms. The first record's timer would have cleared the message at 3000 ms, so its
    // presence shows that the second record replaced that timer. The new one ends at 2000 + 3000 =
    // 5000 ms.
    clock.advance(2000);
    EXPECT_EQ(state->theme.pimpSavedMessage, QStringLiteral("Mon PIMP 1 enregistré"));
    clock.advance(1000);
    EXPECT_FALSE(state->theme.pimpSavedMessage.has_value());
    // Neither the replaced timer nor the expired one is left behind.
    EXPECT_EQ(clock.timers(), 0u);

    // A selected preset that left the list: record adds a new one.
    const PimpPresetPtr gone = state->theme.pimpPresets[0];
    state->theme.pimpPresets.clear();
    state->theme.selectedPimpPreset = gone;
    pimp->saveCurrentPimpPreset();
    EXPECT_EQ(presetNames(*state), QStringList{"Mon PIMP 1"});
    // The local pointer keeps the old preset alive, so a new preset cannot get the same address
    // and the comparison is reliable.
    EXPECT_NE(state->theme.selectedPimpPreset, gone);
    EXPECT_EQ(hueGetString(kPresetsKey), pimpPresetsToText(state->theme.pimpPresets));
}

TEST_F(ThemeOperations, ApplyMakesThePresetCurrentAndResetGoesBackToTheStart)
{
    const auto preset = std::make_shared<PimpPreset>();
    preset->name = QStringLiteral("Nuit");
    preset->setColors(theme(0xFF0000FF, 0xFF00FF00, 0xFFFF0000, 0xFF000000, true, false));
    state->theme.pimpPresets = {preset};
    // Target and switch are set away from their start values, to show that applying a preset
    // touches neither, while reset turns the switch back to ON but keeps the target.
    state->theme.pimpTarget = QStringLiteral("top");
    state->theme.pimpEditOn = false;

    pimp->applyPimpPreset(preset);
    EXPECT_EQ(huePimpTheme(), preset->colors());
    EXPECT_EQ(state->theme.selectedPimpPreset, preset);
    EXPECT_EQ(storedOn(), 0xFF0000FF);
    EXPECT_EQ(state->theme.pimpTarget, QStringLiteral("top"));
    EXPECT_FALSE(state->theme.pimpEditOn);

    pimp->resetPimpZelvaneTarget();
    EXPECT_EQ(huePimpTheme(), huePimpDefaultTheme());
    EXPECT_EQ(state->theme.selectedPimpPreset, nullptr);
    EXPECT_TRUE(state->theme.pimpEditOn);
    EXPECT_EQ(state->theme.pimpTarget, QStringLiteral("top"));
    // Reset stores the default ON colour too, replacing the one that applying the preset had
    // stored.
    EXPECT_EQ(storedOn(), 0xFF00F5F5);
}

// The operations behind the panel's rename and delete dialogs, with scripted
// answers: no screen reaches them until the panel is built (see
// PimpPresetDialogs).
TEST_F(ThemeOperations, RenameAndDeleteFollowTheDialogsAnswers)
{
    const auto first = std::make_shared<PimpPreset>(PimpPreset{QStringLiteral("A")});
    const auto second = std::make_shared<PimpPreset>(PimpPreset{QStringLiteral("B")});
    state->theme.pimpPresets = {first, second};
    state->theme.selectedPimpPreset = first;
    std::optional<QString> nameAnswer;
    bool confirmAnswer = false;
    int confirmations = 0;
    // The lambdas capture by reference, so changing nameAnswer or confirmAnswer later changes the
    // next dialog's answer without installing the dialogs again. The captured locals must outlive
    // every operation that can ask.
    pimp->setPresetDialogs({
        .askName = [&](PimpPresetPtr) { return answerName(nameAnswer); },
        .confirmDelete = [&](PimpPresetPtr) {
            ++confirmations;
            return answerConfirm(confirmAnswer);
        },
    });

    struct Case {
        std::optional<QString> answer;
        QStringList names;
    };
    // A name is taken as typed: the spaces around "Salon" are kept. The cases run on the same
    // list, so the order matters, and the one that changes a name comes last.
    const Case renames[] = {
        {std::nullopt, {"A", "B"}},
        {QString(), {"A", "B"}},
        {QStringLiteral(" Salon "), {"A", " Salon "}},
    };
    for (const Case &c : renames) {
        nameAnswer = c.answer;
        runTask(pimp->renamePimpPreset(second));
        EXPECT_EQ(presetNames(*state), c.names);
    }
    EXPECT_EQ(hueGetString(kPresetsKey), pimpPresetsToText(state->theme.pimpPresets));

    // The dialog's delete answer asks for its own confirmation.
    nameAnswer = kPimpDeletePresetAnswer;
    // The confirmation still answers false here, so the question is asked once and the list stays
    // as it was.
    runTask(pimp->renamePimpPreset(first));
    EXPECT_EQ(confirmations, 1);
    EXPECT_EQ(presetNames(*state), (QStringList{"A", " Salon "}));

    confirmAnswer = true;
    // A colour that no preset holds, to show that deleting the selected preset clears the
    // selection but leaves the theme in force alone.
    hueSetPimpOnColor(QColor::fromRgba(0xFF010101));
    runTask(pimp->deletePimpPreset(first));
    EXPECT_EQ(presetNames(*state), QStringList{" Salon "});
    EXPECT_EQ(state->theme.selectedPimpPreset, nullptr);
    EXPECT_EQ(huePimpOnColor().rgba(), 0xFF010101u);
    EXPECT_EQ(hueGetString(kPresetsKey), pimpPresetsToText(state->theme.pimpPresets));
}

TEST_F(ThemeOperations, LoadKeepsTheListOnBadTextAndReplacesItOnAnArray)
{
    state->theme.pimpPresets = {std::make_shared<PimpPreset>(PimpPreset{QStringLiteral("Gardé")})};
    // Among these are an object instead of an array, an array cut short and a bare number. None of
    // them may cost the user the list already in memory.
    for (const char *text : {"", "{\"name\":\"x\"}", "[{", "42"}) {
        SCOPED_TRACE(text);
        hueSetString(kPresetsKey, QString::fromUtf8(text));
        pimp->loadPimpPresetsFromStorage();
        EXPECT_EQ(presetNames(*state), QStringList{"Gardé"});
    }
    hueSetString(kPresetsKey, QStringLiteral(R"([{"name":"Un"},{"name":"Deux","topMenuUsed":true}])"));
    pimp->loadPimpPresetsFromStorage();
    // The stored array replaces the list instead of being added to it, so "Gardé" is gone. An
    // entry with only a name is accepted.
    EXPECT_EQ(presetNames(*state), (QStringList{"Un", "Deux"}));
    EXPECT_TRUE(state->theme.pimpPresets[1]->topMenuUsed);
}

TEST_F(ThemeOperations, AnimationThrowsRandomColoursAndStopPutsTheThemeBack)
{
    ManualClock &clock = installManualClock();
    // base 90 degrees, ON 180 degrees, OFF 0 degrees; then every draw 0.75.
    zelvaneInstallRandom(std::make_unique<ScriptedRandom>(std::deque<double>{0.25, 0.5, 0.0, 0.75}));
    const PimpThemeColors before = theme(0xFF010203, 0xFF040506, 0xFF070809, 0xFF0A0B0C, true, false);
    hueSetPimpTheme(before);
    zelvanePrefs().setInt(kOnKey, 0xFF010203);

    // The first frame is drawn at once, without waiting for the timer. It uses three draws in the
    // order base, ON, OFF.
    pimp->togglePimpAnimation();
    EXPECT_TRUE(state->theme.pimpAnimating);
    EXPECT_NEAR(huePimpOnColor().hsvHueF(), 0.5, 0.002);
    EXPECT_NEAR(huePimpOnColor().hsvSaturationF(), 0.9, 0.005);
    EXPECT_NEAR(huePimpOnColor().valueF(), 1.0, 0.001);
    EXPECT_NEAR(huePimpOffColor().hsvHueF(), 0.0, 0.002);
    ASSERT_TRUE(huePimpRainbowColors());
    ASSERT_EQ(huePimpRainbowColors()->size(), 6);
    // The six rainbow hues are 60 degrees apart, starting from the base and wrapping at 360: 90,
    // 150, 210, 270, 330, then 390 - 360 = 30.
    for (int i = 0; i < 6; ++i)
        EXPECT_NEAR(huePimpRainbowColors()->at(i).hsvHueF() * 360.0, std::fmod(i * 60 + 90, 360), 1.0) << i;
    // Bars untouched, nothing stored.
    EXPECT_EQ(huePimpTopMenuColor().rgba(), 0xFF070809u);
    EXPECT_TRUE(huePimpTopMenuUsed());
    EXPECT_EQ(storedOn(), 0xFF010203);

    // A frame every 3 s (the start speed).
    const QColor firstOn = huePimpOnColor();
    clock.advance(2999);
    EXPECT_EQ(huePimpOnColor(), firstOn);
    // At 3000 ms the second frame comes. Its draws are all 0.75, so the ON hue is 0.75, or 270
    // degrees.
    clock.advance(1);
    EXPECT_NEAR(huePimpOnColor().hsvHueF(), 0.75, 0.002);

    // Applying a preset lasts until the next frame.
    const auto preset = std::make_shared<PimpPreset>(PimpPreset{QStringLiteral("P")});
    preset->setColors(theme(0xFF111111, 0xFF222222, 0xFF333333, 0xFF444444, false, true));
    pimp->applyPimpPreset(preset);
    EXPECT_EQ(huePimpOnColor().rgba(), 0xFF111111u);
    EXPECT_EQ(storedOn(), 0xFF111111);
    clock.advance(3000);
    EXPECT_NE(huePimpOnColor().rgba(), 0xFF111111u);

    pimp->togglePimpAnimation();
    EXPECT_FALSE(state->theme.pimpAnimating);
    // The theme saved when the animation started comes back, not the preset applied while it ran.
    EXPECT_EQ(huePimpTheme(), before);
    EXPECT_FALSE(huePimpRainbowColors());
    EXPECT_FALSE(state->theme.pimpColorsBeforeAnimation);
    EXPECT_EQ(clock.timers(), 0u);
    // Stopping stores nothing.
    EXPECT_EQ(storedOn(), 0xFF111111);
}

TEST_F(ThemeOperations, SpeedChangeRestartsARunningAnimationsTimer)
{
    ManualClock &clock = installManualClock();
    int draws = 0;
    // Counts the draws, which reveals the number of frames. It holds a reference to the test's
    // counter, so that counter must exist for as long as draws can happen. The values cycle
    // through sevenths and stay below 1.
    class CountingRandom : public RandomSource {
    public:
        explicit CountingRandom(int &draws) : m_draws(draws) {}
        int64_t bounded(int64_t) override { return 0; }
        double unit() override { return (++m_draws % 7) / 7.0; }

    private:
        int &m_draws;
    };
    zelvaneInstallRandom(std::make_unique<CountingRandom>(draws));

    pimp->setPimpAnimSpeed(0.0);
    EXPECT_DOUBLE_EQ(state->theme.pimpAnimPeriod, 8.0);
    // Changing the speed while idle only sets the period; it must not start a timer.
    EXPECT_EQ(clock.timers(), 0u);

    pimp->togglePimpAnimation();
    EXPECT_EQ(draws, 3);
    clock.advance(7000);
    // At 7000 ms the 8 s timer has not fired yet. The change must cancel it, not just shorten the
    // period for the frame after it.
    pimp->setPimpAnimSpeed(1.0);
    EXPECT_DOUBLE_EQ(state->theme.pimpAnimSpeed, 1.0);
    EXPECT_DOUBLE_EQ(state->theme.pimpAnimPeriod, 0.2);
    EXPECT_EQ(clock.timers(), 1u);
    // The 0.2 s timer fires at 200, 400, 600, 800 and 1000 ms. The end is also the moment the old
    // 8 s timer would have fired, so a timer left running would add three draws and give 21
    // instead of 18.
    clock.advance(1000);
    // Five frames in a second, three draws each; none from the 8 s timer.
    EXPECT_EQ(draws, 3 + 5 * 3);
}

// The general OFF stops the animation through the group: the colours from
// before the animation come back, and the next save stores those, not the
// last frame's random colours.
TEST_F(ThemeOperations, GeneralOffStopPutsBackTheColoursFromBeforeTheAnimation)
{
    ManualClock &clock = installManualClock();
    zelvaneInstallRandom(std::make_unique<ScriptedRandom>(std::deque<double>{0.1, 0.2, 0.3, 0.4}));
    const PimpThemeColors before = theme(0xFF010203, 0xFF040506, 0xFF070809, 0xFF0A0B0C, false, true);
    hueSetPimpTheme(before);
    pimp->togglePimpAnimation();
    clock.advance(6000);
    // Makes sure the frames really changed the theme; otherwise the check that it is restored
    // would prove nothing.
    ASSERT_NE(huePimpOnColor().rgba(), 0xFF010203u);

    MainScreenPimpGroup &group = state->pimpGroup();
    group.stopPimpAnimation();

    EXPECT_FALSE(state->theme.pimpAnimating);
    EXPECT_EQ(huePimpTheme(), before);
    EXPECT_FALSE(huePimpRainbowColors());
    EXPECT_FALSE(state->theme.pimpColorsBeforeAnimation);
    EXPECT_EQ(clock.timers(), 0u);

    pimp->saveCurrentPimpPreset();
    EXPECT_EQ(state->theme.pimpPresets.last()->colors(), before);
    state->theme.pimpTarget = QStringLiteral("top");
    // Picking a bar colour also stores the current ON colour, so the stored value shows whether
    // the restored colour or a random one would be saved.
    pimp->setPimpZelvaneColor(QColor::fromRgba(0xFF0A0B0C));
    EXPECT_EQ(zelvanePrefs().getInt(kOnKey), 0xFF010203);
    // A second stop while idle changes nothing.
    hueSetPimpOnColor(QColor::fromRgba(0xFF999999));
    // The colours kept from before the animation were dropped at the first stop, so this call has
    // nothing to put back over the new ON colour.
    group.stopPimpAnimation();
    EXPECT_EQ(huePimpOnColor().rgba(), 0xFF999999u);
}

// Closing the main screen during the animation: the timers stop, and the next
// main screen starts with the theme from before the animation rather than
// the last frame's random colours.
TEST_F(ThemeOperations, CloseCancelsTheTimersAndPutsBackTheThemeOfARunningAnimation)
{
    ManualClock &clock = installManualClock();
    zelvaneInstallRandom(std::make_unique<ScriptedRandom>(std::deque<double>{0.1, 0.2, 0.3, 0.4}));
    const PimpThemeColors before = theme(0xFF010203, 0xFF040506, 0xFF070809, 0xFF0A0B0C, true, true);
    hueSetPimpTheme(before);
    pimp->saveCurrentPimpPreset();
    pimp->togglePimpAnimation();
    // One timer clears the saved message and the other draws the frames. Recording just before the
    // start is what makes both run together.
    EXPECT_EQ(clock.timers(), 2u);
    ASSERT_NE(huePimpTheme(), before);

    state->pimpGroup().cancelTimers();
    EXPECT_EQ(clock.timers(), 0u);
    // Far beyond both 3 s periods, so a timer that survived would have drawn a frame or cleared
    // the message by now.
    clock.advance(10000);
    EXPECT_EQ(huePimpTheme(), before);
    EXPECT_FALSE(huePimpRainbowColors());
    EXPECT_FALSE(state->theme.pimpAnimating);
    // The message stays because the timer that would clear it was cancelled; cancelling does not
    // clear the message itself.
    EXPECT_TRUE(state->theme.pimpSavedMessage.has_value());

    // Without an animation, close leaves the theme alone.
    hueSetPimpOnColor(QColor::fromRgba(0xFF999999));
    state->pimpGroup().cancelTimers();
    EXPECT_EQ(huePimpOnColor().rgba(), 0xFF999999u);
}

} // namespace
