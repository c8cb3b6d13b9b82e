#pragma once
// The start screen: the lamp, the title "ZELVANE" under a moving colour
// gradient and, for a signed-in account, a greeting. It plays a 700 ms
// intro, stays at least 800 ms while the account's preferences and bridge
// access are restored (at most 12 s), then gives way to the main screen.
#include <QCoro/QCoroTask>
#include <QPixmap>
#include <QPointer>
#include <QWidget>
#include <optional>

class QVariantAnimation;

inline constexpr int kSplashMinimumMs = 800;
inline constexpr int kSplashAccountCapMs = 12000;
inline constexpr int kSplashToMainFadeMs = 280;

class ZelvaneSplashScreen : public QWidget {
    Q_OBJECT
public:
    explicit ZelvaneSplashScreen(QWidget *parent = nullptr);
    ~ZelvaneSplashScreen() override;

    // The intro's progress, 0 to 1.
    double introValue() const;
    // Jumps to the end of the intro.
    void finishIntro();
    // "Hello Zelvane <first name> !", or empty while no first name is known.
    QString greetingText() const;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    static QCoro::Task<> refreshAccountName(QPointer<ZelvaneSplashScreen> self);
    static QCoro::Task<> restoreAccountAndOpenMain(QPointer<ZelvaneSplashScreen> self);

    QVariantAnimation *m_controller;
    std::optional<QString> m_accountFirstName;
    // Counts the changes of what the start screen shows after its intro.
    int m_looks = 0;
    QPixmap m_picture;
    QPixmap m_shownPicture;
};
