#pragma once
// The top-level window of the Windows host: creates the window (hidden),
// scales it to the monitor's DPI, follows the system's light or dark frame
// colours and keeps one child view filling its client area.
#include <windows.h>

#include <string>

class Win32Window {
public:
    struct Point {
        unsigned int x;
        unsigned int y;
    };
    struct Size {
        unsigned int width;
        unsigned int height;
    };

    Win32Window();
    virtual ~Win32Window();
    Win32Window(const Win32Window &) = delete;
    Win32Window &operator=(const Win32Window &) = delete;

    // Creates the window, hidden, with its origin and size in logical
    // pixels, and runs AfterCreate. A window opened before goes first.
    bool Open(const std::wstring &title, const Point &origin, const Size &size);
    // Shows the window in its normal state.
    bool ShowNormal();
    // Runs BeforeDestroy, destroys the native window, and unregisters the
    // window class once no window object is left.
    void Teardown();
    void AttachChildView(HWND view);
    HWND NativeHandle() const { return nativeHandle_; }
    void SetQuitWhenClosed(bool quitWhenClosed) { quitWhenClosed_ = quitWhenClosed; }
    RECT ClientRect() const;

protected:
    virtual LRESULT HandleMessage(HWND window, UINT message, WPARAM wparam, LPARAM lparam) noexcept;
    virtual bool AfterCreate();
    virtual void BeforeDestroy();

private:
    static LRESULT CALLBACK WindowProcedure(HWND window, UINT message, WPARAM wparam, LPARAM lparam) noexcept;

    bool quitWhenClosed_ = false;
    HWND nativeHandle_ = nullptr;
    HWND childView_ = nullptr;
};
