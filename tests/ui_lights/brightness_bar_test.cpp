// The group brightness bar and the light's model line as a user sees
// them: the bar's label and value, a disabled bar without lights, a drag that
// previews at once and commits through the group's coalescer, which a
// rebuilt bar finds again. A picture of the bar at its usual size is kept
// for a look by eye (test-output/, or ZELVANE_SHOTS_DIR).
#include "lights/group_brightness.h"
#include "lights/group_brightness_bar_widget.h"
#include "lights/light_commands.h"
#include "lights/light_model_line_widget.h"
#include "main/app_theme.h"
#include "main_state/main_screen_state.h"
#include "support/manual_clock.h"
#include "support/picture_checks.h"
#include "support/zelvane_test.h"
#include "widgets/hue_sliders_widget.h"

#include <QDir>
#include <QLabel>
#include <QTest>
#include <QVBoxLayout>

namespace {

// Checks the brightness bar of a group, or of the whole home, against a state built by hand, with
// no bridge behind it. The fixture fills that state with three lights, one group of two and one
// empty group, and each test builds its widgets straight from it. The drag test changes the shared
// light records and leaves a commit pending, so every test starts from a fresh state. The last
// tests check the model line and save a picture of the widgets stacked on one card.
QString q(const char *text) { return QString::fromUtf8(text); }

class BrightnessBarTest : public ZelvaneTest {
protected:
    void SetUp() override
    {
        ZelvaneTest::SetUp();
        // The clock moves only when a test advances it, so a pending commit stays pending for as
        // long as a test looks at it.
        clock = &installManualClock();
        zelvaneInstallAppFonts();
        state = std::make_unique<MainScreenState>();
        // The values are chosen so that each mean differs: all three give 130 / 3 = 43.3, shown as
        // 43%, and the two of the group give 120 / 2 = 60%. Two lights are off, which shows that
        // unlit lights count too.
        for (const auto &[name, brightness, on] : {std::tuple{"Lampe 1", 40.0, true}, std::tuple{"Lampe 2", 80.0, false},
                                                   std::tuple{"Lampe 3", 10.0, false}}) {
            auto light = std::make_shared<LightItem>();
            light->name = q(name);
            // The id is the last character of the name, so "Lampe 2" gets "2". This holds only
            // while the names end in a single distinct digit.
            light->id = QString(q(name)).right(1);
            light->brightness = brightness;
            light->on = on;
            state->lights.push_back(light);
        }
        // Members are given by light name, not by id, so these strings must match the names above
        // exactly.
        salon = std::make_shared<GroupItem>(q("Salon"), true, QStringList{q("Lampe 1"), q("Lampe 2")}, q("1"));
        empty = std::make_shared<GroupItem>(q("Vide"), false, QStringList{}, q("2"));
        state->groups = {salon, empty};
    }
    void TearDown() override
    {
        state.reset();
        ZelvaneTest::TearDown();
    }
    // Finds the label by object name and reads it without a null check, so the bar must contain a
    // brightnessBarValue label.
    static QString valueOf(QWidget *bar) { return bar->findChild<QLabel *>(q("brightnessBarValue"))->text(); }

