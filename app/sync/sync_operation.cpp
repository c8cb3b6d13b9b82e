#include "sync/sync_operation.h"

SyncOperation::SyncOperation(int timeoutMs, QObject *parent) : QObject(parent)
{
    m_deadline = zelvaneClock().startTimer(std::max(0, timeoutMs), [this] { cancel(true); });
}

SyncOperation::~SyncOperation() = default;

void SyncOperation::cancel(bool timedOut)
{
    if (m_cancellation)
        return;
    m_cancellation.emplace(timedOut);
    Q_EMIT cancelled();
}

SyncToken::SyncToken(SyncOperation *operation) : m_operation(operation) {}

bool SyncToken::isCancelled() const { return m_operation && m_operation->isCancelled(); }

void SyncToken::check() const
{
    if (m_operation && m_operation->isCancelled())
        throw *m_operation->cancellation();
}
