// The host's "zelvane/disco_audio" channel through two messengers, as the
// application calls it, with scripted sound sources on the real capture
// thread: the replies, the errors and their order, the set-up that decides
// the answer to "start", the stop.
#include "disco_audio_handler.h"
#include "method_channel.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <cstring>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

namespace {

// The window's message loop: tasks posted from the capture thread wait here
// until the test runs them; delayed tasks run when the test says the delay
// is over.
class TestLoop {
public:
    HostLoop loop()
    {
        return {[this](std::function<void()> task) {
                    std::lock_guard lock(m_mutex);
                    m_posted.push_back(std::move(task));
                    m_wake.notify_all();
                },
                [this](int ms, std::function<void()> task) { m_delayed.push_back({ms, std::move(task)}); }};
    }
    // Runs posted tasks until `done` holds; false after 10 s of real time
    // (a hung capture thread).
    bool RunUntil(const std::function<bool()> &done)
    {
        const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while (!done()) {
            std::vector<std::function<void()>> tasks;
            {
                std::unique_lock lock(m_mutex);
                if (m_posted.empty()
                    && !m_wake.wait_until(lock, std::min(limit, std::chrono::steady_clock::now() +
                                                                    std::chrono::milliseconds(5)),
                                          [&] { return !m_posted.empty(); })
                    && std::chrono::steady_clock::now() > limit)
                    return false;
                tasks.swap(m_posted);
            }
            for (auto &task : tasks)
                task();
        }
        return true;
    }
    // Runs what was posted so far.
    void RunPosted()
    {
        std::vector<std::function<void()>> tasks;
        {
            std::lock_guard lock(m_mutex);
            tasks.swap(m_posted);
        }
        for (auto &task : tasks)
            task();
    }
    // The delays asked so far elapse.
    std::vector<int> ElapseDelays()
    {
        std::vector<int> delays;
        auto delayed = std::move(m_delayed);
        m_delayed.clear();
        for (auto &[ms, task] : delayed) {
            delays.push_back(ms);
            task();
        }
        return delays;
    }

private:
    std::mutex m_mutex;
    std::condition_variable m_wake;
    std::vector<std::function<void()>> m_posted;
    std::vector<std::pair<int, std::function<void()>>> m_delayed;
};

// What the scripted sources do and what happened to them.
struct Script {
    std::mutex mutex;
    std::condition_variable changed;
    int32_t openResult = 0;
    AudioFormat format{AudioSampleKind::Float, 32, 2, 48000};
    // One packet per drain, interleaved floats; empty: nothing arrived.
    std::vector<float> packet;
    bool deliver = true;
    int32_t drainError = 0;
    bool holdOpen = false;
    std::vector<std::string> log;
    int drains = 0;

    void Note(const std::string &what)
    {
        std::lock_guard lock(mutex);
        log.push_back(what);
        changed.notify_all();
    }
    void Set(const std::function<void(Script &)> &change)
    {
        std::lock_guard lock(mutex);
        change(*this);
        changed.notify_all();
    }
    // Waits (real time, at most 10 s) until `condition` holds.
    bool WaitFor(const std::function<bool(const Script &)> &condition)
    {
        std::unique_lock lock(mutex);
        return changed.wait_for(lock, std::chrono::seconds(10), [&] { return condition(*this); });
    }
};

class ScriptedSource : public AudioCaptureSource {
public:
    ScriptedSource(std::shared_ptr<Script> script, int number) : m_script(std::move(script)), m_number(number) {}
    ~ScriptedSource() override { m_script->Note("close " + std::to_string(m_number)); }
    int32_t Open(bool loopback, AudioFormat &format, const std::atomic<bool> &running) override
    {
        m_script->Note(std::string("open ") + std::to_string(m_number) + (loopback ? " system" : " micro"));
        std::unique_lock lock(m_script->mutex);
        // A stop is seen by looking at `running`, as a real source does.
        while (!m_script->changed.wait_for(lock, std::chrono::milliseconds(2),
                                           [&] { return !m_script->holdOpen || !running.load(); })) {
        }
        format = m_script->format;
        return m_script->openResult;
    }
    int32_t Drain(DiscoAudioAnalysis &analysis, const std::atomic<bool> &) override
    {
        std::lock_guard lock(m_script->mutex);
        ++m_script->drains;
        m_script->changed.notify_all();
        if (m_script->deliver && !m_script->packet.empty()) {
            const size_t channels = size_t(std::max(1, m_script->format.channels));
            analysis.AddPacket(reinterpret_cast<const uint8_t *>(m_script->packet.data()),
                               m_script->packet.size() / channels, false);
        }
        return m_script->drainError;
    }

private:
    std::shared_ptr<Script> m_script;
    int m_number;
};

struct Answer {
    std::string kind; // "success", "error", "notImplemented"
    EncodableValue value;
    std::string code;
    std::string message;
};

class DiscoAudioChannel : public ::testing::Test {
protected:
    DiscoAudioChannel()
    {
        host.Connect(app.LocalPort());
        app.Connect(host.LocalPort());
        handler = std::make_unique<DiscoAudioHandler>(&host, loop.loop(), [this] {
            return std::make_unique<ScriptedSource>(script, ++sources);
        });
    }
    ~DiscoAudioChannel() override { handler.reset(); }

