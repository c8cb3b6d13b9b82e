#pragma once
// "SETTINGS": the entries that lead to the other parts of the program, the
// connection mode, the display language and the button that closes the
// program. Pushed full screen (the app header, drawer and bottom bar) or
// embedded in the wide frame's centre, where `onHome` is the main screen's
// home with its state and `onOpenPage` shows one of its pages. The screen
// keeps no state: only the connection-mode card reads its mode again after
// its dialog.
#include <QCoro/QCoroTask>
#include <QWidget>
#include <functional>
#include <memory>

class ClockTimer;
class HomeMenuCard;
class QLabel;
class ZelvaneStyledButton;

class SettingsScreen : public QWidget {
    Q_OBJECT
public:
    SettingsScreen(bool embedded, std::function<void()> onHome, std::function<void(int)> onOpenPage,
                   QWidget *parent = nullptr);
    ~SettingsScreen() override;
    bool embedded() const { return m_embedded; }

    // The close sequence of "FERMER ZELVANE": keep-awake off, the journal's
    // pending writes awaited, then "closeWindow" on "zelvane/device"; a
    // failure shows the message bar for 4 s.
    QCoro::Task<> closeProgram();
    // "LANGUAGE": the language dialog, awaited.
    QCoro::Task<> chooseLanguage();
    QCoro::Task<> chooseConnectionMode();

    static const QString kCloseUnavailable;

protected:
    void paintEvent(QPaintEvent *event) override;
    void showEvent(QShowEvent *event) override;

private:
    void build();
    void openHome();
    void openMainPage(int page);
    void openFeaturePage(int page, const std::function<QWidget *()> &builder);
    void refreshModeCard();
    void refreshHubPro();
    void showMessage(const QString &text, int ms);

    bool m_embedded;
    std::function<void()> m_onHome;
    std::function<void(int)> m_onOpenPage;
    HomeMenuCard *m_modeCard = nullptr;
    HomeMenuCard *m_hubProCard = nullptr;
    ZelvaneStyledButton *m_closeButton = nullptr;
    QLabel *m_messageBar = nullptr;
    std::unique_ptr<ClockTimer> m_messageTimer;
    bool m_closing = false;
};

// The connection-mode card's subtitle for the stored mode.
QString zelvaneConnectionModeSubtitle();
