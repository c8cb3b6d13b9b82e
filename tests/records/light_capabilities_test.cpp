/*
 * Checks how a light's JSON record becomes a set of capabilities, a model and lumen rating, a
 * temperature range and a colour to display. Each test walks a table of small JSON texts, parses
 * them with json() and passes the result to the functions under test, printing the text when a row
 * fails. Many rows hold two sources that disagree, which pins down the order in which the sources
 * are consulted. Others hold a value of the wrong type, which must count as absent instead of
 * raising an error. The tests share no state and can run in any order.
 */
#include "link/light_capabilities.h"
#include "link/color_conversions.h"
#include "support/record_printers.h"

#include <gtest/gtest.h>

namespace {

HueJson json(const char *text) { return HueJson::parse(text); }

TEST(LightCapabilities, ColourTemperatureSupport)
{
    // The control entry must be an object: a bare 153 under "ct" is not enough. Without state or
    // capabilities, the type or the model id can decide. The last two rows expect false, not an
    // exception, for a numeric type and for an array as the whole record.
    const std::pair<const char *, bool> cases[] = {
        {R"({"state":{"ct":366}})", true},
        {R"({"state":{"ct":"366"}})", false}, // numeric text is not a number
        {R"({"capabilities":{"control":{"ct":{"min":153,"max":454}}}})", true},
        {R"({"capabilities":{"control":{"ct":153}}})", false},
        {R"({"type":"Color Temperature light"})", true},
        {R"({"type":"White ambiance"})", true},
        {R"({"modelid":"LTW001"})", true},
        {R"({"modelid":"LCT015"})", true},
        {R"({"type":"Dimmable light","modelid":"LWB010"})", false},
        {R"({"type":42})", false},
        {R"([])", false},
    };
    for (const auto &[light, expected] : cases)
        EXPECT_EQ(zelvaneSupportsCt(json(light)), expected) << light;
}

TEST(LightCapabilities, ColourSupport)
{
    // A type that is present settles the matter even against a colour model, so the model id
    // counts only in rows without a type. "Color light" passes and "Color light plus" does not, so
    // a matching prefix is not enough.
    const std::pair<const char *, bool> cases[] = {
        {R"({"capabilities":{"control":{"colorgamut":[[0.68,0.3],[0.17,0.7],[0.15,0.06]]}}})", true},
        {R"({"capabilities":{"control":{"colorgamuttype":null}}})", true}, // any value counts
        {R"({"state":{"xy":[0.3,0.3]},"type":"Dimmable light"})", true}, // state before type
        {R"({"state":{"hue":100,"sat":100}})", true},
        {R"({"state":{"hue":100,"sat":"100"}})", false},
        {R"({"type":"Color temperature light","modelid":"LCT001"})", false}, // type before model
        {R"({"type":"White ambiance","modelid":"LLC010"})", false},
        {R"({"type":"Dimmable light","modelid":"LCT001"})", false},
        {R"({"type":"Extended color light"})", true},
        {R"({"type":"Color light"})", true},
        {R"({"type":"Color light plus"})", false},
        {R"({"modelid":"LLC020"})", true},
        {R"({"modelid":"LCT007"})", true},
        {R"({"type":"On/Off plug-in unit","modelid":"LOM001"})", false},
    };
    for (const auto &[light, expected] : cases)
        EXPECT_EQ(zelvaneSupportsXy(json(light)), expected) << light;
}

TEST(LightCapabilities, IdentityAndRange)
{
    // An empty optional means that the function must report no value, which is different from 0 or
    // an empty string.
    struct Case {
        const char *light;
        std::optional<int> lumens;
        std::optional<QString> model;
        int minCt, maxCt;
        std::optional<int> ct;
    };
    // The 806 lumens come from maker and model together: the IKEA row has the model LWA001 but
    // gets nothing. A stated maxlumen goes first, yet 800.5 is no whole number and falls back to
    // 806, and 0 is refused. Fractional temperatures are rounded, 454.4 to 454 and 366.5 to 367,
    // while text or null leaves the defaults 153 and 500.
    const Case cases[] = {
        {R"({"capabilities":{"control":{"maxlumen":800}},"modelid":"XYZ"})", 800, "XYZ", 153, 500, {}},
        {R"({"manufacturername":" Signify Netherlands B.V. ","modelid":" lca001 "})", 806, "lca001", 153, 500, {}},
        {R"({"manufacturername":"Philips","modelid":"LTA001"})", 806, "LTA001", 153, 500, {}},
        {R"({"manufacturername":"IKEA","modelid":"LWA001"})", {}, "LWA001", 153, 500, {}},
        {R"({"manufacturername":"Philips","modelid":"LCT015"})", {}, "LCT015", 153, 500, {}},
        {R"({"capabilities":{"control":{"maxlumen":800.5}},"manufacturername":"Philips","modelid":"LWA001"})", 806,
         "LWA001", 153, 500, {}},
        {R"({"capabilities":{"control":{"maxlumen":0,"ct":{"min":152.5,"max":454.4}}},"modelid":"  "})", {}, {}, 153,
         454, {}},
        {R"({"capabilities":{"control":{"ct":{"min":"153","max":null}}},"state":{"ct":366.5}})", {}, {}, 153, 500, 367},
        {R"({"modelid":12,"state":{"ct":"300"}})", {}, {}, 153, 500, {}},
    };
    for (const Case &c : cases) {
        const HueJson light = json(c.light);
        EXPECT_EQ(zelvaneLightNominalLumens(light), c.lumens) << c.light;
        EXPECT_EQ(zelvaneLightModelId(light), c.model) << c.light;
        EXPECT_EQ(zelvaneMinCt(light), c.minCt) << c.light;
        EXPECT_EQ(zelvaneMaxCt(light), c.maxCt) << c.light;
        EXPECT_EQ(zelvaneCtFromHueLight(light), c.ct) << c.light;
    }
    // An empty control object still counts as present; an array in its place gives a null pointer,
    // so callers must check before use.
    EXPECT_EQ(zelvaneControlCapabilities(json(R"({"capabilities":{"control":[]}})")), nullptr);
    EXPECT_NE(zelvaneControlCapabilities(json(R"({"capabilities":{"control":{}}})")), nullptr);
}

TEST(LightCapabilities, DisplayColour)
{
    // The xy and temperature references come from the conversion functions themselves, so the
    // table checks which source is chosen and how it is dimmed. The green is a literal: hue 21845
    // is a third of 65535, or 120 degrees.
    const ArgbColor xyRed = zelvaneColorFromXy(0.7, 0.3, 1.0);
    const ArgbColor warmWhite = zelvaneColorFromMired(500);
    const ArgbColor hsGreen = ArgbColor(0xFF00FF00);
    struct Case {
        const char *light;
        ArgbColor expected;
    };
    // Brightness is divided by 254, so 127 gives 0.5. For hue and saturation, bri 1 is raised to
    // 25 %: 0.25 * 255 = 63.75, hence 0x40. Hue 65535 closes the circle back to red, and sat 127
    // leaves the other channels at half, 0x80.
    const Case cases[] = {
        // The colour mode orders the candidates.
        {R"({"state":{"colormode":"ct","ct":500,"xy":[0.7,0.3]}})", warmWhite},
        {R"({"state":{"colormode":"xy","ct":500,"xy":[0.7,0.3]}})", xyRed},
        {R"({"state":{"colormode":" HS ","hue":21845,"sat":254,"xy":[0.7,0.3]}})", hsGreen},
        {R"({"state":{"ct":500,"hue":21845,"sat":254}})", hsGreen}, // no mode: xy, hs, ct
        {R"({"state":{"colormode":"ct","xy":[0.7,0.3]}})", xyRed},   // missing candidate: next one
        // Brightness: the xy colour is dimmed (never below 1 %), hs value not below 25 %.
        {R"({"state":{"colormode":"xy","xy":[0.3227,0.329],"bri":127}})", zelvaneColorFromXy(0.3227, 0.329, 0.5)},
        {R"({"state":{"xy":[0.3227,0.329],"bri":0}})", zelvaneColorFromXy(0.3227, 0.329, 0.01)},
        {R"({"state":{"xy":[0.3227,0.329],"bri":"127"}})", kArgbWhite},
        {R"({"state":{"hue":0,"sat":254,"bri":1}})", ArgbColor(0xFF400000)},
        {R"({"state":{"hue":65535,"sat":127,"bri":254}})", ArgbColor(0xFFFF8080)},
        {R"({"state":{"xy":[0.3]}})", ArgbColor(0xFFFFDFA3)}, // too short: no colour
        // Without a usable state: by type.
        {R"({"type":"Dimmable light"})", kArgbWhite},
        {R"({"type":"On/Off plug-in unit"})", ArgbColor(0xFFFFDFA3)},
        {R"({"state":[],"type":"Dimmable light"})", kArgbWhite},
    };
    for (const Case &c : cases)
        EXPECT_EQ(zelvaneColorFromHueLight(json(c.light)), c.expected) << c.light;
}

} // namespace
