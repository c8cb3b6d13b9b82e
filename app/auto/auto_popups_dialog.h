#pragma once
// The automation page's pop-ups: the shared frame (header with the title
// and "Fermer", a list area, "ANNULER" and the confirming button), the
// rename dialog, the targets, list, ambiance, effect and speed-length
// choices. Each is a QDialog opened with `open()` and awaited; a way out
// other than the confirming button (or a choice row) returns nothing.
// Return confirms, Escape leaves.
#include "auto/auto_page_logic.h"

#include <QCoro/QCoroTask>
#include <QDialog>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <functional>
#include <optional>

class AutoCheckRow;
class QAbstractButton;
class QVBoxLayout;
class QScrollArea;

// The header of the automation pop-ups: a 48-px space, the title without
// "??" centred in the ON colour, and a close button ("Fermer", named
// "autoPopupClose") that runs `onClose`.
QWidget *autoPopupHeader(const QString &title, std::function<void()> onClose, QWidget *parent);

// A dark dialog at most 82 % of its window's height: the header, then the
// content, then the buttons.
class AutoPopupDialog : public QDialog {
    Q_OBJECT
public:
    AutoPopupDialog(const QString &title, QWidget *parent);
    QVBoxLayout *body() const { return m_body; }
    // A scrolling column for rows, at most 56 % of the window's height.
    QVBoxLayout *addScrollingList(const QString &name);
    // "ANNULER" (named "autoPopupCancel") and the confirming button (named
    // "autoPopupConfirm", filled with the ON colour) that runs `onConfirm`.
    void addButtons(const QString &confirmLabel, std::function<void()> onConfirm);
    QAbstractButton *confirmButton() const { return m_confirm; }

protected:
    void keyPressEvent(QKeyEvent *event) override;
    void showEvent(QShowEvent *event) override;

private:
    QVBoxLayout *m_body;
    QVBoxLayout *m_column;
    QAbstractButton *m_confirm = nullptr;
    QList<QScrollArea *> m_lists;
};

// "Renommer le timer": a field "Nom du timer" holding the name, focused at
// once; "OK" (or Return) gives the text. Named "autoRenameDialog", its
// field "autoRenameField".
class AutoRenameDialog : public AutoPopupDialog {
    Q_OBJECT
public:
    AutoRenameDialog(const QString &name, QWidget *parent);
    class QLineEdit *field() const { return m_field; }
    const std::optional<QString> &result() const { return m_result; }

private:
    QLineEdit *m_field;
    std::optional<QString> m_result;
};
// The new name (trimmed; none for an empty text or a dismissal).
QCoro::Task<std::optional<QString>> renameAutomationTimer(QPointer<QWidget> context, QString name);

// The list pop-up ("autoSelectListPopup"): one row per item, ticked when
// selected; "OK" gives the working selection (names not among the items
// kept in their places). Rows are named "autoSelectRow-<i>".
class AutoSelectListDialog : public AutoPopupDialog {
    Q_OBJECT
public:
    AutoSelectListDialog(const QStringList &items, const QStringList &selected, const QString &title,
                         QWidget *parent);
    const QStringList &selection() const { return m_selection; }
    const std::optional<QStringList> &result() const { return m_result; }

private:
    void refresh();
    QStringList m_items;
    QStringList m_selection;
    QList<AutoCheckRow *> m_rows;
    std::optional<QStringList> m_result;
};
QCoro::Task<std::optional<QStringList>> showSelectListPopup(QPointer<QWidget> context, QStringList items,
                                                             QStringList selected, QString title);

// The targets pop-up ("autoTargetsPopup"): "Tout" ("autoTargetsAll"), the
// three same-lamps rows ("autoTargetsSame-on|off|wake"), the bars
// "Lampes" and "Groupes" ("autoTargetsLights", "autoTargetsGroups") with
// their chips, "ANNULER" and "APPLIQUER".
struct AutoTargetsSources {
    QStringList lightNames;
    QStringList groupNames;
    // The set the block of a kind shows now.
    std::function<AutomationTargets(AutomationKind)> shownTargets;
};
class AutoTargetsDialog : public AutoPopupDialog {
    Q_OBJECT
public:
    AutoTargetsDialog(const AutomationTargets &targets, AutoTargetsSources sources, QWidget *parent);
    const AutomationPendingTargets &pending() const { return m_pending; }
    const std::optional<AutomationTargets> &result() const { return m_result; }

private:
    void refresh();
    QCoro::Task<> chooseNames(bool lights);
    AutomationPendingTargets m_pending;
    AutoTargetsSources m_sources;
    AutoCheckRow *m_all;
    QList<AutoCheckRow *> m_same;
    class AutoChips *m_lightChips;
    class AutoChips *m_groupChips;
    std::optional<AutomationTargets> m_result;
    bool m_choosing = false;
};
QCoro::Task<std::optional<AutomationTargets>> showTargetsPopup(QPointer<QWidget> context, AutomationTargets targets,
                                                                AutoTargetsSources sources);

// The ambiance pop-up ("autoAmbiancePopup"): sections "Ambiances
// personnelles", "Ambiances Zelvane", "Ambiances Hue" (each left out when
// empty), one row per ambiance ("autoAmbianceRow-<section>-<i>").
// "APPLIQUER" gives the chosen name, or the empty text for none.
struct AutoAmbianceSections {
    AmbianceList personal;
    AmbianceList effects;
    AmbianceList hue;
};
// The three sections of the main screen's ambiances, each deduplicated.
AutoAmbianceSections automationAmbianceSections(const AmbianceList &ambiances);
class AutoAmbianceDialog : public AutoPopupDialog {
    Q_OBJECT
public:
    AutoAmbianceDialog(const AutoAmbianceSections &sections, std::optional<QString> current, QWidget *parent);
    const std::optional<QString> &chosen() const { return m_chosen; }
    const std::optional<QString> &result() const { return m_result; }

private:
    void refresh();
    std::optional<QString> m_chosen;
    QList<QPair<QString, AutoCheckRow *>> m_rows;
    std::optional<QString> m_result;
};
QCoro::Task<std::optional<QString>> showAmbianceListPopup(QPointer<QWidget> context, AutoAmbianceSections sections,
                                                          std::optional<QString> current);

// The effect pop-up "MAGIC ZONE / DISCO" ("autoEffectPopup"): rows
// "autoEffect-normal|magic|disco", the current one checked; a tap gives its
// value.
QCoro::Task<std::optional<QString>> chooseDynamicEffectMode(QPointer<QWidget> context, QString current);

// "RÉVEIL SPEED" ("autoSpeedPopup"): rows "autoSpeed-15|30|60"; a tap gives
// the seconds.
QCoro::Task<std::optional<int>> showSpeedDurationChoice(QPointer<QWidget> context);
