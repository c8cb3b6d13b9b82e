/*
 * Wraps one native top-level window in a C++ object. Open registers the shared window class and
 * creates the window with the object's own pointer as creation data; WindowProcedure stores that
 * pointer in the window at WM_NCCREATE and passes later messages to HandleMessage. Closing runs
 * through Teardown, whether it starts from the destructor, from a new Open or from WM_DESTROY, so
 * Teardown has to bear being entered twice. A count of live objects decides when the shared class
 * is unregistered. AttachChildView needs an open window, and from then on resizing and activation
 * are passed on to the child.
 */
#include "win32_window.h"

#include "engine_platform.h"
#include "resource.h"
#include "system_theme.h"

namespace {

constexpr wchar_t kWindowClassName[] = L"ZELVANE_MAIN_WINDOW";

// The number of Win32Window objects that exist.
int liveWindowCount = 0;

// Registers the window class once, and unregisters it when asked.
class WindowClassRegistry {
public:
    static WindowClassRegistry &Get()
    {
        static WindowClassRegistry registry;
        return registry;
    }

    // Only the first call after start or after Unregister uses the procedure; later calls return
    // the name and ignore their argument.
    const wchar_t *Register(WNDPROC procedure)
    {
        if (!registered_) {
            WNDCLASSW windowClass{};
            windowClass.style = CS_HREDRAW | CS_VREDRAW;
            windowClass.lpfnWndProc = procedure;
            windowClass.cbClsExtra = 0;
            windowClass.cbWndExtra = 0;
            windowClass.hInstance = ::GetModuleHandleW(nullptr);
            windowClass.hIcon = ::LoadIconW(windowClass.hInstance, MAKEINTRESOURCEW(IDI_APP_ICON));
            windowClass.hCursor = ::LoadCursorW(nullptr, reinterpret_cast<LPCWSTR>(IDC_ARROW));
            // With no background brush, Windows does not paint the client area before the child
            // view draws there.
            windowClass.hbrBackground = nullptr;
            windowClass.lpszMenuName = nullptr;
            windowClass.lpszClassName = kWindowClassName;
            ::RegisterClassW(&windowClass);
            registered_ = true;
        }
        return kWindowClassName;
    }

    void Unregister()
    {
        ::UnregisterClassW(kWindowClassName, ::GetModuleHandleW(nullptr));
        registered_ = false;
    }

private:
    bool registered_ = false;
};

// Drops the fraction: 15 logical pixels at 120 DPI, a factor of 1.25, give 18.75 and so 18.
int Scale(unsigned int logical, double factor) { return static_cast<int>(logical * factor); }

// Scales the non-client area (title bar, borders) on systems that can.
void EnableFullDpiSupportIfAvailable(HWND window)
{
    HMODULE user32 = ::LoadLibraryExW(L"User32.dll", nullptr, LOAD_LIBRARY_SEARCH_SYSTEM32);
    if (!user32)
        return;
    using EnableNonClientDpiScaling = BOOL(WINAPI *)(HWND);
    // Looked up at run time, because a direct import would stop the program from loading on
    // systems without this function.
    auto enable = reinterpret_cast<EnableNonClientDpiScaling>(
        reinterpret_cast<void *>(::GetProcAddress(user32, "EnableNonClientDpiScaling")));
    if (enable)
        enable(window);
    ::FreeLibrary(user32);
}

} // namespace

Win32Window::Win32Window() { ++liveWindowCount; }

Win32Window::~Win32Window()
{
    // Counted down before Teardown, so that the last object sees zero there and unregisters the
    // class; with two objects alive, the first to go leaves it registered.
    --liveWindowCount;
    Teardown();
}

bool Win32Window::Open(const std::wstring &title, const Point &origin, const Size &size)
{
    Teardown();
    const wchar_t *windowClass = WindowClassRegistry::Get().Register(&Win32Window::WindowProcedure);

    const POINT target{static_cast<LONG>(origin.x), static_cast<LONG>(origin.y)};
    HMONITOR monitor = ::MonitorFromPoint(target, MONITOR_DEFAULTTONEAREST);
    const double scale = EngineGetDpiForMonitor(monitor) / 96.0;

    HWND window = ::CreateWindowExW(0, windowClass, title.c_str(), WS_OVERLAPPEDWINDOW, Scale(origin.x, scale),
                                    Scale(origin.y, scale), Scale(size.width, scale), Scale(size.height, scale),
                                    nullptr, nullptr, ::GetModuleHandleW(nullptr), this);
    if (!window)
        return false;
    ApplySystemTheme(window);
    return AfterCreate();
}

