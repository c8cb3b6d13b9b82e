#pragma once
// The Linux host: the program's top-level window. It starts the engine with
// the application library, embeds the engine's view as its only child,
// follows the desktop's light or dark preference, registers the URL opener
// and serves "zelvane/device". It is shown once the engine has drawn its
// first frame.
#include "desktop_theme.h"
#include "disco_audio_handler.h"
#include "method_channel.h"
#include "view_controller.h"

#include <QPointer>
#include <QWidget>
#include <memory>

class QVBoxLayout;

class HostWindow : public QWidget {
    Q_OBJECT
public:
    explicit HostWindow(EngineProject project);
    // Releases the device channel, the audio handler and the view
    // controller that are still held.
    ~HostWindow() override;

    // Sets the window up hidden (title, origin and size in logical pixels)
    // and starts the engine; false when the engine or its view cannot be
    // made.
    bool Open(const QString &title, const QPoint &origin, const QSize &size);
    bool ShowNormal();
    // Releases the engine and hides the window.
    void Teardown();
    void SetQuitWhenClosed(bool quit) { m_quitWhenClosed = quit; }

    // The engine's view once attached.
    QWidget *childView() const { return m_childView; }

protected:
    void closeEvent(QCloseEvent *event) override;

private:
    bool AfterCreate();
    void BeforeDestroy();
    void AttachChildView(QWidget *view);
    void RegisterNativePlugins(Engine *engine);

    EngineProject m_project;
    std::unique_ptr<DiscoAudioHandler> m_audioHandler;
    std::unique_ptr<MethodChannel> m_deviceChannel;
    std::unique_ptr<ViewController> m_viewController;
    QVBoxLayout *m_layout = nullptr;
    QPointer<QWidget> m_childView;
    DesktopTheme *m_theme = nullptr;
    bool m_quitWhenClosed = false;
};

// The computer's name in UTF-8; empty when it cannot be read.
std::string LinuxComputerName();
