#pragma once
// A 120 BPM click track (100 Hz bursts fading out over 200 ms, 48 kHz
// stereo float) measured the way the host measures it: one cycle every
// 25 ms over the samples that arrived since the previous one. Header only:
// a user links zelvane_audio_analysis.
#include "disco_audio_analysis.h"

#include <cmath>
#include <cstdint>
#include <vector>

struct ClickTrack {
    int rate = 48000;
    int channels = 2;
    double intervalMs = 500;
    double firstOnsetMs = 300;
    double frequency = 100;
    double fadeMs = 200;
    double amplitude = 0.8;
    // Silence from this time on (no more clicks); negative: never.
    double silentFromMs = -1;

    double onsetMs(int beat) const { return firstOnsetMs + beat * intervalMs; }

    float valueAt(int64_t frame) const
    {
        const double ms = double(frame) * 1000.0 / rate;
        if (ms < firstOnsetMs || (silentFromMs >= 0 && ms >= silentFromMs))
            return 0;
        const double since = std::fmod(ms - firstOnsetMs, intervalMs);
        if (since >= fadeMs)
            return 0;
        const double envelope = 1.0 - since / fadeMs;
        return float(amplitude * envelope * std::sin(2 * 3.14159265358979323846 * frequency * since / 1000.0));
    }

    // Frames [from, from + count), interleaved.
    void render(int64_t from, size_t count, std::vector<float> &out) const
    {
        out.resize(count * size_t(channels));
        for (size_t i = 0; i < count; ++i) {
            const float value = valueAt(from + int64_t(i));
            for (int c = 0; c < channels; ++c)
                out[i * size_t(channels) + size_t(c)] = value;
        }
    }
};

// The host's cycles over a click track, in the track's own time.
class ClickTrackHost {
public:
    explicit ClickTrackHost(ClickTrack track = {})
        : m_track(track), m_analysis(AudioFormat{AudioSampleKind::Float, 32, track.channels, track.rate})
    {
    }

    // Runs every cycle that ended by `ms` and returns the readings of the last
    // one.
    AudioReadings readingsAt(int64_t ms)
    {
        while (m_nextCycleMs <= ms) {
            const int64_t endFrame = m_nextCycleMs * m_track.rate / 1000;
            m_analysis.BeginCycle();
            if (endFrame > m_frame) {
                m_track.render(m_frame, size_t(endFrame - m_frame), m_buffer);
                m_analysis.AddPacket(reinterpret_cast<const uint8_t *>(m_buffer.data()), size_t(endFrame - m_frame),
                                     false);
                m_frame = endFrame;
            }
            m_last = m_analysis.Readings();
            m_nextCycleMs += 25;
        }
        return m_last;
    }
    const ClickTrack &track() const { return m_track; }
    ClickTrack &track() { return m_track; }

private:
    ClickTrack m_track;
    DiscoAudioAnalysis m_analysis;
    std::vector<float> m_buffer;
    int64_t m_frame = 0;
    int64_t m_nextCycleMs = 25;
    AudioReadings m_last;
};
