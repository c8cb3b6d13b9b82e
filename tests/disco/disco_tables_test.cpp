// The disco's pure rules as tables: the beat period and on-time, the
// colours, the burst choice, the PUT body per lamp kind, the restore body
// and the mode labels.
#include "base/random.h"
#include "disco/disco_operations.h"
#include "disco/disco_state_session.h"
#include "disco/rest_disco_engine.h"
#include "link/color_conversions.h"
#include "support/record_printers.h"
#include "support/zelvane_test.h"

#include <cmath>
#include <limits>
#include <random>

namespace {

QString q(const char *text) { return QString::fromUtf8(text); }

// Gives repeatable draws for a fixed seed. The generator's sequence is set by the C++ standard but
// the distributions' results are not, so tests should check properties of the draws and not exact
// values.
class SeededRandom : public RandomSource {
public:
    explicit SeededRandom(uint32_t seed) : m_gen(seed) {}
    int64_t bounded(int64_t bound) override
    {
        // The bound is exclusive while the distribution includes both ends, hence bound - 1. A
        // bound of 0 or less returns 0, because a distribution whose upper end lies below its
        // lower end is undefined.
        return bound <= 0 ? 0 : std::uniform_int_distribution<int64_t>(0, bound - 1)(m_gen);
    }
    double unit() override { return std::uniform_real_distribution<double>(0, 1)(m_gen); }

private:
    std::mt19937 m_gen;
};

using DiscoTablesTest = ZelvaneTest;

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kInf = std::numeric_limits<double>::infinity();

// The expected periods follow 60000 / (bpm x speed), rounded: 90 BPM gives 666.7, so 667 ms. Chill
// lasts four times as long, 2000 ms at 120 BPM.
TEST_F(DiscoTablesTest, BeatPeriodFollowsTempoAndSpeedWithinItsBounds)
{
    struct Case {
        const char *mode;
        double bpm;
        double speed;
        int periodMs;
    };
    // The fast and slow rows pin the limits: 360 BPM at speed 5 would give 33 ms and is held at
    // 240, while 20 BPM at half speed would give 6000 ms and is held at 1500. Chill has its own
    // range, 1200 to 6000 ms. A tempo that is not finite counts as 120 and such a speed as 1, so
    // the last row gives the same 2000 ms as chill at 120.
    const Case cases[] = {
        {"classic", 120, 1, 500},   {"classic", 360, 5, 240},  {"classic", 40, 1, 1500},
        {"strobe", 20, 0.5, 1500},  {"chill", 120, 1, 2000},   {"chill", 360, 5, 1200},
        {"chill", 40, 1, 6000},     {"classic", 90, 1, 667},   {"classic", kNaN, 1, 500},
        {"classic", 120, kInf, 500}, {"chill", -kInf, kNaN, 2000},
    };
    for (const Case &c : cases) {
        RestDiscoSettings settings;
        settings.mode = q(c.mode);
        settings.bpm = c.bpm;
        settings.speed = c.speed;
        EXPECT_EQ(settings.periodMs(), c.periodMs) << c.mode << " " << c.bpm << " bpm x" << c.speed;
    }
    RestDiscoSettings pulses;
    // The count is held between 1 and 3, so zero or a negative number still flashes once and 9
    // flashes three times.
    for (const auto &[flashes, count] : {std::pair{0, 1}, {-4, 1}, {2, 2}, {3, 3}, {9, 3}}) {
        pulses.flashes = flashes;
        EXPECT_EQ(pulses.pulseCount(), count) << flashes;
    }
    pulses.mode = q("chill");
    pulses.flashes = 3;
    EXPECT_EQ(pulses.pulseCount(), 1) << "the chill mode never repeats a flash";
}

TEST_F(DiscoTablesTest, ColoursFollowTheModePalettes)
{
    struct Case {
        const char *mode;
        int beat;
        int light;
        int rgb;
    };
    // Storm is white on beats 3, 7 and 11, the last of each group of four, and blue on the others
    // shown. The modes without a palette here turn a colour wheel by 137.508 degrees per beat and
    // 67 per light, starting at 35. Beat 0, light 0 gives H = 35: red is full, green is 35 / 60 x
    // 255 = 149 (0x95) and blue is 0, hence 0xFF9500. An unknown mode lands on the same colour.
    const Case cases[] = {
        {"strobe", 0, 0, 0xFFFFFF},  {"strobe", 5, 3, 0xFFFFFF},  {"storm", 3, 0, 0xFFFFFF},
        {"storm", 7, 2, 0xFFFFFF},   {"storm", 11, 1, 0xFFFFFF},  {"storm", 0, 0, 0x001A66},
        {"storm", 4, 2, 0x001A66},   {"storm", 5, 0, 0x003BC4},   {"chill", 1, 2, 0xFFF3B0},
        {"fire", 2, 3, 0xFF8A00},    {"police", 1, 0, 0x004CFF},  {"police", 1, 1, 0xFF0000},
        {"classic", 0, 1, 0xFF1493}, {"classic", 3, 2, 0xFF1493}, {"party", 4, 1, 0xFF4B00},
        {"flash", 0, 0, 0xFF9500},   {"random", 0, 0, 0xFF9500},  {"unknown", 0, 0, 0xFF9500},
        // H = 137.508 + 35 = 172.508: sector 2, (0, 1, 0.875).
        {"flash", 1, 0, 0x00FFDF},
        // H = 2 x 67 + 35 = 169: sector 2, (0, 1, 0.8167).
        {"flash", 0, 2, 0x00FFD0},
    };
    for (const Case &c : cases)
        EXPECT_EQ(MacDiscoEngine::color(q(c.mode), c.beat, c.light), c.rgb)
            << c.mode << " beat " << c.beat << " light " << c.light;
}

// A selector remembers its previous set between calls, so one selector has to serve the whole
// series of draws.
TEST_F(DiscoTablesTest, BurstChoiceNeverRepeatsItsSetWhenAnotherIsPossible)
{
    zelvaneInstallRandom(std::make_unique<SeededRandom>(7));
    const QStringList ids{q("1"), q("2"), q("3"), q("4")};
    DiscoBurstTargetSelector selector;
    QSet<QString> last;
    QSet<QSet<QString>> seen;
    for (int draw = 0; draw < 100; ++draw) {
        // Half of four lamps is two, which leaves six possible pairs, so another set can always be
        // found.
        const QSet<QString> chosen = selector.choose(ids, 0.5);
        ASSERT_EQ(chosen.size(), 2);
        // The first draw passes trivially, since last is still empty; from the second on, this
        // compares neighbouring draws.
        EXPECT_NE(chosen, last) << "draw " << draw;
        last = chosen;
        seen.insert(chosen);
    }
    // Merely swapping between two pairs would satisfy the check on neighbours, so at least three
    // different pairs are required.
    EXPECT_GT(seen.size(), 2) << "the pairs vary";

    struct Case {
        double share;
        int size;
    };
    // NaN and infinity count as the full share and a negative share as none. A share of 0.3 of
    // four lamps is 1.2, and two are chosen.
    for (const Case c : {Case{1.0, 4}, {0.0, 0}, {kNaN, 4}, {kInf, 4}, {-2.0, 0}, {0.3, 2}}) {
        DiscoBurstTargetSelector fresh;
        // Lamp "2" is listed twice on purpose: the full share must still give four lamps, not
        // five.
        EXPECT_EQ(fresh.choose(ids + QStringList{q("2")}, c.share).size(), c.size) << c.share;
    }
    // With every lamp chosen there is only one possible set. The second call must return it again,
    // neither giving an empty set nor searching on for a different one.
    DiscoBurstTargetSelector all;
    EXPECT_EQ(all.choose(ids, 1.0), QSet<QString>(ids.begin(), ids.end()));
    EXPECT_EQ(all.choose(ids, 1.0), QSet<QString>(ids.begin(), ids.end())) << "the only possible set comes again";
}

TEST_F(DiscoTablesTest, BeatBodyPerLampKind)
{
    // Builds a lamp from its capabilities alone. An empty bri stands for a lamp that reports no
    // brightness, which without colour or ct support makes it on/off only.
    auto lamp = [](bool color, bool ct, std::optional<int> bri) {
        LightItem light;
        light.id = q("1");
        light.supportsColor = color;
        light.supportsCt = ct;
        light.bri = bri;
        light.minCt = 153;
        light.maxCt = 454;
        return light;
    };
    const ArgbColor pink(0xFFFF1493);
    const auto pinkXy = zelvaneXyFromColor(pink);
    // Frame brightness is a percentage of the lamp's 254 steps: 50 becomes 127, and the 150 of the
    // soft frame is capped at 254. The transition time is passed on unchanged.
    const RestDiscoFrame on{.on = true, .brightness = 50, .color = 0xFF1493, .transitionTime = 0};
    const RestDiscoFrame off{.on = false, .brightness = 0, .color = 0xFF1493, .transitionTime = 0};
    const RestDiscoFrame soft{.on = true, .brightness = 150, .color = 0xFF1493, .transitionTime = 8};
    struct Case {
        const char *why;
        LightItem light;
        RestDiscoFrame frame;
        bool strobe;
        HueJson body;
    };
    // The body carries only what the lamp understands. On/off lamps get "on" alone, without a
    // transition time. A lamp with both colour and ct gets xy, not ct. Colour support is enough
    // for bri to be sent, even when the lamp has reported none. Switching off leaves out
    // brightness and colour. In strobe, a ct lamp takes its own minimum, 153 here, whatever the
    // frame's colour.
    const Case cases[] = {
        {"on/off only", lamp(false, false, std::nullopt), on, false, HueJson{{"on", true}}},
        {"on/off only, off", lamp(false, false, std::nullopt), off, false, HueJson{{"on", false}}},
        {"dimmable", lamp(false, false, 10), on, false, HueJson{{"on", true}, {"transitiontime", 0}, {"bri", 127}}},
        {"colour", lamp(true, true, 10), on, false,
         HueJson{{"on", true}, {"transitiontime", 0}, {"bri", 127}, {"xy", {pinkXy[0], pinkXy[1]}}}},
        {"colour, off", lamp(true, true, 10), off, false, HueJson{{"on", false}, {"transitiontime", 0}}},
        {"colour, chill transition, brightness clamped", lamp(true, false, std::nullopt), soft, false,
         HueJson{{"on", true}, {"transitiontime", 8}, {"bri", 254}, {"xy", {pinkXy[0], pinkXy[1]}}}},
        {"white ambiance", lamp(false, true, 10), on, false,
         HueJson{{"on", true}, {"transitiontime", 0}, {"bri", 127}, {"ct", zelvaneCtFromColor(pink, 153, 454)}}},
        {"white ambiance in strobe: its coldest white", lamp(false, true, 10), on, true,
         HueJson{{"on", true}, {"transitiontime", 0}, {"bri", 127}, {"ct", 153}}},
    };
    for (const Case &c : cases) {
        const HueJson body = discoBeatBody(c.light, c.frame, pink, c.strobe);
        EXPECT_EQ(hueJsonText(body), hueJsonText(c.body)) << c.why;
    }
}

TEST_F(DiscoTablesTest, ColourPowerScalesSaturation)
{
    struct Case {
        int rgb;
        double power;
        uint32_t argb;
    };
    // Power 0 removes all saturation but keeps the brightness; both colours tried have a channel
    // at FF, so both become white. Pure red at power 3 stays pure red, and a power that is NaN
    // acts as 1. The result is opaque in each case.
    const Case cases[] = {
        {0xFF1493, 1, 0xFFFF1493},   {0xFF1493, 0, 0xFFFFFFFF}, {0x004CFF, 0, 0xFFFFFFFF},
        {0xFF0000, 3, 0xFFFF0000}, {0xFF0000, kNaN, 0xFFFF0000},
    };
    for (const Case &c : cases)
        EXPECT_EQ(discoPoweredColor(c.rgb, c.power), ArgbColor(c.argb)) << std::hex << c.rgb << " x" << c.power;
}

TEST_F(DiscoTablesTest, RememberedStateAndWhatTheRestoreSends)
{
    // Each row follows one light through both steps: the state as the bridge reports it, what is
    // remembered of it before the show, and what is sent afterwards.
    struct Case {
        const char *why;
        const char *state;
        const char *remembered;
        const char *sent;
    };
    // The colour mode decides which colour fields survive. The xy light loses hue, sat and ct, so
    // the restore cannot send colours that contradict one another. The effect "prism" is dropped,
    // while "none" and "colorloop" are kept. A plug without bri gets no transition time either.
    // For a light that was off, brightness and colour are remembered but not sent.
    const Case cases[] = {
        {"xy light", R"({"on":true,"bri":200,"hue":1,"sat":2,"xy":[0.3,0.4],"ct":300,"colormode":"xy","effect":"none"})",
         R"({"on":true,"bri":200,"xy":[0.3,0.4],"effect":"none","transitiontime":0})",
         R"({"on":true,"bri":200,"xy":[0.3,0.4],"effect":"none","transitiontime":0})"},
        {"hs light", R"({"on":true,"bri":10,"hue":100,"sat":20,"colormode":"hs","effect":"colorloop"})",
         R"({"on":true,"bri":10,"hue":100,"sat":20,"effect":"colorloop","transitiontime":0})",
         R"({"on":true,"bri":10,"hue":100,"sat":20,"effect":"colorloop","transitiontime":0})"},
        {"ct light, unknown effect", R"({"on":true,"bri":10,"ct":366,"colormode":"ct","effect":"prism"})",
         R"({"on":true,"bri":10,"ct":366,"transitiontime":0})", R"({"on":true,"bri":10,"ct":366,"transitiontime":0})"},
        {"plug without bri", R"({"on":true})", R"({"on":true})", R"({"on":true})"},
        {"a light that was off goes back off only", R"({"on":false,"bri":50,"xy":[0.1,0.2],"colormode":"xy","effect":"none"})",
         R"({"on":false,"bri":50,"xy":[0.1,0.2],"effect":"none","transitiontime":0})",
         R"({"on":false,"transitiontime":0})"},
        {"off plug", R"({"on":false})", R"({"on":false})", R"({"on":false})"},
    };
    for (const Case &c : cases) {
        // The decoder's result is dereferenced at once, so each state in the table must be
        // readable JSON.
        const HueJson remembered = discoRememberedState(*hueDecodeJson(q(c.state)));
        EXPECT_EQ(hueJsonText(remembered), q(c.remembered)) << c.why;
        EXPECT_EQ(hueJsonText(discoRestoreBody(remembered)), q(c.sent)) << c.why;
    }
    // Without a boolean "on" there is no telling whether the lamp should end up lit, so a missing
    // or textual value throws instead of being given a default.
    EXPECT_THROW(discoRememberedState(*hueDecodeJson(q(R"({"bri":10})"))), HueFormatError);
    EXPECT_THROW(discoRememberedState(*hueDecodeJson(q(R"({"on":"yes"})"))), HueFormatError);
}

// A mode that is not in the list, such as "autre", is labelled "Party".
TEST_F(DiscoTablesTest, ModeLabels)
{
    const std::pair<const char *, const char *> cases[] = {
        {"classic", "Classique"}, {"chill", "Chill Zen"}, {"strobe", "Strobe"}, {"flash", "Flash"},
        {"random", "Surprise"},   {"fire", "Cheminee"},   {"storm", "Orage"},   {"police", "Police"},
        {"party", "Party"},       {"autre", "Party"},
    };
    for (const auto &[mode, label] : cases)
        EXPECT_EQ(discoModeLabel(q(mode)), q(label));
}

} // namespace
