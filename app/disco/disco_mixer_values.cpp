/*
 * Turns mixer values into texts, accents and slider positions, and slider positions back into
 * values. The constant rows hold each slider's title, range and step, and the other functions work
 * from them: texts and accents are looked up by the exact French title, value formats by the
 * address of the row. discoSliderPosition() and discoSliderValue() are inverses on the same grid,
 * whose size comes from discoSliderPositions().
 */
#include "disco/disco_mixer_values.h"

#include <QHash>
#include <algorithm>
#include <cmath>

QString discoWholeText(double value)
{
    if (!std::isfinite(value))
        return QStringLiteral("—");
    // std::round rounds halves away from zero; "-0" reads as "0".
    const double whole = std::round(value);
    // A number of more than 15 digits (a synced value out of range) in
    // scientific form, so that the text stays short.
    if (std::abs(whole) >= 1e15)
        return QString::number(whole, 'g', 6);
    // The test also catches negative zero: -0.3 rounds to -0.0, which would print as "-0".
    return QString::number(whole == 0 ? 0.0 : whole, 'f', 0);
}

// The keys must match the row titles to the letter, line break included. A title without an entry,
// such as that of kDiscoFloorRow, gives an empty text.
QString discoControlDescription(const QString &title)
{
    static const QHash<QString, QString> texts = {
        {QStringLiteral("BPM manuel\nRythme libre"),
         QStringLiteral("Fixe le rythme sans suivre le son. TAP permet de le donner en tapant.")},
        {QStringLiteral("Sensibilité du micro"),
         QStringLiteral("Plus élevée : détecte les variations sonores plus faibles, mais aussi davantage de bruit.")},
        {QStringLiteral("Vitesse DISCO"),
         QStringLiteral("Accélère le rythme manuel et adapte les flashes. Avec le son, les départs suivent les "
                        "variations détectées.")},
        {QStringLiteral("Luminosité DISCO"),
         QStringLiteral("Règle la puissance lumineuse des lampes pendant les flashes.")},
        {QStringLiteral("Intensité des couleurs"),
         QStringLiteral("Plus élevée : couleurs plus vives. Plus basse : couleurs plus proches du blanc.")},
        {QStringLiteral("Transitions douces des couleurs"),
         QStringLiteral("Adoucit les changements en CHILL ZEN. Les autres modes gardent des flashes nets.")},
        {QStringLiteral("Vitesse du flash"),
         QStringLiteral("Règle la durée allumée en millisecondes : plus court donne un flash plus bref, dans les "
                        "limites du Bridge.")},
        {QStringLiteral("Lampes touchées par le flash"),
         QStringLiteral("Part des lampes tirées au sort pour la rafale. Les autres font un seul flash. Nouveau "
                        "tirage à chaque impulsion.")},
    };
    return texts.value(title);
}

// Like the help texts, this matches whole titles, so a renamed row falls back silently.
// kDiscoFloorRow is in neither list and takes the fallback.
QColor discoMixerColor(const QString &title, const QColor &fallback)
{
    if (title == QStringLiteral("BPM manuel\nRythme libre") || title == QStringLiteral("Vitesse DISCO")
        || title == QStringLiteral("Intensité des couleurs") || title == QStringLiteral("Vitesse du flash"))
        return QColor::fromRgba(kDiscoChoiceFill);
    if (title == QStringLiteral("Sensibilité du micro") || title == QStringLiteral("Luminosité DISCO")
        || title == QStringLiteral("Transitions douces des couleurs")
        || title == QStringLiteral("Lampes touchées par le flash"))
        return Qt::white;
    return fallback;
}

