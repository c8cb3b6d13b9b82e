// The disco's capture on Windows: the default endpoint through core audio
// (WASAPI) in shared mode; the sound the computer plays by loopback of the
// default output ("system"), or the default input ("micro"). Failures are
// HRESULTs.
//
// Only the few core-audio interfaces and identifiers the capture uses are
// declared here, as the system's COM classes expose them.
#include "audio_capture_source.h"

#include <objbase.h>
#include <windows.h>

#include <cstring>

namespace {

// ---- The core-audio interfaces the capture calls ---------------------------------------------

constexpr GUID kMMDeviceEnumeratorClass = {0xBCDE0395, 0xE52F, 0x467C, {0x8E, 0x3D, 0xC4, 0x57, 0x92, 0x91, 0x69, 0x2E}};
constexpr GUID kMMDeviceEnumeratorInterface = {0xA95664D2, 0x9614, 0x4F35, {0xA7, 0x46, 0xDE, 0x8D, 0xB6, 0x36, 0x17, 0xE6}};
constexpr GUID kAudioClientInterface = {0x1CB9AD4C, 0xDBFA, 0x4C32, {0xB1, 0x78, 0xC2, 0xF5, 0x68, 0xA7, 0x03, 0xB2}};
constexpr GUID kAudioCaptureClientInterface = {0xC8ADBD64, 0xE71E, 0x48A0, {0xA4, 0xDE, 0x18, 0x5C, 0x39, 0x5C, 0xD3, 0x17}};

constexpr int kFlowRender = 0;  // the sound the computer plays
constexpr int kFlowCapture = 1; // the microphone
constexpr int kRoleConsole = 0;
constexpr int kShareModeShared = 0;
constexpr DWORD kStreamFlagLoopback = 0x20000;
constexpr DWORD kBufferFlagSilent = 0x2;
constexpr LONGLONG kBufferDuration = 1000000; // 100 ms in 100 ns units

// COM calls go by position in the virtual table. The methods that are never called here hold the
// places of the others, so none may be removed or reordered, in this interface or the three below.
struct AudioDevice : IUnknown {
    virtual HRESULT STDMETHODCALLTYPE Activate(REFIID iid, DWORD context, void *parameters, void **result) = 0;
    virtual HRESULT STDMETHODCALLTYPE OpenPropertyStore(DWORD access, void **store) = 0;
    virtual HRESULT STDMETHODCALLTYPE GetId(LPWSTR *id) = 0;
    virtual HRESULT STDMETHODCALLTYPE GetState(DWORD *state) = 0;
};

struct AudioDeviceEnumerator : IUnknown {
    virtual HRESULT STDMETHODCALLTYPE EnumAudioEndpoints(int flow, DWORD mask, void **devices) = 0;
    virtual HRESULT STDMETHODCALLTYPE GetDefaultAudioEndpoint(int flow, int role, AudioDevice **device) = 0;
    virtual HRESULT STDMETHODCALLTYPE GetDevice(LPCWSTR id, AudioDevice **device) = 0;
    virtual HRESULT STDMETHODCALLTYPE RegisterEndpointNotificationCallback(void *client) = 0;
    virtual HRESULT STDMETHODCALLTYPE UnregisterEndpointNotificationCallback(void *client) = 0;
};

// The capture uses it in a set order: GetMixFormat gives the format for Initialize, and only an
// initialized client accepts GetService and Start.
struct AudioClient : IUnknown {
    virtual HRESULT STDMETHODCALLTYPE Initialize(int shareMode, DWORD flags, LONGLONG bufferDuration,
                                                 LONGLONG periodicity, const void *format, const GUID *session) = 0;
    virtual HRESULT STDMETHODCALLTYPE GetBufferSize(UINT32 *frames) = 0;
    virtual HRESULT STDMETHODCALLTYPE GetStreamLatency(LONGLONG *latency) = 0;
    virtual HRESULT STDMETHODCALLTYPE GetCurrentPadding(UINT32 *frames) = 0;
    virtual HRESULT STDMETHODCALLTYPE IsFormatSupported(int shareMode, const void *format, void **closest) = 0;
    virtual HRESULT STDMETHODCALLTYPE GetMixFormat(void **format) = 0;
    virtual HRESULT STDMETHODCALLTYPE GetDevicePeriod(LONGLONG *standard, LONGLONG *minimum) = 0;
    virtual HRESULT STDMETHODCALLTYPE Start() = 0;
    virtual HRESULT STDMETHODCALLTYPE Stop() = 0;
    virtual HRESULT STDMETHODCALLTYPE Reset() = 0;
    virtual HRESULT STDMETHODCALLTYPE SetEventHandle(HANDLE event) = 0;
    virtual HRESULT STDMETHODCALLTYPE GetService(REFIID iid, void **service) = 0;
};

// Each successful GetBuffer has to be followed by ReleaseBuffer before the next packet can be
// fetched.
struct AudioCaptureClient : IUnknown {
    virtual HRESULT STDMETHODCALLTYPE GetBuffer(BYTE **data, UINT32 *frames, DWORD *flags, UINT64 *position,
                                                UINT64 *counter) = 0;
    virtual HRESULT STDMETHODCALLTYPE ReleaseBuffer(UINT32 frames) = 0;
    virtual HRESULT STDMETHODCALLTYPE GetNextPacketSize(UINT32 *frames) = 0;
};

// Takes the pointer by reference to clear it, so releasing twice does no harm and an object never
// obtained is skipped.
template <typename T> void release(T *&object)
{
    if (object)
        object->Release();
    object = nullptr;
}

// ---- The capture --------------------------------------------------------------------------

class WasapiSource : public AudioCaptureSource {
public:
    // Also cleans up after an Open that failed halfway, hence the test on each member. The stream
    // stops before its interfaces are released, and COM is left last because the objects need it
    // until then. COM is joined per thread, so this has to run on the thread that called Open.
    ~WasapiSource() override
    {
        if (m_client)
            m_client->Stop();
        if (m_mixFormat)
            CoTaskMemFree(m_mixFormat);
        release(m_capture);
        release(m_client);
        release(m_device);
        release(m_enumerator);
        if (m_comJoined)
            CoUninitialize();
    }

