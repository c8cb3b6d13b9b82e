// What the disco page reads from the show's values, as tables: the live
// colour, the tempo line and its blink, the level bar, the failure area,
// the start/stop form, the target chips and the LIVE CONSOLE meter's pulse.
#include "disco/disco_page_values.h"

#include <gtest/gtest.h>
#include <cmath>
#include <limits>

namespace {
QString q(const char *text) { return QString::fromUtf8(text); }
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kInf = std::numeric_limits<double>::infinity();
} // namespace

TEST(DiscoPageValues, LiveColourStepsThirtyEightDegreesABeat)
{
    const struct {
        int64_t beat;
        int hue;
    } rows[] = {{0, 0}, {1, 38}, {10, 20}, {-1, 322}, {95, 10}};
    for (const auto &row : rows) {
        const QColor colour = discoLiveColor(row.beat);
        EXPECT_EQ(colour.hsvHue(), row.hue) << row.beat;
        EXPECT_NEAR(colour.hsvSaturationF(), 0.86, 0.005) << row.beat;
        EXPECT_DOUBLE_EQ(colour.valueF(), 1.0);
        EXPECT_EQ(colour.alpha(), 255);
    }
}

TEST(DiscoPageValues, TempoDisplayTable)
{
    // In MANUEL without TAP the large display is absent; after TAP it shows
    // the tapped tempo. In AUTO it always shows.
    EXPECT_FALSE(discoTempoShown(true, false));
    EXPECT_TRUE(discoTempoShown(true, true));
    EXPECT_TRUE(discoTempoShown(false, false));

    const struct {
        bool manual;
        double bpm;
        std::optional<double> detected;
        const char *text;
    } rows[] = {
        {false, 120, std::nullopt, "— BPM"},
        {false, 120, 127.5, "≈ 128 BPM"},
        {false, 120, 127.4, "≈ 127 BPM"},
        {false, 120, kNaN, "— BPM"},
        {true, 120, 90.0, "120 BPM"},
        {true, 97.5, std::nullopt, "98 BPM"},
    };
    for (const auto &row : rows)
        EXPECT_EQ(discoTempoText(row.manual, row.bpm, row.detected), q(row.text)) << row.text;

    // Running: invisible (the panel's colour) on odd beats, white on even
    // ones; frozen or stopped: white.
    const QColor dark = QColor::fromRgba(kDiscoPanelColor);
    EXPECT_EQ(discoTempoLineColor(true, false, 3), dark);
    EXPECT_EQ(discoTempoLineColor(true, false, 4), QColor(Qt::white));
    EXPECT_EQ(discoTempoLineColor(true, true, 3), QColor(Qt::white));
    EXPECT_EQ(discoTempoLineColor(false, false, 3), QColor(Qt::white));
}

TEST(DiscoPageValues, LevelFailureAndStartStopTables)
{
    EXPECT_DOUBLE_EQ(discoLevelBarValue(0.3), 1.0);
    EXPECT_DOUBLE_EQ(discoLevelBarValue(0.1), 0.5);
    EXPECT_DOUBLE_EQ(discoLevelBarValue(-1), 0.0);
    EXPECT_DOUBLE_EQ(discoLevelBarValue(kNaN), 0.0);

    EXPECT_TRUE(discoAudioFailureShown(q("Audio indisponible. Appuie …")));
    EXPECT_TRUE(discoAudioFailureShown(q("Capture arrêtée. …")));
    EXPECT_FALSE(discoAudioFailureShown(q("Choisis une source puis démarre.")));
    EXPECT_FALSE(discoAudioFailureShown(q("Test audio seul · aucune commande aux lampes.")));

    const struct {
        bool running, preview, requiresLocal;
        DiscoStartStopForm form;
    } rows[] = {
        {false, false, false, DiscoStartStopForm::start},
        {false, false, true, DiscoStartStopForm::localConnectionCard},
        // An audio-only test counts as stopped: the card, not the button.
        {true, true, true, DiscoStartStopForm::localConnectionCard},
        {true, true, false, DiscoStartStopForm::start},
        // STOP stays while a remote connection is in use.
        {true, false, true, DiscoStartStopForm::stop},
        {true, false, false, DiscoStartStopForm::stop},
    };
    for (const auto &row : rows)
        EXPECT_EQ(discoStartStopForm(row.running, row.preview, row.requiresLocal), row.form)
            << row.running << row.preview << row.requiresLocal;
}

