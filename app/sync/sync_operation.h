#pragma once
// A cancellable account operation with a time limit (on the program's clock).
// The operation hands its body a SyncToken; code that may run inside one takes
// the token as a parameter and calls token.check() after each wait: when the
// operation it belongs to was cancelled, the cancellation is thrown there and
// the remaining steps do not run. Nothing is kept program-wide: code that runs
// beside an operation never sees its cancellation.
#include "base/async.h"
#include "base/shared_result.h"
#include "base/clock.h"

#include <QObject>
#include <QPointer>
#include <exception>
#include <functional>
#include <memory>
#include <optional>

class SyncOperationCancelled : public ZelvaneError {
public:
    explicit SyncOperationCancelled(bool timedOut)
        : ZelvaneError(timedOut ? QStringLiteral("sync operation timed out") : QStringLiteral("sync operation cancelled")),
          m_timedOut(timedOut)
    {
    }
    bool timedOut() const { return m_timedOut; }

private:
    bool m_timedOut;
};

class SyncOperation;

// The handle an operation's steps are given. A default one (no operation) is
// never cancelled, nor is one whose operation has been destroyed.
class SyncToken {
public:
    SyncToken() = default;
    explicit SyncToken(SyncOperation *operation);

    bool isCancelled() const;
    // Throws the operation's cancellation when it was cancelled.
    void check() const;
    // Calls `onCancel` (on the event loop, within `context`'s life) when the
    // operation is cancelled; an invalid connection without an operation.
    QMetaObject::Connection onCancelled(QObject *context, std::function<void()> onCancel) const;

private:
    QPointer<SyncOperation> m_operation;
};

class SyncOperation : public QObject {
    Q_OBJECT
public:
    explicit SyncOperation(int timeoutMs, QObject *parent = nullptr);
    ~SyncOperation() override;

    // First call wins; later calls do nothing.
    void cancel(bool timedOut = false);
    bool isCancelled() const { return m_cancellation.has_value(); }
    const std::optional<SyncOperationCancelled> &cancellation() const { return m_cancellation; }

    SyncToken token() { return SyncToken(this); }

    // Runs `body` with this operation's token; throws the cancellation as soon
    // as the operation is cancelled (the body is left to stop at its next
    // check). `body` is kept alive until the body has ended, so what the body
    // captured stays valid across its waits even after run() has returned.
    template <typename T> QCoro::Task<T> run(std::function<QCoro::Task<T>(SyncToken)> body);

Q_SIGNALS:
    void cancelled();

private:
    template <typename T> struct Outcome {
        SharedResult<bool> completion; // the body ended, or the operation was cancelled
        std::conditional_t<std::is_void_v<T>, bool, std::optional<T>> value{};
        std::exception_ptr error;
    };
    template <typename T>
    static QCoro::Task<> drive(std::function<QCoro::Task<T>(SyncToken)> body, SyncToken token, std::shared_ptr<Outcome<T>> outcome);

    std::unique_ptr<ClockTimer> m_deadline; // left to run out after a cancel: it then does nothing
    std::optional<SyncOperationCancelled> m_cancellation;
};

// Waits `ms` on the program's clock, or less: a cancellation of the token's
// operation ends the wait at once and is thrown.
QCoro::Task<> zelvaneSyncSleep(int64_t ms, SyncToken token);

// `body` is a parameter of this coroutine: it lives in its frame until the
// body's task has ended.
template <typename T>
QCoro::Task<> SyncOperation::drive(std::function<QCoro::Task<T>(SyncToken)> body, SyncToken token, std::shared_ptr<Outcome<T>> outcome)
{
    try {
        QCoro::Task<T> task = body(token);
        if constexpr (std::is_void_v<T>) {
            co_await std::move(task);
            outcome->value = true;
        } else {
            outcome->value.emplace(co_await std::move(task));
        }
    } catch (...) {
        outcome->error = std::current_exception();
    }
    outcome->completion.complete(true);
}

template <typename T> QCoro::Task<T> SyncOperation::run(std::function<QCoro::Task<T>(SyncToken)> body)
{
    if (m_cancellation)
        throw *m_cancellation;
    auto outcome = std::make_shared<Outcome<T>>();
    QPointer<SyncOperation> self(this);
    // The body starts now and runs to its end, whatever the caller does
    // meanwhile; its function object goes with it.
    drive<T>(std::move(body), token(), outcome);

    if (!outcome->completion.isReady()) {
        const auto wake = QObject::connect(this, &SyncOperation::cancelled, this, [outcome] { outcome->completion.complete(true); });
        co_await outcome->completion;
        QObject::disconnect(wake);
    }
    if (!self)
        throw SyncOperationCancelled(false);
    if (self->m_cancellation)
        throw *self->m_cancellation;
    if (outcome->error)
        std::rethrow_exception(outcome->error);
    if constexpr (!std::is_void_v<T>)
        co_return std::move(*outcome->value);
}