    // Sends `method`; the answer lands in the returned slot whenever it comes.
    std::shared_ptr<std::optional<Answer>> Send(const std::string &method, const EncodableValue &arguments = {})
    {
        auto slot = std::make_shared<std::optional<Answer>>();
        MethodChannel(&app, kDiscoAudioChannelName)
            .InvokeMethod(method, arguments,
                          std::make_unique<MethodResultFunctions>(
                              [this, slot, method](const EncodableValue &v) {
                                  *slot = Answer{"success", v, {}, {}};
                                  replies.push_back(method);
                              },
                              [this, slot, method](const std::string &c, const std::string &m, const EncodableValue &) {
                                  *slot = Answer{"error", {}, c, m};
                                  replies.push_back(method);
                              },
                              [slot] { *slot = Answer{"notImplemented", {}, {}, {}}; }));
        return slot;
    }
    // Calls `method` and runs the loop until it is answered.
    Answer Call(const std::string &method, const EncodableValue &arguments = {})
    {
        auto slot = Send(method, arguments);
        EXPECT_TRUE(loop.RunUntil([&] { return slot->has_value(); })) << method;
        return slot->value_or(Answer{});
    }
    double Level()
    {
        const Answer answer = Call("level");
        EXPECT_EQ(answer.kind, "success") << answer.code;
        const double *level = answer.value.GetIf<double>();
        return level ? *level : -1;
    }
    // Waits until the capture has run `cycles` more drains.
    void Cycles(int cycles)
    {
        int from = 0;
        script->Set([&](Script &s) { from = s.drains; });
        ASSERT_TRUE(script->WaitFor([&](const Script &s) { return s.drains >= from + cycles; }));
    }

