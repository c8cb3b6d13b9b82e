/*
 * Decides for each reading whether it is a pulse, by comparing it with a slow average and with the
 * reading before it. The distance between two accepted pulses goes into a short list, from which
 * _estimate derives the beat tempo and then calls _estimateDisplay for the steadier figure. The
 * times given must not run backwards, since silence, pauses and intervals are all differences from
 * stored times.
 */
#include "disco/audio_pulse_detector.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace {
constexpr int kMaxIntervals = 12;
constexpr int kDisplayIntervals = 8;

bool usableBand(const std::optional<double> &value) { return value && std::isfinite(*value) && *value >= 0; }

// Sorted; the median at index count / 2; the values within `share` of it.
std::vector<double> closeToMedian(std::vector<double> values, double share)
{
    // The list must not be empty. For 480, 500, 520 and 1000 the median is 520 and the limit 62.4,
    // so three values stay. The median itself stays too, so mean() never divides by zero.
    std::sort(values.begin(), values.end());
    const double median = values[values.size() / 2];
    std::vector<double> close;
    for (double x : values)
        if (std::abs(x - median) <= share * median)
            close.push_back(x);
    return close;
}

double mean(const std::vector<double> &values)
{
    double sum = 0;
    for (double x : values)
        sum += x;
    return sum / double(values.size());
}

// `x`, or its double or half when that lies within `share` of `reference`.
double folded(double x, double reference, double share)
{
    // A missed pulse doubles an interval and an extra one halves it: against a reference of 500,
    // both 1000 and 250 become 500.
    if (std::abs(2 * x - reference) < share * reference)
        return 2 * x;
    if (std::abs(x / 2 - reference) < share * reference)
        return x / 2;
    return x;
}
} // namespace

bool AudioPulseDetector::sample(int64_t now, const QString &attackMode, std::optional<double> bass,
                                std::optional<double> percussion, double level, double sensitivity)
{
    if (!std::isfinite(level) || level < 0)
        return false;
    const double s = std::isfinite(sensitivity) ? std::clamp(sensitivity, 0.0, 1.0) : 0.0;
    if (!firstSampleMs)
        firstSampleMs = now;
    if (lastPulseMs && now - *lastPulseMs > 2500) {
        _clearPulseTempo();
        lastPulseMs.reset();
    }
    // Sensitivity 0 asks for a level above 0.025 and 2.1 times the average; sensitivity 1 for
    // 0.003 and 1.3 times.
    const double m = 0.025 - 0.022 * s;
    const double f = 2.1 - 0.8 * s;
    if (level > 0.1 * m)
        lastSoundMs = now;
    if ((lastSoundMs && now - *lastSoundMs > 1800) || (lastDisplayMs && now - *lastDisplayMs > 8000)) {
        displayBpm.reset();
        lastDisplayMs.reset();
        displayCandidate.reset();
        displayCandidateCount = 0;
        tempoConfidence = 0;
    }
    const bool bands = usableBand(bass) && usableBand(percussion);
    // The averages start at zero, so the first 160 ms only fill them. The 240 ms pause after a
    // pulse limits the rate to 250 per minute.
    const bool candidate =
        now - *firstSampleMs >= 160 && level > m && (!lastPulseMs || now - *lastPulseMs >= 240);
    bool pulse = false;
    if (candidate) {
        if (bands) {
            const double b = 0.3 * m;
            const bool onBass = attackMode != QStringLiteral("percussion") && *bass > b && *bass > avgBass * f
                && *bass > prevBass * 1.12;
            const bool onPercussion = attackMode != QStringLiteral("bass") && *percussion > b
                && *percussion > avgPercussion * f && *percussion > prevPercussion * 1.12;
            pulse = onBass || onPercussion;
        } else {
            pulse = level > m && level > avgLevel * f && level > prevLevel * 1.12;
        }
    }
    // Updated after the decision; otherwise a reading would raise the average it is measured
    // against.
    avgLevel = avgLevel * 0.94 + level * 0.06;
    prevLevel = level;
    if (bands) {
        avgBass = avgBass * 0.94 + *bass * 0.06;
        prevBass = *bass;
        avgPercussion = avgPercussion * 0.94 + *percussion * 0.06;
        prevPercussion = *percussion;
    }
    if (!pulse)
        return false;
    if (lastPulseMs) {
        const int64_t interval = now - *lastPulseMs;
        if (interval < 240 || interval > 2000) {
            _clearPulseTempo();
        } else {
            intervals.append(interval);
            while (intervals.size() > kMaxIntervals)
                intervals.removeFirst();
            _estimate(now);
        }
    }
    lastPulseMs = now;
    return true;
}

void AudioPulseDetector::_estimate(int64_t now)
{
    if (intervals.size() < 4)
        return;
    std::vector<double> values;
    for (int64_t interval : intervals) {
        const double x = double(interval);
        values.push_back(smoothedIntervalMs ? folded(x, *smoothedIntervalMs, 0.15) : x);
    }
    const std::vector<double> close = closeToMedian(values, 0.12);
    tempoConfidence = double(close.size()) / double(values.size());
    // Of four intervals three must agree (0.75), of twelve nine.
    if (tempoConfidence >= 0.7) {
        double e = mean(close);
        // A near value is blended in: 500 with a new mean of 520 gives 504, about 119 BPM. A
        // farther one replaces the old value at once.
        if (smoothedIntervalMs && std::abs(*smoothedIntervalMs - e) <= 0.2 * e)
            e = 0.8 * *smoothedIntervalMs + 0.2 * e;
        smoothedIntervalMs = e;
        tempoBpm = std::clamp(60000.0 / std::max(e, 1.0), 40.0, 250.0);
    } else {
        tempoBpm.reset();
    }
    _estimateDisplay(now);
}

void AudioPulseDetector::_estimateDisplay(int64_t now)
{
    if (intervals.size() < 4)
        return;
    std::vector<double> values;
    const qsizetype from = std::max<qsizetype>(0, intervals.size() - kDisplayIntervals);
    for (qsizetype i = from; i < intervals.size(); ++i) {
        const double x = double(intervals[i]);
        values.push_back(displayBpm ? folded(x, 60000.0 / *displayBpm, 0.12) : x);
    }
    const std::vector<double> close = closeToMedian(values, 0.12);
    if (close.size() < 4 || double(close.size()) / double(values.size()) < 0.7)
        return;
    double g = 60000.0 / mean(close);
    // Brings the figure into 60 to 200 by octaves: 240 is shown as 120.
    while (g > 200)
        g /= 2;
    while (g < 60)
        g *= 2;
    // A jump of more than 20 % must be confirmed by three estimates within 8 % of the first of
    // them.
    if (displayBpm && std::abs(g - *displayBpm) > 0.2 * *displayBpm) {
        if (!displayCandidate || std::abs(g - *displayCandidate) >= 0.08 * g) {
            displayCandidate = g;
            displayCandidateCount = 1;
        } else {
            displayCandidateCount += 1;
        }
        if (displayCandidateCount < 3)
            return;
    }
    // Even a confirmed jump moves by 2 BPM at most: from 120 towards 160 gives 122.
    if (displayBpm)
        g = *displayBpm + std::clamp((g - *displayBpm) * 0.25, -2.0, 2.0);
    displayBpm = g;
    displayCandidate.reset();
    displayCandidateCount = 0;
    lastDisplayMs = now;
}

void AudioPulseDetector::_clearPulseTempo()
{
    intervals.clear();
    tempoBpm.reset();
    tempoConfidence = 0;
    smoothedIntervalMs.reset();
}
