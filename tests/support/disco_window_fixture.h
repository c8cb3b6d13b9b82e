#pragma once
// The disco page's suites through the program's window: the fake bridge of
// DiscoBridgeTest with its lights read, the synthetic audio host on the
// manual clock, the main screen opened on page 5, and the widgets found by
// object name. Header only.
#include "disco/disco_operations.h"
#include "main/main_screen.h"
#include "main/zelvane_app_widget.h"
#include "support/disco_audio_host.h"
#include "support/disco_fixture.h"
#include "support/main_screen_window.h"
#include "support/picture_checks.h"

#include <QAbstractButton>
#include <QCursor>
#include <QDir>
#include <QScrollArea>
#include <QTest>
#include <memory>

class DiscoWindowTest : public DiscoBridgeTest {
protected:
    void SetUp() override
    {
        DiscoBridgeTest::SetUp();
        QCursor::setPos(-100, -100);
        host.clock = clock;
        host.install();
    }
    void TearDown() override
    {
        app.reset();
        DiscoBridgeTest::TearDown();
    }
    // The window at `size` on page 5, the fake bridge's lights read and its
    // log cleared.
    void open(QSize size)
    {
        app = std::make_unique<ZelvaneApp>();
        main = showMainScreen(*app, size, main_pages::disco);
        ASSERT_TRUE(runTask(model().bridgeLink().readHueLightsFromIp(bridge->host(), key), 30000));
        bridge->clearLog();
        settle();
    }
    MainScreenState &model() { return main->state(); }
    MainScreenDiscoOperations &ops() { return zelvaneDiscoOperations(model()); }
    DiscoModel &disco() { return ops().model; }
    template <typename T = QWidget> T *find(const QString &name) const { return app->findChild<T *>(name); }
    void settle()
    {
        for (int i = 0; i < 4; ++i) {
            processPendingEvents();
            QTest::qWait(0);
        }
    }
    void click(const char *name)
    {
        auto *button = find<QAbstractButton>(QString::fromUtf8(name));
        ASSERT_TRUE(button) << name;
        button->click();
        settle();
    }
    bool showRuns() { return model().effects.discoRunning && !model().effects.discoPreview; }
    // START DISCO on the manual tempo, pumped until the show runs.
    void startManualShow()
    {
        disco().update([&] { disco().discoManualRhythm = true; });
        settle();
        click("discoStartStopButton");
        ASSERT_TRUE(pumpUntil([&] { return showRuns(); }));
    }
    // Pumps until the show has stopped and its lights are put back.
    void settleStop()
    {
        ASSERT_TRUE(pumpUntil([&] { return !showRuns() && ops().pendingWork().isReady(); }));
        settle();
    }
    void scrollTo(QWidget *widget)
    {
        auto *scroll = find<QScrollArea>(QStringLiteral("discoScroll"));
        ASSERT_TRUE(scroll);
        ASSERT_TRUE(widget);
        scroll->ensureWidgetVisible(widget, 0, 40);
        settle();
    }
    void scrollTo(const char *name) { scrollTo(find(QString::fromUtf8(name))); }
    void savePicture(const QString &file, const QStringList &names)
    {
        const QImage image = expectPicture(app.get(), names);
        EXPECT_TRUE(image.save(QDir(zelvanePictureDir()).filePath(file)));
    }
    void savePicture(const char *file, const QStringList &names) { savePicture(QString::fromUtf8(file), names); }

    DiscoSyntheticHost host;
    std::unique_ptr<ZelvaneApp> app;
    MainScreen *main = nullptr;
};
