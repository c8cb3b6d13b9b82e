/*
 * Runs at most one capture thread at a time and answers channel calls from what it last published.
 * Start() ends the previous capture, launches CaptureLoop() and parks the reply in m_pendingStart;
 * the thread then posts AnswerStart() to the message loop, where a timer competes to answer first.
 * The generation number ties both tasks to their own "start", so a late one cannot answer its
 * successor. StopCapture() joins the thread, which makes it the point after which no reading or
 * error can change until the next start.
 */
#include "disco_audio_handler.h"

#include <chrono>
#include <string>
#include <system_error>
#include <utility>

namespace {
constexpr auto kCycle = std::chrono::milliseconds(25);
const std::string kStopped = "Capture arrêtée";
const std::string kNoSource = "Source audio non disponible";

// A source that cannot open: a platform without capture.
class MissingSource : public AudioCaptureSource {
public:
    // Fails the set-up, so CaptureLoop() never gets as far as Drain().
    int32_t Open(bool, AudioFormat &, const std::atomic<bool> &) override { return kAudioUnsupportedFormat; }
    int32_t Drain(DiscoAudioAnalysis &, const std::atomic<bool> &) override { return 0; }
};
} // namespace

DiscoAudioHandler::DiscoAudioHandler(BinaryMessenger *messenger, HostLoop loop, AudioSourceFactory sources)
    : m_channel(messenger, kDiscoAudioChannelName), m_loop(std::move(loop)), m_sources(std::move(sources)),
      m_self(std::make_shared<DiscoAudioHandler *>(this))
{
    m_channel.SetMethodCallHandler(
        [this](const MethodCall &call, std::unique_ptr<MethodResult> result) { HandleCall(call, std::move(result)); });
}

DiscoAudioHandler::~DiscoAudioHandler()
{
    // Calls are cut off first so none can start a new capture; the thread is joined while the
    // members it uses still exist; dropping m_self last makes tasks still queued on the loop do
    // nothing.
    m_channel.SetMethodCallHandler(nullptr);
    StopCapture();
    m_self.reset();
}

void DiscoAudioHandler::ReplyFailure(MethodResult &result) const
{
    // The code outlives "stop" and is cleared by the next "start", so a failed capture keeps
    // reporting its failure rather than "STOPPED".
    const int32_t error = m_lastError.load();
    if (error != 0) {
        result.Error("WASAPI", "Périphérique audio indisponible (" + std::to_string(error) + "). " +
                                   PlatformAudioAdvice());
        return;
    }
    result.Error("STOPPED", kStopped);
}

void DiscoAudioHandler::HandleCall(const MethodCall &call, std::unique_ptr<MethodResult> result)
{
    if (call.method == "stop") {
        StopCapture();
        result->Success();
        return;
    }
    if (call.method == "start") {
        const std::string *source = call.arguments.GetIf<std::string>();
        if (!source || (*source != "system" && *source != "micro")) {
            result->Error("SOURCE", kNoSource);
            return;
        }
        Start(*source == "system", std::move(result));
        return;
    }
    if (call.method == "level" || call.method == "features") {
        // The error is tested as well because a capture that fails leaves m_running true.
        if (m_lastError.load() != 0 || !m_running.load()) {
            ReplyFailure(*result);
            return;
        }
        if (call.method == "level") {
            result->Success(EncodableValue(m_level.load()));
            return;
        }
        result->Success(EncodableValue(EncodableMap{{EncodableValue("level"), EncodableValue(m_level.load())},
                                                    {EncodableValue("bass"), EncodableValue(m_bass.load())},
                                                    {EncodableValue("percussion"), EncodableValue(m_percussion.load())}}));
        return;
    }
    result->NotImplemented();
}

void DiscoAudioHandler::Start(bool loopback, std::unique_ptr<MethodResult> result)
{
    // Must come before the generation moves on: it answers an older waiting "start" under that
    // start's own number, with that start's own error.
    StopCapture();
    m_lastError = 0;
    m_running = true;
    const uint64_t generation = ++m_startGeneration;
    try {
        // The reply is still held here, so a refused thread can be answered at once. The thread's
        // own answer is posted to the loop, and so runs after m_pendingStart is filled below.
        m_captureThread = std::thread([this, loopback, generation] { CaptureLoop(loopback, generation); });
    } catch (const std::system_error &) {
        m_running = false;
        m_lastError = kAudioThreadRefused;
        ReplyFailure(*result);
        return;
    }
    // The answer waits for the set-up (or at most kStartAnswerMs), so a
    // capture that cannot start fails its "start".
    m_pendingStart = std::move(result);
    std::weak_ptr<DiscoAudioHandler *> self = m_self;
    if (m_loop.postAfter)
        m_loop.postAfter(kStartAnswerMs, [self, generation] {
            if (auto handler = self.lock())
                if ((*handler)->m_startGeneration == generation && (*handler)->m_pendingStart) {
                    // Still setting up: the capture counts as started.
                    std::unique_ptr<MethodResult> pending = std::move((*handler)->m_pendingStart);
                    pending->Success();
                }
        });
}

void DiscoAudioHandler::AnswerStart(uint64_t generation)
{
    if (generation != m_startGeneration || !m_pendingStart)
        return;
    // Taken out before replying, so that the timer or a later call finds nothing left to answer.
    std::unique_ptr<MethodResult> pending = std::move(m_pendingStart);
    if (m_lastError.load() != 0)
        ReplyFailure(*pending);
    else
        pending->Success();
}

void DiscoAudioHandler::StopCapture()
{
    // The flag comes before the join, or the thread would never leave its loop; the readings are
    // cleared after it, or a last cycle could overwrite the zeros.
    m_running = false;
    if (m_captureThread.joinable())
        m_captureThread.join();
    m_level = 0;
    m_bass = 0;
    m_percussion = 0;
    // A "start" still waiting gets its answer before whatever stopped it.
    AnswerStart(m_startGeneration);
}

void DiscoAudioHandler::CaptureLoop(bool loopback, uint64_t generation)
{
    std::unique_ptr<AudioCaptureSource> source = m_sources ? m_sources() : nullptr;
    if (!source)
        source = std::make_unique<MissingSource>();
    AudioFormat format;
    int32_t setup = source->Open(loopback, format, m_running);
    if (setup == 0)
        setup = CheckAudioFormat(format);
    DiscoAudioAnalysis analysis(format);
    if (setup != 0)
        m_lastError = setup;
    // Posted once m_lastError is stored, since AnswerStart() reads it to choose between success
    // and failure.
    if (m_loop.post) {
        std::weak_ptr<DiscoAudioHandler *> self = m_self;
        m_loop.post([self, generation] {
            if (auto handler = self.lock())
                (*handler)->AnswerStart(generation);
        });
    }
    if (setup == 0) {
        while (m_running.load()) {
            analysis.BeginCycle();
            const int32_t failure = source->Drain(analysis, m_running);
            const AudioReadings readings = analysis.Readings();
            m_level = readings.level;
            m_bass = readings.bass;
            m_percussion = readings.percussion;
            // The pause counts from the end of the work, so a cycle lasts 25 ms plus the drain,
            // and a slow one is not caught up.
            std::this_thread::sleep_until(std::chrono::steady_clock::now() + kCycle);
            if (failure != 0) {
                m_lastError = failure;
                break;
            }
        }
    }
    // Released on the capture thread, where it was opened, before the join in StopCapture() can
    // return.
    source.reset();
}
