// "MES SAUVEGARDES FIXES" on its own (the sync screen does not show it yet),
// by objectName against the fake service on the manual clock: what creating
// asks, what goes up, what a failure shows, the busy guard, a restore that
// fails, and pictures for a look by eye (ZELVANE_SHOTS_DIR, else test-output/
// under the working directory).
#include "fakes/fake_account.h"
#include "fakes/fake_service.h"
#include "main/app_theme.h"
#include "store/preferences.h"
#include "support/manual_clock.h"
#include "support/picture_checks.h"
#include "support/zelvane_test.h"
#include "sync/preference_sync.h"
#include "sync_screens/fixed_backup_dialog.h"
#include "sync_screens/fixed_backups_panel.h"
#include "widgets/neon_action_widget.h"
#include "widgets/zelvane_text_widget.h"

#include <QApplication>
#include <QDir>
#include <QLineEdit>
#include <QPointer>
#include <QProgressBar>
#include <QTest>
#include <QVBoxLayout>
#include <memory>

namespace {

// Decodes the literal as UTF-8, so accents, guillemets and typographic apostrophes in the expected
// texts compare equal to what the widgets hold.
QString q(const char *text) { return QString::fromUtf8(text); }
const QString kFixedPath = q("/api/sync/backups/fixed.php");
// The two preference keys the restore test works with: this one is changed on the device and is
// the change waiting to be pushed, the next one comes from the account.
const QString kHome = q("zelvane_desktop_home_name_v1");
const QString kPimp = q("zelvane_pimp_presets_v1");
const QString kUnavailable = q("Les sauvegardes fixes sont indisponibles pour le moment. Réessaie.");
const QString kCreated = q("Sauvegarde fixe enregistrée dans ton compte.");

// The account's fixed backups: the list it gives and the actions it takes,
// as the service does (at most three; a replace keeps the slot).
struct FakeFixedBackups {
    // The routes capture `this`, so the object must stay at one address for as long as the service
    // can still answer requests. The members' default values are set before this body runs, so the
    // list is an empty array by then.
    explicit FakeFixedBackups(FakeService &service) : service(service) { install(); }
    // (Again after the service's scripts were cleared.)
    void install()
    {
        // The list is read when the request comes in, so a change made by a POST or by add() shows
        // in the next GET without a new route.
        service.route("GET", kFixedPath, [this](const FakeRequest &) {
            HueJson body = HueJson::object();
            body["backups"] = backups;
            return FakeResponse{.body = QByteArray::fromStdString(body.dump())};
        });
        service.route("POST", kFixedPath, [this](const FakeRequest &request) {
            const HueJson body = HueJson::parse(request.body.toStdString());
            const std::string action = body.value("action", "");
            // A body without an id matches nothing and leaves `found` at the end, which is how a
            // plain create is told from a replacement.
            auto found = std::find_if(backups.begin(), backups.end(),
                                      [&](const HueJson &b) { return body.contains("id") && b["id"] == body["id"]; });
            // The limit applies to a create that replaces nothing: with three backups and no
            // matching id it answers 409, while a create with the id of one of the three goes on
            // to the replace branch.
            if (action == "create" && found == backups.end() && backups.size() >= 3)
                return FakeResponse{.status = 409, .body = R"({"error":"fixed_limit"})"};
            if (action == "create" && found == backups.end()) {
                // Appends at the end, so after serve(2) the new backup has index 2. add() may move
                // the array's storage, so `found` must not be used after it.
                add(std::to_string(++lastId), body["name"], "2026-12-16T12:00:00", "Ce PC", "r1");
            } else if (found == backups.end()) {
                // This check comes before the remaining branches because they dereference `found`;
                // an unknown id ends here with 404.
                return FakeResponse{.status = 404, .body = R"({"error":"backup_not_found"})"};
            } else if (action == "create") {
                *found = entry((*found)["id"], body["name"], "2026-12-16T12:00:00", "Ce PC", "r2");
            } else if (action == "rename") {
                (*found)["name"] = body["name"];
            } else if (action == "delete") {
                backups.erase(found);
            }
            // A restore of a known id matches none of the branches and still answers 200 with the
            // list unchanged. The answer carries no list, so a new name or date can be read back
            // through a GET.
            return FakeResponse{.body = "{}"};
        });
    }
    // The field names are those of the service's JSON. Rename leaves the revision as it is and a
    // replacement sets "r2", so a test can tell which revision the panel sent.
    static HueJson entry(const std::string &id, const std::string &name, const std::string &date,
                         const std::string &device, const std::string &revision)
    {
        return {{"id", id}, {"name", name}, {"source_date", date}, {"device_name", device}, {"revision", revision}};
    }
    void add(const std::string &id, const std::string &name, const std::string &date, const std::string &device,
             const std::string &revision)
    {
        backups.push_back(entry(id, name, date, device, revision));
    }
    // Parsed from the requests the service recorded and not from what the handler accepted, so a
    // POST answered by a scripted error counts too.
    QList<HueJson> posts() const
    {
        QList<HueJson> bodies;
        for (const FakeRequest &request : service.requests("POST", kFixedPath))
            bodies << HueJson::parse(request.body.toStdString());
        return bodies;
    }
    // Counts list reads from the service's record, including one that is still hanging without an
    // answer.
    qsizetype lists() const { return service.requests("GET", kFixedPath).size(); }

