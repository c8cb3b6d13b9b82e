#pragma once
// Page 4 of the main screen, "DIMMER": the bridge's remotes with their
// battery and last activity, the read again, the identification of the
// remote being pressed and the rename of one.
#include "link/dimmer_item.h"

#include <QCoro/QCoroTask>
#include <QPointer>
#include <QWidget>
#include <functional>
#include <optional>
#include <vector>

class MainScreenState;
class HueRemotes;
class QLabel;
class QVBoxLayout;
class ZelvaneBusyRing;
class ZelvaneTapCard;
class ZelvaneText;

// The remote's card: its name, last activity and battery; opened, it holds
// "RENAME" and "IDENTIFIER". Named "dimmerCard-<sensor id>".
class DimmerRemoteCard : public QWidget {
    Q_OBJECT
public:
    DimmerRemoteCard(MainScreenState &state, DimmerItemPtr remote, std::function<void(DimmerItemPtr)> onRename,
                     QWidget *parent = nullptr);
    const DimmerItemPtr &remote() const { return m_remote; }
    void refresh();

private:
    MainScreenState &m_state;
    DimmerItemPtr m_remote;
    ZelvaneTapCard *m_card;
    QLabel *m_icon;
    ZelvaneText *m_name;
    QLabel *m_badge;
    ZelvaneText *m_activity;
    QLabel *m_battery;
    QLabel *m_batteryIcon;
    QLabel *m_chevron;
    QWidget *m_actions;
};

class DimmerPage : public QWidget {
    Q_OBJECT
public:
    DimmerPage(MainScreenState &state, std::function<void()> onHome, QWidget *parent = nullptr);

    // The rename dialog ("Renommer la télécommande") over this page, then
    // the rename when a new name was given.
    QCoro::Task<> showRenameDimmerDialog(DimmerItemPtr remote);

private:
    void refresh();
    HueRemotes &remotes();

    MainScreenState &m_state;
    ZelvaneTapCard *m_syncCard;
    ZelvaneBusyRing *m_syncRing;
    QLabel *m_syncIcon;
    ZelvaneText *m_syncSubtitle;
    ZelvaneText *m_prompt;
    QWidget *m_cardsBox;
    QVBoxLayout *m_cards;
    std::vector<DimmerRemoteCard *> m_cardWidgets;
    ZelvaneTapCard *m_identifyCard;
    ZelvaneText *m_identifySubtitle;
};
