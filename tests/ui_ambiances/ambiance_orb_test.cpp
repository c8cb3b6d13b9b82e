// The wide window's ambiance orb and round random button on the manual
// clock: the orb's colour timeline, its hand-over of colour lists, the
// button's colour wheel and four steps, reduced motion, keys, and what
// each draws alone.
#include "ambiance_screens/ambiance_orb_widget.h"
#include "ambiance_screens/random_ambiance_button_widget.h"
#include "ambiances/ambiance_support.h"
#include "main/app_theme.h"
#include "support/manual_clock.h"
#include "support/picture_checks.h"
#include "support/zelvane_test.h"
#include "widgets/neon_action_widget.h"
#include "widgets/zelvane_panel.h"

#include <QApplication>
#include <QDir>
#include <QHBoxLayout>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTest>
#include <QVBoxLayout>
#include <gtest/gtest.h>

namespace {

const QColor kRed = QColor::fromRgba(0xFFFF0000);
const QColor kBlue = QColor::fromRgba(0xFF0000FF);
const QColor kGreen = QColor::fromRgba(0xFF00FF00);
const QColor kDeepPurple = QColor::fromRgba(0xFF7C4DFF);

class AmbianceOrbTest : public ZelvaneTest {
protected:
    void SetUp() override
    {
        ZelvaneTest::SetUp();
        ASSERT_TRUE(zelvaneInstallAppFonts());
        clock = &installManualClock();
        window = std::make_unique<ZelvanePanel>(QColor(0xFF0B0C10));
        layout = new QHBoxLayout(window.get());
    }
    void TearDown() override
    {
        window.reset();
        zelvaneSetAnimationsAllowedReader({});
        ZelvaneTest::TearDown();
    }
    template <typename W> W *shown(W *widget)
    {
        layout->addWidget(widget);
        window->show();
        processPendingEvents();
        return widget;
    }
    ManualClock *clock = nullptr;
    std::unique_ptr<ZelvanePanel> window;
    QHBoxLayout *layout = nullptr;
};

std::string rgb(const QColor &c) { return c.name(QColor::HexArgb).toStdString(); }

TEST(AmbianceOrbColor, ColourAlongOneCycle)
{
    struct Case {
        double ms;
        QColor want;
    };
    const QColor mid(0xFF, 0x80, 0x80);  // red half-way to white
    const QColor mid2(0x80, 0x80, 0xFF); // white half-way to blue
    const Case cases[] = {{0, kRed},       {1500, kRed}, {3000, kRed},  {3050, mid},
                          {3100, Qt::white}, {3150, mid2}, {3200, kBlue}};
    for (const Case &c : cases) {
        const QColor got = desktopAmbianceOrbColor(kRed, kBlue, c.ms);
        EXPECT_NEAR(got.red(), c.want.red(), 1) << c.ms;
        EXPECT_NEAR(got.green(), c.want.green(), 1) << c.ms;
        EXPECT_NEAR(got.blue(), c.want.blue(), 1) << c.ms;
    }
}

// Two colours: red for 3 s, a white flash, blue for 3 s, a flash, red
// again; the colour switch happens on the frame that wraps the cycle.
TEST_F(AmbianceOrbTest, TwoColoursTakeTurnsWithAWhiteFlashOnTheClock)
{
    auto *orb = shown(new DesktopAmbianceOrb({kRed, kBlue}));
    ASSERT_TRUE(orb->running());
    ASSERT_TRUE(orb->ticking());
    struct Step {
        int64_t at; // ms since the orb started
        int index;
        QColor disc;
    };
    const Step steps[] = {
        {0, 0, kRed},
        {3000, 0, kRed},
        {3050, 0, QColor(0xFF, 0x80, 0x80)},
        {3150, 0, QColor(0x80, 0x80, 0xFF)},
        {3200, 1, kBlue},
        {6200, 1, kBlue},
        {6250, 1, QColor(0x80, 0x80, 0xFF)},
        {6350, 1, QColor(0xFF, 0x80, 0x80)},
        {6400, 0, kRed},
    };
    int64_t now = 0;
    for (const Step &step : steps) {
        clock->advance(step.at - now);
        now = step.at;
        SCOPED_TRACE(testing::Message() << step.at << " ms");
        EXPECT_EQ(orb->colorIndex(), step.index);
        const QColor disc = orb->discColor();
        EXPECT_NEAR(disc.red(), step.disc.red(), 1) << rgb(disc);
        EXPECT_NEAR(disc.green(), step.disc.green(), 1) << rgb(disc);
        EXPECT_NEAR(disc.blue(), step.disc.blue(), 1) << rgb(disc);
        EXPECT_EQ(orb->glowColor(), disc) << "the glow follows the disc";
    }
}

// One colour flashes to white and back every 3.2 s; the orb repaints only
// while its colour changes (the flash), not on every frame, and sleeps while
// its colour holds.
TEST_F(AmbianceOrbTest, OneColourFlashesAndRepaintsOnlyWhenItChanges)
{
    auto *orb = shown(new DesktopAmbianceOrb({kGreen}));
    processPendingEvents();
    clock->advance(100);
    processPendingEvents();
    const int64_t settled = orb->paints();
    const size_t firings = clock->firings();
    clock->advance(2800);
    processPendingEvents();
    EXPECT_EQ(orb->paints(), settled) << "a steady colour is not drawn again";
    EXPECT_EQ(clock->firings(), firings) << "nor woken for";
    EXPECT_TRUE(orb->ticking());
    clock->advance(150); // 3050: half-way to white
    EXPECT_EQ(orb->discColor().name(), QColor(0x80, 0xFF, 0x80).name());
    clock->advance(150); // 3200: green again, the same index
    processPendingEvents();
    EXPECT_EQ(orb->discColor(), kGreen);
    EXPECT_EQ(orb->colorIndex(), 0);
    EXPECT_GT(orb->paints(), settled);
}

// An empty list: a black disc with a deep purple glow and no timer; a later
// list starts at its first colour; a shrinking list takes the index modulo
// its new length at the next wrap.
TEST_F(AmbianceOrbTest, ListHandOverEmptyThenColoursThenShrinking)
{
    auto *orb = shown(new DesktopAmbianceOrb({}));
    EXPECT_FALSE(orb->running());
    EXPECT_FALSE(orb->ticking());
    EXPECT_EQ(clock->timers(), 0u);
    EXPECT_EQ(orb->discColor(), QColor(Qt::black));
    EXPECT_EQ(orb->glowColor(), kDeepPurple);
    clock->advance(5000);
    EXPECT_EQ(orb->discColor(), QColor(Qt::black));

    orb->setColors({kRed, kGreen, kBlue});
    EXPECT_TRUE(orb->ticking());
    EXPECT_EQ(orb->colorIndex(), 0);
    EXPECT_EQ(orb->discColor(), kRed);
    clock->advance(3200);
    clock->advance(3200);
    EXPECT_EQ(orb->colorIndex(), 2);
    EXPECT_EQ(orb->discColor(), kBlue);
    EXPECT_EQ(orb->nextColor(), kRed);

    // Three colours become two while blue shows: blue ends its turn, then
    // the index wraps modulo 2 with the new list.
    orb->setColors({kGreen, kBlue});
    EXPECT_EQ(orb->discColor(), kBlue) << "the cycle goes on";
    clock->advance(3200);
    EXPECT_EQ(orb->colorIndex(), 1); // (2 + 1) % 2
    EXPECT_EQ(orb->currentColor(), kRed) << "the next colour chosen before the change";
    EXPECT_EQ(orb->nextColor(), kGreen);
    clock->advance(3200);
    EXPECT_EQ(orb->colorIndex(), 0);
    EXPECT_EQ(orb->discColor(), kGreen);

    orb->setColors({});
    EXPECT_FALSE(orb->ticking());
    EXPECT_EQ(clock->timers(), 0u);
    EXPECT_EQ(orb->currentColor(), QColor(Qt::black));
    EXPECT_EQ(orb->nextColor(), QColor(Qt::black));
    EXPECT_EQ(orb->glowColor(), kDeepPurple);
}

// Hidden or scrolled away, the orb's clock does not run; back in sight it
// ticks again.
TEST_F(AmbianceOrbTest, OrbAndButtonTickOnlyWhileSeen)
{
    auto *orb = shown(new DesktopAmbianceOrb({kRed, kBlue}));
    auto *button = shown(new ZelvaneRandomButton(false));
    EXPECT_TRUE(orb->ticking());
    EXPECT_TRUE(button->ticking());
    window->setWindowState(Qt::WindowMinimized);
    EXPECT_FALSE(orb->ticking());
    EXPECT_FALSE(button->ticking());
    EXPECT_EQ(clock->timers(), 0u);
    window->setWindowState(Qt::WindowNoState);
    processPendingEvents();
    EXPECT_TRUE(orb->ticking());
    EXPECT_TRUE(button->ticking());
    orb->hide();
    button->hide();
    EXPECT_EQ(clock->timers(), 0u);
}

// Below the fold of a scrolling list, neither wakes the clock; scrolled into
// view, both move.
TEST_F(AmbianceOrbTest, OrbAndButtonRestWhileScrolledOutOfSight)
{
    auto *scroll = new QScrollArea();
    scroll->setWidgetResizable(true);
    auto *content = new QWidget();
    auto *column = new QVBoxLayout(content);
    column->addSpacing(2000);
    auto *orb = new DesktopAmbianceOrb({kRed, kBlue}, content);
    auto *button = new ZelvaneRandomButton(false, content);
    column->addWidget(orb);
    column->addWidget(button);
    scroll->setWidget(content);
    shown(scroll);
    window->resize(400, 300);
    processPendingEvents();
    EXPECT_FALSE(orb->ticking());
    EXPECT_FALSE(button->ticking());
    EXPECT_EQ(clock->timers(), 0u);
    scroll->verticalScrollBar()->setValue(scroll->verticalScrollBar()->maximum());
    processPendingEvents();
    EXPECT_TRUE(orb->ticking());
    EXPECT_TRUE(button->ticking());
    scroll->verticalScrollBar()->setValue(0);
    processPendingEvents();
    EXPECT_EQ(clock->timers(), 0u);
}

TEST(RandomButtonFrame, WheelAndFourSteps)
{
    // Inactive: the ring turns through the wheel, the fill stays black.
    for (double v : {0.0, 0.25, 0.5, 0.9}) {
        const RandomButtonFrame frame = zelvaneRandomButtonFrame(v, false);
        EXPECT_NEAR(frame.ring.hsvHueF() * 360, std::fmod(360 * v, 360.0), 0.05) << v;
        EXPECT_NEAR(frame.ring.hsvSaturationF(), 0.8, 0.01);
        EXPECT_EQ(frame.fill, QColor(Qt::black));
    }
    // Active: four steps at 0, 137.5, 275 and 52.5 degrees; black for two
    // thirds of each step, then the step's hue fading to black.
    struct Case {
        double v;
        double hue;
        double fillValue; // 0: black
    };
    const Case cases[] = {
        {0.0, 0, 0},           {0.16, 0, 0},         {1.0 / 6.0, 0, 1},     {0.1875, 0, 0.75},
        {0.25, 137.5, 0},      {5.0 / 12.0, 137.5, 1}, {0.5, 275, 0},       {2.0 / 3.0, 275, 1},
        {0.75, 52.5, 0},       {11.0 / 12.0, 52.5, 1}, {0.999, 52.5, 0.012},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << "v " << c.v);
        const RandomButtonFrame frame = zelvaneRandomButtonFrame(c.v, true);
        EXPECT_NEAR(frame.ring.hsvHueF() * 360, c.hue, 0.05);
        EXPECT_NEAR(frame.fill.valueF(), c.fillValue, 0.02);
        if (c.fillValue > 0)
            EXPECT_NEAR(frame.fill.hsvHueF() * 360, c.hue, 0.6);
    }
}

