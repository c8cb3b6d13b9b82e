/*
 * Hosts the engine inside a native window and joins the engine's life to the window's. AfterCreate
 * builds the view controller, then the plug-ins, audio handler and device channel that use its
 * engine, and shows the window only with the first frame. HandleMessage takes messages in a fixed
 * order: posted tasks, delayed tasks, the engine, font changes, then the base class. BeforeDestroy
 * and the destructor take the parts down with the engine last.
 */
#include "engine_host_window.h"

#include "device_channel.h"
#include "plugin_registrant.h"

std::string Win32ComputerName()
{
    // Room for the 15 characters of the longest NetBIOS name and the terminator. `length` goes in
    // as the capacity and comes back as the count without the terminator.
    wchar_t buffer[16] = {};
    DWORD length = 16;
    if (!::GetComputerNameW(buffer, &length) || length == 0)
        return std::string();
    const int needed =
        ::WideCharToMultiByte(CP_UTF8, 0, buffer, static_cast<int>(length), nullptr, 0, nullptr, nullptr);
    if (needed <= 0)
        return std::string();
    std::string name(static_cast<size_t>(needed), '\0');
    const int converted = ::WideCharToMultiByte(CP_UTF8, 0, buffer, static_cast<int>(length), name.data(), needed,
                                                nullptr, nullptr);
    if (converted <= 0)
        return std::string();
    name.resize(static_cast<size_t>(converted));
    return name;
}

EngineHostWindow::EngineHostWindow(const EngineProject &project) : project_(project) {}

// Repeats the resets of BeforeDestroy; where that has already run, the pointers are empty and
// nothing happens here.
EngineHostWindow::~EngineHostWindow()
{
    // The channels are bound to the engine's messenger: they go before it.
    deviceChannel_.reset();
    audioHandler_.reset();
    viewController_.reset();
}

bool EngineHostWindow::AfterCreate()
{
    if (!Win32Window::AfterCreate())
        return false;
    const RECT frame = ClientRect();
    viewController_ = std::make_unique<ViewController>(frame.right - frame.left, frame.bottom - frame.top, project_);
    Engine *engine = viewController_->engine();
    if (!engine || !viewController_->view())
        return false;
    RegisterNativePlugins(engine);
    // MessageLoop copies the window handle into its `post` function, so it may only be called once
    // the window exists.
    audioHandler_ = std::make_unique<DiscoAudioHandler>(engine->messenger(), MessageLoop());
    deviceChannel_ = std::make_unique<MethodChannel>(engine->messenger(), kDeviceChannelName);
    deviceChannel_->SetMethodCallHandler([this](const MethodCall &call, std::unique_ptr<MethodResult> result) {
        DeviceChannelHandler(call, std::move(result));
    });
    AttachChildView(reinterpret_cast<HWND>(viewController_->view()->NativeHandle()));
    // Set before the redraw is forced, so that the frame it causes finds the callback that shows
    // the window.
    engine->SetNextFrameCallback([this] { ShowNormal(); });
    viewController_->ForceRedraw();
    return true;
}

namespace {
// A task posted to the window; its LPARAM owns a heap std::function.
constexpr UINT kRunTaskMessage = WM_APP + 36;
} // namespace

// `post` works on a copy of the handle and touches no member, which lets other threads call it.
// `postAfter` changes delayedTasks_ and nextTimerId_ without a lock and so belongs to the window's
// own thread.
HostLoop EngineHostWindow::MessageLoop()
{
    HostLoop loop;
    const HWND window = NativeHandle();
    loop.post = [window](std::function<void()> task) {
        auto *owned = new std::function<void()>(std::move(task));
        // Once posted, the function belongs to the message and HandleMessage frees it; if posting
        // fails, no one else will, so it is deleted here.
        if (!::PostMessageW(window, kRunTaskMessage, 0, reinterpret_cast<LPARAM>(owned)))
            delete owned;
    };
    loop.postAfter = [this](int ms, std::function<void()> task) {
        const UINT_PTR id = nextTimerId_++;
        // A delay of zero or less becomes 1 ms. The task is stored only if the timer was started,
        // since no WM_TIMER would ever come for it otherwise.
        if (::SetTimer(NativeHandle(), id, UINT(ms > 0 ? ms : 1), nullptr) != 0)
            delayedTasks_[id] = std::move(task);
    };
    return loop;
}

// Being noexcept, it ends the program if a task throws.
LRESULT EngineHostWindow::HandleMessage(HWND window, UINT message, WPARAM wparam, LPARAM lparam) noexcept
{
    if (message == kRunTaskMessage) {
        // Takes back the ownership given up in `post`, so the function is freed after it has run.
        std::unique_ptr<std::function<void()>> task(reinterpret_cast<std::function<void()> *>(lparam));
        if (task && *task)
            (*task)();
        return 0;
    }
    if (message == WM_TIMER) {
        // Window timers repeat, so the timer is stopped on its first tick to make the task run
        // once. Ids not in the map fall through to the engine and the base class.
        const auto delayed = delayedTasks_.find(static_cast<UINT_PTR>(wparam));
        if (delayed != delayedTasks_.end()) {
            ::KillTimer(window, delayed->first);
            // Moved out and erased before it runs, so the task can call `postAfter` again while
            // its own entry is already gone.
            std::function<void()> task = std::move(delayed->second);
            delayedTasks_.erase(delayed);
            if (task)
                task();
            return 0;
        }
    }
    // Empty until AfterCreate has built it and again after BeforeDestroy; messages in those phases
    // skip the engine.
    if (viewController_) {
        const std::optional<intptr_t> result = viewController_->HandleTopLevelWindowProc(
            window, message, static_cast<uintptr_t>(wparam), static_cast<intptr_t>(lparam));
        // An answer from the engine ends the handling, so the font reload below happens only if
        // the engine left the message open.
        if (result)
            return static_cast<LRESULT>(*result);
    }
    if (message == WM_FONTCHANGE && viewController_ && viewController_->engine())
        viewController_->engine()->ReloadSystemFonts();
    return Win32Window::HandleMessage(window, message, wparam, lparam);
}

void EngineHostWindow::BeforeDestroy()
{
    deviceChannel_.reset();
    audioHandler_.reset();
    viewController_.reset();
}

// Supplies only the Windows parts, the computer's name and the way to close the window;
// HandleDeviceCall does the rest and takes over the reply.
void EngineHostWindow::DeviceChannelHandler(const MethodCall &call, std::unique_ptr<MethodResult> result)
{
    const DevicePlatform platform{"Windows", &Win32ComputerName, [this] {
                                      // Posted: the window closes after the reply is on its way.
                                      ::PostMessageW(NativeHandle(), WM_CLOSE, 0, 0);
                                  }};
    HandleDeviceCall(call, std::move(result), platform);
}
