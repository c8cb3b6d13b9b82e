/*
 * Turns a deadline or an explicit cancel into one recorded cancellation that waiting coroutines
 * can notice. Tokens only point at the operation, so they read its state live and throw its stored
 * exception from check(). The sleep races the clock against the cancelled signal through one
 * shared wake, then checks the token again to learn whether to go on.
 */
#include "sync/sync_operation.h"

#include <QCoreApplication>
#include <coroutine>

SyncOperation::SyncOperation(int timeoutMs, QObject *parent) : QObject(parent)
{
    // A negative limit counts as 0, so -5 starts a timer of 0 ms.
    m_deadline = zelvaneClock().startTimer(std::max(0, timeoutMs), [this] { cancel(true); });
}

SyncOperation::~SyncOperation() = default;

void SyncOperation::cancel(bool timedOut)
{
    if (m_cancellation)
        return;
    // Stored before the signal, so that slots run by it already find the operation cancelled.
    m_cancellation.emplace(timedOut);
    Q_EMIT cancelled();
}

SyncToken::SyncToken(SyncOperation *operation) : m_operation(operation) {}

bool SyncToken::isCancelled() const { return m_operation && m_operation->isCancelled(); }

void SyncToken::check() const
{
    if (m_operation && m_operation->isCancelled())
        throw *m_operation->cancellation();
}

QMetaObject::Connection SyncToken::onCancelled(QObject *context, std::function<void()> onCancel) const
{
    if (!m_operation)
        return {};
    // Queued, so the callback never runs inside cancel(). A cancellation emitted before connecting
    // is not replayed.
    return QObject::connect(m_operation.data(), &SyncOperation::cancelled, context, std::move(onCancel), Qt::QueuedConnection);
}

namespace {
// One waiter, woken once by whichever comes first.
struct SleepWake {
    std::coroutine_handle<> handle;
    bool fired = false;
    void fire()
    {
        if (fired)
            return;
        fired = true;
        // The handle is emptied first, since resuming may end the coroutine and run its guard.
        if (auto waiting = std::exchange(handle, {}))
            waiting.resume();
    }
};

struct SleepAwaiter {
    std::shared_ptr<SleepWake> wake;
    // Already true when the wake fired before the wait began; the coroutine then does not suspend.
    bool await_ready() const noexcept { return wake->fired; }
    void await_suspend(std::coroutine_handle<> handle) { wake->handle = handle; }
    void await_resume() const noexcept {}
};

// Leaves nothing to resume when the sleeping coroutine is destroyed early.
struct SleepGuard {
    std::shared_ptr<SleepWake> wake;
    QMetaObject::Connection onCancel;
    ~SleepGuard()
    {
        QObject::disconnect(onCancel);
        wake->handle = {};
        // A clock sleep or queued callback still holding the wake then does nothing.
        wake->fired = true;
    }
};

// The clock's own sleep, on its own: it keeps the wake alive while it
// resumes the waiter, and simply ends when the waiter left earlier.
QCoro::Task<> sleepThenWake(int64_t ms, std::shared_ptr<SleepWake> wake)
{
    co_await zelvaneClock().sleepFor(ms);
    wake->fire();
}
} // namespace

QCoro::Task<> zelvaneSyncSleep(int64_t ms, SyncToken token)
{
    token.check();
    auto wake = std::make_shared<SleepWake>();
    SleepGuard guard{wake, token.onCancelled(QCoreApplication::instance(), [wake] { wake->fire(); })};
    zelvaneSpawn(sleepThenWake(ms, wake), "attente d’une opération de compte");
    SleepAwaiter awaiter{wake};
    co_await awaiter;
    token.check();
}
