#pragma once
// The window that hosts the engine: the engine's view fills its client
// area; it serves "zelvane/device" and holds the disco audio handler.
#include "disco_audio_handler.h"
#include "method_channel.h"
#include "view_controller.h"
#include "win32_window.h"

#include <functional>
#include <map>
#include <memory>

class EngineHostWindow : public Win32Window {
public:
    explicit EngineHostWindow(const EngineProject &project);
    ~EngineHostWindow() override;

protected:
    LRESULT HandleMessage(HWND window, UINT message, WPARAM wparam, LPARAM lparam) noexcept override;
    bool AfterCreate() override;
    void BeforeDestroy() override;

private:
    void DeviceChannelHandler(const MethodCall &call, std::unique_ptr<MethodResult> result);
    // The message loop as the disco audio handler reaches it: tasks posted
    // from any thread, and tasks run after a delay (window timers).
    HostLoop MessageLoop();

    EngineProject project_;
    std::unique_ptr<DiscoAudioHandler> audioHandler_;
    std::unique_ptr<MethodChannel> deviceChannel_;
    std::unique_ptr<ViewController> viewController_;
    std::map<UINT_PTR, std::function<void()>> delayedTasks_;
    UINT_PTR nextTimerId_ = 0x5A00;
};

// The computer's name in UTF-8; empty when it cannot be read or converted.
std::string Win32ComputerName();
