// The colour theme's pure rules: colours and their integer form, the derived
// colours, the target cycle, the speed table and the presets' stored form.
#include "pimp/pimp_colors.h"
#include "pimp/pimp_presets.h"
#include "store/preferences.h"
#include "support/zelvane_test.h"

#include <gtest/gtest.h>
#include <limits>

namespace {

using Json = nlohmann::ordered_json;

// Checks the theme's colour conversions, shared state and stored presets against literal expected
// values. Several tests run a local table of rows, with SCOPED_TRACE naming the row so that a
// failure points at it while the remaining rows still run. The tests that change the shared theme
// or the preferences use this fixture, built on ZelvaneTest, while the ThemeTables tests call
// their functions without one. The theme setters change state that later getters and the preset
// fallback read, so each test that depends on a particular theme sets it before reading.
class ThemeRules : public ZelvaneTest {};

TEST(ThemeTables, SpeedGivesThePeriodOfTheSlidersPositions)
{
    struct Case {
        double speed;
        double period;
        int64_t intervalMs;
    };
    // Below full speed the expected periods equal 8 - 7 * speed, in seconds, rounded to a whole
    // number with halves going up: 0.375 gives 5.375, so 5, and 0.5 gives 4.5, also 5. Full speed
    // leaves that line and drops to 0.2, while 0.99 still gives 1. Speeds outside 0 to 1 count as
    // the nearer end, and NaN counts as 0.
    const Case cases[] = {
        {0.0, 8, 8000},       {0.125, 7, 7000}, {0.25, 6, 6000},     {0.375, 5, 5000}, {0.5, 5, 5000},
        {0.625, 4, 4000},     {0.75, 3, 3000},  {0.875, 2, 2000},    {1.0, 0.2, 200},  {5.0 / 7.0, 3, 3000},
        {1.5, 0.2, 200},      {-1.0, 8, 8000},  {0.99, 1, 1000},     {std::numeric_limits<double>::quiet_NaN(), 8, 8000},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.speed);
        EXPECT_DOUBLE_EQ(pimpAnimPeriodForSpeed(c.speed), c.period);
        // The interval is taken from the computed period, not from the speed, so both steps are
        // checked as a chain: 0.2 s must come out as exactly 200 ms.
        EXPECT_EQ(pimpAnimIntervalMs(pimpAnimPeriodForSpeed(c.speed)), c.intervalMs);
    }
}