// On the clock: active, the flash of each step at 1 s, 2.5 s, 4 s and 5.5 s;
// a change of `active` starts the cycle again at its first step.
TEST_F(AmbianceOrbTest, ButtonStepsOnTheClockAndRestartsWhenActiveChanges)
{
    auto *button = shown(new ZelvaneRandomButton(true));
    ASSERT_TRUE(button->moving());
    struct Step {
        int64_t at;
        double hue;
        bool lit;
    };
    const Step steps[] = {{500, 0, false},     {1000, 0, true},    {2500, 137.5, true},
                          {3000, 275, false},  {4000, 275, true},  {5500, 52.5, true},
                          {6000, 0, false},    {7000, 0, true}};
    int64_t now = 0;
    for (const Step &step : steps) {
        clock->advance(step.at - now);
        now = step.at;
        SCOPED_TRACE(testing::Message() << step.at << " ms");
        const RandomButtonFrame frame = button->shownFrame();
        EXPECT_NEAR(frame.ring.hsvHueF() * 360, step.hue, 0.05);
        if (step.lit) {
            EXPECT_NEAR(frame.fill.hsvHueF() * 360, step.hue, 0.6);
            EXPECT_NEAR(frame.fill.valueF(), 1.0, 0.01);
        } else {
            EXPECT_EQ(frame.fill, QColor(Qt::black));
        }
    }
    // 7.6 s: the second step's hue; switching off then on starts over.
    clock->advance(600);
    EXPECT_NEAR(button->shownFrame().ring.hsvHueF() * 360, 137.5, 0.05);
    button->setActive(false);
    EXPECT_EQ(button->value(), 0.0);
    button->setActive(true);
    EXPECT_EQ(button->value(), 0.0);
    EXPECT_NEAR(button->shownFrame().ring.hsvHueF() * 360, 0, 0.05);
    clock->advance(1000);
    EXPECT_NEAR(button->shownFrame().fill.valueF(), 1.0, 0.01) << "the first step flashes 1 s after the change";
}

