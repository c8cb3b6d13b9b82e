#include "sync/sync_operation.h"

#include "base/program.h"

#include <QList>

namespace {
struct RunningOperations {
    QList<QPointer<SyncOperation>> stack; // innermost last
};
RunningOperations &running() { return program().get<RunningOperations>(); }
} // namespace

SyncOperation::SyncOperation(int timeoutMs, QObject *parent) : QObject(parent)
{
    m_deadline = zelvaneClock().startTimer(std::max(0, timeoutMs), [this] { cancel(true); });
}

SyncOperation::~SyncOperation() { leave(); }

void SyncOperation::cancel(bool timedOut)
{
    if (m_cancellation)
        return;
    m_cancellation.emplace(timedOut);
    Q_EMIT cancelled();
}

void SyncOperation::enter() { running().stack.append(QPointer<SyncOperation>(this)); }

void SyncOperation::leave()
{
    auto &stack = running().stack;
    const qsizetype at = stack.lastIndexOf(QPointer<SyncOperation>(this));
    if (at >= 0)
        stack.removeAt(at);
    stack.removeIf([](const QPointer<SyncOperation> &op) { return op.isNull(); });
}

SyncOperation *SyncOperation::current()
{
    auto &stack = running().stack;
    while (!stack.isEmpty() && stack.last().isNull())
        stack.removeLast();
    return stack.isEmpty() ? nullptr : stack.last().data();
}

void zelvaneCheckSyncOperation()
{
    if (SyncOperation *op = SyncOperation::current(); op && op->isCancelled())
        throw *op->cancellation();
}
