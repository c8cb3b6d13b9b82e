// The AMBIANCES page on a main screen set up against the fake bridge: the
// name and description of what runs, the ambiance cards' lines, controls
// and taps, the pulsed and seeded colours, the stop after a question, and
// pictures at a wide and a narrow width.
#include "ambiance_screens/ambiances_page.h"
#include "ambiances/ambiance_model.h"
#include "ambiances/ambiance_support.h"
#include "ambiances/ambiance_operations.h"
#include "ambiance_screens/effect_cards_widget.h"
#include "ambiance_screens/hybrid_amby_menu_widget.h"
#include "widgets/animated_title_widget.h"
#include "light_screens/page_parts_widget.h"
#include "main/app_theme.h"
#include "main/main_screen.h"
#include "main/zelvane_app_widget.h"
#include "pimp/pimp_colors.h"
#include "support/main_screen_window.h"
#include "widgets/zelvane_text_widget.h"
#include "support/picture_checks.h"
#include "widgets/lamp_action_widget.h"
#include "widgets/zelvane_panel.h"

#include <QDir>
#include <QScrollArea>
#include <QScrollBar>
#include <QTest>
#include <QVBoxLayout>

namespace {

// The tests put ambiances, flags and scroll positions into one shared state and check what the
// page's functions and widgets make of them. Functions such as activeAmbianceName read the state
// when called, so those tests set fields directly; widgets already built are told through
// state->update, and events are drained before they are read. Widget tests here build their
// content in a bare host panel. The last fixture runs the whole program instead, with a manual
// clock that the test must move forward itself while it waits for the bridge.
class AmbiancesPageTest : public AmbianceBridgeTest {
protected:
    void SetUp() override
    {
        // The base goes first because it prepares the state the helpers use. A failed ASSERT here
        // makes GoogleTest skip the test body, so no picture is taken with fallback fonts.
        AmbianceBridgeTest::SetUp();
        ASSERT_TRUE(zelvaneInstallAppFonts());
    }
    // Builds an item without putting it in the catalogue. Icon and colours are the same for every
    // item, so the name and the two flags are all that tells one from another.
    AmbianceItemPtr item(const char *name, bool custom, bool scene)
    {
        auto a = std::make_shared<AmbianceItem>(q(name), 0xe40a,
                                                 std::vector<ArgbColor>{ArgbColor(0xFFFF0000), ArgbColor(0xFF0000FF)});
        a->custom = custom;
        // Having an id is what makes the item a bridge scene; without one it is a personal or a
        // built-in ambiance, depending on custom.
        if (scene)
            a->hueSceneId = q("s1");
        return a;
    }
    // A shown panel of that size holding what `make` builds in it.
    std::unique_ptr<ZelvanePanel> hosted(int width, int height, const std::function<QWidget *(QWidget *)> &make)
    {
        // The caller owns the panel. What `make` builds gets the panel as its parent, so it is
        // deleted with it, and raw pointers found inside are good only while the panel lives.
        auto host = std::make_unique<ZelvanePanel>(QColor(0xFF0B0C10));
        auto *column = new QVBoxLayout(host.get());
        // Without margins the content gets the full width asked for, which matters to the tests
        // that expect the compact text at 420.
        column->setContentsMargins(0, 0, 0, 0);
        column->addWidget(make(host.get()));
        host->resize(width, height);
        host->show();
        // Showing and laying out go through the event queue; drained here, callers can look for
        // children and take pictures at once.
        processPendingEvents();
        return host;
    }
    std::unique_ptr<ZelvanePanel> page(int width, int height)
    {
        // The callback given to the page is empty, so nothing outside the page reacts to it. The
        // state is the fixture's, so two pages built in one test show the same data.
        return hosted(width, height, [&](QWidget *host) { return new AmbiancesPage(*state, [] {}, host); });
    }
};

TEST_F(AmbiancesPageTest, TheNameAndDescriptionOfWhatRuns)
{
    ZELVANE_REQUIRE_TEST_NETWORK();
    AmbianceModel &model = ops().model;
    auto preset = std::make_shared<HybridAmbyPreset>();
    preset->name = q("MAGIC ZONE");
    // The description counts the zones of the preset, so two empty ones are enough to give "2
    // zone(s)".
    preset->zones.resize(2);
    struct Case {
        const char *what;
        std::function<void()> set;
        const char *name;
        const char *description;
    };
    // The rows build on each other and nothing is reset between them, so their order matters. The
    // hybrid preset is set while Random Hue and the disco preview are still on, and wins over
    // both; the last row clears just the preview flag, and the real disco then wins over the
    // preset that is still set.
    const std::vector<Case> cases = {
        {"nothing", [&] {}, "Aucune", "Aucune ambiance active"},
        {"built-in", [&] { state->effects.activeAmbiance = item("Coucher", false, false); }, "Coucher", "Ambiance Zelvane"},
        {"personal", [&] { state->effects.activeAmbiance = item("Mine", true, false); }, "Mine", "Ambiance personnelle"},
        {"scene", [&] { state->effects.activeAmbiance = item("Lecture", false, true); }, "Lecture",
         "Ambiance réelle du Bridge Hue"},
        {"Random Hue", [&] { state->effects.activeAmbiance = item("Random Hue", true, false); }, "Random Hue",
         "Ambiance aléatoire"},
        {"disco preview",
         [&] {
             // A preview is a running disco with the preview flag on top. It must read as the
             // random ambiance and not as ZELVANE DISCO, which the last row gets from the same
             // running flag with preview off.
             state->effects.discoRunning = true;
             state->effects.discoPreview = true;
         },
         "Random Hue", "Ambiance aléatoire"},
        {"hybrid preset", [&] { model.activeHybridPreset = preset; }, "MAGIC ZONE",
         "HYBRID AMBY · 2 zone(s) indépendantes"},
        {"real disco", [&] { state->effects.discoPreview = false; }, "ZELVANE DISCO",
         "Zelvane Disco actif sur les lumières"},
    };
    for (const Case &c : cases) {
        c.set();
        EXPECT_EQ(activeAmbianceName(*state), q(c.name)) << c.what;
        EXPECT_EQ(activeAmbianceDescription(*state), q(c.description)) << c.what;
    }
    // The disco flag and the preset are cleared before the fixture is torn down; activeAmbiance
    // stays as the fifth row left it.
    state->effects.discoRunning = false;
    model.activeHybridPreset = nullptr;
}

// Everything here goes through free functions on the state, with no widget built, so each result
// can be read straight after the change.
TEST_F(AmbiancesPageTest, TheCardsLinesControlsAndUnfoldingTaps)
{
    ZELVANE_REQUIRE_TEST_NETWORK();
    AmbianceModel &model = ops().model;
    // The delay is read back after the slider is set, so the test fixes how the text is rounded
    // and worded, not which delay the middle of the slider stands for. A delay of 7.6 would read
    // as 8 secondes.
    zelvaneMagicZone().setSpeedFromSlider(0.5);
    const double speed = zelvaneMagicZone().speedSeconds();
    EXPECT_EQ(ambianceCardSecondLine(*state, *item("MAGIC ZONE", false, false), false),
              q("Couleurs aléatoires · délai %1 secondes").arg(qint64(std::round(speed))));
    const AmbianceItemPtr mine = item("Mine", true, false);
    // The last argument asks for the compact wording, the one the narrow page shows further down.
    EXPECT_EQ(ambianceCardSecondLine(*state, *mine, true), q("PERSONNELLE"));
    EXPECT_EQ(ambianceCardSecondLine(*state, *mine, false), q("AMBIANCE PERSONNELLE"));
    // A personal ambiance offers editing, while a built-in one without controls of its own gets
    // the plain chevron.
    EXPECT_EQ(ambianceCardControl(*state, *mine), AmbianceCardControl::edit);
    EXPECT_EQ(ambianceCardControl(*state, *item("Coucher", false, false)), AmbianceCardControl::chevron);
    const AmbianceItemPtr scene = item("Lecture", false, true);
    EXPECT_EQ(ambianceCardSecondLine(*state, *scene, false), q("SCÈNE HUE • ENREGISTRÉE DANS LE BRIDGE"));
    // A recall in progress is a flag together with the scene's name. With both set, the scene's
    // card changes its second line and swaps its control for the progress sign.
    model.hueSceneApplying = true;
    model.hueSceneApplyingName = q("Lecture");
    EXPECT_EQ(ambianceCardSecondLine(*state, *scene, false), q("Application en cours…"));
    EXPECT_EQ(ambianceCardControl(*state, *scene), AmbianceCardControl::progress);
    tapAmbianceCard(*state, item("MAGIC ZONE", false, false));
    EXPECT_FALSE(model.magicZoneControlsOpen) << "no tap while a scene is recalled";
    // Both are cleared before the unfolding steps, since a tap made while they were set has just
    // been shown to do nothing.
    model.hueSceneApplying = false;
    model.hueSceneApplyingName.reset();

    // Unfolding: each tap opens its card and closes the others; closing
    // leaves the others closed.
    struct Step {
        const char *tap;
        bool zone, one, multi;
    };
    // Opening VOVIR ARU VID in the second step must shut MAGIC ZONE, and the third tap, on the
    // same card, shuts it with nothing else opening. The fourth step then starts from all closed,
    // and the fifth moves straight from one open card to another.
    const Step steps[] = {{"MAGIC ZONE", true, false, false},
                          {"VOVIR ARU VID", false, true, false},
                          {"VOVIR ARU VID", false, false, false},
                          {"ZADAZ AZIVA DIV", false, false, true},
                          {"MAGIC ZONE", true, false, false},
                          {"MAGIC ZONE", false, false, false}};
    for (const Step &step : steps) {
        // A new item is made for each tap, differing from the others in its name alone, so a card
        // has to be recognised by name and not by pointer.
        tapAmbianceCard(*state, item(step.tap, false, false));
        EXPECT_EQ(model.magicZoneControlsOpen, step.zone) << step.tap;
        EXPECT_EQ(model.magicLuxOneControlsOpen, step.one) << step.tap;
        EXPECT_EQ(model.multiMagicLuxControlsOpen, step.multi) << step.tap;
        // At most one flag is true in a step and it belongs to the card just tapped, so the three
        // joined by "or" mean that this card is open.
        EXPECT_EQ(ambianceCardControl(*state, *item(step.tap, false, false)),
                  (step.zone || step.one || step.multi) ? AmbianceCardControl::arrowUp : AmbianceCardControl::arrowDown);
    }
}

// Needs no bridge and no fixture: both colour functions take their time or seed as an argument, so
// the results can be pinned without waiting.
TEST(AmbianceColors, PulsedValueAndSeededColour)
{
    const QColor red(255, 0, 0);
    // sin(1.25 t) = -1 at t = 3π/2.5 s; +1 at t = π/2.5 s.
    struct Pin {
        int64_t ms;
        int index;
        double value;
    };
    // The value runs from 0.42 to 1.0 as 0.42 + 0.58 · (sin + 1) / 2. At 0 ms lamp 0 has sin 0 =
    // 0, which gives 0.71. Index 1 is 1.1 radians ahead, and sin 1.1 ≈ 0.891 gives about 0.97, so
    // neighbouring lamps do not pulse together.
    const Pin pins[] = {{3770, 0, 0.42}, {1257, 0, 1.0}, {0, 0, 0.71}, {0, 1, 0.42 + 0.58 * (std::sin(1.1) + 1) / 2}};
    for (const Pin &pin : pins) {
        const QColor c = ambianceAnimatedIntensityAt(red, pin.index, pin.ms);
        EXPECT_NEAR(c.valueF(), pin.value, 0.01) << pin.ms;
        // Just under the 0.42 floor, leaving room for the rounding of colour channels. The hue
        // check below it makes sure that the pulse dims the colour without shifting it.
        EXPECT_GE(c.valueF(), 0.419);
        EXPECT_EQ(c.hue(), 0);
    }
    // One pulse lasts 2π / 1.25 ≈ 5.03 s, so six seconds in steps of 37 ms cover more than a whole
    // one, its lowest point included, for an index with a different phase.
    for (int64_t ms = 0; ms < 6000; ms += 37)
        EXPECT_GE(ambianceAnimatedIntensityAt(red, 3, ms).valueF(), 0.419) << ms;
    const int64_t seed = 123456;
    // The seed is below 2^31, so adding 2^31 sets bit 31 and nothing else. Neither that bit nor
    // bit 40 may change the colour, while the next seed up must.
    EXPECT_EQ(ambianceRandomColor(seed), ambianceRandomColor(seed + (int64_t(1) << 31)));
    EXPECT_EQ(ambianceRandomColor(seed), ambianceRandomColor(seed | (int64_t(1) << 40)));
    EXPECT_NE(ambianceRandomColor(seed), ambianceRandomColor(seed + 1));
    const QColor c = ambianceRandomColor(seed);
    // Whatever the seed gives has to stay strong and bright enough to be told apart on a lamp;
    // this seed is checked against those lower limits.
    EXPECT_GE(c.saturationF(), 0.77);
    EXPECT_GE(c.valueF(), 0.87);
}

TEST_F(AmbiancesPageTest, ThePageAsksBeforeStoppingAndShowsItsSections)
{
    ZELVANE_REQUIRE_TEST_NETWORK();
    // Both items are in the list before the page is built, so their cards must be there from its
    // first layout.
    state->lightsModel.ambiances.push_back(item("Mine", true, false));
    state->lightsModel.ambiances.push_back(item("Lecture", false, true));
    auto host = page(1280, 720);
    auto *card = host->findChild<ActiveAmbianceStatusCard *>();
    ASSERT_TRUE(card);
    EXPECT_EQ(card->title(), q("Ambiance active : Aucune"));
    // With nothing running a click must not raise the question, or the card would ask about an
    // ambiance that does not exist.
    card->click();
    processPendingEvents();
    EXPECT_FALSE(ops().model.confirmStopActiveAmbiance) << "nothing to stop";
    EXPECT_TRUE(host->findChild<QWidget *>(q("ambianceCard:Mine")));
    EXPECT_TRUE(host->findChild<QWidget *>(q("ambianceCard:Lecture")));
    expectNotBlank(host->grab().toImage());
    host->grab().save(ambianceShotsDir() + q("/ambiances_page_idle_1280.png"));

    // The page is already on screen, so the change is wrapped in update for the card to follow it.
    // The mode label is set as well, because stopping has to bring it back to "Normal".
    state->update([&] {
        // The item from the list is used when the lookup finds it, and a fresh one otherwise, so
        // the active ambiance is set either way.
        state->effects.activeAmbiance = ambiance("Mine") ? ambiance("Mine") : item("Mine", true, false);
        state->currentState.modeLabel = q("Mine");
    });
    processPendingEvents();
    EXPECT_EQ(card->title(), q("Ambiance active : Mine"));
    card->click();
    processPendingEvents();
    EXPECT_EQ(card->title(), q("Eteindre l'ambiance active ?"));
    host->grab().save(ambianceShotsDir() + q("/ambiances_page_question_1280.png"));
    // Declining puts the old title back and leaves the ambiance running. The question is then
    // closed, which is why the card needs another click before yesButton can be used.
    card->noButton()->click();
    processPendingEvents();
    EXPECT_EQ(card->title(), q("Ambiance active : Mine"));
    card->click();
    processPendingEvents();
    card->yesButton()->click();
    // Stopping finishes some time after the click, so the test waits up to ten seconds. The result
    // of the wait is not read; the EXPECT two lines down reports a stop that did not come.
    waitUntil([&] { return !state->effects.activeAmbiance; }, 10000);
    processPendingEvents();
    EXPECT_FALSE(state->effects.activeAmbiance);
    EXPECT_EQ(state->currentState.modeLabel, q("Normal"));
    EXPECT_FALSE(ops().model.confirmStopActiveAmbiance);
    EXPECT_EQ(card->title(), q("Ambiance active : Aucune"));

    // Narrow: the personal card reads compact, its edit button shows.
    auto narrow = page(420, 900);
    // The wide page is still alive and holds a card of the same name, so the search starts from
    // the narrow one.
    auto *mine = narrow->findChild<AmbianceCard *>(q("ambianceCard:Mine"));
    ASSERT_TRUE(mine);
    EXPECT_EQ(mine->secondLine(), q("PERSONNELLE"));
    EXPECT_TRUE(mine->editButton()->isVisible());
    // The tap goes to the state and not to a widget. The page must unfold the controls by itself
    // once events have run, which the picture then shows.
    tapAmbianceCard(*state, ambiance("MAGIC ZONE") ? ambiance("MAGIC ZONE") : item("MAGIC ZONE", false, false));
    processPendingEvents();
    narrow->grab().save(ambianceShotsDir() + q("/ambiances_page_unfolded_420.png"));
}

// The list on its own, as the wide window's details view holds it: the
// same sections in the same order, without the slogan and RETOUR / HOME;
// and a list built anew opens where the last one was scrolled to.
TEST_F(AmbiancesPageTest, TheListStandsAloneInTheHomeAndKeepsItsScrollPosition)
{
    ZELVANE_REQUIRE_TEST_NETWORK();
    state->lightsModel.ambiances.push_back(item("Mine", true, false));
    state->lightsModel.ambiances.push_back(item("Lecture", false, true));
    for (const bool embedded : {true, false}) {
        SCOPED_TRACE(embedded ? "embedded in the home" : "on the page");
        AmbianceScrollableContent *content = nullptr;
        // The panel is tall so that the sections have room below one another. The lambda also
        // stores the list in `content`, since hosted hands back just the panel.
        auto host = hosted(1280, 2600, [&](QWidget *parent) {
            return content = ambianceScrollableContent(*state, embedded, {}, parent);
        });
        EXPECT_EQ(content->embeddedInHome(), embedded);
        EXPECT_EQ(content->objectName(), q("ambianceScrollableContent"));
        // Positions are mapped into the list's own coordinates, because the sections may sit in
        // different parents and their plain y values could not be compared.
        const auto y = [&](QWidget *w) { return w ? w->mapTo(content, QPoint()).y() : -1; };
        QWidget *mine = content->findChild<QWidget *>(q("ambianceCard:Mine"));
        QWidget *effects = content->findChild<EffectAmbianceCards *>();
        QWidget *hybrid = content->findChild<HybridAmbyMenu *>();
        QWidget *scene = content->findChild<QWidget *>(q("ambianceCard:Lecture"));
        QWidget *sync = content->findChild<QWidget *>(q("ambiancesSyncScenes"));
        // Checked before the order: a missing widget counts as -1, and a missing first card would
        // otherwise pass as lying above the next section.
        ASSERT_TRUE(mine && effects && hybrid && scene && sync);
        EXPECT_LT(y(mine), y(effects));
        EXPECT_LT(y(effects), y(hybrid));
        EXPECT_LT(y(hybrid), y(scene));
        EXPECT_LT(y(scene), y(sync));
        // One comparison covers both passes: the slogan and the buttons have to be absent when
        // embedded and present on the page.
        EXPECT_EQ(content->findChild<AnimatedSlogan *>() != nullptr, !embedded);
        EXPECT_EQ(content->findChild<QWidget *>(q("retourHomeButtons")) != nullptr, !embedded);
        // The list follows the catalogue in both places.
        state->update([&] { state->lightsModel.ambiances.push_back(item("Autre", true, false)); });
        processPendingEvents();
        EXPECT_TRUE(content->findChild<QWidget *>(q("ambianceCard:Autre")));
        // Takes "Autre" off again, so the second pass starts from the same two ambiances as the
        // first.
        state->update([&] { state->lightsModel.ambiances.pop_back(); });
        processPendingEvents();
    }

    {
        // The block destroys the first page before the next one is built, so the position can come
        // from nothing but what was stored in the model.
        auto first = page(1280, 720);
        auto *scroll = first->findChild<QScrollArea *>(q("ambiancesScroll"));
        ASSERT_TRUE(scroll);
        // A scroll bar cuts values off at its maximum. In a shorter list setValue(400) would land
        // lower, and the checks for 400 would fail for the wrong reason.
        ASSERT_GT(scroll->verticalScrollBar()->maximum(), 400);
        scroll->verticalScrollBar()->setValue(400);
    }
    EXPECT_EQ(ops().model.storedScrollOffsets.value(q(kAmbiancesScrollKey)), 400);
    auto again = page(1280, 720);
    auto *scroll = again->findChild<QScrollArea *>(q("ambiancesScroll"));
    // The position is read after events have run, when the list has its full height and 400 is
    // within range.
    processPendingEvents();
    EXPECT_EQ(scroll->verticalScrollBar()->value(), 400) << "the new page opens where the last one was";
    // The wide window's list shares the position.
    QScrollArea *list = nullptr;
    auto home = hosted(900, 600, [&](QWidget *parent) { return list = ambianceScrollList(*state, true, {}, parent); });
    EXPECT_EQ(list->verticalScrollBar()->value(), 400);
    // The model is read right after this with no events drained, so a move of the bar has to be
    // stored at once. It uses the same key as the page.
    list->verticalScrollBar()->setValue(120);
    EXPECT_EQ(ops().model.storedScrollOffsets.value(q(kAmbiancesScrollKey)), 120);
}

// Through the program's window against the fake bridge: page 2 is built
// when first shown, an ambiance applied from its card is named on the
// active-ambiance card, and the question stops it.
class AmbiancesWindowTest : public ZelvaneTest {
protected:
    void SetUp() override
    {
        ZelvaneTest::SetUp();
        // The pointer is moved off the window so that no card beneath it is drawn as hovered in
        // the pictures.
        QCursor::setPos(-100, -100);
        hueSetPimpOnColor(QColor::fromRgba(0xFF00F5F5));
        ASSERT_TRUE(zelvaneInstallAppFonts());
        // Outside the test network the clock and the bridge stay null, so a test of this fixture
        // must start with ZELVANE_REQUIRE_TEST_NETWORK before it touches either.
        if (!inTestNetwork())
            return;
        // Installed before any window is opened, so that the program's timed steps run on the
        // test's clock from the start.
        clock = &installManualClock();
        bridge = std::make_unique<FakeBridge>();
        // The lamps and their group are on the bridge before the program connects; openWindow
        // counts on finding exactly these two.
        bridge->addLight(q("1"), {{"name", "Plafond"}, {"state", {{"on", true}, {"bri", 90}}}});
        bridge->addLight(q("2"), {{"name", "Lampadaire"}, {"state", {{"on", true}, {"bri", 150}}}});
        bridge->addGroup(q("1"), q("Salon"), {q("1"), q("2")});
        key = useFakeBridge(*bridge);
    }
    // The order counts: the operations are closed while the screen's state still exists, then the
    // window goes, then the bridge it talks to. A test that ran to its end has already dropped
    // `app`; this branch serves one that stopped early.
    void TearDown() override
    {
        if (app)
            zelvaneAmbianceOperations(main->state()).close();
        app.reset();
        bridge.reset();
        ZelvaneTest::TearDown();
    }
    void openWindow(QSize size)
    {
        app = std::make_unique<ZelvaneApp>();
        main = showMainScreen(*app, size, main_pages::ambiances);
        MainScreenState &state = main->state();
        // The window counts as ready when both lamps are loaded and the connection is idle. Acting
        // sooner would mix the start-up traffic with the test's own.
        ASSERT_TRUE(waitUntil([&] { return state.lights.size() == 2 && !state.connection.bridgeBusy; }, 30000));
        processPendingEvents();
        // What the bridge saw during start-up is forgotten, so a lamp command found later comes
        // from the test's own taps.
        bridge->clearLog();
    }
    void picture(const QString &name)
    {
        processPendingEvents();
        const QImage image = app->grab().toImage();
        expectNotBlank(image);
        EXPECT_TRUE(image.save(QDir(ambianceShotsDir()).filePath(name)));
    }
    // Not owned, and set in SetUp under the test network alone.
    ManualClock *clock = nullptr;
    QString key;
    std::unique_ptr<FakeBridge> bridge;
    std::unique_ptr<ZelvaneApp> app;
    // Belongs to the window in `app` and is of no use once that is gone, which is why TearDown
    // tests `app` before using it.
    MainScreen *main = nullptr;
};

TEST_F(AmbiancesWindowTest, ApplyingFromTheListThenStoppingAfterTheQuestion)
{
    ZELVANE_REQUIRE_TEST_NETWORK();
    for (const QSize size : {QSize(1280, 720), QSize(420, 820)}) {
        openWindow(size);
        // The width goes into the file names, so the narrow pass does not overwrite the wide one's
        // pictures.
        const QString tag = QString::number(size.width());
        MainScreenState &state = main->state();
        auto *page = app->findChild<AmbiancesPage *>();
        ASSERT_TRUE(page) << "page 2 is built when shown";
        EXPECT_TRUE(page->isVisible());
        picture(q("ambiances_window_idle_%1.png").arg(tag));
        // MAGIC ZONE's controls unfolded under its card, then folded again.
        const auto magicZone = std::make_shared<AmbianceItem>(q("MAGIC ZONE"), 0xe40a, std::vector<ArgbColor>{});
        tapAmbianceCard(state, magicZone);
        ASSERT_TRUE(zelvaneAmbianceOperations(state).model.magicZoneControlsOpen);
        picture(q("ambiances_window_unfolded_%1.png").arg(tag));
        // Folded again so that the list has its plain height when its end is measured below.
        tapAmbianceCard(state, magicZone);
        auto *scroll = page->findChild<QScrollArea *>(q("ambiancesScroll"));
        ASSERT_TRUE(scroll);
        scroll->verticalScrollBar()->setValue(scroll->verticalScrollBar()->maximum());
        EXPECT_TRUE(page->findChild<QWidget *>(q("ambiancesSyncScenes"))->isVisible());
        picture(q("ambiances_window_end_%1.png").arg(tag));
        // The list ends with RETOUR / HOME and its margin, no empty room.
        QWidget *buttons = scroll->widget()->findChild<QWidget *>(q("retourHomeButtons"));
        ASSERT_TRUE(buttons);
        // The room under the buttons may be 24 pixels at most: in a list 2000 high, buttons ending
        // at 1985 leave 15 and pass, while ending at 1960 leaves 40 and fails.
        EXPECT_LE(scroll->widget()->height() - buttons->geometry().bottom(), 24);
        // Back to the top, where the later picture of the question is taken from.
        scroll->verticalScrollBar()->setValue(0);

        // The page's message bar shows the ambiances' messages.
        Q_EMIT zelvaneAmbianceOperations(state).model.message(q("Test sauvegardée"), 4000);
        // Read with no events drained after the signal, so the bar has to show a message as soon
        // as it is sent.
        EXPECT_EQ(page->messageBar()->shownText(), q("Test sauvegardée"));

        AmbianceCard *builtin = nullptr;
        // There is no break, so the last card that is neither personal nor a scene is taken. The
        // chevron check below makes sure it is one that applies on a tap and not one that unfolds.
        for (AmbianceCard *card : page->findChildren<AmbianceCard *>())
            if (!card->ambiance()->custom && !card->ambiance()->hueSceneId)
                builtin = card;
        ASSERT_TRUE(builtin);
        EXPECT_EQ(builtin->control(), AmbianceCardControl::chevron);
        builtin->click();
        // Applying needs bridge replies, which take real time, and timed steps, which follow the
        // manual clock. Each round waits up to 20 ms and then moves the clock by 50 ms, so the
        // limit is 15 s of clock time in about 6 s. Waiting without advancing could hang on a
        // timed step.
        for (int i = 0; i < 300 && !state.effects.activeAmbiance; ++i) {
            waitUntil([&] { return state.effects.activeAmbiance != nullptr; }, 20);
            clock->advance(50);
        }
        ASSERT_TRUE(state.effects.activeAmbiance);
        EXPECT_FALSE(lightPutsOf(*bridge).isEmpty()) << "the palette reached the lamps";
        processPendingEvents();
        auto *status = page->findChild<ActiveAmbianceStatusCard *>();
        EXPECT_EQ(status->title(), q("Ambiance active : ") + builtin->ambiance()->name);
        status->click();
        processPendingEvents();
        EXPECT_EQ(status->title(), q("Eteindre l'ambiance active ?"));
        picture(q("ambiances_window_question_%1.png").arg(tag));
        status->yesButton()->click();
        // The same alternation for the stop, limited to 200 rounds or 10 s of clock time.
        for (int i = 0; i < 200 && state.effects.activeAmbiance; ++i) {
            waitUntil([&] { return !state.effects.activeAmbiance; }, 20);
            clock->advance(50);
        }
        processPendingEvents();
        EXPECT_FALSE(state.effects.activeAmbiance);
        EXPECT_EQ(status->title(), q("Ambiance active : Aucune"));
        // Closed while the state is still there, then the window is dropped, so the next size
        // starts with a new program on the same bridge.
        zelvaneAmbianceOperations(state).close();
        app.reset();
    }
}

} // namespace
