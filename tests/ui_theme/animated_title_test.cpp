// The animated header title and slogan: their arithmetic, their loops on the
// manual clock (running only while shown), clicks, and what they paint.
#include "main/app_theme.h"
#include "pimp/pimp_colors.h"
#include "support/manual_clock.h"
#include "support/zelvane_test.h"
#include "widgets/animated_title_widget.h"
#include "widgets/slogan_animation.h"
#include "widgets/zelvane_fonts.h"
#include "widgets/zelvane_pointer_widget.h"

#include <QImage>
#include <QLinearGradient>
#include <QPainterPath>
#include <QPainter>
#include <QScrollArea>
#include <QScrollBar>
#include <QTest>
#include <QVBoxLayout>
#include <gtest/gtest.h>
#include <memory>

namespace {

// Each row of the table gives a position in the cycle and the frame expected there. The rows sit
// inside each word's sweep, on its ends, and in the stretch where no word is lit.
TEST(SloganAnimation, FramesAlongTheCycle)
{
    // t is a fraction of the whole cycle, not a time. An empty optional means that no light lies
    // on that word, which is different from 0.0, where the light stands at the word's start.
    struct Case {
        double t;
        bool animating;
        double phase;
        std::optional<double> simple, fast, product;
    };
    // The colour phase turns sixty times per cycle: t = 0.0125 gives 0.75 and t = 0.1 gives 6
    // whole turns, so 0. The sweeps start at 0, 0.073 and 0.146 and last 0.055, 0.055 and 0.165.
    // Both ends belong to a sweep, so t = 0.311 = 0.146 + 0.165 still gives 1.0. The stopped rows
    // repeat running positions and expect phase 0 and no light.
    const Case cases[] = {
        {0.0, true, 0.0, 0.0, std::nullopt, std::nullopt},
        {0.0125, true, 0.75, 0.0125 / 0.055, std::nullopt, std::nullopt},
        {0.055, true, std::fmod(0.055 * 60, 1.0), 1.0, std::nullopt, std::nullopt},
        {0.1, true, 0.0, std::nullopt, (0.1 - 0.073) / 0.055, std::nullopt},
        {0.146, true, std::fmod(0.146 * 60, 1.0), std::nullopt, std::nullopt, 0.0},
        {0.2, true, 0.0, std::nullopt, std::nullopt, (0.2 - 0.146) / 0.165},
        {0.311, true, std::fmod(0.311 * 60, 1.0), std::nullopt, std::nullopt, 1.0},
        {0.5, true, 0.0, std::nullopt, std::nullopt, std::nullopt},
        {0.2, false, 0.0, std::nullopt, std::nullopt, std::nullopt},
        {0.0125, false, 0.0, std::nullopt, std::nullopt, std::nullopt},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << "t " << c.t << (c.animating ? " running" : " stopped"));
        const SloganFrame frame = sloganFrame(c.t, c.animating);
        EXPECT_NEAR(frame.colorPhase, c.phase, 1e-9);
        for (auto [got, want] : {std::pair{frame.wordShine[0], c.simple}, std::pair{frame.wordShine[1], c.fast},
                                 std::pair{frame.productShine, c.product}}) {
            // Presence is asserted before the values are compared, because reading an empty
            // optional below would be undefined.
            ASSERT_EQ(got.has_value(), want.has_value());
            if (want)
                EXPECT_NEAR(*got, *want, 1e-9);
        }
    }
}

