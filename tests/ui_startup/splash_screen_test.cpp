#include "link/connection_mode.h"
#include "main/main_screen.h"
#include "main/navigator_widget.h"
#include "main/splash_account_calls.h"
#include "main/splash_screen.h"
#include "main/zelvane_app_widget.h"
#include "store/preferences.h"
#include "support/manual_clock.h"
#include "support/zelvane_test.h"

#include <QAbstractAnimation>
#include <QApplication>
#include <QImage>
#include <QPointer>
#include <cstdlib>
#include <memory>

namespace {

// Counts the paint events a widget receives.
class PaintCounter : public QObject {
public:
    explicit PaintCounter(QWidget *widget) { widget->installEventFilter(this); }
    int count = 0;

protected:
    bool eventFilter(QObject *, QEvent *event) override
    {
        if (event->type() == QEvent::Paint)
            ++count;
        return false;
    }
};

// The share of pixels that differ by more than a few levels in a channel.
double differingShare(const QImage &first, const QImage &second)
{
    const QImage a = first.convertToFormat(QImage::Format_ARGB32);
    const QImage b = second.convertToFormat(QImage::Format_ARGB32);
    if (a.size() != b.size() || a.isNull())
        return 1.0;
    qint64 differing = 0;
    for (int y = 0; y < a.height(); ++y) {
        const auto *lineA = reinterpret_cast<const QRgb *>(a.constScanLine(y));
        const auto *lineB = reinterpret_cast<const QRgb *>(b.constScanLine(y));
        for (int x = 0; x < a.width(); ++x) {
            const QRgb p = lineA[x];
            const QRgb q = lineB[x];
            if (std::abs(qRed(p) - qRed(q)) > 3 || std::abs(qGreen(p) - qGreen(q)) > 3 ||
                std::abs(qBlue(p) - qBlue(q)) > 3 || std::abs(qAlpha(p) - qAlpha(q)) > 3)
                ++differing;
        }
    }
    return double(differing) / (double(a.width()) * a.height());
}

int mainScreensAlive()
{
    int count = 0;
    for (QWidget *widget : QApplication::allWidgets())
        if (qobject_cast<MainScreen *>(widget))
            ++count;
    return count;
}

class SplashScreenTest : public ZelvaneTest {
protected:
    void SetUp() override
    {
        ZelvaneTest::SetUp();
        clock = &installManualClock();
        SplashAccountCalls &calls = zelvaneSplashAccountCalls();
        calls.restorePreferencesBeforeUi = [this]() -> QCoro::Task<bool> {
            ++restores;
            co_await zelvaneClock().sleepFor(restoreMs);
            co_return true;
        };
        calls.syncBridgeAccess = [this]() -> QCoro::Task<> {
            ++bridgeSyncs;
            co_return;
        };
        calls.autoSync = [this]() -> QCoro::Task<> {
            ++autoSyncs;
            co_return;
        };
    }
    void TearDown() override
    {
        app.reset();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        ZelvaneTest::TearDown();
    }

    ZelvaneSplashScreen *splash() const { return app->findChild<ZelvaneSplashScreen *>(); }
    // The hand-over's fade once it has begun, held still. The steps before it
    // are cut by working time, so a busy machine takes more turns for them;
    // and the fade runs on the real clock, so it would go on (and end) while
    // the test looks at it.
    QAbstractAnimation *heldFade() const
    {
        QAbstractAnimation *fade = nullptr;
        waitUntil([&] {
            fade = app->navigator()->findChild<QAbstractAnimation *>(QStringLiteral("routeFade"));
            return fade != nullptr;
        });
        if (fade)
            fade->pause();
        return fade;
    }
    void start()
    {
        app = std::make_unique<ZelvaneApp>();
        app->resize(1280, 720);
        app->show();
    }

