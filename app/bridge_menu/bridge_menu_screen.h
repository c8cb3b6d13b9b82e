#pragma once
// The bridge menu: status, detection, assistance, the action card, the
// connection mode, the saved bridges and the Hub Pro entry, over a
// `BridgeMenuController` whose page and prompt hooks it provides as bridge
// action pages. Embedded (page 7 of the wide main screen) it is the bare
// column; pushed full screen it has the app header, drawer and bottom bar.
#include "bridge/bridge_profiles.h"
#include "bridge_menu/bridge_menu_controller.h"

#include <QPointer>
#include <QCoro/QCoroTask>
#include <QWidget>
#include <functional>
#include <memory>

class BridgeMenuController;
class HueBridgeChoiceCard;
class MainScreenState;
class QLabel;
class QLineEdit;
class QPushButton;
class QVBoxLayout;

class BridgeScreen : public QWidget {
    Q_OBJECT
public:
    // `onHome` set: embedded, and the menu's home action. `state`: the main
    // screen's model, whose link the menu follows (none: the model of the main
    // screen under the menu when it is pushed over one, found when shown).
    // `options`: a page it opens once loaded (the saved bridges, Hub Pro).
    BridgeScreen(bool embedded, std::function<void()> onHome, MainScreenState *state = nullptr,
                 QWidget *parent = nullptr, BridgeMenuOptions options = {});
    ~BridgeScreen() override;

    BridgeMenuController &controller() { return *m_controller; }
    bool embedded() const { return m_embedded; }
    // "MES BRIDGES" (the card and the action card): the saved-bridges page
    // unless someone sets another action.
    std::function<void()> openSavedBridges;
    // The saved-bridges page ("MES BRIDGES"); completes when it has closed.
    QCoro::Task<> showBridgeList();
    // The Hub Pro card and the opening for it: the Hub Pro page unless
    // someone sets another action.
    std::function<void()> openHubPro;

    // The Hub Pro pages (hub_pro_page.cpp). Each completes when its flow has
    // ended; a flow stops quietly once the menu is gone.
    // "HUB PRO" / "SAUVEGARDES DE MIGRATION": only while a Pro hub is known
    // or a V2 backup is kept.
    QCoro::Task<> showHubProInfo();
    // "MIGRATION HUB PRO": only while a Pro and a V2 hub are known.
    QCoro::Task<> showBridgeProMigration();
    // Backs up the settings of `profile`'s hub (never of a Pro hub).
    QCoro::Task<> _backupCurrentHubForPro(HuePrivateBridgeProfile profile);
    // Restores a kept backup onto the Pro hub `target`, after a confirmation.
    QCoro::Task<> _restoreZelvaneOnPro(HuePrivateBridgeProfile target);

    // Reads the menu's state and the stored choices again.
    void refresh();

protected:
    void showEvent(QShowEvent *event) override;
    void paintEvent(QPaintEvent *event) override;

private:
    void installHooks();
    // The menu shows the program's link as the model says it, when shown and
    // at every change of the model's connection part.
    void followModel(MainScreenState *state);
    void followLink();
    void closeToHome();
    void runAction();
    // The countdown and the runs under way: every second while pairing,
    // without reading the store.
    void refreshActivity();
    // What the cards read from the store: the current profile, the Hub Pro card.
    void readStore();
    // The Hub Pro flows' status line and message bar (nothing once closed).
    bool menuShown() const;
    // `closeToHome` while this screen lives.
    std::function<void()> homeAction();
    void setMigrationStatus(const QString &text);
    void showMigrationMessage(const QString &text);
    std::optional<HuePrivateBridgeProfile> pilotedProfile() const;

    bool m_embedded;
    std::function<void()> m_onHome;
    QPointer<MainScreenState> m_mainState;
    std::unique_ptr<BridgeMenuController> m_controller;
    bool m_initialized = false;
    std::optional<HuePrivateBridgeProfile> m_currentProfile;
    std::optional<QString> m_hubProTitleText;
    int m_shownConnection = -1;

    QVBoxLayout *m_column = nullptr;
    HueBridgeChoiceCard *m_statusCard = nullptr;
    QLabel *m_statusIcon = nullptr;
    QLabel *m_statusTitle = nullptr;
    QLabel *m_statusDetail = nullptr;
    QLabel *m_statusEnd = nullptr;
    QWidget *m_pairingBox = nullptr;
    QLabel *m_pairingCount = nullptr;
    QLabel *m_pairingText = nullptr;
    QWidget *m_detectCard = nullptr;
    QLabel *m_detectIcon = nullptr;
    QWidget *m_assistance = nullptr;
    QPushButton *m_assistanceToggle = nullptr;
    QWidget *m_assistanceBody = nullptr;
    QLineEdit *m_address = nullptr;
    QPushButton *m_searchAgain = nullptr;
    QWidget *m_actionCard = nullptr;
    QLabel *m_actionIcon = nullptr;
    QLabel *m_actionTitle = nullptr;
    QLabel *m_actionLine = nullptr;
    QLabel *m_actionChevron = nullptr;
    QWidget *m_modeCard = nullptr;
    QLabel *m_modeLine = nullptr;
    QLabel *m_savedLine = nullptr;
    QWidget *m_hubProCard = nullptr;
    QLabel *m_hubProTitle = nullptr;
    QLabel *m_message = nullptr;
    std::unique_ptr<class ClockTimer> m_messageTimer;
};
