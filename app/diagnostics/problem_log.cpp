/*
 * Hands each reported problem to the sink kept in the program's ProblemSinkSlot, or prints it on
 * stderr while that slot is empty; developer lines bypass the sink.
 */
#include "diagnostics/problem_log.h"

#include "main/program.h"

#include <cstdio>

namespace {
struct ProblemSinkSlot {
    ProblemSink sink;
};
} // namespace

void zelvaneReportProblem(ProblemLevel level, const QString &message)
{
    auto &slot = program().get<ProblemSinkSlot>();
    if (slot.sink) {
        slot.sink(level, message);
        return;
    }
    // The named array keeps the UTF-8 bytes alive while fprintf reads them.
    const QByteArray text = message.toUtf8();
    std::fprintf(stderr, "zelvane: %s: %s\n", level == ProblemLevel::Error ? "error" : "warning", text.constData());
}

void zelvaneSetProblemSink(ProblemSink sink) { program().get<ProblemSinkSlot>().sink = std::move(sink); }

void zelvaneDevLog(const QString &line)
{
#ifndef NDEBUG
    const QByteArray text = line.toUtf8();
    std::fprintf(stderr, "[zelvane] %s\n", text.constData());
#else
    Q_UNUSED(line);
#endif
}
