// The notification and journal screens through the real window, by object
// name: the bell's page and the wide frame's centre, clearing with its
// confirmation, the journal's list, switch, copies and import error, and
// the support dialog against the fake service. Pictures go to
// ZELVANE_SHOTS_DIR (or test-output/) for a look by eye.
#include "diagnostics/error_journal.h"
#include "diagnostics/journal_list_model.h"
#include "diagnostics/notifications.h"
#include "diagnostics/support_upload.h"
#include "fakes/fake_service.h"
#include "fakes/test_pki.h"
#include "main/main_screen.h"
#include "main/navigator_widget.h"
#include "main/zelvane_app_widget.h"
#include "net/service_client.h"
#include "notification_screens/error_journal_screen.h"
#include "notification_screens/notifications_screen.h"
#include "notification_screens/support_journal_dialog.h"
#include "store/preferences.h"
#include "support/main_screen_window.h"
#include "support/manual_clock.h"
#include "support/picture_checks.h"
#include "support/recording_main_groups.h"
#include "support/zelvane_test.h"
#include "widgets/lamp_action_widget.h"
#include "widgets/zelvane_text_widget.h"

#include <QApplication>
#include <QClipboard>
#include <QCursor>
#include <QDialog>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QPlainTextEdit>
#include <QScrollBar>
#include <QTest>

// Opens the real window, reaches the notifications through the bell and the journal through its
// button, and compares what the widgets show with what is stored. Journal writes finish later than
// the call that causes them, so tests settle the journal before they read it. A manual clock
// drives the long press and the message timeout without real waiting. The support dialog tests add
// a fake service with scripted answers and need the test network. PrintTo stands outside the
// unnamed namespace because googletest finds it through QString's own namespace.
inline void PrintTo(const QString &text, std::ostream *os) { *os << '"' << text.toStdString() << '"'; }

namespace {

QString q(const char *text) { return QString::fromUtf8(text); }

// Turns the shared result into a task that runTask can run. Taking it by value keeps it alive in
// the coroutine while it waits.
QCoro::Task<bool> awaited(SharedResult<bool> result) { co_return co_await result; }

// Takes the time in microseconds, so tests can place entries by subtraction: t - 1000 is one
// millisecond older than t.
HueNotificationItem entryAt(int64_t micros, const char *level, const QString &message)
{
    return HueNotificationItem{message, q(level), ZelvaneDateTime{micros, true}, std::nullopt};
}

class NotificationScreensTest : public ZelvaneTest {
protected:
    void SetUp() override
    {
        ZelvaneTest::SetUp();
        // Only the address is kept here; the fixture does not own the clock.
        clock = &installManualClock();
        calls = installRecordingMainGroups();
        QCursor::setPos(-100, -100);
    }
    void TearDown() override
    {
        // The window and its deferred deletes go while the base fixture is still in place, since
        // the widgets may use what it set up.
        app.reset();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        ZelvaneTest::TearDown();
    }

    MainScreen *open(QSize size)
    {
        app = std::make_unique<ZelvaneApp>();
        return showMainScreen(*app, size, 0);
    }
    template <typename T = QWidget> T *find(const QString &name, QWidget *in = nullptr) const
    {
        // Searches the whole window when no parent is given. Hidden widgets are found too, which
        // lets tests tell a hidden button from one that does not exist.
        return (in ? in : static_cast<QWidget *>(app.get()))->findChild<T *>(name);
    }
    void click(QWidget *widget)
    {
        // A fatal assertion leaves only this helper, not the calling test, so callers still check
        // what the click was meant to open.
        ASSERT_NE(widget, nullptr);
        ASSERT_TRUE(widget->isVisible()) << widget->objectName().toStdString();
        QTest::mouseClick(widget, Qt::LeftButton);
        processPendingEvents();
    }
    // Waits for the journal's write to finish, then lets the screens react to it. Reading the
    // journal or its model sooner could give the state before the write.
    void settleJournal() { EXPECT_TRUE(runTask(awaited(hueErrorJournalWrite()))); processPendingEvents(); }
    void storeJournal(const QList<HueNotificationItem> &entries)
    {
        // Writes the encoded entries straight to the preferences, which lets a test choose times
        // and levels exactly. Tests call it before they open the journal.
        zelvanePrefs().setString(kHueErrorJournalKey, hueEncodeNotificationArray(entries));
    }
    // The notifications from the bell, wherever the frame puts them.
    NotificationsScreen *openNotifications(MainScreen *main)
    {
        click(find(q("appHeaderNotificationsButton"), main));
        // The narrow frame has no centre navigator, so there the page is on the window's own. The
        // result is null if the page on top is of another type.
        ZelvaneNavigator *navigator = main->centerNavigator() ? main->centerNavigator() : app->navigator();
        return qobject_cast<NotificationsScreen *>(navigator->currentPage());
    }
    HueErrorJournalScreen *openJournal(NotificationsScreen *notifications)
    {
        click(find(q("notificationsJournalButton"), notifications));
        // Asks for the navigator that holds the notifications page, so the same code serves the
        // narrow page and the centre pane.
        auto *journal = qobject_cast<HueErrorJournalScreen *>(ZelvaneNavigator::of(notifications)->currentPage());
        processPendingEvents();
        return journal;
    }
    QDialog *shownDialog(const QString &name) const
    {
        // A dialog is a window of its own, so it is looked for among the top-level widgets. A
        // closed dialog is no longer visible and gives nullptr, which tests use to check that it
        // went away.
        for (QWidget *widget : QApplication::topLevelWidgets())
            if (widget->objectName() == name && widget->isVisible())
                return qobject_cast<QDialog *>(widget);
        return nullptr;
    }
    QString text(const QString &name, QWidget *in) const
    {
        // Reads QLabel only, and gives an empty string when there is no such label. ZelvaneText
        // widgets are read through sourceText instead.
        if (auto *label = find<QLabel>(name, in))
            return label->text();
        return QString();
    }

