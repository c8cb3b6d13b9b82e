// The "MODE & FAVORIS" block's values: the tiles' live colours through the
// beats and the colour power, the tiles' look stopped and running, the
// modes' descriptions and a favourite card's summary with the numbers a
// synced favourite may bring.
#include "disco/disco_modes_values.h"

#include <gtest/gtest.h>
#include <cmath>

namespace {
QString q(const char *text) { return QString::fromUtf8(text); }

float saturationOf(const QColor &color) { return color.hsvSaturationF(); }

TEST(DiscoModesValuesTest, LiveColoursFollowTheBeatAndThePower)
{
    struct Row {
        const char *mode;
        const char *current;
        int64_t beat;
        double power;
        QRgb expected;
    };
    const Row rows[] = {
        {"storm", "storm", 0, 1, 0xFF001A66},
        {"storm", "storm", 1, 1, 0xFFFFFFFF},
        {"storm", "storm", 5, 1, 0xFFFFFFFF},     // modulo the palette's length
        {"police", "police", -1, 1, 0xFF006CFF},  // a negative index taken non-negative
        {"fire", "fire", 2, 1, 0xFFFFD000},
        {"strobe", "strobe", 1, 0.2, 0xFF111111}, // near-black keeps its colour
        {"strobe", "strobe", 0, 0.2, 0xFFFFFFFF}, // white too
        {"storm", "classic", 3, 1, 0xFF111111},   // not the current mode
        {"ailleurs", "ailleurs", 1, 1, 0xFF7C4DFF}, // no palette: the classic one
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(std::string(row.mode) + " beat " + std::to_string(row.beat));
        EXPECT_EQ(discoModeLiveColor(q(row.mode), q(row.current), row.beat, row.power).rgba(), row.expected);
    }

    // Colour power 0.2: a fifth of the saturation, hue and value kept.
    const QColor pink = QColor::fromRgba(0xFFFF1493);
    const QColor weak = discoModeLiveColor(q("classic"), q("classic"), 0, 0.2);
    EXPECT_NEAR(saturationOf(weak), saturationOf(pink) * 0.2, 0.01);
    EXPECT_NEAR(weak.hsvHueF(), pink.hsvHueF(), 0.01);
    EXPECT_NEAR(weak.valueF(), pink.valueF(), 0.01);
    // The power never leaves 0..1 and keeps the alpha.
    EXPECT_NEAR(saturationOf(discoColor(pink, 3)), 1.0, 1e-6);
    EXPECT_EQ(discoColor(QColor(255, 0, 0, 100), 0.5).alpha(), 100);

    // "random": pure red at 95 % saturation at beat 0, hue 47 + 120 at beat 1.
    const QColor first = discoModeLiveColor(q("random"), q("random"), 0, 1);
    EXPECT_NEAR(first.hsvHueF() * 360, 0, 0.5);
    EXPECT_NEAR(first.hsvSaturationF(), 0.95, 0.01);
    EXPECT_NEAR(first.valueF(), 1, 0.01);
    EXPECT_NEAR(discoModeLiveColor(q("random"), q("random"), 0, 0.5).hsvSaturationF(), 0.475, 0.01);
    EXPECT_NEAR(discoModeLiveColor(q("random"), q("random"), 1, 1).hsvHueF() * 360, 167, 0.5);
    // Beat -7: hues -329 → 31 and 151, the second one (-7 modulo 2 is 1).
    EXPECT_NEAR(discoModeLiveColor(q("random"), q("random"), -7, 1).hsvHueF() * 360, 151, 0.5);
}

TEST(DiscoModesValuesTest, TileLookStoppedAndRunning)
{
    const QColor accent = QColor::fromRgba(0xFF00F5F5);
    const QColor storm = QColor::fromRgba(0xFF001A66);
    struct Row {
        bool selected;
        bool live;
        QRgb background;
        QRgb border;
        bool glow;
    };
    const Row rows[] = {
        {false, false, 0xFF111111, 0x1FFFFFFF, false},
        {true, false, 0xFF3A3A3A, 0xFF00F5F5, false}, // the stopped show's mode: grey, accent border
        {true, true, 0xFF001A66, 0xFF001A66, true},   // running: the beat's colour, glowing
    };
    for (const Row &row : rows) {
        const DiscoModeTileLook look = discoModeTileLook(row.selected, row.live, storm, accent);
        EXPECT_EQ(look.background.rgba(), row.background);
        EXPECT_EQ(look.border.rgba(), row.border);
        EXPECT_EQ(look.glow, row.glow);
        EXPECT_EQ(look.description.alphaF() < 0.75f, !row.selected);
    }
    EXPECT_EQ(discoModeTileLook(false, false, storm, accent).text, QColor(Qt::white));
    EXPECT_EQ(discoModeTileLook(true, true, QColor(Qt::white), accent).text.lightness() < 128, true)
        << "dark text on the white flash";
}

TEST(DiscoModesValuesTest, ModesAndDescriptions)
{
    QStringList ids;
    for (const DiscoModeEntry &entry : discoModes())
        ids << entry.id;
    EXPECT_EQ(ids.join(u','), q("classic,chill,strobe,flash,random,party,fire,storm,police"));
    EXPECT_EQ(discoModeDescription(q("storm")), q("Bleu sombre puis eclairs aleatoires."));
    EXPECT_EQ(discoModeDescription(q("flash")), q("Chaque lampe flashe avec une couleur aleatoire."));
    EXPECT_EQ(discoModeDescription(q("ailleurs")), QString());
}

TEST(DiscoModesValuesTest, FavouriteSummaries)
{
    struct Row {
        DiscoFavorite favorite;
        const char *summary;
    };
    const Row rows[] = {
        {DiscoFavorite{}, "Party  120 BPM  x1.0\nLum 100%  Coul 100%  Smooth 0\nFlash 200 ms · Rafale 1  Lampes TOUTES"},
        {DiscoFavorite{.lampBatch = 0.99}, "…Lampes TOUTES"},
        {DiscoFavorite{.lampBatch = 0.5}, "…Lampes 50%"},
        {DiscoFavorite{.lampBatch = 0.985}, "…Lampes 99%"}, // under 0.99: a share, rounded
        // Halves away from zero, from the double.
        {DiscoFavorite{.bpm = 40.5, .speed = -2.25, .mode = q("storm")}, "Orage  41 BPM  x-2.3\n…"},
        {DiscoFavorite{.bpm = -2.5, .brightness = 12.5, .colorPower = 0.125, .smooth = 2.5}, "Party  -3 BPM  x1.0\nLum 13%  Coul 13%  Smooth 3\n…"},
        // A synced favourite out of range: short texts, no integer overflow.
        {DiscoFavorite{.bpm = 1e300, .brightness = -1e300, .flashOnMs = 1e18, .flashes = 3},
         "Party  1e+300 BPM  x1.0\nLum -1e+300%  Coul 100%  Smooth 0\nFlash 1e+18 ms · Rafale 3  Lampes TOUTES"},
    };
    for (const Row &row : rows) {
        const QString summary = discoFavoriteSummary(row.favorite);
        QString expected = q(row.summary);
        SCOPED_TRACE(summary.toStdString());
        EXPECT_EQ(summary.count(u'\n'), 2);
        if (expected.startsWith(u'…'))
            EXPECT_TRUE(summary.endsWith(expected.mid(1)));
        else if (expected.endsWith(u'…'))
            EXPECT_TRUE(summary.startsWith(expected.chopped(1)));
        else
            EXPECT_EQ(summary, expected);
    }
}
} // namespace