// With reduced motion the button stands at its first frame, ring hue 0,
// and its clock does not run; allowed again, it moves.
TEST_F(AmbianceOrbTest, ReducedMotionKeepsTheButtonStill)
{
    zelvaneSetAnimationsAllowedReader([] { return false; });
    auto *button = shown(new ZelvaneRandomButton(false));
    EXPECT_FALSE(button->moving());
    EXPECT_FALSE(button->ticking());
    EXPECT_EQ(clock->timers(), 0u);
    clock->advance(2500);
    EXPECT_EQ(button->value(), 0.0);
    EXPECT_NEAR(button->shownFrame().ring.hsvHueF() * 360, 0, 0.05);
    button->setActive(true);
    clock->advance(1000);
    EXPECT_EQ(button->shownFrame().fill, QColor(Qt::black)) << "no flash while still";

    // The platform lets it move again: it hears of it with the theme's change.
    zelvaneSetAnimationsAllowedReader({});
    QEvent themeChange(QEvent::ThemeChange);
    QApplication::sendEvent(button, &themeChange);
    EXPECT_TRUE(button->ticking());
    clock->advance(1000);
    EXPECT_NEAR(button->shownFrame().fill.valueF(), 1.0, 0.01);
    // And still again when it asks for less motion.
    zelvaneSetAnimationsAllowedReader([] { return false; });
    QApplication::sendEvent(button, &themeChange);
    EXPECT_FALSE(button->ticking());
    EXPECT_EQ(button->value(), 0.0);
}

