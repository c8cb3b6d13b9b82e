// The disco's animated backgrounds: the pure helpers (step period, bulbs,
// casino reels, labels and grounds), each pattern painted at two sizes, the
// fold-out with its tiles and preview on the program's page, and the
// full-window view on the manual clock.
#include "disco/disco_background_patterns_widget.h"
#include "disco/disco_background_widget.h"
#include "disco/disco_page.h"
#include "disco/disco_panel_widget.h"
#include "main/main_screen.h"
#include "main/zelvane_app_widget.h"
#include "support/disco_fixture.h"
#include "support/main_screen_window.h"
#include "support/picture_checks.h"
#include "widgets/zelvane_text_widget.h"

#include <QCursor>
#include <QPaintEvent>
#include <QPointer>
#include <QDir>
#include <QPainter>
#include <QScrollArea>
#include <QTest>
#include <cmath>
#include <limits>

namespace {

// Tests the disco backgrounds from their pure functions up to the live page. The value tests call
// the helpers with fixed steps and times, paint patterns into images and compare exact results.
// The fixture tests open the app against a test bridge, change the disco model through update(),
// move a manual clock and then read steps, colours and paint counts from the widgets. After a
// model or clock change the tests mostly call settle(), since widgets catch up only when events
// run. A preview follows the model's beat index, while the full-window view starts from that index
// and then counts on its own timer.
QString q(const char *text) { return QString::fromUtf8(text); }

// The ids that draw something, in the order of the choice list after its first entry, "none". The
// Tab test relies on "galaxy" following "zelvane".
const QStringList kPatterns = {q("equalizer"), q("tunnel"), q("laser"), q("bulbs"),
                               q("zelvane"),   q("galaxy"), q("casino")};

QImage painted(const QString &id, int64_t step, QSize size, int targets = 3, bool ground = true)
{
    QImage image(size, QImage::Format_ARGB32_Premultiplied);
    // A new QImage holds undefined pixels. The black fill gives translucent strokes a known base,
    // without which two paintings of the same step could differ.
    image.fill(Qt::black);
    QPainter painter(&image);
    const QRectF area(QPointF(0, 0), QSizeF(size));
    if (ground)
        painter.fillRect(area, discoBackgroundGradient(id, area, QColor(0xFF00F5F5)));
    paintDiscoBackgroundPattern(painter, id, step, area, targets, QColor(0xFF00F5F5));
    // The painter has to let go of the image before it is returned and compared.
    painter.end();
    return image;
}

int distinctColours(const QImage &image)
{
    // Looks at one pixel in three each way, which keeps large images quick: 300 x 120 gives 100 x
    // 40 = 4000 samples. The result is therefore a lower bound on the colours present.
    QSet<QRgb> seen;
    for (int y = 0; y < image.height(); y += 3)
        for (int x = 0; x < image.width(); x += 3)
            seen.insert(image.pixel(x, y));
    return int(seen.size());
}

TEST(DiscoBackgroundValues, TheFullWindowStepFollowsTheTempo)
{
    // A step is a quarter of a beat: 60000 / 120 / 4 = 125 ms. The tempo is held between 60 and
    // 360, so 30 gives the 250 ms of 60, and 400 gives the 42 ms of 360 (41.67 rounded). NaN and
    // infinity fall back to the value for 120.
    const struct {
        double bpm;
        int ms;
    } cases[] = {{120, 125}, {30, 250}, {60, 250}, {400, 42}, {360, 42}, {std::nan(""), 125},
                 {std::numeric_limits<double>::infinity(), 125}};
    for (const auto &c : cases)
        EXPECT_EQ(discoFullScreenStepMs(c.bpm), c.ms) << c.bpm;
}

TEST(DiscoBackgroundValues, BulbsOnePerTargetInRowsOfAtMostSix)
{
    // No targets still gives one bulb, in the middle of the width, so the pattern is not empty.
    const DiscoBulbLayout none = discoBulbLayout(0, {1000, 92}, 0);
    ASSERT_EQ(none.centres.size(), 1);
    EXPECT_DOUBLE_EQ(none.centres[0].x(), 500);

    const DiscoBulbLayout seven = discoBulbLayout(7, {1000, 92}, 0);
    ASSERT_EQ(seven.centres.size(), 7);
    for (int i = 0; i < 6; ++i) {
        // At step 0 each bulb sways by a sine of its index, up to 4 px. Bulb 0 has sin(0) = 0 and
        // so marks the row's base line; bulb 1 lies sin(0.48) * 4, about 1.85 px, lower.
        EXPECT_DOUBLE_EQ(seven.centres[i].y(), seven.centres[0].y() + std::sin(0.06 * 8 * i) * 4 - 0) << i;
        EXPECT_NEAR(seven.centres[i].x(), (i + 1) * 1000.0 / 7, 1e-9) << i;
    }
    EXPECT_DOUBLE_EQ(seven.centres[6].x(), 500) << "the second row's one bulb is centred";
    // The gap of 10 px is more than the sway of 4 px, so this can only pass when the seventh bulb
    // really is in another row.
    EXPECT_GT(seven.centres[6].y(), seven.centres[0].y() + 10);
    EXPECT_GE(seven.size, 16);
    EXPECT_LE(seven.size, 32);
}

TEST(DiscoBackgroundValues, TheCasinoReelsSpinThenStopOnOneSymbol)
{
    // Step 51 is the last one before the first reel stops, so this covers the whole stretch in
    // which the three spin together.
    for (int64_t s = 0; s <= 51; ++s)
        for (const DiscoReel &reel : discoCasinoReels(s))
            EXPECT_TRUE(reel.spinning) << s;
    const auto stopped = discoCasinoReels(76);
    for (const DiscoReel &reel : stopped) {
        EXPECT_FALSE(reel.spinning);
        EXPECT_EQ(reel.symbol, q("🍒"));
    }
    // Reel 0 stops at 52, reel 1 at 64, reel 2 at 76.
    const auto at64 = discoCasinoReels(64);
    // Reel i stops at step 52 + 12 * i and the stop step itself already counts as stopped: at 64
    // reel 1 has just ended while reel 2 has 12 steps left.
    EXPECT_FALSE(at64[0].spinning);
    EXPECT_FALSE(at64[1].spinning);
    EXPECT_TRUE(at64[2].spinning);
    // A round lasts 160 steps, after which the reels spin again. The result changes with the
    // round: step 76 shows cherries, 236 shows BAR and 396 shows lemons.
    const auto again = discoCasinoReels(160);
    for (const DiscoReel &reel : again)
        EXPECT_TRUE(reel.spinning);
    for (const DiscoReel &reel : discoCasinoReels(160 + 76))
        EXPECT_EQ(reel.symbol, q("BAR"));
    for (const DiscoReel &reel : discoCasinoReels(320 + 76))
        EXPECT_EQ(reel.symbol, q("🍋"));
}

TEST(DiscoBackgroundValues, LaserBeamsHaveThreeWidths)
{
    // With the first argument held at 0 the second one picks the size: 0 gives the thickest beam,
    // 7 the middle width and 1 the thin one. The heights have their middle size at 8 instead of 7.
    EXPECT_DOUBLE_EQ(discoLaserBeamWidth(0, 0), 4.5);
    EXPECT_DOUBLE_EQ(discoLaserBeamWidth(0, 7), 2.6);
    EXPECT_DOUBLE_EQ(discoLaserBeamWidth(0, 1), 1.2);
    EXPECT_DOUBLE_EQ(discoLaserBeamHeight(0, 0), 4.2);
    EXPECT_DOUBLE_EQ(discoLaserBeamHeight(0, 8), 2.4);
    EXPECT_DOUBLE_EQ(discoLaserBeamHeight(0, 1), 1.1);
}

TEST(DiscoBackgroundValues, LabelsAndGroundsPerId)
{
    // The first eight rows must keep the order of discoBackgroundChoices(), because the loop below
    // compares them by index. The ninth is an unknown id and takes the label of "none". A `top` of
    // 0 means that the ground's colour is not checked for that row.
    const struct {
        const char *id;
        const char *label;
        QRgb top; // the ground's colour at the top left corner's side
    } cases[] = {{"none", "NO SCREEN", 0},
                 {"equalizer", "EQUALIZER BARS", 0xFF101026},
                 {"tunnel", "NEON TUNNEL", 0},
                 {"laser", "LASER GRID", 0xFF071C25},
                 {"bulbs", "AMPOULES LIVE", 0},
                 {"zelvane", "ZELVANE LAMP AURA", 0},
                 {"galaxy", "GALAXY PULSE", 0},
                 {"casino", "CASINO VELMORE", 0},
                 {"disco-ball", "NO SCREEN", 0}};
    // Fatal on purpose: the next loop reads eight entries by index and would run past a shorter
    // list.
    ASSERT_EQ(discoBackgroundChoices().size(), 8);
    for (int i = 0; i < 8; ++i)
        EXPECT_EQ(discoBackgroundChoices()[i].id, q(cases[i].id));
    for (const auto &c : cases) {
        EXPECT_EQ(discoBackgroundLabel(q(c.id)), q(c.label)) << c.id;
        if (c.top) {
            // gradient() points into the brush, so the brush is kept in a variable for as long as
            // its stops are read.
            const QBrush brush = discoBackgroundGradient(q(c.id), QRectF(0, 0, 100, 100), Qt::red);
            ASSERT_TRUE(brush.gradient()) << c.id;
            EXPECT_EQ(brush.gradient()->stops().first().second.rgba(), c.top) << c.id;
        }
    }
    // An unknown id: a ground from the accent, and the equalizer's bars.
    const QBrush unknown = discoBackgroundGradient(q("disco-ball"), QRectF(0, 0, 100, 100), QColor(0xFF00F5F5));
    // The expected colour gets its alpha through the same setAlphaF() call with a float, so that
    // rounding cannot make the exact comparison fail.
    QColor accent(0xFF00F5F5);
    accent.setAlphaF(0.9f);
    EXPECT_EQ(unknown.gradient()->stops().first().second, accent);
    // The ground is left out because the two ids have different ones; only the pattern drawn on
    // top is the same.
    EXPECT_EQ(painted(q("disco-ball"), 5, {300, 120}, 3, false), painted(q("equalizer"), 5, {300, 120}, 3, false));
    // The centre of the galaxy's ground lies up and left.
    const QBrush galaxy = discoBackgroundGradient(q("galaxy"), QRectF(0, 0, 200, 100), Qt::red);
    ASSERT_EQ(galaxy.gradient()->type(), QGradient::RadialGradient);
    // The centre scales with the area: 55 of 200 is 27.5 % across and 36 of 100 is 36 % down. The
    // cast relies on the gradient type asserted just above.
    EXPECT_EQ(static_cast<const QRadialGradient *>(galaxy.gradient())->center(), QPointF(55, 36));
}

TEST(DiscoBackgroundValues, EveryPatternPaintsAndMovesAtBothSizes)
{
    for (const QSize size : {QSize(1280, 720), QSize(300, 120)})
        for (const QString &id : kPatterns) {
            const QImage at0 = painted(id, 0, size);
            // One step on must already change the picture, and so must step 160, a full casino
            // round later, where the reels are spinning again just as at step 0.
            const QImage at1 = painted(id, 1, size);
            const QImage at160 = painted(id, 160, size);
            EXPECT_GT(distinctColours(at0), 20) << id.toStdString() << " " << size.width();
            EXPECT_NE(at0, at1) << id.toStdString() << " " << size.width();
            EXPECT_NE(at0, at160) << id.toStdString() << " " << size.width();
        }
}

void expectColour(const QColor &seen, const QColor &wanted, const char *what)
{
    // Colours half way through a fade are rounded on the way, so a channel may be off by 0.01,
    // which is about 2.5 of 255 levels.
    EXPECT_NEAR(seen.redF(), wanted.redF(), 0.01) << what;
    EXPECT_NEAR(seen.greenF(), wanted.greenF(), 0.01) << what;
    EXPECT_NEAR(seen.blueF(), wanted.blueF(), 0.01) << what;
    EXPECT_NEAR(seen.alphaF(), wanted.alphaF(), 0.01) << what;
}

TEST(DiscoBackgroundValues, TransitionsMoveOverTheirTimes)
{
    // The laser's disc: 120 ms, straight, from where it stands.
    DiscoPatternMotion laser;
    // follow() takes the pattern, the step and the time in ms. The first call has no earlier look
    // to start from, so it sets the values without a transition.
    laser.follow(q("laser"), 10, 1000);
    EXPECT_FALSE(laser.moving(1000)) << "the first step is a jump";
    const double d10 = discoPatternLook(10).discDiameter, d11 = discoPatternLook(11).discDiameter;
    laser.follow(q("laser"), 11, 2000);
    EXPECT_DOUBLE_EQ(laser.look(2000).discDiameter, d10);
    EXPECT_NEAR(laser.look(2060).discDiameter, (d10 + d11) / 2, 1e-9);
    // The end of a transition is exclusive: begun at 2000, it still moves at 2119 and is over at
    // 2120, where the value is exactly the target.
    EXPECT_TRUE(laser.moving(2119));
    EXPECT_DOUBLE_EQ(laser.look(2120).discDiameter, d11);
    EXPECT_FALSE(laser.moving(2120));
    // A step in the middle of a change starts from the disc's size then.
    laser.follow(q("laser"), 12, 3000);
    laser.follow(q("laser"), 13, 3060);
    const double d12 = discoPatternLook(12).discDiameter, d13 = discoPatternLook(13).discDiameter;
    EXPECT_NEAR(laser.look(3060).discDiameter, (d11 + d12) / 2, 1e-9);
    // The second change begins at 3060 from the half-way size, not from d12, so the disc does not
    // jump. 60 of its 120 ms later it lies midway between that size and d13.
    EXPECT_NEAR(laser.look(3120).discDiameter, ((d11 + d12) / 2 + d13) / 2, 1e-9);
    // Step 15 brings a new disc colour (s div 5).
    laser.follow(q("laser"), 15, 4000);
    // Step 13 has colour 13 div 5 = 2 and step 15 has 3, so 60 ms into the change the disc is half
    // way between those two.
    expectColour(laser.look(4060).discColour, discoLerp(discoNeon(2), discoNeon(3), 0.5), "disc colour");

    // The aura: 420 ms.
    DiscoPatternMotion aura;
    aura.follow(q("zelvane"), 4, 0);
    aura.follow(q("zelvane"), 5, 100);
    const DiscoPatternLook a4 = discoPatternLook(4), a5 = discoPatternLook(5);
    // The change began at 100, so 310 is 210 of 420 ms and therefore the middle; 520 is its end.
    const DiscoPatternLook half = aura.look(310);
    EXPECT_NEAR(half.auraCentre.x(), (a4.auraCentre.x() + a5.auraCentre.x()) / 2, 1e-9);
    expectColour(half.auraInner, discoLerp(a4.auraInner, a5.auraInner, 0.5), "aura");
    EXPECT_TRUE(aura.moving(519));
    EXPECT_FALSE(aura.moving(520));

    // A reel: its symbol cross-fades over 240 ms, its box moves in 130 ms.
    DiscoPatternMotion casino;
    casino.follow(q("casino"), 48, 0);
    casino.follow(q("casino"), 50, 1000); // 48 div 3 = 50 div 3: nothing changes
    EXPECT_FALSE(casino.moving(1000));
    // 51 div 3 is 17 where 50 div 3 was 16, so the spinning reels get a new symbol and a fade
    // begins. It ends by 1740, before the next call at 2000.
    casino.follow(q("casino"), 51, 1500);
    EXPECT_TRUE(casino.moving(1500));
    casino.follow(q("casino"), 52, 2000); // reel 0 stops on the result
    // At 65 ms the box is half way through its 130 ms while the symbol has done only 65 of 240.
    // This checks that the two run on separate times: the border is 2.5 between 2 and 3, the fade
    // about 0.27.
    const DiscoPatternLook stop = casino.look(2065);
    const DiscoReelLook &reel0 = stop.reels[0];
    EXPECT_EQ(reel0.symbol, q("🍒"));
    EXPECT_EQ(reel0.previousSymbol, discoCasinoReels(51)[0].symbol);
    EXPECT_NEAR(reel0.fade, 65.0 / 240, 1e-9);
    EXPECT_NEAR(reel0.borderWidth, 2.5, 1e-9);
    expectColour(reel0.border, discoLerp(QColor(0xFFFF2D95), QColor(0xFFFFD54F), 0.5), "reel border");
    // Reel 1 still spins and 52 div 3 equals 51 div 3, so its symbol stays and its fade counts as
    // complete.
    EXPECT_DOUBLE_EQ(stop.reels[1].fade, 1) << "reel 1 shows the same symbol";
    EXPECT_NEAR(casino.look(2120).reels[0].fade, 0.5, 1e-9);
    EXPECT_DOUBLE_EQ(casino.look(2130).reels[0].borderWidth, 3);
    // The box is done at 2130, but the motion counts as moving until its longest part, the fade of
    // 240 ms, ends at 2240.
    EXPECT_TRUE(casino.moving(2239));
    EXPECT_FALSE(casino.moving(2240));
    // What a pattern does not show never keeps frames coming.
    DiscoPatternMotion galaxy;
    galaxy.follow(q("galaxy"), 1, 0);
    galaxy.follow(q("galaxy"), 2, 10);
    EXPECT_FALSE(galaxy.moving(10));

    // The toggle's box: 850 ms, eased in and out.
    DiscoTween<DiscoToggleLook> toggle(850, true);
    const DiscoToggleLook medium = discoToggleLook(false, false), strong = discoToggleLook(false, true);
    // reset() sets the starting look without a transition; only moveTo() starts the 850 ms.
    toggle.reset(medium);
    toggle.moveTo(strong, 0);
    // The easing is symmetric, so half time gives exactly the mean, 0.65. Away from the middle it
    // differs from a straight line: at 100 ms the line would be at about 0.474 and the value must
    // still be below it, at 750 ms it must be above 0.826.
    EXPECT_NEAR(toggle.value(425).alpha[1], (0.42 + 0.88) / 2, 1e-6);
    EXPECT_LT(toggle.value(100).alpha[1], 0.42 + (0.88 - 0.42) * 100 / 850) << "eased in";
    EXPECT_GT(toggle.value(750).alpha[1], 0.42 + (0.88 - 0.42) * 750 / 850) << "eased out";
    EXPECT_EQ(toggle.value(850), strong);
    EXPECT_EQ(medium.begin, QPointF(-1, 1)) << "medium: from bottom left";
    EXPECT_EQ(strong.begin, QPointF(-1, -1)) << "strong: from top left";
}

// Runs the real app on the base fixture's bridge and manual clock. A test calls open() first,
// because disco(), section() and the other finders read `main` or `app`, which are null before it.
class DiscoBackgroundTest : public DiscoBridgeTest {
protected:
    void SetUp() override
    {
        DiscoBridgeTest::SetUp();
        // Moves the pointer off the window, so that hover looks do not add paints or change
        // pictures.
        QCursor::setPos(-100, -100);
    }
    void TearDown() override
    {
        // The app goes before the base fixture is torn down, since it works with the bridge and
        // clock set up there.
        app.reset();
        DiscoBridgeTest::TearDown();
    }
    void open(QSize size)
    {
        app = std::make_unique<ZelvaneApp>();
        main = showMainScreen(*app, size, main_pages::disco);
        // Lights are read from the test bridge before a test starts. The time limit is 30 s. A
        // failed assertion here ends only open(), not the test that called it.
        ASSERT_TRUE(runTask(main->state().bridgeLink().readHueLightsFromIp(bridge->host(), key), 30000));
        settle();
    }
    void settle()
    {
        // Handling one event can post another, such as a layout followed by a paint, so a single
        // pass is not enough. The manual clock does not move here: app time passes only through
        // the clock's own advance.
        for (int i = 0; i < 4; ++i) {
            processPendingEvents();
            QTest::qWait(0);
        }
    }
    DiscoModel &disco() { return zelvaneDiscoOperations(main->state()).model; }
    // Moves the clock `ms` on in small steps, letting each frame paint.
    void step(int64_t ms, int64_t by = 5)
    {
        for (int64_t done = 0; done < ms; done += by) {
            // The last move is cut to what is left, so the total is exact: 500 ms in steps of 7
            // makes 71 moves and one of 3 ms. Smaller steps let a frame timer fire and paint in
            // between, where one big jump could merge its frames.
            clock->advance(std::min(by, ms - done));
            settle();
        }
    }
    // Moves the clock on to the page's next blink (at most 900 ms).
    void untilBlink()
    {
        const bool phase = disco().discoBlinkPhase;
        // Goes on by single milliseconds so that the caller stands at the very moment of the blink
        // and can time transitions from there. The limit of 910 is just over one blink period, so
        // a stopped blink fails instead of looping for ever.
        for (int i = 0; i < 910 && disco().discoBlinkPhase == phase; ++i) {
            clock->advance(1);
            settle();
        }
        ASSERT_NE(disco().discoBlinkPhase, phase) << "no blink";
    }
    template <typename T = QWidget> T *find(const QString &name) const { return app->findChild<T *>(name); }
    // Looked up on each call, since open() can replace the app, and null when there is no such
    // widget.
    DiscoBackgroundsSection *section() const { return app->findChild<DiscoBackgroundsSection *>(); }
    DiscoBackgroundFullScreen *view() const { return app->findChild<DiscoBackgroundFullScreen *>(); }
    // Opens the full-window view by a click on the preview.
    DiscoBackgroundFullScreen *openView()
    {
        // The preview may lie below the visible part of the page, so it is scrolled into view
        // before it is clicked. The result can be null, which callers have to check.
        reveal(section()->preview());
        QTest::mouseClick(section()->preview(), Qt::LeftButton, {}, QPoint(60, 60));
        settle();
        return view();
    }
    // Scrolls the page so that `widget` shows.
    void reveal(QWidget *widget)
    {
        // Does without scrolling when the page has no scroll area of that name. The margin of 40
        // px keeps the widget off the top and bottom edge.
        if (auto *scroll = find<QScrollArea>(q("discoScroll")))
            scroll->ensureWidgetVisible(widget, 0, 40);
        settle();
    }
    void saveShot(QWidget *widget, const QString &file)
    {
        const QImage image = widget->grab().toImage();
        EXPECT_TRUE(image.save(QDir(zelvanePictureDir()).filePath(file)));
    }

