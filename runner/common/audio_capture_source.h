#pragma once
// Where the disco's sound comes from: the platform's capture (WASAPI on
// Windows, a PulseAudio record stream elsewhere) or a test's script. A source
// lives on the capture thread only, from its opening to the end of the
// capture; destroying it releases everything it holds.
#include "disco_audio_analysis.h"

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

class AudioCaptureSource {
public:
    virtual ~AudioCaptureSource() = default;
    // Opens the sound the computer plays (`loopback`) or the microphone, and
    // starts it. Returns 0, or the code of the first step that failed;
    // `format` gets what is known of the samples, also after a failure. Gives
    // up early when `running` turns false.
    virtual int32_t Open(bool loopback, AudioFormat &format, const std::atomic<bool> &running) = 0;
    // Hands every packet that has already arrived to `analysis`, never
    // waiting for more; stops early when `running` turns false. Returns 0, or
    // the code of the call that failed (the capture then ends).
    virtual int32_t Drain(DiscoAudioAnalysis &analysis, const std::atomic<bool> &running) = 0;
};

using AudioSourceFactory = std::function<std::unique_ptr<AudioCaptureSource>()>;

// The platform's capture.
AudioSourceFactory PlatformAudioSourceFactory();

// What the user is told to check after a capture failure, after the code.
std::string PlatformAudioAdvice();