// The colours are pure black, blue and red, so each blend can be worked out by hand.
TEST(SloganAnimation, WordGradientsAndProductWordColours)
{
    const std::array<QColor, 3> colors = {QColor::fromRgba(0xFF000000), QColor::fromRgba(0xFF0000FF),
                                          QColor::fromRgba(0xFFFF0000)};
    // At phase 0 with no light, the three colours stand unblended at the start, middle and end of
    // the word.
    const QGradientStops base = sloganWordGradient(colors, 0.0, std::nullopt);
    ASSERT_EQ(base.size(), 3);
    EXPECT_EQ(base[0], (QGradientStop{0.0, colors[0]}));
    EXPECT_EQ(base[1], (QGradientStop{0.5, colors[1]}));
    EXPECT_EQ(base[2], (QGradientStop{1.0, colors[2]}));
    // Halfway: each colour half-way to the next.
    const QGradientStops half = sloganWordGradient(colors, 0.5, std::nullopt);
    // Half of 255 rounds to 0x80. Black to blue gives 000080, blue to red gives 800080, and red
    // goes on to the first colour, black, giving 800000, so the colours wrap round.
    EXPECT_EQ(half[0].second.rgba(), 0xFF000080u);
    EXPECT_EQ(half[1].second.rgba(), 0xFF800080u);
    EXPECT_EQ(half[2].second.rgba(), 0xFF800000u);
    // The sweep's light, its stops clamped.
    const QGradientStops shine = sloganWordGradient(colors, 0.0, 0.1);
    // The light adds two stops. Around its centre 0.1 it reaches 0.18 to each side: 0.28 on the
    // right, while -0.08 on the left is clamped to 0. Without the clamp the position would leave
    // the 0 to 1 range that gradient stops must keep.
    ASSERT_EQ(shine.size(), 5);
    const double stops[] = {0.0, 0.0, 0.1, 0.28, 1.0};
    for (int i = 0; i < 5; ++i)
        EXPECT_NEAR(shine[i].first, stops[i], 1e-9) << i;
    EXPECT_EQ(shine[2].second, QColor(Qt::white));
    // With the light on, the last stop is the first colour again, whereas the plain gradient ends
    // on the third.
    EXPECT_EQ(shine[4].second, colors[0]);

    const QColor highlight = QColor::fromRgba(0xFF00FF00);
    // Without a sweep, each of the eight characters is plain white at its natural size, whatever
    // the highlight colour.
    for (int i = 0; i < 8; ++i) {
        EXPECT_EQ(zelvaneWordCharColor(std::nullopt, i, 8, highlight), QColor(Qt::white)) << i;
        EXPECT_DOUBLE_EQ(zelvaneWordCharScale(std::nullopt, i, 8), 1.0) << i;
    }
    // Mid-sweep: full glow; character 3 (centre 0.4375) bulges by 1 - 0.0625 / 0.22.
    EXPECT_NEAR(zelvaneWordGlow(0.5), 1.0, 1e-12);
    // The glow starts from nothing, so the word does not jump from white to its tints as the sweep
    // begins.
    EXPECT_NEAR(zelvaneWordGlow(0.0), 0.0, 1e-12);
    // The centre of character 3 is (3 + 0.5) / 8 = 0.4375, which is 0.0625 from the sweep at 0.5.
    // With a reach of 0.22 the wave is about 0.716, and the scale is 1 + 0.18 * 0.716, about
    // 1.129.
    const double wave = 1 - 0.0625 / 0.22;
    EXPECT_NEAR(zelvaneWordWave(0.5, 3, 8), wave, 1e-12);
    EXPECT_NEAR(zelvaneWordCharScale(0.5, 3, 8), 1 + 0.18 * wave, 1e-12);
    // The centre of character 0 is 0.0625, so it lies 0.4375 from the sweep, beyond the 0.22
    // reach. The wave must be cut off at exactly zero there, not turn negative.
    EXPECT_EQ(zelvaneWordWave(0.5, 0, 8), 0.0);
    // Character 3 of 8 takes rainbow colour 2, then the highlight by its wave.
    EXPECT_EQ(zelvaneWordCharColor(0.5, 3, 8, highlight),
              blendColors(QColor::fromRgba(0xFFFF2BD6), highlight, wave));
    // Character 0, out of the bulge, is the rainbow's first colour.
    EXPECT_EQ(zelvaneWordCharColor(0.5, 0, 8, highlight).rgba(), 0xFF00D4FFu);
}

