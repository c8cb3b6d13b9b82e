#pragma once
// The top bar of the main screen and of pushed screens: the menu and board
// buttons at the left, the title in the middle, notifications and settings
// at the right, on black, 56 high. Narrow (below 390 wide) it packs tighter.
#include <QAbstractButton>
#include <QWidget>
#include <functional>

class AnimatedHeaderTitle;
class QVariantAnimation;
class ZelvaneIconButton;

// The board button's icon: a cell tower that pulses while the board signals
// (hue, a glowing dot and a scale follow the animation's value).
class AppHeaderBoardIcon : public QWidget {
    Q_OBJECT
public:
    explicit AppHeaderBoardIcon(QWidget *parent = nullptr);
    void setSignalValue(bool signalOn, double value);
    bool signalOn() const { return m_signalOn; }
    double value() const { return m_value; }
    // The icon's colour now.
    QColor iconColor() const;
    double scale() const;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    bool m_signalOn = false;
    double m_value = 0;
};

class AppHeader : public QWidget {
    Q_OBJECT
public:
    static constexpr int kHeight = 56;
    static constexpr int kNarrowBelow = 390;

    explicit AppHeader(QWidget *parent = nullptr);

    // Actions; an unset one takes the default of pushed screens (board: a new
    // main screen on page 6; notifications and settings: their screens
    // pushed full screen). The title tap does nothing when unset.
    std::function<void()> onTitleTap;
    std::function<void()> onBoard;
    std::function<void()> onNotifications;
    std::function<void()> onSettings;

    // The board button pulses while true.
    void setBoardSignal(bool on);
    bool boardSignal() const { return m_boardSignal; }
    // The animation's value (0 when the signal is off).
    double boardSignalValue() const;

    bool narrow() const;
    int leadingWidth() const;
    int titleSpacing() const;
    int settingsInset() const;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void resizeEvent(QResizeEvent *event) override;
    void paintEvent(QPaintEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void layoutChildren();
    void openDrawer();
    void board();
    void notifications();
    void settings();

    bool m_boardSignal = false;
    ZelvaneIconButton *m_menuButton;
    ZelvaneIconButton *m_boardButton;
    AppHeaderBoardIcon *m_boardIcon;
    AnimatedHeaderTitle *m_title;
    ZelvaneIconButton *m_notificationsButton;
    ZelvaneIconButton *m_settingsButton;
    QVariantAnimation *m_boardSignalController;
};
