#include "main/splash_screen.h"

#include "link/connection_mode.h"
#include "main/app_theme.h"
#include "main/main_screen.h"
#include "main/navigator_widget.h"
#include "main/splash_account_calls.h"
#include "main/splash_animation.h"
#include "main/startup_assets.h"
#include "main/window_fit.h"
#include "pimp/pimp_colors.h"
#include "base/async.h"
#include "base/capped_wait.h"
#include "base/clock.h"
#include "base/shared_result.h"
#include "base/stale_guard.h"
#include "store/preferences.h"

#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QVariantAnimation>

namespace {
constexpr double kPictureWidth = 150;
constexpr double kTitleGap = 18;
constexpr double kGreetingGap = 13;

QFont titleFont()
{
    QFont font(kZelvaneFontFamily);
    font.setPixelSize(31);
    font.setWeight(QFont::Black);
    font.setLetterSpacing(QFont::AbsoluteSpacing, 0);
    return font;
}

QFont greetingFont(double screenWidth)
{
    QFont font(kZelvaneFontFamily);
    font.setPixelSize(screenWidth >= 600 ? 26 : 19);
    font.setWeight(QFont::Bold);
    return font;
}

// The restore of the account's preferences, then the bridge access.
QCoro::Task<> accountWork(SplashAccountCalls calls)
{
    co_await calls.restorePreferencesBeforeUi();
    co_await calls.syncBridgeAccess();
}
} // namespace

ZelvaneSplashScreen::ZelvaneSplashScreen(QWidget *parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("zelvaneSplashScreen"));
    m_picture = QPixmap::fromImage(zelvaneTakeStartScreenPicture());

    m_accountFirstName = zelvaneAccountFirstName();
    zelvaneSpawn(refreshAccountName(this), "account name refresh");

    zelvaneSetConnectionMode(hueConnectionModeFromStored(hueGetString(kHueConnectionModeKey)));

    m_controller = new QVariantAnimation(this);
    m_controller->setObjectName(QStringLiteral("splashIntro"));
    m_controller->setDuration(kSplashIntroMs);
    m_controller->setStartValue(0.0);
    m_controller->setEndValue(1.0);
    connect(m_controller, &QVariantAnimation::valueChanged, this, qOverload<>(&QWidget::update));
    m_controller->start();

    zelvaneSpawn(restoreAccountAndOpenMain(this), "start screen");
    // While the start screen waits, the faces the main screen draws with are
    // opened, so that building it does not.
    zelvaneSpawn(zelvaneReadyAppFontFaces(), "font faces");
}

ZelvaneSplashScreen::~ZelvaneSplashScreen() { m_controller->stop(); }

double ZelvaneSplashScreen::introValue() const
{
    if (m_controller->state() == QAbstractAnimation::Stopped && m_controller->currentTime() >= kSplashIntroMs)
        return 1.0;
    return m_controller->currentValue().toDouble();
}

void ZelvaneSplashScreen::finishIntro()
{
    m_controller->setCurrentTime(kSplashIntroMs);
    m_controller->stop();
    update();
}

QString ZelvaneSplashScreen::greetingText() const
{
    if (!m_accountFirstName)
        return QString();
    return QStringLiteral("Hello Zelvane ") + *m_accountFirstName + QStringLiteral(" !");
}

QCoro::Task<> ZelvaneSplashScreen::refreshAccountName(QPointer<ZelvaneSplashScreen> self)
{
    const SplashAccountCalls calls = zelvaneSplashAccountCalls();
    const StaleGuard guard(self);
    const std::optional<QString> name = co_await calls.refreshAccountName();
    if (guard.moved() || name == self->m_accountFirstName)
        co_return;
    self->m_accountFirstName = name;
    ++self->m_looks;
    self->update();
}