// Fixture that holds one host window, its layout and the manual clock. A test adds its widgets to
// the layout, shows the window to start their loops, and then moves time by hand with the clock,
// so nothing depends on real time.
class AnimatedTitleTest : public ZelvaneTest {
protected:
    void SetUp() override
    {
        ZelvaneTest::SetUp();
        zelvaneInstallAppFonts();
        clock = &installManualClock();
        window = std::make_unique<QWidget>();
        // The name ties the black background to the host alone. A sheet without the selector would
        // reach the child widgets too.
        window->setObjectName(QStringLiteral("titleHost"));
        window->setStyleSheet(QStringLiteral("#titleHost { background: black; }"));
        layout = new QVBoxLayout(window.get());
    }
    void TearDown() override
    {
        // The window goes first and takes its child widgets with it, so none of them is alive when
        // the base class cleans up.
        window.reset();
        ZelvaneTest::TearDown();
    }
    // The frames the slogan shows while the clock moves `ms`, 1 ms at a time.
    int sloganFrames(AnimatedSlogan *slogan, int ms)
    {
        // A frame is recognised by a change in the first word's colour phase, so a slogan at rest
        // counts as 0. Stepping by 1 ms matters: one long advance could cover several frames and
        // show them as a single change.
        int frames = 0;
        double phase = slogan->simpleWord()->colorPhase();
        for (int step = 0; step < ms; ++step) {
            clock->advance(1);
            if (slogan->simpleWord()->colorPhase() != phase) {
                ++frames;
                phase = slogan->simpleWord()->colorPhase();
            }
        }
        return frames;
    }

    ManualClock *clock = nullptr;
    std::unique_ptr<QWidget> window;
    QVBoxLayout *layout = nullptr;
};

TEST_F(AnimatedTitleTest, HeaderTitleCyclesWhileShownAndStopsWhenHidden)
{
    auto *title = new AnimatedHeaderTitle();
    layout->addWidget(title);
    window->show();
    EXPECT_EQ(title->word(), QStringLiteral("SIMPLE"));
    EXPECT_TRUE(title->looping());

    // The times add up from one step to the next: the word changes at 1000, 2000, 63000 and 64000
    // ms. So the first two words stand for one second each and the last for 61 seconds. The steps
    // of 999 and 60999 stop one millisecond short of a change to pin down the exact moment.
    const std::pair<int64_t, const char *> steps[] = {
        {999, "SIMPLE"}, {1, "FAST"}, {1000, "ZELVANE"}, {60999, "ZELVANE"}, {1, "SIMPLE"}, {1000, "FAST"},
    };
    for (const auto &[ms, word] : steps) {
        clock->advance(ms);
        EXPECT_EQ(title->word(), QString::fromUtf8(word)) << "after " << ms << " more ms";
    }

    window->hide();
    EXPECT_FALSE(title->looping());
    // Hiding must remove the timer, not merely ignore its ticks. The two minutes that follow then
    // leave the word as it was.
    EXPECT_EQ(clock->timers(), 0u);
    clock->advance(120000);
    EXPECT_EQ(title->word(), QStringLiteral("FAST"));
    // Shown again: a new loop from the first word.
    window->show();
    EXPECT_EQ(title->word(), QStringLiteral("SIMPLE"));
    // Exactly one timer shows that the new loop was not stacked on one left from the first
    // showing.
    EXPECT_EQ(clock->timers(), 1u);
}

TEST_F(AnimatedTitleTest, HeaderTitleTapRunsItsActionByMouseAndKeyboard)
{
    // One title has no action and the other counts its taps, so the same input can be tried on
    // both.
    int taps = 0;
    auto *plain = new AnimatedHeaderTitle();
    auto *title = new AnimatedHeaderTitle([&taps] { ++taps; });
    layout->addWidget(plain);
    layout->addWidget(title);
    window->show();

    // Without an action the title offers no sign of being clickable: it takes no focus and sets no
    // cursor of its own.
    EXPECT_EQ(plain->focusPolicy(), Qt::NoFocus);
    EXPECT_FALSE(plain->testAttribute(Qt::WA_SetCursor));
    EXPECT_EQ(title->cursor().shape(), Qt::PointingHandCursor);
    EXPECT_NE(title->focusPolicy() & Qt::TabFocus, 0);

    QTest::mouseClick(plain, Qt::LeftButton);
    QTest::mouseClick(title, Qt::LeftButton);
    EXPECT_EQ(taps, 1);
    // A key click sends a press and a release. The count must go from 1 to 3, one for each key, so
    // an action that ran on both halves would show.
    QTest::keyClick(title, Qt::Key_Return);
    QTest::keyClick(title, Qt::Key_Space);
    EXPECT_EQ(taps, 3);
    // A right click is no tap.
    QTest::mouseClick(title, Qt::RightButton);
    EXPECT_EQ(taps, 3);
}