TEST(DiscoPageValues, SelectionChipsAndSources)
{
    EXPECT_EQ(discoActiveSelectionText(q("Soirée"), q("chill")), q("Favori : Soirée"));
    EXPECT_EQ(discoActiveSelectionText(std::nullopt, q("classic")), q("Mode : DISCO CLASSIQUE"));
    EXPECT_EQ(discoActiveSelectionText(std::nullopt, q("ailleurs")), q("Mode : PARTY MODE"));

    const HueNameSet none;
    const HueNameSet groups{q("Salon"), q("Cuisine")};
    const HueNameSet lights{q("Lampe 2"), q("Lampe 1")};
    EXPECT_EQ(discoTargetChips(true, groups, lights), QStringList{q("ALL LIGHTS")});
    EXPECT_EQ(discoTargetChips(false, none, none), QStringList{q("ALL LIGHTS")});
    EXPECT_EQ(discoTargetChips(false, groups, lights), (QStringList{q("Salon"), q("Cuisine")}));
    EXPECT_EQ(discoTargetChips(false, none, lights), (QStringList{q("Lampe 2"), q("Lampe 1")}));
    EXPECT_EQ(discoTargetTypeLabel(false, lights), q("LAMPES"));
    EXPECT_EQ(discoTargetTypeLabel(true, lights), q("GROUPES"));
    EXPECT_EQ(discoTargetTypeLabel(false, none), q("GROUPES"));

    // An unknown source shows the first entry.
    EXPECT_EQ(discoAudioSourcePosition(q("micro")), 0);
    EXPECT_EQ(discoAudioSourcePosition(q("system")), 1);
    EXPECT_EQ(discoAudioSourcePosition(q("ailleurs")), 0);
    EXPECT_EQ(discoAudioSourceEntries()[0].label, q("SOURCE : EXTERNE"));
    EXPECT_EQ(discoAudioSourceEntries()[1].label, q("SOURCE : INTERNE"));
    EXPECT_EQ(discoSourceShortLabel(q("micro")), q("EXTERNE"));
    EXPECT_EQ(discoSourceShortLabel(q("system")), q("INTERNE"));
}

TEST(DiscoPageValues, MeterPulseTable)
{
    const struct {
        bool manual;
        double tempo;
        int period;
    } periods[] = {{true, 120, 500}, {true, 270, 222}, {true, 400, 167}, {true, 20, 1500},
                   {true, kNaN, 500}, {true, kInf, 500}, {false, 270, 900}, {false, 60, 900}};
    for (const auto &row : periods)
        EXPECT_EQ(discoMeterPeriodMs(row.manual, row.tempo), row.period) << row.tempo;

    EXPECT_TRUE(discoMeterSignal(true, true, 0));
    EXPECT_TRUE(discoMeterSignal(true, false, 0.01));
    EXPECT_FALSE(discoMeterSignal(true, false, 0.0001));
    EXPECT_FALSE(discoMeterSignal(true, false, kNaN));
    EXPECT_FALSE(discoMeterSignal(false, true, 1));

    using Bars = std::array<double, 5>;
    // Not active: the idle shape, whatever the phase.
    EXPECT_EQ(discoMeterBarHeights(false, true, 1, 0.3), (Bars{6, 11, 17, 11, 6}));
    // Active on the sound with no level: flat at 3.
    EXPECT_EQ(discoMeterBarHeights(true, false, 0, 0.3), (Bars{3, 3, 3, 3, 3}));
    // Level 0.125 and more: amplitude 1, bars up to 17.
    for (double level : {0.125, 0.5, 1.0}) {
        const Bars bars = discoMeterBarHeights(true, false, level, 0.25);
        EXPECT_NEAR(bars[0], 3 + 14 * (0.25 + 0.75 * 1.0), 1e-9) << level;
    }
    // The manual rhythm: amplitude 0.85; bar i is shifted by 0.85 i.
    const Bars manual = discoMeterBarHeights(true, true, 0, 0);
    for (int i = 0; i < 5; ++i)
        EXPECT_NEAR(manual[size_t(i)], 3 + 14 * 0.85 * (0.25 + 0.75 * std::abs(std::sin(0.85 * i))), 1e-9);

    EXPECT_EQ(discoMeterAccessibleName(true), q("Rythme manuel DISCO"));
    EXPECT_EQ(discoMeterAccessibleName(false), q("Niveau audio DISCO"));
}