    FakeService &service;
    HueJson backups = HueJson::array();
    // The first backup created gets id "101", well away from the ids serve() gives, which start at
    // "7".
    int lastId = 100;
};

// A themed, empty window on the manual clock. A test of the panel calls serve() first and
// showPanel() next, since the panel needs a service to read its list from; the neon button's test
// needs the window alone.
class FixedBackupsPanelTest : public ZelvaneTest {
protected:
    void SetUp() override
    {
        ZelvaneTest::SetUp();
        ASSERT_TRUE(zelvaneInstallAppFonts());
        clock = &installManualClock();
        // The application as the app themes it (dialogs are windows of their own).
        const ZelvaneTheme theme = zelvaneAppTheme();
        // Palette and font belong to the whole application, so the old ones are kept before they
        // are replaced and put back in TearDown; otherwise later tests would inherit this theme.
        savedPalette = QApplication::palette();
        savedFont = QApplication::font();
        QApplication::setPalette(theme.palette);
        QApplication::setFont(theme.font);
        window = std::make_unique<QWidget>();
        window->setPalette(theme.palette);
        window->setFont(theme.font);
        window->setStyleSheet(theme.styleSheet);
        window->setAutoFillBackground(true);
        auto *column = new QVBoxLayout(window.get());
        column->setContentsMargins(16, 16, 16, 16);
        // The stretch stays last and takes the spare height. showPanel() inserts the panel at
        // index 0, above it, so a folded panel is not pulled to the window's full height.
        column->addStretch(1);
        window->resize(640, 900);
    }
    void TearDown() override
    {
        // The window goes first and takes the panel and its dialogs with it while the fake service
        // still exists. `panel` dangles from here on.
        window.reset();
        // Widgets that asked for deleteLater() are deleted now, before the base class tears down
        // what they may still use.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QApplication::setPalette(savedPalette);
        QApplication::setFont(savedFont);
        ZelvaneTest::TearDown();
    }

    // The service with its account and backups, this device signed in.
    void serve(int backups)
    {
        // The service must exist before the account and the backups, which are both built on a
        // reference to it.
        service = std::make_unique<FakeService>();
        account = std::make_unique<FakeAccount>(*service);
        fixed = std::make_unique<FakeFixedBackups>(*service);
        const char *names[] = {"Maison", "Été", "Fête de Noël"};
        // serve(2) gives "7" Maison, 2026-03-05, PC du salon, and "8" Été, 2026-03-06, Portable de
        // Léa; a third is "9" Fête de Noël, 2026-03-07. The day is a fixed "0" plus 5 + i, so the
        // dates are well formed up to five backups.
        for (int i = 0; i < backups; ++i)
            fixed->add(std::to_string(7 + i), names[i % 3], "2026-03-0" + std::to_string(5 + i) + "T09:07:00",
                       i % 2 ? "Portable de Léa" : "PC du salon", "r1");
        // A failed ASSERT leaves this helper but not the test that called it, which goes on with
        // the failure recorded.
        ASSERT_TRUE(fakeAccountSignIn(*service));
    }

    // The panel in the window, shown, its first list read.
    HueFixedBackupsPanel *showPanel()
    {
        panel = new HueFixedBackupsPanel;
        // The window's layout makes the window the panel's parent, so the window owns it and
        // find() reaches it and the dialogs below it.
        static_cast<QVBoxLayout *>(window->layout())->insertWidget(0, panel);
        window->show();
        // Read before the event loop runs again, so no answer can have arrived yet: this is the
        // header with "…" in place of the count.
        headerBeforeTheList = panel->headerText();
        // An EXPECT and not an ASSERT, because the function has to return the panel even when the
        // wait runs out.
        EXPECT_TRUE(waitUntil([&] { return panel->loaded() && !panel->busy(); }, 15000));
        processPendingEvents();
        return panel;
    }