// The tooltip, the Tab chain and the keys that run it.
TEST_F(AmbianceOrbTest, ButtonRunsByClickSpaceReturnAndEnter)
{
    auto *before = shown(new QPushButton(QStringLiteral("avant")));
    auto *button = shown(new ZelvaneRandomButton(false));
    EXPECT_EQ(button->toolTip(), QStringLiteral("RANDOM AMBIANCE"));
    QSignalSpy taps(button, &ZelvaneRandomButton::tapped);
    window->activateWindow();
    before->setFocus();
    QTest::keyClick(before, Qt::Key_Tab);
    EXPECT_TRUE(button->hasFocus()) << "Tab reaches the button";
    QTest::keyClick(button, Qt::Key_Space);
    QTest::keyClick(button, Qt::Key_Return);
    QTest::keyClick(button, Qt::Key_Enter);
    EXPECT_EQ(taps.count(), 3);
    QTest::mouseClick(button, Qt::LeftButton, {}, QRect(QPoint(), button->size()).center());
    EXPECT_EQ(taps.count(), 4);
    QTest::mouseClick(button, Qt::LeftButton, {}, QPoint(1, 1));
    EXPECT_EQ(taps.count(), 4) << "the glow's corner is not the button";
}

// Each drawn alone, on the app's background.
TEST_F(AmbianceOrbTest, PicturesOfTheOrbAndTheButton)
{
    auto *empty = shown(new DesktopAmbianceOrb({}));
    auto *orb = shown(new DesktopAmbianceOrb({QColor(0xFF, 0x8A, 0x3D), kBlue}));
    auto *idle = shown(new ZelvaneRandomButton(false));
    auto *active = shown(new ZelvaneRandomButton(true));
    window->resize(720, 220);
    processPendingEvents();
    clock->advance(1000);
    processPendingEvents();
    const QImage image = window->grab().toImage();
    expectNotBlank(image);
    EXPECT_TRUE(image.save(QDir(ambianceShotsDir()).filePath(QStringLiteral("ambiance_orb_and_button.png"))));
    // The orb's centre in its colour, the glow fading out to the edge.
    const QImage drawn = window->grab(orb->geometry()).toImage();
    const QPoint centre = drawn.rect().center();
    EXPECT_EQ(drawn.pixelColor(centre).rgb() & 0xFFFFFF, 0xFF8A3Du);
    const QColor edge = drawn.pixelColor(centre.x() + DesktopAmbianceOrb::kDiscSize / 2 + 6, centre.y());
    EXPECT_GT(edge.red(), 0x0B + 10) << "the glow shows beside the disc";
    const QColor corner = drawn.pixelColor(1, 1);
    EXPECT_LT(corner.red(), 0x0B + 8) << "and fades out before the widget's edge";
    const QImage black = window->grab(empty->geometry()).toImage();
    EXPECT_EQ(black.pixelColor(black.rect().center()).rgb() & 0xFFFFFF, 0u);
    const QColor purple = black.pixelColor(black.rect().center().x() + DesktopAmbianceOrb::kDiscSize / 2 + 6,
                                           black.rect().center().y());
    EXPECT_GT(purple.blue(), purple.green() + 20) << "the deep purple glow";
    (void)idle;
    (void)active;
}

} // namespace
