#pragma once
// "SYNCHRONISATION": links this device to the user's account through a
// sign-in in the browser, checks the account and the association,
// synchronises the preferences now and shows the account's fixed backups.
//
// One account action runs at a time, each inside its own SyncOperation
// (90 s, or 600 s for the link): it shows a busy text, can be cancelled
// (ANNULER, Escape, leaving the screen) and started again (RELANCER). Only
// the newest action changes the screen: one that was replaced, cancelled or
// outlived the screen is dropped when it ends.
//
// Named parts: "close-sync-page", "sync-account-card" with
// "sync-account-icon", "sync-account-title", "sync-account-subtitle";
// "verified-account-details"; "sync-link-button"; "sync-association-button";
// "sync-now-button" and "sync-now-note"; "cancel-sync-operation",
// "retry-sync-operation"; "sync-progress"; "sync-message";
// "HueFixedBackupsPanel"; "sync-data-note".
#include "sync/sync_operation.h"

#include <QCoro/QCoroTask>
#include <QPointer>
#include <QString>
#include <QWidget>
#include <functional>
#include <memory>

class HueFixedBackupsPanel;
class QLabel;
class ZelvaneBusyRing;
class ZelvaneNeonAction;
class ZelvaneStyledButton;
class ZelvaneText;

// What the screen shows besides the stored values it reads at each use.
struct ZelvaneSyncScreenState {
    bool busy = false;
    QString message;
    bool verified = false;
    QString accountDetails;
    // The running action's operation (shared with its runner, which ends it).
    std::shared_ptr<SyncOperation> operation;
    // The last action started; kept for the life of the screen.
    std::function<void()> retryAction;
};

class ZelvaneSyncScreen : public QWidget {
    Q_OBJECT
public:
    // With `onHome` the screen is embedded (a page of the main screen);
    // without it, it is pushed full screen under the app header.
    explicit ZelvaneSyncScreen(std::function<void()> onHome = {}, QWidget *parent = nullptr);
    ~ZelvaneSyncScreen() override;

    bool embedded() const { return bool(m_onHome); }
    const ZelvaneSyncScreenState &state() const { return m_state; }
    // A sync token is stored.
    static bool connected();

    // The four account actions, as the screen's buttons start them.
    void verifyAccount();
    void sync();
    void diagnoseAssociation();
    // The device link. (The name hides QObject::connect inside this class:
    // connections here are written QObject::connect.)
    void connect();
    // Stops the running action: "Opération annulée. Tu peux relancer.".
    void cancel();

    static const QString kCancelled;

protected:
    void showEvent(QShowEvent *event) override;
    void hideEvent(QHideEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;

private:
    using Self = QPointer<ZelvaneSyncScreen>;
    using Body = std::function<QCoro::Task<>(Self, SyncToken)>;

    void start(Body body, const QString &busyText, std::function<void()> retry, bool login = false);
    static QCoro::Task<> run(Self self, std::shared_ptr<SyncOperation> operation, Body body, QString busyText);
    static QCoro::Task<> verify(Self self, SyncToken token);
    static QCoro::Task<> verifyBody(Self self, SyncToken token);
    static QCoro::Task<> syncBody(Self self, SyncToken token);
    static QCoro::Task<> associationBody(Self self, SyncToken token);
    static QCoro::Task<> linkBody(Self self, SyncToken token);
    // Ends the running operation, if any; no runner changes the screen after it.
    void dropOperation();
    void closeScreen();
    void home();
    void render();

    std::function<void()> m_onHome;
    ZelvaneSyncScreenState m_state;
    int64_t m_generation = 0;
    bool m_shownOnce = false;
    bool m_leaveCheckQueued = false;

    QLabel *m_accountIcon;
    ZelvaneText *m_accountTitle;
    ZelvaneText *m_accountSubtitle;
    ZelvaneText *m_details;
    ZelvaneStyledButton *m_link;
    ZelvaneStyledButton *m_association;
    ZelvaneNeonAction *m_syncNow;
    ZelvaneText *m_syncNote;
    QWidget *m_actions;
    ZelvaneStyledButton *m_cancel;
    ZelvaneStyledButton *m_retry;
    ZelvaneBusyRing *m_ring;
    ZelvaneText *m_message;
    HueFixedBackupsPanel *m_backups;
};