    ManualClock *clock = nullptr;
    std::shared_ptr<MainGroupCalls> calls;
    std::unique_ptr<ZelvaneApp> app;
};

TEST_F(NotificationScreensTest, TheBellOpensAPageOrTheCentrePane)
{
    {
        MainScreen *main = open({420, 860});
        NotificationsScreen *screen = openNotifications(main);
        ASSERT_NE(screen, nullptr);
        EXPECT_FALSE(screen->inDesktopPane());
        EXPECT_EQ(app->navigator()->depth(), 2);
        expectShown(screen, {q("appHeader"), q("hueBottomNav"), q("notificationsTitle"), q("notificationsJournalButton")});
        // Escape pops the page.
        find(q("notificationsJournalButton"), screen)->setFocus(Qt::TabFocusReason);
        // Escape goes to whichever widget has focus, here a button inside the page, as it would
        // from a keyboard.
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
        processPendingEvents();
        EXPECT_EQ(app->navigator()->depth(), 1);
    }
    {
        // Opening again destroys the first window, so the pointers of the block above must not be
        // used from here on.
        MainScreen *main = open({1280, 720});
        NotificationsScreen *screen = openNotifications(main);
        ASSERT_NE(screen, nullptr);
        EXPECT_TRUE(screen->inDesktopPane());
        EXPECT_EQ(app->navigator()->depth(), 1) << "in the centre, not over the window";
        // The narrow page carries its own header and bottom bar. In the centre pane they must not
        // exist at all, so the check is for null and not for hidden.
        EXPECT_EQ(find(q("appHeader"), screen), nullptr);
        EXPECT_EQ(find(q("hueBottomNav"), screen), nullptr);
        // HOME is the main screen's home action: back to the centre's base.
        click(find(q("homeButton"), screen));
        EXPECT_EQ(main->centerNavigator()->depth(), 1);
    }
}

TEST_F(NotificationScreensTest, AnEmptyHistoryShowsTheQuietCardAndNoClearButton)
{
    MainScreen *main = open({420, 860});
    NotificationsScreen *screen = openNotifications(main);
    ASSERT_NE(screen, nullptr);
    EXPECT_EQ(find<ZelvaneText>(q("notificationsCount"), screen)->sourceText(), q("Aucune notification pour le moment"));
    EXPECT_TRUE(find(q("notificationsQuietCard"), screen)->isVisible());
    // The clear buttons exist but are hidden; were they absent, find would give null and this call
    // would crash.
    EXPECT_FALSE(find(q("notificationsClearTop"), screen)->isVisible());
    EXPECT_FALSE(find(q("notificationsClearBottom"), screen)->isVisible());
    EXPECT_TRUE(find(q("notificationsJournalButton"), screen)->isVisible());
}

TEST_F(NotificationScreensTest, ClearingAsksFirstThenEmptiesAtOnceAndKeepsThePresenceEvents)
{
    addHueNotification(q("Lampe allumée"));
    // Of these three notifications only this one is also kept by the journal, which is why one
    // entry is left at the end of the test.
    addHueNotification(q("PRÉSENCE : attente des lampes"));
    addHueNotification(q("Scène rappelée"));
    // The journal's write is finished before the window opens, so no late import changes what the
    // screen shows.
    settleJournal();
    MainScreen *main = open({420, 860});
    NotificationsScreen *screen = openNotifications(main);
    ASSERT_NE(screen, nullptr);
    ASSERT_EQ(screen->listed().size(), 3);
    EXPECT_EQ(find<ZelvaneText>(q("notificationsCount"), screen)->sourceText(), q("3 événement(s) enregistré(s)"));
    EXPECT_EQ(screen->findChildren<QWidget *>(q("notificationCard")).size(), 3);

    // Escape keeps everything.
    click(find(q("notificationsClearTop"), screen));
    QDialog *dialog = shownDialog(q("notificationsClearDialog"));
    ASSERT_NE(dialog, nullptr);
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
    processPendingEvents();
    EXPECT_EQ(shownDialog(q("notificationsClearDialog")), nullptr);
    EXPECT_EQ(screen->listed().size(), 3);
    // The list on screen and the stored history are checked separately, since a cancelled dialog
    // must leave both alone.
    EXPECT_EQ(readHueNotifications().size(), 3);

    // "VIDER" (the second button, after the cards) empties the list at once.
    click(find(q("notificationsClearBottom"), screen));
    dialog = shownDialog(q("notificationsClearDialog"));
    ASSERT_NE(dialog, nullptr);
    click(find(q("notificationsClearConfirm"), dialog));
    // Checked straight after the click, without settling the journal: the emptied list must not
    // wait for the journal's write. The journal itself is settled only before it is read below.
    EXPECT_TRUE(screen->listed().isEmpty());
    EXPECT_TRUE(readHueNotifications().isEmpty());
    EXPECT_TRUE(find(q("notificationsQuietCard"), screen)->isVisible());
    EXPECT_FALSE(find(q("notificationsClearTop"), screen)->isVisible());
    settleJournal();
    const QList<HueNotificationItem> journal = readHueErrorJournal();
    ASSERT_EQ(journal.size(), 1);
    EXPECT_EQ(journal[0].message, q("PRÉSENCE : attente des lampes"));
}

TEST_F(NotificationScreensTest, AnErrorPostedWhileOpenGoesToTheJournalOnly)
{
    addHueNotification(q("Lampe allumée"));
    MainScreen *main = open({1280, 720});
    NotificationsScreen *screen = openNotifications(main);
    ASSERT_NE(screen, nullptr);
    // The level decides where a message goes. As an error it reaches the journal but not the
    // history, so the list stays at one entry and the count line still says 1.
    addHueNotification(q("Bridge injoignable"), {.level = q("error")});
    settleJournal();
    EXPECT_EQ(screen->listed().size(), 1);
    EXPECT_EQ(find<ZelvaneText>(q("notificationsCount"), screen)->sourceText(), q("1 événement(s) enregistré(s)"));

    // The journal, once open, lists the error; one posted while it is open
    // shows after its write.
    HueErrorJournalScreen *journal = openJournal(screen);
    ASSERT_NE(journal, nullptr);
    settleJournal();
    ASSERT_EQ(journal->model()->rowCount(), 1);
    // Moves time on so that the second entry is newer than the first and must be listed before it.
    clock->advance(1000);
    addHueNotification(q("Délai dépassé"), {.level = q("warning")});
    settleJournal();
    ASSERT_EQ(journal->model()->rowCount(), 2);
    EXPECT_EQ(journal->model()->entries()[0].message, q("Délai dépassé"));
    // The notifications page is still alive beneath the journal, and the warning has not reached
    // its list either.
    EXPECT_EQ(screen->listed().size(), 1);
}

TEST_F(NotificationScreensTest, ALongPressOnTheTitleOpensTheJournal)
{
    MainScreen *main = open({420, 860});
    NotificationsScreen *screen = openNotifications(main);
    ASSERT_NE(screen, nullptr);
    QWidget *title = find(q("notificationsTitle"), screen);
    ASSERT_NE(title, nullptr);
    QTest::mousePress(title, Qt::LeftButton);
    // One step short of the limit: at 499 the journal must stay closed, and the single step below
    // makes 500 and opens it while the button is still down.
    clock->advance(499);
    processPendingEvents();
    EXPECT_EQ(app->navigator()->currentPage(), screen);
    clock->advance(1);
    processPendingEvents();
    EXPECT_NE(qobject_cast<HueErrorJournalScreen *>(app->navigator()->currentPage()), nullptr);
    // Ends the first press, so that the short press below starts from a released button.
    QTest::mouseRelease(title, Qt::LeftButton);

    // A short press opens nothing.
    app->navigator()->pop();
    processPendingEvents();
    QTest::mousePress(title, Qt::LeftButton);
    clock->advance(300);
    QTest::mouseRelease(title, Qt::LeftButton);
    // The release came at 300. Running well past 500 afterwards shows that it stopped the timer
    // and did not merely come before it.
    clock->advance(1000);
    processPendingEvents();
    EXPECT_EQ(app->navigator()->currentPage(), screen);
}

TEST_F(NotificationScreensTest, ThePresenceSwitchAndTheCountLine)
{
    const int64_t t = clock->nowMicros();
    // Entries are stored newest first, each 1000 microseconds older than the one before, with the
    // presence event in the middle.
    storeJournal({entryAt(t, "error", q("Erreur A")), entryAt(t - 1000, "info", q("PRÉSENCE détectée")),
                  entryAt(t - 2000, "warning", q("Avertissement B"))});
    MainScreen *main = open({420, 860});
    HueErrorJournalScreen *journal = openJournal(openNotifications(main));
    ASSERT_NE(journal, nullptr);
    // The first number counts the rows shown, the second the entries kept.
    EXPECT_EQ(text(q("errorJournalCount"), journal), q("3 événement(s) affiché(s) · 3 conservé(s)"));
    click(find(q("errorJournalPresence"), journal));
    EXPECT_FALSE(journal->showPresence());
    // The switch filters the view and deletes nothing: 2 of the 3 entries are shown and 3 are
    // still kept.
    EXPECT_EQ(text(q("errorJournalCount"), journal), q("2 événement(s) affiché(s) · 3 conservé(s)"));
    ASSERT_EQ(journal->model()->rowCount(), 2);
    // With the presence event filtered out, the warning moves up from row 2 to row 1.
    EXPECT_EQ(journal->model()->entries()[1].message, q("Avertissement B"));
    // Return on the focused switch turns it back on.
    find(q("errorJournalPresence"), journal)->setFocus(Qt::TabFocusReason);
    QTest::keyClick(find(q("errorJournalPresence"), journal), Qt::Key_Return);
    processPendingEvents();
    EXPECT_EQ(journal->model()->rowCount(), 3);
}

TEST_F(NotificationScreensTest, AnEmptyJournalDisablesBothButtons)
{
    MainScreen *main = open({420, 860});
    HueErrorJournalScreen *journal = openJournal(openNotifications(main));
    ASSERT_NE(journal, nullptr);
    // With no entries there is nothing to copy or to send, so both buttons are off and the empty
    // text takes the list's place.
    EXPECT_FALSE(find(q("errorJournalCopy"), journal)->isEnabled());
    EXPECT_FALSE(find(q("errorJournalSupport"), journal)->isEnabled());
    EXPECT_TRUE(find(q("errorJournalEmpty"), journal)->isVisible());
    EXPECT_EQ(text(q("errorJournalCount"), journal), q("0 événement(s) affiché(s) · 0 conservé(s)"));
}

TEST_F(NotificationScreensTest, AJournalThatCannotBeWrittenShowsTheImportError)
{
    // Gives the journal one stored entry, which keeps the copy button enabled later while the
    // import fails.
    addHueNotification(q("PRÉSENCE : lampe confirmée"));
    settleJournal();
    MainScreen *main = open({420, 860});
    NotificationsScreen *screen = openNotifications(main);
    ASSERT_NE(screen, nullptr);
    // No journal write may still be on its way when the store's file is replaced below.
    settleJournal();
    // A presence event in the history that the journal does not hold yet
    // (as an account sync writes it), and a store that can no longer save:
    // its file's place is taken by a folder.
    const int64_t t = clock->nowMicros() + 1000000;
    // Written straight to the history, one second ahead of the clock, so opening the journal finds
    // an entry that it has yet to import.
    zelvanePrefs().setString(kHueNotificationsKey,
                             hueEncodeNotificationArray({HueNotificationItem{q("PRÉSENCE : nouvelle attente"), q("info"),
                                                                             ZelvaneDateTime{t, false}, std::nullopt}}));
    // The file has to go first, since a folder cannot be made at a path that a file still
    // occupies.
    ASSERT_TRUE(QFile::remove(prefsPath()));
    ASSERT_TRUE(QDir().mkdir(prefsPath()));
    HueErrorJournalScreen *journal = openJournal(screen);
    ASSERT_NE(journal, nullptr);
    // The import runs in the background, so its failure is waited for, up to five seconds.
    ASSERT_TRUE(waitUntil([&] { return journal->importError().has_value(); }, 5000));
    QLabel *error = find<QLabel>(q("errorJournalImportError"), journal);
    ASSERT_NE(error, nullptr);
    EXPECT_TRUE(error->isVisible());
    EXPECT_EQ(error->text(), q("Enregistrement du journal indisponible. Réessaie après avoir libéré de l’espace."));
    EXPECT_EQ(error->palette().color(QPalette::WindowText), QColor::fromRgba(0xFFFF9800));
    // Copying still works on what is stored.
    EXPECT_TRUE(find(q("errorJournalCopy"), journal)->isEnabled());
    // rmdir removes only an empty folder, so this also shows that nothing was written inside it.
    ASSERT_TRUE(QDir().rmdir(prefsPath()));
    // Once the store saves again, the next import clears the error.
    hueNotificationsRevision().increment();
    ASSERT_TRUE(waitUntil([&] { return !journal->importError().has_value(); }, 5000));
    // The same label is hidden again, not removed, so the pointer found above is still good.
    EXPECT_FALSE(error->isVisible());
}

TEST_F(NotificationScreensTest, CopyingPutsTheWholeJournalOnTheClipboard)
{
    const int64_t t = clock->nowMicros();
    QList<HueNotificationItem> entries;
    // Entries are one second apart, newest first. Even numbers are errors and odd ones warnings,
    // so the last, 999, is a warning; number 7 has two lines.
    for (int i = 0; i < 1000; ++i)
        entries.append(entryAt(t - i * 1000000LL, i % 2 ? "warning" : "error",
                               i == 7 ? q("Première ligne\nseconde ligne") : q("Événement %1").arg(i)));
    storeJournal(entries);
    MainScreen *main = open({1280, 720});
    HueErrorJournalScreen *journal = openJournal(openNotifications(main));
    ASSERT_NE(journal, nullptr);
    QApplication::clipboard()->clear();
    click(find(q("errorJournalCopy"), journal));
    const QString copied = QApplication::clipboard()->text();
    EXPECT_TRUE(copied.startsWith(q("Zelvane 1.0 (V219) — JOURNAL ERREURS\nAppareil : windows\n1000 événement(s)")));
    // The text does not end in a line break. A thousand entries have 999 breaks between them and
    // entry 7 adds one, which leaves 4 for the heading.
    EXPECT_EQ(copied.count(QLatin1Char('\n')), 4 + 1000); // the heading, one line each, one message of two lines
    EXPECT_TRUE(copied.contains(q("] Événement 0\n")));
    EXPECT_TRUE(copied.endsWith(q("[WARNING] Événement 999")));
    EXPECT_EQ(journal->shownMessage(), q("Journal copié. Tu peux le coller dans notre chat."));
    // The message goes away by the clock, after at most 4000.
    clock->advance(4000);
    processPendingEvents();
    EXPECT_EQ(journal->shownMessage(), QString());

    // Ctrl+C copies the selected entries only, in list order.
    HueJournalListView *list = journal->list();
    list->setFocus(Qt::TabFocusReason);
    // Row 2 is selected before row 0, so copying in the order of selection would give the wrong
    // first line. Both numbers are even, hence two errors.
    list->selectionModel()->select(journal->model()->index(2), QItemSelectionModel::Select);
    list->selectionModel()->select(journal->model()->index(0), QItemSelectionModel::Select);
    QTest::keyClick(list, Qt::Key_C, Qt::ControlModifier);
    const QStringList lines = QApplication::clipboard()->text().split(QLatin1Char('\n'));
    ASSERT_EQ(lines.size(), 2);
    EXPECT_TRUE(lines[0].endsWith(q(" [ERROR] Événement 0")));
    EXPECT_TRUE(lines[1].endsWith(q(" [ERROR] Événement 2")));
}

TEST_F(NotificationScreensTest, ANewEntryKeepsTheScrolledPositionAndShowsAtTheTop)
{
    // Starts 10,000 seconds before the clock, so whatever is posted during the test is newer than
    // all 200 stored entries and belongs at the top.
    const int64_t t = clock->nowMicros() - 10000000000LL;
    QList<HueNotificationItem> entries;
    for (int i = 0; i < 200; ++i)
        entries.append(entryAt(t - i * 1000000LL, "error", q("Événement %1").arg(i)));
    storeJournal(entries);
    MainScreen *main = open({420, 860});
    HueErrorJournalScreen *journal = openJournal(openNotifications(main));
    ASSERT_NE(journal, nullptr);
    HueJournalListView *list = journal->list();
    list->scrollTo(journal->model()->index(50), QAbstractItemView::PositionAtTop);
    processPendingEvents();
    // A point just inside the top left corner of the view gives the row drawn there, whichever it
    // is.
    const QModelIndex before = list->indexAt(QPoint(4, 1));
    ASSERT_TRUE(before.isValid());
    // The text and the offset are copied now because the index names a row number: once an entry
    // is inserted above, the same message sits one row further down.
    const QString topMessage = before.data().toString();
    const int topY = list->visualRect(before).top();

    addHueNotification(q("Nouvelle erreur"), {.level = q("error")});
    settleJournal();
    ASSERT_EQ(journal->model()->rowCount(), 201);
    const QModelIndex after = list->indexAt(QPoint(4, 1));
    EXPECT_EQ(after.data().toString(), topMessage);
    // The row must be at the same pixel, not merely still in view, or the text would jump under
    // the reader.
    EXPECT_EQ(list->visualRect(after).top(), topY);

    // At the top, a new entry comes into view.
    list->verticalScrollBar()->setValue(0);
    // A later time than the entry just added, so the next one sorts above it.
    clock->advance(1000);
    addHueNotification(q("Encore une erreur"), {.level = q("error")});
    settleJournal();
    EXPECT_EQ(list->indexAt(QPoint(4, 1)).data().toString(), q("Encore une erreur"));
}

// Adds the fake service and one stored error to the fixture. Outside the test network service
// stays null, so each test that uses this class first calls ZELVANE_REQUIRE_TEST_NETWORK.
class SupportDialogTest : public NotificationScreensTest {
protected:
    void SetUp() override
    {
        NotificationScreensTest::SetUp();
        if (!inTestNetwork())
            return;
        service = std::make_unique<FakeService>();
        service->useAsProgramService();
        storeJournal({entryAt(clock->nowMicros(), "error", q("Bridge refusé"))});
    }
    // Goes the user's way, from the bell to the journal to its support button. The journal is kept
    // in the fixture because results are shown there; the result is null if either screen did not
    // open.
    HueSupportJournalDialog *openDialog(MainScreen *main)
    {
        journal = openJournal(openNotifications(main));
        if (!journal)
            return nullptr;
        click(find(q("errorJournalSupport"), journal));
        return qobject_cast<HueSupportJournalDialog *>(shownDialog(q("supportJournalDialog")));
    }
    // Destroyed with the fixture, after TearDown has closed the window, so the service outlasts
    // the screens that talk to it.
    std::unique_ptr<FakeService> service;
    // Belongs to the window and is set by openDialog; it is valid only while that window exists.
    HueErrorJournalScreen *journal = nullptr;
};

TEST_F(SupportDialogTest, SendingHoldsTheDialogThenShowsTheReference)
{
    ZELVANE_REQUIRE_TEST_NETWORK();
    // The answer is held back until releaseHangs, which keeps the dialog in its sending state for
    // as long as the checks need.
    service->script("POST", kHueSupportJournalPath,
                    {.status = 201, .body = R"({"saved":true,"reference":"ZV-0123456789ABCDEF"})", .hang = true});
    HueSupportJournalDialog *dialog = openDialog(open({1280, 720}));
    ASSERT_NE(dialog, nullptr);
    // The spaces around the remark are there to be trimmed; the request body is checked for that
    // below.
    QTest::keyClicks(dialog->remarkField(), q("  La lampe clignote  "));
    auto *send = find<ZelvaneStyledButton>(q("supportJournalSend"), dialog);
    click(send);
    EXPECT_TRUE(dialog->sending());
    EXPECT_EQ(send->label(), q("ENVOI…"));
    // While a report is on its way it can be neither changed nor sent a second time, and the
    // dialog cannot be cancelled.
    for (const char *name : {"supportJournalCancel", "supportJournalCopy", "supportJournalSend", "supportJournalRemark"})
        EXPECT_FALSE(find(q(name), dialog)->isEnabled()) << name;
    // Escape does not close it while it sends.
    QTest::keyClick(dialog, Qt::Key_Escape);
    processPendingEvents();
    ASSERT_TRUE(dialog->isVisible());

    // The request must have reached the service before the held answer is released.
    ASSERT_TRUE(waitUntil([&] { return service->log().size() == 1; }, 15000));
    // The quote right after the last word closes the JSON string, so the trailing spaces are gone
    // and nothing follows the remark.
    EXPECT_TRUE(service->log().first().bodyText().contains(q("Remarque : La lampe clignote\"")));
    service->releaseHangs();
    // The dialog may be deleted when it closes. The guarded pointer turns null then, so a deleted
    // dialog and a hidden one both end the wait.
    QPointer<QDialog> watched(dialog);
    ASSERT_TRUE(waitUntil([&] { return !watched || !watched->isVisible(); }, 15000));
    EXPECT_EQ(journal->shownMessage(), q("Rapport reçu par le support · ZV-0123456789ABCDEF"));
}

TEST_F(SupportDialogTest, EveryFailureShowsOneTextAndKeepsTheJournal)
{
    ZELVANE_REQUIRE_TEST_NETWORK();
    // Taken before any attempt and compared after each one, so a failure that changes the stored
    // journal shows.
    const QString storedBefore = zelvanePrefs().getString(kHueErrorJournalKey).value_or(QString());
    HueSupportJournalDialog *dialog = openDialog(open({420, 860}));
    ASSERT_NE(dialog, nullptr);
    // Each row breaks one thing. The first has a good body but status 200 where 201 is expected,
    // the second a good status with a body that is not JSON, and the third a good answer from a
    // service whose certificate is not accepted.
    const struct {
        const char *why;
        FakeResponse answer;
        bool otherCa;
    } cases[] = {
        {"200", {.status = 200, .body = R"({"saved":true,"reference":"ZV-0123456789ABCDEF"})"}, false},
        {"not JSON", {.status = 201, .body = "ok"}, false},
        {"another CA", {.status = 201, .body = R"({"saved":true,"reference":"ZV-0123456789ABCDEF"})"}, true},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.why);
        // Drops the previous row's script, so each case meets only its own answer.
        service->clearScripts();
        service->script("POST", kHueSupportJournalPath, c.answer);
        // Only an unrelated self-signed certificate is trusted from here on. The loop does not set
        // the roots back, so this case has to stay last.
        if (c.otherCa)
            zelvaneSetServiceTrustedRoots({TestPki::instance().selfSigned(q("Autre")).certificate});
        click(find(q("supportJournalSend"), dialog));
        ASSERT_TRUE(waitUntil([&] { return !dialog->sending(); }, 15000));
        processPendingEvents();
        EXPECT_TRUE(dialog->isVisible());
        // A fatal check, because the next line reads the value and an empty optional must not be
        // read.
        ASSERT_TRUE(dialog->error().has_value());
        EXPECT_EQ(*dialog->error(), q("Réception non confirmée. Ton journal est conservé. Tu peux réessayer ou copier le "
                                      "rapport pour nous le transmettre."));
        EXPECT_TRUE(find(q("supportJournalError"), dialog)->isVisible());
        EXPECT_TRUE(find(q("supportJournalSend"), dialog)->isEnabled());
        EXPECT_EQ(zelvanePrefs().getString(kHueErrorJournalKey).value_or(QString()), storedBefore);
    }
}

