// Renaming a disco favourite through its dialog over the program's window,
// by object name: the present name focused, spaces only or ANNULER change
// nothing, OK and Enter rename and save (which schedules the account sync),
// pictures at the usual sizes; and a favourite recorded, renamed and applied
// comes back after a restart with the same stored text.
#include "disco/disco_favorite_dialog.h"
#include "disco/disco_operations.h"
#include "main/main_screen.h"
#include "main/zelvane_app_widget.h"
#include "main_state/main_screen_state.h"
#include "store/preferences.h"
#include "sync/sync_schedule.h"
#include "support/main_screen_window.h"
#include "support/disco_fixture.h"
#include "support/manual_clock.h"
#include "support/record_printers.h"
#include "support/picture_checks.h"
#include "support/zelvane_test.h"

#include <QAbstractButton>
#include <QApplication>
#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QSignalSpy>
#include <QTest>

namespace {

// Decodes the literals as UTF-8, so accented names such as "Soirée" compare equal to the QString
// texts of the widgets and of the stored favourites.
QString q(const char *text) { return QString::fromUtf8(text); }

const QString kKey = q("zelvane_disco_favorites_v1");

class DiscoFavoriteDialogTest : public ZelvaneTest {
protected:
    void SetUp() override
    {
        ZelvaneTest::SetUp();
        startProgram();
    }
    void TearDown() override
    {
        // The window is destroyed before the base class tears down, so nothing in it outlives what
        // ZelvaneTest::SetUp prepared.
        app.reset();
        ZelvaneTest::TearDown();
    }
    // Shared by SetUp and restartProgram, so the first start and the second get the same clock and
    // link. No window is opened here; each test calls open() itself, after this.
    void startProgram()
    {
        installManualClock();
        installDiscoQuietLink();
    }
    // The program started again on the same preference file.
    void restartProgram()
    {
        app.reset();
        // The flush comes before Program::reset, so the second start reads a file that already
        // holds the values saved by the first. The window is gone by then and can add no later
        // write.
        ASSERT_TRUE(zelvanePrefs().flushNow());
        Program::reset();
        ZelvaneTest::SetUp();
        startProgram();
    }
    void open(QSize size)
    {
        // `main` belongs to the window opened last. After restartProgram it still holds its old
        // value, so ops() and model() must not be used again before the next open().
        app = std::make_unique<ZelvaneApp>();
        main = showMainScreen(*app, size, main_pages::home);
    }
    MainScreenDiscoOperations &ops() { return zelvaneDiscoOperations(main->state()); }
    DiscoModel &model() { return ops().model; }

    // Starts the rename of `favorite` and returns its dialog.
    QDialog *startRename(const DiscoFavoritePtr &favorite)
    {
        renamed = false;
        // The lambda is a coroutine, so it captures nothing: captures would die with the temporary
        // lambda at the end of this statement, while parameters live in the coroutine's own frame.
        // `favorite` is passed by value to keep the shared pointer alive across the wait, and
        // `done` refers to the fixture's member, which outlasts the rename.
        [](MainScreenDiscoOperations &ops, DiscoFavoritePtr favorite, bool &done) -> QCoro::Task<> {
            co_await ops.renameDiscoFavorite(favorite);
            done = true;
        }(ops(), favorite, renamed);
        QDialog *dialog = nullptr;
        // The assignment is also the condition: the wait ends when findChild first returns
        // something. If the dialog never comes, the expectation fails and null is returned, which
        // answer() checks before it touches the dialog.
        EXPECT_TRUE(waitUntil([&] { return (dialog = app->window()->findChild<QDialog *>(q("discoFavoriteRenameDialog"))); }));
        return dialog;
    }
    // Types `text` and leaves the dialog with the button `button`.
    void answer(QDialog *dialog, const QString &text, const char *button)
    {
        ASSERT_TRUE(dialog);
        dialog->findChild<QLineEdit *>(q("discoFavoriteRenameField"))->setText(text);
        dialog->findChild<QAbstractButton *>(q(button))->click();
        // The click only closes the dialog; the rename is finished when the coroutine sets
        // `renamed`. startRename clears that flag, so every answer() needs its own startRename
        // before it, otherwise this wait would end at once on the earlier result.
        ASSERT_TRUE(waitUntil([&] { return renamed; }));
    }

