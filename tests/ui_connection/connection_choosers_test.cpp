// The connection-mode dialogs and the main screen's connection card.
#include "base/program.h"
#include "link/connection_mode.h"
#include "link/hue_http.h"
#include "local_sync/local_sync_service.h"
#include "main/connection_card_widget.h"
#include "main/connection_mode_dialog.h"
#include "main/desktop_navigation_widget.h"
#include "main/drawer_menu_widget.h"
#include "main/main_screen.h"
#include "main/navigator_widget.h"
#include "main/zelvane_app_widget.h"
#include "bridge_menu/bridge_menu_screen.h"
#include "main_state/connection_choice.h"
#include "main_state/main_screen_state.h"
#include "store/preference_keys.h"
#include "store/preferences.h"
#include "support/main_screen_window.h"
#include "support/manual_clock.h"
#include "support/zelvane_test.h"
#include "widgets/zelvane_text_widget.h"

#include <QApplication>
#include <QLabel>
#include <QPushButton>
#include <QStackedWidget>
#include <QTest>
#include <memory>

namespace {

// Stands in for the local sync service so that tests can read which on/off requests the choosers
// sent. A request through setEnabled is both logged and applied, while forceOn changes the state
// without a log entry, so a test can start with sharing on and still have an empty list.
class SharingSwitch : public HueLocalSyncService {
public:
    QCoro::Task<> setEnabled(bool enabled) override
    {
        // The log keeps order and repeats: asking for on twice leaves two entries, even though the
        // state doesn't change the second time. There is no co_await here, so the switch itself
        // has nothing to wait for.
        requests.append(enabled);
        m_enabled = enabled;
        co_return;
    }
    void forceOn() { m_enabled = true; }
    QList<bool> requests;
};

class ConnectionChoosersTest : public ZelvaneTest {
protected:
    void SetUp() override
    {
        ZelvaneTest::SetUp();
        installManualClock();
        // The program takes ownership of the switch; the fixture keeps a plain pointer to it, for
        // use while the program still holds the service.
        sharing = &program().install<HueLocalSyncService>(std::make_unique<SharingSwitch>());
        // The hook replaces opening the menu with noting the width it was called with, so an empty
        // list means that the menu was not asked for.
        zelvaneSetManageBridgesHook([this](MainScreenState &, int width) { manageRequests.append(width); });
        window = std::make_unique<QWidget>();
        window->setObjectName(QStringLiteral("testWindow"));
        window->resize(1280, 720);
        window->show();
        state = std::make_unique<MainScreenState>();
        state->setUp();
    }
    void TearDown() override
    {
        // The state and the window go first, then the objects queued with deleteLater are
        // destroyed by hand, since no event loop will do it here. All of this precedes the base
        // class's own tear-down.
        state.reset();
        window.reset();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        ZelvaneTest::TearDown();
    }

    // Runs pending events before looking, so a dialog that is about to show or close has had its
    // chance to do so. A hidden dialog counts as none, which lets the same helper check that a
    // dialog has gone. The search covers all descendants of the context, not just direct children.
    ConnectionModeDialog *openDialog(QWidget *context) const
    {
        processPendingEvents();
        auto *dialog = context->findChild<ConnectionModeDialog *>(QStringLiteral("connectionModeDialog"));
        return dialog && dialog->isVisible() ? dialog : nullptr;
    }
    // The suffix is the same word that the preference stores for the mode: "automatic", "local" or
    // "remote". A word without a row gives null.
    ConnectionChoiceRow *row(ConnectionModeDialog *dialog, const char *word) const
    {
        return dialog->findChild<ConnectionChoiceRow *>(QStringLiteral("connectionModeChoice_") + QLatin1String(word));
    }
    static QString shown(QWidget *root, const char *name)
    {
        auto *label = root->findChild<QLabel *>(QLatin1String(name));
        return label ? label->text() : QStringLiteral("<none>");
    }