    // Searches all descendants and returns null when nothing has that name. Hidden widgets are
    // found too, so whether something shows needs isVisible() as well.
    template <typename T = QWidget> T *find(const QString &name) const { return window->findChild<T *>(name); }
    // Like find(), but a missing widget is recorded as a failure by name. Null is still returned,
    // and the type can be a text as well as a button.
    template <typename T = QAbstractButton> T *button(const QString &name) const
    {
        T *found = find<T>(name);
        EXPECT_NE(found, nullptr) << name.toStdString();
        return found;
    }
    // The dialog of that kind once it shows.
    template <typename Dialog> Dialog *shownDialog()
    {
        // Looked up again on each round, since the dialog may not exist yet when the wait begins.
        // Null means that none was visible when the wait ended.
        Dialog *dialog = nullptr;
        waitUntil([&] {
            dialog = window->findChild<Dialog *>();
            return dialog && dialog->isVisible();
        });
        return dialog && dialog->isVisible() ? dialog : nullptr;
    }
    // Looks once without waiting, for checking that a dialog did not open; pending events must be
    // processed first or one still on its way would be missed.
    template <typename Dialog> bool dialogOpen() const
    {
        const auto *dialog = window->findChild<Dialog *>();
        return dialog && dialog->isVisible();
    }
    void click(const QString &name)
    {
        // QAbstractButton::click() does nothing on a disabled button, so this acts as a user's tap
        // does and the busy test can rely on it.
        if (QAbstractButton *b = window->findChild<QAbstractButton *>(name))
            b->click();
        else
            ADD_FAILURE() << name.toStdString() << " is missing";
    }
    void clickIn(QWidget *dialog, const char *name)
    {
        auto *b = dialog->findChild<QAbstractButton *>(q(name));
        ASSERT_NE(b, nullptr) << name;
        b->click();
    }
    // An open question counts as busy, so this belongs after the last dialog has been answered;
    // with one still open it would wait until the time runs out.
    bool settle() { return waitUntil([&] { return !panel->busy(); }, 15000); }
    static QString titleOf(QWidget *dialog)
    {
        // A dialog without a title gives an empty string, so the comparison fails in the test
        // instead of crashing.
        auto *title = dialog->findChild<ZelvaneText *>(q("lampDialogTitle"));
        return title ? title->sourceText() : QString();
    }

    // Moves the clock by `ms`, a quarter second at a time, letting each push
    // started on the way finish its requests before time moves.
    void advance(int64_t ms)
    {
        // Idle means that no push is running, or the last one has finished, and that none is
        // scheduled to start.
        const auto idle = [] {
            const auto &state = zelvanePreferenceSync();
            return (!state.running || state.running->isReady()) && state.scheduledPushes == 0;
        };
        // Time moves in whole steps, so advance(1000) makes four and a value between steps is
        // rounded up: 300 would move the clock by 500. The wait before each step keeps a real
        // request from being overtaken by manual time.
        for (int64_t t = 0; t < ms; t += 250) {
            ASSERT_TRUE(waitUntil(idle, 20000));
            clock->advance(250);
        }
        // The last step may have started a push as well; waiting here lets the caller count the
        // account's requests at once.
        ASSERT_TRUE(waitUntil(idle, 20000));
    }

    QString shotPath(const char *file) const
    {
        const QString dir = qEnvironmentVariableIsSet("ZELVANE_SHOTS_DIR") ? qEnvironmentVariable("ZELVANE_SHOTS_DIR")
                                                                           : QDir::current().filePath(q("test-output"));
        // Creates missing parent directories too, and succeeds when the directory is already
        // there.
        QDir().mkpath(dir);
        return QDir(dir).filePath(q(file));
    }

