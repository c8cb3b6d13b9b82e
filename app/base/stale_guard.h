#pragma once
// What a flow depends on, captured before it waits: generations (bridge
// selection, general OFF revision, command count, effect generation, ...)
// and the lifetime of an owner. After each `co_await`, one `moved()` tells
// whether any of them changed or the owner is gone; the flow then drops what
// it was about to do with its result.
//
//     StaleGuard guard(this);
//     guard.watch([] { return hueOffRevision(); });
//     const auto answer = co_await fetch();
//     if (guard.moved())
//         co_return;
#include <QObject>
#include <QPointer>
#include <cstdint>
#include <functional>
#include <vector>

class StaleGuard {
public:
    using Generation = std::function<int64_t()>;

    StaleGuard() = default;
    // A guard that also moves when `owner` is destroyed.
    explicit StaleGuard(QObject *owner) : m_owner(owner), m_hasOwner(true) {}

    // Captures the generation's value now.
    StaleGuard &watch(Generation generation)
    {
        const int64_t now = generation();
        m_watched.push_back({std::move(generation), now});
        return *this;
    }

    // True when the owner is gone or a watched generation changed since it
    // was captured.
    bool moved() const
    {
        if (m_hasOwner && !m_owner)
            return true;
        for (const Watched &w : m_watched)
            if (w.read() != w.captured)
                return true;
        return false;
    }

private:
    struct Watched {
        Generation read;
        int64_t captured;
    };
    QPointer<QObject> m_owner;
    bool m_hasOwner = false;
    std::vector<Watched> m_watched;
};
