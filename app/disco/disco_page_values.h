#pragma once
// What the disco page shows, read from the disco's values: the live colour,
// the tempo line and its blink, the level bar, the audio failure area, the
// target chips, the start/stop button's form, the source carousel and the
// LIVE CONSOLE meter's pulse. Plain functions, so that the page and its
// tests read the same rules.
#include "link/hue_current_state.h"

#include <QColor>
#include <QString>
#include <QStringList>
#include <array>
#include <cstdint>
#include <optional>

// The running show's colour: hue 38 degrees a beat, saturation 0.86, value 1.
QColor discoLiveColor(int64_t beatIndex);

// The tempo display shows in MANUEL once TAP was used, and always in AUTO.
bool discoTempoShown(bool manualRhythm, bool tapTempoSet);
// "120 BPM" in MANUEL; "≈ 128 BPM" or "— BPM" in AUTO.
QString discoTempoText(bool manualRhythm, double bpm, const std::optional<double> &detectedBpm);
// The tempo line's colour: the panel's dark colour on odd beats while the
// show runs (the line vanishes), else white.
QColor discoTempoLineColor(bool running, bool frozen, int64_t beatIndex);
inline constexpr QRgb kDiscoPanelColor = 0xFF212121;

// The level bar's value: the level × 5, clamped to 0..1 (0 when not finite).
double discoLevelBarValue(double level);
// The status text is an audio failure ("Audio indisponible…", "Capture arrêtée…").
bool discoAudioFailureShown(const QString &statusText);

// "Favori : <name>" with an active favourite, else "Mode : <tile title>".
QString discoActiveSelectionText(const std::optional<QString> &favoriteName, const QString &mode);
// "LAMPES" when single lights are targeted, else "GROUPES".
QString discoTargetTypeLabel(bool allLights, const HueNameSet &lightNames);
// The chips under the light choice: "ALL LIGHTS", the groups, else the lights.
QStringList discoTargetChips(bool allLights, const HueNameSet &groupNames, const HueNameSet &lightNames);

// What stands in the start/stop button's place.
enum class DiscoStartStopForm { localConnectionCard, start, stop };
DiscoStartStopForm discoStartStopForm(bool running, bool preview, bool requiresLocal);

// The audio source carousel: "micro" and "system", in that order.
struct DiscoAudioSourceEntry {
    QString id;
    QString label;
    char16_t icon;
};
const std::array<DiscoAudioSourceEntry, 2> &discoAudioSourceEntries();
// The entry shown for `source` (the first one for an unknown id).
int discoAudioSourcePosition(const QString &source);
// "EXTERNE" for the microphone, else "INTERNE".
QString discoSourceShortLabel(const QString &source);

// ---- The LIVE CONSOLE meter -------------------------------------------------------------

// A pulse is wanted: a real show runs, on the manual tempo or on a level
// above 0.0001.
bool discoMeterSignal(bool active, bool manualRhythm, double level);
// One pulse: 60000 / tempo (40..360, 120 when not a number) on the manual
// tempo, 900 ms on the sound.
int discoMeterPeriodMs(bool manualRhythm, double tempo);
// The five bars' heights at phase `p` (0..1).
std::array<double, 5> discoMeterBarHeights(bool active, bool manualRhythm, double level, double p);
// "Rythme manuel DISCO" or "Niveau audio DISCO" (never translated).
QString discoMeterAccessibleName(bool manualRhythm);