    // Runs as a chain in which each step needs the success of the one before; the first failure
    // skips the rest and becomes the return value. What was obtained until then stays in the
    // members for the destructor to release.
    int32_t Open(bool loopback, AudioFormat &format, const std::atomic<bool> &) override
    {
        HRESULT result = CoInitializeEx(nullptr, COINIT_MULTITHREADED);
        if (FAILED(result))
            return int32_t(result);
        // Set for S_FALSE too (COM already joined on this thread), since every successful
        // CoInitializeEx needs its own CoUninitialize. A thread already in a single-threaded
        // apartment fails above and must not be balanced.
        m_comJoined = true;
        result = CoCreateInstance(kMMDeviceEnumeratorClass, nullptr, CLSCTX_ALL, kMMDeviceEnumeratorInterface,
                                  reinterpret_cast<void **>(&m_enumerator));
        // Loopback records from an output device, so "system" asks for the default render endpoint
        // and not for a capture one.
        if (SUCCEEDED(result))
            result = m_enumerator->GetDefaultAudioEndpoint(loopback ? kFlowRender : kFlowCapture, kRoleConsole,
                                                           &m_device);
        if (SUCCEEDED(result))
            result = m_device->Activate(kAudioClientInterface, CLSCTX_ALL, nullptr,
                                        reinterpret_cast<void **>(&m_client));
        if (SUCCEEDED(result))
            result = m_client->GetMixFormat(&m_mixFormat);
        if (SUCCEEDED(result)) {
            const auto *bytes = static_cast<const uint8_t *>(m_mixFormat);
            // A WAVEFORMATEX takes 18 bytes, and its last field, at offset 16, counts the extra
            // bytes that follow. An extensible format has 22 of them, so 18 + 22 = 40 bytes are
            // handed to the parser.
            uint16_t extension = 0;
            std::memcpy(&extension, bytes + 16, sizeof extension);
            format = AudioFormatFromWaveFormat(bytes, 18 + size_t(extension));
            // An unsupported format is reported through the same result as the system's own
            // errors.
            if (CheckAudioFormat(format) != 0)
                result = HRESULT(kAudioUnsupportedFormat);
        }
        // Shared mode takes the device's own mix format, so it is passed on unchanged, and the
        // period must be 0. The loopback flag goes only with the render endpoint chosen above.
        if (SUCCEEDED(result))
            result = m_client->Initialize(kShareModeShared, loopback ? kStreamFlagLoopback : 0, kBufferDuration, 0,
                                          m_mixFormat, nullptr);
        if (SUCCEEDED(result))
            result = m_client->GetService(kAudioCaptureClientInterface, reinterpret_cast<void **>(&m_capture));
        if (SUCCEEDED(result))
            result = m_client->Start();
        // Success codes other than S_OK are folded into 0, so callers can treat any other value as
        // a failure.
        return SUCCEEDED(result) ? 0 : int32_t(result);
    }

    // Takes every packet that is waiting and returns at once when there is none, so it has to be
    // called again and again. The buffer requested in Open holds 100 ms; longer gaps between calls
    // can lose sound. `running` is read before each packet, which lets a stop take effect in the
    // middle of a backlog.
    int32_t Drain(DiscoAudioAnalysis &analysis, const std::atomic<bool> &running) override
    {
        // Without a completed Open there is nothing to read, and this counts as success.
        if (!m_capture)
            return 0;
        UINT32 packet = 0;
        HRESULT result = m_capture->GetNextPacketSize(&packet);
        while (SUCCEEDED(result) && packet > 0 && running.load()) {
            BYTE *data = nullptr;
            UINT32 frames = 0;
            DWORD flags = 0;
            result = m_capture->GetBuffer(&data, &frames, &flags, nullptr, nullptr);
            if (FAILED(result))
                break;
            // Comes before ReleaseBuffer because `data` is valid only until then. With the silent
            // flag set, the bytes mean nothing and the packet counts as silence, so the flag is
            // passed along.
            analysis.AddPacket(data, frames, (flags & kBufferFlagSilent) != 0);
            result = m_capture->ReleaseBuffer(frames);
            if (FAILED(result))
                break;
            // Asked again after each packet, as more may have arrived meanwhile; 0 ends the loop.
            result = m_capture->GetNextPacketSize(&packet);
        }
        return SUCCEEDED(result) ? 0 : int32_t(result);
    }

private:
    bool m_comJoined = false;
    AudioDeviceEnumerator *m_enumerator = nullptr;
    AudioDevice *m_device = nullptr;
    AudioClient *m_client = nullptr;
    AudioCaptureClient *m_capture = nullptr;
    // Allocated by GetMixFormat with the COM task allocator; it is plain memory, so it is freed
    // with CoTaskMemFree and not released.
    void *m_mixFormat = nullptr;
};
} // namespace

// Each call of the factory makes a new, unopened source. COM and the device are touched only in
// Open, on the thread that calls it.
AudioSourceFactory PlatformAudioSourceFactory()
{
    return [] { return std::make_unique<WasapiSource>(); };
}

// Names both the microphone permission and the sound output, since the capture may use either.
std::string PlatformAudioAdvice()
{
    return "Vérifie les autorisations micro et la sortie audio Windows, puis relance Disco.";
}
