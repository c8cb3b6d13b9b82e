#pragma once
// The sound measure behind the disco: every capture cycle, the samples that
// arrived since the previous one give three readings, the level (root mean
// square of the signal), the bass (40 to 200 Hz, the difference of two
// one-pole low-passes) and the percussion (above 1500 Hz, the signal minus a
// one-pole low-pass). Plain arithmetic on bytes, no platform: the capture
// sources (WASAPI, PulseAudio, a test's script) hand it their packets.
#include <cstddef>
#include <cstdint>
#include <vector>

// The error code of a sample format the measure does not read
// (AUDCLNT_E_UNSUPPORTED_FORMAT).
inline constexpr int32_t kAudioUnsupportedFormat = int32_t(0x88890008u);

enum class AudioSampleKind { Float, Integer, Other };

// The layout of the samples of a capture: interleaved by channel,
// `bitsPerSample` being the container size.
struct AudioFormat {
    AudioSampleKind kind = AudioSampleKind::Other;
    int bitsPerSample = 0;
    int channels = 0;
    int sampleRate = 48000;
};

// The layout a Windows wave format describes (the bytes of a WAVEFORMATEX,
// `size` of them): float or integer from the format tag, or from the
// sub-format of an extensible format whose extension has at least 22 bytes;
// anything else is AudioSampleKind::Other.
AudioFormat AudioFormatFromWaveFormat(const uint8_t *bytes, size_t size);

// 0 when the measure reads `format` (32-bit float; 16, 24 or 32-bit
// integers), else kAudioUnsupportedFormat.
int32_t CheckAudioFormat(const AudioFormat &format);

struct AudioReadings {
    double level = 0;
    double bass = 0;
    double percussion = 0;
};

class DiscoAudioAnalysis {
public:
    // The filters for `format` (a rate of 0 or less counts as 48 kHz), all
    // states at 0. Allocates the per-channel states; nothing else does.
    explicit DiscoAudioAnalysis(const AudioFormat &format);

    // Starts a cycle: the sums restart from 0.
    void BeginCycle();
    // One packet of `frames` frames at `data`; a silent packet counts as
    // zeros. A sample that is not a finite number counts as 0.
    void AddPacket(const uint8_t *data, size_t frames, bool silent);
    // The readings of the cycle: all 0 when no sample arrived.
    AudioReadings Readings() const;

    double k40() const { return m_k40; }
    double k200() const { return m_k200; }
    double k1500() const { return m_k1500; }
    size_t samplesInCycle() const { return m_samples; }

private:
    void Add(double x, size_t channel);

    AudioFormat m_format;
    double m_k40, m_k200, m_k1500;
    std::vector<double> m_s40, m_s200, m_s1500;
    size_t m_samples = 0;
    double m_sumLevel = 0, m_sumBass = 0, m_sumHigh = 0;
};
