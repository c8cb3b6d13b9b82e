/*
 * Turns an exception into log text and reports it under the label of the work that failed.
 */
#include "base/async.h"

#include "base/problem_log.h"

QString zelvaneDescribeException(std::exception_ptr error)
{
    try {
        // Rethrown to reach its type; a null pointer skips this and gives an empty text.
        if (error)
            std::rethrow_exception(error);
    } catch (const std::exception &e) {
        return QString::fromUtf8(e.what());
    } catch (...) {
        return QStringLiteral("exception inconnue");
    }
    return {};
}

void zelvaneReportSpawnFailure(const char *what, std::exception_ptr error)
{
    zelvaneReportError(QString::fromUtf8(what) + QStringLiteral(" : ") + zelvaneDescribeException(error));
}
