#pragma once
// Page 0 of the main screen. `HomePages` holds the two home pages and shows
// the desktop home on a wide window, the phone home on a narrow one and
// whenever the colour-theme panel is open.
//
// The phone home (`HomePage`): the power button of the whole house, the
// whole-house brightness, the status line of the home target and the mode,
// the cards to the lights, the disco, a random ambiance and the ambiances,
// the active ambiance's card, the colour-theme entry and the bridge card.
// It keeps no state: every refresh reads the model.
#include <QStackedWidget>
#include <QWidget>

class AnimatedSlogan;
class DesktopHomePage;
class HomeMenuCard;
class HomePowerRing;
class MainScreen;
class MainScreenState;
class PimpZelvanePanel;
class QLabel;
class QVBoxLayout;
class RainbowHueSlider;
class QAbstractButton;
class QScrollArea;

// The power button and its caption (shared by the phone page's two states).
class HomePowerBlock : public QWidget {
    Q_OBJECT
public:
    HomePowerBlock(MainScreenState &state, QWidget *parent = nullptr);
    void refresh(const QColor &homeColor);
    HomePowerRing *button() const { return m_button; }

private:
    MainScreenState &m_state;
    HomePowerRing *m_button;
    QLabel *m_caption;
};

class HomePage : public QWidget {
    Q_OBJECT
public:
    HomePage(MainScreen &screen, QWidget *parent = nullptr);
    // Null until the colour-theme panel is first opened.
    PimpZelvanePanel *pimpPanel() const { return m_pimpPanel; }
    // Reads the model again.
    void refresh();
    // One frame of the animated cards (the 160 ms repaint).
    void animate();

protected:
    void showEvent(QShowEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;

private:
    void build();
    QWidget *buildRandomAmbianceCard();

    MainScreen &m_screen;
    MainScreenState &m_state;
    QScrollArea *m_scroll = nullptr;
    HomePowerBlock *m_power = nullptr;
    QWidget *m_normal = nullptr;
    QVBoxLayout *m_pimpSlot = nullptr;
    PimpZelvanePanel *m_pimpPanel = nullptr;
    QLabel *m_brightnessValue = nullptr;
    RainbowHueSlider *m_slider = nullptr;
    QLabel *m_status = nullptr;
    HomeMenuCard *m_discoCard = nullptr;
    QAbstractButton *m_pulseArrow = nullptr;
    QWidget *m_activeCaption = nullptr;
    QWidget *m_activeFrame = nullptr;
    HomeMenuCard *m_activeCard = nullptr;
    QWidget *m_bridgeDot = nullptr;
};

class HomePages : public QStackedWidget {
    Q_OBJECT
public:
    HomePages(MainScreen &screen, QWidget *parent = nullptr);
    // Null until the frame first asks for that page.
    HomePage *phonePage() const { return m_phone; }
    DesktopHomePage *desktopPage() const { return m_desktop; }
    // Shows the page the frame and the model ask for; nothing while hidden
    // unless `beforeShown` (the screen was sized before it shows).
    void choose(bool beforeShown = false);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void showEvent(QShowEvent *event) override;

private:
    MainScreen &m_screen;
    HomePage *m_phone = nullptr;
    DesktopHomePage *m_desktop = nullptr;
};

// The home colour: the ON colour while the home target is fully on, else
// the OFF colour.
QColor zelvaneHomeColor(const MainScreenState &state);
