#pragma once
// Problems the program notices on its own (an unreadable preference file, a
// changed certificate pin, ...). They go to stderr until the error journal is
// installed as the sink; after that the journal keeps them as warnings.
#include <QString>
#include <functional>

enum class ProblemLevel { Warning, Error };

using ProblemSink = std::function<void(ProblemLevel, const QString &)>;

void zelvaneReportProblem(ProblemLevel level, const QString &message);
inline void zelvaneReportWarning(const QString &message) { zelvaneReportProblem(ProblemLevel::Warning, message); }
inline void zelvaneReportError(const QString &message) { zelvaneReportProblem(ProblemLevel::Error, message); }

// Installs the sink (the error journal); an empty function restores stderr.
void zelvaneSetProblemSink(ProblemSink sink);

// Developer log lines: debug builds only; release builds print nothing.
void zelvaneDevLog(const QString &line);