TEST_F(AnimatedTitleTest, SloganClickStopsWhereItStandsAndTheNextRunsOn)
{
    auto *slogan = new AnimatedSlogan();
    layout->addWidget(slogan);
    window->show();
    // These are two separate states. A click turns animating on and off, while ticking tells
    // whether the clock is driving frames right now; later tests have a slogan that is visible but
    // not ticking.
    EXPECT_TRUE(slogan->animating());
    EXPECT_TRUE(slogan->ticking());
    EXPECT_EQ(slogan->cursor().shape(), Qt::PointingHandCursor);

    // 2.42 s into the cycle (t = 0.2): the light crosses the product word.
    clock->advance(2420);
    // The cycle lasts 12.1 seconds, so 2420 / 12100 = 0.2.
    EXPECT_NEAR(slogan->clockValue(), 0.2, 1e-9);
    ASSERT_TRUE(slogan->zelvaneWord()->shine());
    // The light follows the drawn frames and may trail the clock a little. The sweep lasts 0.165 *
    // 12.1 s, about 2 s, so the tolerance of 0.01 allows some 20 ms, while the clock value itself
    // is exact.
    EXPECT_NEAR(*slogan->zelvaneWord()->shine(), (0.2 - 0.146) / 0.165, 0.01);

    QTest::mouseClick(slogan, Qt::LeftButton);
    EXPECT_FALSE(slogan->animating());
    EXPECT_FALSE(slogan->ticking());
    // A stopped slogan shows its rest frame, with phase 0 and no light on any word, even though
    // its clock value stays at 0.2.
    for (AnimatedSloganWord *word : {slogan->simpleWord(), slogan->fastWord()}) {
        EXPECT_EQ(word->colorPhase(), 0.0);
        EXPECT_FALSE(word->shine());
    }
    EXPECT_FALSE(slogan->zelvaneWord()->shine());
    clock->advance(5000);
    EXPECT_NEAR(slogan->clockValue(), 0.2, 1e-9);

    // The second click goes on from the kept position and does not start the cycle again. Another
    // 121 ms is a hundredth of the cycle, which leads to 0.21, still inside the product word's
    // sweep.
    QTest::mouseClick(slogan, Qt::LeftButton);
    EXPECT_TRUE(slogan->animating());
    EXPECT_NEAR(slogan->clockValue(), 0.2, 1e-9);
    clock->advance(121);
    EXPECT_NEAR(slogan->clockValue(), 0.21, 1e-9);
    EXPECT_TRUE(slogan->zelvaneWord()->shine());

    // A click on a word is a click on the slogan.
    QTest::mouseClick(slogan->fastWord(), Qt::LeftButton, {}, slogan->fastWord()->rect().center());
    EXPECT_FALSE(slogan->animating());

    window->hide();
    EXPECT_EQ(clock->timers(), 0u);
    // Shown again: a new slogan, animated from the start of the cycle.
    window->show();
    // The click just before the hide had stopped the slogan, so showing it drops both the stop and
    // the kept position.
    EXPECT_TRUE(slogan->animating());
    EXPECT_NEAR(slogan->clockValue(), 0.0, 1e-9);
    EXPECT_EQ(clock->timers(), 1u);
}

// The colours move by a small step each frame: thirty frames a second look
// smooth, and none is drawn while the window is minimised.
TEST_F(AnimatedTitleTest, SloganDrawsAtMostThirtyFramesASecondAndRestsWhileMinimised)
{
    auto *slogan = new AnimatedSlogan();
    layout->addWidget(slogan);
    window->show();
    const int frames = sloganFrames(slogan, 1000);
    // The upper bound keeps the drawing cheap. The lower one keeps the limit from being met by a
    // slogan that hardly moves.
    EXPECT_LE(frames, 30);
    EXPECT_GE(frames, 24);

    // Minimised, the window's widgets are hidden at once (an off-screen
    // window shows them again as soon as it is exposed, so the check comes
    // before any other event).
    window->setWindowState(Qt::WindowMinimized);
    EXPECT_FALSE(slogan->ticking());
    EXPECT_EQ(clock->timers(), 0u);
    window->setWindowState(Qt::WindowNoState);
    EXPECT_TRUE(slogan->ticking());
    // Minimising pauses the ticks but, unlike a click, does not leave the slogan stopped once the
    // window is back.
    EXPECT_TRUE(slogan->animating());
}

