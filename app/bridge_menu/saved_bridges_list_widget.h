#pragma once
// "MES BRIDGES": one card per bridge saved on this device, with its actions
// (PILOTER, ACTIVER / DÉSACTIVER, RENOMMER, OUBLIER CE BRIDGE and its
// diagnostic), and "AJOUTER UN BRIDGE". The bridge page hosts it; the
// controller holds the truth and the list follows its saved bridges.
#include "bridge/bridge_profiles.h"

#include <QCoro/QCoroTask>
#include <QDialog>
#include <QFrame>
#include <QList>
#include <QPointer>
#include <QWidget>
#include <functional>
#include <optional>

class BridgeMenuController;
class HueBridgeDiagnosticPanel;
class QGridLayout;
class QLabel;
class QLineEdit;
class QPushButton;
class QVBoxLayout;

// One saved bridge. A click, Enter or Space on the card pilots it, except
// for the piloted one.
class SavedBridgeCard : public QFrame {
    Q_OBJECT
public:
    SavedBridgeCard(int position, const HuePrivateBridgeProfile &profile, bool active, bool enabled,
                    QWidget *parent = nullptr);
    const HuePrivateBridgeProfile &profile() const { return m_profile; }
    bool active() const { return m_active; }
    HueBridgeDiagnosticPanel *diagnosticPanel() const { return m_panel; }

Q_SIGNALS:
    void pilotRequested();
    void toggleRequested();
    void renameRequested();
    void forgetRequested();
    void testRequested();
    void synchronizeRequested();

protected:
    void mouseReleaseEvent(QMouseEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    // The action buttons in one or two columns.
    void placeActions(int columns);

    HuePrivateBridgeProfile m_profile;
    QGridLayout *m_actions = nullptr;
    QList<QPushButton *> m_actionButtons;
    int m_actionColumns = 0;
    bool m_active;
    HueBridgeDiagnosticPanel *m_panel = nullptr;
};

class SavedBridgesListWidget : public QWidget {
    Q_OBJECT
public:
    explicit SavedBridgesListWidget(BridgeMenuController &controller, QWidget *parent = nullptr);

    // The page that hosts the list: closed before every action, shown again
    // after the actions that change a profile (when the menu is still open).
    // The actions run on after the page (and this list) is gone; their
    // prompts come from the controller's hooks, which the bridge screen owns.
    std::function<void()> closePage;
    std::function<void()> reopenPage;
    // "AJOUTER UN BRIDGE"; by default the menu's add options.
    std::function<QCoro::Task<>()> addBridge;

    QList<SavedBridgeCard *> cards() const { return m_cards; }
    // Reads the controller's saved bridges again into cards.
    void refresh();

    // The actions, as the cards run them. Each closes the page first and
    // uses nothing of this list afterwards.
    QCoro::Task<> pilot(HuePrivateBridgeProfile profile);
    QCoro::Task<> toggleEnabled(HuePrivateBridgeProfile profile);
    QCoro::Task<> rename(HuePrivateBridgeProfile profile);
    QCoro::Task<> forget(HuePrivateBridgeProfile profile);

private:
    void attach(SavedBridgeCard *card);
    // What an action keeps once the page has closed.
    struct Action {
        QPointer<BridgeMenuController> controller;
        std::function<void()> reopenPage;
        // Shows the list again while the menu is still mounted.
        void reopen() const;
    };
    Action beginAction();

    BridgeMenuController &m_controller;
    QVBoxLayout *m_cardsLayout = nullptr;
    QLabel *m_empty = nullptr;
    QPushButton *m_add = nullptr;
    QList<SavedBridgeCard *> m_cards;
    QList<HuePrivateBridgeProfile> m_shown;
    QList<bool> m_shownActive;
};

// "NOM DU BRIDGE": the custom name of a saved bridge.
class HueBridgeNameDialog : public QDialog {
    Q_OBJECT
public:
    explicit HueBridgeNameDialog(const HuePrivateBridgeProfile &profile, QWidget *parent = nullptr);
    // The trimmed text once "ENREGISTRER" or Enter closed the dialog.
    std::optional<QString> chosenName() const { return m_chosen; }
    QLineEdit *field() const { return m_field; }

private:
    QLineEdit *m_field = nullptr;
    std::optional<QString> m_chosen;
};

// "OUBLIER CE BRIDGE ?": accepted by "OUBLIER".
class HueForgetBridgeDialog : public QDialog {
    Q_OBJECT
public:
    explicit HueForgetBridgeDialog(const HuePrivateBridgeProfile &profile, QWidget *parent = nullptr);
};

// The two prompts over `context`, for the menu's hooks.
QCoro::Task<std::optional<QString>> hueAskSavedBridgeName(HuePrivateBridgeProfile profile, QPointer<QWidget> context);
QCoro::Task<bool> hueConfirmForgetSavedBridge(HuePrivateBridgeProfile profile, QPointer<QWidget> context);
