#pragma once
// "MES SAUVEGARDES FIXES": the account's named fixed backups (up to three)
// with create, replace, rename, delete and restore. The panel reads the list
// when it is first shown; one action runs at a time, and while it runs every
// button but the fold-out header is disabled. A failure ends in the message
// under the panel; an action that ends after the panel went changes nothing.
//
// Named parts: the header "fixedBackupsToggle"; when unfolded the note
// "fixedBackupsNote", "fixedBackupsEmpty" and one card per backup
// "fixedBackupCard<i>" with "fixedBackupName<i>", "fixedBackupDetails<i>"
// and the buttons "fixedBackupRestore<i>", "fixedBackupRename<i>",
// "fixedBackupDelete<i>"; the create button "fixedBackupCreate";
// "fixedBackupsRefresh"; "fixedBackupsProgress"; "fixedBackupsMessage".
#include "sync/fixed_backups.h"

#include <QCoro/QCoroTask>
#include <QList>
#include <QPointer>
#include <QString>
#include <QWidget>
#include <functional>

class QAbstractButton;
class QProgressBar;
class QVBoxLayout;
class ZelvaneNeonAction;
class ZelvaneStyledButton;
class ZelvaneText;

class HueFixedBackupsPanel : public QWidget {
    Q_OBJECT
public:
    explicit HueFixedBackupsPanel(QWidget *parent = nullptr);
    ~HueFixedBackupsPanel() override;

    const QList<HueFixedBackup> &backups() const { return m_backups; }
    bool expanded() const { return m_expanded; }
    bool busy() const { return m_busy; }
    bool loaded() const { return m_loaded; }
    const QString &message() const { return m_message; }
    // The header's text as built (before translation).
    QString headerText() const;

    // The panel's actions, as its buttons start them; each does nothing
    // while another runs.
    void startRefresh();
    void startCreate();
    void startRename(qsizetype index);
    void startDelete(qsizetype index);
    void startRestore(qsizetype index);

    static const QString kInterrupted;

Q_SIGNALS:
    // The state changed (after every step of an action).
    void changed();

protected:
    void showEvent(QShowEvent *event) override;

private:
    using Self = QPointer<HueFixedBackupsPanel>;
    static QCoro::Task<> perform(Self self, std::function<QCoro::Task<>(Self)> action);
    static QCoro::Task<> refresh(Self self);
    static QCoro::Task<> create(Self self);
    static QCoro::Task<> rename(Self self, HueFixedBackup backup);
    static QCoro::Task<> remove(Self self, HueFixedBackup backup);
    static QCoro::Task<> restore(Self self, HueFixedBackup backup);
    void start(std::function<QCoro::Task<>(Self)> action);
    void setBackups(QList<HueFixedBackup> backups);
    // Shows the state.
    void render();
    void rebuildCards();

    QList<HueFixedBackup> m_backups;
    bool m_expanded = false;
    bool m_busy = false;
    bool m_loaded = false;
    bool m_shownOnce = false;
    QString m_message;

    QAbstractButton *m_toggle = nullptr;
    QWidget *m_list = nullptr;
    ZelvaneText *m_empty = nullptr;
    QVBoxLayout *m_cards = nullptr;
    QList<QAbstractButton *> m_cardButtons;
    ZelvaneNeonAction *m_create = nullptr;
    ZelvaneStyledButton *m_refresh = nullptr;
    QProgressBar *m_progress = nullptr;
    ZelvaneText *m_messageText = nullptr;
};