    ManualClock *clock = nullptr;
    std::unique_ptr<ZelvaneApp> app;
    int64_t restoreMs = 0;
    int restores = 0;
    int bridgeSyncs = 0;
    int autoSyncs = 0;
};

TEST_F(SplashScreenTest, ShowsAtLeast800msThenFadesIntoTheMainScreen)
{
    start();
    ASSERT_NE(splash(), nullptr);
    EXPECT_EQ(app->navigator()->currentPage(), splash());
    EXPECT_EQ(restores, 1);
    EXPECT_EQ(bridgeSyncs, 1); // the account work was quick

    clock->advance(799);
    EXPECT_EQ(mainScreensAlive(), 0);
    clock->advance(1);
    // The main screen is built in turns of the event loop, then fades in over
    // 280 ms, once it is ready under the fade's cover; then the start screen
    // is gone.
    QAbstractAnimation *fade = heldFade();
    ASSERT_NE(fade, nullptr);
    auto *main = qobject_cast<MainScreen *>(app->navigator()->currentPage());
    ASSERT_NE(main, nullptr);
    EXPECT_EQ(main->initialPage(), 0);
    EXPECT_EQ(autoSyncs, 1);
    EXPECT_TRUE(main->isVisible());
    EXPECT_EQ(fade->duration(), 280);
    // The fade blends pictures taken once: the live main screen is not
    // drawn again frame after frame.
    PaintCounter paints(main);
    for (int at : {70, 140, 210}) {
        fade->setCurrentTime(at);
        processPendingEvents();
    }
    EXPECT_EQ(paints.count, 0);
    QPointer<ZelvaneSplashScreen> gone = splash();
    EXPECT_FALSE(gone.isNull()) << "kept while the fade runs";
    fade->setCurrentTime(fade->duration()); // the fade's end, without waiting for it
    EXPECT_TRUE(waitUntil([&] { return gone.isNull(); }));
    EXPECT_EQ(app->navigator()->depth(), 1);
}

// The fade's two pictures are made a part per turn (the start screen's
// ground a quarter at a time, the main screen a band at a time): each must
// still be the whole of its screen.
TEST_F(SplashScreenTest, TheFadeRunsFromTheWholeStartScreenToTheWholeMainScreen)
{
    start();
    splash()->finishIntro();
    processPendingEvents();
    ZelvaneNavigator *navigator = app->navigator();
    const QImage startScreen = navigator->frameOf(splash())->grab().toImage();
    clock->advance(800);
    QAbstractAnimation *fade = heldFade();
    ASSERT_NE(fade, nullptr);
    auto *main = qobject_cast<MainScreen *>(navigator->currentPage());
    ASSERT_NE(main, nullptr);
    auto *cover = navigator->findChild<QWidget *>(QStringLiteral("routeFadeCover"));
    ASSERT_NE(cover, nullptr);
    QImage black(startScreen.size(), QImage::Format_ARGB32);
    black.fill(Qt::black);

    fade->setCurrentTime(0);
    const QImage from = cover->grab().toImage();
    EXPECT_LT(differingShare(from, startScreen), 0.01);
    EXPECT_GT(differingShare(from, black), 0.003) << "the start screen's picture is blank";

    fade->setCurrentTime(fade->duration());
    const QImage to = cover->grab().toImage();
    EXPECT_LT(differingShare(to, navigator->frameOf(main)->grab().toImage()), 0.01);
    EXPECT_GT(differingShare(to, black), 0.2) << "the main screen's picture is blank";
}

TEST_F(SplashScreenTest, HangingAccountWorkLetsTheMainScreenOpenAt12s)
{
    restoreMs = 60000;
    start();
    clock->advance(11999);
    EXPECT_EQ(mainScreensAlive(), 0);
    EXPECT_EQ(bridgeSyncs, 0);
    clock->advance(1);
    processPendingEvents();
    EXPECT_EQ(mainScreensAlive(), 1);
    EXPECT_EQ(autoSyncs, 1);
    // The account work goes on behind the main screen and finishes its
    // course when the answer comes.
    clock->advance(48000);
    EXPECT_EQ(bridgeSyncs, 1);
    EXPECT_EQ(mainScreensAlive(), 1);
}

TEST_F(SplashScreenTest, ClosingDuringTheStartScreenOpensNothing)
{
    restoreMs = 2000;
    start();
    clock->advance(400);
    app.reset();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    clock->advance(12000);
    processPendingEvents();
    EXPECT_EQ(mainScreensAlive(), 0);
    EXPECT_EQ(autoSyncs, 0);
}

TEST_F(SplashScreenTest, GreetingAndConnectionMode)
{
    const struct {
        const char *storedName; // nullptr: none stored
        const char *refreshed;  // what the account answers later (nullptr: no name)
        const char *before;
        const char *after;
    } cases[] = {
        {nullptr, nullptr, "", ""},
        {"Jean-Pierre Martin", "Jean", "Hello Zelvane Jean !", "Hello Zelvane Jean !"},
        {"  Zoé ", "Zoé", "Hello Zelvane Zoé !", "Hello Zelvane Zoé !"},
        {"Marc", "Léa", "Hello Zelvane Marc !", "Hello Zelvane Léa !"},
    };
    for (const auto &c : cases) {
        if (c.storedName)
            zelvanePrefs().setString(QStringLiteral("zelvane_account_name_v1"), QString::fromUtf8(c.storedName));
        else
            zelvanePrefs().remove(QStringLiteral("zelvane_account_name_v1"));
        const std::optional<QString> refreshed =
            c.refreshed ? std::optional<QString>(QString::fromUtf8(c.refreshed)) : std::nullopt;
        zelvaneSplashAccountCalls().refreshAccountName = [refreshed]() -> QCoro::Task<std::optional<QString>> {
            co_await zelvaneClock().sleepFor(100);
            co_return refreshed;
        };
        start();
        EXPECT_EQ(splash()->greetingText(), QString::fromUtf8(c.before)) << c.before;
        clock->advance(100);
        EXPECT_EQ(splash()->greetingText(), QString::fromUtf8(c.after)) << c.after;
        app.reset();
    }

    zelvanePrefs().setString(kHueConnectionModeKey, QStringLiteral("local"));
    start();
    EXPECT_EQ(zelvaneConnectionMode(), HueConnectionMode::local);
}

} // namespace
