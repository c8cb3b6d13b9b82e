#pragma once
// The recent notifications: a page pushed by the header's bell (with the
// header, the drawer and the bottom bar), or, in the wide window, the
// content of the centre pane. It lists the visible history, clears it after
// a confirmation and leads to the error journal (the button, or a 500 ms
// press on the title).
#include "diagnostics/notification_item.h"

#include <QCoro/QCoroTask>
#include <QList>
#include <QMetaObject>
#include <QWidget>
#include <functional>
#include <memory>

class ClockTimer;
class QVBoxLayout;
class ZelvaneText;
class ZelvaneStyledButton;
class ZelvaneDetailActionButton;
class NotificationCard;

class NotificationsScreen : public QWidget {
    Q_OBJECT
public:
    NotificationsScreen(bool inDesktopPane, std::function<void()> onHome, QWidget *parent = nullptr);
    ~NotificationsScreen() override;

    bool inDesktopPane() const { return m_inDesktopPane; }
    // The notifications listed (newest first).
    const QList<HueNotificationItem> &listed() const { return m_listed; }

    // Pushes the journal screen on this screen's navigator.
    void openJournal();

protected:
    void showEvent(QShowEvent *event) override;
    void hideEvent(QHideEvent *event) override;
    void paintEvent(QPaintEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void refresh();
    void goHomeFromHere();
    QCoro::Task<> confirmClear();

    bool m_inDesktopPane;
    std::function<void()> m_onHome;
    QList<HueNotificationItem> m_listed;
    QMetaObject::Connection m_watch;

    ZelvaneText *m_title = nullptr;
    ZelvaneText *m_count = nullptr;
    ZelvaneDetailActionButton *m_journalButton = nullptr;
    ZelvaneStyledButton *m_clearTop = nullptr;
    ZelvaneStyledButton *m_clearBottom = nullptr;
    QWidget *m_quietCard = nullptr;
    QVBoxLayout *m_cardColumn = nullptr;
    QList<NotificationCard *> m_cards;
    std::unique_ptr<ClockTimer> m_pressTimer;
};
