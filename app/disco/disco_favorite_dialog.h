#pragma once
// "Renommer le favori": the dialog that asks for a disco favourite's new
// name. Opened with `open()` and awaited; Escape or closing the window
// leaves it without a result.
#include "widgets/lamp_action_dialog.h"

#include <QCoro/QCoroTask>
#include <QPointer>
#include <QString>
#include <optional>

class QLineEdit;

// One field "Nom du favori" holding the present name, focused at once, with
// "ANNULER" (no result) and "OK" (the text trimmed; Enter in the field does
// the same). Named "discoFavoriteRenameDialog", its field
// "discoFavoriteRenameField", its buttons "discoFavoriteRenameCancel" and
// "discoFavoriteRenameConfirm".
class DiscoFavoriteRenameDialog : public ZelvaneLampDialog {
    Q_OBJECT
public:
    DiscoFavoriteRenameDialog(const QString &name, QWidget *parent);
    QLineEdit *field() const { return m_field; }
    // The trimmed text when "OK" closed it, else none.
    std::optional<QString> chosenName() const { return m_chosen; }

private:
    void confirm();

    QLineEdit *m_field;
    std::optional<QString> m_chosen;
};

// Asks over `parent` for a new name in place of `name`: the trimmed text
// (maybe empty: the caller judges it), or none when the dialog was left
// another way or `parent` went meanwhile.
QCoro::Task<std::optional<QString>> showDiscoFavoriteRenameDialog(QPointer<QWidget> parent, QString name);