    ManualClock *clock = nullptr;
    std::unique_ptr<MainScreenState> state;
    GroupItemPtr salon;
    GroupItemPtr empty;
};

TEST_F(BrightnessBarTest, TheBarShowsItsLightsMeanAndIsInertWithoutLights)
{
    // A null group stands for all the lights. The bar has no parent here, so the unique_ptr owns
    // it.
    std::unique_ptr<HueGroupBrightnessBar> all(groupsBrightnessBar(*state, nullptr));
    EXPECT_TRUE(all->isGlobal());
    EXPECT_EQ(all->findChild<ZelvaneText *>(q("brightnessBarLabel"))->sourceText(), q("Luminosité globale"));
    EXPECT_EQ(valueOf(all.get()), q("43%")) << "the mean of 40, 80 and 10, lit or not";

    std::unique_ptr<HueGroupBrightnessBar> group(groupsBrightnessBar(*state, salon));
    EXPECT_EQ(group->findChild<ZelvaneText *>(q("brightnessBarLabel"))->sourceText(), q("Intensité du groupe"));
    EXPECT_EQ(valueOf(group.get()), q("60%"));
    EXPECT_EQ(group->slider()->minimum(), 1);

    std::unique_ptr<HueGroupBrightnessBar> none(groupsBrightnessBar(*state, empty));
    EXPECT_FALSE(none->barEnabled());
    EXPECT_EQ(valueOf(none.get()), q("—"));
    EXPECT_FALSE(none->slider()->isEnabled()) << "inert";
    // The slider starts at 1, not 0, so a bar without lights rests on its minimum while the label
    // shows a dash instead of a percentage.
    EXPECT_EQ(none->slider()->value(), 1);
}

TEST_F(BrightnessBarTest, ADragPreviewsAtOnceAndTheRebuiltBarKeepsTheGroupsState)
{
    auto bar = std::unique_ptr<HueGroupBrightnessBar>(groupsBrightnessBar(*state, salon));
    bar->resize(360, 64);
    bar->show();
    RainbowHueSlider *slider = bar->slider();
    // Qt emits sliderMoved from setSliderPosition only while the slider is down, so this has to
    // come before the move for it to count as a drag.
    slider->setSliderDown(true);
    Q_EMIT slider->sliderPressed();
    slider->setSliderPosition(70); // a move of the drag
    EXPECT_EQ(valueOf(bar.get()), q("70%"));
    EXPECT_EQ(state->lights[0]->brightness, 70);
    // Lampe 2 starts off in SetUp, so finding it on proves that the preview switches members on as
    // well as setting their level.
    EXPECT_TRUE(state->lights[1]->on) << "lit at once";
    EXPECT_EQ(state->lights[2]->brightness, 10) << "not a member";
    EXPECT_EQ(state->currentState.kind, HueLightTargetKind::groups);
    EXPECT_EQ(state->currentTargetLabel, q("Salon"));

    // A refresh rebuilds the page: the new bar finds the same pending value.
    HueBrightnessCoalescer &coalescer = hueGroupBrightnessCoalescer(*state, salon);
    // 70 is still waiting here: the slider was never released and the manual clock has not moved.
    EXPECT_EQ(coalescer.pendingValue(), 70);
    // Same name, members and id in a new object, as a refresh would give. The coalescer must
    // therefore be found by something other than the GroupItem's address.
    auto reread = std::make_shared<GroupItem>(q("Salon"), true, salon->lightNames, q("1"));
    state->groups = {reread, empty};
    // The new bar is built before the assignment destroys the old one, so the pending value has to
    // survive both the overlap and the old bar's end.
    bar = std::unique_ptr<HueGroupBrightnessBar>(groupsBrightnessBar(*state, reread));
    EXPECT_EQ(&hueGroupBrightnessCoalescer(*state, reread), &coalescer);
    EXPECT_EQ(coalescer.pendingValue(), 70);
    EXPECT_TRUE(coalescer.commitTimerRunning());
}

TEST_F(BrightnessBarTest, LightSpecifications)
{
    // Covers the edges of both fields: the model is trimmed, a blank one counts as missing, and
    // lumens of zero or less read as not given, just like an absent value.
    const struct {
        std::optional<QString> model;
        std::optional<int> lumens;
        const char *line;
    } cases[] = {
        {q("  LCT015 "), 806, "Modèle : LCT015 · 806 lm"},
        {q("   "), 0, "Modèle non renseigné · Lumens non renseignés"},
        {std::nullopt, std::nullopt, "Modèle non renseigné · Lumens non renseignés"},
        {q("LWB010"), -5, "Modèle : LWB010 · Lumens non renseignés"},
    };
    for (const auto &c : cases) {
        LightItem light;
        light.modelId = c.model;
        light.nominalLumens = c.lumens;
        EXPECT_EQ(light.specificationLabel(), q(c.line));
        ZelvaneLightSpecifications centred(light, true);
        EXPECT_EQ(centred.text(), q(c.line));
        EXPECT_TRUE(centred.alignment() & Qt::AlignHCenter);
        EXPECT_TRUE(centred.wordWrap());
        ZelvaneLightSpecifications start(light, false);
        EXPECT_FALSE(start.alignment() & Qt::AlignHCenter);
    }
}

TEST_F(BrightnessBarTest, PictureOfAGroupCardWithItsBar)
{
    const QString outputDir = qEnvironmentVariableIsSet("ZELVANE_SHOTS_DIR")
        ? qEnvironmentVariable("ZELVANE_SHOTS_DIR")
        : QDir::current().filePath(QStringLiteral("test-output"));
    ASSERT_TRUE(QDir().mkpath(outputDir));
    QWidget card;
    card.setObjectName(q("groupCard"));
    card.setStyleSheet(q("#groupCard { background: #15151c; }"));
    card.setAttribute(Qt::WA_StyledBackground);
    auto *column = new QVBoxLayout(&card);
    column->setContentsMargins(16, 12, 16, 12);
    auto *title = new QLabel(q("Salon"), &card);
    title->setStyleSheet(q("color: white; font-size: 16px; font-weight: 700;"));
    column->addWidget(title);
    column->addWidget(groupsBrightnessBar(*state, salon, &card));
    column->addWidget(groupsBrightnessBar(*state, empty, &card));
    column->addWidget(groupsBrightnessBar(*state, nullptr, &card));
    column->addWidget(new ZelvaneLightSpecifications(*state->lights[0], false, &card));
    column->addWidget(thinHueSlider(QColor(0xFF, 0x91, 0x00), 65, 10, [](int) {}, {}, &card));
    card.resize(360, 260);
    card.show();
    processPendingEvents();
    // A focused control would draw its focus mark into the picture, so the focus is dropped before
    // it is taken.
    if (QWidget *focused = card.focusWidget())
        focused->clearFocus();
    const QImage image = expectPicture(&card, {q("groupBrightnessBar"), q("brightnessBarSlider"), q("lightSpecifications")});
    EXPECT_TRUE(image.save(QDir(outputDir).filePath(q("group_brightness_bar_360.png"))));
}

} // namespace
