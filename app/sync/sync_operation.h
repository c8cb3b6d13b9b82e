#pragma once
// A cancellable account operation with a time limit (on the program's clock). Code that may run inside
// one calls zelvaneCheckSyncOperation() after each wait: when the operation it
// belongs to was cancelled, the cancellation is thrown there and the
// remaining steps do not run.
//
// "Inside" means: between the start of `run` and the end of its body. The
// program runs account actions one at a time, so the running operation is
// kept program-wide; code that runs beside an operation while it ends
// (rare: only after a cancel, until the body has stopped) sees it too.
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

class SyncOperation : public QObject {
    Q_OBJECT
public:
    explicit SyncOperation(int timeoutMs, QObject *parent = nullptr);
    ~SyncOperation() override;

    // First call wins; later calls do nothing.
    void cancel(bool timedOut = false);
    bool isCancelled() const { return m_cancellation.has_value(); }
    const std::optional<SyncOperationCancelled> &cancellation() const { return m_cancellation; }

    // Runs `body` inside this operation; throws the cancellation as soon as
    // the operation is cancelled (the body is left to stop at its next check).
    template <typename T> QCoro::Task<T> run(std::function<QCoro::Task<T>()> body);

    // The operation whose body is running, or null.
    static SyncOperation *current();

Q_SIGNALS:
    void cancelled();

private:
    template <typename T> struct Outcome {
        SharedResult<bool> completion; // the body ended, or the operation was cancelled
        std::conditional_t<std::is_void_v<T>, bool, std::optional<T>> value{};
        std::exception_ptr error;
    };
    template <typename T> static QCoro::Task<> drive(QCoro::Task<T> task, std::shared_ptr<Outcome<T>> outcome);
    void enter();
    void leave();

    std::unique_ptr<ClockTimer> m_deadline; // left to run out after a cancel: it then does nothing
    std::optional<SyncOperationCancelled> m_cancellation;
};

// Throws the running operation's cancellation when it was cancelled.
void zelvaneCheckSyncOperation();

template <typename T> QCoro::Task<> SyncOperation::drive(QCoro::Task<T> task, std::shared_ptr<Outcome<T>> outcome)
{
    try {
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

template <typename T> QCoro::Task<T> SyncOperation::run(std::function<QCoro::Task<T>()> body)
{
    if (m_cancellation)
        throw *m_cancellation;
    auto outcome = std::make_shared<Outcome<T>>();
    QPointer<SyncOperation> self(this);
    enter();
    // The body starts now, inside the operation; the operation stays current
    // until the body has ended, whatever the caller does meanwhile.
    [](QCoro::Task<T> task, std::shared_ptr<Outcome<T>> shared, QPointer<SyncOperation> op) -> QCoro::Task<> {
        co_await drive<T>(std::move(task), shared);
        if (op)
            op->leave();
    }(body(), outcome, self);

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
