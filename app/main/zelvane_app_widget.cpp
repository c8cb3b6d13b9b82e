#include "main/zelvane_app_widget.h"

#include "main/app_theme.h"
#include "main/app_title.h"
#include "main/keyboard_navigation.h"
#include "main/navigator_widget.h"
#include "main/remote_shell_widget.h"
#include "main/splash_screen.h"

#include <QApplication>
#include <QLocale>

ZelvaneApp::ZelvaneApp(QWidget *parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("zelvaneApp"));
    setWindowTitle(kZelvaneAppTitle);
    // The texts are the program's own (French, translated at display time);
    // the toolkit's built-in texts stay in US English.
    setLocale(QLocale(QLocale::English, QLocale::UnitedStates));
    zelvaneInstallAppFonts();
    // The theme is the application's: below a style sheet, widgets take the
    // application's palette and font rather than their parent's.
    const ZelvaneTheme theme = zelvaneAppTheme();
    QApplication::setPalette(theme.palette);
    QApplication::setFont(theme.font);
    setPalette(theme.palette);
    setFont(theme.font);
    setStyleSheet(theme.styleSheet);
    setAutoFillBackground(true);
    zelvaneInstallKeyboardNavigation();

    m_navigator = new ZelvaneNavigator(
        [](QWidget *page) -> QWidget * { return new ZelvaneAppleTypography(new ZelvaneRemoteShell(page)); }, this);
    m_navigator->push(new ZelvaneSplashScreen);
}

void ZelvaneApp::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    m_navigator->setGeometry(rect());
}
