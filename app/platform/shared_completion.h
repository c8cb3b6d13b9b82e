#pragma once
// A one-time completion that any number of coroutines can wait for: the
// owner calls finish() once; waiters that arrive later return at once.
#include <QCoro/QCoroTask>
#include <QObject>

class SharedCompletion : public QObject {
    Q_OBJECT
public:
    bool finished() const { return m_finished; }
    void finish();
    QCoro::Task<> wait();

Q_SIGNALS:
    void done();

private:
    bool m_finished = false;
};
