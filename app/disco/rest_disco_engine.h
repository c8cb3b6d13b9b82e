#pragma once
// The disco's beat engine: one beat of the light show becomes a sequence of
// light commands. It chooses the lights of the beat (all, a round-robin
// share in the chill mode, one of two lists in turn, or one at random),
// colours them from the mode's palette, flashes them and, except in the
// chill mode, brings them back down after the on-time, repeating the flash
// on a random share of them ("burst").
//
// It sends nothing itself: each command goes through the caller's send
// function, and every step first asks the caller's validity check, so a
// stopped or changed show stops sending before its next command. One beat
// runs at a time; a beat asked for while another runs is skipped.
#include "base/shared_result.h"

#include <QCoro/QCoroTask>
#include <QList>
#include <QSet>
#include <QString>
#include <QStringList>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>

// The settings of one beat, built anew for every beat. A value that is not
// a finite number reads as its default below (a hand-edited or synced
// favourite may hold one).
struct RestDiscoSettings {
    QString mode = QStringLiteral("classic");
    QString movement = QStringLiteral("together"); // "together", "alternate", "random"
    QList<QStringList> movementGroups;              // the alternate movement's two lists
    double floor = 0;          // share of the brightness kept between flashes
    int flashes = 1;           // flashes per burst pulse
    double bpm = 120;
    double speed = 1;          // tempo multiplier
    double brightness = 100;   // flash brightness, percent
    double flashOnMs = 200;
    double smooth = 0;         // chill transition, tenths of a second
    double lampBatch = 1;      // share of the lights per chill beat and of those that repeat the flash

    bool soft() const { return mode == QStringLiteral("chill"); }
    // The beat period in ms: 1200..8000 in the chill mode (four beats of the
    // tempo), else 240..2000.
    int periodMs() const;
    // 1 in the chill mode, else `flashes` within 1..3.
    int pulseCount() const;
    // The same settings with every non-finite value at its default.
    RestDiscoSettings finite() const;
};

// One light command of a beat.
struct RestDiscoFrame {
    bool on = false;
    double brightness = 0; // percent
    int color = 0;         // 24-bit RGB
    int transitionTime = 0; // tenths of a second
};

// The lights that repeat the flash: a share of the beat's lights, never the
// same set twice in a row when another is possible.
class DiscoBurstTargetSelector {
public:
    QSet<QString> choose(const QStringList &ids, double share);

private:
    QSet<QString> m_lastSet;
};

// Only its colour function is used.
struct MacDiscoEngine {
    // The colour of the light at position `lightIndex` of beat `beatIndex`.
    static int color(const QString &mode, int64_t beatIndex, int lightIndex);
};

class RestDiscoEngine {
public:
    // Sends one frame and completes when the bridge confirmed it (or throws).
    // `current` is the engine's own check that this beat may still send.
    using Send = std::function<QCoro::Task<>(QString lightId, RestDiscoFrame frame, std::function<bool()> current)>;

    RestDiscoEngine();

    // One beat at `nowMs` (monotonic milliseconds). True when it ran to its
    // end with the show still valid; false when skipped or stopped; throws
    // the first error of `send` (after the lights already lit got their off
    // frame).
    QCoro::Task<bool> beat(int64_t nowMs, Send send, RestDiscoSettings settings, QStringList lightIds,
                           std::function<bool()> valid);
    // Makes a beat in progress stop before its next command and starts the
    // counts again.
    void cancel();

    bool busy() const { return m_core->busy; }
    // Open while a beat is in progress; none otherwise.
    std::optional<SharedResult<bool>> inFlight() const { return m_core->inFlight; }
    int64_t beatIndex() const { return m_core->beatIndex; }
    int cursor() const { return m_core->cursor; }
    int64_t generation() const { return m_core->generation; }
    std::optional<int64_t> lastBeatMs() const { return m_core->lastBeatMs; }
    std::optional<QString> lastRandomLight() const { return m_core->lastRandomLight; }

    // Completes when no beat is in progress (at once when idle).
    QCoro::Task<> idle() const;

private:
    // Kept alive by a beat in progress, so that a beat outliving its engine
    // ends without touching freed memory.
    struct Core {
        DiscoBurstTargetSelector burstSelector;
        std::optional<QString> lastRandomLight;
        bool busy = false;
        std::optional<SharedResult<bool>> inFlight;
        int64_t beatIndex = 0;
        int cursor = 0;
        int64_t generation = 0;
        std::optional<int64_t> lastBeatMs;
    };
    static QCoro::Task<bool> run(std::shared_ptr<Core> core, int64_t nowMs, Send send, RestDiscoSettings settings,
                                 QStringList lightIds, std::function<bool()> valid);
    std::shared_ptr<Core> m_core;
};
