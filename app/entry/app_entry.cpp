// The UI engine inside the application library: the host loads this library
// and calls ZelvaneEngineCreate (engine/embedding.h). The engine makes sure a
// Qt application object exists, connects the channels to the host, makes the
// view, and runs the application's entry (the start-up sequence) once the
// event loop turns.
#include "binary_messenger.h"
#include "embedding.h"
#include "main/engine_view_widget.h"
#include "main/entry_arguments.h"
#include "base/program.h"
#include "main/startup.h"
#include "main/startup_assets.h"
#include "main/zelvane_app_widget.h"
#include "base/async.h"
#include "base/method_channel_transport.h"
#include "entry/screen_wiring.h"

#include <QApplication>
#include <QFont>
#include <QPointer>
#include <QScreen>
#include <QTimer>
#include <memory>

namespace {

struct UiEngine {
    PortMessenger messenger;
    QPointer<EngineView> view;
    std::unique_ptr<QApplication> ownedApplication;
};

QApplication *ensureApplication(UiEngine &engine)
{
    if (QCoreApplication *existing = QCoreApplication::instance())
        return qobject_cast<QApplication *>(existing);
    // A host without Qt of its own (Windows): the engine brings the
    // application object. Its arguments must outlive it.
    static int argc = 1;
    static char name[] = "zelvane";
    static char *argv[] = {name, nullptr};
    engine.ownedApplication = std::make_unique<QApplication>(argc, argv);
    engine.ownedApplication->setQuitOnLastWindowClosed(false);
    return engine.ownedApplication.get();
}

UiEngine *engineOf(void *engine) { return static_cast<UiEngine *>(engine); }

uintptr_t viewHandle(void *engine)
{
    EngineView *view = engineOf(engine)->view;
    if (!view)
        return 0;
#ifdef Q_OS_WIN
    view->setAttribute(Qt::WA_NativeWindow);
    return uintptr_t(view->winId());
#else
    return reinterpret_cast<uintptr_t>(view);
#endif
}

void setNextFrameCallback(void *engine, ZelvaneCallback callback, void *context)
{
    if (EngineView *view = engineOf(engine)->view)
        view->setNextFrameCallback([callback, context] { callback(context); });
}

void forceRedraw(void *engine)
{
    if (EngineView *view = engineOf(engine)->view) {
        // After the entry has had its turn, so the first frame shows the app.
        QTimer::singleShot(0, view, [view] { view->forceRedraw(); });
    }
}

int handleTopLevelMessage(void *, void *, uint32_t, uintptr_t, intptr_t, intptr_t *)
{
    // Qt handles the messages of its own windows.
    return 0;
}

void reloadSystemFonts(void *engine)
{
    if (EngineView *view = engineOf(engine)->view) {
        QApplication::setFont(QApplication::font());
        view->update();
    }
}

void shutdown(void *engine)
{
    std::unique_ptr<UiEngine> owned(engineOf(engine));
    owned->messenger.Disconnect();
    delete owned->view.data();
    // Program-wide services go now: the preference store writes what is
    // pending, timers stop. Nothing is wired again after them.
    Program::setWiring(nullptr);
    Program::reset();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    owned->ownedApplication.reset();
}

void deliverToApplication(void *receiver, const char *channel, const uint8_t *data, size_t size,
                          ZelvaneReplyCallback reply, void *reply_context)
{
    auto *engine = static_cast<UiEngine *>(receiver);
    ZelvaneMessagePort local = engine->messenger.LocalPort();
    local.deliver(local.receiver, channel, data, size, reply, reply_context);
}

} // namespace

extern "C" Q_DECL_EXPORT int ZelvaneEngineCreate(const ZelvaneEngineProperties *properties,
                                                 ZelvaneEngineInterface *out)
{
    if (!properties || !out || properties->abi_version != ZELVANE_ENGINE_ABI_VERSION)
        return 1;
    const QString entrypoint = QString::fromUtf8(properties->entrypoint ? properties->entrypoint : "");
    if (!entrypoint.isEmpty() && entrypoint != QStringLiteral("main"))
        return 2;

    auto engine = std::make_unique<UiEngine>();
    if (!ensureApplication(*engine))
        return 3;
    Program::setWiring(&zelvaneWireApp);

    QStringList arguments;
    for (size_t i = 0; i < properties->entry_argument_count; ++i)
        arguments.append(QString::fromUtf8(properties->entry_arguments[i] ? properties->entry_arguments[i] : ""));
    zelvaneSetEntryArguments(arguments);

    engine->messenger.Connect(properties->host_port);
    zelvaneInstallMessengerTransport(&engine->messenger);

    auto *view = new EngineView;
    engine->view = view;
    const qreal ratio = QGuiApplication::primaryScreen() ? QGuiApplication::primaryScreen()->devicePixelRatio() : 1.0;
    view->resize(qRound(properties->view_width / ratio), qRound(properties->view_height / ratio));
#ifdef Q_OS_WIN
    view->setWindowFlags(Qt::FramelessWindowHint);
#endif

    // The fonts and the start screen's picture are read on a worker thread
    // while the services start.
    zelvaneBeginStartupAssets();
    QPointer<EngineView> target = view;
    QTimer::singleShot(0, view, [target] {
        zelvaneSpawn(zelvaneMain(StartupOptions{.preferencePath = QString(),
                                                .prepareApp = [] { return zelvaneStartupAssetsInstalled(); },
                                                .showApp =
                                                    [target] {
                                                        if (target)
                                                            target->setRoot(new ZelvaneApp);
                                                    }}),
                     "start-up");
    });

    UiEngine *raw = engine.release();
    *out = ZelvaneEngineInterface{};
    out->abi_version = ZELVANE_ENGINE_ABI_VERSION;
    out->engine = raw;
    out->engine_port = ZelvaneMessagePort{raw, &deliverToApplication};
    out->view_handle = &viewHandle;
    out->set_next_frame_callback = &setNextFrameCallback;
    out->force_redraw = &forceRedraw;
    out->handle_top_level_message = &handleTopLevelMessage;
    out->reload_system_fonts = &reloadSystemFonts;
    out->shutdown = &shutdown;
    return 0;
}