    SharingSwitch *sharing = nullptr;
    QList<int> manageRequests;
    std::unique_ptr<QWidget> window;
    std::unique_ptr<MainScreenState> state;
};

TEST_F(ConnectionChoosersTest, TheTwoDialogsOfferTheThreeModesOnTheCurrentOne)
{
    struct Expected {
        const char *word;
        const char *title;
        const char *subtitle;
    };
    // The two forms differ in their texts, down to the full stop that ends the general form's
    // subtitles, and in whether they have the bridges button. The order of the rows is part of
    // what is expected.
    struct FormCase {
        ConnectionModeDialog::Form form;
        const char *heading;
        Expected rows[3];
        bool bridgesButton;
    };
    const FormCase forms[] = {
        {ConnectionModeDialog::Form::mainScreen,
         "MODE DE CONNEXION HUE",
         {{"automatic", "Automatique", "Wi-Fi à la maison, API Hue à distance"},
          {"local", "Local Wi-Fi", "Bridge local uniquement"},
          {"remote", "API distante", "Internet uniquement"}},
         true},
        {ConnectionModeDialog::Form::general,
         "MODE DE CONNEXION",
         {{"automatic", "Automatique", "Wi-Fi à la maison, API Hue à distance."},
          {"local", "Bridge Wi-Fi", "Connexion locale uniquement."},
          {"remote", "API Hue distante", "Connexion Internet uniquement."}},
         false},
    };
    for (const FormCase &f : forms) {
        SCOPED_TRACE(f.heading);
        // Local is the current mode because it is the middle row: with i == 1 as the one checked
        // row, a dialog that simply marked its first or last choice would fail. The dialog isn't
        // shown, and focusWidget still reports the child that was given focus inside it.
        ConnectionModeDialog dialog(f.form, HueConnectionMode::local, window.get());
        EXPECT_EQ(shown(&dialog, "connectionModeDialogTitle"), QString::fromUtf8(f.heading));
        const QList<ConnectionChoiceRow *> rows = dialog.findChildren<ConnectionChoiceRow *>();
        // Stops here on a wrong count, because the loop below indexes three rows.
        ASSERT_EQ(rows.size(), 3);
        for (int i = 0; i < 3; ++i) {
            const Expected &e = f.rows[i];
            ConnectionChoiceRow *r = rows[i];
            EXPECT_EQ(r->objectName(), QStringLiteral("connectionModeChoice_") + QLatin1String(e.word));
            EXPECT_EQ(shown(r, "choiceTitle"), QString::fromUtf8(e.title));
            EXPECT_EQ(shown(r, "choiceSubtitle"), QString::fromUtf8(e.subtitle));
            EXPECT_EQ(r->accessibleName(), QString::fromUtf8(e.title));
            EXPECT_EQ(r->isChecked(), i == 1);
        }
        // The keyboard starts on the current choice.
        EXPECT_EQ(dialog.focusWidget(), rows[1]);
        auto *bridges = dialog.findChild<QPushButton *>(QStringLiteral("manageBridgesButton"));
        // Compares presence in both directions: a missing button fails the main screen form, and
        // an extra one fails the general form.
        ASSERT_EQ(bridges != nullptr, f.bridgesButton);
        if (bridges)
            EXPECT_EQ(bridges->text(), QStringLiteral("GÉRER MES BRIDGES"));
    }
}

TEST_F(ConnectionChoosersTest, AChosenRowAppliesTheModeAndLeavingLocalSwitchesSharingOff)
{
    zelvaneSetConnectionMode(HueConnectionMode::local);
    zelvanePrefs().setBool(zelvane_keys::kLocalSyncEnabled, true);
    // Turned on without a log entry, so sharing is on before the chooser opens and the later check
    // sees a real change from on to off.
    sharing->forceOn();

    // The task is kept in a variable because the chooser is still waiting for an answer while the
    // test clicks; runTask then carries it to its end, after which the mode and the preferences
    // can be checked.
    QCoro::Task<> chooser = chooseConnectionMode(state.get(), window.get());
    ConnectionModeDialog *dialog = openDialog(window.get());
    ASSERT_NE(dialog, nullptr);
    EXPECT_EQ(dialog->form(), ConnectionModeDialog::Form::mainScreen);
    QTest::mouseClick(row(dialog, "remote"), Qt::LeftButton);
    runTask(std::move(chooser));

    EXPECT_EQ(zelvaneConnectionMode(), HueConnectionMode::remote);
    EXPECT_TRUE(zelvaneRemotePreferred());
    EXPECT_EQ(zelvanePrefs().getString(kHueConnectionModeKey), QStringLiteral("remote"));
    EXPECT_FALSE(sharing->enabled());
    // Leaving local mode stops the sharing but keeps the user's stored wish, so a later return to
    // local can switch it on again.
    EXPECT_EQ(zelvanePrefs().getBool(zelvane_keys::kLocalSyncEnabled), true);
    EXPECT_TRUE(manageRequests.isEmpty());
    processPendingEvents();
    EXPECT_EQ(window->findChild<ConnectionModeDialog *>(), nullptr) << "the dialog goes once closed";
}

TEST_F(ConnectionChoosersTest, TheKeyboardChoosesAndEscapeChangesNothing)
{
    // Escape: no mode, no stored word, no sharing request, no bridge menu.
    zelvaneSetConnectionMode(HueConnectionMode::automatic);
    // The mode was set directly, which doesn't write the preference; a stored word after Escape
    // could therefore come from the chooser alone.
    QCoro::Task<> dismissed = chooseConnectionMode(state.get(), window.get());
    ConnectionModeDialog *dialog = openDialog(window.get());
    ASSERT_NE(dialog, nullptr);
    QTest::keyClick(dialog->focusWidget(), Qt::Key_Escape);
    runTask(std::move(dismissed));
    EXPECT_EQ(zelvaneConnectionMode(), HueConnectionMode::automatic);
    EXPECT_EQ(zelvanePrefs().getString(kHueConnectionModeKey), std::nullopt);
    EXPECT_TRUE(sharing->requests.isEmpty());
    EXPECT_TRUE(manageRequests.isEmpty());

    // Down moves from the current choice to the next; Enter chooses it.
    QCoro::Task<> chosen = chooseConnectionMode(state.get(), window.get());
    dialog = openDialog(window.get());
    ASSERT_NE(dialog, nullptr);
    // Fixes the starting point: one step down from "automatic" reaches "local". From another row
    // the same key would end elsewhere.
    ASSERT_EQ(dialog->focusWidget(), row(dialog, "automatic"));
    QTest::keyClick(dialog->focusWidget(), Qt::Key_Down);
    ASSERT_EQ(dialog->focusWidget(), row(dialog, "local"));
    QTest::keyClick(dialog->focusWidget(), Qt::Key_Return);
    runTask(std::move(chosen));
    EXPECT_EQ(zelvaneConnectionMode(), HueConnectionMode::local);
    EXPECT_EQ(zelvanePrefs().getString(kHueConnectionModeKey), QStringLiteral("local"));
}

// The program's own wiring: the connection card of a real main screen, its
// dialog, and the bridge menu that "GÉRER MES BRIDGES" opens (page 7 of a
// wide main screen, a full screen over a narrow one).
TEST_F(ConnectionChoosersTest, ManageBridgesAsksForTheBridgeMenuAndKeepsTheMode)
{
    // One size on either side of the 1180 limit: 1280 is wide and has the card in the navigation
    // pane, 420 is narrow and has it in the drawer. Each pass builds its own app; the fixture's
    // window and state play no part.
    for (const QSize size : {QSize(1280, 720), QSize(420, 860)}) {
        const bool wide = size.width() >= 1180;
        SCOPED_TRACE(size.width());
        ZelvaneApp app;
        MainScreen *main = showMainScreen(app, size);
        ASSERT_EQ(main->isWide(), wide);
        zelvaneSetConnectionMode(HueConnectionMode::remote); // after the screen's set-up read the stored one

        // The card of the navigation pane, or of the drawer.
        QWidget *cardHolder = main->navigationPane();
        // On a narrow screen the card is out of sight until the header button opens the drawer,
        // and the click needs a visible card.
        if (!wide) {
            QTest::mouseClick(app.findChild<QWidget *>(QStringLiteral("appHeaderMenuButton")), Qt::LeftButton);
            processPendingEvents();
            cardHolder = main->drawer();
        }
        auto *card = cardHolder->findChild<ConnectionCardWidget *>();
        ASSERT_NE(card, nullptr);
        ASSERT_TRUE(card->isVisible());
        QTest::mouseClick(card, Qt::LeftButton);
        ConnectionModeDialog *dialog = openDialog(&app);
        ASSERT_NE(dialog, nullptr);
        QTest::mouseClick(dialog->findChild<QPushButton *>(QStringLiteral("manageBridgesButton")), Qt::LeftButton);

        if (wide) {
            // The card started the chooser itself, so there is no task here to run to its end; the
            // test waits for the effect instead. Pending events then run before the page stack is
            // read.
            ASSERT_TRUE(waitUntil([&] { return main->state().shell.page == 7; }));
            processPendingEvents();
            auto *menu = qobject_cast<BridgeScreen *>(main->pageStack()->currentWidget());
            ASSERT_NE(menu, nullptr);
            EXPECT_TRUE(menu->isVisible());
            // Depth 1 means that the menu took a page inside the main screen. The narrow case
            // expects depth 2, with the menu on top of it.
            EXPECT_EQ(app.navigator()->depth(), 1);
        } else {
            ASSERT_TRUE(waitUntil([&] { return app.navigator()->depth() == 2; }));
            processPendingEvents();
            auto *menu = qobject_cast<BridgeScreen *>(app.navigator()->currentPage());
            ASSERT_NE(menu, nullptr);
            EXPECT_FALSE(menu->embedded());
            EXPECT_TRUE(menu->isVisible());
        }
        EXPECT_EQ(openDialog(&app), nullptr) << "the dialog went";
        // Asking for the bridge menu ends the dialog without a choice: the mode stays remote, no
        // word is stored and sharing isn't touched.
        EXPECT_EQ(zelvaneConnectionMode(), HueConnectionMode::remote);
        EXPECT_EQ(zelvanePrefs().getString(kHueConnectionModeKey), std::nullopt);
        EXPECT_TRUE(sharing->requests.isEmpty());
    }
}

TEST_F(ConnectionChoosersTest, NothingHappensOnceTheMainScreenClosedOrTheDialogWent)
{
    // The main screen closes while its dialog is open.
    QCoro::Task<> chooser = chooseConnectionMode(state.get(), window.get());
    ConnectionModeDialog *dialog = openDialog(window.get());
    ASSERT_NE(dialog, nullptr);
    // The dialog outlives the close, so its row can still be clicked. The chooser has to notice
    // the closed state after the answer and drop the "local" choice, leaving the automatic mode.
    state->close();
    QTest::mouseClick(row(dialog, "local"), Qt::LeftButton);
    runTask(std::move(chooser));
    EXPECT_EQ(zelvaneConnectionMode(), HueConnectionMode::automatic);
    EXPECT_EQ(zelvanePrefs().getString(kHueConnectionModeKey), std::nullopt);

    // The general chooser's page goes away, taking the dialog with it.
    auto page = std::make_unique<QWidget>(window.get());
    QCoro::Task<> general = hueChooseConnectionMode(page.get());
    ASSERT_NE(openDialog(page.get()), nullptr);
    // Deletes the dialog under a waiting chooser. The task must still finish, without touching the
    // dead dialog and without taking this for a choice.
    page.reset();
    runTask(std::move(general));
    EXPECT_EQ(zelvaneConnectionMode(), HueConnectionMode::automatic);
    EXPECT_TRUE(sharing->requests.isEmpty());
}

TEST_F(ConnectionChoosersTest, TheGeneralChooserSwitchesSharingWithTheLocalMode)
{
    zelvanePrefs().setBool(zelvane_keys::kLocalSyncEnabled, true);
    // The order matters: from the automatic mode, "local" asks for sharing on because the stored
    // wish is true, then "automatic" asks for it off, which gives {true, false}. The wish itself
    // stays true throughout.
    for (const char *word : {"local", "automatic"}) {
        SCOPED_TRACE(word);
        QCoro::Task<> chooser = hueChooseConnectionMode(window.get());
        ConnectionModeDialog *dialog = openDialog(window.get());
        ASSERT_NE(dialog, nullptr);
        EXPECT_EQ(dialog->form(), ConnectionModeDialog::Form::general);
        EXPECT_EQ(dialog->findChild<QPushButton *>(QStringLiteral("manageBridgesButton")), nullptr);
        QTest::mouseClick(row(dialog, word), Qt::LeftButton);
        runTask(std::move(chooser));
        EXPECT_EQ(zelvanePrefs().getString(kHueConnectionModeKey), QLatin1String(word));
        // Lets the closed dialog go before the next pass opens another with the same object name,
        // the name openDialog searches by.
        processPendingEvents();
    }
    EXPECT_EQ(sharing->requests, (QList<bool>{true, false}));
    EXPECT_EQ(zelvanePrefs().getBool(zelvane_keys::kLocalSyncEnabled), true);
}

TEST_F(ConnectionChoosersTest, TheCardShowsTheModeTheRouteAndTheHub)
{
    auto *card = new ConnectionCardWidget(*state, {}, window.get());
    card->resize(420, card->sizeHint().height());
    card->show();
    EXPECT_EQ(shown(card, "connectionCardTitle"), QStringLiteral("CONNEXION AUTOMATIQUE"));
    EXPECT_EQ(shown(card, "connectionCardFirstLine"), QStringLiteral("Automatique conseillé"));
    // Before any answer is recorded the route has no name or time to show, hence this text.
    EXPECT_EQ(shown(card, "connectionCardRoute"), QStringLiteral("→ Aucune commande"));
    // isVisibleTo asks whether the row itself is hidden within the card, whatever the state of the
    // windows above it.
    EXPECT_FALSE(card->findChild<QWidget *>(QStringLiteral("connectionCardHubRow"))->isVisibleTo(card))
        << "no address stored";

    // A relayed answer redraws the card; the automatic mode stays cyan.
    zelvaneRecordTransport(QStringLiteral("API Hue distante"), 412);
    EXPECT_EQ(shown(card, "connectionCardRoute"), QStringLiteral("→ API distante · 412 ms"));
    // The label is looked up once and its colour read again after later mode changes, so the card
    // has to update this label in place; rebuilding it would leave the pointer dangling.
    auto *title = card->findChild<QLabel *>(QStringLiteral("connectionCardTitle"));
    EXPECT_EQ(title->palette().color(QPalette::WindowText).rgba(), kConnectionCyan.argb);

    // A mode chosen on the main screen shows at once, in orange for remote.
    zelvanePrefs().setString(zelvane_keys::kBridgeIp, QStringLiteral("192.168.77.10"));
    zelvanePrefs().setString(zelvane_keys::kBridgeModel, QStringLiteral("BSB002"));
    runTask(zelvaneApplyConnectionMode(HueConnectionMode::remote, state.get()));
    EXPECT_EQ(shown(card, "connectionCardTitle"), QStringLiteral("DISTANT - API HUE"));
    EXPECT_EQ(shown(card, "connectionCardFirstLine"), QStringLiteral("Commandes Internet uniquement"));
    EXPECT_EQ(title->palette().color(QPalette::WindowText).rgba(), kConnectionOrange.argb);
    EXPECT_EQ(shown(card, "connectionCardHub"), QStringLiteral("HUB ACTIF : Hub V2 · 192.168.77.10"));
    EXPECT_TRUE(card->findChild<QWidget *>(QStringLiteral("connectionCardHubRow"))->isVisibleTo(card));

    // A local answer: the route word is "Bridge Wi-Fi".
    zelvaneRecordTransport(QStringLiteral("Bridge local"), 38);
    EXPECT_EQ(shown(card, "connectionCardRoute"), QStringLiteral("→ Bridge Wi-Fi · 38 ms"));

    // A mode chosen elsewhere (the settings screen's chooser) shows too,
    // also when the route preference stays as it was (automatic).
    runTask(zelvaneApplyConnectionMode(HueConnectionMode::local));
    EXPECT_EQ(shown(card, "connectionCardTitle"), QStringLiteral("BRIDGE WI-FI LOCAL"));
    EXPECT_EQ(title->palette().color(QPalette::WindowText).rgba(), kConnectionCyan.argb);
    runTask(zelvaneApplyConnectionMode(HueConnectionMode::automatic));
    EXPECT_EQ(shown(card, "connectionCardTitle"), QStringLiteral("CONNEXION AUTOMATIQUE"));

    // The compact form has no hub line.
    ConnectionCardWidget compact(*state, {.compact = true}, window.get());
    // The compact card doesn't create the row at all, whereas the full card without an address has
    // it hidden. The title is already filled in although this card was never shown.
    EXPECT_EQ(compact.findChild<QWidget *>(QStringLiteral("connectionCardHubRow")), nullptr);
    EXPECT_EQ(shown(&compact, "connectionCardTitle"), QStringLiteral("CONNEXION AUTOMATIQUE"));
}

TEST_F(ConnectionChoosersTest, ACardClickOpensTheMainScreenChooser)
{
    auto *card = new ConnectionCardWidget(*state, {.board = true}, window.get());
    card->resize(420, card->sizeHint().height());
    card->show();
    card->setFocus();
    // Return on the focused card must do what a mouse click does, so the card can be reached
    // without a mouse.
    QTest::keyClick(card, Qt::Key_Return);
    ConnectionModeDialog *dialog = openDialog(card);
    ASSERT_NE(dialog, nullptr);
    EXPECT_EQ(dialog->form(), ConnectionModeDialog::Form::mainScreen);
    QTest::mouseClick(row(dialog, "local"), Qt::LeftButton);
    // The card runs the chooser on its own, so the test waits for the stored word as the sign that
    // the choice was applied, then reads the title.
    EXPECT_TRUE(waitUntil([] { return zelvanePrefs().getString(kHueConnectionModeKey) == QStringLiteral("local"); }));
    EXPECT_EQ(shown(card, "connectionCardTitle"), QStringLiteral("BRIDGE WI-FI LOCAL"));
}

} // namespace
