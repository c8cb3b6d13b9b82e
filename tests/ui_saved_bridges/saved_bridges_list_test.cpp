// "MES BRIDGES" on screen: the cards by objectName, the diagnostic dialog and
// panel, one path against a fake bridge, and pictures for a look by eye
// (ZELVANE_SHOTS_DIR, else test-output/ under the working directory).
#include "bridge/bridge_profiles.h"
#include "bridge/hue_bridge_discovery.h"
#include "bridge/saved_bridge_diagnostics.h"
#include "bridge_menu/bridge_diagnostic_dialog.h"
#include "bridge_menu/bridge_menu_controller.h"
#include "bridge_menu/bridge_menu_screen.h"
#include "bridge_menu/saved_bridges_list_widget.h"
#include "fakes/fake_bridge.h"
#include "main/app_theme.h"
#include "main/navigator_widget.h"
#include "net/hue_http_client.h"
#include "net/network_probe.h"
#include "net/service_client.h"
#include "store/active_bridge.h"
#include "store/preferences.h"
#include "support/zelvane_test.h"
#include "widgets/zelvane_text_widget.h"

#include <QApplication>
#include <QCoro/QCoroTimer>
#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QTest>
#include <QPushButton>
#include <QScrollArea>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>
#include <memory>

namespace {

// The literals hold accented French text, so they are decoded as UTF-8; expected and shown strings
// then compare character for character.
QString q(const char *text) { return QString::fromUtf8(text); }

// What the dialog is expected to append to a failure that brings no advice of its own. The leading
// blank line separates it from the message, so "Bridge inaccessible" becomes "Bridge
// inaccessible", an empty line, then this text.
const QString kAdvice = q("\n\nQue faire ? Vérifie la connexion et l’association du Hub dans MES BRIDGES, puis relance le "
                          "test. Si le problème persiste, transmets ce résultat au support.");

HuePrivateBridgeProfile profileOf(const char *id, const char *ip, const char *model, const char *custom, int lights,
                                  bool enabled)
{
    HuePrivateBridgeProfile profile;
    profile.id = q(id);
    profile.ip = q(ip);
    profile.applicationKey = q("key-") + q(ip);
    profile.model = q(model);
    profile.customName = q(custom);
    profile.lightCount = lights;
    profile.enabled = enabled;
    return profile;
}

// Coroutines started by a test and left running: their parameters live in
// their frames (a capturing lambda would be gone after its call).
QCoro::Task<> showDialogAndMark(QString title, QWidget *context, std::function<QCoro::Task<QString>()> test,
                                bool *done)
{
    // The mark is set after this await, so it tells that the dialog's whole task has ended, not
    // merely that the dialog was hidden. The bool must outlive the coroutine; callers that don't
    // need the mark pass nullptr.
    co_await hueShowBridgeDiagnosticDialog(title, context, test);
    if (done)
        *done = true;
}

QCoro::Task<> runAndMark(HueBridgeDiagnosticPanel *panel, std::function<QCoro::Task<>()> action, bool *done)
{
    // An error thrown by the action leaves through this line and skips the mark, so done stays
    // false for a failed run.
    co_await panel->run(action);
    if (done)
        *done = true;
}

// Gives each test a themed top-level window that owns the widgets put into its layout, preferences
// that point at test addresses, and helpers that store profiles and look widgets up by object
// name. A test saves its profiles first, then loads a menu and builds the list from it.
class SavedBridgesListTest : public ZelvaneTest {
protected:
    void SetUp() override
    {
        // The base fixture comes first, since the lines below already write preferences and
        // install clients; TearDown undoes things in the reverse order.
        ZelvaneTest::SetUp();
        // A fatal failure here makes GoogleTest skip the test body, so text is not measured or
        // drawn with the wrong fonts.
        ASSERT_TRUE(zelvaneInstallAppFonts());
        // The client is created with the test CA, which lets tests talk HTTPS to servers whose
        // certificates come from the test PKI.
        zelvaneInstallHttpClient(hueCreateHttpClient({TestPki::instance().ca()}));
        // Service and discovery addresses are replaced by a private one, so the tests don't depend
        // on the real services.
        zelvanePrefs().setString(kZelvaneServiceBaseKey, q("https://192.168.77.9"));
        zelvanePrefs().setString(kHueCloudDiscoveryUrlKey, q("https://192.168.77.9/discovery"));
        // No host interface is reported, so the result doesn't depend on the networks of the
        // machine that runs the tests.
        zelvaneInstallInterfaceLister([] { return QList<HostInterface>{}; });
        // The application as the app themes it (dialogs are windows of their own).
        const ZelvaneTheme theme = zelvaneAppTheme();
        // Palette and font belong to the whole process. They are kept before being replaced so
        // that TearDown can put them back for the tests that follow.
        savedPalette = QApplication::palette();
        savedFont = QApplication::font();
        QApplication::setPalette(theme.palette);
        QApplication::setFont(theme.font);
        window = std::make_unique<QWidget>();
        window->setPalette(theme.palette);
        window->setFont(theme.font);
        // A style sheet set on the window also reaches its child widgets, and dialogs parented to
        // them. Palette and font don't pass into separate windows that way, which is why they are
        // set on the application too.
        window->setStyleSheet(theme.styleSheet);
        window->setAutoFillBackground(true);
        // A layout built with a parent installs itself there and is owned by it; the tests reach
        // it through window->layout().
        new QVBoxLayout(window.get());
    }
    void TearDown() override
    {
        // Deleting the window deletes the pages, lists and dialogs parented below it, while the
        // theme and the base fixture's set-up are still in place.
        window.reset();
        // Objects handed to deleteLater() wait for an event loop that no longer runs here, so
        // their deletion is forced before the fixture goes on.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QApplication::setPalette(savedPalette);
        QApplication::setFont(savedFont);
        ZelvaneTest::TearDown();
    }

