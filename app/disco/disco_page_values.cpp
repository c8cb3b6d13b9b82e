/*
 * Holds the display rules of the disco page as functions of their arguments alone: texts, colours,
 * forms and meter geometry, with no access to the model or to widgets. The callers read the model,
 * pass plain values in and apply the result. Numbers that may not be finite are caught before they
 * are rounded or clamped.
 */
#include "disco/disco_page_values.h"

#include <QHash>
#include <algorithm>
#include <cmath>
#include <numbers>

QColor discoLiveColor(int64_t beatIndex)
{
    // Beat 10 gives 380, so hue 20. The added 360 keeps a negative index in range: beat -1 gives
    // -38, then 322.
    const int64_t hue = ((beatIndex % 360) * 38 % 360 + 360) % 360;
    return QColor::fromHsvF(float(hue) / 360.0f, 0.86f, 1.0f, 1.0f);
}

bool discoTempoShown(bool manualRhythm, bool tapTempoSet) { return tapTempoSet || !manualRhythm; }

QString discoTempoText(bool manualRhythm, double bpm, const std::optional<double> &detectedBpm)
{
    const auto whole = [](double value) { return QString::number(int64_t(std::round(value))); };
    if (manualRhythm)
        return whole(std::isfinite(bpm) ? bpm : 0) + QStringLiteral(" BPM");
    // In the sound rhythm a missing or non-finite tempo becomes a dash, since rounding it to an
    // integer would have no meaning.
    if (!detectedBpm || !std::isfinite(*detectedBpm))
        return QStringLiteral("— BPM");
    return QStringLiteral("≈ ") + whole(*detectedBpm) + QStringLiteral(" BPM");
}

QColor discoTempoLineColor(bool running, bool frozen, int64_t beatIndex)
{
    // Testing for a non-zero remainder also catches negative odd indexes, whose remainder is -1. A
    // frozen line stays white and readable on each beat.
    if (running && !frozen && beatIndex % 2 != 0)
        return QColor::fromRgba(kDiscoPanelColor);
    return Qt::white;
}

double discoLevelBarValue(double level)
{
    if (!std::isfinite(level))
        return 0;
    // A level of 0.2 already fills the bar; 0.05 fills a quarter of it.
    return std::clamp(level * 5, 0.0, 1.0);
}

// Matches the French beginnings, so a status text reworded elsewhere must keep them or the failure
// area and its retry button no longer appear.
bool discoAudioFailureShown(const QString &statusText)
{
    return statusText.startsWith(QStringLiteral("Audio indisponible"))
        || statusText.startsWith(QStringLiteral("Capture arrêtée"));
}

QString discoActiveSelectionText(const std::optional<QString> &favoriteName, const QString &mode)
{
    if (favoriteName)
        return QStringLiteral("Favori : ") + *favoriteName;
    static const QHash<QString, QString> titles{
        {QStringLiteral("classic"), QStringLiteral("DISCO CLASSIQUE")},
        {QStringLiteral("chill"), QStringLiteral("CHILL ZEN")},
        {QStringLiteral("strobe"), QStringLiteral("STROBOSCOPE")},
        {QStringLiteral("flash"), QStringLiteral("FLASH")},
        {QStringLiteral("random"), QStringLiteral("SURPRENDS-MOI")},
        {QStringLiteral("party"), QStringLiteral("PARTY MODE")},
        {QStringLiteral("fire"), QStringLiteral("CHEMINEE")},
        {QStringLiteral("storm"), QStringLiteral("ORAGE")},
        {QStringLiteral("police"), QStringLiteral("POLICE")},
    };
    // A mode missing from the table is shown as PARTY MODE.
    return QStringLiteral("Mode : ") + titles.value(mode, QStringLiteral("PARTY MODE"));
}

QString discoTargetTypeLabel(bool allLights, const HueNameSet &lightNames)
{
    return !allLights && !lightNames.isEmpty() ? QStringLiteral("LAMPES") : QStringLiteral("GROUPES");
}

QStringList discoTargetChips(bool allLights, const HueNameSet &groupNames, const HueNameSet &lightNames)
{
    if (allLights || (groupNames.isEmpty() && lightNames.isEmpty()))
        return {QStringLiteral("ALL LIGHTS")};
    return groupNames.isEmpty() ? lightNames.values() : groupNames.values();
}

DiscoStartStopForm discoStartStopForm(bool running, bool preview, bool requiresLocal)
{
    // A preview does not count as a show: the button keeps its START form, or gives way to the
    // card when a local connection is required.
    const bool active = running && !preview;
    if (active)
        return DiscoStartStopForm::stop;
    return requiresLocal ? DiscoStartStopForm::localConnectionCard : DiscoStartStopForm::start;
}

const std::array<DiscoAudioSourceEntry, 2> &discoAudioSourceEntries()
{
    // Microphone (mic) and the computer's own sound (devices).
    static const std::array<DiscoAudioSourceEntry, 2> entries{{
        {QStringLiteral("micro"), QStringLiteral("SOURCE : EXTERNE"), u'\ue029'},
        {QStringLiteral("system"), QStringLiteral("SOURCE : INTERNE"), u'\ue326'},
    }};
    return entries;
}

int discoAudioSourcePosition(const QString &source)
{
    const auto &entries = discoAudioSourceEntries();
    for (int i = 0; i < int(entries.size()); ++i)
        if (entries[size_t(i)].id == source)
            return i;
    // An unknown id falls back to the first entry, so the result can index the array without a
    // check.
    return 0;
}

QString discoSourceShortLabel(const QString &source)
{
    return source == QStringLiteral("micro") ? QStringLiteral("EXTERNE") : QStringLiteral("INTERNE");
}

bool discoMeterSignal(bool active, bool manualRhythm, double level)
{
    return active && (manualRhythm || (std::isfinite(level) && level > 0.0001));
}

int discoMeterPeriodMs(bool manualRhythm, double tempo)
{
    if (!manualRhythm)
        return 900;
    const double t = std::isfinite(tempo) ? std::clamp(tempo, 40.0, 360.0) : 120.0;
    // 120 BPM gives 500 ms. The clamp bounds the period between 167 ms at 360 BPM and 1500 ms at
    // 40 BPM.
    return int(std::round(60000.0 / t));
}

// Without a show the bars take a fixed resting shape; a show without signal flattens them to 3.
std::array<double, 5> discoMeterBarHeights(bool active, bool manualRhythm, double level, double p)
{
    if (!active)
        return {6, 11, 17, 11, 6};
    if (!discoMeterSignal(active, manualRhythm, level))
        return {3, 3, 3, 3, 3};
    // The square root lifts quiet sound: level 0.02 gives 0.4, and full amplitude is reached at
    // 0.125.
    const double amplitude =
        manualRhythm ? 0.85 : std::sqrt(std::clamp(8 * (std::isfinite(level) ? level : 0.0), 0.0, 1.0));
    std::array<double, 5> heights{};
    // Each bar runs 0.85 radian ahead of the one before, which makes the pulse travel. With the
    // manual amplitude the heights stay between about 6 and 14.9.
    for (int i = 0; i < 5; ++i)
        heights[size_t(i)] =
            3 + 14 * amplitude * (0.25 + 0.75 * std::abs(std::sin(2 * std::numbers::pi * p + 0.85 * i)));
    return heights;
}

QString discoMeterAccessibleName(bool manualRhythm)
{
    return manualRhythm ? QStringLiteral("Rythme manuel DISCO") : QStringLiteral("Niveau audio DISCO");
}
