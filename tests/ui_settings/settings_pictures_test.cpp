// Pictures of the colour-theme panel, the settings and the about screen at
// 1280×720, 1459×900 and in the narrow frame: the parts each frame must show
// are there, no text is cut, the picture is not blank. Kept for a look by eye
// in test-output/ (or the folder named by ZELVANE_SHOTS_DIR).
#include "main/main_screen.h"
#include "main/navigator_widget.h"
#include "main/pimp_zelvane_panel.h"
#include "main/zelvane_app_widget.h"
#include "main_state/main_screen_state.h"
#include "pimp/pimp_colors.h"
#include "pimp/pimp_operations.h"
#include "support/main_screen_window.h"
#include "support/manual_clock.h"
#include "support/picture_checks.h"
#include "support/zelvane_test.h"

#include <QAbstractButton>
#include <QApplication>
#include <QDialog>
#include "base/async.h"
#include <QCursor>
#include <QDir>
#include <QTest>

namespace {

// Decodes the literals as UTF-8, so accented names reach Qt whole.
QString q(const char *text) { return QString::fromUtf8(text); }

// Each test builds and frees its own window for every size inside its loop; the fixture only steps
// in when a failed ASSERT leaves the loop early.
class SettingsPicturesTest : public ZelvaneTest {
protected:
    void SetUp() override
    {
        ZelvaneTest::SetUp();
        installManualClock();
        // Parks the pointer away from the window, so no widget is drawn in its hover look.
        QCursor::setPos(-100, -100);
    }
    void TearDown() override
    {
        // Does nothing after a full run, where app is already empty. After an early exit the
        // window still has to go before the base class tears down.
        app.reset();
        // Objects given to deleteLater() wait for the event loop. A null receiver sends the
        // pending deletions of all objects now.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        ZelvaneTest::TearDown();
    }
    void save(const QImage &image, const QString &file)
    {
        // A picture that can't be written is reported but does not stop the rest from being taken.
        const QString dir = zelvanePictureDir();
        EXPECT_TRUE(image.save(QDir(dir).filePath(file))) << file.toStdString();
    }
    // Several pages can hold a button of the same name, so hidden ones are passed over and the
    // first visible one is clicked. Finding none fails the test without ending it.
    void clickShown(const QString &name)
    {
        for (QAbstractButton *b : app->findChildren<QAbstractButton *>(name))
            if (b->isVisible()) {
                QTest::mouseClick(b, Qt::LeftButton);
                processPendingEvents();
                return;
            }
        ADD_FAILURE() << name.toStdString() << " not shown";
    }
    std::unique_ptr<ZelvaneApp> app;
};

// Only the 420 wide frame passes the "width below 600" checks, so each dialog is pictured once and
// its file name needs no size.
const QSize kSizes[] = {{1280, 720}, {1459, 900}, {420, 860}};

QString sizeName(QSize size) { return QStringLiteral("%1x%2").arg(size.width()).arg(size.height()); }

TEST_F(SettingsPicturesTest, ColourPanel)
{
    for (const QSize size : kSizes) {
        // Adds the size to each failure message raised in this round.
        SCOPED_TRACE(sizeName(size).toStdString());
        app = std::make_unique<ZelvaneApp>();
        MainScreen *screen = showMainScreen(*app, size);
        MainScreenState &state = screen->state();
        state.update([&] { state.shell.pimpPanelOpen = true; });
        processPendingEvents();
        MainScreenPimpOperations *ops = zelvanePimpOperations(state);
        // The steps below all go through ops, so a null here ends the test, remaining sizes
        // included.
        ASSERT_NE(ops, nullptr);
        ops->createNewPimpPreset();
        // A long accented name strains the layout; it is still in the list when expectNoTextCut()
        // looks at the panel.
        ops->renamePimpPresetTo(state.theme.pimpPresets.first(), q("Néon du soir, un nom assez long pour être coupé"));
        hueSetPimpOffColor(QColor::fromRgba(0xFF7C4DFF));
        ops->createNewPimpPreset();
        ops->saveCurrentPimpPreset();
        processPendingEvents();
        save(expectPicture(app.get(), {q("homePimpPanel"), q("pimpTargetMenu"), q("homePowerButton")}),
             q("pimp_panel_") + sizeName(size) + q(".png"));
        auto *panel = app->findChild<PimpZelvanePanel *>(q("homePimpPanel"));
        // grab() on the panel itself draws it at its full size, with the parts that the frame
        // clips in the picture before.
        save(panel->grab().toImage(), q("pimp_panel_whole_") + sizeName(size) + q(".png"));
        if (size.width() < 600) {
            // Spawned and not waited for: the dialog must be on screen while the test goes on to
            // picture it and close it.
            zelvaneSpawn(ops->renamePimpPreset(state.theme.pimpPresets.first()), "rename");
            processPendingEvents();
            for (QWidget *w : QApplication::topLevelWidgets())
                if (w->objectName() == q("pimpRenameDialog") && w->isVisible()) {
                    save(w->grab().toImage(), q("pimp_rename_dialog.png"));
                    // reject() ends the dialog without giving a name. The cast is unchecked and
                    // relies on the object name being used for a QDialog.
                    static_cast<QDialog *>(w)->reject();
                }
            processPendingEvents();
        }
        // Toggled again after the picture, so the window is not freed in the animated state.
        ops->togglePimpAnimation();
        ops->navigatePimpZelvaneTarget(1);
        processPendingEvents();
        save(panel->grab().toImage(), q("pimp_panel_top_animating_") + sizeName(size) + q(".png"));
        expectNoTextCut(panel);
        ops->togglePimpAnimation();
        // Freed with its deferred deletions before the next size, or old widgets could still turn
        // up among the top-level widgets.
        app.reset();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
}

// Walks one window from the main screen to the settings and on to the about screen, so each click
// depends on the page the one before it left open.
TEST_F(SettingsPicturesTest, SettingsAndAbout)
{
    for (const QSize size : kSizes) {
        SCOPED_TRACE(sizeName(size).toStdString());
        app = std::make_unique<ZelvaneApp>();
        showMainScreen(*app, size);
        clickShown(q("appHeaderSettingsButton"));
        save(expectPicture(app.get(), {q("settingsPimpEntry"), q("settingsModeCard"),
                                       q("settingsBoardEntry")}),
             q("settings_") + sizeName(size) + q(".png"));
        // The window picture shows what fits the frame; the list drawn by itself also shows its
        // entries further down.
        for (QWidget *list : app->findChildren<QWidget *>(q("settingsList")))
            if (list->isVisible())
                save(list->grab().toImage(), q("settings_whole_") + sizeName(size) + q(".png"));
        if (size.width() < 600) {
            clickShown(q("settingsLanguageEntry"));
            // The click returns while the dialog is still open, so it can be pictured here. It
            // must be closed before the about entry is clicked.
            for (QWidget *w : QApplication::topLevelWidgets())
                if (w->objectName() == q("settingsLanguageDialog") && w->isVisible()) {
                    save(w->grab().toImage(), q("settings_language_dialog.png"));
                    static_cast<QDialog *>(w)->reject();
                }
            processPendingEvents();
        }
        clickShown(q("settingsAboutEntry"));
        save(expectPicture(app.get(), {q("aboutCard"), q("aboutName"), q("aboutVersion")}),
             q("about_") + sizeName(size) + q(".png"));
        for (QWidget *list : app->findChildren<QWidget *>(q("aboutList")))
            if (list->isVisible())
                save(list->grab().toImage(), q("about_whole_") + sizeName(size) + q(".png"));
        app.reset();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
}

} // namespace