    ManualClock *clock = nullptr;
    std::unique_ptr<QWidget> window;
    std::unique_ptr<FakeService> service;
    std::unique_ptr<FakeAccount> account;
    std::unique_ptr<FakeFixedBackups> fixed;
    // Owned by the window through its layout, so it is not deleted here.
    HueFixedBackupsPanel *panel = nullptr;
    QString headerBeforeTheList;
    QPalette savedPalette;
    QFont savedFont;
};

// With two backups, creating asks the name only; a blank name cannot be
// saved; the saved backup is listed and the panel unfolds with its result.
TEST_F(FixedBackupsPanelTest, TwoBackupsAskTheNameOnly)
{
    ZELVANE_REQUIRE_TEST_NETWORK();
    serve(2);
    showPanel();
    EXPECT_EQ(headerBeforeTheList, q("VOIR MES SAUVEGARDES FIXES — …/3"));
    EXPECT_EQ(panel->headerText(), q("VOIR MES SAUVEGARDES FIXES — 2/3"));
    EXPECT_FALSE(find(q("fixedBackupsList"))->isVisible()) << "folded at first";
    EXPECT_FALSE(find(q("fixedBackupsRefresh"))->isVisible());

    click(q("fixedBackupCreate"));
    // Held in a QPointer because the dialog may be deleted once it closes; the checks in the loop
    // below then see null and not freed memory.
    const QPointer<HueFixedBackupNameDialog> dialog = shownDialog<HueFixedBackupNameDialog>();
    ASSERT_NE(dialog, nullptr);
    EXPECT_FALSE(dialogOpen<HueFixedBackupChoiceDialog>());
    EXPECT_EQ(titleOf(dialog), q("Nom de la sauvegarde"));
    EXPECT_EQ(dialog->field()->text(), QString());
    EXPECT_EQ(dialog->field()->maxLength(), 60);
    // The panel is busy from the question on and not just during the request, which keeps a second
    // create from opening another dialog.
    EXPECT_TRUE(panel->busy());
    EXPECT_FALSE(button(q("fixedBackupCreate"))->isEnabled());

    // Nothing, spaces, and a tab with a space are each tried with the save button and with Return,
    // since both ways must refuse a blank name.
    for (const char *blank : {"", "   ", "\t "}) {
        dialog->field()->setText(q(blank));
        clickIn(dialog, "fixedBackupNameSave");
        QTest::keyClick(dialog->field(), Qt::Key_Return);
        processPendingEvents();
        ASSERT_TRUE(dialog && dialog->isVisible()) << "a blank name is not saved: \"" << blank << '"';
    }
    EXPECT_TRUE(fixed->posts().isEmpty());

    // The spaces around the name are there to be trimmed: the body must carry "Chalet d’été"
    // without them.
    dialog->field()->setText(q("  Chalet d’été  "));
    clickIn(dialog, "fixedBackupNameSave");
    ASSERT_TRUE(settle());
    const QList<HueJson> posts = fixed->posts();
    ASSERT_EQ(posts.size(), 1);
    EXPECT_EQ(posts[0]["action"], "create");
    EXPECT_EQ(posts[0]["name"], "Chalet d’été");
    // An id in the body would make the service replace a backup; without one it adds a third.
    EXPECT_FALSE(posts[0].contains("id")) << "nothing is replaced";
    EXPECT_EQ(panel->backups().size(), 3);
    EXPECT_TRUE(panel->expanded());
    EXPECT_EQ(panel->message(), kCreated);
    EXPECT_EQ(panel->headerText(), q("CACHER MES SAUVEGARDES FIXES — 3/3"));
    EXPECT_EQ(button<ZelvaneText>(q("fixedBackupsMessage"))->sourceText(), kCreated);
    // The new backup was appended to the two that were there, so its card has index 2.
    EXPECT_EQ(button<ZelvaneText>(q("fixedBackupName2"))->sourceText(), q("Chalet d’été"));
    EXPECT_TRUE(button(q("fixedBackupCreate"))->isEnabled());
}

// With three backups, creating asks which to replace, then to confirm, then
// the name; cancelling any question leaves everything as it was.
TEST_F(FixedBackupsPanelTest, ThreeBackupsAskWhichToReplace)
{
    ZELVANE_REQUIRE_TEST_NETWORK();
    serve(3);
    showPanel();
    EXPECT_EQ(panel->headerText(), q("VOIR MES SAUVEGARDES FIXES — 3/3"));
    enum Stop { atChoice, atConfirmation, confirmationClosed, atName, nowhere };
    // The round that saves has to be last: the cancelled rounds check that no POST was ever sent,
    // and the list must still hold its original three names.
    for (const Stop stop : {atChoice, atConfirmation, confirmationClosed, atName, nowhere}) {
        SCOPED_TRACE(int(stop));
        click(q("fixedBackupCreate"));
        auto *choice = shownDialog<HueFixedBackupChoiceDialog>();
        ASSERT_NE(choice, nullptr);
        EXPECT_FALSE(dialogOpen<HueFixedBackupNameDialog>()) << "the choice comes before the name";
        EXPECT_EQ(titleOf(choice), q("Tes 3 sauvegardes sont utilisées. Laquelle remplacer ?"));
        // Index 1 is the backup with id "8", and its 2026-03-06T09:07:00 reads as 06.03.2026 à
        // 09:07.
        auto *option = choice->findChild<QAbstractButton *>(q("fixedBackupChoice1"));
        ASSERT_NE(option, nullptr);
        EXPECT_EQ(option->text(), q("Été\n06.03.2026 à 09:07"));
        EXPECT_NE(choice->findChild<QAbstractButton *>(q("fixedBackupChoice2")), nullptr);
        // The options run from 0 to 2, one for each backup, so there must be no fourth.
        EXPECT_EQ(choice->findChild<QAbstractButton *>(q("fixedBackupChoice3")), nullptr);
        if (stop == atChoice) {
            clickIn(choice, "fixedBackupChoiceCancel");
        } else {
            option->click();
            auto *confirm = shownDialog<HueFixedBackupConfirmDialog>();
            ASSERT_NE(confirm, nullptr);
            EXPECT_EQ(titleOf(confirm), q("Remplacer « Été » ?"));
            EXPECT_EQ(confirm->findChild<ZelvaneText *>(q("fixedBackupConfirmText"))->sourceText(),
                      q("Son contenu sera remplacé par les réglages actuels de cet appareil."));
            if (stop == atConfirmation) {
                clickIn(confirm, "fixedBackupConfirmCancel");
            } else if (stop == confirmationClosed) {
                // Closing the question with Escape has to count as a refusal, just as its cancel
                // button does.
                QTest::keyClick(confirm, Qt::Key_Escape);
            } else {
                clickIn(confirm, "fixedBackupConfirmOk");
                auto *name = shownDialog<HueFixedBackupNameDialog>();
                ASSERT_NE(name, nullptr);
                EXPECT_EQ(name->field()->text(), QString()) << "a replacement starts without a name";
                if (stop == atName) {
                    clickIn(name, "fixedBackupNameCancel");
                } else {
                    name->field()->setText(q("Hiver"));
                    clickIn(name, "fixedBackupNameSave");
                }
            }
        }
        // Each round must end with the panel free again, or the next round's click would land on a
        // disabled button.
        ASSERT_TRUE(settle());
        if (stop != nowhere) {
            EXPECT_TRUE(fixed->posts().isEmpty());
            EXPECT_EQ(panel->message(), QString()) << "a cancelled question shows nothing";
            EXPECT_FALSE(find(q("fixedBackupsMessage"))->isVisible());
            EXPECT_FALSE(panel->expanded());
        }
    }
    const QList<HueJson> posts = fixed->posts();
    ASSERT_EQ(posts.size(), 1);
    EXPECT_EQ(posts[0]["name"], "Hiver");
    // serve() numbers from 7, so the option at index 1 stands for id "8".
    EXPECT_EQ(posts[0]["id"], "8") << "the chosen backup is replaced";
    // The revision sent is the one the panel read with the list; the fake sets "r2" when it
    // carries out the replacement.
    EXPECT_EQ(posts[0]["revision"], "r1");
    EXPECT_EQ(panel->backups().size(), 3);
    // A replacement keeps its place, so the new name is at index 1 and the count stays at three.
    EXPECT_EQ(panel->backups()[1].name, q("Hiver"));
    EXPECT_EQ(panel->message(), kCreated);
}

// Renaming starts from the backup's name; deleting asks first; the empty
// list says so.
TEST_F(FixedBackupsPanelTest, RenameAndDelete)
{
    ZELVANE_REQUIRE_TEST_NETWORK();
    serve(1);
    showPanel();
    click(q("fixedBackupsToggle"));
    EXPECT_TRUE(find(q("fixedBackupsList"))->isVisible());
    EXPECT_TRUE(find(q("fixedBackupsNote"))->isVisible());
    EXPECT_FALSE(find(q("fixedBackupsEmpty"))->isVisible());
    EXPECT_TRUE(find(q("fixedBackupsRefresh"))->isVisible());
    EXPECT_EQ(button<ZelvaneText>(q("fixedBackupDetails0"))->sourceText(), q("05.03.2026 à 09:07"));
    EXPECT_EQ(button<ZelvaneText>(q("fixedBackupDevice0"))->sourceText(), q("PC du salon"));

    click(q("fixedBackupRename0"));
    auto *name = shownDialog<HueFixedBackupNameDialog>();
    ASSERT_NE(name, nullptr);
    EXPECT_EQ(name->field()->text(), q("Maison"));
    name->field()->setText(q("Maison bis"));
    // Return saves here, the same as the button does in the create test.
    QTest::keyClick(name->field(), Qt::Key_Return);
    ASSERT_TRUE(settle());
    ASSERT_EQ(fixed->posts().size(), 1);
    // The whole body is compared, so an extra or missing field fails too.
    EXPECT_EQ(fixed->posts()[0], HueJson({{"action", "rename"}, {"id", "7"}, {"revision", "r1"}, {"name", "Maison bis"}}));
    EXPECT_EQ(button<ZelvaneText>(q("fixedBackupName0"))->sourceText(), q("Maison bis"));

    click(q("fixedBackupDelete0"));
    auto *confirm = shownDialog<HueFixedBackupConfirmDialog>();
    ASSERT_NE(confirm, nullptr);
    EXPECT_EQ(titleOf(confirm), q("Supprimer « Maison bis » ?"));
    clickIn(confirm, "fixedBackupConfirmOk");
    ASSERT_TRUE(settle());
    ASSERT_EQ(fixed->posts().size(), 2);
    // The fake leaves the revision alone on a rename, so the delete still carries "r1".
    EXPECT_EQ(fixed->posts()[1], HueJson({{"action", "delete"}, {"id", "7"}, {"revision", "r1"}}));
    EXPECT_TRUE(panel->backups().isEmpty());
    // The card of the deleted backup may still be waiting for its deletion; the events have to run
    // before looking for it by name.
    processPendingEvents();
    EXPECT_EQ(find(q("fixedBackupCard0")), nullptr);
    EXPECT_TRUE(find(q("fixedBackupsEmpty"))->isVisible());
    EXPECT_EQ(panel->headerText(), q("CACHER MES SAUVEGARDES FIXES — 0/3"));
}

// A failed action ends in its message and keeps the list as it was.
TEST_F(FixedBackupsPanelTest, FailuresEndInTheMessage)
{
    ZELVANE_REQUIRE_TEST_NETWORK();
    serve(2);
    showPanel();
    click(q("fixedBackupsToggle"));
    // One case for each way a list read can fail: a body that is not JSON, JSON without the list,
    // a known error code, an unknown one, and a connection that breaks. An unknown code falls back
    // to the general message.
    const struct {
        const char *name;
        FakeResponse answer;
        QString message;
    } cases[] = {
        {"500 without JSON", {.status = 500, .body = "<html>Internal error"}, kUnavailable},
        {"200 without a list", {.status = 200, .body = R"({"items":[]})"}, q("Liste des sauvegardes indisponible. Réessaie.")},
        {"signed out", {.status = 401, .body = R"({"error":"zelvane_login_required"})"}, q("Reconnecte-toi à ton compte Zelvane.")},
        {"unknown code", {.status = 400, .body = R"({"error":"nope"})"}, kUnavailable},
        {"no answer", {.drop = true}, HueFixedBackupsPanel::kInterrupted},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        // A dropped GET is tried again once by the client: dropped for good here.
        service->script("GET", kFixedPath, c.answer);
        click(q("fixedBackupsRefresh"));
        ASSERT_TRUE(settle());
        // Clearing the scripts also takes the fake's routes away, so install() must follow before
        // the next request is made.
        service->clearScripts();
        fixed->install();
        EXPECT_EQ(panel->message(), c.message);
        EXPECT_EQ(button<ZelvaneText>(q("fixedBackupsMessage"))->sourceText(), c.message);
        EXPECT_TRUE(find(q("fixedBackupsMessage"))->isVisible());
        EXPECT_EQ(panel->backups().size(), 2) << "the list keeps its last content";
        // Index 1 is the last of the two cards, so the list is still on screen and not just in the
        // panel's data.
        EXPECT_TRUE(find(q("fixedBackupCard1"))->isVisible());
    }
    // Folded, the refresh stays while a message shows.
    click(q("fixedBackupsToggle"));
    EXPECT_TRUE(find(q("fixedBackupsRefresh"))->isVisible());
    // With the routes back this read succeeds and clears the message, and the folded panel then
    // has no more reason to show the refresh.
    click(q("fixedBackupsRefresh"));
    ASSERT_TRUE(settle());
    EXPECT_EQ(panel->message(), QString());
    EXPECT_FALSE(find(q("fixedBackupsRefresh"))->isVisible());
}

// While an action runs, a second tap does nothing: the buttons are disabled
// and the panel starts no second action.
TEST_F(FixedBackupsPanelTest, SecondTapWhileBusyIsIgnored)
{
    ZELVANE_REQUIRE_TEST_NETWORK();
    serve(3);
    showPanel();
    click(q("fixedBackupsToggle"));
    // showPanel() has already read the list, so the reads are counted from here.
    const qsizetype listsBefore = fixed->lists();
    service->scriptOnce("GET", kFixedPath, {.hang = true});
    click(q("fixedBackupsRefresh"));
    // Waits until the request has reached the service, so everything below happens while an action
    // is truly under way.
    ASSERT_TRUE(waitUntil([&] { return service->hangingCount() == 1; }, 15000));
    EXPECT_TRUE(panel->busy());
    EXPECT_TRUE(find(q("fixedBackupsProgress"))->isVisible());
    // Takes a different action on each of the three cards, so that between them the list's buttons
    // and the panel's own are covered.
    for (const char *name : {"fixedBackupsRefresh", "fixedBackupCreate", "fixedBackupRestore0", "fixedBackupRename1",
                             "fixedBackupDelete2"})
        EXPECT_FALSE(button(q(name))->isEnabled()) << name;
    EXPECT_TRUE(button(q("fixedBackupsToggle"))->isEnabled()) << "the header still folds";

    // Taps, and the actions started by any other way.
    for (const char *name : {"fixedBackupsRefresh", "fixedBackupCreate", "fixedBackupRestore0", "fixedBackupDelete2"}) {
        QTest::mouseClick(button(q(name)), Qt::LeftButton);
        click(q(name));
    }
    // Direct calls go past the disabled buttons, so what refuses them is the panel's own busy
    // check.
    panel->startRefresh();
    panel->startCreate();
    panel->startRestore(0);
    panel->startRename(1);
    panel->startDelete(2);
    // A dialog opened by one of those calls would show once the events run, so they are processed
    // before looking.
    processPendingEvents();
    EXPECT_FALSE(dialogOpen<HueFixedBackupChoiceDialog>());
    EXPECT_FALSE(dialogOpen<HueFixedBackupConfirmDialog>());
    EXPECT_FALSE(dialogOpen<HueFixedBackupNameDialog>());
    // The one extra read is the hanging one; a second refresh would make it two.
    EXPECT_EQ(fixed->lists(), listsBefore + 1);
    EXPECT_TRUE(fixed->posts().isEmpty());

    service->releaseHangs();
    ASSERT_TRUE(settle());
    EXPECT_FALSE(find(q("fixedBackupsProgress"))->isVisible());
    EXPECT_TRUE(button(q("fixedBackupCreate"))->isEnabled());
    // The same count after the panel is free shows that the ignored taps were not kept to run
    // later.
    EXPECT_EQ(fixed->lists(), listsBefore + 1);
}

// A restore stops the pending push; when the restore fails the push is given
// back and sends the change; a restore that arrives replaces everything.
TEST_F(FixedBackupsPanelTest, FailedRestoreGivesThePushBack)
{
    ZELVANE_REQUIRE_TEST_NETWORK();
    serve(2);
    account->preferences[kPimp.toStdString()] = "presets";
    // A first synchronization brings the device level with the account, so the change below is the
    // one thing left to push.
    ASSERT_NO_THROW(runTask(zelvaneSynchronizeNow({.refreshInventory = false})));
    showPanel();
    click(q("fixedBackupsToggle"));

    hueSetString(kHome, q("Chalet"));
    // One second is too short for the push to start, so the change is still waiting when the
    // restore begins.
    advance(1000);
    ASSERT_TRUE(account->puts().isEmpty());
    // Answers the next POST alone; the restore further down reaches the fake's own handler again.
    service->scriptOnce("POST", kFixedPath, {.status = 500, .body = "{}"});
    click(q("fixedBackupRestore0"));
    auto *confirm = shownDialog<HueFixedBackupConfirmDialog>();
    ASSERT_NE(confirm, nullptr);
    EXPECT_EQ(titleOf(confirm), q("Restaurer « Maison » ?"));
    EXPECT_TRUE(confirm->findChild<ZelvaneText *>(q("fixedBackupConfirmText"))
                    ->sourceText()
                    .endsWith(q("conservée.\n\nAucune lampe ni animation ne sera démarrée par cette restauration.")));
    clickIn(confirm, "fixedBackupConfirmOk");
    ASSERT_TRUE(settle());
    EXPECT_EQ(panel->message(), kUnavailable);
    // A failed restore is sent once and not repeated by itself.
    EXPECT_EQ(fixed->posts().size(), 1);
    EXPECT_EQ(fixed->posts()[0], HueJson({{"action", "restore"}, {"id", "7"}, {"revision", "r1"}}));
    // Three seconds are enough for the returned push to fire and bring the home name to the
    // account.
    advance(3000);
    ASSERT_EQ(account->puts().size(), 1) << "the push was given back";
    EXPECT_EQ(account->preferences[kHome.toStdString()], "Chalet");

    // A restore that arrives: the account's state here, no push of the old one.
    hueSetString(kHome, q("Grenier"));
    advance(1000);
    // The fake's handler changes nothing on a restore, so the test puts the account into its
    // restored state by hand, with a new revision, before the panel asks for it.
    account->preferences = {{kPimp.toStdString(), "backup"}};
    account->revision = "r9";
    click(q("fixedBackupRestore0"));
    confirm = shownDialog<HueFixedBackupConfirmDialog>();
    ASSERT_NE(confirm, nullptr);
    clickIn(confirm, "fixedBackupConfirmOk");
    ASSERT_TRUE(settle());
    EXPECT_EQ(panel->message(), q("Sauvegarde restaurée. Relance Zelvane pour appliquer tous les réglages."));
    // A full minute goes by so that a push of "Grenier" left over from before the restore would
    // have had time to show as a second request.
    advance(60000);
    EXPECT_EQ(account->puts().size(), 1);
    // The restored account has no home name, so the local one is removed and not just left unsent.
    EXPECT_FALSE(zelvanePrefs().contains(kHome));
    EXPECT_EQ(zelvanePrefs().getString(kPimp), q("backup"));
}

// The neon button: its light runs round once per period on the program's
// clock while it is shown, also while the button is disabled.
TEST_F(FixedBackupsPanelTest, NeonLightTurnsWhileShown)
{
    // Lives on the stack although the window is its parent: it is destroyed at the end of the
    // test, before TearDown deletes the window, and takes itself off the window's children.
    ZelvaneNeonAction neon(0xe598, q("CRÉER UNE SAUVEGARDE FIXE"), 0.47, 7400, window.get());
    window->layout()->addWidget(&neon);
    EXPECT_FALSE(neon.isEnabled()) << "without an action it is disabled";
    EXPECT_DOUBLE_EQ(neon.motion(), 0.47);
    window->show();
    processPendingEvents();
    // It still has no action here, so the light moves although the button is disabled.
    ASSERT_TRUE(neon.moving());
    // 1850 of 7400 ms is a quarter turn: 0.47 + 0.25 = 0.72.
    clock->advance(1850);
    EXPECT_NEAR(neon.motion(), 0.72, 1e-9);
    clock->advance(7400);
    EXPECT_NEAR(neon.motion(), 0.72, 1e-9) << "one period is one turn";
    neon.hide();
    EXPECT_FALSE(neon.moving());
    clock->advance(1000);
    EXPECT_NEAR(neon.motion(), 0.72, 1e-9) << "hidden, the light rests";
    neon.show();
    // Half a turn from 0.72 gives 1.22, which wraps to 0.22. The second spent hidden is not made
    // up for.
    clock->advance(3700);
    EXPECT_NEAR(neon.motion(), 0.22, 1e-9);
    int pressed = 0;
    // Giving it an action enables it, so Return and click() must each count as one press.
    neon.setOnPressed([&] { ++pressed; });
    QTest::keyClick(&neon, Qt::Key_Return);
    neon.click();
    EXPECT_TRUE(waitUntil([&] { return pressed == 2; }));
}

// Pictures: folded, unfolded, busy and with a message, in a wide column and
// in the phone frame; the restore question.
TEST_F(FixedBackupsPanelTest, Pictures)
{
    ZELVANE_REQUIRE_TEST_NETWORK();
    serve(3);
    window->setObjectName(q("shotWindow"));
    showPanel();
    // No keyboard focus ring in the pictures: the panel as the mouse sees it.
    window->setFocusPolicy(Qt::StrongFocus);
    window->setFocus();
    // Names of the widgets each picture is checked for; the open list reaches to the last card,
    // index 2, so the whole list is covered.
    const QStringList folded = {q("fixedBackupsToggle"), q("fixedBackupCreate")};
    const QStringList open = {q("fixedBackupsToggle"), q("fixedBackupsNote"), q("fixedBackupName0"), q("fixedBackupRestore2"),
                              q("fixedBackupRename2"), q("fixedBackupDelete2"), q("fixedBackupCreate"), q("fixedBackupsRefresh")};
    for (const int width : {640, 420}) {
        SCOPED_TRACE(width);
        const QString suffix = width == 420 ? q("_420") : QString();
        window->resize(width, 860);
        // The first width ends with the message shown and the panel unfolded. The second has to
        // start from the same state, so a good refresh clears the message and the toggle folds the
        // panel.
        if (!panel->message().isEmpty()) {
            click(q("fixedBackupsRefresh"));
            ASSERT_TRUE(settle());
        }
        if (panel->expanded())
            click(q("fixedBackupsToggle"));
        processPendingEvents();
        expectPicture(window.get(), folded).save(shotPath(qPrintable(q("fixed_backups_folded") + suffix + q(".png"))));

        click(q("fixedBackupsToggle"));
        processPendingEvents();
        expectPicture(window.get(), open).save(shotPath(qPrintable(q("fixed_backups_open") + suffix + q(".png"))));

        // Holding the answer back keeps the panel busy, so the progress bar is still there when
        // the picture is taken.
        service->scriptOnce("GET", kFixedPath, {.hang = true});
        click(q("fixedBackupsRefresh"));
        ASSERT_TRUE(waitUntil([&] { return service->hangingCount() == 1; }, 15000));
        processPendingEvents();
        expectPicture(window.get(), open + QStringList{q("fixedBackupsProgress")})
            .save(shotPath(qPrintable(q("fixed_backups_busy") + suffix + q(".png"))));
        service->releaseHangs();
        // The held refresh must be over before the dropped one starts, or the panel would ignore
        // the second tap.
        ASSERT_TRUE(settle());

        service->script("GET", kFixedPath, {.drop = true});
        click(q("fixedBackupsRefresh"));
        ASSERT_TRUE(settle());
        service->clearScripts();
        fixed->install();
        processPendingEvents();
        expectPicture(window.get(), open + QStringList{q("fixedBackupsMessage")})
            .save(shotPath(qPrintable(q("fixed_backups_message") + suffix + q(".png"))));
    }

    click(q("fixedBackupRestore0"));
    auto *confirm = shownDialog<HueFixedBackupConfirmDialog>();
    ASSERT_NE(confirm, nullptr);
    processPendingEvents();
    // The dialog is a window of its own, so the picture is taken of it and not of the panel's
    // window.
    expectPicture(confirm, {q("fixedBackupConfirmText"), q("fixedBackupConfirmOk")}).save(shotPath("fixed_backups_restore_dialog.png"));
    // Cancelling frees the panel; while the question is open the create button below would be
    // disabled.
    clickIn(confirm, "fixedBackupConfirmCancel");
    ASSERT_TRUE(settle());
    click(q("fixedBackupCreate"));
    // Three backups are stored, so creating opens the choice of which to replace and not the name.
    auto *choice = shownDialog<HueFixedBackupChoiceDialog>();
    ASSERT_NE(choice, nullptr);
    processPendingEvents();
    expectPicture(choice, {q("fixedBackupChoice2"), q("fixedBackupChoiceCancel")}).save(shotPath("fixed_backups_choice_dialog.png"));
    clickIn(choice, "fixedBackupChoiceCancel");
    ASSERT_TRUE(settle());
}

} // namespace