// Pass these objects themselves, not copies: discoMixerValueText() recognises a row by its
// address. Each stepped row's minimum is a multiple of its step, which discoSliderValue() relies
// on.
const DiscoMixerRow kDiscoBpmRow{QStringLiteral("BPM manuel\nRythme libre"), 60, 360, 1};
const DiscoMixerRow kDiscoSensitivityRow{QStringLiteral("Sensibilité du micro"), 0.1, 1, 0.1};
const DiscoMixerRow kDiscoSpeedRow{QStringLiteral("Vitesse DISCO"), 1, 5, 0.1};
const DiscoMixerRow kDiscoBrightnessRow{QStringLiteral("Luminosité DISCO"), 1, 100, 0};
const DiscoMixerRow kDiscoColorPowerRow{QStringLiteral("Intensité des couleurs"), 0.2, 1, 0};
const DiscoMixerRow kDiscoSmoothRow{QStringLiteral("Transitions douces des couleurs"), 0, 10, 1};
const DiscoMixerRow kDiscoFlashOnRow{QStringLiteral("Vitesse du flash"), 10, 500, 10};
const DiscoMixerRow kDiscoFloorRow{QStringLiteral("Lumière entre les flashes"), 0, 0.3, 0.05};
const DiscoMixerRow kDiscoLampBatchRow{QStringLiteral("Lampes touchées par le flash"), 0.1, 1, 0};

// A copy of a row matches none of the tests and reads as a percentage.
QString discoMixerValueText(const DiscoMixerRow &row, double value)
{
    if (&row == &kDiscoBpmRow)
        return discoWholeText(value) + QStringLiteral(" BPM");
    if (&row == &kDiscoSpeedRow) {
        if (!std::isfinite(value))
            return QStringLiteral("x—");
        // One decimal from the double, halves away from zero.
        const double tenths = std::round(value * 10) / 10;
        // 2.46 becomes 25 tenths and reads "x2.5"; -0.04 becomes negative zero and reads "x0.0".
        if (std::abs(tenths) >= 1e15)
            return QStringLiteral("x") + QString::number(tenths, 'g', 6);
        return QStringLiteral("x") + QString::number(tenths == 0 ? 0.0 : tenths, 'f', 1);
    }
    if (&row == &kDiscoBrightnessRow)
        return discoWholeText(value) + QStringLiteral("%");
    if (&row == &kDiscoSmoothRow)
        return discoWholeText(value);
    if (&row == &kDiscoFlashOnRow)
        return discoWholeText(value) + QStringLiteral(" ms");
    // From 0.99 up the share reads as all lamps instead of "99%". NaN fails the comparison and
    // ends as "—%".
    if (&row == &kDiscoLampBatchRow && value >= 0.99)
        return QStringLiteral("Toutes");
    // Sensitivity, colour power, floor and lamp share: a fraction in percent.
    return discoWholeText(value * 100) + QStringLiteral("%");
}

// The count of steps, so the slider has one stop more: the BPM row gives 300 steps, the
// sensitivity row 0.9 / 0.1 = 9. Rounding matters because a quotient just under a whole number
// would lose a step if merely cut off.
int discoSliderPositions(const DiscoMixerRow &row)
{
    return row.step > 0 ? int(std::lround((row.maximum - row.minimum) / row.step)) : 1000;
}

int discoSliderPosition(const DiscoMixerRow &row, double value)
{
    // Tested first, because NaN passes through std::clamp and has no defined result in
    // std::lround. Infinities are clamped to the ends of the range.
    if (std::isnan(value))
        return 0;
    const double clamped = std::clamp(value, row.minimum, row.maximum);
    const int positions = discoSliderPositions(row);
    // For the speed row, 2.5 gives (2.5 - 1) / 4 * 40 = position 15.
    return std::clamp(int(std::lround((clamped - row.minimum) / (row.maximum - row.minimum) * positions)), 0,
                      positions);
}

double discoSliderValue(const DiscoMixerRow &row, int position)
{
    // Position 15 of the speed row gives 1 + 4 * 15 / 40 = 2.5. On the continuous brightness row,
    // position 500 of 1000 gives 1 + 99 / 2 = 50.5 and returns without rounding.
    const int positions = discoSliderPositions(row);
    const double value = row.minimum + (row.maximum - row.minimum) * std::clamp(position, 0, positions) / positions;
    if (row.step <= 0)
        return value;
    // Whole steps, without the float noise of the division (0.30000000000000004).
    return std::round(value / row.step) * row.step;
}

// The margin lets a slightly different speed still mark a button: 2.95 marks the one for 3, while
// 2.5 marks none of 1, 3 and 5. NaN marks none either.
bool discoSpeedButtonSelected(double speed, double buttonSpeed) { return std::abs(speed - buttonSpeed) < 0.1; }
