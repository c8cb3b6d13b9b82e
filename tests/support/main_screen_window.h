#pragma once
// The program's window at `size`, showing a new main screen on `page`, for
// the screen suites (header only: they alone link the widgets).
#include "main/main_screen.h"
#include "main/navigator_widget.h"
#include "main/zelvane_app_widget.h"
#include "support/zelvane_test.h"

inline MainScreen *showMainScreen(ZelvaneApp &app, QSize size, int page = 0)
{
    app.resize(size);
    app.show();
    auto *main = new MainScreen(page);
    app.navigator()->replaceAll(main);
    processPendingEvents();
    return main;
}
