#pragma once
// Whether a widget can be seen: shown, in a window that is not minimised,
// and at least partly inside the widgets that hold it (not scrolled or
// clipped away). Animations tick only while their widget can be seen.
#include <QList>
#include <QObject>
#include <QPointer>

class QWidget;

class ZelvaneOnScreenWatch : public QObject {
    Q_OBJECT
public:
    // Watches `widget` (its child: it goes with it).
    explicit ZelvaneOnScreenWatch(QWidget *widget);

    bool onScreen() const { return m_onScreen; }
    // Reads the widget's state again (after a change the watch cannot see).
    void check();

Q_SIGNALS:
    void onScreenChanged(bool onScreen);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    // The widget and every widget above it: a move or resize of any of them
    // (a scroll, a new layout) may bring it into sight or out of it.
    void watchAncestors();

    QWidget *m_widget;
    QList<QPointer<QWidget>> m_watched;
    bool m_onScreen = false;
};

// True when `widget` is shown, its window is not minimised and a part of it
// lies inside the widgets that hold it.
bool zelvaneOnScreen(const QWidget *widget);
