#pragma once
// Waiting in a benchmark: the thread sleeps in the event loop between
// events, so a waiting benchmark leaves the processor to what it measures
// (a loop of processEvents() with a time-out returns at once when nothing is
// pending, and would keep a core busy).
#include <QEventLoop>
#include <QTimer>
#include <functional>

// Runs the event loop until `condition` holds or `ms` pass; returns the
// condition's last value. The condition is checked every `checkMs` and after
// the last wait.
inline bool benchWaitUntil(const std::function<bool()> &condition, int ms, int checkMs = 5)
{
    if (condition())
        return true;
    QEventLoop loop;
    QTimer deadline;
    deadline.setSingleShot(true);
    QObject::connect(&deadline, &QTimer::timeout, &loop, &QEventLoop::quit);
    QTimer check;
    QObject::connect(&check, &QTimer::timeout, &loop, [&] {
        if (condition())
            loop.quit();
    });
    deadline.start(ms);
    check.start(checkMs);
    loop.exec();
    return condition();
}

// Runs the event loop for `ms` milliseconds.
inline void benchRunFor(int ms)
{
    QEventLoop loop;
    QTimer::singleShot(ms, Qt::PreciseTimer, &loop, &QEventLoop::quit);
    loop.exec();
}