// ShowWindow reports whether the window was visible before, so the first showing of a hidden
// window returns false.
bool Win32Window::ShowNormal() { return ::ShowWindow(nativeHandle_, SW_SHOWNORMAL) != 0; }

void Win32Window::Teardown()
{
    BeforeDestroy();
    if (nativeHandle_) {
        HWND window = nativeHandle_;
        // DestroyWindow sends WM_DESTROY before it returns, and that handler calls Teardown again.
        // The cleared handle keeps the inner call from destroying the window twice; BeforeDestroy
        // still runs in both, so an override must accept a repeat.
        nativeHandle_ = nullptr;
        ::DestroyWindow(window);
    }
    if (liveWindowCount == 0)
        WindowClassRegistry::Get().Unregister();
}

void Win32Window::AttachChildView(HWND view)
{
    childView_ = view;
    ::SetParent(view, nativeHandle_);
    // Sized here because WM_SIZE only comes with the next change of the window's size.
    const RECT frame = ClientRect();
    ::MoveWindow(view, frame.left, frame.top, frame.right - frame.left, frame.bottom - frame.top, TRUE);
    ::SetFocus(view);
}

RECT Win32Window::ClientRect() const
{
    // The client rectangle starts at 0,0, so right and bottom are its width and height. If the
    // call fails, the zeroed rectangle is returned.
    RECT frame{};
    ::GetClientRect(nativeHandle_, &frame);
    return frame;
}

bool Win32Window::AfterCreate() { return true; }

void Win32Window::BeforeDestroy() {}

LRESULT CALLBACK Win32Window::WindowProcedure(HWND window, UINT message, WPARAM wparam, LPARAM lparam) noexcept
{
    if (message == WM_NCCREATE) {
        auto *create = reinterpret_cast<CREATESTRUCTW *>(lparam);
        auto *self = static_cast<Win32Window *>(create->lpCreateParams);
        ::SetWindowLongPtrW(window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(self));
        EnableFullDpiSupportIfAvailable(window);
        // Set while CreateWindowExW is still running, so messages sent during creation and
        // AfterCreate already find the handle.
        self->nativeHandle_ = window;
        return ::DefWindowProcW(window, message, wparam, lparam);
    }
    // Messages that arrive before WM_NCCREATE find no pointer stored and get the default handling.
    if (auto *self = reinterpret_cast<Win32Window *>(::GetWindowLongPtrW(window, GWLP_USERDATA)))
        return self->HandleMessage(window, message, wparam, lparam);
    return ::DefWindowProcW(window, message, wparam, lparam);
}

LRESULT Win32Window::HandleMessage(HWND window, UINT message, WPARAM wparam, LPARAM lparam) noexcept
{
    switch (message) {
    case WM_DESTROY:
        // The window is already being destroyed, so Teardown must not find a handle to destroy.
        nativeHandle_ = nullptr;
        Teardown();
        if (quitWhenClosed_)
            ::PostQuitMessage(0);
        return 0;
    case WM_DPICHANGED: {
        // Windows supplies a rectangle already scaled for the new DPI; taking its position as well
        // as its size keeps the window on the monitor it was moved to.
        const RECT *suggested = reinterpret_cast<const RECT *>(lparam);
        ::SetWindowPos(window, nullptr, suggested->left, suggested->top, suggested->right - suggested->left,
                       suggested->bottom - suggested->top, SWP_NOZORDER | SWP_NOACTIVATE);
        return 0;
    }
    case WM_SIZE:
        if (childView_) {
            const RECT frame = ClientRect();
            ::MoveWindow(childView_, frame.left, frame.top, frame.right - frame.left, frame.bottom - frame.top, TRUE);
        }
        return 0;
    case WM_ACTIVATE:
        // Hands the keyboard focus to the child, since the frame itself handles no keys.
        if (childView_)
            ::SetFocus(childView_);
        return 0;
    case WM_DWMCOLORIZATIONCOLORCHANGED:
        ApplySystemTheme(window);
        return 0;
    default:
        return ::DefWindowProcW(window, message, wparam, lparam);
    }
}
