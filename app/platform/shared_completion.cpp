/*
 * The flag answers late waiters, and the done signal wakes those already suspended in wait().
 */
#include "platform/shared_completion.h"

#include <QCoro/QCoroSignal>
#include <QPointer>

void SharedCompletion::finish()
{
    if (m_finished)
        return;
    // Set before the signal, so a slot calling finish() or wait() returns at once.
    m_finished = true;
    Q_EMIT done();
}

QCoro::Task<> SharedCompletion::wait()
{
    if (!m_finished)
        co_await qCoro(this, &SharedCompletion::done);
}
