#pragma once
// Problems the program notices on its own (an unreadable preference file, a
// changed certificate pin, ...). They go to stderr until the error journal is
// installed as the sink; after that the journal keeps them as warnings.
#include <QList>
#include <QString>
#include <cstdint>
#include <functional>

enum class ProblemLevel { Warning, Error };

using ProblemSink = std::function<void(ProblemLevel, const QString &)>;

void zelvaneReportProblem(ProblemLevel level, const QString &message);
inline void zelvaneReportWarning(const QString &message) { zelvaneReportProblem(ProblemLevel::Warning, message); }
inline void zelvaneReportError(const QString &message) { zelvaneReportProblem(ProblemLevel::Error, message); }

// Installs the sink (the error journal); an empty function restores stderr.
void zelvaneSetProblemSink(ProblemSink sink);

// Problems reported while no sink was installed (the most recent 100, oldest
// first), with the wall time in microseconds at which each was reported. The
// list is emptied; the journal takes them over when it is installed.
struct RecordedProblem {
    ProblemLevel level;
    QString message;
    int64_t micros;
};
QList<RecordedProblem> zelvaneTakeUnsunkProblems();

// Writes the problem to stderr only (what a sink does when it cannot keep it).
void zelvanePrintProblem(ProblemLevel level, const QString &message);

// Developer log lines: debug builds only; release builds print nothing.
void zelvaneDevLog(const QString &line);
