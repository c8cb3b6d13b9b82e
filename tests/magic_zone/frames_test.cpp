// What one frame sends and writes back: MAGIC ZONE and VOVIR ARU VID bodies,
// white lamps, the brightness override, the all-lights group rule, the
// period of a start.
#include "magic_zone_support.h"

#include <cmath>
#include <limits>

namespace {

using Json = HueJson;

TEST_F(MagicZoneTest, MagicZoneTravelsAroundTheCircleAndLightsOnlyAtFirstTouch)
{
    ZELVANE_REQUIRE_TEST_NETWORK();
    addLamps(3);
    // No period is given to start(), so the default slider applies and the second frame falls due
    // after 4 seconds.
    RecordingEngine engine;
    QSignalSpy changed(&engine, &ZelvaneMagicZoneController::changed);
    engine.start(groupOfAll(), lights, q("bouton MAGIC ZONE"));
    ASSERT_TRUE(settle(engine));

    struct Lamp {
        uint32_t color;
        int bri;
    };
    // Frame 1: hues 0, 48, 96; frame 2: 34, 82, 130.
    const Lamp first[] = {{0xFFFF2626, 224}, {0xFFFFD426, 254}, {0xFF7DFF26, 224}};
    // Each hue is the lamp's first one plus 34 degrees, while neighbours stay 48 apart. Brightness
    // moves along by one lamp: the 254 and 224 of lamps two and three are now with lamps one and
    // two.
    const Lamp second[] = {{0xFFFFA126, 254}, {0xFFB0FF26, 224}, {0xFF26FF4A, 153}};
    for (int j = 0; j < 3; ++j) {
        SCOPED_TRACE(j);
        const QString id = lights[size_t(j)]->id;
        ASSERT_EQ(bodies(id).size(), 1);
        // The whole body is compared, so an extra member such as a transition time would fail here
        // as well.
        EXPECT_EQ(bodies(id)[0], body(Json{{"on", true}, {"bri", first[j].bri}, {"xy", xyOf(first[j].color)}}));
        const LightItem &lamp = *lights[size_t(j)];
        EXPECT_TRUE(lamp.on);
        EXPECT_EQ(lamp.bri, first[j].bri);
        // The record keeps the brightness twice, as the bridge's value and as a percentage: 224 of
        // 254 is about 88.2 %.
        EXPECT_DOUBLE_EQ(lamp.brightness, first[j].bri / 254.0 * 100.0);
        EXPECT_EQ(lamp.color, ArgbColor(first[j].color));
        EXPECT_EQ(lamp.colorMode, q("xy"));
        EXPECT_DOUBLE_EQ(*lamp.x, zelvaneXyFromColor(ArgbColor(first[j].color))[0]);
        EXPECT_DOUBLE_EQ(*lamp.y, zelvaneXyFromColor(ArgbColor(first[j].color))[1]);
    }
    EXPECT_TRUE(engine.lastFrameConfirmed());
    EXPECT_TRUE(engine.group()->anyOn);

    lights[0]->on = false; // the next frames do not switch it on again
    // This is a point on the manual clock, not a delay. Part of it has already passed while the
    // first frame's commands were spaced out.
    advanceTo(engine, 4000);
    for (int j = 0; j < 3; ++j) {
        SCOPED_TRACE(j);
        const QString id = lights[size_t(j)]->id;
        ASSERT_EQ(bodies(id).size(), 2);
        // No "on" member from the second frame on: a lamp switched off while the effect runs gets
        // a new colour and brightness but stays dark, and its record stays off too.
        EXPECT_EQ(bodies(id)[1], body(Json{{"bri", second[j].bri}, {"xy", xyOf(second[j].color)}}));
        EXPECT_EQ(lights[size_t(j)]->color, ArgbColor(second[j].color));
    }
    EXPECT_FALSE(lights[0]->on);
    EXPECT_EQ(engine.frameIndex(), 2);
    EXPECT_GE(changed.count(), 3) << "start and two confirmed frames";
    const QString notice = readHueNotifications().first().message;
    // The notice names the bridge by its identifier in capitals, the form in which the fixture
    // stores it in the preferences.
    EXPECT_EQ(notice, q("MAGIC ZONE demandé : bouton MAGIC ZONE · Salon · Bridge ") + bridge->bridgeId().toUpper());
}

TEST_F(MagicZoneTest, VovirAruVidBreathesAroundItsColour)
{
    ZELVANE_REQUIRE_TEST_NETWORK();
    struct Case {
        int lamps;
        std::vector<uint32_t> colors; // 192.6, 201.6, 210.6 degrees
    };
    // A lone lamp gets the middle hue, 201.6 degrees, which is 0.56 of the circle. Three lamps
    // spread 9 degrees to either side of it.
    const Case cases[] = {{1, {0xFF26B1FF}}, {3, {0xFF26D1FF, 0xFF26B1FF, 0xFF2690FF}}};
    addLamps(3);
    for (const Case &c : cases) {
        SCOPED_TRACE(c.lamps);
        // The fake bridge and its log are shared by the cases, and puts() below must count this
        // case's commands alone.
        bridge->clearLog();
        ZelvaneMagicZoneController engine;
        // The engine is handed all three lamps but a group naming the first few; the count of
        // commands shows that the others are left alone.
        LightList chosen(lights.begin(), lights.begin() + c.lamps);
        QStringList names;
        for (const LightItemPtr &light : chosen)
            names << light->name;
        clock->advance(1000); // clear of the previous case's pacing
        engine.startHueOne(groupOf(names), lights);
        ASSERT_TRUE(settle(engine));
        EXPECT_EQ(engine.speedSeconds(), 3.0);
        ASSERT_EQ(puts().size(), c.lamps);
        for (int j = 0; j < c.lamps; ++j) {
            SCOPED_TRACE(j);
            const uint32_t color = c.colors[size_t(j)];
            // The bridge counts transition time in tenths of a second, so 30 is 3 seconds: each
            // fade lasts as long as the period checked above. MAGIC ZONE bodies carry no such
            // member.
            EXPECT_EQ(puts()[j].bodyText(),
                      body(Json{{"on", true}, {"bri", 230}, {"xy", xyOf(color)}, {"transitiontime", 30}}));
            EXPECT_EQ(chosen[size_t(j)]->color, ArgbColor(color));
            EXPECT_EQ(chosen[size_t(j)]->bri, 230);
        }
        engine.stop(q("fin du cas"));
    }
}

TEST_F(MagicZoneTest, WhiteLampsGetAColourTemperatureAndOthersAColour)
{
    ZELVANE_REQUIRE_TEST_NETWORK();
    struct Case {
        const char *what;
        LampSetup lamp;
        Json expected;     // first frame's body
        const char *mode;  // written back
        // Absent where the frame sent a colour; the record must then hold no colour temperature.
        std::optional<int> ct;
        // Recomputed from the sent value when the lamp has a real range: 71.2 % of the way from
        // 153 to 500 is about 400. With equal bounds nothing can be scaled, and the expected value
        // is the same 55 as for lamps that got a colour.
        double warmth;
    };
    // The lamp is first in the frame: wave (sin(pi/4) + 1) / 2, warmth 71.2 %.
    const Case cases[] = {
        {"white lamp", {.id = "1", .name = "Blanc", .color = false, .ct = true},
         Json{{"on", true}, {"bri", 224}, {"ct", 400}}, "ct", 400, zelvaneWarmthFromCt(400, 153, 500)},
        {"white lamp without a range", {.id = "2", .name = "Plat", .color = false, .ct = true, .minCt = 300, .maxCt = 300},
         Json{{"on", true}, {"bri", 224}, {"ct", 366}}, "ct", 366, 55.0},
        {"neither colour nor white", {.id = "3", .name = "Simple", .color = false, .ct = false},
         Json{{"on", true}, {"bri", 224}, {"xy", xyOf(0xFFFF2626)}}, "xy", std::nullopt, 55.0},
        {"colour and white", {.id = "4", .name = "Couleur"}, Json{{"on", true}, {"bri", 224}, {"xy", xyOf(0xFFFF2626)}},
         "xy", std::nullopt, 55.0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        // Lamps pile up in the list from case to case, but the group names just the new one. Its
        // place in the wave is counted among the targets, hence the same brightness of 224 for the
        // fourth lamp as for the first.
        const LightItemPtr lamp = addLamp(c.lamp);
        ZelvaneMagicZoneController engine;
        clock->advance(1000);
        engine.start(groupOf({lamp->name}), lights, q("test"));
        ASSERT_TRUE(settle(engine));
        ASSERT_EQ(bodies(lamp->id).size(), 1);
        EXPECT_EQ(bodies(lamp->id)[0], body(c.expected));
        EXPECT_EQ(lamp->colorMode, q(c.mode));
        EXPECT_EQ(lamp->ct, c.ct);
        EXPECT_DOUBLE_EQ(lamp->warmth, c.warmth);
        // The displayed colour follows what was sent: derived from the colour temperature for a
        // white lamp, otherwise the frame's own colour.
        if (c.ct)
            EXPECT_EQ(lamp->color, zelvaneColorFromMired(*c.ct));
        else
            EXPECT_EQ(lamp->color, ArgbColor(0xFFFF2626));
        engine.stop(q("fin du cas"));
    }
}

TEST_F(MagicZoneTest, BrightnessOverrideIsClampedAndSentAtOnce)
{
    ZELVANE_REQUIRE_TEST_NETWORK();
    addLamps(1);
    struct Case {
        double percent;
        int bri;
    };
    // Percentages are held within 1 to 100 before scaling to 254. One percent is 2.54, rounded to
    // 3, and 0 gives the same; 150 counts as 100.
    const Case cases[] = {{0, 3}, {1, 3}, {50, 127}, {100, 254}, {150, 254}};
    ZelvaneMagicZoneController engine;
    // The longest period keeps the timer's next frame out of the way, so that an extra command can
    // be put down to the override.
    engine.start(groupOfAll(), lights, q("test"), {.speedSeconds = 8});
    ASSERT_TRUE(settle(engine));
    for (const Case &c : cases) {
        SCOPED_TRACE(c.percent);
        const qsizetype before = puts().size();
        // Longer than the 100 ms kept between light commands, so the pacing does not hold the new
        // frame back.
        clock->advance(150);
        engine.setBrightnessOverride(c.percent);
        ASSERT_TRUE(settle(engine));
        ASSERT_EQ(puts().size(), before + 1) << "a frame at once";
        EXPECT_EQ(Json::parse(puts().last().bodyText().toStdString())["bri"], c.bri);
        EXPECT_EQ(lights[0]->bri, c.bri);
    }
    engine.stop(q("fin"));
    // Stopping drops the override, so a later start does not inherit it.
    EXPECT_FALSE(engine.brightnessOverride());
    engine.setBrightnessOverride(40);
    EXPECT_FALSE(engine.brightnessOverride()) << "ignored while idle";
}

TEST(MagicZoneTargets, AllLightsGroupsAndMembers)
{
    LightList lights;
    for (const char *name : {"Cuisine", "Salon", "Entrée"}) {
        auto light = std::make_shared<LightItem>();
        light->name = q(name);
        lights.push_back(light);
    }
    struct Case {
        const char *name;
        std::optional<QString> id;
        QStringList members;
        // Positions in the list above: 0 Cuisine, 1 Salon, 2 Entrée.
        std::vector<int> expected;
    };
    // Identifier "0" selects all lamps whatever the name. So do certain names, compared without
    // regard to case, outer spaces or accents, even under another identifier. "Toutes les lampes"
    // is not one of them and falls back on its members. Members are found by name, unknown ones
    // are dropped, and the result follows the order of the lamps: Entrée before Cuisine still
    // gives 0, 2.
    const Case cases[] = {
        {"Salon", q("0"), {}, {0, 1, 2}},
        {"  toutes les lumières  ", std::nullopt, {}, {0, 1, 2}},
        {"TOUTES LES LUMIÈRES", q("5"), {}, {0, 1, 2}},
        {"Toutes Lumiêres", std::nullopt, {}, {0, 1, 2}},
        {"all", std::nullopt, {}, {0, 1, 2}},
        {"All Lights", std::nullopt, {}, {0, 1, 2}},
        {"Toutes les lampes", std::nullopt, {q("Salon")}, {1}},
        {"Pièce", q("3"), {q("Entrée"), q("Cuisine"), q("Fantôme")}, {0, 2}},
        {"Vide", q("4"), {}, {}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        auto group = std::make_shared<GroupItem>(q(c.name), false, c.members, c.id);
        LightList expected;
        for (int i : c.expected)
            expected.push_back(lights[size_t(i)]);
        EXPECT_EQ(ZelvaneMagicZoneController::targetsFor(group, lights), expected);
        ZelvaneMagicZoneController engine;
        // A start is possible exactly when the group has a target, so a group without members is
        // refused.
        EXPECT_EQ(engine.canStart(group, lights), !expected.empty());
    }
    EXPECT_TRUE(ZelvaneMagicZoneController::targetsFor(nullptr, lights).empty());
}

TEST_F(MagicZoneTest, AnAllLightsGroupAnimatesEveryLamp)
{
    ZELVANE_REQUIRE_TEST_NETWORK();
    addLamps(3);
    ZelvaneMagicZoneController engine;
    // Neither identifier nor members: the name alone, spaces included, must make the engine reach
    // all three lamps.
    auto all = std::make_shared<GroupItem>(q(" toutes les lumières "), false, QStringList{});
    engine.start(all, lights, q("test"));
    ASSERT_TRUE(settle(engine));
    EXPECT_EQ(puts().size(), 3);
    EXPECT_TRUE(engine.isRunningFor(all));
    EXPECT_FALSE(engine.isRunningFor(std::make_shared<GroupItem>(*all))) << "the same record, not an equal one";
}

TEST(MagicZoneAnswers, FirstErrorOfTheAnswer)
{
    struct Case {
        const char *body;
        std::optional<QString> error;
    };
    // An answer is expected to be an array with one object per change. Anything else, even an
    // object holding an error, yields no error. Entries are read in order past successes, numbers
    // and errors that are plain texts; an error object without a description gives the stock
    // sentence.
    const Case cases[] = {
        {"", std::nullopt},
        {"  \n", std::nullopt},
        {"not json", std::nullopt},
        {R"({"error":{"description":"x"}})", std::nullopt},
        {R"([{"success":{"/lights/1/state/bri":3}}])", std::nullopt},
        {R"([{"success":{}},{"error":{"type":201,"description":"éteinte"}}])", q("éteinte")},
        {R"([{"error":{"type":7}}])", q("Commande refusée")},
        {R"([{"error":"texte"},{"error":{"description":"deuxième"}}])", q("deuxième")},
        {R"([1,{"error":{"description":"après un nombre"}}])", q("après un nombre")},
    };
    for (const Case &c : cases)
        EXPECT_EQ(ZelvaneMagicZoneController::hueApiError(q(c.body)), c.error) << c.body;
}

// A start's period: a given period is clamped to 1..8 s and a value that is
// not a finite number is absent; without one, MAGIC ZONE runs at its own
// slider's period, whatever VOVIR ARU VID ran at before.
TEST_F(MagicZoneTest, StartPeriodIsBoundedAndFollowsItsOwnSlider)
{
    ZELVANE_REQUIRE_TEST_NETWORK();
    addLamps(1);
    const double inf = std::numeric_limits<double>::infinity();
    const double nan = std::numeric_limits<double>::quiet_NaN();
    struct Case {
        const char *what;
        // Runs the other mode first, whose 3 second period stays readable after the stop and must
        // not leak into the next start.
        bool hueOneBefore;
        ZelvaneMagicZoneStartOptions options;
        double seconds;
    };
    // One engine serves the cases in this order, and the order matters. A given period does not
    // touch the stored slider, so the later cases without one still find 4 seconds. The last but
    // one stores slider 1.0, and that is where the final case gets its 1 second.
    const Case cases[] = {
        {"zero", false, {.speedSeconds = 0.0}, 1},
        {"negative", false, {.speedSeconds = -3.0}, 1},
        {"too long", false, {.speedSeconds = 20.0}, 8},
        {"in range", false, {.speedSeconds = 2.5}, 2.5},
        {"not a number: the slider's", false, {.speedSeconds = nan}, 4},
        {"infinite: the slider's", false, {.speedSeconds = inf}, 4},
        {"after VOVIR ARU VID, no period: the slider's", true, {}, 4},
        {"after VOVIR ARU VID, a slider given", true, {.speedSlider = 1.0}, 1},
        {"a slider that is not a number keeps the stored one", true, {.speedSlider = nan}, 1},
    };
    ZelvaneMagicZoneController engine;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        // Longer than the longest period of 8 seconds, which keeps the cases well apart on the
        // clock.
        clock->advance(10000);
        if (c.hueOneBefore) {
            engine.startHueOne(groupOfAll(), lights);
            ASSERT_TRUE(settle(engine));
            EXPECT_EQ(engine.speedSeconds(), 3.0);
            engine.stop(q("fin de VOVIR ARU VID"));
            ASSERT_TRUE(settle(engine));
            EXPECT_EQ(engine.speedSeconds(), 3.0) << "kept after the stop";
        }
        clock->advance(10000);
        // Taken before the start, because settling may move the clock while the period counts from
        // the start itself.
        const int64_t startedAt = clock->monotonicMillis();
        engine.start(groupOfAll(), lights, q("test"), c.options);
        ASSERT_TRUE(settle(engine));
        EXPECT_EQ(engine.speedSeconds(), c.seconds);
        const qsizetype before = puts().size();
        const int64_t periodMs = std::llround(c.seconds * 1000);
        // Subtracts the time already used: with a period of 2500 ms and 100 ms spent on settling,
        // this moves 2399 ms and stops one short of the frame.
        clock->advance(startedAt + periodMs - 1 - clock->monotonicMillis());
        // Gives a timer that fires too early the chance to send its frame before the count is
        // checked.
        processPendingEvents();
        EXPECT_EQ(puts().size(), before) << "no frame before the period";
        clock->advance(1);
        ASSERT_TRUE(settle(engine));
        ASSERT_EQ(puts().size(), before + 1);
        EXPECT_EQ(puts().last().monotonicMs, startedAt + periodMs);
        engine.stop(q("fin du cas"));
        ASSERT_TRUE(settle(engine));
    }
    engine.setSpeedFromSlider(nan);
    engine.setSpeedFromSlider(inf);
    EXPECT_EQ(engine.speedSlider(), 1.0) << "not a number: ignored";
    engine.setSpeedFromSlider(0.5);
    EXPECT_EQ(engine.speedSeconds(), 5.0);
}

TEST(MagicZoneSettings, SlidersLabelsAndTheQuietConfiguration)
{
    struct Slider {
        double value;
        int seconds;
    };
    // The values fit 8 - 7 * slider, rounded: 4/7 gives 4, and 0.5 gives 4.5, hence 5. Sliders
    // beyond either end count as that end.
    const Slider sliders[] = {{0, 8}, {4.0 / 7.0, 4}, {0.5, 5}, {5.0 / 7.0, 3}, {1, 1}, {-1, 8}, {2, 1}};
    for (const Slider &s : sliders)
        EXPECT_EQ(zelvaneMagicSecondsFromSlider(s.value), s.seconds) << s.value;

    EXPECT_EQ(zelvaneMagicZoneModeLabel(ZelvaneMagicZoneMode::randomColors), q("MAGIC ZONE"));
    EXPECT_EQ(zelvaneMagicZoneModeLabel(ZelvaneMagicZoneMode::hueOne), q("VOVIR ARU VID"));
    EXPECT_EQ(zelvaneMagicZoneModeLabel(ZelvaneMagicZoneMode::multiHueOne), q("ZADAZ AZIVA DIV"));
    // The text form is the name of the enumeration's value, unlike the label shown for the same
    // mode.
    EXPECT_EQ(zelvaneMagicZoneModeText(ZelvaneMagicZoneMode::hueOne), q("ZelvaneMagicZoneMode.hueOne"));

    ZelvaneMagicZoneController engine;
    QSignalSpy changed(&engine, &ZelvaneMagicZoneController::changed);
    EXPECT_EQ(engine.hueOneDisplayColor(), ArgbColor(0xFF1FAEFF)) << "0.56: 201.6 degrees";
    // Both values are brought into 0 to 1, so 1.5 becomes 1 and -0.5 becomes 0, which is the
    // slowest period of 8 seconds.
    engine.configureHueOne(1.5, -0.5);
    EXPECT_EQ(engine.hueOneColor(), 1.0);
    EXPECT_EQ(engine.hueOneDisplayColor(), ArgbColor(0xFFFF1F1F)) << "a full turn is red again";
    EXPECT_EQ(engine.hueOneSpeed(), 0.0);
    EXPECT_EQ(engine.hueOneSpeedSeconds(), 8.0);
    engine.configureHueOne(std::nullopt, 1.0);
    EXPECT_EQ(engine.hueOneColor(), 1.0) << "an absent value is left as it is";
    EXPECT_EQ(engine.hueOneSpeedSeconds(), 1.0);
    EXPECT_EQ(changed.count(), 0) << "the quiet configuration tells nobody";
    engine.setHueOneSpeedFromSlider(5.0);
    EXPECT_EQ(engine.hueOneSpeed(), 1.0);
    engine.setHueOneColorFromSlider(-2);
    EXPECT_EQ(engine.hueOneColor(), 0.0);
    // This slider is stored unbounded, unlike the two before it; the limit is applied when the
    // period is computed, and 3.0 gives 1 second.
    engine.setSpeedFromSlider(3.0);
    EXPECT_EQ(engine.speedSlider(), 3.0) << "kept as given";
    EXPECT_EQ(engine.speedSeconds(), 1.0);
    // One signal from each of the three setters above, none from the two configurations.
    EXPECT_EQ(changed.count(), 3);
}

TEST_F(MagicZoneTest, SpeedSlidersRestartTheRunningTimer)
{
    ZELVANE_REQUIRE_TEST_NETWORK();
    addLamps(1);
    struct Case {
        const char *what;
        bool hueOne;
        std::function<void(ZelvaneMagicZoneController &)> change;
        // Counted from the change, not from the start. A slider of the running mode begins a full
        // new period: 6/7 gives 2 seconds. The other mode's slider leaves what remains, 3 of the 4
        // seconds.
        int64_t nextFrameAfterChangeMs;
    };
    const Case cases[] = {
        {"MAGIC ZONE slider", false, [](ZelvaneMagicZoneController &e) { e.setSpeedFromSlider(1.0); }, 1000},
        {"VOVIR ARU VID slider", true, [](ZelvaneMagicZoneController &e) { e.setHueOneSpeedFromSlider(6.0 / 7.0); }, 2000},
        {"the other mode's slider leaves the timer", false,
         [](ZelvaneMagicZoneController &e) { e.setHueOneSpeedFromSlider(1.0); }, 3000},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        ZelvaneMagicZoneController engine;
        // Four seconds for MAGIC ZONE. Both modes thus begin with a period longer than the one set
        // later, and the shortened wait is visible.
        engine.setSpeedFromSlider(4.0 / 7.0);
        engine.configureHueOne(std::nullopt, 0.0); // VOVIR ARU VID at 8 s
        clock->advance(10000);
        const int64_t t0 = clock->monotonicMillis();
        if (c.hueOne)
            engine.startHueOne(groupOfAll(), lights);
        else
            engine.start(groupOfAll(), lights, q("test"));
        ASSERT_TRUE(settle(engine));
        clock->advance(1000);
        processPendingEvents();
        c.change(engine);
        const qsizetype before = puts().size();
        // Assumes that the change falls at t0 + 1000, so settling the first frame must not have
        // moved the clock. That is why a single lamp is used, with the pacing of the previous case
        // long past.
        const int64_t due = t0 + 1000 + c.nextFrameAfterChangeMs;
        clock->advance(due - 1 - clock->monotonicMillis());
        processPendingEvents();
        EXPECT_EQ(puts().size(), before);
        clock->advance(1);
        ASSERT_TRUE(settle(engine));
        ASSERT_EQ(puts().size(), before + 1);
        EXPECT_EQ(puts().last().monotonicMs, due);
        engine.stop(q("fin du cas"));
    }
}

} // namespace
