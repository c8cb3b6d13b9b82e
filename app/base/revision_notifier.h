#pragma once
// An integer that only grows, with a signal for the screens that follow it.
#include <QObject>

class RevisionNotifier : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;
    int value() const { return m_value; }
    void increment()
    {
        ++m_value;
        Q_EMIT changed(m_value);
    }

Q_SIGNALS:
    void changed(int value);

private:
    int m_value = 0;
};
