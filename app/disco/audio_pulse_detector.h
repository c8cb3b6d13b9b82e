#pragma once
// Finds the pulses of the music in the readings of the audio capture (one
// every 35 ms) and estimates the tempo: the one that sets the beat period,
// and a calmer one shown to the user. Pure: the caller gives the time.
#include <QList>
#include <QString>
#include <cstdint>
#include <optional>

class AudioPulseDetector {
public:
    // One reading at `nowMs` (the audio clock); true when it is a pulse.
    // `attackMode` "bass" listens to the bass only, "percussion" to the
    // percussion only, anything else to both; without usable bands the level
    // decides.
    bool sample(int64_t nowMs, const QString &attackMode, std::optional<double> bass,
                std::optional<double> percussion, double level, double sensitivity);

    double avgLevel = 0, prevLevel = 0;
    double avgBass = 0, prevBass = 0;
    double avgPercussion = 0, prevPercussion = 0;
    std::optional<int64_t> firstSampleMs;
    std::optional<int64_t> lastPulseMs;
    QList<int64_t> intervals;
    std::optional<double> tempoBpm;
    double tempoConfidence = 0;
    std::optional<double> smoothedIntervalMs;
    std::optional<double> displayBpm;
    std::optional<double> displayCandidate;
    int displayCandidateCount = 0;
    std::optional<int64_t> lastSoundMs;
    std::optional<int64_t> lastDisplayMs;

private:
    void _estimate(int64_t nowMs);
    void _estimateDisplay(int64_t nowMs);
    void _clearPulseTempo();
};
