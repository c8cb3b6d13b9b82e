#include "widgets/dialog_wait.h"

#include <QCoro/QCoroSignal>

QCoro::Task<> zelvaneDialogClosed(QPointer<QDialog> dialog)
{
    if (!dialog)
        co_return;
    zelvane_dialog_detail::CloseWatch watch;
    // Queued: the waiting flow goes on from the event loop, never from inside
    // the dialog's `done` or its destructor.
    QObject::connect(dialog, &QDialog::finished, &watch, &zelvane_dialog_detail::CloseWatch::closed,
                     Qt::QueuedConnection);
    QObject::connect(dialog, &QObject::destroyed, &watch, &zelvane_dialog_detail::CloseWatch::closed,
                     Qt::QueuedConnection);
    co_await qCoro(&watch, &zelvane_dialog_detail::CloseWatch::closed);
}