    std::unique_ptr<ZelvaneApp> app;
    // Set by open() along with `app` and not owned here; it has to be renewed whenever the app is.
    MainScreen *main = nullptr;
};

TEST_F(DiscoBackgroundTest, ThePanelChoosesAndThePreviewStepsWithTheBeats)
{
    ZELVANE_REQUIRE_TEST_NETWORK();
    open({1280, 720});
    ASSERT_TRUE(section());
    auto *toggle = section()->toggle();
    reveal(toggle);
    EXPECT_TRUE(toggle->isVisible());
    EXPECT_FALSE(section()->panel()->isVisible());
    EXPECT_FALSE(section()->preview()->isVisible()) << "no preview at start";

    // Opening the choice folds the modes and favourites.
    disco().update([&] {
        // Both folds are opened first, as otherwise finding them closed after the click would
        // prove nothing.
        disco().discoModesOpen = true;
        disco().discoFavoritesOpen = true;
    });
    toggle->click();
    settle();
    EXPECT_TRUE(disco().discoBackgroundsOpen);
    EXPECT_FALSE(disco().discoModesOpen);
    EXPECT_FALSE(disco().discoFavoritesOpen);
    EXPECT_TRUE(section()->panel()->isVisible());
    EXPECT_TRUE(toggle->isOpen());
    auto *none = find<DiscoBackgroundChoiceTile>(q("discoBackgroundTile-none"));
    ASSERT_TRUE(none);
    EXPECT_TRUE(none->isSelected()) << "NO SCREEN is chosen at start";
    EXPECT_FALSE(none->fullScreenButton());
    for (const QString &id : kPatterns) {
        auto *tile = find<DiscoBackgroundChoiceTile>(q("discoBackgroundTile-") + id);
        ASSERT_TRUE(tile && tile->fullScreenButton()) << id.toStdString();
        // The French text is read from the button itself, so the check holds whatever language the
        // tests run in.
        EXPECT_EQ(tile->fullScreenButton()->frenchToolTip(), q("Ouvrir en plein écran"));
    }

    // Tab reaches the tiles; Space chooses one.
    auto *galaxy = find<DiscoBackgroundChoiceTile>(q("discoBackgroundTile-galaxy"));
    reveal(galaxy);
    auto *zelvane = find<DiscoBackgroundChoiceTile>(q("discoBackgroundTile-zelvane"));
    zelvane->setFocus(Qt::OtherFocusReason);
    settle();
    // Keys go to whichever widget has the focus at that moment, as Qt would deliver them, because
    // each Tab may have moved it.
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    settle();
    // The lamp's tile holds a full-window button between the two tiles.
    if (QApplication::focusWidget() != galaxy)
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    settle();
    ASSERT_EQ(QApplication::focusWidget(), galaxy);
    QTest::keyClick(galaxy, Qt::Key_Space);
    settle();
    EXPECT_EQ(disco().discoBackground, q("galaxy"));
    EXPECT_TRUE(galaxy->isSelected());
    EXPECT_FALSE(none->isSelected());
    auto *preview = section()->preview();
    EXPECT_TRUE(preview->isVisible()) << "the preview shows at once";
    EXPECT_EQ(preview->id(), q("galaxy"));
    EXPECT_EQ(preview->step(), 0);
    saveShot(app.get(), q("disco_backgrounds_1280x720_panel.png"));

    // With the disco stopped only the page's blink moves it (its label);
    // between two blinks each beat moves it one step in one paint.
    reveal(preview);
    settle();
    // Three seconds without a beat leave the step at 0: the preview has no step timer of its own.
    advance(3000);
    settle();
    EXPECT_EQ(preview->step(), 0);
    untilBlink();
    // The label's 700 ms change is over after 750 ms, and the next blink comes 900 ms after the
    // last. The two beats take 40 ms each and end at 830 ms, so no other repaint falls into the
    // counts.
    step(750);
    ASSERT_FALSE(preview->animating());
    for (int beat = 1; beat <= 2; ++beat) {
        const int64_t before = preview->paints();
        disco().update([&] { ++disco().discoBeatIndex; });
        settle();
        // Gives a late or second frame the chance to show up. The galaxy has no transition between
        // steps, so one beat must cost exactly one paint.
        step(40);
        EXPECT_EQ(preview->step(), beat);
        EXPECT_EQ(preview->paints(), before + 1) << beat;
    }
    // Return on a tile chooses too.
    auto *casino = find<DiscoBackgroundChoiceTile>(q("discoBackgroundTile-casino"));
    casino->setFocus(Qt::OtherFocusReason);
    QTest::keyClick(casino, Qt::Key_Return);
    settle();
    EXPECT_EQ(disco().discoBackground, q("casino"));
}

TEST_F(DiscoBackgroundTest, TheBlinkTicksOnlyWhileShownAndMovesTheToggleAndTheLabel)
{
    ZELVANE_REQUIRE_TEST_NETWORK();
    open({1280, 720});
    disco().update([&] { disco().discoBackground = q("galaxy"); });
    settle();
    auto *toggle = section()->toggle();
    auto *preview = section()->preview();
    reveal(preview);
    ASSERT_TRUE(preview->isVisible());
    EXPECT_TRUE(disco().blinkTicking());

    // A blink: the label moves from neon[0] to neon[2] in 700 ms, the
    // closed toggle's box to its other look in 850 ms, eased.
    untilBlink();
    const bool on = disco().discoBlinkPhase;
    // The direction depends on the phase the blink has just reached: turning on goes from neon 0
    // to neon 2, turning off goes back. The test takes whichever comes.
    const QColor from = discoNeon(on ? 0 : 2), to = discoNeon(on ? 2 : 0);
    expectColour(preview->labelColour(), from, "label at the blink");
    EXPECT_TRUE(preview->animating());
    const DiscoToggleLook before = discoToggleLook(false, !on), after = discoToggleLook(false, on);
    EXPECT_EQ(toggle->look(), before);
    // The moves below add up to 100, 350, 425, 700 and 850 ms after the blink: early in the
    // easing, half of the label, half of the box, the label's end and the box's end.
    clock->advance(100);
    settle();
    const double linear = before.alpha[0] + (after.alpha[0] - before.alpha[0]) * 100 / 850;
    // Compares distances from the start, so the check works for a rising and for a falling alpha
    // alike.
    EXPECT_LT(std::abs(toggle->look().alpha[0] - before.alpha[0]), std::abs(linear - before.alpha[0]))
        << "the box eases in";
    clock->advance(250);
    settle();
    expectColour(preview->labelColour(), discoLerp(from, to, 0.5), "label half way");
    clock->advance(75);
    settle();
    EXPECT_NEAR(toggle->look().alpha[0], (before.alpha[0] + after.alpha[0]) / 2, 1e-6);
    clock->advance(275);
    settle();
    expectColour(preview->labelColour(), to, "label at 700 ms");
    EXPECT_TRUE(toggle->animating());
    clock->advance(150);
    settle();
    EXPECT_EQ(toggle->look(), after);

    // Nothing on screen shows it: page 1, then the disco page again with
    // the toggle open and no background.
    main->state().setPage(main_pages::lightsAndGroups);
    settle();
    EXPECT_FALSE(disco().blinkTicking()) << "no blink off the disco page";
    const bool phase = disco().discoBlinkPhase;
    const int64_t paints = preview->paints();
    advance(3000);
    settle();
    EXPECT_EQ(disco().discoBlinkPhase, phase);
    EXPECT_EQ(preview->paints(), paints);
    main->state().setPage(main_pages::disco);
    settle();
    EXPECT_TRUE(disco().blinkTicking());
    // The blink has two possible viewers, the closed toggle and the preview. With both out of play
    // it must stop, and closing the toggle alone must start it again.
    disco().update([&] {
        disco().discoBackground = q("none");
        disco().discoBackgroundsOpen = true;
    });
    settle();
    EXPECT_FALSE(disco().blinkTicking()) << "an open toggle and no preview show no blink";
    disco().update([&] { disco().discoBackgroundsOpen = false; });
    settle();
    reveal(toggle);
    EXPECT_TRUE(disco().blinkTicking()) << "the closed toggle shows it";
    app->setWindowState(Qt::WindowMinimized);
    settle();
    EXPECT_FALSE(disco().blinkTicking()) << "a minimised window shows nothing";
    app->setWindowState(Qt::WindowNoState);
    settle();
    EXPECT_TRUE(disco().blinkTicking());
}

TEST_F(DiscoBackgroundTest, ATransitionRepaintsOnlyThePreview)
{
    ZELVANE_REQUIRE_TEST_NETWORK();
    open({1280, 720});
    // The lamp's aura moves over 420 ms at each beat; the open toggle does
    // not pulse.
    disco().update([&] {
        disco().discoBackground = q("zelvane");
        disco().discoBackgroundsOpen = true;
    });
    settle();
    auto *preview = section()->preview();
    reveal(preview);
    // Lets whatever the new choice set moving come to rest before paints are logged.
    step(1000);

    struct PaintLog : QObject {
        // A guarded pointer turns null if a widget dies before the log is read. Global coordinates
        // make the regions of different widgets comparable.
        QList<QPair<QPointer<QWidget>, QRegion>> paints; // in global coordinates
        bool eventFilter(QObject *watched, QEvent *event) override
        {
            if (event->type() == QEvent::Paint && watched->isWidgetType()) {
                auto *widget = static_cast<QWidget *>(watched);
                const QRegion region = static_cast<QPaintEvent *>(event)->region();
                paints.append({widget, region.translated(widget->mapToGlobal(QPoint(0, 0)))});
            }
            // Returning false passes the event on; true would swallow the paint and change what is
            // being measured.
            return false;
        }
    } log;
    qApp->installEventFilter(&log);
    for (int beat = 0; beat < 3; ++beat) {
        disco().update([&] { ++disco().discoBeatIndex; });
        settle();
        // Each beat gets 500 ms, enough for the 420 ms of the aura to finish. The three together
        // make the 1.5 s on which the upper limit below is based.
        step(500, 7);
    }
    qApp->removeEventFilter(&log);
    // Every paint of the disco page or over the preview stays inside the
    // preview (the rest of the window has animations of its own).
    const QRect previewArea(preview->mapToGlobal(QPoint(0, 0)), preview->size());
    auto *page = app->findChild<DiscoPage *>();
    ASSERT_TRUE(page);
    // At least six paints are asked for per beat. At 20 frames a second a frame takes 50 ms, so
    // 420 ms has room for about eight.
    int previewPaints = 0;
    for (const auto &[widget, region] : log.paints) {
        ASSERT_TRUE(widget);
        if (widget == preview)
            ++previewPaints;
        // Passes over paints that neither belong to the disco page nor touch the preview's area.
        if (widget != page && !page->isAncestorOf(widget) && !region.intersects(previewArea))
            continue;
        EXPECT_TRUE(QRegion(previewArea).contains(region.boundingRect()))
            << widget->objectName().toStdString() << " painted outside the preview";
    }
    // Each beat moves the aura over 420 ms (and each blink the label over
    // 700 ms), at most 20 frames a second in the preview: 1.5 s gives at
    // most 30 frames (and a first one).
    EXPECT_GE(previewPaints, 3 * 6) << previewPaints;
    EXPECT_LE(previewPaints, 31) << previewPaints;
}

TEST_F(DiscoBackgroundTest, TheFullWindowViewPaintsAtMostThirtyFramesASecond)
{
    ZELVANE_REQUIRE_TEST_NETWORK();
    open({1280, 720});
    disco().update([&] {
        disco().discoBackground = q("laser");
        // Steps of 42 ms are shorter than the disc's 120 ms, so a new change begins before the
        // last one ends and the view has something to paint all the time. That is the hardest case
        // for the frame limit.
        disco().discoBpm = 400; // 42 ms steps; the disc changes over 120 ms
        disco().discoBeatIndex = 4;
    });
    settle();
    auto *shown = openView();
    ASSERT_TRUE(shown);
    EXPECT_EQ(shown->periodMs(), 42);
    // The first 200 ms are not counted, so the paints of opening the view do not spoil the
    // measurement.
    step(200, 3);
    const int64_t paints = shown->paints();
    const int64_t steps = shown->step();
    step(1000, 3);
    // 1000 / 42 is about 23.8, so 23 or 24 steps pass, depending on where in a step the count
    // begins. The step rate must hold although paints have a limit of their own.
    EXPECT_NEAR(double(shown->step() - steps), 1000.0 / 42, 1) << "steps every 42 ms";
    EXPECT_LE(shown->paints() - paints, 30);
    EXPECT_GE(shown->paints() - paints, 20);

    shown->closeFullScreen();
    settle();
}

TEST_F(DiscoBackgroundTest, TheFullWindowViewStepsOnItsOwnClockUntilClosed)
{
    ZELVANE_REQUIRE_TEST_NETWORK();
    open({1280, 720});
    disco().update([&] {
        disco().discoBackground = q("galaxy");
        disco().discoBpm = 120;
        disco().discoBeatIndex = 7;
    });
    settle();
    auto *preview = section()->preview();
    reveal(preview);
    ASSERT_TRUE(preview->isVisible());

    enum class Close { click, retour, escape };
    // Each way of closing gets a newly opened view. The model's beat index stays at 7, so each one
    // starts at step 7 again and does not go on from where the last view stopped.
    for (Close how : {Close::click, Close::retour, Close::escape}) {
        QTest::mouseClick(preview, Qt::LeftButton, {}, preview->rect().center());
        settle();
        auto *shown = view();
        ASSERT_TRUE(shown);
        ASSERT_TRUE(shown->isVisible());
        EXPECT_EQ(shown->geometry().size(), app->size());
        EXPECT_EQ(shown->periodMs(), 125);
        EXPECT_EQ(shown->step(), 7);
        EXPECT_FALSE(main->state().effects.discoRunning) << "it steps with the disco stopped";
        // 124 ms must not step and the next millisecond must, which pins the period to exactly 125
        // ms.
        clock->advance(124);
        settle();
        EXPECT_EQ(shown->step(), 7);
        clock->advance(1);
        settle();
        EXPECT_EQ(shown->step(), 8);
        // The clock moves four periods with no settle() in between: the steps come from the timer
        // and do not wait for a paint.
        for (int i = 0; i < 4; ++i)
            clock->advance(125);
        settle();
        EXPECT_EQ(shown->step(), 12) << "four steps per beat";
        if (how == Close::click) {
            // Step 12 brings the label chip's next colour (s div 6), over 520 ms.
            expectColour(shown->chipColour(), discoNeon(1), "chip at step 12");
            // 260 ms holds two periods of 125 ms, so the step goes from 12 to 14. The colour index
            // stays 14 div 6 = 2, and so the chip's fade runs on undisturbed; after 520 ms the
            // step is 16 and the index still 2.
            clock->advance(260);
            settle();
            EXPECT_EQ(shown->step(), 14);
            expectColour(shown->chipColour(), discoLerp(discoNeon(1), discoNeon(2), 0.5), "chip half way");
            clock->advance(260);
            settle();
            expectColour(shown->chipColour(), discoNeon(2), "chip at 520 ms");
        }
        if (how == Close::click)
            saveShot(shown, q("disco_background_full_1280x720_galaxy.png"));

        // Closing may delete the view as soon as events run, so it is watched through a guarded
        // pointer from here on.
        QPointer<DiscoBackgroundFullScreen> watched(shown);
        if (how == Close::click)
            QTest::mouseClick(shown, Qt::LeftButton, {}, QPoint(300, 300));
        else if (how == Close::retour) {
            auto *close = shown->findChild<ZelvaneIconButton *>(q("discoBackgroundFullScreenClose"));
            ASSERT_TRUE(close);
            EXPECT_EQ(close->frenchToolTip(), q("Retour"));
            close->click();
        } else
            QTest::keyClick(shown, Qt::Key_Escape);
        // At once, before the closed view goes: hidden and its timer ended.
        ASSERT_TRUE(watched);
        // No settle() stands between the close and these checks: hiding and stopping the timer
        // must happen inside the close itself.
        EXPECT_FALSE(watched->isVisible());
        EXPECT_FALSE(watched->ticking()) << "no tick after the close";
        const int64_t step = watched->step();
        clock->advance(1000);
        // The view may go while the clock moves. In that case the old step is compared with itself
        // and the check passes.
        EXPECT_EQ(watched ? watched->step() : step, step);
        settle();
        // After events have run the view may be deleted or merely hidden; either counts as closed.
        EXPECT_FALSE(view() && view()->isVisible());
    }
}

TEST_F(DiscoBackgroundTest, AMinimisedWindowStopsTheViewsSteps)
{
    ZELVANE_REQUIRE_TEST_NETWORK();
    open({1280, 720});
    disco().update([&] {
        disco().discoBackground = q("laser");
        // Also checks the fallback tempo in the live view: NaN has to give a usable timer period,
        // 125 ms.
        disco().discoBpm = std::nan("");
    });
    settle();
    auto *shown = openView();
    ASSERT_TRUE(shown);
    EXPECT_EQ(shown->periodMs(), 125) << "a tempo that is not finite counts as 120";
    EXPECT_TRUE(shown->ticking());
    app->setWindowState(Qt::WindowMinimized);
    // Both the app and the view are told that they are minimised, so the test does not tell which
    // of the two stops the timer.
    shown->setWindowState(Qt::WindowMinimized);
    settle();
    EXPECT_FALSE(shown->ticking());
    const int64_t paints = shown->paints();
    const int64_t step = shown->step();
    // Two seconds would be 16 steps of 125 ms if the timer still ran.
    clock->advance(2000);
    settle();
    EXPECT_EQ(shown->paints(), paints);
    EXPECT_EQ(shown->step(), step);
    shown->setWindowState(Qt::WindowNoState);
    app->setWindowState(Qt::WindowNoState);
    settle();
    // Restoring the windows must start the timer again without the view being reopened.
    EXPECT_TRUE(shown->ticking());
    shown->closeFullScreen();
    settle();
}

TEST_F(DiscoBackgroundTest, Pictures)
{
    ZELVANE_REQUIRE_TEST_NETWORK();
    // A wide, a larger and a tall narrow window. Each size gets a new app, so no layout or choice
    // carries over from the one before.
    for (const QSize size : {QSize(1280, 720), QSize(1459, 820), QSize(420, 860)}) {
        open(size);
        disco().update([&] { disco().discoBackgroundsOpen = true; });
        settle();
        reveal(section()->panel());
        saveShot(app.get(), q("disco_backgrounds_%1_panel.png").arg(size.width()));
        for (const QString &id : kPatterns) {
            disco().update([&] {
                disco().discoBackground = id;
                disco().discoBackgroundsOpen = false;
                // At step 76 the three casino reels have stopped, so its picture shows a result
                // and not a spin. The full view starts from the same index, and the clock is not
                // moved before its picture.
                disco().discoBeatIndex = 76;
            });
            settle();
            reveal(section()->preview());
            // Width and id are part of the name, as in disco_background_preview_420_laser.png, so
            // no picture overwrites another.
            saveShot(section()->preview(), q("disco_background_preview_%1_%2.png").arg(size.width()).arg(id));
            ASSERT_TRUE(openView());
            saveShot(view(), q("disco_background_full_%1_%2.png").arg(size.width()).arg(id));
            view()->closeFullScreen();
            // Lets the closed view go before the next pattern, as view() returns just one match
            // and could otherwise find the old one.
            settle();
            settle();
        }
        // The old app is destroyed before open() builds the next. Plain assignment there would
        // create the new app first, and the two would exist side by side for a moment.
        app.reset();
        settle();
    }
}

} // namespace
