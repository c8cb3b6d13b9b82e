// A stand-in for the application library, to link and try the Windows host
// without Qt: its view is a plain child window, a frame is "drawn" when the
// view paints, and the messages of the host's channels are answered with
// nothing.
#include "embedding.h"

#include <windows.h>

namespace {

// The state of one engine. ZelvaneEngineCreate allocates it, the interface functions get it back
// as their first argument, the view finds it in its window data, and `shutdown` frees it.
struct StandIn {
    HWND view = nullptr;
    ZelvaneCallback frameCallback = nullptr;
    void *frameContext = nullptr;
};

LRESULT CALLBACK ViewProcedure(HWND window, UINT message, WPARAM wparam, LPARAM lparam)
{
    // BeginPaint and EndPaint mark the area as painted; without them Windows would keep sending
    // WM_PAINT.
    if (message == WM_PAINT) {
        PAINTSTRUCT paint;
        HDC dc = ::BeginPaint(window, &paint);
        ::FillRect(dc, &paint.rcPaint, static_cast<HBRUSH>(::GetStockObject(BLACK_BRUSH)));
        ::EndPaint(window, &paint);
        // Null for messages that arrive while CreateWindowExW is still running, because the
        // pointer is stored only afterwards.
        auto *self = reinterpret_cast<StandIn *>(::GetWindowLongPtrW(window, GWLP_USERDATA));
        if (self && self->frameCallback) {
            ZelvaneCallback callback = self->frameCallback;
            // Cleared before the call, so it fires for one frame only and a callback set from
            // inside it is kept for the next.
            self->frameCallback = nullptr;
            callback(self->frameContext);
        }
        return 0;
    }
    return ::DefWindowProcW(window, message, wparam, lparam);
}

// Replies before it returns, with no data and length 0, and hands the caller's context back
// unchanged.
void Deliver(void *, const char *, const uint8_t *, size_t, ZelvaneReplyCallback reply, void *context)
{
    reply(nullptr, 0, context);
}

} // namespace

extern "C" __declspec(dllexport) int ZelvaneEngineCreate(const ZelvaneEngineProperties *properties,
                                                         ZelvaneEngineInterface *out)
{
    // Both sides must agree on the layout of the structures, so another ABI version is refused
    // before `out` is written.
    if (!properties || properties->abi_version != ZELVANE_ENGINE_ABI_VERSION)
        return 1;
    // When a second engine is created in the same process, this registration fails, but the class
    // from the first one is still there and is used.
    WNDCLASSW viewClass{};
    viewClass.lpfnWndProc = &ViewProcedure;
    viewClass.hInstance = ::GetModuleHandleW(nullptr);
    viewClass.lpszClassName = L"ZELVANE_STAND_IN_VIEW";
    ::RegisterClassW(&viewClass);
    auto *self = new StandIn;
    // Created as a hidden popup because no parent is known yet; `force_redraw` turns it into a
    // visible child after the host has attached it.
    self->view = ::CreateWindowExW(0, viewClass.lpszClassName, L"", WS_POPUP, 0, 0, properties->view_width,
                                   properties->view_height, nullptr, nullptr, viewClass.hInstance, nullptr);
    ::SetWindowLongPtrW(self->view, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(self));

    *out = ZelvaneEngineInterface{};
    out->abi_version = ZELVANE_ENGINE_ABI_VERSION;
    out->engine = self;
    out->engine_port = ZelvaneMessagePort{self, &Deliver};
    // These lambdas capture nothing, which lets them convert to the plain function pointers of a C
    // interface; their state comes in through `e`, the pointer stored in `out->engine`.
    out->view_handle = [](void *e) { return reinterpret_cast<uintptr_t>(static_cast<StandIn *>(e)->view); };
    out->set_next_frame_callback = [](void *e, ZelvaneCallback callback, void *context) {
        static_cast<StandIn *>(e)->frameCallback = callback;
        static_cast<StandIn *>(e)->frameContext = context;
    };
    out->force_redraw = [](void *e) {
        HWND view = static_cast<StandIn *>(e)->view;
        ::SetWindowLongW(view, GWL_STYLE, WS_CHILD | WS_VISIBLE);
        ::InvalidateRect(view, nullptr, TRUE);
    };
    out->handle_top_level_message = [](void *, void *, uint32_t, uintptr_t, intptr_t, intptr_t *) { return 0; };
    out->reload_system_fonts = [](void *) {};
    out->shutdown = [](void *e) {
        // The window goes first: messages sent during its destruction still reach ViewProcedure,
        // which may read this object.
        auto *self = static_cast<StandIn *>(e);
        ::DestroyWindow(self->view);
        delete self;
    };
    return 0;
}