// Scrolled out of its page's view, the slogan draws nothing and its clock
// does not wake the program; scrolled back, it moves again.
TEST_F(AnimatedTitleTest, SloganRestsWhileScrolledOutOfSight)
{
    auto *scroll = new QScrollArea();
    scroll->setWidgetResizable(true);
    layout->addWidget(scroll);
    auto *content = new QWidget();
    auto *column = new QVBoxLayout(content);
    auto *filler = new QWidget();
    // A filler 900 pixels high in a window of 300 pushes the slogan well below the visible part of
    // the page.
    filler->setFixedHeight(900);
    column->addWidget(filler);
    auto *slogan = new AnimatedSlogan();
    column->addWidget(slogan);
    scroll->setWidget(content);
    window->resize(400, 300);
    window->show();
    // Layout and scrolling take effect through events, so they must be processed before the
    // slogan's state is read, here and after each scroll below.
    processPendingEvents();
    const auto frames = [&] { return sloganFrames(slogan, 500); };
    // Qt calls a widget visible even when it is scrolled out of its viewport. The slogan therefore
    // has to rest although isVisible is true.
    ASSERT_TRUE(slogan->isVisible());
    EXPECT_FALSE(slogan->ticking()) << "below the view";
    EXPECT_EQ(frames(), 0);
    EXPECT_EQ(clock->timers(), 0u);

    scroll->verticalScrollBar()->setValue(scroll->verticalScrollBar()->maximum());
    processPendingEvents();
    EXPECT_TRUE(slogan->ticking()) << "scrolled into view";
    // Half a second at the lowest accepted rate of 24 frames a second gives 12.
    EXPECT_GE(frames(), 12);

    scroll->verticalScrollBar()->setValue(0);
    processPendingEvents();
    EXPECT_FALSE(slogan->ticking()) << "scrolled away again";
    EXPECT_EQ(frames(), 0);
}

TEST_F(AnimatedTitleTest, ProductWordTakesTheOnColourOfTheMomentAsHighlight)
{
    auto *slogan = new AnimatedSlogan();
    layout->addWidget(slogan);
    window->show();
    EXPECT_EQ(slogan->zelvaneWord()->highlightColor().rgba(), 0xFF00F5F5u);
    // The new colour is set after the slogan was built and shown. The word must report it at once,
    // with no clock step and no event in between.
    hueSetPimpOnColor(QColor::fromRgba(0xFFFF8800));
    EXPECT_EQ(slogan->zelvaneWord()->highlightColor().rgba(), 0xFFFF8800u);
}

TEST_F(AnimatedTitleTest, PointerWrapsItsChildAndShowsTheClickCursorOnlyWhenItReacts)
{
    auto *child = new QWidget();
    auto *pointer = new ZelvanePointer(child, true);
    layout->addWidget(pointer);
    window->show();
    EXPECT_EQ(child->parentWidget(), pointer);
    EXPECT_EQ(pointer->cursor().shape(), Qt::PointingHandCursor);
    // The child has no cursor of its own, so Qt gives it the one of its parent.
    EXPECT_EQ(child->cursor().shape(), Qt::PointingHandCursor);
    pointer->setReacts(false);
    EXPECT_FALSE(pointer->testAttribute(Qt::WA_SetCursor));
}

// Counts the pixels of `image` inside `box` (logical coordinates) that are
// close to `color`.
int pixelsNear(const QImage &image, const QRect &box, const QColor &color, int tolerance = 40)
{
    // The image has more pixels than the box has units when the ratio is above 1. At ratio 2, a
    // box from x = 10 with width 5 covers the columns 20 to 29.
    const double dpr = image.devicePixelRatio();
    const QRect device(QPoint(int(box.left() * dpr), int(box.top() * dpr)),
                       QSize(int(box.width() * dpr), int(box.height() * dpr)));
    int count = 0;
    // The bounds are clamped to the image, so a box that reaches past its edge is counted as far
    // as it goes. QRect's bottom and right are the last row and column inside the box, hence the
    // inclusive comparison.
    for (int y = std::max(0, device.top()); y <= std::min(image.height() - 1, device.bottom()); ++y)
        for (int x = std::max(0, device.left()); x <= std::min(image.width() - 1, device.right()); ++x) {
            const QColor pixel = image.pixelColor(x, y);
            // Closeness is the sum of the three channel differences, so a tolerance of 40 may be
            // used up by one channel or shared between them.
            if (std::abs(pixel.red() - color.red()) + std::abs(pixel.green() - color.green()) +
                    std::abs(pixel.blue() - color.blue()) <=
                tolerance)
                ++count;
        }
    return count;
}

