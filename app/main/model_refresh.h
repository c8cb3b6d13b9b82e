#pragma once
// Pages that read several parts of the main screen's model refresh once per
// event-loop turn: one state update tells several parts, and the page reads
// the model once, when the event loop comes back (only while it shows).
#include "main_state/main_screen_state.h"
#include "widgets/on_screen_watch.h"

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

// Runs `frame` at each of the state's repaints (160 ms, on pages 0, 2 and 3)
// while `view` can be seen: the view listens only then, so the state's timer
// stops when no view that shows time-driven colours is in sight (hidden
// page, other frame, minimised window).
inline void zelvaneRepaintWhileSeen(QWidget *view, MainShellModel &shell, std::function<void()> frame)
{
    auto *watch = new ZelvaneOnScreenWatch(view);
    auto listening = std::make_shared<QMetaObject::Connection>();
    auto follow = [view, &shell, frame, listening](bool seen) {
        if (seen && !*listening)
            *listening = QObject::connect(&shell, &MainShellModel::repaint, view, frame);
        else if (!seen && *listening) {
            QObject::disconnect(*listening);
            *listening = {};
            // The timer stops at once (not a turn later, when the window
            // may already show again).
            if (shell.repaintListenersChanged)
                shell.repaintListenersChanged();
        }
    };
    QObject::connect(watch, &ZelvaneOnScreenWatch::onScreenChanged, view, follow);
    follow(watch->onScreen());
}