    // Stores the profile through the application's own function and waits for it to end, so the
    // list reads what the application would have written. The tests number the cards 0, 1, 2 in
    // the order of these calls.
    static void save(const HuePrivateBridgeProfile &p)
    {
        HueRememberProfileOptions options{.name = p.name, .customName = p.customName, .enabled = p.enabled,
                                          .lightCount = p.lightCount};
        // An empty id is passed as nullopt, which tells "no id known" apart from an id that is an
        // empty string.
        runTask(zelvaneRememberPrivateBridgeProfile(
            p.applicationKey, p.id.isEmpty() ? std::nullopt : std::optional<QString>(p.id), p.ip, p.model, options));
    }
    // Address, id and key describe one bridge together, so the three are written from the same
    // profile; mixing them would pair one bridge's address with another's key.
    static void makeActive(const HuePrivateBridgeProfile &p)
    {
        zelvanePrefs().setString(q("zelvane_bridge_ip"), p.ip);
        zelvanePrefs().setString(q("zelvane_bridge_id"), p.id);
        zelvanePrefs().setString(q("zelvane_application_key"), p.applicationKey);
    }

    // Three saved bridges: the piloted one, an enabled one, a disabled one.
    void threeProfiles()
    {
        // The light counts cover the three wordings of a card: 14 gives the plural, 1 the
        // singular, and -1 stands for an unknown count.
        const HuePrivateBridgeProfile piloted = profileOf("001788FFFE0000A1", "192.168.77.61", "V2", "Maison", 14, true);
        save(piloted);
        // The empty custom name makes the card fall back on a name taken from the model, expected
        // as "Hub Pro".
        save(profileOf("001788FFFE0000A2", "192.168.77.62", "PRO", "", 1, true));
        save(profileOf("001788FFFE0000A3", "192.168.77.63", "V2", "Atelier du fond", -1, false));
        makeActive(piloted);
    }

    // Searches the whole tree below the window and returns the first match, or nullptr when there
    // is none or the type differs. Cards add their index to the object names, so
    // "savedBridgeTest1" belongs to the second card.
    template <typename T> T *find(const char *name) const
    {
        return window->findChild<T *>(q(name));
    }

    // Looks up by type, so it can return an older dialog that is still waiting for deletion; a
    // test that opens several in turn has to let the earlier ones go.
    HueBridgeDiagnosticDialog *diagnosticDialog() const { return window->findChild<HueBridgeDiagnosticDialog *>(); }

    QString shotPath(const char *file) const
    {
        const QString dir = qEnvironmentVariableIsSet("ZELVANE_SHOTS_DIR")
            ? qEnvironmentVariable("ZELVANE_SHOTS_DIR")
            : QDir::current().filePath(QStringLiteral("test-output"));
        // Saving an image doesn't create missing folders, so the folder is made first. mkpath also
        // succeeds when it exists already.
        QDir().mkpath(dir);
        return QDir(dir).filePath(q(file));
    }

