// Screenshots of the connection-mode dialogs and of the connection card in
// its three modes, for a look by eye: test-output/ under the test's working
// directory. The checks catch what a picture would show at once: a title
// cut short, a text taller than its row.
#include "base/program.h"
#include "link/connection_mode.h"
#include "link/hue_http.h"
#include "main/app_theme.h"
#include "main/connection_card_widget.h"
#include "main/connection_mode_dialog.h"
#include "main_state/main_screen_state.h"
#include "store/preference_keys.h"
#include "store/preferences.h"
#include "support/manual_clock.h"
#include "support/zelvane_test.h"

#include <QApplication>
#include <QDir>
#include <QFontMetrics>
#include <QLabel>
#include <QVBoxLayout>
#include <memory>

namespace {

// Builds the real connection dialogs and cards inside a themed window, measures their labels and
// then saves them as PNG files. SetUp gives each test a manual clock, the app's fonts and theme,
// an empty window and a fresh state object. A test puts its widgets in that window, changes the
// mode or the size, lets pending events run, and only then measures and grabs. That order matters,
// since Qt applies layout changes through posted events and a label measured too early still has
// its old size.
class ConnectionScreenshotsTest : public ZelvaneTest {
protected:
    void SetUp() override
    {
        ZelvaneTest::SetUp();
        installManualClock();
        // Fonts come before any widget is made: the width and height checks measure text, so their
        // results depend on the font really in use.
        ASSERT_TRUE(zelvaneInstallAppFonts());
        outputDir = QDir::current().filePath(QStringLiteral("test-output"));
        ASSERT_TRUE(QDir().mkpath(outputDir));
        // The window as the app themes it.
        const ZelvaneTheme theme = zelvaneAppTheme();
        // The palette and font belong to the whole process, so the old values are kept before the
        // theme replaces them. TearDown puts them back, or later tests in the same run would
        // inherit this look.
        savedPalette = QApplication::palette();
        savedFont = QApplication::font();
        QApplication::setPalette(theme.palette);
        QApplication::setFont(theme.font);
        window = std::make_unique<QWidget>();
        window->setPalette(theme.palette);
        window->setFont(theme.font);
        window->setStyleSheet(theme.styleSheet);
        window->setAutoFillBackground(true);
        state = std::make_unique<MainScreenState>();
    }
    void TearDown() override
    {
        state.reset();
        window.reset();
        // Objects handed to deleteLater() go now, while the themed palette and font are still set,
        // and do not linger into the next test.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QApplication::setPalette(savedPalette);
        QApplication::setFont(savedFont);
        ZelvaneTest::TearDown();
    }
    void save(QWidget *widget, const QString &file) const
    {
        // Runs waiting layout and update events before the grab. A picture that cannot be written
        // fails the test but does not stop it, so the remaining shots are still taken.
        processPendingEvents();
        EXPECT_TRUE(widget->grab().toImage().save(QDir(outputDir).filePath(file))) << file.toStdString();
    }
    // Every text of `root` is as tall as it needs, and single-line titles
    // fit their width.
    static void expectNothingCut(QWidget *root)
    {
        for (QLabel *label : root->findChildren<QLabel *>()) {
            // isVisibleTo() asks whether the label would show if `root` did, so labels hidden on
            // purpose are passed over whatever the state of the windows above. Empty labels have
            // no text to cut.
            if (!label->isVisibleTo(root) || label->text().isEmpty())
                continue;
            EXPECT_GE(label->height(), label->minimumSizeHint().height()) << label->objectName().toStdString();
            const bool title = label->objectName() == QStringLiteral("connectionCardTitle")
                || label->objectName() == QStringLiteral("connectionModeDialogTitle")
                || label->objectName() == QStringLiteral("choiceTitle");
            if (title && label->wordWrap()) {
                // A title that wraps shows every word, on as many lines as it needs.
                EXPECT_FALSE(label->text().contains(QChar(0x2026))) << label->text().toStdString();
                // Wrapping makes the needed height depend on the width, so it is asked for at the
                // label's present width.
                EXPECT_GE(label->height(), label->heightForWidth(label->width())) << label->text().toStdString();
            } else if (title) {
                // Without wrapping, the full text has to fit on one line: a 180 px advance in a
                // 170 px label fails here.
                EXPECT_LE(QFontMetrics(label->font()).horizontalAdvance(label->text()), label->width())
                    << label->text().toStdString();
            }
        }
    }

