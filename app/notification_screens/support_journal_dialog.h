#pragma once
// "Envoyer au support Zelvane": the user reviews the export, adds a remark
// and sends the report (or copies it). While the upload runs, nothing in the
// dialog acts and it cannot be closed (Escape included); a failure leaves it
// open with one error text and the journal unchanged.
#include "widgets/lamp_action_dialog.h"

#include <QCoro/QCoroTask>
#include <QString>
#include <functional>
#include <optional>

class QLabel;
class QPlainTextEdit;
class ZelvaneStyledButton;

constexpr int kHueSupportRemarkLimit = 1500;

class HueSupportJournalDialog : public ZelvaneLampDialog {
    Q_OBJECT
public:
    HueSupportJournalDialog(const QString &exportText, QWidget *parent);

    // Shows a message bar on the screen that opened the dialog (text, ms).
    std::function<void(const QString &, int)> onMessage;

    bool sending() const { return m_sending; }
    const std::optional<QString> &error() const { return m_error; }
    // The report as it would be sent (before the upload's last masking).
    QString report() const;
    QPlainTextEdit *remarkField() const { return m_remark; }

public Q_SLOTS:
    void reject() override;

protected:
    void closeEvent(QCloseEvent *event) override;

private:
    void copyReport();
    QCoro::Task<> send();
    void setSending(bool sending);
    void setError(const std::optional<QString> &error);
    void limitRemark();

    QString m_export;
    bool m_sending = false;
    std::optional<QString> m_error;
    QPlainTextEdit *m_remark;
    QLabel *m_counter;
    QLabel *m_errorLabel;
    ZelvaneStyledButton *m_cancel;
    ZelvaneStyledButton *m_copy;
    ZelvaneStyledButton *m_send;
};
