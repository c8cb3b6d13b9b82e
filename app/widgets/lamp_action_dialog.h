#pragma once
// The two dialogs that act on one light: the delete confirmation and the new
// name. Each is opened with `open()` and awaited; Escape or closing the
// window leaves it without a result.
#include "link/light_item.h"

#include <QCoro/QCoroTask>
#include <QDialog>
#include <QPointer>
#include <QString>
#include <optional>

class QLineEdit;
class ZelvaneStyledButton;

// A dark dialog with a title, a content and a row of actions at its end.
class ZelvaneLampDialog : public QDialog {
    Q_OBJECT
public:
    ZelvaneLampDialog(const QString &title, QWidget *parent);
    // Adds the content under the title.
    void setContent(QWidget *content);
    void addAction(QWidget *button);
    QWidget *actionRow() const { return m_actions; }

private:
    class QVBoxLayout *m_column;
    QWidget *m_actions;
    class QHBoxLayout *m_actionLayout;
};

// The dialogs' "ANNULER": a text button in the cancel pink.
ZelvaneStyledButton *zelvaneDialogCancelButton(QWidget *parent);

// "Supprimer la lampe ?" — "Supprimer la lampe "<name>" ?", with "ANNULER"
// (false) and "SUPPRIMER" (true). Named "lampDeleteDialog", its buttons
// "lampDeleteCancel" and "lampDeleteConfirm".
class LampDeleteDialog : public ZelvaneLampDialog {
    Q_OBJECT
public:
    LampDeleteDialog(const LightItem &light, QWidget *parent);
    // True only when "SUPPRIMER" closed it.
    bool confirmed() const { return m_confirmed; }
    static QString contentText(const QString &lightName);

private:
    bool m_confirmed = false;
};

// "Renommer la lumière": one line holding the present name, focused at once,
// with "ANNULER" and "RENOMMER" (the text trimmed). Enter does not confirm.
// Named "lampRenameDialog", its field "lampRenameField", its buttons
// "lampRenameCancel" and "lampRenameConfirm".
class LampRenameDialog : public ZelvaneLampDialog {
    Q_OBJECT
public:
    LampRenameDialog(const LightItem &light, QWidget *parent);
    QLineEdit *field() const { return m_field; }
    // The trimmed text when "RENOMMER" closed it, else none.
    std::optional<QString> chosenName() const { return m_chosen; }

protected:
    void keyPressEvent(QKeyEvent *event) override;

private:
    QLineEdit *m_field;
    std::optional<QString> m_chosen;
};

// Asks over `context` whether `light` may be deleted; false when the dialog
// was left any other way than "SUPPRIMER", or `context` went meanwhile.
QCoro::Task<bool> confirmZelvaneDeleteLight(QPointer<QWidget> context, LightItemPtr light);
// Asks over `context` for a new name of `light`: the trimmed text (maybe
// empty or unchanged: the callers judge it), or none.
QCoro::Task<std::optional<QString>> showZelvaneRenameLightDialog(QPointer<QWidget> context, LightItemPtr light);