    // Owns the test's widgets through Qt's parent links; they are created with a plain new and
    // handed to its layout.
    std::unique_ptr<QWidget> window;
    QPalette savedPalette;
    QFont savedFont;
};

TEST_F(SavedBridgesListTest, CardsShowEachBridgeAndItsActions)
{
    threeProfiles();
    BridgeMenuController menu;
    // The menu is loaded before the list is built, because its state holds the piloted bridge,
    // which the list marks and treats differently.
    runTask(menu.loadSavedBridge(false, false));
    auto *list = new SavedBridgesListWidget(menu);
    window->layout()->addWidget(list);
    window->show();
    processPendingEvents();

    ASSERT_EQ(list->cards().size(), 3);
    EXPECT_FALSE(find<QLabel>("savedBridgesEmpty")->isVisible());
    // One row for each kind of card. Row 0 is piloted: sync button, but no way to pilot or disable
    // it. Row 1 is enabled and can be disabled. Row 2 is disabled, has no badge and offers to be
    // enabled.
    const struct {
        const char *card;
        const char *name;
        const char *badge; // nullptr: none
        const char *subLine;
        const char *lights;
        const char *address;
        const char *toggle; // nullptr: no PILOTER and no toggle
        bool sync;
        const char *border;
    } cases[] = {
        {"0", "Maison", "PILOTÉ", "Hub V2", "14 lumières connectées", "192.168.77.61", nullptr, true, "#4caf50"},
        {"1", "Hub Pro", "ACTIF", "NOUVEAU MODÈLE PRO", "1 lumière connectée", "192.168.77.62", "DÉSACTIVER", false,
         "#00bcd4"},
        {"2", "Atelier du fond", nullptr, "Hub V2", "Nombre de lumières indisponible", "192.168.77.63", "ACTIVER",
         false, "#5f5f5f"},
    };
    for (const auto &c : cases) {
        const QString n = q(c.card);
        SCOPED_TRACE(c.card);
        // The lookup also checks the type, and the assert stops the test before the lines below
        // use a null card.
        auto *card = window->findChild<SavedBridgeCard *>(q("savedBridgeCard") + n);
        ASSERT_TRUE(card);
        EXPECT_EQ(card->property("zelvaneBorderColor").toString(), q(c.border));
        // The outline is painted by the card itself, without a style sheet.
        EXPECT_TRUE(card->styleSheet().isEmpty());
        // Renders the card off screen, so the colours are read from what it really paints. The
        // sample is taken at the middle of the top edge, away from the corners.
        const QImage drawn = card->grab().toImage();
        EXPECT_EQ(drawn.pixelColor(drawn.width() / 2, 0).name(), q(c.border));
        // Three pixels down, the fill must show already, which keeps the outline at three pixels
        // or less.
        EXPECT_EQ(drawn.pixelColor(drawn.width() / 2, 3).name(), q("#1b1b1b"));
        EXPECT_EQ(card->findChild<QLabel *>(q("savedBridgeName") + n)->text(), q(c.name));
        // The name is chosen by the user; as plain text, a name with markup in it is shown as
        // typed instead of being interpreted.
        EXPECT_EQ(card->findChild<QLabel *>(q("savedBridgeName") + n)->textFormat(), Qt::PlainText);
        auto *badge = card->findChild<QLabel *>(q("savedBridgeBadge") + n);
        if (c.badge) {
            ASSERT_TRUE(badge);
            EXPECT_EQ(badge->text(), q(c.badge));
        } else {
            EXPECT_FALSE(badge);
        }
        EXPECT_EQ(card->findChild<QLabel *>(q("savedBridgeSubLine") + n)->text(), q(c.subLine));
        EXPECT_EQ(card->findChild<QLabel *>(q("savedBridgeLights") + n)->text(), q(c.lights));
        EXPECT_EQ(card->findChild<QLabel *>(q("savedBridgeAddress") + n)->text(), q(c.address));
        auto *pilot = card->findChild<QPushButton *>(q("savedBridgePilot") + n);
        auto *toggle = card->findChild<QPushButton *>(q("savedBridgeToggle") + n);
        // Pilot and toggle buttons come and go together: both on a card that isn't piloted,
        // neither on the piloted one.
        EXPECT_EQ(bool(pilot), c.toggle != nullptr);
        if (c.toggle) {
            ASSERT_TRUE(toggle);
            EXPECT_EQ(toggle->text(), q(c.toggle));
            EXPECT_EQ(pilot->accessibleName(), q("PILOTER"));
            EXPECT_EQ(card->focusPolicy(), Qt::StrongFocus) << "Tab reaches a card that can be piloted";
        } else {
            EXPECT_FALSE(toggle);
            // The piloted card has nothing to start by keyboard, so it is no Tab stop itself; its
            // buttons still are.
            EXPECT_EQ(card->focusPolicy(), Qt::NoFocus);
        }
        EXPECT_EQ(card->findChild<QPushButton *>(q("savedBridgeRename") + n)->text(), q("RENOMMER"));
        EXPECT_EQ(card->findChild<QPushButton *>(q("savedBridgeForget") + n)->text(), q("OUBLIER CE BRIDGE"));
        EXPECT_EQ(card->findChild<QPushButton *>(q("savedBridgeTest") + n)->text(), q("TESTER CE HUB"));
        EXPECT_EQ(bool(card->findChild<QPushButton *>(q("savedBridgeSync") + n)), c.sync);
        EXPECT_TRUE(card->diagnosticPanel()->expanded()) << "expanded at first";
    }
    EXPECT_EQ(find<QPushButton>("savedBridgesAdd")->text(), q("AJOUTER UN BRIDGE"));
    // A card that has the keyboard focus shows the white focus outline in
    // place of its colour, and its colour again once the focus moves on.
    const auto outlineOf = [&](const char *name) {
        // Grabs the card anew at each call, so the colour reflects the focus at that moment.
        const QImage drawn = find<QWidget>(name)->grab().toImage();
        return drawn.pixelColor(drawn.width() / 2, 0);
    };
    // A widget reports hasFocus() only inside the active window, so the window is activated before
    // the focus is set.
    window->activateWindow();
    find<QWidget>("savedBridgeCard1")->setFocus(Qt::TabFocusReason);
    processPendingEvents();
    ASSERT_TRUE(find<QWidget>("savedBridgeCard1")->hasFocus());
    // A threshold instead of pure white leaves room for blending at the edge. It still tells the
    // colours apart: the card's own #00bcd4 has red 0 and green 188, both well below 225.
    EXPECT_GT(outlineOf("savedBridgeCard1").red(), 225);
    EXPECT_GT(outlineOf("savedBridgeCard1").green(), 225);
    find<QWidget>("savedBridgeCard2")->setFocus(Qt::TabFocusReason);
    processPendingEvents();
    EXPECT_EQ(outlineOf("savedBridgeCard1").name(), q("#00bcd4"));
    // Card 2's own outline is #5f5f5f, red 95, so a value above 225 can only come from the focus
    // outline.
    EXPECT_GT(outlineOf("savedBridgeCard2").red(), 225);
    // Tab: a card, then its actions, then the next card; "AJOUTER UN BRIDGE" last.
    const auto tabbedAfter = [&](const char *start, int count) {
        QStringList tabbed;
        QWidget *focus = find<QWidget>(start);
        // The focus chain is a ring, so the walk would not end by itself when fewer than count
        // widgets qualify; 200 steps is the limit. The start widget counts as the first entry, and
        // hidden widgets or ones without Tab focus are passed over.
        for (int i = 0; i < 200 && focus && tabbed.size() < count; ++i, focus = focus->nextInFocusChain())
            if ((focus->focusPolicy() & Qt::TabFocus) && focus->isVisible())
                tabbed << focus->objectName();
        return tabbed;
    };
    // The panel header comes before the test button because that button sits inside the panel.
    // Eight entries are asked for so that the last one proves the step to the next card.
    EXPECT_EQ(tabbedAfter("savedBridgeCard1", 8),
              (QStringList{q("savedBridgeCard1"), q("savedBridgePilot1"), q("savedBridgeToggle1"),
                           q("savedBridgeRename1"), q("savedBridgeForget1"), q("bridgeDiagnosticPanelHeader"),
                           q("savedBridgeTest1"), q("savedBridgeCard2")}));
    EXPECT_EQ(tabbedAfter("savedBridgeTest2", 2), (QStringList{q("savedBridgeTest2"), q("savedBridgesAdd")}));
}

// The actions through the real bridge screen: each closes the list page, the
// prompts open over the screen (not over the closed page), the profile is
// stored and a new list page shows it.
TEST_F(SavedBridgesListTest, ActionsCloseTheListPromptOverTheScreenAndReopenTheList)
{
    threeProfiles();
    auto *navigator = new ZelvaneNavigator;
    window->layout()->addWidget(navigator);
    auto *screen = new BridgeScreen(true, [] {});
    navigator->push(screen);
    window->resize(900, 1400);
    window->show();
    processPendingEvents();
    screen->openSavedBridges();
    // A QPointer turns null when its widget is destroyed, which is how the test notices that a
    // list page has really gone.
    QPointer<SavedBridgesListWidget> list;
    const auto listShown = [&] {
        // Depth 2 means the bridge screen with the list page on top. The pointer is refreshed at
        // each poll, so after a successful wait it names the list now on screen.
        list = navigator->depth() == 2 ? navigator->currentPage()->findChild<SavedBridgesListWidget *>() : nullptr;
        return list && list->isVisible();
    };
    ASSERT_TRUE(waitUntil(listShown));
    // Reads the store, not the widgets. An empty optional means the profile is gone; an empty
    // string inside it means the profile exists without a custom name.
    const auto storedCustomName = [](const char *id) {
        for (const HuePrivateBridgeProfile &p : zelvaneLoadPrivateBridgeProfiles())
            if (p.id == q(id))
                return std::optional<QString>(p.customName);
        return std::optional<QString>();
    };
    // The old list must be destroyed before a new one counts. Without the test on before, the page
    // that is about to close would pass for the reopened one.
    const auto nextList = [&](const QPointer<SavedBridgesListWidget> &before) {
        return waitUntil([&] { return !before && listShown(); });
    };

    // DÉSACTIVER: stored, and the list comes back with ACTIVER.
    QPointer<SavedBridgesListWidget> before = list;
    // The old list was copied into before ahead of this click; the wait below replaces list, so a
    // later copy could not show that the page changed.
    list->findChild<QPushButton *>(q("savedBridgeToggle1"))->click();
    ASSERT_TRUE(nextList(before)) << "the list reopens after DÉSACTIVER";
    EXPECT_EQ(screen->controller().state().statusText, q("Hub Pro est maintenant inactif"));
    EXPECT_EQ(list->findChild<QPushButton *>(q("savedBridgeToggle1"))->text(), q("ACTIVER"));

    // RENOMMER: the dialog is over the screen while the list page is closed.
    before = list;
    list->findChild<QPushButton *>(q("savedBridgeRename0"))->click();
    ASSERT_TRUE(waitUntil([&] {
        auto *dialog = window->findChild<HueBridgeNameDialog *>();
        return dialog && dialog->isVisible();
    }));
    auto *nameDialog = window->findChild<HueBridgeNameDialog *>();
    // Parented to the screen, the dialog survives the closing of the list page, which would
    // otherwise take its children with it.
    EXPECT_EQ(nameDialog->parentWidget(), screen);
    EXPECT_EQ(navigator->depth(), 1) << "the list page closed before the prompt";
    EXPECT_EQ(nameDialog->field()->text(), q("Maison"));
    // The blanks around the name check the trimming: the stored name, the card and the status text
    // are all expected without them.
    nameDialog->field()->setText(q("  Maison du haut "));
    QTest::keyClick(nameDialog->field(), Qt::Key_Return);
    ASSERT_TRUE(nextList(before)) << "the list reopens after RENOMMER";
    EXPECT_EQ(storedCustomName("001788FFFE0000A1"), q("Maison du haut"));
    EXPECT_EQ(list->findChild<QLabel *>(q("savedBridgeName0"))->text(), q("Maison du haut"));
    EXPECT_EQ(screen->controller().state().statusText, q("Bridge renommé « Maison du haut »"));

    // OUBLIER CE BRIDGE, answered "ANNULER": nothing forgotten, the list is back.
    before = list;
    list->findChild<QPushButton *>(q("savedBridgeForget2"))->click();
    ASSERT_TRUE(waitUntil([&] {
        auto *dialog = window->findChild<HueForgetBridgeDialog *>();
        return dialog && dialog->isVisible();
    }));
    auto *forgetDialog = window->findChild<HueForgetBridgeDialog *>();
    EXPECT_EQ(forgetDialog->parentWidget(), screen);
    EXPECT_EQ(forgetDialog->findChild<QLabel *>(q("forgetBridgeText"))->text(),
              q("Atelier du fond\n192.168.77.63\n\nSa clé locale sera supprimée de ce téléphone. Les autres Bridges "
                "resteront enregistrés."));
    forgetDialog->findChild<QPushButton *>(q("forgetBridgeCancel"))->click();
    ASSERT_TRUE(nextList(before)) << "the list reopens whatever the answer";
    // Tests that the optional holds a value, so the profile is still stored, whatever its custom
    // name.
    EXPECT_TRUE(storedCustomName("001788FFFE0000A3"));
    // Gives the answered dialog the chance to go before the same type is looked up again, since
    // findChild returns the first match.
    processPendingEvents();

    // OUBLIER: the card and the stored profile go; the piloted bridge stays.
    before = list;
    list->findChild<QPushButton *>(q("savedBridgeForget2"))->click();
    ASSERT_TRUE(waitUntil([&] {
        auto *dialog = window->findChild<HueForgetBridgeDialog *>();
        return dialog && dialog->isVisible();
    }));
    window->findChild<HueForgetBridgeDialog *>()->findChild<QPushButton *>(q("forgetBridgeConfirm"))->click();
    ASSERT_TRUE(nextList(before));
    EXPECT_EQ(screen->controller().state().statusText, q("Atelier du fond oublié"));
    EXPECT_FALSE(storedCustomName("001788FFFE0000A3"));
    EXPECT_EQ(list->cards().size(), 2);
    // Forgetting another bridge must leave the active address alone.
    EXPECT_EQ(zelvaneActiveBridge().address, q("192.168.77.61"));
}

TEST_F(SavedBridgesListTest, AnEmptyListSaysSoAndOffersToAddABridge)
{
    // Nothing is saved beforehand, so the list is built from an empty store.
    BridgeMenuController menu;
    auto *list = new SavedBridgesListWidget(menu);
    int adds = 0;
    // The callback must be a coroutine; the co_return makes it one although it waits for nothing.
    // The counter shows that one click calls it once.
    list->addBridge = [&]() -> QCoro::Task<> {
        ++adds;
        co_return;
    };
    window->layout()->addWidget(list);
    window->show();
    processPendingEvents();
    EXPECT_TRUE(list->cards().isEmpty());
    EXPECT_TRUE(find<QLabel>("savedBridgesEmpty")->isVisible());
    EXPECT_EQ(find<QLabel>("savedBridgesEmpty")->text(), q("Aucun Bridge enregistré sur ce téléphone."));
    find<QPushButton>("savedBridgesAdd")->click();
    processPendingEvents();
    EXPECT_EQ(adds, 1);
}

TEST_F(SavedBridgesListTest, TheDiagnosticDialogShowsFailuresAndClosesOnSuccess)
{
    window->show();
    // The two success texts close the dialog without being shown. The failures cover a message
    // that gets the advice added, one that has it already and is left unchanged, and a test that
    // throws, for which a fixed text stands in.
    const struct {
        const char *what;
        std::optional<const char *> result; // nothing: the test fails
        std::optional<QString> shown;       // nothing: closes at once
    } cases[] = {
        {"success", "OK - Connexion locale (12 lumière(s))", std::nullopt},
        {"v2 success", "API Hue V2 disponible - moteur hybride actif", std::nullopt},
        {"failure without advice", "Bridge inaccessible", q("Bridge inaccessible") + kAdvice},
        {"failure with its advice", "Panne.\n\nQue faire ? Relance.", q("Panne.\n\nQue faire ? Relance.")},
        {"failing test", std::nullopt, hueDiagnosticUnfinishedText()},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        bool done = false;
        bool release = false;
        // The test hangs until release is set, so the progress state can be checked without racing
        // against the result.
        std::function<QCoro::Task<QString>()> test = [&]() -> QCoro::Task<QString> {
            while (!release)
                co_await QCoro::sleepFor(std::chrono::milliseconds(5));
            // Thrown after the release, so the error reaches a dialog that is already on screen.
            if (!c.result)
                throw std::runtime_error("lost");
            co_return q(*c.result);
        };
        showDialogAndMark(q("Maison"), window.get(), test, &done);
        ASSERT_TRUE(waitUntil([&] { return diagnosticDialog() && diagnosticDialog()->isVisible(); }));
        HueBridgeDiagnosticDialog *dialog = diagnosticDialog();
        EXPECT_TRUE(dialog->findChild<QWidget *>(q("bridgeDiagnosticRunning"))->isVisible()) << "progress first";
        EXPECT_EQ(dialog->findChild<QLabel *>(q("bridgeDiagnosticTitle"))->text(), q("Maison"));
        EXPECT_LE(dialog->width(), 560);
        EXPECT_EQ(dialog->findChild<QToolButton *>(q("close-bridge-diagnostic"))->toolTip(), q("Fermer"));
        EXPECT_TRUE(dialog->isModal()) << "a click outside does not close it";
        release = true;
        if (!c.shown) {
            ASSERT_TRUE(waitUntil([&] { return done; })) << "a success closes the dialog at once";
            continue;
        }
        // Waits for the stored result instead of for done, because a failure leaves the dialog,
        // and so its task, open.
        ASSERT_TRUE(waitUntil([&] { return dialog->result().has_value(); }));
        EXPECT_FALSE(done) << "open until the user closes it";
        auto *text = dialog->findChild<ZelvaneText *>(q("bridgeDiagnosticResult"));
        EXPECT_TRUE(text->isVisible());
        EXPECT_EQ(text->sourceText(), *c.shown);
        // The advice must appear once in each failure: added when it is lacking, not repeated when
        // the message brings its own.
        EXPECT_EQ(text->sourceText().count(q("Que faire")), 1);
        // The user has to be able to select the text in order to copy it for support.
        EXPECT_TRUE(text->textInteractionFlags() & Qt::TextSelectableByMouse);
        EXPECT_FALSE(dialog->findChild<QWidget *>(q("bridgeDiagnosticRunning"))->isVisible());
        dialog->findChild<QPushButton *>(q("bridgeDiagnosticOk"))->click();
        ASSERT_TRUE(waitUntil([&] { return done; }));
        // Really deletes the closed dialog now, so that the next case's lookup by type doesn't
        // find it.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
}

TEST_F(SavedBridgesListTest, TheDialogWaitsForItsTestWhenClosedEarly)
{
    window->show();
    bool done = false;
    bool release = false;
    std::function<QCoro::Task<QString>()> test = [&]() -> QCoro::Task<QString> {
        while (!release)
            co_await QCoro::sleepFor(std::chrono::milliseconds(5));
        co_return q("Bridge inaccessible");
    };
    showDialogAndMark(q("Maison"), window.get(), test, &done);
    ASSERT_TRUE(waitUntil([&] { return diagnosticDialog() && diagnosticDialog()->isVisible(); }));
    // Guarded, because the dialog may be destroyed once its task ends, and it is looked at again
    // after that.
    QPointer<HueBridgeDiagnosticDialog> dialog = diagnosticDialog();
    dialog->findChild<QToolButton *>(q("close-bridge-diagnostic"))->click();
    processPendingEvents();
    EXPECT_FALSE(dialog->isVisible());
    // Closing hides the dialog at once, but its task goes on until the running test returns, so
    // whoever awaits it doesn't carry on while the test still works.
    EXPECT_FALSE(done) << "until the test has ended";
    release = true;
    ASSERT_TRUE(waitUntil([&] { return done; }));
    // Holds in both allowed outcomes, dialog deleted or dialog still there but hidden; a late
    // failure must not bring it back.
    EXPECT_FALSE(dialog && dialog->isVisible()) << "a closed dialog stays closed";
}

TEST_F(SavedBridgesListTest, ThePanelRunsOneActionAtATime)
{
    auto *panel = new HueBridgeDiagnosticPanel;
    window->layout()->addWidget(panel);
    QList<bool> busyChanges;
    // Records each change in order, so that a missing, doubled or reversed signal shows up in the
    // comparison below.
    QObject::connect(panel, &HueBridgeDiagnosticPanel::busyChanged, [&](bool busy) { busyChanges << busy; });
    int started = 0;
    bool release = false;
    std::function<QCoro::Task<>()> slow = [&]() -> QCoro::Task<> {
        // Counted before the first wait, so a second start would be seen even though the action
        // can't finish yet.
        ++started;
        while (!release)
            co_await QCoro::sleepFor(std::chrono::milliseconds(5));
    };
    bool firstDone = false;
    // A QCoro task runs at once up to its first suspension, so the panel is already busy when this
    // call returns.
    runAndMark(panel, slow, &firstDone);
    EXPECT_TRUE(panel->busy());
    // This returns although release is still false, which shows that the second run doesn't wait
    // for the first or queue behind it.
    runTask(panel->run(slow)); // ignored: one runs already
    EXPECT_EQ(started, 1);
    release = true;
    ASSERT_TRUE(waitUntil([&] { return firstDone; }));
    EXPECT_FALSE(panel->busy());
    // One true and one false: the ignored run must not emit a pair of its own.
    EXPECT_EQ(busyChanges, (QList<bool>{true, false}));

    // A failing action clears busy and passes its error on.
    std::function<QCoro::Task<>()> failing = []() -> QCoro::Task<> {
        // Suspends first, so the error comes after a resumption and not straight from the call to
        // run().
        co_await QCoro::sleepFor(std::chrono::milliseconds(1));
        throw std::runtime_error("lost");
    };
    EXPECT_THROW(runTask(panel->run(failing)), std::runtime_error);
    EXPECT_FALSE(panel->busy());

    // The test button is off while busy.
    threeProfiles();
    BridgeMenuController menu;
    runTask(menu.loadSavedBridge(false, false));
    auto *list = new SavedBridgesListWidget(menu);
    window->layout()->addWidget(list);
    window->show();
    processPendingEvents();
    // The action is used a second time; with release still true from above it would end at once
    // and the busy state could not be seen.
    release = false;
    // value() gives nullptr for a missing index, where indexing would be invalid; the assert then
    // reports it.
    auto *card = list->cards().value(1);
    ASSERT_TRUE(card);
    // No mark is needed here, since the test button turning on again shows that the run has ended.
    runAndMark(card->diagnosticPanel(), slow, nullptr);
    EXPECT_FALSE(find<QPushButton>("savedBridgeTest1")->isEnabled());
    EXPECT_TRUE(find<QPushButton>("savedBridgeTest0")->isEnabled()) << "each card has its own panel";
    release = true;
    ASSERT_TRUE(waitUntil([&] { return find<QPushButton>("savedBridgeTest1")->isEnabled(); }));
}

TEST_F(SavedBridgesListTest, PilotingAndTestingASavedBridgeAgainstTheBridge)
{
    ZELVANE_REQUIRE_TEST_NETWORK();
    FakeBridge piloted;
    FakeBridge other;
    // Two lights, so the texts checked below must say "2 lumière(s)".
    other.addLight(q("1"), {{"name", "Bureau"}});
    other.addLight(q("2"), {{"name", "Couloir"}});
    // Id, address and key are left blank here because they are known only once the fake bridge
    // exists; the next lines fill them in.
    HuePrivateBridgeProfile first = profileOf("", "", "V2", "Salon", 0, true);
    first.id = piloted.bridgeId().toUpper();
    first.ip = piloted.host();
    first.applicationKey = piloted.addUser();
    // Saved as disabled on purpose: it can still be tested and piloted from its card.
    HuePrivateBridgeProfile second = profileOf("", "", "V2", "Bureau", 2, false);
    second.id = other.bridgeId().toUpper();
    second.ip = other.host();
    second.applicationKey = other.addUser();
    save(first);
    save(second);
    makeActive(first);
    BridgeMenuController menu;
    runTask(menu.loadSavedBridge(false, false));
    auto *list = new SavedBridgesListWidget(menu);
    window->layout()->addWidget(list);
    window->show();
    processPendingEvents();

    // "TESTER CE HUB" on the other bridge: a success closes the dialog at once.
    find<QPushButton>("savedBridgeTest1")->click();
    // First the request, then the button: the button alone could be read as enabled without
    // showing that the test ever reached this bridge. The network steps get a longer limit than
    // the other waits.
    ASSERT_TRUE(waitUntil([&] { return !other.requests("GET", q("/api/*")).isEmpty(); }, 15000));
    ASSERT_TRUE(waitUntil([&] { return find<QPushButton>("savedBridgeTest1")->isEnabled(); }, 15000));
    EXPECT_FALSE(diagnosticDialog() && diagnosticDialog()->isVisible());
    EXPECT_EQ(menu.state().bridgeIp, piloted.host()) << "testing does not pilot";

    // A click on the card pilots it.
    QTest::mouseClick(list->cards().value(1), Qt::LeftButton, {}, QPoint(30, 20));
    ASSERT_TRUE(waitUntil([&] { return menu.state().statusText.startsWith(q("Bridge connecté")); }, 15000));
    EXPECT_EQ(zelvaneActiveBridge().address, other.host());
    EXPECT_EQ(menu.state().statusText, q("Bridge connecté - 2 lumière(s) trouvée(s)"));
    // The path contains the second profile's key, so a match proves that the lights were read with
    // that bridge's own key and not with the first one's.
    const QString lightsPath = q("/api/") + second.applicationKey + q("/lights");
    bool readLights = false;
    for (const auto &request : other.requests("GET", q("/api/*")))
        readLights = readLights || request.path == lightsPath;
    EXPECT_TRUE(readLights);
    processPendingEvents();
    EXPECT_EQ(find<QLabel>("savedBridgeBadge1")->text(), q("PILOTÉ")) << "the list follows the piloted bridge";
    // The sync button belongs to the piloted card alone, so it must now have moved to card 1; it
    // is clicked further down.
    ASSERT_TRUE(find<QPushButton>("savedBridgeSync1"));

    // The piloted bridge's test becomes the menu's diagnostic.
    menu.updateDiagnosticState([](BridgeMenuState &s) { s.diagnosticText = QStringLiteral("Non testé"); });
    find<QPushButton>("savedBridgeTest1")->click();
    ASSERT_TRUE(waitUntil([&] { return menu.state().diagnosticText != q("Non testé"); }, 15000));
    EXPECT_EQ(menu.state().diagnosticText, q("OK - Connexion locale (2 lumière(s))"));
    EXPECT_EQ(menu.state().lastTestOk, true);
    ASSERT_TRUE(waitUntil([&] { return find<QPushButton>("savedBridgeTest1")->isEnabled(); }, 15000));

    // "SYNCHRONISER LES LUMIÈRES" reads the piloted bridge's lights again.
    const qsizetype readsBefore = other.requests("GET", q("/api/*")).size();
    find<QPushButton>("savedBridgeSync1")->click();
    // Checked without processing events in between: the click itself must make the panel busy, or
    // a quick second click could start another action.
    EXPECT_FALSE(find<QPushButton>("savedBridgeTest1")->isEnabled()) << "one action at a time";
    ASSERT_TRUE(waitUntil([&] { return find<QPushButton>("savedBridgeTest1")->isEnabled(); }, 15000));
    EXPECT_GT(other.requests("GET", q("/api/*")).size(), readsBefore);
    EXPECT_TRUE(menu.state().statusText.startsWith(q("Bridge connecté"))) << menu.state().statusText.toStdString();
    EXPECT_FALSE(diagnosticDialog() && diagnosticDialog()->isVisible()) << "a success closes the dialog at once";
}

// Checks that the pictures can be written, not what they show; that is left to the person looking
// at them.
TEST_F(SavedBridgesListTest, Pictures)
{
    threeProfiles();
    BridgeMenuController menu;
    runTask(menu.loadSavedBridge(false, false));
    auto *scroll = new QScrollArea;
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    auto *list = new SavedBridgesListWidget(menu);
    scroll->setWidget(list);
    // The scroll area and its viewport paint no background, so the window's dark colour shows
    // behind the cards.
    scroll->viewport()->setAutoFillBackground(false);
    scroll->setStyleSheet(QStringLiteral("QScrollArea { background: transparent; }"));
    // Appended to the theme's sheet, which would be lost if it were replaced. The selector names
    // the window, so its children don't take on this background.
    window->setStyleSheet(window->styleSheet() + QStringLiteral("QWidget#shotWindow { background: #101010; }"));
    window->setObjectName(QStringLiteral("shotWindow"));
    window->layout()->addWidget(scroll);
    window->resize(640, 1500);
    window->show();
    processPendingEvents();
    EXPECT_TRUE(window->grab().toImage().save(shotPath("saved_bridges_list.png")));

    // The same list in a narrow window, to show how the cards and their buttons fit.
    window->resize(420, 900);
    processPendingEvents();
    EXPECT_TRUE(window->grab().toImage().save(shotPath("saved_bridges_list_420.png")));

    window->resize(900, 700);
    // Returns a timeout failure without waiting; a failure keeps the dialog open, whereas a
    // success would close it before the picture.
    std::function<QCoro::Task<QString>()> test = []() -> QCoro::Task<QString> {
        co_return zelvaneLocalDiagnosticFailure(HueLocalFailureKind::timeout);
    };
    showDialogAndMark(q("Maison"), window.get(), test, nullptr);
    // Waits for the result too, so the picture shows the failure text and not the progress state.
    ASSERT_TRUE(waitUntil([&] { return diagnosticDialog() && diagnosticDialog()->result(); }));
    processPendingEvents();
    EXPECT_TRUE(diagnosticDialog()->grab().toImage().save(shotPath("diagnostic_dialog_failure.png")));
    // Closes the dialog the way a user would, so that its task can end before the test's local
    // variables go; the events processed next let it resume.
    diagnosticDialog()->reject();
    processPendingEvents();
}

} // namespace
