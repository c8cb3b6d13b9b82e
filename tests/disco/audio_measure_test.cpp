// The sound measure of the host, the reading record and the pulse detector,
// without any device: byte tables through the measure, readings through the
// detector, and a 120 BPM click track through both on a 35 ms poll.
#include "disco/audio_pulse_detector.h"
#include "disco/disco_audio_capture.h"
#include "disco_audio_analysis.h"
#include "support/click_track.h"

#include <gtest/gtest.h>

#include <QVariantMap>
#include <cmath>
#include <cstring>
#include <limits>
#include <numeric>
#include <vector>

namespace {

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kInf = std::numeric_limits<double>::infinity();

// Copies the values in the host's byte order, four bytes each. Several channels must already be
// interleaved in the input.
std::vector<uint8_t> floats(const std::vector<float> &values)
{
    std::vector<uint8_t> bytes(values.size() * 4);
    std::memcpy(bytes.data(), values.data(), bytes.size());
    return bytes;
}

// `count` frames of a sine wave at `frequency` on every channel.
std::vector<float> sine(double frequency, int rate, int channels, size_t count, double amplitude = 0.5)
{
    // Each frame pushes the same value once per channel, so the result is interleaved: 480 stereo
    // frames give 960 floats, or 3840 bytes.
    std::vector<float> out;
    for (size_t i = 0; i < count; ++i)
        for (int c = 0; c < channels; ++c)
            out.push_back(float(amplitude * std::sin(2 * 3.14159265358979323846 * frequency * double(i) / rate)));
    return out;
}

// Measures one packet in one cycle of a new analysis, so no filter state carries over between
// calls. frames counts frames, not samples or bytes, and bytes must hold at least frames times
// channels times the sample size.
AudioReadings measure(const AudioFormat &format, const std::vector<uint8_t> &bytes, size_t frames, bool silent = false)
{
    DiscoAudioAnalysis analysis(format);
    analysis.BeginCycle();
    analysis.AddPacket(bytes.data(), frames, silent);
    return analysis.Readings();
}

// One frame takes 8 bytes, two channels of four bytes, which is the factor 8 in the buffer sizes
// and offsets below.
const AudioFormat kStereoFloat{AudioSampleKind::Float, 32, 2, 48000};

TEST(DiscoAudioAnalysis, ReadsEveryFormatAndMeasuresTheSignal)
{
    // Full-scale square waves in each accepted format: level 1.
    const struct {
        const char *name;
        AudioFormat format;
        // The integer rows use the lowest code for both halves: 0x8000 is -32768, which is exactly
        // -1 after division by 32768. The highest code, 32767, would give 0.99997 and miss the
        // tolerance of 1e-9. The level is a root mean square, so the sign does not matter.
        std::vector<uint8_t> plus, minus;
    } squares[] = {
        {"float 32", {AudioSampleKind::Float, 32, 1, 48000}, floats({1.0f}), floats({-1.0f})},
        {"int 16", {AudioSampleKind::Integer, 16, 1, 48000}, {0x00, 0x80}, {0x00, 0x80}},
        {"int 24", {AudioSampleKind::Integer, 24, 1, 48000}, {0x00, 0x00, 0x80}, {0x00, 0x00, 0x80}},
        {"int 32", {AudioSampleKind::Integer, 32, 1, 48000}, {0, 0, 0, 0x80}, {0, 0, 0, 0x80}},
    };
    for (const auto &c : squares) {
        std::vector<uint8_t> bytes;
        // The half changes every 24 samples, so a period is 48 samples, or 1000 Hz at 48000.
        for (int i = 0; i < 480; ++i)
            bytes.insert(bytes.end(), (i / 24) % 2 ? c.plus.begin() : c.minus.begin(),
                         (i / 24) % 2 ? c.plus.end() : c.minus.end());
        EXPECT_NEAR(measure(c.format, bytes, 480).level, 1.0, 1e-9) << c.name;
    }
    // Signed little-endian decoding: half scale in each integer size.
    const struct {
        AudioFormat format;
        std::vector<uint8_t> bytes;
        // With a single sample the level is its absolute value. 0x4000 is 16384 / 32768 = 0.5 and
        // 0xC000 is -16384, also 0.5; read as unsigned, 0xC000 would give 1.5, and with its bytes
        // swapped 0x4000 would give about 0.002.
        double value;
    } halves[] = {
        {{AudioSampleKind::Integer, 16, 1, 48000}, {0x00, 0x40}, 0.5},
        {{AudioSampleKind::Integer, 16, 1, 48000}, {0x00, 0xC0}, 0.5},
        {{AudioSampleKind::Integer, 24, 1, 48000}, {0x00, 0x00, 0xC0}, 0.5},
        {{AudioSampleKind::Integer, 24, 1, 48000}, {0x00, 0x00, 0x40}, 0.5},
        {{AudioSampleKind::Integer, 32, 1, 48000}, {0, 0, 0, 0xC0}, 0.5},
        {{AudioSampleKind::Float, 32, 1, 48000}, floats({-0.5f}), 0.5},
    };
    for (const auto &c : halves)
        EXPECT_NEAR(measure(c.format, c.bytes, 1).level, c.value, 1e-9) << c.format.bitsPerSample;

    // Silence, a silent packet and a cycle without packets: all 0.
    const std::vector<uint8_t> zeros(480 * 8, 0);
    // The second packet holds a real 1000 Hz tone but is marked silent, so the flag has to win
    // over the bytes.
    for (const AudioReadings r :
         {measure(kStereoFloat, zeros, 480), measure(kStereoFloat, floats(sine(1000, 48000, 2, 480)), 480, true)}) {
        EXPECT_EQ(r.level, 0);
        EXPECT_EQ(r.bass, 0);
        EXPECT_EQ(r.percussion, 0);
    }
    DiscoAudioAnalysis idle(kStereoFloat);
    idle.BeginCycle();
    // The temporary byte vector lives until the end of this statement, so the pointer stays valid
    // during the call.
    idle.AddPacket(floats(sine(100, 48000, 2, 480)).data(), 480, false);
    idle.BeginCycle();
    // The second BeginCycle drops the tone measured before it. With no samples to average, the
    // level must be 0 and not the result of a division by zero.
    EXPECT_EQ(idle.Readings().level, 0);
    EXPECT_EQ(idle.samplesInCycle(), 0u);

    // Non-finite samples count as 0.
    const std::vector<uint8_t> odd = floats({std::numeric_limits<float>::quiet_NaN(), 1.0f,
                                             std::numeric_limits<float>::infinity(), -1.0f});
    // The replaced samples still count in the average: two of the four squares are 1, so the level
    // is sqrt(2 / 4) = 0.707. Leaving them out of the count would give 1.
    const AudioReadings r = measure(kStereoFloat, odd, 2);
    EXPECT_NEAR(r.level, std::sqrt(0.5), 1e-9);
    // One NaN that entered a filter would stay in its state and spoil every later reading.
    EXPECT_TRUE(std::isfinite(r.bass) && std::isfinite(r.percussion));
}

TEST(DiscoAudioAnalysis, SeparatesTheBassFromThePercussion)
{
    // Half a second so the filters settle, measured on the second half.
    for (const double frequency : {100.0, 5000.0}) {
        DiscoAudioAnalysis analysis(kStereoFloat);
        const std::vector<uint8_t> bytes = floats(sine(frequency, 48000, 2, 24000));
        analysis.BeginCycle();
        analysis.AddPacket(bytes.data(), 12000, false);
        analysis.BeginCycle();
        // The offset continues the same sine without a jump in phase. 12000 frames are 250 ms,
        // which holds 25 whole periods at 100 Hz and 1250 at 5000 Hz, so the level comes out at
        // 0.5 / sqrt(2) = 0.354.
        analysis.AddPacket(bytes.data() + 12000 * 8, 12000, false);
        const AudioReadings r = analysis.Readings();
        EXPECT_NEAR(r.level, 0.5 / std::sqrt(2.0), 0.01) << frequency;
        // The bands are compared with each other, not with fixed values, so the check does not
        // depend on the exact gain of the filters.
        if (frequency < 1000)
            EXPECT_GT(r.bass, 8 * r.percussion) << r.bass << " " << r.percussion;
        else
            EXPECT_GT(r.percussion, 8 * r.bass) << r.bass << " " << r.percussion;
    }
}

TEST(DiscoAudioAnalysis, ChecksTheFormatAndTakesItsRate)
{
    const struct {
        AudioFormat format;
        int32_t result;
    } formats[] = {
        {{AudioSampleKind::Float, 32, 2, 48000}, 0},         {{AudioSampleKind::Float, 64, 2, 48000}, kAudioUnsupportedFormat},
        {{AudioSampleKind::Integer, 8, 2, 48000}, kAudioUnsupportedFormat},
        {{AudioSampleKind::Integer, 16, 2, 48000}, 0},       {{AudioSampleKind::Integer, 24, 2, 48000}, 0},
        {{AudioSampleKind::Integer, 32, 2, 48000}, 0},       {{AudioSampleKind::Other, 32, 2, 48000}, kAudioUnsupportedFormat},
    };
    for (const auto &c : formats)
        EXPECT_EQ(CheckAudioFormat(c.format), c.result) << c.format.bitsPerSample;
    // The tables compare with the constant itself and would follow a change of its value; this
    // line pins the number.
    EXPECT_EQ(kAudioUnsupportedFormat, -2004287480);

    // Windows wave formats, read from their bytes.
    auto wave = [](uint16_t tag, uint16_t bits, uint16_t extension, uint32_t subFormat) {
        std::vector<uint8_t> b(40, 0);
        // Writes the low byte first whatever the host's byte order; put32 builds on it with the
        // low half first.
        auto put16 = [&](size_t at, uint16_t v) { b[at] = uint8_t(v); b[at + 1] = uint8_t(v >> 8); };
        auto put32 = [&](size_t at, uint32_t v) { put16(at, uint16_t(v)); put16(at + 2, uint16_t(v >> 16)); };
        put16(0, tag);
        put16(2, 2);
        put32(4, 44100);
        put16(14, bits);
        put16(16, extension);
        put32(24, subFormat);
        // Completes the sub-format GUID after its first four bytes. It is the same for all the
        // rows, so they differ only in the number passed as subFormat.
        const uint8_t tail[12] = {0x00, 0x00, 0x10, 0x00, 0x80, 0x00, 0x00, 0xaa, 0x00, 0x38, 0x9b, 0x71};
        std::memcpy(b.data() + 28, tail, 12);
        return AudioFormatFromWaveFormat(b.data(), b.size());
    };
    const struct {
        const char *name;
        // With tag 0xFFFE the sample kind comes from the sub-format, 3 for float and 1 for
        // integer, and only if the extension has its full 22 bytes, the 40 of the structure less
        // the 18 of the basic header. The plain tags 1 and 3 need no extension.
        AudioFormat format;
        int32_t result;
    } waves[] = {
        {"float", wave(3, 32, 0, 0), 0},
        {"float 64", wave(3, 64, 0, 0), kAudioUnsupportedFormat},
        {"pcm 16", wave(1, 16, 0, 0), 0},
        {"pcm 24", wave(1, 24, 0, 0), 0},
        {"pcm 8", wave(1, 8, 0, 0), kAudioUnsupportedFormat},
        {"extensible float", wave(0xFFFE, 32, 22, 3), 0},
        {"extensible pcm 24", wave(0xFFFE, 24, 22, 1), 0},
        {"extensible, short extension", wave(0xFFFE, 32, 21, 3), kAudioUnsupportedFormat},
        {"extensible, other sub-format", wave(0xFFFE, 32, 22, 2), kAudioUnsupportedFormat},
        {"a-law", wave(6, 16, 0, 0), kAudioUnsupportedFormat},
    };
    for (const auto &c : waves)
        EXPECT_EQ(CheckAudioFormat(c.format), c.result) << c.name;
    EXPECT_EQ(wave(3, 32, 0, 0).channels, 2);
    EXPECT_EQ(wave(3, 32, 0, 0).sampleRate, 44100);

    // The coefficients follow 1 - exp(-2 * pi * f / rate). For 40 Hz at 44100 that is 1 -
    // exp(-0.0057) = 0.00568, so a rate fixed at 48000 would give 0.00522 and fail.
    const DiscoAudioAnalysis cd(AudioFormat{AudioSampleKind::Float, 32, 2, 44100});
    EXPECT_NEAR(cd.k40(), 0.00568, 0.00001);
    EXPECT_NEAR(cd.k200(), 0.0281, 0.0001);
    EXPECT_NEAR(cd.k1500(), 0.192, 0.001);
    // A default-constructed format ends up with the coefficients of 48000 Hz.
    const DiscoAudioAnalysis none(AudioFormat{});
    EXPECT_NEAR(none.k40(), 1 - std::exp(-2 * 3.14159265358979323846 * 40 / 48000), 1e-12);
}

TEST(DiscoAudioFeatures, TakesOnlyFiniteNumbersClampedToOne)
{
    const struct {
        QVariant value;
        // An unusable band is empty and not 0, so the detector can tell "no band" from "a silent
        // band" and use the level instead. The level has nothing to fall back on and becomes 0.
        std::optional<double> band;
        double level;
    } cases[] = {
        {QVariant(0.25), 0.25, 0.25},   {QVariant(3.0), 1.0, 1.0},    {QVariant(-0.5), 0.0, 0.0},
        {QVariant(int(1)), 1.0, 1.0},   {QVariant(kNaN), std::nullopt, 0}, {QVariant(kInf), std::nullopt, 0},
        {QVariant(QStringLiteral("0.5")), std::nullopt, 0}, {QVariant(), std::nullopt, 0},
        {QVariant(true), std::nullopt, 0},
    };
    for (const auto &c : cases) {
        // The same value goes under all three keys, so each row tests the level and the bands
        // together. Text and booleans are refused although QVariant could convert them to numbers.
        const DiscoAudioFeatures f = DiscoAudioFeatures::fromMap(
            {{QStringLiteral("level"), c.value}, {QStringLiteral("bass"), c.value}, {QStringLiteral("percussion"), c.value}});
        EXPECT_EQ(f.level, c.level) << c.value.toString().toStdString();
        EXPECT_EQ(f.bass, c.band) << c.value.toString().toStdString();
        EXPECT_EQ(f.percussion, c.band) << c.value.toString().toStdString();
    }
    EXPECT_EQ(DiscoAudioFeatures::fromMap({}).bass, std::nullopt);
}

// ---- The detector ------------------------------------------------------------------------

const QString kMix = QStringLiteral("mix");

// Readings of the level alone, steady `base` with `peak` at the given times.
bool levelPulse(AudioPulseDetector &d, int64_t t, double level) { return d.sample(t, kMix, {}, {}, level, 0.6); }

// Pulses `interval` ms apart (a steady low level between them, read every
// 35 ms); returns the pulse times.
std::vector<int64_t> pulsesEvery(AudioPulseDetector &d, const std::vector<int64_t> &onsets, int64_t &t)
{
    // t belongs to the caller and ends 5 ms after the last onset, so another call would continue
    // the same timeline. Pulses found on the low readings are recorded too, and comparing the
    // result with the onsets therefore also catches false pulses.
    std::vector<int64_t> found;
    for (const int64_t onset : onsets) {
        for (; t < onset; t += 5)
            if (levelPulse(d, t, 0.004))
                found.push_back(t);
        if (levelPulse(d, onset, 0.05))
            found.push_back(onset);
        t = onset + 5;
    }
    return found;
}

TEST(AudioPulseDetector, FindsPulsesAboveTheThresholdAndTheAverage)
{
    // Sensitivity 0.6: threshold 0.0118, factor 1.62.
    AudioPulseDetector d;
    for (int64_t t = 0; t <= 300; t += 35)
        EXPECT_FALSE(levelPulse(d, t, 0.005));
    // The average is at most 0.005 here, so the factor asks for no more than 1.62 * 0.005 =
    // 0.0081, and 0.02 passes both limits.
    EXPECT_TRUE(levelPulse(d, 335, 0.02));
    EXPECT_FALSE(levelPulse(d, 370, 0.005));
    EXPECT_FALSE(levelPulse(d, 535, 0.02)); // 200 ms after the last pulse
    // This is 265 ms after the pulse at 335 but only 65 ms after the refused reading, so a refused
    // reading does not restart the wait.
    EXPECT_TRUE(levelPulse(d, 600, 0.03));

    // Below the threshold, or not far enough above the average: no pulse.
    AudioPulseDetector quiet;
    for (int64_t t = 0; t <= 300; t += 35)
        levelPulse(quiet, t, 0.005);
    // 0.011 is above 1.62 times the average, 0.0081, so only the threshold of 0.0118 holds it
    // back.
    EXPECT_FALSE(levelPulse(quiet, 335, 0.011));
    AudioPulseDetector loud;
    for (int64_t t = 0; t <= 3000; t += 35)
        levelPulse(loud, t, 0.02);
    // The opposite case: 0.025 is above the threshold, but after 3 s at 0.02 the factor asks for
    // about 0.0324.
    EXPECT_FALSE(levelPulse(loud, 3035, 0.025));

    // The first 160 ms after the start never pulse.
    AudioPulseDetector early;
    EXPECT_FALSE(levelPulse(early, 1000, 0.005));
    // The start is the first reading, here at 1000, not time 0: 159 ms later even a very loud
    // reading is ignored, and 1 ms after that one counts.
    EXPECT_FALSE(levelPulse(early, 1159, 0.5));
    EXPECT_TRUE(levelPulse(early, 1160, 0.9));

    // Non-finite or negative levels change nothing.
    AudioPulseDetector untouched;
    for (const double odd : {kNaN, kInf, -kInf, -0.1})
        EXPECT_FALSE(levelPulse(untouched, 500, odd));
    // A bad reading must not count as the first one either, or the 160 ms would run from it.
    EXPECT_FALSE(untouched.firstSampleMs.has_value());
    EXPECT_EQ(untouched.avgLevel, 0);
    EXPECT_EQ(untouched.prevLevel, 0);

    // The attack mode: "bass" ignores a percussion burst, "percussion" a bass
    // one, "mix" takes both; non-finite bands fall back to the level.
    const struct {
        const char *mode;
        double bass, percussion;
        // The last reading has a level of 0.05 in each row, so a row without a pulse shows that
        // the level is not consulted while the chosen band is usable.
        bool pulse;
    } modes[] = {{"bass", 0.001, 0.05, false}, {"bass", 0.05, 0.001, true},    {"percussion", 0.05, 0.001, false},
                 {"percussion", 0.001, 0.05, true}, {"mix", 0.001, 0.05, true}, {"mix", 0.05, 0.001, true}};
    for (const auto &c : modes) {
        AudioPulseDetector m;
        for (int64_t t = 0; t <= 300; t += 35)
            m.sample(t, QString::fromLatin1(c.mode), 0.001, 0.001, 0.005, 0.6);
        EXPECT_EQ(m.sample(335, QString::fromLatin1(c.mode), c.bass, c.percussion, 0.05, 0.6), c.pulse) << c.mode;
    }
    AudioPulseDetector nanBands;
    for (int64_t t = 0; t <= 300; t += 35)
        nanBands.sample(t, QStringLiteral("bass"), 0.001, 0.001, 0.005, 0.6);
    EXPECT_TRUE(nanBands.sample(335, QStringLiteral("bass"), kNaN, 0.001, 0.05, 0.6));
    // The NaN was replaced for this decision only; the stored band keeps its last good value for
    // the next comparison.
    EXPECT_EQ(nanBands.prevBass, 0.001);
}

TEST(AudioPulseDetector, EstimatesTheTempoAndItsDisplay)
{
    // Pulses 500 ms apart: 120 BPM from the fifth pulse on.
    AudioPulseDetector d;
    int64_t t = 0;
    std::vector<int64_t> onsets;
    for (int i = 0; i < 5; ++i)
        onsets.push_back(300 + 500 * i);
    // The first onset, at 300, is already past the quiet start. Equality means that each onset was
    // found at its own time and nothing in between.
    EXPECT_EQ(pulsesEvery(d, onsets, t), onsets);
    ASSERT_TRUE(d.tempoBpm.has_value());
    EXPECT_NEAR(*d.tempoBpm, 120, 1e-9);
    ASSERT_TRUE(d.displayBpm.has_value());
    EXPECT_NEAR(*d.displayBpm, 120, 1e-9);
    // A single 250 ms interval among 500 ms ones folds to 500 when the
    // smoothed interval is 500.
    AudioPulseDetector folded;
    // The state is set directly instead of being played in. The next pulse adds 20500 - 20000 =
    // 500, and with 250 doubled to 500 all five intervals agree, which gives the confidence of
    // 1.0.
    folded.intervals = {500, 500, 250, 500};
    folded.smoothedIntervalMs = 500;
    folded.lastPulseMs = 20000;
    folded.prevLevel = folded.avgLevel = 0.001;
    folded.firstSampleMs = 0;
    EXPECT_TRUE(levelPulse(folded, 20500, 0.05));
    EXPECT_EQ(folded.tempoConfidence, 1.0);
    ASSERT_TRUE(folded.tempoBpm.has_value());
    EXPECT_NEAR(*folded.tempoBpm, 120, 1e-9);

    // Displayed tempi: 300 ms gives 200, 1000 ms gives 60.
    for (const auto &[interval, shown] : {std::pair{300, 200.0}, std::pair{1000, 60.0}}) {
        AudioPulseDetector r;
        int64_t at = 0;
        std::vector<int64_t> times;
        // Five pulses give four intervals. Both tempi are shown as measured, without halving 200
        // or doubling 60.
        for (int i = 0; i < 5; ++i)
            times.push_back(300 + interval * i);
        pulsesEvery(r, times, at);
        ASSERT_TRUE(r.displayBpm.has_value()) << interval;
        EXPECT_NEAR(*r.displayBpm, shown, 1e-9) << interval;
    }

    // A displayed 120 moves by at most 2 BPM; a jump needs three estimates.
    auto displayed120 = [] {
        // A detector that shows 120 and had its last pulse at 10000, so the next interval is the
        // time since then. The low stored levels let a reading of 0.05 count as an attack.
        AudioPulseDetector r;
        r.displayBpm = 120;
        r.lastDisplayMs = 10000;
        r.lastSoundMs = 10000;
        r.firstSampleMs = 0;
        r.lastPulseMs = 10000;
        r.avgLevel = r.prevLevel = 0.001;
        return r;
    };
    AudioPulseDetector small = displayed120();
    small.intervals = {469, 469, 469};
    EXPECT_TRUE(levelPulse(small, 10469, 0.05)); // 60000 / 469 = 127.9
    EXPECT_NEAR(*small.displayBpm, 122, 0.05);
    AudioPulseDetector jump = displayed120();
    // 375 ms is 160 BPM, 40 away from the display, so it is held as a candidate. The first two
    // estimates leave 120 and count 1 and 2; the third moves the display by one step of 2 and
    // resets the count.
    jump.intervals = {375, 375, 375};
    int64_t at = 10000;
    for (int i = 1; i <= 3; ++i) {
        at += 375;
        // Undoes the effect of the last loud reading; otherwise the next 0.05 would no longer
        // stand out from it.
        jump.prevLevel = jump.avgLevel = 0.001;
        jump.lastSoundMs = at;
        EXPECT_TRUE(levelPulse(jump, at, 0.05));
        EXPECT_NEAR(*jump.displayBpm, i < 3 ? 120 : 122, 1e-9) << i;
        EXPECT_EQ(jump.displayCandidateCount, i < 3 ? i : 0);
    }

    // An interval of 2100 ms clears the tempo, and so do 3 s without a pulse.
    AudioPulseDetector late = d;
    late.prevLevel = late.avgLevel = 0.001;
    const int64_t last = *late.lastPulseMs;
    // The attack is still reported as a pulse; only the 2100 ms gap is rejected, together with the
    // intervals collected before it.
    EXPECT_TRUE(levelPulse(late, last + 2100, 0.05));
    EXPECT_FALSE(late.tempoBpm.has_value());
    EXPECT_TRUE(late.intervals.empty());
    AudioPulseDetector gone = d;
    // The last pulse is forgotten as well, so the next one starts afresh instead of measuring an
    // interval across the pause.
    levelPulse(gone, *gone.lastPulseMs + 3000, 0.001);
    EXPECT_FALSE(gone.tempoBpm.has_value());
    EXPECT_FALSE(gone.lastPulseMs.has_value());
}

// The click track measured as the host does, polled every 35 ms.
TEST(AudioPulseDetector, FollowsAClickTrackThroughTheMeasure)
{
    ClickTrack track;
    // The silence starts 1 ms before the onset with index 24, so exactly the clicks 0 to 23 are
    // heard.
    track.silentFromMs = track.onsetMs(24) - 1;
    ClickTrackHost host(track);
    AudioPulseDetector d;
    std::vector<int64_t> pulses;
    std::optional<double> tempoAtLastBeat;
    // 24 beats of 500 ms take 12 s, and the detector needs 3 s without a pulse to drop the tempo,
    // so the poll goes on after the last click.
    for (int64_t t = 0; t <= 16000; t += 35) {
        const AudioReadings r = host.readingsAt(t);
        if (d.sample(t, kMix, r.bass, r.percussion, r.level, 0.6))
            pulses.push_back(t);
        // Kept only while the track sounds, because the tempo is gone by the end of the loop.
        if (t < track.silentFromMs)
            tempoAtLastBeat = d.tempoBpm;
        // NaN levels change nothing.
        const AudioPulseDetector before = d;
        EXPECT_FALSE(d.sample(t, kMix, r.bass, r.percussion, kNaN, 0.6));
        EXPECT_EQ(d.avgLevel, before.avgLevel);
        EXPECT_EQ(d.lastSoundMs, before.lastSoundMs);
    }
    ASSERT_EQ(pulses.size(), 24u);
    for (size_t i = 0; i < pulses.size(); ++i) {
        EXPECT_GE(pulses[i], track.onsetMs(int(i)));
        if (i > 0) {
            // Pulses fall on multiples of 35 ms, so a 500 ms beat shows up as 490 or 525, both
            // within 40.
            EXPECT_NEAR(double(pulses[i] - pulses[i - 1]), 500, 40) << i;
        }
    }
    // Over 20 intervals a poll error of up to 35 ms shrinks to 1.75 ms per beat, hence the
    // narrower tolerance.
    EXPECT_NEAR(double(pulses[20] - pulses[0]) / 20, 500, 5);
    ASSERT_TRUE(tempoAtLastBeat.has_value());
    EXPECT_NEAR(*tempoAtLastBeat, 120, 5);
    // After the silence: no pulse, and the tempo is forgotten.
    EXPECT_LT(pulses.back(), track.silentFromMs + 100);
    EXPECT_FALSE(d.tempoBpm.has_value());
    EXPECT_FALSE(d.displayBpm.has_value());
}

} // namespace