    PortMessenger host;
    PortMessenger app;
    TestLoop loop;
    std::shared_ptr<Script> script = std::make_shared<Script>();
    int sources = 0;
    std::vector<std::string> replies;
    std::unique_ptr<DiscoAudioHandler> handler;
};

std::vector<float> square(size_t frames, int channels, float amplitude)
{
    std::vector<float> out;
    for (size_t i = 0; i < frames; ++i)
        for (int c = 0; c < channels; ++c)
            out.push_back((i / 24) % 2 ? amplitude : -amplitude);
    return out;
}

const std::string kWasapiUnsupported = "Périphérique audio indisponible (-2004287480). " + PlatformAudioAdvice();

TEST_F(DiscoAudioChannel, AnswersTheReadingsOfARunningCaptureAndItsErrors)
{
    // Before any start.
    for (const char *method : {"level", "features"}) {
        const Answer stopped = Call(method);
        EXPECT_EQ(stopped.code, "STOPPED") << method;
        EXPECT_EQ(stopped.message, "Capture arrêtée");
    }
    EXPECT_EQ(Call("volume").kind, "notImplemented");
    EXPECT_EQ(Call("Level").kind, "notImplemented");

    // A full-scale square: level 1.
    script->Set([](Script &s) { s.packet = square(480, 2, 1.0f); });
    EXPECT_EQ(Call("start", EncodableValue("system")).kind, "success");
    Cycles(2);
    EXPECT_NEAR(Level(), 1.0, 1e-9);
    const Answer features = Call("features");
    ASSERT_EQ(features.kind, "success");
    const auto &map = features.value.Get<EncodableMap>();
    EXPECT_NEAR(map.Find("level")->Get<double>(), 1.0, 1e-9);
    EXPECT_GT(map.Find("bass")->Get<double>(), 0);
    EXPECT_GT(map.Find("percussion")->Get<double>(), 0);

    // Invalid sources: refused, and the capture keeps running.
    for (const EncodableValue &bad : {EncodableValue("System"), EncodableValue(), EncodableValue(int32_t(1)),
                                      EncodableValue("micro ")}) {
        const Answer refused = Call("start", bad);
        EXPECT_EQ(refused.code, "SOURCE");
        EXPECT_EQ(refused.message, "Source audio non disponible");
    }
    EXPECT_EQ(sources, 1);
    EXPECT_NEAR(Level(), 1.0, 1e-9);

    // Digital silence, then cycles in which nothing arrives: 0.
    script->Set([](Script &s) { s.packet.assign(960, 0.0f); });
    Cycles(2);
    EXPECT_EQ(Level(), 0);
    script->Set([](Script &s) { s.packet = square(480, 2, 0.5f); });
    Cycles(2);
    EXPECT_NEAR(Level(), 0.5, 1e-9);
    script->Set([](Script &s) { s.deliver = false; });
    Cycles(2);
    EXPECT_EQ(Level(), 0);

    // A new start ends and joins the old capture first, the microphone this
    // time; the readings start again from 0.
    script->Set([](Script &s) { s.holdOpen = true; s.deliver = true; });
    auto restarted = Send("start", EncodableValue("micro"));
    ASSERT_TRUE(script->WaitFor([](const Script &s) { return s.log.size() == 3; }));
    EXPECT_EQ(script->log, (std::vector<std::string>{"open 1 system", "close 1", "open 2 micro"}));
    EXPECT_EQ(Level(), 0);
    script->Set([](Script &s) { s.holdOpen = false; });
    ASSERT_TRUE(loop.RunUntil([&] { return restarted->has_value(); }));
    EXPECT_EQ((*restarted)->kind, "success");

    // "stop", twice: both succeed, the source is released before the reply.
    EXPECT_EQ(Call("stop").kind, "success");
    EXPECT_EQ(script->log.back(), "close 2");
    EXPECT_EQ(Call("stop").kind, "success");
    EXPECT_EQ(Call("level").code, "STOPPED");
}

TEST_F(DiscoAudioChannel, AStartThatCannotSetUpFailsAndTheFailureStaysUntilTheNextStart)
{
    // 8-bit samples: "start" itself answers the failure, and so do the
    // readings, also after "stop".
    script->Set([](Script &s) { s.format = AudioFormat{AudioSampleKind::Integer, 8, 2, 48000}; });
    const Answer start = Call("start", EncodableValue("system"));
    EXPECT_EQ(start.code, "WASAPI");
    EXPECT_EQ(start.message, kWasapiUnsupported);
    EXPECT_EQ(script->log.front(), "open 1 system");
    for (const char *method : {"level", "features"})
        EXPECT_EQ(Call(method).message, kWasapiUnsupported) << method;
    EXPECT_EQ(Call("stop").kind, "success");
    EXPECT_EQ(Call("level").code, "WASAPI");

    // A source that cannot open: its own code.
    script->Set([](Script &s) {
        s.format = AudioFormat{AudioSampleKind::Float, 32, 2, 48000};
        s.openResult = 6;
    });
    const Answer refused = Call("start", EncodableValue("micro"));
    EXPECT_EQ(refused.code, "WASAPI");
    EXPECT_EQ(refused.message, "Périphérique audio indisponible (6). " + PlatformAudioAdvice());

    // A valid start clears the failure.
    script->Set([](Script &s) { s.openResult = 0; s.packet = square(480, 2, 1.0f); });
    EXPECT_EQ(Call("start", EncodableValue("system")).kind, "success");
    Cycles(2);
    EXPECT_NEAR(Level(), 1.0, 1e-9);

    // A failure while capturing: the capture ends, the readings answer it,
    // "stop" succeeds and leaves it.
    script->Set([](Script &s) { s.drainError = -2004287486; });
    ASSERT_TRUE(script->WaitFor([](const Script &s) { return s.log.back() == "close 3"; }));
    EXPECT_EQ(Call("level").message, "Périphérique audio indisponible (-2004287486). " + PlatformAudioAdvice());
    EXPECT_EQ(Call("stop").kind, "success");
    EXPECT_EQ(Call("features").code, "WASAPI");
}

TEST_F(DiscoAudioChannel, StartAnswersAfterTheSetUpOrAfterItsDelay)
{
    // While the source opens, "start" has no answer yet; a slow set-up is
    // taken as started once the delay is over.
    script->Set([](Script &s) { s.holdOpen = true; });
    auto start = Send("start", EncodableValue("system"));
    ASSERT_TRUE(script->WaitFor([](const Script &s) { return !s.log.empty(); }));
    loop.RunPosted();
    EXPECT_FALSE(start->has_value());
    EXPECT_EQ(loop.ElapseDelays(), std::vector<int>{DiscoAudioHandler::kStartAnswerMs});
    ASSERT_TRUE(start->has_value());
    EXPECT_EQ((*start)->kind, "success");
    script->Set([](Script &s) { s.holdOpen = false; s.deliver = false; });
    Cycles(1);
    EXPECT_EQ(Level(), 0);

    // A stop during the set-up: the waiting start is answered first, and
    // the source never delivering does not hold the stop.
    script->Set([](Script &s) { s.holdOpen = true; });
    replies.clear();
    auto second = Send("start", EncodableValue("micro"));
    ASSERT_TRUE(script->WaitFor([](const Script &s) { return s.log.size() == 3; }));
    auto stop = Send("stop");
    ASSERT_TRUE(loop.RunUntil([&] { return stop->has_value(); }));
    EXPECT_EQ(replies, (std::vector<std::string>{"start", "stop"}));
    EXPECT_EQ((*second)->kind, "success");
    EXPECT_EQ(script->log.back(), "close 2");
    // The delay of a start already answered changes nothing.
    loop.ElapseDelays();
    EXPECT_EQ(replies.size(), 2u);
}

TEST_F(DiscoAudioChannel, ServesItsChannelWhileItLives)
{
    EXPECT_TRUE(host.HasHandler(kDiscoAudioChannelName));
    script->Set([](Script &s) { s.packet = square(480, 2, 1.0f); });
    EXPECT_EQ(Call("start", EncodableValue("system")).kind, "success");
    handler.reset();
    EXPECT_FALSE(host.HasHandler(kDiscoAudioChannelName));
    EXPECT_EQ(script->log.back(), "close 1");
}

} // namespace

