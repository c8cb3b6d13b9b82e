#pragma once
// A result that several coroutines can await: once completed it keeps its
// value, and every awaiter (before or after completion) gets it. Awaiters
// suspended before completion are resumed from the event loop, one turn
// later, so that long chains of results never nest on the stack.
#include <QCoreApplication>
#include <QTimer>
#include <QMetaObject>
#include <coroutine>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

template <typename T> class SharedResult {
    struct State {
        std::optional<T> value;
        std::vector<std::coroutine_handle<>> waiters;
    };

public:
    SharedResult() : m_state(std::make_shared<State>()) {}

    static SharedResult ready(T value)
    {
        SharedResult result;
        result.m_state->value = std::move(value);
        return result;
    }

    bool isReady() const { return m_state->value.has_value(); }
    const T &value() const { return *m_state->value; }

    // Completes the result; a second completion is ignored.
    void complete(T value) const
    {
        if (m_state->value)
            return;
        m_state->value = std::move(value);
        auto waiters = std::move(m_state->waiters);
        m_state->waiters.clear();
        for (auto handle : waiters)
            QMetaObject::invokeMethod(QCoreApplication::instance(), [handle] { handle.resume(); },
                                      Qt::QueuedConnection);
    }

    struct Awaiter {
        std::shared_ptr<State> state;
        bool await_ready() const noexcept { return state->value.has_value(); }
        void await_suspend(std::coroutine_handle<> handle) { state->waiters.push_back(handle); }
        T await_resume() const { return *state->value; }
    };
    Awaiter operator co_await() const { return Awaiter{m_state}; }

    // True when both name the same pending result.
    bool sameAs(const SharedResult &other) const { return m_state == other.m_state; }

private:
    std::shared_ptr<State> m_state;
};

// Awaiting this always suspends and resumes on the next event-loop turn.
struct ZelvaneNextTurn {
    bool await_ready() const noexcept { return false; }
    void await_suspend(std::coroutine_handle<> handle) const
    {
        QMetaObject::invokeMethod(QCoreApplication::instance(), [handle] { handle.resume(); }, Qt::QueuedConnection);
    }
    void await_resume() const noexcept {}
};

// Awaiting this resumes on a later turn of the event loop, after the timers
// that are due (animations, a frame's repaint) have run: steps of work that
// follow one another this way never hold them back for more than one step.
// (A posted call, as above, may run right after the previous one, before
// the timers.)
struct ZelvaneTurnAfterTimers {
    bool await_ready() const noexcept { return false; }
    void await_suspend(std::coroutine_handle<> handle) const
    {
        auto *timer = new QTimer(QCoreApplication::instance());
        timer->setSingleShot(true);
        QObject::connect(timer, &QTimer::timeout, timer, [timer, handle] {
            timer->deleteLater();
            handle.resume();
        });
        timer->start(0);
    }
    void await_resume() const noexcept {}
};
