// ZADAZ AZIVA DIV: disjoint zones, each stepping at its own period on the
// monotonic clock, and zone updates that keep the counters of kept zones.
#include "magic_zone_support.h"

#include <limits>

namespace {

using Zone = ZelvaneMultiMagicOneZone;

// Order and repeats are kept, so a test can name the same lamp twice on purpose, as the "1", "1",
// "2" case below needs.
QStringList names(std::initializer_list<const char *> list)
{
    QStringList out;
    for (const char *name : list)
        out << q(name);
    return out;
}

TEST(MagicZoneZones, DisjointRule)
{
    const double nan = std::numeric_limits<double>::quiet_NaN();
    struct Case {
        const char *what;
        std::vector<Zone> zones;
        std::vector<Zone> expected;
    };
    // Zone values are positional: name, lamp names, colour position, period in seconds, brightness
    // percent. The clamping row pins the bounds at 0..1, 1..8 and 1..100, with NaN landing on the
    // lower one. A NaN left in a result would fail the comparison by itself, since NaN equals
    // nothing.
    const Case cases[] = {
        {"a shared lamp belongs to the earlier zone",
         {{q("a"), names({"1", "2"}), 0.1, 2, 50}, {q("b"), names({"2", "3"}), 0.2, 3, 60}},
         {{q("a"), names({"1", "2"}), 0.1, 2, 50}, {q("b"), names({"3"}), 0.2, 3, 60}}},
        {"a zone whose lamps were all claimed disappears",
         {{q("a"), names({"1", "2"}), 0.1, 2, 50}, {q("b"), names({"2", "1"}), 0.2, 3, 60},
          {q("c"), names({"4"}), 0.3, 4, 70}},
         {{q("a"), names({"1", "2"}), 0.1, 2, 50}, {q("c"), names({"4"}), 0.3, 4, 70}}},
        {"a name repeated in one zone counts once",
         {{q("a"), names({"1", "1", "2"}), 0.5, 5, 5}},
         {{q("a"), names({"1", "2"}), 0.5, 5, 5}}},
        {"an empty zone disappears", {{q("a"), {}, 0.5, 5, 5}}, {}},
        {"values are clamped",
         {{q("a"), names({"1"}), -1, 0, 0}, {q("b"), names({"2"}), 2, 20, 300}, {q("c"), names({"3"}), nan, nan, nan}},
         {{q("a"), names({"1"}), 0, 1, 1}, {q("b"), names({"2"}), 1, 8, 100}, {q("c"), names({"3"}), 0, 1, 1}}},
        {"nothing", {}, {}},
    };
    // Whole vectors are compared, so the order of the zones and of the lamps inside a zone counts
    // as much as the values.
    for (const Case &c : cases)
        EXPECT_EQ(zelvaneDisjointMagicZones(c.zones), c.expected) << c.what;
}

TEST_F(MagicZoneTest, NoZoneLeftLeavesTheEngineStopped)
{
    addLamps(0);
    ZelvaneMagicZoneController engine;
    QSignalSpy changed(&engine, &ZelvaneMagicZoneController::changed);
    // The zone lists no lamp, so the disjoint rule leaves nothing to run. Such a start has to stay
    // invisible: no `changed` signal and no stored zone.
    engine.startMultiHueOne(lights, {{q("a"), {}, 0.5, 2, 50}});
    EXPECT_FALSE(engine.isRunning());
    EXPECT_EQ(changed.count(), 0);
    EXPECT_TRUE(engine.multiZones().empty());
}

class MultiZonesTest : public MagicZoneTest {
protected:
    // A failed ASSERT in here returns from this helper alone; the test that called it goes on.
    void startTwoZones(ZelvaneMagicZoneController &engine)
    {
        addLamps(3);
        // A: lamp 1 every 2 s; B: lamps 2 and 3 every 8 s (lamp 1 again: already A's).
        engine.startMultiHueOne(lights, {{q("A"), names({"Lampe 1"}), 0.0, 2, 50},
                                         {q("B"), names({"Lampe 1", "Lampe 2", "Lampe 3"}), 0.5, 8, 100}});
        ASSERT_TRUE(settle(engine));
    }
    // Moves the clock from tick to tick (every 250 ms from `origin`, when the
    // run started) up to `ms`, letting each tick's frame run.
    void runUntil(ZelvaneMagicZoneController &engine, int64_t origin, int64_t ms)
    {
        for (;;) {
            // Read again on each pass, because settling a frame can move the clock: the pacing of
            // zone B's two lamps does so.
            const int64_t now = clock->monotonicMillis();
            // The first tick strictly after `now`. With origin 0 and now 200, (200 / 250 + 1) *
            // 250 = 250; with now 250 it is 500, so the loop cannot stand still.
            const int64_t next = origin + ((now - origin) / 250 + 1) * 250;
            if (next > ms)
                return;
            // Time has to move before the events are processed, otherwise the tick is not yet due.
            clock->advance(next - now);
            processPendingEvents();
            ASSERT_TRUE(settle(engine));
        }
    }
    // Send times come from the bridge's log, so clearLog() also empties what this returns.
    QList<qint64> times(const QString &id) const
    {
        QList<qint64> out;
        for (const FakeRequest &request : bridge->requests("PUT", statePath(id)))
            out << request.monotonicMs;
        return out;
    }
};

TEST_F(MultiZonesTest, EachZoneStepsAtItsOwnPeriod)
{
    ZELVANE_REQUIRE_TEST_NETWORK();
    ZelvaneMagicZoneController engine;
    startTwoZones(engine);
    EXPECT_TRUE(engine.isMultiHueOneRunning());
    EXPECT_EQ(engine.group()->name, q("ZADAZ AZIVA DIV"));
    EXPECT_EQ(engine.group()->lightNames, names({"Lampe 1", "Lampe 2", "Lampe 3"}));
    EXPECT_FALSE(engine.group()->id);
    // Both zones step at once; B's two lamps are paced 100 ms apart.
    EXPECT_EQ(times(q("1")), (QList<qint64>{0}));
    EXPECT_EQ(times(q("2")), (QList<qint64>{100}));
    EXPECT_EQ(times(q("3")), (QList<qint64>{200}));
    // Brightness 50 % of 254 gives 127, and transitiontime counts tenths of a second, so 2 s
    // becomes 20. `on` is sent with the first step; the second body, checked further down, has
    // none.
    EXPECT_EQ(bodies(q("1"))[0], body(HueJson{{"on", true}, {"bri", 127}, {"transitiontime", 20}, {"xy", xyOf(0xFFFF2626)}}));
    EXPECT_EQ(bodies(q("2"))[0], body(HueJson{{"on", true}, {"bri", 254}, {"transitiontime", 80}, {"xy", xyOf(0xFF26FFFF)}}));
    EXPECT_EQ(lights[2]->color, ArgbColor(0xFF26FFFF)) << "a zone's lamps share its colour";

    runUntil(engine, 0, 7750);
    EXPECT_EQ(times(q("1")), (QList<qint64>{0, 2000, 4000, 6000})) << "2 s after its previous step was sent";
    EXPECT_EQ(times(q("2")), (QList<qint64>{100}));
    // A stepped at 0, 2, 4 and 6 s; its fifth step is due at 8 s, just past this point.
    EXPECT_EQ(engine.zoneSteps(), (QMap<QString, int>{{q("A"), 4}, {q("B"), 1}}));
    runUntil(engine, 0, 8500);
    EXPECT_EQ(times(q("2")), (QList<qint64>{100, 8250})) << "due at 8.2 s, taken by the next tick";
    EXPECT_EQ(times(q("1")).size(), 5);
    EXPECT_EQ(bodies(q("1"))[1], body(HueJson{{"bri", 127}, {"transitiontime", 20}, {"xy", xyOf(0xFFFF5426)}}))
        << "step 1: hue 18 x sin(pi / 4) = 12.7 degrees";
}

TEST_F(MultiZonesTest, AWallClockJumpNeitherStallsNorFloodsTheZones)
{
    ZELVANE_REQUIRE_TEST_NETWORK();
    struct Case {
        const char *what;
        int64_t jumpMicros;
    };
    const Case cases[] = {{"an hour back", -3600LL * 1000000}, {"a day ahead", 86400LL * 1000000}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        // The cases share one fixture: startTwoZones() adds three lamps again, and times() would
        // otherwise include the sends of the case before.
        lights.clear();
        bridge->clearLog();
        ZelvaneMagicZoneController engine;
        clock->advance(10000);
        const int64_t t0 = clock->monotonicMillis();
        startTwoZones(engine);
        // Only the wall clock moves, and only after the start, so whatever the engine noted at its
        // first step predates the jump.
        clock->setWallMicros(clock->nowMicros() + c.jumpMicros);
        runUntil(engine, t0, t0 + 4000);
        EXPECT_EQ(times(q("1")), (QList<qint64>{t0, t0 + 2000, t0 + 4000}));
        // B's 8 s period is not over after 4 s, so a second send would mean the jump had made it
        // due.
        EXPECT_EQ(times(q("2")).size(), 1);
        engine.stop(q("fin du cas"));
        ASSERT_TRUE(settle(engine));
    }
}

TEST_F(MultiZonesTest, UpdatingTheZonesKeepsTheCountersOfKeptZones)
{
    ZELVANE_REQUIRE_TEST_NETWORK();
    ZelvaneMagicZoneController engine;
    startTwoZones(engine);
    runUntil(engine, 0, 4000);
    ASSERT_EQ(engine.zoneSteps(), (QMap<QString, int>{{q("A"), 3}, {q("B"), 1}}));
    const GroupItemPtr before = engine.group();
    bridge->clearLog();
    // 100 ms after the last tick A is not due by its own 2 s period, so a step now can only come
    // from the update.
    clock->advance(100);
    // A moves from first to second place and B is left out, which shows that a counter follows its
    // zone and not the position in the list.
    engine.updateMultiHueOneZones({{q("C"), names({"Lampe 3"}), 0.25, 4, 100}, {q("A"), names({"Lampe 1"}), 0.0, 2, 50}});
    ASSERT_TRUE(settle(engine));
    EXPECT_EQ(engine.zoneSteps(), (QMap<QString, int>{{q("A"), 4}, {q("C"), 1}}))
        << "A kept its count and stepped at once; C started at 0; B is gone";
    EXPECT_NE(engine.group(), before);
    // The new group lists the lamps in the order of the new zones, C before A.
    EXPECT_EQ(engine.group()->lightNames, names({"Lampe 3", "Lampe 1"}));
    EXPECT_EQ(puts().size(), 2) << "every zone due at once";
    EXPECT_TRUE(bodies(q("2")).isEmpty());
    EXPECT_EQ(engine.multiZones().size(), 2u);

    engine.updateMultiHueOneZones({});
    EXPECT_FALSE(engine.isRunning()) << "no zone left";
}

} // namespace
