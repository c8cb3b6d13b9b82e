#pragma once
// The fixed backups' three questions: which backup to replace, the name of a
// backup, and a confirmation. Each is opened with `open()` over a window and
// awaited; Escape or closing the window answers "nothing".
#include "sync/fixed_backups.h"
#include "widgets/lamp_action_dialog.h"

#include <QAbstractButton>
#include <QCoro/QCoroTask>
#include <QList>
#include <QPointer>
#include <QString>
#include <optional>

class QLineEdit;
class QPainter;

// A painted button of the fixed backups (the panel's fold-out header, the
// choice's options): a light wash under the mouse, the focus ring, and
// Return, Enter and Space run it. Subclasses paint their content.
class HueFixedBackupRowButton : public QAbstractButton {
    Q_OBJECT
public:
    explicit HueFixedBackupRowButton(QWidget *parent);

protected:
    // The wash and the focus ring around what `paintContent` draws.
    void paintEvent(QPaintEvent *event) override;
    virtual void paintContent(QPainter &painter, const QRectF &area) = 0;
    void keyPressEvent(QKeyEvent *event) override;
    void enterEvent(QEnterEvent *event) override;
    void leaveEvent(QEvent *event) override;
    double m_radius = 10;
};

// "Tes 3 sauvegardes sont utilisées. Laquelle remplacer ?": one option per
// backup (its name, a line break, the readable date of its source) and a
// last option "ANNULER". Named "fixedBackupChoiceDialog", its options
// "fixedBackupChoice0", "fixedBackupChoice1", … and "fixedBackupChoiceCancel".
class HueFixedBackupChoiceDialog : public ZelvaneLampDialog {
    Q_OBJECT
public:
    HueFixedBackupChoiceDialog(const QList<HueFixedBackup> &backups, QWidget *parent);
    // The index of the backup chosen, none when cancelled.
    std::optional<qsizetype> chosen() const { return m_chosen; }

private:
    std::optional<qsizetype> m_chosen;
};

// "Nom de la sauvegarde": one field (at most 60 characters, hint "Maison —
// tout fonctionne") focused at once, "ANNULER" and "ENREGISTRER"; saving
// gives the trimmed text and does nothing while it is blank (Return in the
// field saves too). Named "fixedBackupNameDialog", its field
// "fixedBackupNameField", its buttons "fixedBackupNameCancel" and
// "fixedBackupNameSave".
class HueFixedBackupNameDialog : public ZelvaneLampDialog {
    Q_OBJECT
public:
    HueFixedBackupNameDialog(const QString &startName, QWidget *parent);
    QLineEdit *field() const { return m_field; }
    std::optional<QString> chosenName() const { return m_chosen; }
    static constexpr int kMaxLength = 60;

protected:
    void keyPressEvent(QKeyEvent *event) override;

private:
    void save();
    QLineEdit *m_field;
    std::optional<QString> m_chosen;
};

// A title and a text with "ANNULER" (false) and "CONFIRMER" (true). Named
// "fixedBackupConfirmDialog", its text "fixedBackupConfirmText", its buttons
// "fixedBackupConfirmCancel" and "fixedBackupConfirmOk".
class HueFixedBackupConfirmDialog : public ZelvaneLampDialog {
    Q_OBJECT
public:
    HueFixedBackupConfirmDialog(const QString &title, const QString &text, QWidget *parent);
    bool confirmed() const { return m_confirmed; }

private:
    bool m_confirmed = false;
};

// Awaiting them over `context` (none when `context` is gone).
QCoro::Task<std::optional<qsizetype>> hueAskFixedBackupToReplace(QPointer<QWidget> context, QList<HueFixedBackup> backups);
QCoro::Task<std::optional<QString>> hueAskFixedBackupName(QPointer<QWidget> context, QString startName);
QCoro::Task<bool> hueConfirmFixedBackupAction(QPointer<QWidget> context, QString title, QString text);
