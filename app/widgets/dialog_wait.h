#pragma once
// Waiting for a dialog opened with `open()`: a coroutine never runs a nested
// event loop (`exec()`), it awaits the dialog's end.
#include <QCoro/QCoroTask>
#include <QDialog>
#include <QObject>
#include <QPointer>

#include <type_traits>

// Completes once `dialog` finished, or at once when it is gone (its parent
// closed meanwhile). Never resumes inside the dialog's own code.
QCoro::Task<> zelvaneDialogClosed(QPointer<QDialog> dialog);

// Opens `created` with `open()`, waits for its end and returns what `read`
// takes from it while it still exists (then it is deleted later); `gone` when
// it went with its parent meanwhile.
template <class Dialog, class Read, class Result = std::invoke_result_t<Read, Dialog &>>
QCoro::Task<Result> zelvaneRunDialog(Dialog *created, Read read, Result gone = {})
{
    QPointer<Dialog> dialog(created);
    dialog->open();
    co_await zelvaneDialogClosed(QPointer<QDialog>(dialog.data()));
    if (!dialog)
        co_return gone;
    Result outcome = read(*dialog);
    dialog->deleteLater();
    co_return outcome;
}

namespace zelvane_dialog_detail {
// Wakes the waiting coroutine from the event loop.
class CloseWatch : public QObject {
    Q_OBJECT
Q_SIGNALS:
    void closed();
};
} // namespace zelvane_dialog_detail