QCoro::Task<> ZelvaneSplashScreen::restoreAccountAndOpenMain(QPointer<ZelvaneSplashScreen> self)
{
    const SplashAccountCalls calls = zelvaneSplashAccountCalls();
    const StaleGuard guard(self);
    QCoro::Task<> minimum = zelvaneClock().sleepFor(kSplashMinimumMs);
    QCoro::Task<bool> account = zelvaneAwaitAtMost(accountWork(calls), kSplashAccountCapMs, "account restore");
    co_await std::move(minimum);
    co_await std::move(account);

    // Only a start screen that is still shown gives way; a closed window
    // opens nothing.
    ZelvaneNavigator *navigator = nullptr;
    const auto stillShown = [&guard, &self, &navigator] {
        navigator = guard.moved() ? nullptr : ZelvaneNavigator::of(self);
        return navigator && navigator->contains(self);
    };
    if (!stillShown())
        co_return;
    // The main screen is built in steps, one per turn of the event loop (each
    // after the timers due, so that no two run back to back), so that the
    // window never stalls on it: the screen, then its frame for the size it
    // will show at (each pane, then the home page part by part), then the
    // navigator readies it under the fade. It is built in a frame the
    // navigator makes ahead, hidden, so that it takes the window's style as
    // it is built and never moves.
    //
    // First the picture the fade starts from, taken while the window holds
    // nothing else to lay out (once the intro has ended, the start screen
    // only changes with its greeting).
    QPixmap leaving;
    int looks = self->m_looks;
    if (QPointer<QWidget> frame = self->m_controller->state() == QAbstractAnimation::Stopped
                                      ? navigator->frameOf(self)
                                      : nullptr) {
        // Its memory is laid a quarter per turn before it is drawn: the
        // first touch of a picture the size of the window costs some systems
        // about as much as drawing it.
        const qreal ratio = frame->devicePixelRatioF();
        leaving = QPixmap(frame->size() * ratio);
        leaving.setDevicePixelRatio(ratio);
        const int quarter = (frame->height() + 3) / 4;
        for (int top = 0; top < frame->height(); top += quarter) {
            {
                QPainter ground(&leaving);
                ground.setCompositionMode(QPainter::CompositionMode_Source);
                ground.fillRect(QRect(0, top, frame->width(), quarter), Qt::transparent);
            }
            ZelvaneTurnAfterTimers toPicture;
            co_await toPicture;
            if (!stillShown())
                co_return;
            if (!frame)
                break;
        }
        looks = self->m_looks;
        if (frame)
            frame->render(&leaving, QPoint(), QRegion(frame->rect()),
                          QWidget::DrawWindowBackground | QWidget::DrawChildren | QWidget::IgnoreMask);
        else
            leaving = QPixmap();
    }
    {
        ZelvaneTurnAfterTimers toScreen;
        co_await toScreen;
        if (!stillShown())
            co_return;
    }
    QPointer<QWidget> host = navigator->pageHost();
    QPointer<MainScreen> main = new MainScreen(0, host);
    const auto stillWanted = [&guard, &self, &main] {
        ZelvaneNavigator *navigator = guard.moved() ? nullptr : ZelvaneNavigator::of(self);
        return main && navigator && navigator->contains(self) ? navigator : nullptr;
    };
    for (bool more = true; more;) {
        ZelvaneTurnAfterTimers nextStep;
        co_await nextStep;
        if (!(navigator = stillWanted())) {
            delete main;
            ZelvaneNavigator::dropPageHost(host);
            co_return;
        }
        more = main->prepareStep(zelvaneShellFrame(QSizeF(navigator->size())).toRect().size());
    }
    ZelvaneTurnAfterTimers toRoute;
    co_await toRoute;
    if (!(navigator = stillWanted())) {
        delete main;
        ZelvaneNavigator::dropPageHost(host);
        co_return;
    }
    navigator->replaceAll(main, kSplashToMainFadeMs, self->m_looks == looks ? leaving : QPixmap());
    zelvaneSpawn(calls.autoSync(), "automatic account sync");
}

void ZelvaneSplashScreen::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.fillRect(rect(), Qt::black);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);

    const double t = introValue();
    const QFont title = titleFont();
    const QFontMetricsF titleMetrics(title, this);
    const QString titleText = QStringLiteral("ZELVANE");
    const double titleWidth = titleMetrics.horizontalAdvance(titleText);
    const double titleHeight = titleMetrics.height();
    const double pictureHeight =
        m_picture.isNull() ? kPictureWidth : kPictureWidth * m_picture.height() / std::max(1, m_picture.width());

    const QString greeting = greetingText();
    const QFont greetingFace = greetingFont(width());
    const QFontMetricsF greetingMetrics(greetingFace, this);
    const double greetingHeight = greeting.isEmpty() ? 0 : kGreetingGap + greetingMetrics.height();
    const double groupHeight = pictureHeight + kTitleGap + titleHeight + greetingHeight;

    painter.translate(width() / 2.0, height() / 2.0);
    const double scale = splashScale(t);
    painter.scale(scale, scale);
    painter.setOpacity(splashFade(t));
    double y = -groupHeight / 2;

    const QRectF pictureBox(-kPictureWidth / 2, y, kPictureWidth, pictureHeight);
    if (!m_picture.isNull()) {
        // Scaled once to the size it shows at, rather than on every frame.
        const qreal ratio = devicePixelRatioF();
        if (m_shownPicture.isNull() || m_shownPicture.devicePixelRatio() != ratio) {
            m_shownPicture = m_picture.scaledToWidth(qRound(kPictureWidth * ratio), Qt::SmoothTransformation);
            m_shownPicture.setDevicePixelRatio(ratio);
        }
        painter.drawPixmap(pictureBox, m_shownPicture, QRectF(m_shownPicture.rect()));
    }
    y += pictureHeight + kTitleGap;

    // The title's glyphs take the gradient's colours.
    const QRectF titleBox(-titleWidth / 2, y, titleWidth, titleHeight);
    const SplashTitleGradient sweep = splashTitleGradient(t, huePimpOnColor());
    const auto boxX = [&titleBox](double alignment) { return titleBox.left() + (alignment + 1) / 2 * titleBox.width(); };
    QLinearGradient gradient(QPointF(boxX(sweep.startX), 0), QPointF(boxX(sweep.endX), 0));
    for (size_t i = 0; i < sweep.colors.size(); ++i)
        gradient.setColorAt(double(i) / double(sweep.colors.size() - 1), sweep.colors[i]);
    QPainterPath glyphs;
    glyphs.addText(QPointF(titleBox.left(), titleBox.top() + titleMetrics.ascent()), title, titleText);
    painter.fillPath(glyphs, gradient);
    y += titleHeight;

    if (!greeting.isEmpty()) {
        y += kGreetingGap;
        painter.setFont(greetingFace);
        painter.setPen(QColor(255, 255, 255, int(0.7 * 255)));
        const double greetingWidth = greetingMetrics.horizontalAdvance(greeting);
        painter.drawText(QRectF(-greetingWidth / 2 - 1, y, greetingWidth + 2, greetingMetrics.height()),
                         Qt::AlignCenter | Qt::TextSingleLine, greeting);
    }
}
