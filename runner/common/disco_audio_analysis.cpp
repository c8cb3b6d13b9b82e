/*
 * Turns raw capture bytes into three root-mean-square figures. The AudioFormat sizes and tunes the
 * filters; then, for each cycle, BeginCycle() clears the sums, AddPacket() decodes and filters
 * sample by sample, and Readings() averages. Filter states are kept per channel and outlive the
 * cycle, while the sums mix all channels. Nothing here locks, so one thread must make these calls.
 */
#include "disco_audio_analysis.h"

#include <cmath>
#include <cstring>

namespace {
constexpr double kPi = 3.14159265358979323846;

// The step of a one-pole low-pass: 200 Hz at a rate of 48000 gives 1 - exp(-0.02618), about
// 0.0258.
double coefficient(double cutoff, double rate) { return 1.0 - std::exp(-2.0 * kPi * cutoff / rate); }

// The format must have passed CheckAudioFormat(): a float takes four bytes whatever
// `bitsPerSample` says.
double sampleAt(const uint8_t *p, const AudioFormat &format)
{
    if (format.kind == AudioSampleKind::Float) {
        float value;
        std::memcpy(&value, p, sizeof value);
        return double(value);
    }
    switch (format.bitsPerSample) {
    case 16: {
        const int16_t value = int16_t(uint16_t(p[0]) | uint16_t(p[1]) << 8);
        return value / 32768.0;
    }
    case 24: {
        // The bytes 00 00 80 give 0x800000; bit 23 is the sign, so 0x1000000 is taken off, leaving
        // -8388608, which scales to -1.0.
        int32_t value = int32_t(uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16);
        if (value & 0x800000)
            value -= 0x1000000;
        return value / 8388608.0;
    }
    case 32: {
        const int32_t value =
            int32_t(uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24);
        return value / 2147483648.0;
    }
    default:
        return 0;
    }
}
uint16_t word(const uint8_t *p) { return uint16_t(p[0] | p[1] << 8); }
uint32_t dword(const uint8_t *p) { return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24; }

// The last 12 bytes shared by the PCM and float sub-formats
// (xxxxxxxx-0000-0010-8000-00aa00389b71).
constexpr uint8_t kSubFormatTail[12] = {0x00, 0x00, 0x10, 0x00, 0x80, 0x00, 0x00, 0xaa, 0x00, 0x38, 0x9b, 0x71};
} // namespace

AudioFormat AudioFormatFromWaveFormat(const uint8_t *bytes, size_t size)
{
    constexpr uint16_t kPcm = 1, kFloat = 3, kExtensible = 0xFFFE;
    AudioFormat format;
    if (!bytes || size < 16)
        return format;
    format.channels = word(bytes + 2);
    format.sampleRate = int(dword(bytes + 4));
    format.bitsPerSample = word(bytes + 14);
    uint32_t tag = word(bytes);
    if (tag == kExtensible) {
        // The extension: valid bits, channel mask, then the sub-format GUID.
        const uint16_t extension = size >= 18 ? word(bytes + 16) : 0;
        // Returning here leaves the kind at Other, which CheckAudioFormat() refuses, although
        // channels, rate and bits are already filled in.
        if (extension < 22 || size < 40)
            return format;
        const uint8_t *guid = bytes + 24;
        // The tag sits in the GUID's first four bytes, but only when the tail matches; 0 fits
        // neither kind below.
        tag = std::memcmp(guid + 4, kSubFormatTail, 12) == 0 && dword(guid) <= 0xFFFF ? dword(guid) : 0;
    }
    if (tag == kFloat)
        format.kind = AudioSampleKind::Float;
    else if (tag == kPcm)
        format.kind = AudioSampleKind::Integer;
    return format;
}

int32_t CheckAudioFormat(const AudioFormat &format)
{
    if (format.kind == AudioSampleKind::Float && format.bitsPerSample == 32)
        return 0;
    if (format.kind == AudioSampleKind::Integer
        && (format.bitsPerSample == 16 || format.bitsPerSample == 24 || format.bitsPerSample == 32))
        return 0;
    return kAudioUnsupportedFormat;
}

DiscoAudioAnalysis::DiscoAudioAnalysis(const AudioFormat &format) : m_format(format)
{
    const double rate = format.sampleRate > 0 ? double(format.sampleRate) : 48000.0;
    m_k40 = coefficient(40, rate);
    m_k200 = coefficient(200, rate);
    m_k1500 = coefficient(1500, rate);
    const size_t channels = format.channels > 0 ? size_t(format.channels) : 0;
    m_s40.assign(channels, 0.0);
    m_s200.assign(channels, 0.0);
    m_s1500.assign(channels, 0.0);
}

void DiscoAudioAnalysis::BeginCycle()
{
    // The filter states are left alone: clearing them would start every cycle with a false jump in
    // the signal.
    m_samples = 0;
    m_sumLevel = m_sumBass = m_sumHigh = 0;
}

void DiscoAudioAnalysis::Add(double x, size_t c)
{
    // A NaN would otherwise stay in the filter states for good and spoil every later reading.
    if (!std::isfinite(x))
        x = 0;
    m_s40[c] += (x - m_s40[c]) * m_k40;
    m_s200[c] += (x - m_s200[c]) * m_k200;
    m_s1500[c] += (x - m_s1500[c]) * m_k1500;
    const double band = m_s200[c] - m_s40[c];
    const double high = x - m_s1500[c];
    m_sumLevel += x * x;
    m_sumBass += band * band;
    m_sumHigh += high * high;
}

void DiscoAudioAnalysis::AddPacket(const uint8_t *data, size_t frames, bool silent)
{
    const size_t channels = m_s40.size();
    if (channels == 0 || frames == 0 || CheckAudioFormat(m_format) != 0)
        return;
    const size_t n = frames * channels;
    const size_t bytes = size_t(m_format.bitsPerSample / 8);
    // Silence runs through the filters too, so they settle towards 0 and its samples count in the
    // averages.
    for (size_t i = 0; i < n; ++i) {
        const double x = silent || !data ? 0.0 : sampleAt(data + i * bytes, m_format);
        Add(x, i % channels);
    }
    m_samples += n;
}

AudioReadings DiscoAudioAnalysis::Readings() const
{
    if (m_samples == 0)
        return {};
    // Samples, not frames: 480 stereo frames with 0.5 on the left and 0 on the right sum to 120
    // over 960, a level of about 0.354.
    const double n = double(m_samples);
    return {std::sqrt(m_sumLevel / n), std::sqrt(m_sumBass / n), std::sqrt(m_sumHigh / n)};
}