QImage render(QWidget *widget, double dpr)
{
    // The image is enlarged by the ratio and then told about it, so the widget still paints in
    // logical units but with finer pixels.
    QImage image(widget->size() * dpr, QImage::Format_ARGB32_Premultiplied);
    image.setDevicePixelRatio(dpr);
    image.fill(Qt::black);
    widget->render(&image);
    return image;
}

TEST_F(AnimatedTitleTest, TitlesPaintTheirGlyphsInTheirColoursAtOneAndTwoTimes)
{
    // The title's box is searched for this same colour below, so it is set here and not left to
    // the state the test starts with.
    hueSetPimpOnColor(QColor::fromRgba(0xFF00F5F5));
    auto *title = new AnimatedHeaderTitle([] {});
    title->setFontPixelSize(22);
    auto *slogan = new AnimatedSlogan(14, 8);
    auto *about = new AnimatedSlogan(18, 10);
    layout->addWidget(title);
    layout->addWidget(slogan);
    layout->addWidget(about);
    window->resize(360, 160);
    window->show();
    // Stopped: base gradients and a plain white product word.
    QTest::mouseClick(slogan, Qt::LeftButton);
    // The about slogan in the middle of its sweep over the product word.
    clock->advance(2420);

    // The pictures are written to disk when the variable names a folder; the checks do not depend
    // on it.
    const QByteArray shots = qgetenv("ZELVANE_SHOT_DIR");
    for (const double dpr : {1.0, 2.0}) {
        SCOPED_TRACE(dpr);
        const QImage image = render(window.get(), dpr);
        if (!shots.isEmpty())
            image.save(QString::fromLocal8Bit(shots) + QStringLiteral("/titles_%1x.png").arg(int(dpr)));
        const QRect titleBox = title->geometry();
        // The number of pixels in a glyph grows with the square of the ratio: the minimum is 20 at
        // one time and 80 at two times.
        EXPECT_GT(pixelsNear(image, titleBox, QColor::fromRgba(0xFF00F5F5)), 20 * dpr * dpr);
        // A word's geometry is relative to the slogan, so it is shifted by the slogan's position
        // to match the window's image.
        const QRect simpleBox = slogan->simpleWord()->geometry().translated(slogan->pos());
        const QRect fastBox = slogan->fastWord()->geometry().translated(slogan->pos());
        const QRect zelvaneBox = slogan->zelvaneWord()->geometry().translated(slogan->pos());
        EXPECT_TRUE(!simpleBox.intersects(fastBox) && !fastBox.intersects(zelvaneBox));
        // The words' own colours through their glyphs, nothing outside them.
        EXPECT_GT(pixelsNear(image, simpleBox, QColor::fromRgba(0xFF00D4FF), 90), 5 * dpr * dpr);
        EXPECT_GT(pixelsNear(image, fastBox, QColor::fromRgba(0xFFD946EF), 90), 5 * dpr * dpr);
        EXPECT_GT(pixelsNear(image, zelvaneBox, QColor(Qt::white)), 10 * dpr * dpr);
        // White glyphs on black have grey edges, and no grey comes closer than 255 to this cyan
        // (at 212: 212 + 0 + 43). A match within 60 would mean that a tint is left on the stopped
        // word.
        EXPECT_EQ(pixelsNear(image, zelvaneBox, QColor::fromRgba(0xFF00D4FF), 60), 0);
        // During the sweep the product word shows its tints.
        const QRect aboutWord = about->zelvaneWord()->geometry().translated(about->pos());
        EXPECT_LT(pixelsNear(image, aboutWord, QColor(Qt::white), 10),
                  pixelsNear(image, zelvaneBox, QColor(Qt::white), 10));
    }
}

