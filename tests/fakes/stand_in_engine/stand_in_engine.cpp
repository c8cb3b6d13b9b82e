// A stand-in for the application library, for tests of the host. It speaks
// the engine boundary like the real one, records what the host gave it and
// how the host's window behaves, talks to the host's channels, asks the
// host to close the window, and writes what it saw as JSON to the file named
// by ZELVANE_STAND_IN_REPORT when the host shuts it down.
#include "binary_messenger.h"
#include "embedding.h"
#include "method_channel.h"

#include <QApplication>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QPointer>
#include <QTimer>
#include <QWidget>
#include <functional>

namespace {

// State of one engine: created by ZelvaneEngineCreate, passed back by the host as the opaque
// engine pointer, and freed in shutdown. The QPointer turns null if the widget is destroyed first,
// for instance together with a parent window.
struct StandIn {
    PortMessenger messenger;
    QPointer<QWidget> view;
    std::function<void()> nextFrame;
    QJsonObject report;
};

QString text(const std::string &s) { return QString::fromUtf8(s.data(), qsizetype(s.size())); }

// Converts strings, booleans and maps, recursively. Other values, numbers and lists included,
// become JSON null. Map keys that are not strings all turn into "?", so the last of them wins.
QJsonValue toJson(const EncodableValue &value)
{
    if (const auto *s = value.GetIf<std::string>())
        return text(*s);
    if (const auto *b = value.GetIf<bool>())
        return *b;
    if (const auto *m = value.GetIf<EncodableMap>()) {
        QJsonObject object;
        for (const auto &[k, v] : *m)
            object.insert(k.Is<std::string>() ? text(k.Get<std::string>()) : QStringLiteral("?"), toJson(v));
        return object;
    }
    return QJsonValue();
}

QWidget *hostWindow(StandIn *s) { return s->view ? s->view->window() : nullptr; }

// Calls one method and records the answer under `key`.
void call(StandIn *s, const char *channel, const char *method, const EncodableValue &arguments, const QString &key,
          std::function<void()> then)
{
    // The success handler's capture keeps the channel object alive for as long as the result
    // handlers exist.
    auto channelObject = std::make_shared<MethodChannel>(&s->messenger, channel);
    channelObject->InvokeMethod(
        method, arguments,
        std::make_unique<MethodResultFunctions>(
            [s, key, then, channelObject](const EncodableValue &value) {
                QJsonObject answer{{QStringLiteral("kind"), QStringLiteral("success")},
                                   {QStringLiteral("value"), toJson(value)}};
                // Visibility is sampled when the answer arrives, so the closeWindow entry tells
                // whether the window was still showing at that moment.
                if (QWidget *window = hostWindow(s))
                    answer.insert(QStringLiteral("windowVisible"), window->isVisible());
                s->report.insert(key, answer);
                then();
            },
            [s, key, then](const std::string &code, const std::string &, const EncodableValue &) {
                s->report.insert(key, QJsonObject{{QStringLiteral("kind"), QStringLiteral("error")},
                                                  {QStringLiteral("code"), text(code)}});
                then();
            },
            [s, key, then] {
                s->report.insert(key, QJsonObject{{QStringLiteral("kind"), QStringLiteral("notImplemented")}});
                then();
            }));
}

// The calls are nested so that each starts only after the previous one was answered, whatever the
// kind of answer; closeWindow comes last because it ends the session. The first two method names
// differ only in case, and so do their report keys, which keeps both answers.
void talkToHost(StandIn *s)
{
    call(s, "zelvane/device", "getDeviceInfo", {}, QStringLiteral("getDeviceInfo"), [s] {
        call(s, "zelvane/device", "getdeviceinfo", {}, QStringLiteral("getdeviceinfo"), [s] {
            call(s, "zelvane/url_opener", "openUrl", EncodableValue("file:///etc/passwd"), QStringLiteral("openFile"),
                 [s] {
                     call(s, "zelvane/disco_audio", "level", {}, QStringLiteral("discoLevel"), [s] {
                         call(s, "zelvane/device", "closeWindow", {}, QStringLiteral("closeWindow"), [] {});
                     });
                 });
        });
    });
}

// Plays one frame: notes the window's state, runs the host's callback, notes visibility again and
// then starts the channel calls. Comparing the two visibility entries shows whether the callback
// made the window appear.
void frame(StandIn *s)
{
    QWidget *window = hostWindow(s);
    if (window) {
        s->report.insert(QStringLiteral("visibleBeforeFirstFrame"), window->isVisible());
        s->report.insert(QStringLiteral("title"), window->windowTitle());
        s->report.insert(QStringLiteral("geometry"), QJsonArray{window->x(), window->y(), window->width(),
                                                                window->height()});
        s->report.insert(QStringLiteral("viewFillsWindow"), s->view->size() == window->size());
    }
    // Emptying nextFrame before the call makes the callback run once and lets it register a new
    // one that is not wiped afterwards.
    if (auto callback = std::exchange(s->nextFrame, nullptr))
        callback();
    if (window)
        s->report.insert(QStringLiteral("visibleAfterFirstFrame"), window->isVisible());
    talkToHost(s);
}

void writeReport(const QJsonObject &report)
{
    QFile file(qEnvironmentVariable("ZELVANE_STAND_IN_REPORT"));
    if (file.open(QIODevice::WriteOnly))
        file.write(QJsonDocument(report).toJson());
}

// Receives messages from the host: the receiver is the StandIn given in engine_port, and the
// message moves on to the messenger's own port with that port's receiver.
void deliver(void *receiver, const char *channel, const uint8_t *data, size_t size, ZelvaneReplyCallback reply,
             void *context)
{
    ZelvaneMessagePort port = static_cast<StandIn *>(receiver)->messenger.LocalPort();
    port.deliver(port.receiver, channel, data, size, reply, context);
}

} // namespace

