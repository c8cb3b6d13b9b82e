// The disco's capture on Linux: a PulseAudio record stream (PipeWire serves
// the same through pipewire-pulse), 48 kHz stereo float in fragments of
// about 10 ms. "system" reads the default output's monitor, "micro" the
// default input. The stream is driven by a private main loop that the
// capture thread turns without ever blocking, so a drain takes only what has
// already arrived and "stop" is seen within one cycle. Failures are
// PulseAudio error numbers.
#include "audio_capture_source.h"

#include <pulse/pulseaudio.h>

#include <chrono>
#include <thread>

namespace {
constexpr int kRate = 48000;
constexpr int kChannels = 2;
constexpr auto kSetUpLimit = std::chrono::seconds(3);

class PulseAudioSource : public AudioCaptureSource {
public:
    ~PulseAudioSource() override
    {
        if (m_stream) {
            pa_stream_disconnect(m_stream);
            pa_stream_unref(m_stream);
        }
        if (m_context) {
            pa_context_disconnect(m_context);
            pa_context_unref(m_context);
        }
        if (m_loop)
            pa_mainloop_free(m_loop);
    }

    int32_t Open(bool loopback, AudioFormat &format, const std::atomic<bool> &running) override
    {
        format = AudioFormat{AudioSampleKind::Float, 32, kChannels, kRate};
        m_loop = pa_mainloop_new();
        if (!m_loop)
            return PA_ERR_INTERNAL;
        m_context = pa_context_new(pa_mainloop_get_api(m_loop), "Zelvane");
        if (!m_context)
            return PA_ERR_INTERNAL;
        if (pa_context_connect(m_context, nullptr, PA_CONTEXT_NOAUTOSPAWN, nullptr) < 0)
            return ContextError();
        const auto deadline = std::chrono::steady_clock::now() + kSetUpLimit;
        for (;;) {
            const pa_context_state_t state = pa_context_get_state(m_context);
            if (state == PA_CONTEXT_READY)
                break;
            if (!PA_CONTEXT_IS_GOOD(state))
                return ContextError();
            if (!running.load())
                return 0;
            if (std::chrono::steady_clock::now() > deadline)
                return PA_ERR_TIMEOUT;
            if (!Turn(5))
                return ContextError();
        }

        const pa_sample_spec sampleFormat{PA_SAMPLE_FLOAT32LE, kRate, kChannels};
        m_frameBytes = pa_frame_size(&sampleFormat);
        m_stream = pa_stream_new(m_context, "Zelvane disco", &sampleFormat, nullptr);
        if (!m_stream)
            return ContextError();
        pa_buffer_attr attributes;
        attributes.maxlength = uint32_t(-1);
        attributes.tlength = uint32_t(-1);
        attributes.prebuf = uint32_t(-1);
        attributes.minreq = uint32_t(-1);
        attributes.fragsize = uint32_t(pa_usec_to_bytes(10000, &sampleFormat));
        const char *device = loopback ? "@DEFAULT_MONITOR@" : "@DEFAULT_SOURCE@";
        if (pa_stream_connect_record(m_stream, device, &attributes, PA_STREAM_ADJUST_LATENCY) < 0)
            return ContextError();
        for (;;) {
            const pa_stream_state_t state = pa_stream_get_state(m_stream);
            if (state == PA_STREAM_READY)
                return 0;
            if (!PA_STREAM_IS_GOOD(state))
                return ContextError();
            if (!running.load())
                return 0;
            if (std::chrono::steady_clock::now() > deadline)
                return PA_ERR_TIMEOUT;
            if (!Turn(5))
                return ContextError();
        }
    }

    int32_t Drain(DiscoAudioAnalysis &analysis, const std::atomic<bool> &running) override
    {
        if (!m_stream)
            return 0;
        // Only what is already there: the loop's events, then the fragments.
        int dispatched = 0;
        do {
            dispatched = pa_mainloop_iterate(m_loop, 0, nullptr);
        } while (dispatched > 0);
        if (dispatched < 0 || pa_stream_get_state(m_stream) != PA_STREAM_READY)
            return ContextError();
        while (running.load() && pa_stream_readable_size(m_stream) > 0) {
            const void *data = nullptr;
            size_t bytes = 0;
            if (pa_stream_peek(m_stream, &data, &bytes) < 0)
                return ContextError();
            if (bytes == 0)
                break;
            // A hole (no data) counts as nothing heard.
            if (data)
                analysis.AddPacket(static_cast<const uint8_t *>(data), bytes / m_frameBytes, false);
            pa_stream_drop(m_stream);
        }
        return 0;
    }

private:
    // Turns the loop once, waiting at most `ms` for an event.
    bool Turn(int ms)
    {
        return pa_mainloop_prepare(m_loop, ms * 1000) >= 0 && pa_mainloop_poll(m_loop) >= 0
            && pa_mainloop_dispatch(m_loop) >= 0;
    }
    int32_t ContextError() const
    {
        const int error = m_context ? pa_context_errno(m_context) : PA_ERR_INTERNAL;
        return error != 0 ? int32_t(error) : int32_t(PA_ERR_UNKNOWN);
    }

    pa_mainloop *m_loop = nullptr;
    pa_context *m_context = nullptr;
    pa_stream *m_stream = nullptr;
    size_t m_frameBytes = 8;
};
} // namespace

AudioSourceFactory PlatformAudioSourceFactory()
{
    return [] { return std::make_unique<PulseAudioSource>(); };
}

std::string PlatformAudioAdvice() { return "Vérifie les autorisations micro et la sortie audio, puis relance Disco."; }
