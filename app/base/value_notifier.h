#pragma once
// An observable value: listeners connect to `changed` and read `value()`.
// Setting the value it already holds notifies nobody.
#include <QObject>

class ZelvaneNotifierBase : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;

Q_SIGNALS:
    void changed();
};

template <typename T> class ZelvaneValueNotifier : public ZelvaneNotifierBase {
public:
    explicit ZelvaneValueNotifier(T initial = T()) : m_value(std::move(initial)) {}

    const T &value() const { return m_value; }
    void setValue(T value)
    {
        if (value == m_value)
            return;
        m_value = std::move(value);
        Q_EMIT changed();
    }

private:
    T m_value;
};

// An integer that listeners watch for changes: `bump()` adds 1.
class ZelvaneCounterNotifier : public ZelvaneValueNotifier<qint64> {
public:
    void bump() { setValue(value() + 1); }
};
