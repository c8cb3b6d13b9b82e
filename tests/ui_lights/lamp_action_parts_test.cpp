// The shared lamp action parts through their widgets: the wide action button
// with and without an action, busy; the title row cut or fitted; the close
// button.
#include "main/app_theme.h"
#include "support/zelvane_test.h"
#include "widgets/lamp_action_widget.h"
#include "widgets/zelvane_text_widget.h"

#include <QAbstractButton>
#include <QApplication>
#include <QLabel>
#include <QTest>
#include <QVBoxLayout>

namespace {

// Decodes as UTF-8, which the accented "à" in the long title below depends on.
QString q(const char *text) { return QString::fromUtf8(text); }

// Gives each test its own 420 by 300 window with a black background and a vertical layout. The
// tests parent their widgets to that window, so it owns them and they go when it does.
class LampActionPartsTest : public ZelvaneTest {
protected:
    void SetUp() override
    {
        ZelvaneTest::SetUp();
        // A failure here is fatal: the test body is skipped, while TearDown still runs and resets
        // a window that is still null.
        ASSERT_TRUE(zelvaneInstallAppFonts());
        window = std::make_unique<QWidget>();
        QPalette black = window->palette();
        // Black adds no light of its own to the pixel checks, one of which expects a missing glow
        // to sum to exactly 0.
        black.setColor(QPalette::Window, Qt::black);
        window->setPalette(black);
        window->setAutoFillBackground(true);
        new QVBoxLayout(window.get());
        window->resize(420, 300);
    }
    void TearDown() override
    {
        // Destroys the window and its child widgets before the base fixture tears down.
        window.reset();
        ZelvaneTest::TearDown();
    }
    std::unique_ptr<QWidget> window;
};

TEST_F(LampActionPartsTest, TheWideButtonWithoutAnActionIsDimAndDeaf)
{
    // Shared by the live and the busy button, so the expected counts below are running totals.
    int ran = 0;
    const QColor accent(0xFF, 0x40, 0x81);
    auto *live = zelvaneDetailActionButton(accent, lamp_icons::edit, q("RENOMMER"), [&] { ++ran; },
                                           {.key = q("liveAction")}, window.get());
    auto *dead = zelvaneDetailActionButton(accent, lamp_icons::edit, q("RENOMMER"), {}, {.key = q("deadAction")},
                                           window.get());
    auto *busy = zelvaneDetailActionButton(accent, lamp_icons::edit, q("RENOMMER"), [&] { ++ran; },
                                           {.busy = true, .key = q("busyAction")}, window.get());
    for (QWidget *button : {static_cast<QWidget *>(live), static_cast<QWidget *>(dead), static_cast<QWidget *>(busy)})
        window->layout()->addWidget(button);
    // Showing the window and processing events lets the layout give the buttons their sizes before
    // they are clicked and grabbed.
    window->show();
    processPendingEvents();
    EXPECT_EQ(window->findChild<QWidget *>(q("deadAction")), dead) << "carries its key";

    EXPECT_TRUE(live->isEnabled());
    EXPECT_FALSE(dead->isEnabled());
    EXPECT_EQ(dead->focusPolicy(), Qt::NoFocus) << "nothing to run: out of the Tab chain";
    QTest::mouseClick(dead, Qt::LeftButton);
    // The dead button has no callback of its own, so this only shows that its click reached
    // neither of the others.
    EXPECT_EQ(ran, 0);
    QTest::mouseClick(live, Qt::LeftButton);
    EXPECT_EQ(ran, 1);
    // Busy still reacts, also to the keyboard.
    EXPECT_TRUE(busy->isEnabled());
    busy->setFocus();
    QTest::keyClick(busy, Qt::Key_Return);
    QTest::qWait(0);
    // The live button's click already made it 1; Return on the busy button brings it to 2.
    ASSERT_TRUE(waitUntil([&] { return ran == 2; }));

    // The look: the accent frame and its glow; without an action a white
    // frame at 30 % and no glow.
    auto frameAndGlow = [](QWidget *button) {
        const QImage image = button->grab().toImage();
        const int y = image.height() / 2;
        // The frame's line is about 6 px in; the glow lies outside it.
        QColor frame(Qt::black);
        // Keeps the brightest of the six columns, so the line may sit a pixel or so off without
        // failing the check. QColor::value() is the largest of red, green and blue, so a saturated
        // accent counts as bright.
        for (int x = 4; x <= 9; ++x)
            if (QColor(image.pixel(x, y)).value() > frame.value())
                frame = QColor(image.pixel(x, y));
        // Column 2 lies left of the scanned range, where only the glow can show.
        return std::pair{frame, QColor(image.pixel(2, y))};
    };
    const auto [liveFrame, liveGlow] = frameAndGlow(live);
    // The accent has red 255 and green 64; the limits leave room for a line blended with what lies
    // behind it.
    EXPECT_GT(liveFrame.red(), 180);
    EXPECT_LT(liveFrame.green(), 140);
    EXPECT_GT(liveGlow.red(), 10) << "glows";
    const auto [deadFrame, deadGlow] = frameAndGlow(dead);
    EXPECT_NEAR(deadFrame.red(), deadFrame.green(), 3) << "grey, not the accent";
    // White at 30 % over black is about 0.3 * 255 = 77 per channel, inside the range 40 to 110.
    EXPECT_GT(deadFrame.red(), 40);
    EXPECT_LT(deadFrame.red(), 110);
    EXPECT_EQ(deadGlow.red() + deadGlow.green() + deadGlow.blue(), 0) << "no glow";
}

TEST_F(LampActionPartsTest, TheTitleRowCutsOrFitsItsTitle)
{
    const QString longTitle = q("Suspension du grand salon au-dessus de la table de la salle à manger");
    int closed = 0;
    // Passes no options; the checks below expect a 20 px font here, the same size the fitted row
    // starts from.
    QWidget *cut = localPageTitleRow(window.get(), longTitle, [&] { ++closed; });
    QWidget *fitted = localPageTitleRow(window.get(), longTitle, [&] { ++closed; }, {.fitTitle = true, .fontSize = 20});
    window->layout()->addWidget(cut);
    window->layout()->addWidget(fitted);
    window->show();
    processPendingEvents();

    auto *cutTitle = cut->findChild<ZelvaneText *>(q("localPageTitle"));
    auto *fitTitle = fitted->findChild<ZelvaneText *>(q("localPageTitle"));
    ASSERT_TRUE(cutTitle && fitTitle);
    // 420 less two side boxes of 96.
    EXPECT_LE(cutTitle->width(), 420 - 2 * 96);
    EXPECT_EQ(cutTitle->overflow(), ZelvaneText::Overflow::Ellipsis);
    EXPECT_EQ(cutTitle->font().pixelSize(), 20);
    // Measures the whole title in the label's own font, which proves that it cannot fit at 20 px.
    EXPECT_GT(QFontMetrics(cutTitle->font()).horizontalAdvance(longTitle), cutTitle->contentsRect().width())
        << "too long for the row: shown with an ellipsis";
    EXPECT_LT(fitTitle->font().pixelSize(), 20) << "scaled down";
    EXPECT_LE(QFontMetrics(fitTitle->font()).horizontalAdvance(fitTitle->text()), fitTitle->contentsRect().width())
        << "one full line";

    // The close button: its key and tooltip; a press or Return closes.
    auto *close = cut->findChild<QAbstractButton *>(q("local-close-button"));
    ASSERT_TRUE(close);
    auto *tooltip = close->findChild<ZelvaneTooltip *>();
    ASSERT_TRUE(tooltip);
    EXPECT_EQ(tooltip->shownText(), q("Retour"));
    QTest::mouseClick(close, Qt::LeftButton);
    close->setFocus();
    QTest::keyClick(close, Qt::Key_Return);
    // One from the click and one from Return.
    ASSERT_TRUE(waitUntil([&] { return closed == 2; }));
}

} // namespace
