/*
 * Passes each reported problem to the installed sink or, while there is none, keeps it in a
 * bounded list and prints it to stderr. Installing a sink does not replay that list; it waits
 * until zelvaneTakeUnsunkProblems empties it.
 */
#include "base/problem_log.h"

#include "base/program.h"
#include "base/clock.h"

#include <cstdio>
#include <utility>

namespace {
struct ProblemSinkSlot {
    ProblemSink sink;
    QList<RecordedProblem> unsunk;
};
constexpr qsizetype kMaxUnsunkProblems = 100;
} // namespace

void zelvaneReportProblem(ProblemLevel level, const QString &message)
{
    auto &slot = program().get<ProblemSinkSlot>();
    if (slot.sink) {
        slot.sink(level, message);
        return;
    }
    slot.unsunk.append({level, message, zelvaneClock().nowMicros()});
    // The 101st problem pushes out the oldest, so a long run without a sink keeps at most 100.
    if (slot.unsunk.size() > kMaxUnsunkProblems)
        slot.unsunk.removeFirst();
    zelvanePrintProblem(level, message);
}

void zelvanePrintProblem(ProblemLevel level, const QString &message)
{
    const QByteArray text = message.toUtf8();
    std::fprintf(stderr, "zelvane: %s: %s\n", level == ProblemLevel::Error ? "error" : "warning", text.constData());
}

void zelvaneSetProblemSink(ProblemSink sink) { program().get<ProblemSinkSlot>().sink = std::move(sink); }

QList<RecordedProblem> zelvaneTakeUnsunkProblems() { return std::exchange(program().get<ProblemSinkSlot>().unsunk, {}); }

void zelvaneDevLog(const QString &line)
{
#ifndef NDEBUG
    const QByteArray text = line.toUtf8();
    std::fprintf(stderr, "[zelvane] %s\n", text.constData());
#else
    Q_UNUSED(line);
#endif
}
