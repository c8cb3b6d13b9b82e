#pragma once
// Waiting for a dialog opened with `open()`: a coroutine never runs a nested
// event loop (`exec()`), it awaits the dialog's end.
#include <QCoro/QCoroTask>
#include <QDialog>
#include <QObject>
#include <QPointer>

// Completes once `dialog` finished, or at once when it is gone (its parent
// closed meanwhile). Never resumes inside the dialog's own code.
QCoro::Task<> zelvaneDialogClosed(QPointer<QDialog> dialog);

namespace zelvane_dialog_detail {
// Wakes the waiting coroutine from the event loop.
class CloseWatch : public QObject {
    Q_OBJECT
Q_SIGNALS:
    void closed();
};
} // namespace zelvane_dialog_detail
