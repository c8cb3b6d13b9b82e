#pragma once
// The BOARD: page 6 of the main screen (a scrolling list of status cards)
// and the board pane that the wide frame keeps beside the centre. Both show
// the figures of main_state/board_figures.h, computed afresh at every
// refresh from the model and the store; they hold no state of their own.
#include "main/board_widget.h"

#include <QAbstractButton>
#include <QWidget>
#include <functional>

class ConnectionCardWidget;
class MainScreen;
class MainScreenState;
class ZelvaneAccountIdentity;
class ZelvaneText;

// Page 6.
class BoardPage : public QWidget {
    Q_OBJECT
public:
    explicit BoardPage(MainScreen &screen, QWidget *parent = nullptr);
    // Reads the figures again and shows them.
    void refresh();

protected:
    void showEvent(QShowEvent *event) override;

private:
    void openWideOrPush(int page, const std::function<QWidget *()> &pushed);

    MainScreen &m_screen;
    MainScreenState &m_state;
    BoardCurrentStateText *m_currentState;
    BoardPowerButton *m_stop;
    BoardCard *m_hub;
    ConnectionCardWidget *m_connection;
    BoardCard *m_automation;
    BoardAutomationDetails *m_automationDetails;
    BoardCard *m_ambiances;
    BoardCard *m_disco;
    BoardPowerButton *m_discoPower;
    BoardCard *m_pimp;
    BoardCard *m_groups;
    BoardCard *m_lights;
    ZelvaneText *m_lightsOn;
    BoardLightBubbles *m_bubbles;
    BoardCard *m_bridges;
    BoardCard *m_localSync;
    BoardCard *m_sync;
    ZelvaneAccountIdentity *m_account;
};

// The wide frame's board pane.
class BoardPane : public QWidget {
    Q_OBJECT
public:
    explicit BoardPane(MainScreen &screen, QWidget *parent = nullptr);
    void refresh();

protected:
    void paintEvent(QPaintEvent *event) override;
    void showEvent(QShowEvent *event) override;

private:
    void openActiveAmbianceDetails();

    MainScreen &m_screen;
    MainScreenState &m_state;
    QAbstractButton *m_currentButton;
    BoardCurrentStateText *m_currentState;
    ZelvaneText *m_stateLine;
    BoardCard *m_hub;
    ConnectionCardWidget *m_connection;
    BoardCard *m_automation;
    BoardAutomationDetails *m_automationDetails;
    BoardCard *m_ambiances;
    BoardCard *m_disco;
    BoardCard *m_pimp;
    BoardCard *m_groupsLights;
    BoardCard *m_sync;
    ZelvaneAccountIdentity *m_account;
};
