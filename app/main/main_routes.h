#pragma once
// The navigation operations every screen uses: leaving for a new main
// screen (`goHome`, `goMainPage`), pushing a screen full screen, the feature
// pages' header row, the "RETOUR" / "HOME" buttons, and the frames of the
// screens that other parts of the program fill in.
#include <QWidget>
#include <functional>

class ZelvaneNavigator;

// The outermost navigator above `widget` (the window's route stack), or null.
ZelvaneNavigator *zelvaneRootNavigator(const QWidget *widget);

// Replaces the whole route stack by a new main screen on page 0 or on
// `page`: the old main screen's state closes and a new one is set up.
void goHome(const QWidget *context);
void goMainPage(const QWidget *context, int page);
// Replaces the whole route stack by `screen` (deleted when there is no
// route stack).
void zelvaneReplaceRoutes(const QWidget *context, QWidget *screen);
// Pushes `screen` on the window's route stack (deleted when there is none).
void zelvanePushFullScreen(const QWidget *context, QWidget *screen);

// The header row of the feature pages: the icon (30) in the title colour,
// the title (22, bold, one line with an ellipsis) filling the row, and a
// close button ("Retour") that runs `onClose` (none without it).
QWidget *functionPageHeader(char16_t icon, const QString &title, std::function<void()> onClose,
                            QWidget *parent = nullptr);

// Two equal buttons, "RETOUR" and "HOME", in the ON colour. Without
// `onBack`, "RETOUR" goes back when the route stack can, else home; without
// `onHome`, "HOME" runs `goHome`.
QWidget *retourHomeButtons(QWidget *context, std::function<void()> onBack = {}, std::function<void()> onHome = {});

// The frame of a screen whose content comes later: its header row, and when
// it is pushed full screen, the top bar, the pushed screens' drawer and the
// "RETOUR" / "HOME" buttons. Embedded (a page of the main screen or a
// screen of the wide frame's centre) its close button runs `onHome`, and
// there is none without it.
class ZelvanePendingScreen : public QWidget {
    Q_OBJECT
public:
    ZelvanePendingScreen(char16_t icon, const QString &title, bool embedded, std::function<void()> onHome,
                         QWidget *parent = nullptr);
    const QString &title() const { return m_title; }
    // Shown as given (a name the user chose), not translated.
    void setTitle(const QString &title);
    bool embedded() const { return m_embedded; }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    void closeScreen();
    QString m_title;
    bool m_embedded;
    std::function<void()> m_onHome;
};

// The screens the frame opens whose content other parts of the program
// build; for now their frames. `onHome` set means embedded in the centre.
QWidget *zelvaneNotificationsScreen(std::function<void()> onHome);
QWidget *zelvaneSettingsScreen(std::function<void()> onHome, std::function<void(int)> onOpenPage);
QWidget *zelvaneBridgeScreen(std::function<void()> onHome);
// The bridge menu pushed full screen, opening its Hub Pro page once loaded.
QWidget *zelvaneHubProScreen();
QWidget *zelvaneLocalSyncScreen(std::function<void()> onHome);
QWidget *zelvaneSyncScreen(std::function<void()> onHome);