// ---- The real capture ----------------------------------------------------------------------

#include "disco/audio_pulse_detector.h"
#include "support/click_track.h"

#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>

namespace {

// A PulseAudio server of the test's own: its runtime folder, a null sink
// that is the default output, and a second null sink whose monitor is the
// default input. Clients of this process reach it through PULSE_SERVER.
class PrivatePulseServer {
public:
    PrivatePulseServer()
    {
        const QString dir = m_dir.path();
        QFile config(dir + QStringLiteral("/default.pa"));
        if (!config.open(QIODevice::WriteOnly))
            return;
        m_socket = dir + QStringLiteral("/native");
        config.write(QStringLiteral("load-module module-native-protocol-unix auth-anonymous=1 socket=%1\n"
                                    "load-module module-null-sink sink_name=zelvane_out\n"
                                    "load-module module-null-sink sink_name=zelvane_mic\n"
                                    "set-default-sink zelvane_out\n"
                                    "set-default-source zelvane_mic.monitor\n")
                         .arg(m_socket)
                         .toUtf8());
        config.close();
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("XDG_RUNTIME_DIR"), dir);
        environment.insert(QStringLiteral("HOME"), dir);
        m_server.setProcessEnvironment(environment);
        m_server.setProcessChannelMode(QProcess::MergedChannels);
        m_server.start(QStringLiteral("pulseaudio"),
                       {QStringLiteral("-n"), QStringLiteral("-F"), dir + QStringLiteral("/default.pa"),
                        QStringLiteral("--daemonize=no"), QStringLiteral("--exit-idle-time=-1"),
                        QStringLiteral("--disable-shm=yes"), QStringLiteral("--use-pid-file=no"),
                        QStringLiteral("--system=false")});
        if (!m_server.waitForStarted(5000))
            return;
        qputenv("PULSE_SERVER", (QStringLiteral("unix:") + m_socket).toUtf8());
        // Ready once a client gets its answer.
        for (int attempt = 0; attempt < 100; ++attempt) {
            QProcess info;
            info.start(QStringLiteral("pactl"), {QStringLiteral("info")});
            if (info.waitForFinished(5000) && info.exitStatus() == QProcess::NormalExit && info.exitCode() == 0) {
                m_ready = true;
                return;
            }
            if (m_server.state() != QProcess::Running)
                return;
            QThread::msleep(50);
        }
    }
    ~PrivatePulseServer()
    {
        qunsetenv("PULSE_SERVER");
        m_server.kill();
        m_server.waitForFinished(5000);
    }
    bool ready() const { return m_ready; }
    QString output() { return QString::fromUtf8(m_server.readAll()); }

