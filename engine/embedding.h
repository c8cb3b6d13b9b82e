#pragma once
/* The boundary between a native host (the runner) and the UI engine inside
 * the application library. It is plain C so that the two sides may be built
 * by different compilers: nothing but these structures and function pointers
 * crosses it.
 *
 * Messages travel through two message ports, one each way. A port delivers a
 * message (channel name, bytes) and a reply callback; the receiver calls the
 * reply exactly once, at once or later, always on the thread that runs the
 * window's message loop. A reply of size 0 means that nothing answers the
 * message (no handler, or the method is not implemented). Both sides copy
 * what they keep: the pointers passed are valid only during the call.
 *
 * The application library exports ZelvaneEngineCreate (see
 * ZELVANE_ENGINE_CREATE_SYMBOL). */
#include <stddef.h>
#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

#define ZELVANE_ENGINE_ABI_VERSION 1u
#define ZELVANE_ENGINE_CREATE_SYMBOL "ZelvaneEngineCreate"

typedef void (*ZelvaneReplyCallback)(const uint8_t *data, size_t size, void *reply_context);
typedef void (*ZelvaneDeliverMessage)(void *receiver, const char *channel, const uint8_t *data, size_t size,
                                      ZelvaneReplyCallback reply, void *reply_context);

typedef struct ZelvaneMessagePort {
    void *receiver;
    ZelvaneDeliverMessage deliver;
} ZelvaneMessagePort;

typedef void (*ZelvaneCallback)(void *context);

/* What the host hands to the engine. Paths and arguments are UTF-8. */
typedef struct ZelvaneEngineProperties {
    uint32_t abi_version;
    int32_t view_width;  /* physical pixels */
    int32_t view_height; /* physical pixels */
    const char *assets_path;
    const char *icu_data_path;
    const char *application_library_path;
    const char *entrypoint; /* NULL or "" for the default entry */
    const char *const *entry_arguments;
    size_t entry_argument_count;
    ZelvaneMessagePort host_port; /* messages from the application to the host */
} ZelvaneEngineProperties;

/* What the engine hands back. `engine` is passed to every function. */
typedef struct ZelvaneEngineInterface {
    uint32_t abi_version;
    void *engine;
    ZelvaneMessagePort engine_port; /* messages from the host to the application */
    /* The view: a native window handle on Windows (HWND); on Linux the
     * view's QWidget, since host and engine share one Qt there. */
    uintptr_t (*view_handle)(void *engine);
    /* Calls `callback` once, after the next frame has been drawn. */
    void (*set_next_frame_callback)(void *engine, ZelvaneCallback callback, void *context);
    /* Draws a frame even when the application did not ask for one. */
    void (*force_redraw)(void *engine);
    /* Offers a message of the top-level window to the engine first; returns
     * non-zero and sets *result when the engine handled it. */
    int (*handle_top_level_message)(void *engine, void *window, uint32_t message, uintptr_t wparam, intptr_t lparam,
                                    intptr_t *result);
    void (*reload_system_fonts)(void *engine);
    /* Stops the application and destroys the view; the interface is
     * unusable afterwards. */
    void (*shutdown)(void *engine);
} ZelvaneEngineInterface;

/* Returns 0 and fills `out` on success; any other value means no engine. */
typedef int (*ZelvaneEngineCreateFunction)(const ZelvaneEngineProperties *properties, ZelvaneEngineInterface *out);

#ifdef __cplusplus
}
#endif