TEST_F(SupportDialogTest, CopyAndTheRemarkLimit)
{
    ZELVANE_REQUIRE_TEST_NETWORK();
    HueSupportJournalDialog *dialog = openDialog(open({420, 860}));
    ASSERT_NE(dialog, nullptr);
    // 1499 letters and 3 more make 1502, two over the limit. The field keeps the first 1500, so
    // the text ends in "b".
    dialog->remarkField()->setPlainText(QString(1499, QLatin1Char('a')) + q("bcd"));
    EXPECT_EQ(dialog->remarkField()->toPlainText().size(), kHueSupportRemarkLimit);
    EXPECT_EQ(find<QLabel>(q("supportJournalCounter"), dialog)->text(), q("1500/1500"));
    dialog->remarkField()->setPlainText(q("  écris-moi à a.b@exemple.fr "));
    click(find(q("supportJournalCopy"), dialog));
    // The report ends with the remark, trimmed and with the mail address replaced by the mask.
    EXPECT_TRUE(QApplication::clipboard()->text().endsWith(q("\n\nRemarque : écris-moi à [compte masqué]")));
    EXPECT_EQ(journal->shownMessage(), q("Rapport copié."));
    // Copying leaves the dialog open, while its message appears on the journal screen behind it.
    EXPECT_TRUE(dialog->isVisible());
    click(find(q("supportJournalCancel"), dialog));
    EXPECT_FALSE(dialog->isVisible());
}

