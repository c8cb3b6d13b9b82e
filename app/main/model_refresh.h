#pragma once
// Pages that read several parts of the main screen's model refresh once per
// event-loop turn: one state update tells several parts, and the page reads
// the model once, when the event loop comes back (only while it shows).
#include "main_state/main_screen_state.h"

#include <QMetaObject>
#include <QPointer>
#include <QWidget>
#include <functional>
#include <initializer_list>
#include <memory>

inline void zelvaneRefreshOnModelChanges(QWidget *page, MainScreenState &state,
                                         std::initializer_list<MainScreenPart *> parts, std::function<void()> refresh)
{
    auto queued = std::make_shared<bool>(false);
    auto queueRefresh = [page, queued, refresh] {
        if (!page->isVisible() || *queued)
            return;
        *queued = true;
        QMetaObject::invokeMethod(page, [page, queued, refresh] {
            *queued = false;
            if (page->isVisible())
                refresh();
        }, Qt::QueuedConnection);
    };
    for (MainScreenPart *part : parts)
        QObject::connect(part, &MainScreenPart::changed, page, queueRefresh);
    QObject::connect(&state, &MainScreenState::changed, page, queueRefresh);
}