    // Plays `seconds` of the click track into `sink`.
    std::unique_ptr<QProcess> Play(const ClickTrack &track, double seconds, const QString &sink) const
    {
        std::vector<float> samples;
        track.render(0, size_t(seconds * track.rate), samples);
        const QString path = m_dir.path() + QStringLiteral("/clicks.raw");
        QFile file(path);
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(reinterpret_cast<const char *>(samples.data()), qint64(samples.size() * sizeof(float)));
        file.close();
        auto player = std::make_unique<QProcess>();
        player->start(QStringLiteral("pacat"),
                      {QStringLiteral("--playback"), QStringLiteral("--raw"), QStringLiteral("--device=") + sink,
                       QStringLiteral("--format=float32le"), QStringLiteral("--rate=48000"),
                       QStringLiteral("--channels=2"), QStringLiteral("--latency-msec=20"), path});
        EXPECT_TRUE(player->waitForStarted(5000));
        return player;
    }

private:
    QTemporaryDir m_dir;
    QString m_socket;
    QProcess m_server;
    bool m_ready = false;
};

// Starts the platform's capture of `source`, plays the click track into
// `sink` and polls "features" every 35 ms through the detector; returns the
// pulse times (ms of the steady clock from the start of the playback).
std::vector<int64_t> CapturePulses(PrivatePulseServer &server, const char *source, const QString &sink)
{
    PortMessenger host, app;
    host.Connect(app.LocalPort());
    app.Connect(host.LocalPort());
    TestLoop loop;
    DiscoAudioHandler handler(&host, loop.loop());
    auto call = [&](const std::string &method, const EncodableValue &arguments = {}) {
        auto slot = std::make_shared<std::optional<Answer>>();
        MethodChannel(&app, kDiscoAudioChannelName)
            .InvokeMethod(method, arguments,
                          std::make_unique<MethodResultFunctions>(
                              [slot](const EncodableValue &v) { *slot = Answer{"success", v, {}, {}}; },
                              [slot](const std::string &c, const std::string &m, const EncodableValue &) {
                                  *slot = Answer{"error", {}, c, m};
                              },
                              [slot] { *slot = Answer{"notImplemented", {}, {}, {}}; }));
        EXPECT_TRUE(loop.RunUntil([&] { return slot->has_value(); })) << method;
        return slot->value_or(Answer{});
    };
    const Answer started = call("start", EncodableValue(source));
    EXPECT_EQ(started.kind, "success") << started.message;
    if (started.kind != "success")
        return {};

    ClickTrack track;
    auto player = server.Play(track, 9.0, sink);
    const auto origin = std::chrono::steady_clock::now();
    AudioPulseDetector detector;
    std::vector<int64_t> pulses;
    for (;;) {
        const int64_t now =
            std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - origin).count();
        if (now > 9500)
            break;
        const Answer features = call("features");
        EXPECT_EQ(features.kind, "success") << features.message;
        if (features.kind != "success")
            break;
        const auto &map = features.value.Get<EncodableMap>();
        if (detector.sample(now, QStringLiteral("mix"), map.Find("bass")->Get<double>(),
                            map.Find("percussion")->Get<double>(), map.Find("level")->Get<double>(), 0.6))
            pulses.push_back(now);
        std::this_thread::sleep_for(std::chrono::milliseconds(35));
    }
    EXPECT_EQ(call("stop").kind, "success");
    player->waitForFinished(5000);
    return pulses;
}

