/*
 * Ties the engine's life to a Qt window. Open() clears any earlier run, then AfterCreate() builds
 * the view controller, binds the audio and device channels to its messenger, embeds the view and
 * asks for a frame; that frame's callback shows the window. BeforeDestroy() undoes this in the
 * reverse sense, channels before engine, whether the window is reopened, torn down or closed.
 */
#include "host_window.h"

#include "device_channel.h"
#include "url_opener_plugin.h"

#include <QCloseEvent>
#include <QCoreApplication>
#include <QGuiApplication>
#include <QTimer>
#include <QVBoxLayout>
#include <QWindow>
#include <unistd.h>

std::string LinuxComputerName()
{
    // Zeroed and passed one byte short, so the name ends in a zero even if it is cut.
    char buffer[256] = {};
    if (::gethostname(buffer, sizeof buffer - 1) != 0)
        return {};
    return std::string(buffer);
}

HostWindow::HostWindow(EngineProject project) : m_project(std::move(project))
{
    m_layout = new QVBoxLayout(this);
    m_layout->setContentsMargins(0, 0, 0, 0);
    m_layout->setSpacing(0);
    m_theme = new DesktopTheme(this);
    connect(qGuiApp, &QGuiApplication::fontDatabaseChanged, this, [this] {
        if (m_viewController && m_viewController->engine())
            m_viewController->engine()->ReloadSystemFonts();
    });
}

HostWindow::~HostWindow()
{
    // The channels are bound to the engine's messenger: they go first.
    m_deviceChannel.reset();
    m_audioHandler.reset();
    m_viewController.reset();
}

bool HostWindow::Open(const QString &title, const QPoint &origin, const QSize &size)
{
    // Makes a second Open() possible: the previous engine and its channels are gone before new
    // ones are made.
    Teardown();
    setWindowTitle(title);
    move(origin);
    resize(size);
    m_theme->follow(this);
    return AfterCreate();
}

bool HostWindow::AfterCreate()
{
    // The controller takes physical pixels: at a ratio of 1.5, 1280 x 720 becomes 1920 x 1080.
    const qreal ratio = devicePixelRatioF();
    m_viewController = std::make_unique<ViewController>(qRound(width() * ratio), qRound(height() * ratio), m_project);
    Engine *engine = m_viewController->engine();
    if (!engine || !m_viewController->view()) {
        qWarning("zelvane: %s", m_viewController->error().c_str());
        return false;
    }
    RegisterNativePlugins(engine);
    HostLoop loop;
    // Queued to this window's thread; dropped with the window.
    loop.post = [this](std::function<void()> task) {
        // The capture thread calls this, so the task must be queued rather than run in place; the
        // handler's reply state belongs to the window's thread.
        QMetaObject::invokeMethod(this, std::move(task), Qt::QueuedConnection);
    };
    loop.postAfter = [this](int ms, std::function<void()> task) { QTimer::singleShot(ms, this, std::move(task)); };
    m_audioHandler = std::make_unique<DiscoAudioHandler>(engine->messenger(), std::move(loop));
    m_deviceChannel = std::make_unique<MethodChannel>(engine->messenger(), kDeviceChannelName);
    m_deviceChannel->SetMethodCallHandler([this](const MethodCall &call, std::unique_ptr<MethodResult> result) {
        // A direct close() would reach closeEvent() and destroy m_deviceChannel while its own
        // handler is still running.
        DevicePlatform platform{"Linux", &LinuxComputerName, [this] {
                                    // Closing waits for the event loop, after the reply is on its way.
                                    QMetaObject::invokeMethod(this, &QWidget::close, Qt::QueuedConnection);
                                }};
        HandleDeviceCall(call, std::move(result), platform);
    });
    AttachChildView(reinterpret_cast<QWidget *>(m_viewController->view()->NativeHandle()));
    // Set before the redraw is forced, so the first frame cannot pass unnoticed and leave the
    // window hidden.
    engine->SetNextFrameCallback([this] { ShowNormal(); });
    m_viewController->ForceRedraw();
    return true;
}

void HostWindow::AttachChildView(QWidget *view)
{
    m_childView = view;
    view->setParent(this);
    m_layout->addWidget(view);
    // Fill the client area now: the first frame is drawn before the window
    // is shown, and so before the layout would run.
    view->setGeometry(rect());
    // Needed because setParent() hides a widget, even one that was visible.
    view->show();
    view->setFocus();
}

void HostWindow::RegisterNativePlugins(Engine *engine)
{
    UrlOpenerPluginRegisterWithRegistrar(engine->GetRegistrarForPlugin(kUrlOpenerPluginName));
}

bool HostWindow::ShowNormal()
{
    showNormal();
    m_theme->follow(this); // the frame exists now
    if (m_childView)
        m_childView->setFocus();
    return isVisible();
}

// Can be repeated, since resetting an empty pointer does nothing. Destroying the audio handler
// joins its capture thread, so nothing is posted from there afterwards.
void HostWindow::BeforeDestroy()
{
    m_deviceChannel.reset();
    m_audioHandler.reset();
    m_viewController.reset();
}

void HostWindow::Teardown()
{
    BeforeDestroy();
    hide();
}

void HostWindow::closeEvent(QCloseEvent *event)
{
    event->accept();
    BeforeDestroy();
    // Reached after the engine is released, so the event loop ends with no channel or capture
    // alive.
    if (m_quitWhenClosed)
        QCoreApplication::exit(0);
}
