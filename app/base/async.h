#pragma once
// Fire-and-forget for coroutines. A discarded QCoro::Task keeps running but
// its exception would be lost; zelvaneSpawn catches it and reports it.
#include "base/errors.h"

#include <QCoro/QCoroTask>
#include <QString>
#include <exception>

// Describes an exception for a log line (never a secret: callers' exception
// texts are already masked).
QString zelvaneDescribeException(std::exception_ptr error);

void zelvaneReportSpawnFailure(const char *what, std::exception_ptr error);

template <typename T> void zelvaneSpawn(QCoro::Task<T> task, const char *what)
{
    [](QCoro::Task<T> inner, const char *label) -> QCoro::Task<> {
        try {
            co_await std::move(inner);
        } catch (...) {
            zelvaneReportSpawnFailure(label, std::current_exception());
        }
    }(std::move(task), what);
}