TEST(ThemeTables, TargetsCycleBothWaysAndTitleThemselves)
{
    struct Case {
        const char *from;
        int step;
        const char *to;
    };
    // Forward order is zelvane, top, down, then round again; a step of -1 walks it in reverse. A
    // name outside the cycle behaves as if it were zelvane, so "ailleurs" goes to top with 1 and
    // to down with -1.
    const Case cases[] = {
        {"zelvane", 1, "top"}, {"top", 1, "down"}, {"down", 1, "zelvane"},
        {"zelvane", -1, "down"}, {"down", -1, "top"}, {"top", -1, "zelvane"},
        {"ailleurs", 1, "top"}, {"ailleurs", -1, "down"}, {"", 1, "top"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(std::string(c.from) + " " + std::to_string(c.step));
        EXPECT_EQ(pimpTargetAfterStep(QString::fromUtf8(c.from), c.step), QString::fromUtf8(c.to));
    }
    EXPECT_EQ(pimpTargetTitle(QStringLiteral("zelvane")), QStringLiteral("PIMP ZELVANE !"));
    EXPECT_EQ(pimpTargetTitle(QStringLiteral("top")), QStringLiteral("PIMP TOP MENU"));
    EXPECT_EQ(pimpTargetTitle(QStringLiteral("down")), QStringLiteral("PIMP DOWN MENU"));
}

TEST(ThemeTables, ColoursAndTheirIntegerForm)
{
    EXPECT_EQ(colorToInt(QColor::fromRgba(0xFF00F5F5)), 0xFF00F5F5);
    // Alpha sits in the top eight bits and survives the conversion, so a half-transparent colour
    // keeps its 0x80.
    EXPECT_EQ(colorToInt(QColor::fromRgba(0x80123456)), 0x80123456);
    // 0.5 x 255 = 127.5: halves go away from zero.
    EXPECT_EQ(colorToInt(QColor::fromRgbF(0.5f, 0.0f, 1.0f, 1.0f)), 0xFF8000FF);
    EXPECT_EQ(hueColorFromStoredInt(0xFF112233).rgba(), 0xFF112233u);
    // Bits above 31 are ignored.
    EXPECT_EQ(hueColorFromStoredInt(0x7700FF1493LL).rgba(), 0x00FF1493u);
    // -1 has every bit set, so its low 32 bits read as opaque white; a negative stored value is
    // masked like the others, not refused.
    EXPECT_EQ(hueColorFromStoredInt(-1).rgba(), 0xFFFFFFFFu);
}

TEST_F(ThemeRules, StartValuesAndDerivedColours)
{
    // First start: titles in the ON colour, bars white, no rainbow.
    EXPECT_EQ(huePimpOnColor().rgba(), 0xFF00F5F5u);
    // These reads must come before the loop below, which overwrites the shared theme.
    EXPECT_EQ(huePimpOffColor().rgba(), 0xFFFF1493u);
    EXPECT_EQ(zelvaneTitleColor().rgba(), 0xFF00F5F5u);
    EXPECT_EQ(zelvaneTopMenuColor().rgba(), 0xFFFFFFFFu);
    EXPECT_EQ(zelvaneDownMenuColor().rgba(), 0xFFFFFFFFu);
    EXPECT_FALSE(huePimpRainbowColors().has_value());
    EXPECT_EQ(zelvaneDownMenuItemColor(0).rgba(), 0xFFFFFFFFu);

    struct Case {
        const char *what;
        std::function<void()> set;
        QRgb current, title, top, down, item0, item5;
    };
    const QRgb on = 0xFF010203, off = 0xFF040506, top = 0xFF070809, down = 0xFF0A0B0C, white = 0xFFFFFFFF;
    // The top bar's flag changes both the bar and the title, whereas the bottom bar's flag changes
    // the bar and its items but not the title. Turning the home target off affects only the
    // current colour. With two rainbow colours, item 0 takes the first and item 5, past the end of
    // the list, falls back to the bar's white instead of wrapping round.
    const Case cases[] = {
        {"plain", [] {}, on, on, white, white, white, white},
        {"home target off", [] { hueSetHomeTargetOn(false); }, off, on, white, white, white, white},
        {"top bar in force", [] { hueSetPimpTopMenuUsed(true); }, on, top, top, white, white, white},
        {"bottom bar in force", [] { hueSetPimpDownMenuUsed(true); }, on, on, white, down, down, down},
        {"rainbow of two", [] { hueSetPimpRainbowColors(QList<QColor>{QColor(0xFF0000), QColor(0x00FF00)}); },
         on, on, white, white, 0xFFFF0000, white},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        // Every row starts from the same state, because the setters act on shared values. The two
        // false flags take both bars out of force; the home target and the rainbow are not part of
        // the theme value and need their own resets. Without them, "home target off" would leak
        // into the next row, which expects the ON colour as current.
        hueSetPimpTheme({QColor::fromRgba(on), QColor::fromRgba(off), QColor::fromRgba(top), QColor::fromRgba(down),
                         false, false});
        hueSetHomeTargetOn(true);
        hueSetPimpRainbowColors(std::nullopt);
        c.set();
        EXPECT_EQ(zelvaneCurrentColor().rgba(), c.current);
        EXPECT_EQ(zelvaneTitleColor().rgba(), c.title);
        EXPECT_EQ(zelvaneTopMenuColor().rgba(), c.top);
        EXPECT_EQ(zelvaneDownMenuColor().rgba(), c.down);
        EXPECT_EQ(zelvaneDownMenuItemColor(0).rgba(), c.item0);
        EXPECT_EQ(zelvaneDownMenuItemColor(5).rgba(), c.item5);
    }
}

TEST_F(ThemeRules, StoredOnColourIsReadOnlyWhenItIsAnInteger)
{
    hueSetPimpOnColor(QColor::fromRgba(0xFF123456));
    // The text spells 4278190335, which is 0xFF0000FF, the same number stored as an integer
    // further down. Only the type differs, so a loader that parsed text would turn the colour blue
    // here. The load must instead leave the colour already in memory untouched.
    zelvanePrefs().setString(QStringLiteral("zelvane_pimp_on_color_v1"), QStringLiteral("4278190335"));
    hueLoadStoredPimpOnColor();
    EXPECT_EQ(huePimpOnColor().rgba(), 0xFF123456u);
    EXPECT_FALSE(hueReadPimpOnColor().has_value());

    zelvanePrefs().setInt(QStringLiteral("zelvane_pimp_on_color_v1"), 0xFF0000FF);
    hueLoadStoredPimpOnColor();
    EXPECT_EQ(huePimpOnColor().rgba(), 0xFF0000FFu);
}

TEST_F(ThemeRules, PresetElementKeepsItsKeyOrderAndTypes)
{
    const PimpPreset preset{QStringLiteral("Soirée"), QColor::fromRgba(0xFF010203), QColor::fromRgba(0x80040506),
                            QColor::fromRgba(0xFF070809), QColor::fromRgba(0xFF0A0B0C), true, false};
    const Json element = pimpPresetToMap(preset);
    // Comparing the dumped text makes key order part of the check; ordered_json keeps insertion
    // order, where plain nlohmann::json would sort the keys. Colours are written as unsigned
    // decimals with their alpha: 0x80040506 becomes 2147747078, not a negative number.
    EXPECT_EQ(element.dump(),
              R"({"name":"Soirée","onColor":4278256131,"offColor":2147747078,"topMenuColor":4278650889,)"
              R"("downMenuColor":4278848268,"topMenuUsed":true,"downMenuUsed":false})");
}

TEST_F(ThemeRules, PresetElementsFallBackFieldByField)
{
    // Each field of this theme differs from the default, flags included, so the rows can tell a
    // fallback to the defaults from a fallback to the current theme.
    hueSetPimpTheme({QColor::fromRgba(0xFF111111), QColor::fromRgba(0xFF222222), QColor::fromRgba(0xFF333333),
                     QColor::fromRgba(0xFF444444), true, true});
    struct Case {
        const char *what;
        const char *element;
        const char *name;
        QRgb on, off, top, down;
        bool topUsed, downUsed;
    };
    const QRgb dOn = 0xFF00F5F5, dOff = 0xFFFF1493, dBar = 0xFF00F5F5;
    // An object falls back to the defaults one field at a time, while a value that is not an
    // object takes the whole current theme. Colours must be JSON integers: even 4278190335.0 is
    // refused. An integer above 32 bits is accepted and masked, so 4294967551, which is 2^32 +
    // 255, becomes 0x000000FF. A name made only of spaces counts as missing, yet " Salon " keeps
    // its outer spaces.
    const Case cases[] = {
        {"complete", R"({"name":"A","onColor":4278190335,"offColor":4294901760,"topMenuColor":4278255360,)"
                     R"("downMenuColor":4294967295,"topMenuUsed":true,"downMenuUsed":true})",
         "A", 0xFF0000FF, 0xFFFF0000, 0xFF00FF00, 0xFFFFFFFF, true, true},
        {"empty object", "{}", "Mon PIMP 3", dOn, dOff, dBar, dBar, false, false},
        {"blank name", R"({"name":"   "})", "Mon PIMP 3", dOn, dOff, dBar, dBar, false, false},
        {"null name", R"({"name":null})", "Mon PIMP 3", dOn, dOff, dBar, dBar, false, false},
        {"untrimmed name kept", R"({"name":" Salon "})", " Salon ", dOn, dOff, dBar, dBar, false, false},
        {"number name", R"({"name":12})", "12", dOn, dOff, dBar, dBar, false, false},
        {"colours as text and reals", R"({"onColor":"4278190335","offColor":4278190335.0,"topMenuColor":true})",
         "Mon PIMP 3", dOn, dOff, dBar, dBar, false, false},
        {"colour above 32 bits", R"({"onColor":4294967551})", "Mon PIMP 3", 0x000000FF, dOff, dBar, dBar, false,
         false},
        {"flags only when JSON true", R"({"topMenuUsed":"true","downMenuUsed":1})", "Mon PIMP 3", dOn, dOff, dBar,
         dBar, false, false},
        {"not an object: the current theme", "[1,2]", "Mon PIMP 3", 0xFF111111, 0xFF222222, 0xFF333333, 0xFF444444,
         true, true},
        {"number: the current theme", "7", "Mon PIMP 3", 0xFF111111, 0xFF222222, 0xFF333333, 0xFF444444, true, true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        // The 3 is the preset's number and appears only in the fallback name, "Mon PIMP 3".
        const PimpPresetPtr preset = pimpPresetFromMap(Json::parse(c.element), 3);
        EXPECT_EQ(preset->name, QString::fromUtf8(c.name));
        EXPECT_EQ(preset->onColor.rgba(), c.on);
        EXPECT_EQ(preset->offColor.rgba(), c.off);
        EXPECT_EQ(preset->topMenuColor.rgba(), c.top);
        EXPECT_EQ(preset->downMenuColor.rgba(), c.down);
        EXPECT_EQ(preset->topMenuUsed, c.topUsed);
        EXPECT_EQ(preset->downMenuUsed, c.downUsed);
    }
}

TEST_F(ThemeRules, StoredFormRoundTripsAndNumbersByPosition)
{
    // Both presets share a name on purpose: equal names must neither merge nor be renumbered.
    // Their flags are opposite and their alphas include 0x12 and 0x00, so swapped flags or a lost
    // alpha would show.
    PimpPresetList presets;
    presets.append(std::make_shared<PimpPreset>(PimpPreset{QStringLiteral("Un"), QColor::fromRgba(0x12345678),
                                                           QColor::fromRgba(0xFF000001), QColor::fromRgba(0xFF000002),
                                                           QColor::fromRgba(0xFF000003), false, true}));
    presets.append(std::make_shared<PimpPreset>(PimpPreset{QStringLiteral("Un"), QColor::fromRgba(0xFFFFFFFF),
                                                           QColor::fromRgba(0x00000000), QColor::fromRgba(0xFF00F5F5),
                                                           QColor::fromRgba(0xFFFF1493), true, false}));
    const std::optional<PimpPresetList> back = pimpPresetsFromText(pimpPresetsToText(presets));
    // ASSERT ends the test here on failure, which keeps the lines below from dereferencing an
    // empty optional or indexing past the list's end.
    ASSERT_TRUE(back);
    ASSERT_EQ(back->size(), 2);
    for (int i = 0; i < 2; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(back->at(i)->name, presets[i]->name);
        EXPECT_EQ(back->at(i)->colors(), presets[i]->colors());
    }

    // A number first, then an object with a blank name.
    hueSetPimpTheme({QColor::fromRgba(0xFF111111), QColor::fromRgba(0xFF222222), QColor::fromRgba(0xFF333333),
                     QColor::fromRgba(0xFF444444), true, false});
    // Fallback names count from 1 by position in the array, so index 0 becomes "Mon PIMP 1". The
    // bare 5 takes the theme set just above, and the object, having no colours, takes the default
    // theme.
    const std::optional<PimpPresetList> mixed = pimpPresetsFromText(QStringLiteral(R"([5,{"name":" "}])"));
    ASSERT_TRUE(mixed);
    ASSERT_EQ(mixed->size(), 2);
    EXPECT_EQ(mixed->at(0)->name, QStringLiteral("Mon PIMP 1"));
    EXPECT_EQ(mixed->at(0)->colors(), huePimpTheme());
    EXPECT_EQ(mixed->at(1)->name, QStringLiteral("Mon PIMP 2"));
    EXPECT_EQ(mixed->at(1)->colors(), huePimpDefaultTheme());

    // Text that does not parse, or parses to something other than an array, gives no list at all.
    for (const char *text : {"", "{}", "\"x\"", "[1,", "null", "nope"}) {
        SCOPED_TRACE(text);
        EXPECT_FALSE(pimpPresetsFromText(QString::fromUtf8(text)).has_value());
    }
    // An empty array is valid and gives a list with no presets, which callers can tell apart from
    // unreadable text.
    const std::optional<PimpPresetList> empty = pimpPresetsFromText(QStringLiteral("[]"));
    ASSERT_TRUE(empty);
    EXPECT_TRUE(empty->isEmpty());
}

} // namespace