    QString outputDir;
    QPalette savedPalette;
    QFont savedFont;
    std::unique_ptr<QWidget> window;
    std::unique_ptr<MainScreenState> state;
};

TEST_F(ConnectionScreenshotsTest, TheDialogs)
{
    window->resize(1280, 720);
    window->show();
    const struct {
        ConnectionModeDialog::Form form;
        HueConnectionMode current;
        const char *file;
    } shots[] = {{ConnectionModeDialog::Form::mainScreen, HueConnectionMode::local, "connection_dialog_main_screen.png"},
                 {ConnectionModeDialog::Form::general, HueConnectionMode::automatic, "connection_dialog_general.png"}};
    for (const auto &shot : shots) {
        auto *dialog = new ConnectionModeDialog(shot.form, shot.current, window.get());
        // open() returns at once, where exec() would block in its own event loop and never reach
        // the checks.
        dialog->open();
        dialog->adjustSize();
        processPendingEvents();
        expectNothingCut(dialog);
        save(dialog, QString::fromUtf8(shot.file));
        dialog->reject();
        // The window is the parent and would free the dialog only in TearDown. Deleting it here
        // keeps the first dialog out of the second one's picture.
        delete dialog;
    }
}

TEST_F(ConnectionScreenshotsTest, TheCardInItsThreeModes)
{
    zelvanePrefs().setString(zelvane_keys::kBridgeIp, QStringLiteral("192.168.77.10"));
    zelvanePrefs().setString(zelvane_keys::kBridgeModel, QStringLiteral("BSB002"));
    auto *column = new QVBoxLayout(window.get());
    column->setContentsMargins(16, 16, 16, 16);
    column->setSpacing(12);
    // The three variants share one state and one window, so a single mode change is seen in all of
    // them and one picture compares them.
    auto *regular = new ConnectionCardWidget(*state, {}, window.get());
    auto *board = new ConnectionCardWidget(*state, {.board = true}, window.get());
    auto *compact = new ConnectionCardWidget(*state, {.compact = true}, window.get());
    for (QWidget *card : {regular, board, compact})
        column->addWidget(card);
    column->addStretch(1);
    window->resize(400, 420);
    window->show();

    const struct {
        HueConnectionMode mode;
        const char *route;
        int64_t ms;
        const char *file;
    } shots[] = {{HueConnectionMode::automatic, "API Hue distante", 412, "connection_card_automatic.png"},
                 {HueConnectionMode::local, "Bridge local", 38, "connection_card_local.png"},
                 {HueConnectionMode::remote, "API Hue distante", 1250, "connection_card_remote.png"}};
    for (const auto &shot : shots) {
        // Mode and transport are both set before events run, so the cards are measured with the
        // two values of the same row. The last row leaves the remote mode and 1250 ms in place for
        // the narrow picture.
        zelvaneSetConnectionMode(shot.mode);
        zelvaneRecordTransport(QString::fromUtf8(shot.route), shot.ms);
        processPendingEvents();
        expectNothingCut(window.get());
        save(window.get(), QString::fromUtf8(shot.file));
    }
    // The narrow drawer: the regular titles get smaller rather than cut; the
    // compact one keeps its 16 px and wraps.
    window->resize(250, 420);
    // At 250 px the 16 px margins leave 218 px for each card, against 368 px in the wide window.
    // The new widths must be laid out before the labels are measured.
    processPendingEvents();
    expectNothingCut(window.get());
    EXPECT_EQ(compact->findChild<QLabel *>(QStringLiteral("connectionCardTitle"))->font().pixelSize(), 16);
    save(window.get(), QStringLiteral("connection_card_remote_narrow.png"));
}

} // namespace
