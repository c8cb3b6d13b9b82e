#pragma once
// The commit side of a brightness bar's drag: every change previews at once;
// the bridge gets at most one commit every 300 ms carrying the latest value,
// never two in flight, and the final value at the release (at once). A drag
// that began before a general OFF or before the active bridge changed sends
// nothing more. No widgets: the bar hands its slider's events over.
#include <QCoro/QCoroTask>
#include <QString>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>

inline constexpr int64_t kHueBrightnessCommitIntervalMs = 300;

class HueBrightnessCoalescer {
public:
    struct Hooks {
        // Each new percent while dragging (local preview).
        std::function<void(double percent)> onChanged;
        // Sends a percent to the bridge; a throw is a failed commit.
        std::function<QCoro::Task<>(double percent)> onCommit;
        // A commit failed ("Erreur de connexion Hue").
        std::function<void(const QString &message)> onCommitFailed;
    };

    HueBrightnessCoalescer();
    explicit HueBrightnessCoalescer(Hooks hooks);
    // Cancels the timer and drops the pending value; a commit in flight ends
    // without touching anything.
    ~HueBrightnessCoalescer();
    HueBrightnessCoalescer(const HueBrightnessCoalescer &) = delete;
    HueBrightnessCoalescer &operator=(const HueBrightnessCoalescer &) = delete;

    // A rebuilt bar hands its new hooks over; the drag's state stays.
    void setHooks(Hooks hooks);

    // The slider's events.
    void dragStarted();
    void changed(double percent);
    void changeEnded(double percent);
    // Sends the pending value now unless a commit is in flight or the drag
    // went stale (then the value is dropped).
    void flush();

    std::optional<double> pendingValue() const;
    bool sending() const;
    bool commitTimerRunning() const;

    // The drag's state, shared with a commit in flight (which finds it gone
    // once the bar is).
    struct Inner;

private:
    std::shared_ptr<Inner> m_inner;
};
