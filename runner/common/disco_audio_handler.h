#pragma once
// The host's side of "zelvane/disco_audio": on "start" one capture thread
// measures the computer's sound or the microphone every 25 ms (level, bass,
// percussion); "level" and "features" answer the last readings, "stop" ends
// the capture. The window creates the handler once the engine's view exists
// and releases it when the window is destroyed.
//
// The readings, the wanted state and the last failure are atomics shared
// with the capture thread; everything else, the channel and the thread
// handle included, belongs to the window's message loop.
#include "audio_capture_source.h"
#include "method_channel.h"

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <thread>

inline constexpr char kDiscoAudioChannelName[] = "zelvane/disco_audio";

// The code kept when the system refuses to create the capture thread
// (E_OUTOFMEMORY).
inline constexpr int32_t kAudioThreadRefused = int32_t(0x8007000Eu);

// How work reaches the window's message loop: `post` may be called from any
// thread and runs its task soon on the loop; `postAfter` is called on the
// loop and runs its task there after `ms` milliseconds.
struct HostLoop {
    std::function<void(std::function<void()>)> post;
    std::function<void(int ms, std::function<void()>)> postAfter;
};

class DiscoAudioHandler {
public:
    DiscoAudioHandler(BinaryMessenger *messenger, HostLoop loop,
                      AudioSourceFactory sources = PlatformAudioSourceFactory());
    ~DiscoAudioHandler();
    DiscoAudioHandler(const DiscoAudioHandler &) = delete;
    DiscoAudioHandler &operator=(const DiscoAudioHandler &) = delete;

    // How long "start" waits for the capture's set-up before it answers
    // success anyway.
    static constexpr int kStartAnswerMs = 1000;

private:
    void HandleCall(const MethodCall &call, std::unique_ptr<MethodResult> result);
    void Start(bool loopback, std::unique_ptr<MethodResult> result);
    // Ends the capture (joining its thread) and clears the readings.
    void StopCapture();
    void CaptureLoop(bool loopback, uint64_t generation);
    // Answers the "start" of `generation` if it still waits: the failure of
    // its set-up, else success.
    void AnswerStart(uint64_t generation);
    void ReplyFailure(MethodResult &result) const;

    MethodChannel m_channel;
    HostLoop m_loop;
    AudioSourceFactory m_sources;
    std::atomic<bool> m_running{false};
    std::atomic<double> m_level{0};
    std::atomic<double> m_bass{0};
    std::atomic<double> m_percussion{0};
    std::atomic<int32_t> m_lastError{0};
    std::thread m_captureThread;

    // The "start" waiting for its capture's set-up, and which start it is.
    std::unique_ptr<MethodResult> m_pendingStart;
    uint64_t m_startGeneration = 0;
    // Lets tasks posted to the loop find out whether the handler still lives.
    std::shared_ptr<DiscoAudioHandler *> m_self;
};
