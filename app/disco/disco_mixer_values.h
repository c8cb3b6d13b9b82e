#pragma once
// The texts, colours and slider positions of the disco's rhythm and light
// mixer, worked out from the model's values (no widgets). A favourite synced
// from another device may hold any finite number: every text is formatted
// from the double, never through an integer.
#include <QColor>
#include <QString>

// The cyan that marks a chosen button and the dark text on it.
inline constexpr QRgb kDiscoChoiceFill = 0xFF00F5F5;
inline constexpr QRgb kDiscoChoiceText = 0xFF151515;

// `value` rounded to the nearest whole number, halves away from zero, as
// text ("—" for a value that is not a number).
QString discoWholeText(double value);

// The help text under a mixer title, or an empty text.
QString discoControlDescription(const QString &title);
// The row's accent: cyan or white for the known titles, else `fallback`.
QColor discoMixerColor(const QString &title, const QColor &fallback);

// One slider row of the mixer: its title, range and step (0: continuous).
struct DiscoMixerRow {
    QString title;
    double minimum;
    double maximum;
    double step;
};
// The rows, by their titles.
extern const DiscoMixerRow kDiscoBpmRow;
extern const DiscoMixerRow kDiscoSensitivityRow;
extern const DiscoMixerRow kDiscoSpeedRow;
extern const DiscoMixerRow kDiscoBrightnessRow;
extern const DiscoMixerRow kDiscoColorPowerRow;
extern const DiscoMixerRow kDiscoSmoothRow;
extern const DiscoMixerRow kDiscoFlashOnRow;
extern const DiscoMixerRow kDiscoFloorRow;
extern const DiscoMixerRow kDiscoLampBatchRow;

// The value text of `row` for `value` ("120 BPM", "60%", "x2.5", "Toutes"…).
QString discoMixerValueText(const DiscoMixerRow &row, double value);
// The number of positions of a row's slider (a continuous row gets 1000).
int discoSliderPositions(const DiscoMixerRow &row);
// The slider position that shows `value` (clamped to the row's range; a
// value that is not a number shows the minimum).
int discoSliderPosition(const DiscoMixerRow &row, double value);
// The value a slider position stands for.
double discoSliderValue(const DiscoMixerRow &row, int position);

// Whether the speed button for `buttonSpeed` shows as chosen.
bool discoSpeedButtonSelected(double speed, double buttonSpeed);
