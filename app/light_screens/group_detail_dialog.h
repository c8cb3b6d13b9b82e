#pragma once
// The dialogs of the group screen: the new name, the delete confirmation,
// the list of effects and ambiances, and the ambiance picker. Each is opened
// with `open()` and awaited; Escape or the close button leaves it without a
// result.
#include "link/ambiance_item.h"
#include "widgets/lamp_action_dialog.h"

#include <QCoro/QCoroTask>
#include <QPointer>
#include <QString>
#include <optional>

class QLineEdit;

// "Renommer le groupe": the present name, focused; Enter or "RENOMMER"
// gives the trimmed text, "ANNULER" nothing. Named "groupRenameDialog", its
// field "groupRenameField", its buttons "groupRenameCancel" and
// "groupRenameConfirm".
class GroupRenameDialog : public ZelvaneLampDialog {
    Q_OBJECT
public:
    GroupRenameDialog(const QString &name, QWidget *parent);
    QLineEdit *field() const { return m_field; }
    std::optional<QString> chosenName() const { return m_chosen; }

private:
    void confirm();
    QLineEdit *m_field;
    std::optional<QString> m_chosen;
};

// "Supprimer le groupe ?" — "Supprimer "<name>" du Bridge Hue ?", with
// "ANNULER" (false) and "SUPPRIMER" (true). Named "groupDeleteDialog", its
// buttons "groupDeleteCancel" and "groupDeleteConfirm".
class GroupDeleteDialog : public ZelvaneLampDialog {
    Q_OBJECT
public:
    GroupDeleteDialog(const QString &name, QWidget *parent);
    bool confirmed() const { return m_confirmed; }
    static QString contentText(const QString &groupName);

private:
    bool m_confirmed = false;
};

// The kinds of the effect list, in order.
namespace group_effects {
inline const QString magicZone = QStringLiteral("MAGIC ZONE");
inline const QString magicLuxOne = QStringLiteral("VOVIR ARU VID");
inline const QString multiMagicOne = QStringLiteral("ZADAZ AZIVA DIV");
inline const QString disco = QStringLiteral("ZELVANE DISCO");
inline const QString personal = QStringLiteral("Ambiances personnelles");
inline const QString scenes = QStringLiteral("Scènes Philips Hue");
} // namespace group_effects
// The symbol and colour of a kind (motion and white at 70 % for another).
char16_t groupEffectIcon(const QString &kind);
QColor groupEffectColor(const QString &kind, QColor hueOneColor);

// "EFFETS ET AMBIANCES": one row per kind, named "groupEffectRow-<kind>";
// a row closes it with its kind. At most 85 % of the window's height.
class GroupEffectListDialog : public ZelvaneLampDialog {
    Q_OBJECT
public:
    GroupEffectListDialog(QColor hueOneColor, QWidget *parent);
    std::optional<QString> chosen() const { return m_chosen; }

private:
    std::optional<QString> m_chosen;
};

// The ambiances of a group: "Choisir une ambiance" (both sections), "Scènes
// Philips Hue" (`scenesOnly` true) or "Ambiances personnelles" (false). Rows
// are named "ambianceTile-<position in its section>-<name>"; a row closes it
// with its ambiance. Named "groupAmbiancePicker".
class GroupAmbiancePickerDialog : public ZelvaneLampDialog {
    Q_OBJECT
public:
    GroupAmbiancePickerDialog(const AmbianceList &personal, const AmbianceList &scenes,
                              std::optional<bool> scenesOnly, QWidget *parent);
    static QString titleFor(std::optional<bool> scenesOnly);
    AmbianceItemPtr chosen() const { return m_chosen; }

private:
    AmbianceItemPtr m_chosen;
};

QCoro::Task<std::optional<QString>> showGroupRenameDialog(QPointer<QWidget> context, QString name);
QCoro::Task<bool> confirmDeleteDetailGroup(QPointer<QWidget> context, QString name);
QCoro::Task<std::optional<QString>> showGroupEffectList(QPointer<QWidget> context, QColor hueOneColor);
QCoro::Task<AmbianceItemPtr> showGroupAmbiancePicker(QPointer<QWidget> context, AmbianceList personal,
                                                     AmbianceList scenes, std::optional<bool> scenesOnly);
