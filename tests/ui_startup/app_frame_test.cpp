#include "main/app_theme.h"
#include "main/navigator_widget.h"
#include "main/remote_shell_widget.h"
#include "main/splash_animation.h"
#include "main/splash_screen.h"
#include "main/startup_assets.h"
#include "main/window_fit.h"
#include "main/zelvane_app_widget.h"
#include "pimp/pimp_colors.h"
#include "store/preferences.h"
#include "support/manual_clock.h"
#include "support/zelvane_test.h"

#include <QDir>
#include <QFontDatabase>
#include <QFontInfo>
#include <QImage>
#include <QPushButton>
#include <QVariantAnimation>
#include <cmath>
#include <limits>

namespace {

class AppFrameTest : public ZelvaneTest {};

TEST_F(AppFrameTest, PagesFitTheWindow)
{
    const struct {
        int width;
        int height;
        QRect page;
    } cases[] = {
        {1179, 800, QRect(375, 0, 430, 800)}, // phone frame, centred
        {1180, 720, QRect(0, 0, 1180, 720)},  // wide from 1180 on
        {2000, 900, QRect(200, 0, 1600, 900)},
        {400, 700, QRect(0, 0, 400, 700)},
    };
    for (const auto &c : cases) {
        auto *page = new QWidget;
        ZelvaneRemoteShell shell(page);
        shell.resize(c.width, c.height);
        shell.show();
        EXPECT_EQ(page->geometry(), c.page) << c.width;
    }
    // Unbounded sizes: an unknown width is wide, an unknown height is 844.
    const double infinite = std::numeric_limits<double>::infinity();
    EXPECT_TRUE(zelvaneIsWideWidth(std::nan("")));
    EXPECT_EQ(zelvaneShellFrame(QSizeF(infinite, 500)).width(), 1600);
    EXPECT_EQ(zelvaneShellFrame(QSizeF(300, infinite)), QRectF(0, 0, 300, 844));
}

TEST_F(AppFrameTest, IntroCurvesAndTitleGradient)
{
    const QColor on = QColor::fromRgba(0xFF00F5F5);
    const SplashTitleGradient start = splashTitleGradient(0, on);
    EXPECT_DOUBLE_EQ(start.startX, -1);
    EXPECT_DOUBLE_EQ(start.endX, 1);
    EXPECT_EQ(start.colors[1].rgba(), 0xFF7C4DFFu);
    // At 84 % the sweep has crossed the title and the blend begins.
    const SplashTitleGradient swept = splashTitleGradient(0.84, on);
    EXPECT_DOUBLE_EQ(swept.startX, 1);
    EXPECT_EQ(swept.colors[2].rgba(), 0xFFFF2BD6u);
    const SplashTitleGradient mid = splashTitleGradient(0.92, on);
    EXPECT_NE(mid.colors[2], on);
    EXPECT_NE(mid.colors[2].rgba(), 0xFFFF2BD6u);
    for (const QColor &color : splashTitleGradient(1, on).colors)
        EXPECT_EQ(color, on);

    EXPECT_DOUBLE_EQ(splashFade(0), 0.35);
    EXPECT_DOUBLE_EQ(splashFade(1), 1.0);
    EXPECT_DOUBLE_EQ(splashScale(0.05), 0.92); // growth starts at 8 %
    EXPECT_DOUBLE_EQ(splashScale(0.7), 1.0);   // and ends at 70 %
    EXPECT_GT(splashFade(0.5), 0.35 + 0.65 * 0.5); // ease-out runs ahead
    EXPECT_NEAR(kEaseInOut(0.5), 0.5, 1e-6);
}

TEST_F(AppFrameTest, ThemeReachesThePages)
{
    ZelvaneApp app;
    app.resize(800, 600);
    app.show();
    // A page made elsewhere and put on the navigator, as every screen is.
    auto *page = new QWidget;
    auto *filled = new QPushButton(QStringLiteral("RETOUR"), page);
    auto *text = new QPushButton(QStringLiteral("Annuler"), page);
    text->setFlat(true);
    auto *outlined = new QPushButton(QStringLiteral("Tester"), page);
    outlined->setProperty("zelvaneButton", QStringLiteral("outlined"));
    app.navigator()->replaceAll(page);
    processPendingEvents();
    EXPECT_EQ(page->palette().color(QPalette::Window), zelvaneAppTheme().palette.color(QPalette::Window));
    EXPECT_EQ(page->font().family(), kZelvaneFontFamily);
    EXPECT_EQ(filled->palette().color(QPalette::ButtonText), QColor(Qt::black));
    EXPECT_EQ(text->palette().color(QPalette::ButtonText), QColor::fromRgba(kZelvaneButtonColor));
    EXPECT_EQ(outlined->palette().color(QPalette::ButtonText), QColor::fromRgba(kZelvaneButtonColor));
}

TEST_F(AppFrameTest, FontsUnderTheThemeFamily)
{
    ASSERT_TRUE(zelvaneInstallAppFonts());
    QFont title(kZelvaneFontFamily);
    title.setWeight(QFont::Black);
    EXPECT_EQ(QFontInfo(title).family(), QStringLiteral("Roboto"));
    EXPECT_TRUE(QFontDatabase::styles(QStringLiteral("Roboto")).contains(QStringLiteral("Black")));
    EXPECT_TRUE(QFontDatabase::families().contains(kZelvaneIconFontFamily));
}

// The start reads the font files and decodes the start screen's picture on
// a worker thread, then registers every face in the resources, a face per
// turn. (Roboto and the icon font may also be installed on the system: the
// faces are checked by their registration, not by name.)
TEST_F(AppFrameTest, FontsAndStartPictureReadAheadThenEveryFaceRegistered)
{
    zelvaneBeginStartupAssets();
    runTask(zelvaneStartupAssetsInstalled());
    const QStringList files = QDir(QStringLiteral(":/zelvane/fonts")).entryList({QStringLiteral("*.ttf")}, QDir::Files);
    ASSERT_FALSE(files.isEmpty());
    QStringList families;
    for (int id = 0; id < files.size(); ++id) {
        const QStringList faceFamilies = QFontDatabase::applicationFontFamilies(id);
        EXPECT_FALSE(faceFamilies.isEmpty()) << "face " << id << " not registered";
        families += faceFamilies;
    }
    EXPECT_TRUE(families.contains(QStringLiteral("Roboto")));
    EXPECT_TRUE(families.contains(kZelvaneIconFontFamily));
    EXPECT_TRUE(QFontDatabase::applicationFontFamilies(int(files.size())).isEmpty()) << "a face registered twice";
    QFont title(kZelvaneFontFamily);
    title.setWeight(QFont::Black);
    EXPECT_EQ(QFontInfo(title).family(), QStringLiteral("Roboto"));
    EXPECT_TRUE(zelvaneInstallAppFonts()); // nothing left to do, nothing failed
    EXPECT_TRUE(QFontDatabase::applicationFontFamilies(int(files.size())).isEmpty());

    // The picture decoded ahead is the one the resources hold, taken once;
    // a later start screen decodes its own.
    const QImage expected = QImage(QStringLiteral(":/assets/images/zelvane_genie_lamp_cutout.png"))
                                .convertToFormat(QImage::Format_ARGB32_Premultiplied);
    ASSERT_FALSE(expected.isNull());
    EXPECT_EQ(zelvaneTakeStartScreenPicture(), expected);
    EXPECT_EQ(zelvaneTakeStartScreenPicture(), expected);
}

// Screenshots of the start screen at the end of its intro, for a look by
// eye: test-output/ under the test's working directory.
TEST_F(AppFrameTest, StartScreenScreenshots)
{
    installManualClock();
    hueSetPimpOnColor(QColor::fromRgba(0xFF00F5F5));
    const QString outputDir = QDir::current().filePath(QStringLiteral("test-output"));
    ASSERT_TRUE(QDir().mkpath(outputDir));
    const struct {
        const char *file;
        QSize size;
        const char *accountName;
        int introMs; // where the intro stands
    } shots[] = {{"start_screen_1280x720.png", QSize(1280, 720), nullptr, 700},
                 {"start_screen_phone_1179x844.png", QSize(1179, 844), "Camille Dubois", 700},
                 {"start_screen_intro_at_300ms.png", QSize(1280, 720), "Camille Dubois", 300}};
    for (const auto &shot : shots) {
        if (shot.accountName)
            zelvanePrefs().setString(QStringLiteral("zelvane_account_name_v1"), QString::fromUtf8(shot.accountName));
        ZelvaneApp app;
        app.resize(shot.size);
        app.show();
        auto *splash = app.findChild<ZelvaneSplashScreen *>();
        ASSERT_NE(splash, nullptr);
        if (shot.introMs >= kSplashIntroMs) {
            splash->finishIntro();
            EXPECT_DOUBLE_EQ(splash->introValue(), 1.0);
        } else {
            auto *intro = splash->findChild<QVariantAnimation *>(QStringLiteral("splashIntro"));
            ASSERT_NE(intro, nullptr);
            intro->pause();
            intro->setCurrentTime(shot.introMs);
        }
        processPendingEvents();
        const QImage image = app.grab().toImage();
        EXPECT_TRUE(image.save(QDir(outputDir).filePath(QString::fromUtf8(shot.file))));
        // Black around the group, and once the intro is over, the lamp's
        // full gold above the centre.
        EXPECT_EQ(image.pixelColor(5, 5), QColor(Qt::black));
        if (shot.introMs < kSplashIntroMs)
            continue; // still fading in
        bool gold = false;
        for (int y = shot.size.height() / 2 - 110; y < shot.size.height() / 2 - 20 && !gold; ++y) {
            const QColor c = image.pixelColor(shot.size.width() / 2, y);
            gold = c.red() > 200 && c.green() > 120 && c.blue() < 100;
        }
        EXPECT_TRUE(gold) << shot.file;
    }
}

} // namespace