// A slogan word tints its glyphs column by column: where a glyph covers its
// pixel whole, the colour is the word's gradient at that column, as a
// gradient fill of the glyphs gives it.
TEST_F(AnimatedTitleTest, SloganWordColoursFollowItsGradientAcrossTheWord)
{
    const std::array<QColor, 3> colours = {QColor(Qt::red), QColor(Qt::green), QColor(Qt::blue)};
    // Broad letters give many pixels that are covered whole, which are the ones compared below.
    const QString text = QStringLiteral("MMMMM");
    constexpr double kSize = 40;
    AnimatedSloganWord word(text, kSize, colours);
    word.resize(word.sizeHint());
    const std::optional<double> shine = 0.4;
    word.setAnimation(0.25, shine);
    QImage drawn(word.size(), QImage::Format_ARGB32_Premultiplied);
    drawn.fill(Qt::transparent);
    // The empty flags leave out the window background that render draws by default, so the area
    // around the glyphs stays transparent.
    word.render(&drawn, QPoint(), QRegion(), QWidget::RenderFlags());

    QImage expected(word.size(), QImage::Format_ARGB32_Premultiplied);
    expected.fill(Qt::transparent);
    {
        QFont font(kZelvaneFontFamily);
        font.setPixelSize(int(kSize));
        font.setWeight(QFont::Bold);
        const QSizeF natural = word.naturalSize();
        QPainter painter(&expected);
        painter.setRenderHint(QPainter::Antialiasing);
        // The text is centred and moved to whole pixels, so the columns of this reference line up
        // with those of the widget.
        painter.translate(std::round((word.width() - natural.width()) / 2),
                          std::round((word.height() - natural.height()) / 2));
        QPainterPath glyphs;
        // addText places the baseline, so the font's ascent moves the top of the text to 0.
        glyphs.addText(QPointF(0, QFontMetricsF(font).ascent()), font, text);
        QLinearGradient gradient(QPointF(0, 0), QPointF(std::ceil(natural.width()), 0));
        // The stops come from the same function the word's colours are described by, so the
        // comparison is about where each colour lands across the word.
        gradient.setStops(sloganWordGradient(colours, 0.25, shine));
        painter.fillPath(glyphs, gradient);
    }
    int compared = 0;
    for (int y = 0; y < drawn.height(); ++y)
        for (int x = 0; x < drawn.width(); ++x) {
            const QColor got = drawn.pixelColor(x, y);
            const QColor want = expected.pixelColor(x, y);
            if (got.alpha() != 255 || want.alpha() != 255)
                continue;
            ++compared;
            ASSERT_LE(std::abs(got.red() - want.red()) + std::abs(got.green() - want.green()) +
                          std::abs(got.blue() - want.blue()),
                      9)
                << x << "," << y << " " << got.name().toStdString() << " " << want.name().toStdString();
        }
    // Without this, the loop would pass if the two images shared no fully covered pixel.
    EXPECT_GT(compared, 400);
}

TEST_F(AnimatedTitleTest, SloganScalesDownToItsRoomButNeverUp)
{
    auto *slogan = new AnimatedSlogan(14, 8);
    layout->addWidget(slogan);
    // The layout's margins would take room from the slogan and spoil the comparison with the
    // window's width.
    layout->setContentsMargins(0, 0, 0, 0);
    const QSize natural = slogan->sizeHint();
    // At three times the natural width the row must keep its natural size; at half of it the row
    // must shrink to fit. Both cases come down to the smaller of the two widths.
    for (const int width : {natural.width() * 3, natural.width() / 2}) {
        SCOPED_TRACE(width);
        window->resize(width, natural.height());
        window->show();
        QCoreApplication::processEvents();
        // Joining the first and the last word's boxes gives the whole row, gaps included. The few
        // pixels of tolerance below leave room for rounding.
        const QRect row = slogan->simpleWord()->geometry().united(slogan->zelvaneWord()->geometry());
        EXPECT_LE(row.width(), std::min(width, natural.width()) + 2);
        EXPECT_GE(row.width(), std::min(width, natural.width()) - 3);
        // Centred.
        EXPECT_NEAR(row.center().x(), slogan->width() / 2, 2);
    }
}

} // namespace