// The Tab chains: every control once, in reading order.
TEST_F(NotificationScreensTest, TabChains)
{
    addHueNotification(q("Lampe allumée"));
    storeJournal({entryAt(clock->nowMicros(), "error", q("Erreur"))});
    MainScreen *main = open({1280, 720});
    NotificationsScreen *screen = openNotifications(main);
    ASSERT_NE(screen, nullptr);
    // Returns the names of the widgets that had focus, beginning with the first one itself, then
    // presses Tab after each. It stops after the given number of steps and does not check where
    // the chain goes next.
    const auto chain = [](QWidget *first, int steps) {
        QStringList names;
        QWidget *widget = first;
        widget->setFocus(Qt::TabFocusReason);
        for (int i = 0; i < steps; ++i) {
            names << QApplication::focusWidget()->objectName();
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        }
        return names;
    };
    // The notification cards lie between the two clear buttons but are not stops, so Tab goes from
    // one button straight to the other.
    EXPECT_EQ(chain(find(q("notificationsJournalButton"), screen), 5),
              (QStringList{q("notificationsJournalButton"), q("notificationsClearTop"), q("notificationsClearBottom"),
                           q("retourButton"), q("homeButton")}));

    HueErrorJournalScreen *journal = openJournal(screen);
    ASSERT_NE(journal, nullptr);
    // The list is a single stop, however many entries it holds.
    EXPECT_EQ(chain(find(q("errorJournalBack"), journal), 5),
              (QStringList{q("errorJournalBack"), q("errorJournalCopy"), q("errorJournalPresence"), q("journalList"),
                           q("errorJournalSupport")}));
}