    std::unique_ptr<ZelvaneApp> app;
    MainScreen *main = nullptr;
    bool renamed = false;
};

TEST_F(DiscoFavoriteDialogTest, RenamingGoesThroughTheDialog)
{
    open({1280, 720});
    ops().recordCurrentDiscoFavorite();
    ops().recordCurrentDiscoFavorite();
    const DiscoFavoritePtr first = model().discoFavorites.first();
    const QString storedBefore = *zelvanePrefs().getString(kKey);
    // Both baselines are read after the two recordings, so later differences come from the renames
    // alone.
    const int syncs = zelvaneSyncSchedule().requests;

    QDialog *dialog = startRename(first);
    ASSERT_TRUE(dialog);
    EXPECT_EQ(dialog->parentWidget(), app->window()) << "over the window, not a page";
    EXPECT_EQ(dialog->findChild<QLabel *>(q("lampDialogTitle"))->text(), q("Renommer le favori"));
    EXPECT_EQ(dialog->findChild<QLabel *>(q("discoFavoriteRenameLabel"))->text(), q("Nom du favori"));
    auto *field = dialog->findChild<QLineEdit *>(q("discoFavoriteRenameField"));
    EXPECT_EQ(field->text(), q("MY FAVORITE MODE 1"));
    EXPECT_EQ(dialog->focusWidget(), field);
    EXPECT_EQ(dialog->findChild<QAbstractButton *>(q("discoFavoriteRenameCancel"))->text(), q("ANNULER"));
    EXPECT_EQ(dialog->findChild<QAbstractButton *>(q("discoFavoriteRenameConfirm"))->text(), q("OK"));
    // This long text serves the picture only. It is never confirmed, because the next answer()
    // replaces it with spaces.
    field->setText(q("Soirée « disco » avec un nom bien plus long que la boîte"));
    const QImage wide = expectPicture(dialog, {q("discoFavoriteRenameField"), q("discoFavoriteRenameConfirm")});
    EXPECT_TRUE(wide.save(QDir(zelvanePictureDir()).filePath(q("disco_favorite_rename_1280x720.png"))));

    // Spaces only, ANNULER and Escape change nothing.
    answer(dialog, q("    "), "discoFavoriteRenameConfirm");
    answer(startRename(first), q("Autre"), "discoFavoriteRenameCancel");
    dialog = startRename(first);
    QTest::keyClick(dialog, Qt::Key_Escape);
    ASSERT_TRUE(waitUntil([&] { return renamed; }));
    EXPECT_EQ(first->name, q("MY FAVORITE MODE 1"));
    EXPECT_EQ(zelvanePrefs().getString(kKey), storedBefore);
    // An unchanged name must not even cause a save of identical text, since that would show up
    // here as one more request.
    EXPECT_EQ(zelvaneSyncSchedule().requests, syncs);

    // OK renames with the text trimmed and saves.
    QSignalSpy changes(&model(), &MainScreenPart::changed);
    answer(startRename(first), q("  Soirée  "), "discoFavoriteRenameConfirm");
    EXPECT_EQ(first->name, q("Soirée"));
    EXPECT_FALSE(changes.isEmpty());
    EXPECT_EQ(zelvanePrefs().getString(kKey), discoFavoritesToText(model().discoFavorites));
    // The recording was made at the default tempo, and the pattern shows how it is stored: the
    // name comes first and the whole number 120 is written as 120.0.
    EXPECT_TRUE(zelvanePrefs().getString(kKey)->contains(q(R"({"name":"Soirée","bpm":120.0,)")));
    EXPECT_EQ(zelvaneSyncSchedule().requests, syncs + 1);

    // Enter in the field does what OK does; two favourites may share a name.
    app->resize(420, 860);
    // The narrow layout is settled before the dialog opens, so the dialog is sized for a window
    // 420 wide.
    processPendingEvents();
    dialog = startRename(model().discoFavorites.last());
    field = dialog->findChild<QLineEdit *>(q("discoFavoriteRenameField"));
    field->setText(q("Soirée"));
    const QImage narrow = expectPicture(dialog, {q("discoFavoriteRenameField"), q("discoFavoriteRenameConfirm")});
    EXPECT_TRUE(narrow.save(QDir(zelvanePictureDir()).filePath(q("disco_favorite_rename_420x860.png"))));
    EXPECT_LE(dialog->width(), 420);
    QTest::keyClick(field, Qt::Key_Return);
    ASSERT_TRUE(waitUntil([&] { return renamed; }));
    EXPECT_EQ(model().discoFavorites.last()->name, q("Soirée"));
    // One request per confirmed rename: the first "Soirée" made it syncs + 1, and this one makes
    // it syncs + 2.
    EXPECT_EQ(zelvaneSyncSchedule().requests, syncs + 2);
}

TEST_F(DiscoFavoriteDialogTest, AFavouriteRecordedRenamedAndAppliedSurvivesARestart)
{
    open({1280, 720});
    model().discoBpm = 140;
    model().discoFlashes = 2;
    main->state().effects.discoMode = q("fire");
    ops().recordCurrentDiscoFavorite();
    answer(startRename(model().discoFavorites.first()), q("Feu de camp"), "discoFavoriteRenameConfirm");
    // The second favourite differs in tempo and mode, so applying the first has a visible effect:
    // the tempo goes from 90 back to 140.
    model().discoBpm = 90;
    main->state().effects.discoMode = q("chill");
    ops().recordCurrentDiscoFavorite();
    ops().applyDiscoFavorite(model().discoFavorites.first());
    EXPECT_EQ(model().discoBpm, 140);
    // Read after the apply, so the text compared after the restart includes whatever applying a
    // favourite stored.
    const QString stored = *zelvanePrefs().getString(kKey);

    restartProgram();
    open({1280, 720});
    EXPECT_EQ(zelvanePrefs().getString(kKey), stored);
    ASSERT_EQ(model().discoFavorites.size(), 2);
    // This compares pointers: the active favourite must be the very object held in the loaded
    // list, not an equal copy of it.
    EXPECT_EQ(model().discoActiveFavorite, model().discoFavorites.first());
    EXPECT_EQ(model().discoFavorites.first()->name, q("Feu de camp"));
    // Loading and writing out again must lose nothing, so the comparison is on the text and not
    // field by field.
    EXPECT_EQ(discoFavoritesToText(model().discoFavorites), stored);
    ops().applyDiscoFavorite(model().discoFavorites.first());
    EXPECT_EQ(model().discoBpm, 140);
    EXPECT_EQ(model().discoFlashes, 2);
    EXPECT_EQ(main->state().effects.discoMode, q("fire"));
    ops().saveDiscoFavoritesToStorage();
    EXPECT_EQ(zelvanePrefs().getString(kKey), stored) << "written back byte for byte";
}

} // namespace
