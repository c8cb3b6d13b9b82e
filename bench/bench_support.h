#pragma once
// What every benchmark needs around its figures.
//
// Waiting: the thread sleeps in the event loop between events, so a waiting
// benchmark leaves the processor to what it measures (a loop of
// processEvents() with a time-out returns at once when nothing is pending,
// and would keep a core busy).
#include "base/program.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QTimer>
#include <functional>

// Ends the program's services (the HTTP client and its connections among
// them) while the application object still exists: declared right after it,
// it goes first. Left to the end of the process, the TLS connections would
// be closed after the application object, when Qt no longer finds its TLS
// backend ("qt.network.ssl: No TLS backend is available").
struct BenchProgramScope {
    BenchProgramScope() = default;
    BenchProgramScope(const BenchProgramScope &) = delete;
    BenchProgramScope &operator=(const BenchProgramScope &) = delete;
    ~BenchProgramScope()
    {
        Program::reset();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
};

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
