#pragma once
// The disco page's suites through the program's window: the real main
// screen on page 5 over the fake bridge of `DiscoBridgeTest`, the host's
// audio channel answered on the manual clock, and the helpers to find,
// click, scroll to and picture the page's controls. Header only.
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
    using DiscoBridgeTest::DiscoBridgeTest;

    static QString q(const char *text) { return QString::fromUtf8(text); }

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
    // The window at `size` on `page`, the fake bridge's lights read and its
    // log cleared.
    void open(QSize size, int page = main_pages::disco)
    {
        app = std::make_unique<ZelvaneApp>();
        main = showMainScreen(*app, size, page);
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
        auto *button = find<QAbstractButton>(q(name));
        ASSERT_TRUE(button) << name;
        button->click();
        settle();
    }
    bool showRuns() { return model().effects.discoRunning && !model().effects.discoPreview; }
    void savePicture(const char *file, const QStringList &names)
    {
        const QImage image = expectPicture(app.get(), names);
        EXPECT_TRUE(image.save(QDir(zelvanePictureDir()).filePath(q(file))));
    }
    void scrollTo(const char *name) { scrollTo(find(q(name))); }
    void scrollTo(QWidget *widget, int margin = 40)
    {
        auto *scroll = find<QScrollArea>(q("discoScroll"));
        ASSERT_TRUE(scroll);
        ASSERT_TRUE(widget);
        scroll->ensureWidgetVisible(widget, 0, margin);
        settle();
    }

    DiscoSyntheticHost host;
    std::unique_ptr<ZelvaneApp> app;
    MainScreen *main = nullptr;
};
