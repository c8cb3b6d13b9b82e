#pragma once
// The click cursor over what reacts to a click or a long press. The wrapper
// holds one child and lays it out edge to edge; the child keeps receiving
// its own mouse events. Over something that does not react, the cursor is
// left to what lies beneath.
#include <QWidget>

class ZelvanePointer : public QWidget {
    Q_OBJECT
public:
    explicit ZelvanePointer(QWidget *child, bool reacts = true, QWidget *parent = nullptr);

    QWidget *child() const { return m_child; }
    bool reacts() const { return m_reacts; }
    void setReacts(bool reacts);

    // The same for a widget that handles its own clicks.
    static void apply(QWidget *target, bool reacts);

private:
    QWidget *m_child;
    bool m_reacts;
};