extern "C" Q_DECL_EXPORT int ZelvaneEngineCreate(const ZelvaneEngineProperties *properties,
                                                 ZelvaneEngineInterface *out)
{
    // Creating a QWidget needs a QApplication. Returning before anything is allocated leaves
    // nothing for the host to shut down.
    if (!QApplication::instance())
        return 1;
    auto *s = new StandIn;
    QJsonArray arguments;
    for (size_t i = 0; i < properties->entry_argument_count; ++i)
        arguments.append(QString::fromUtf8(properties->entry_arguments[i]));
    s->report.insert(QStringLiteral("arguments"), arguments);
    // Hex keeps the exact bytes of the first argument, which text decoding could mask: "é" in
    // UTF-8 is recorded as "c3a9".
    s->report.insert(QStringLiteral("argumentBytes"),
                     properties->entry_argument_count
                         ? QString::fromLatin1(QByteArray(properties->entry_arguments[0]).toHex())
                         : QString());
    s->report.insert(QStringLiteral("library"), QString::fromUtf8(properties->application_library_path));
    s->messenger.Connect(properties->host_port);
    s->view = new QWidget;

    *out = ZelvaneEngineInterface{};
    out->abi_version = ZELVANE_ENGINE_ABI_VERSION;
    out->engine = s;
    out->engine_port = ZelvaneMessagePort{s, &deliver};
    // The handle is the QWidget pointer itself as an integer, not a native window id, and is 0
    // once the widget is gone.
    out->view_handle = [](void *e) { return reinterpret_cast<uintptr_t>(static_cast<StandIn *>(e)->view.data()); };
    // Only one callback is held, so registering again before the next frame replaces the earlier
    // one.
    out->set_next_frame_callback = [](void *e, ZelvaneCallback callback, void *context) {
        static_cast<StandIn *>(e)->nextFrame = [callback, context] { callback(context); };
    };
    out->force_redraw = [](void *e) {
        auto *s = static_cast<StandIn *>(e);
        // The frame runs from the event loop, after force_redraw has returned. With the view as
        // context object, it is dropped if the view is destroyed first.
        QTimer::singleShot(0, s->view, [s] { frame(s); });
    };
    out->handle_top_level_message = [](void *, void *, uint32_t, uintptr_t, intptr_t, intptr_t *) { return 0; };
    out->reload_system_fonts = [](void *) {};
    // The report is written while the engine still exists. Deleting the view does nothing if the
    // host already destroyed it, and the engine pointer is invalid after this call.
    out->shutdown = [](void *e) {
        auto *s = static_cast<StandIn *>(e);
        s->report.insert(QStringLiteral("shutdown"), true);
        writeReport(s->report);
        s->messenger.Disconnect();
        delete s->view.data();
        delete s;
    };
    return 0;
}