TEST_F(SupportDialogTest, TheDialogsTabChain)
{
    ZELVANE_REQUIRE_TEST_NETWORK();
    HueSupportJournalDialog *dialog = openDialog(open({1280, 720}));
    ASSERT_NE(dialog, nullptr);
    QStringList names;
    find(q("supportJournalExport"), dialog)->setFocus(Qt::TabFocusReason);
    // Tab must move on from the remark field, not be typed into it as a character, or the chain
    // would stay there.
    for (int i = 0; i < 5; ++i) {
        names << QApplication::focusWidget()->objectName();
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    }
    EXPECT_EQ(names, (QStringList{q("supportJournalExport"), q("supportJournalRemark"), q("supportJournalCancel"),
                                  q("supportJournalCopy"), q("supportJournalSend")}));
}

// Pictures at the usual sizes, for a look by eye.
TEST_F(NotificationScreensTest, Pictures)
{
    const QString outputDir = qEnvironmentVariableIsSet("ZELVANE_SHOTS_DIR")
        ? qEnvironmentVariable("ZELVANE_SHOTS_DIR")
        : QDir::current().filePath(QStringLiteral("test-output"));
    ASSERT_TRUE(QDir().mkpath(outputDir));
    addHueNotification(q("Salon : allumage confirmé"), {.level = q("success")});
    addHueNotification(q("PRÉSENCE : attente des lampes du salon"));
    addHueNotification(q("Synchronisation du compte terminée"));
    const int64_t t = clock->nowMicros();
    storeJournal({entryAt(t, "error", q("Bridge Hue inaccessible: délai dépassé pour http://192.168.1.20/api/config")),
                  entryAt(t - 4000000, "warning", q("Relais : réponse lente\nDeuxième tentative dans 5 s")),
                  entryAt(t - 9000000, "info", q("PRÉSENCE : lampe confirmée"))});
    // The name goes into the file names, as in journal_420x860.png, and into the trace of a failed
    // check.
    const struct {
        const char *name;
        QSize size;
    } sizes[] = {{"1280x720", {1280, 720}}, {"1459x900", {1459, 900}}, {"420x860", {420, 860}}};
    for (const auto &s : sizes) {
        SCOPED_TRACE(s.name);
        MainScreen *main = open(s.size);
        NotificationsScreen *screen = openNotifications(main);
        ASSERT_NE(screen, nullptr);
        processPendingEvents();
        expectPicture(app.get(), {q("notificationsTitle"), q("notificationsJournalButton")})
            .save(QDir(outputDir).filePath(q("notifications_%1.png").arg(q(s.name))));
        HueErrorJournalScreen *journal = openJournal(screen);
        ASSERT_NE(journal, nullptr);
        // Lets the journal's pending write finish and be drawn, so the picture shows its final
        // entries.
        settleJournal();
        // The list's own paint is checked by the other tests; here what frames it.
        EXPECT_TRUE(journal->list()->isVisible());
        expectPicture(app.get(), {q("errorJournalHeading"), q("errorJournalCopy"), q("errorJournalSupport")})
            .save(QDir(outputDir).filePath(q("journal_%1.png").arg(q(s.name))));
        click(find(q("errorJournalSupport"), journal));
        QDialog *dialog = shownDialog(q("supportJournalDialog"));
        ASSERT_NE(dialog, nullptr);
        processPendingEvents();
        // The dialog is a window of its own and would not appear in a picture of the application
        // window, so it is grabbed by itself.
        EXPECT_TRUE(dialog->grab().save(QDir(outputDir).filePath(q("support_dialog_%1.png").arg(q(s.name)))));
        // Closed before the next size opens a new window and destroys this one.
        dialog->reject();
        processPendingEvents();
    }
}

} // namespace