TEST(DiscoAudioRealCapture, HearsTheClickTrackOnTheOutputAndOnTheMicrophone)
{
    PrivatePulseServer server;
    ASSERT_TRUE(server.ready()) << "no PulseAudio server could be started (packages pulseaudio and pulseaudio-utils): "
                                << server.output().toStdString();
    const struct {
        const char *source;
        const char *sink;
    } cases[] = {{"system", "zelvane_out"}, {"micro", "zelvane_mic"}};
    for (const auto &c : cases) {
        const std::vector<int64_t> pulses = CapturePulses(server, c.source, QString::fromLatin1(c.sink));
        // 9 s of clicks from 300 ms on: 18 clicks; the first seconds may be
        // lost while the player connects.
        std::string times;
        for (const int64_t t : pulses)
            times += " " + std::to_string(t);
        ASSERT_GE(pulses.size(), 10u) << c.source << times;
        EXPECT_LE(pulses.size(), 18u) << c.source << times;
        std::vector<int64_t> intervals;
        for (size_t i = 1; i < pulses.size(); ++i)
            intervals.push_back(pulses[i] - pulses[i - 1]);
        std::sort(intervals.begin(), intervals.end());
        // The private server plays in real time, so on a loaded machine the
        // clicks arrive late and the gaps stretch; the detector's tempo is
        // checked on a synthetic click track (audio_measure_test.cpp). Here
        // the gaps only have to show one pulse per click: none doubled, and
        // not every other click lost.
        EXPECT_GE(intervals[intervals.size() / 2], 400) << c.source << times;
        EXPECT_LT(intervals[intervals.size() / 2], 1000) << c.source << times;
    }

    // Nothing playing: the drains find nothing, read 0, and "stop" is not
    // held by a read waiting for sound.
    PortMessenger host, app;
    host.Connect(app.LocalPort());
    app.Connect(host.LocalPort());
    TestLoop loop;
    DiscoAudioHandler handler(&host, loop.loop());
    auto call = [&](const std::string &method, const EncodableValue &arguments = {}) {
        auto slot = std::make_shared<std::optional<Answer>>();
        MethodChannel(&app, kDiscoAudioChannelName)
            .InvokeMethod(method, arguments,
                          std::make_unique<MethodResultFunctions>(
                              [slot](const EncodableValue &v) { *slot = Answer{"success", v, {}, {}}; },
                              [slot](const std::string &c, const std::string &m, const EncodableValue &) {
                                  *slot = Answer{"error", {}, c, m};
                              },
                              [slot] { *slot = Answer{"notImplemented", {}, {}, {}}; }));
        EXPECT_TRUE(loop.RunUntil([&] { return slot->has_value(); })) << method;
        return slot->value_or(Answer{});
    };
    ASSERT_EQ(call("start", EncodableValue("micro")).kind, "success");
    for (int i = 0; i < 10; ++i) {
        const Answer level = call("level");
        ASSERT_EQ(level.kind, "success") << level.message;
        EXPECT_EQ(level.value, EncodableValue(0.0));
        std::this_thread::sleep_for(std::chrono::milliseconds(35));
    }
    EXPECT_EQ(call("stop").kind, "success");
}

TEST(DiscoAudioRealCapture, NoServerFailsTheStartWithItsError)
{
    qputenv("PULSE_SERVER", "unix:/nonexistent/zelvane-no-server");
    PortMessenger host, app;
    host.Connect(app.LocalPort());
    app.Connect(host.LocalPort());
    TestLoop loop;
    DiscoAudioHandler handler(&host, loop.loop());
    auto slot = std::make_shared<std::optional<Answer>>();
    MethodChannel(&app, kDiscoAudioChannelName)
        .InvokeMethod("start", EncodableValue("system"),
                      std::make_unique<MethodResultFunctions>(
                          [slot](const EncodableValue &v) { *slot = Answer{"success", v, {}, {}}; },
                          [slot](const std::string &c, const std::string &m, const EncodableValue &) {
                              *slot = Answer{"error", {}, c, m};
                          },
                          [slot] { *slot = Answer{"notImplemented", {}, {}, {}}; }));
    ASSERT_TRUE(loop.RunUntil([&] { return slot->has_value(); }));
    qunsetenv("PULSE_SERVER");
    EXPECT_EQ((*slot)->code, "WASAPI");
    EXPECT_EQ((*slot)->message, "Périphérique audio indisponible (6). " + PlatformAudioAdvice());
}

} // namespace
