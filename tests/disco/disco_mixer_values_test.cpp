// The mixer's texts, accents and slider positions: each row's value text at
// its bounds and at the values a synced favourite may bring, the help texts,
// and the speed buttons' choice.
#include "disco/disco_mixer_values.h"

#include <gtest/gtest.h>
#include <cmath>
#include <limits>

namespace {
// The row titles and texts hold accents and a long dash, so they are decoded as UTF-8 to match
// exactly.
QString q(const char *text) { return QString::fromUtf8(text); }

TEST(DiscoMixerValuesTest, ValueTextsAtBoundsAndOutOfRange)
{
    struct Row {
        const DiscoMixerRow *row;
        double value;
        const char *text;
        int position; // -1: not checked
    };
    // The text shows the value as it is, while the position is held to the slider's range. For
    // 127.5 BPM the text rounds to 128 and the position is 67.5 rounded to 68; speed 2.5 is 15
    // steps of 0.1 above 1. A lamp share reads "Toutes" from 0.99 on, so 0.985 still gives "99%".
    // Huge values keep a short exponent form, and a value that is not a number shows a dash with
    // the slider at its start.
    const Row rows[] = {
        {&kDiscoBpmRow, 60, "60 BPM", 0},
        {&kDiscoBpmRow, 360, "360 BPM", 300},
        {&kDiscoBpmRow, 40, "40 BPM", 0}, // a favourite's 40: the text says 40, the slider rests at 60
        {&kDiscoBpmRow, 127.5, "128 BPM", 68},
        {&kDiscoBpmRow, -2.5, "-3 BPM", 0}, // halves away from zero
        {&kDiscoSensitivityRow, 0.1, "10%", 0},
        {&kDiscoSensitivityRow, 1, "100%", 9},
        {&kDiscoSpeedRow, 1, "x1.0", 0},
        {&kDiscoSpeedRow, 2.5, "x2.5", 15},
        {&kDiscoSpeedRow, 5, "x5.0", 40},
        {&kDiscoSpeedRow, -3, "x-3.0", 0},
        {&kDiscoBrightnessRow, 1, "1%", 0},
        {&kDiscoBrightnessRow, 100, "100%", 1000},
        {&kDiscoBrightnessRow, 1e300, "1e+300%", 1000},
        {&kDiscoColorPowerRow, 0.2, "20%", 0},
        {&kDiscoColorPowerRow, 1, "100%", 1000},
        {&kDiscoSmoothRow, 0, "0", 0},
        {&kDiscoSmoothRow, 10, "10", 10},
        {&kDiscoFlashOnRow, 10, "10 ms", 0},
        {&kDiscoFlashOnRow, 500, "500 ms", 49},
        {&kDiscoFloorRow, 0, "0%", 0},
        {&kDiscoFloorRow, 0.3, "30%", 6},
        {&kDiscoLampBatchRow, 0.1, "10%", 0},
        {&kDiscoLampBatchRow, 0.99, "Toutes", -1},
        {&kDiscoLampBatchRow, 0.985, "99%", -1},
        {&kDiscoLampBatchRow, 1, "Toutes", 1000},
        {&kDiscoBrightnessRow, std::numeric_limits<double>::quiet_NaN(), "—%", 0},
    };
    for (const Row &row : rows) {
        // The trace names the row and value, since one loop checks them all.
        SCOPED_TRACE(row.row->title.toStdString() + " " + std::to_string(row.value));
        EXPECT_EQ(discoMixerValueText(*row.row, row.value), q(row.text));
        if (row.position >= 0)
            EXPECT_EQ(discoSliderPosition(*row.row, row.value), row.position);
    }
}

TEST(DiscoMixerValuesTest, SliderPositionsGiveTheRowsSteps)
{
    // This is the highest position, not the number of stops: 60 to 360 BPM gives 300, with 0 also
    // a valid position.
    EXPECT_EQ(discoSliderPositions(kDiscoBpmRow), 300);
    EXPECT_EQ(discoSliderPositions(kDiscoSensitivityRow), 9);
    EXPECT_EQ(discoSliderPositions(kDiscoSpeedRow), 40);
    EXPECT_EQ(discoSliderPositions(kDiscoSmoothRow), 10);
    EXPECT_EQ(discoSliderPositions(kDiscoFlashOnRow), 49);
    EXPECT_EQ(discoSliderPositions(kDiscoFloorRow), 6);
    // A position is turned back into a value as the row's minimum plus its steps: 1 + 10 x 0.1 is
    // 2.0, and below, 10 + 49 x 10 is 500 ms.
    EXPECT_DOUBLE_EQ(discoSliderValue(kDiscoSpeedRow, 10), 2.0);
    EXPECT_DOUBLE_EQ(discoSliderValue(kDiscoFlashOnRow, 49), 500);
    EXPECT_DOUBLE_EQ(discoSliderValue(kDiscoFloorRow, 1), 0.05);
    EXPECT_DOUBLE_EQ(discoSliderValue(kDiscoBpmRow, 60), 120);
    // A round trip keeps every step of a stepped row.
    for (const DiscoMixerRow *row : {&kDiscoBpmRow, &kDiscoSensitivityRow, &kDiscoSpeedRow, &kDiscoSmoothRow,
                                     &kDiscoFlashOnRow, &kDiscoFloorRow})
        for (int p = 0; p <= discoSliderPositions(*row); ++p)
            EXPECT_EQ(discoSliderPosition(*row, discoSliderValue(*row, p)), p) << row->title.toStdString();
}

TEST(DiscoMixerValuesTest, SpeedButtonsHelpTextsAndAccents)
{
    // The match has a small tolerance: 0.05 away still selects the button, 0.1 away does not. At
    // 3.1 neither 3 nor 5 is selected.
    EXPECT_TRUE(discoSpeedButtonSelected(3.05, 3));
    EXPECT_FALSE(discoSpeedButtonSelected(3.1, 3));
    EXPECT_FALSE(discoSpeedButtonSelected(3.1, 5));
    EXPECT_TRUE(discoSpeedButtonSelected(1, 1));

    EXPECT_EQ(discoControlDescription(q("Vitesse du flash")),
              q("Règle la durée allumée en millisecondes : plus court donne un flash plus bref, dans les limites du "
                "Bridge."));
    // The help text is looked up by the row's whole title, line break included, so a changed title
    // must be changed in the lookup too.
    EXPECT_EQ(discoControlDescription(q("BPM manuel\nRythme libre")),
              q("Fixe le rythme sans suivre le son. TAP permet de le donner en tapant."));
    // A title without a help text gives an empty string.
    EXPECT_TRUE(discoControlDescription(q("Lumière entre les flashes")).isEmpty());

    // The fallback matches neither accent checked below, so getting it back shows that the last
    // title has no accent of its own.
    const QColor fallback(0xFF123456);
    EXPECT_EQ(discoMixerColor(q("Vitesse DISCO"), fallback), QColor(0xFF00F5F5));
    EXPECT_EQ(discoMixerColor(q("Luminosité DISCO"), fallback), QColor(Qt::white));
    EXPECT_EQ(discoMixerColor(q("Lumière entre les flashes"), fallback), fallback);
}
} // namespace
