/*
 * Adds Return and Enter activation of the focused button to the whole application through one
 * event filter. The same filter takes scroll areas out of the focus chain as they are polished.
 * Events it does not use go on to their receiver.
 */
#include "main/keyboard_navigation.h"

#include <QAbstractButton>
#include <QApplication>
#include <QKeyEvent>
#include <QPointer>
#include <QScrollArea>

namespace {
bool isActivation(const QKeyEvent *event)
{
    // The keypad's Enter carries KeypadModifier, so that modifier is masked out; Ctrl+Return is
    // refused, and a held key clicks once.
    return (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter)
        && !(event->modifiers() & ~Qt::KeypadModifier) && !event->isAutoRepeat();
}

class KeyboardNavigation : public QObject {
public:
    using QObject::QObject;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        switch (event->type()) {
        case QEvent::Polish:
            // A scroll area shows its controls; it is not a stop of its own.
            if (auto *scroll = qobject_cast<QScrollArea *>(watched))
                scroll->setFocusPolicy(Qt::NoFocus);
            break;
        case QEvent::KeyPress: {
            auto *key = static_cast<QKeyEvent *>(event);
            auto *widget = qobject_cast<QWidget *>(watched);
            // An unused key press travels up the parents and passes this filter again, so only the
            // focused widget counts.
            if (!widget || widget != QApplication::focusWidget())
                break;
            if (isActivation(key)) {
                auto *button = qobject_cast<QAbstractButton *>(widget);
                if (button && button->isEnabled() && button->isVisible()) {
                    button->click();
                    return true;
                }
            }
            break;
        }
        default:
            break;
        }
        return QObject::eventFilter(watched, event);
    }
};

} // namespace

void zelvaneInstallKeyboardNavigation()
{
    // Returns to null if the filter is deleted with its application.
    static QPointer<QObject> installed;
    if (installed || !qApp)
        return;
    auto *rules = new KeyboardNavigation(qApp);
    qApp->installEventFilter(rules);
    installed = rules;
}
