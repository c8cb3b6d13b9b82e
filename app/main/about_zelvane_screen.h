#pragma once
// "About ZELVANE": the program's picture, name and version, the slogan, what
// it is for, and the links to the maker's and the service's web sites. A
// click on the card anywhere but a link or a button goes home. Pushed over
// the settings (in the wide frame, on the centre's navigator), so its back
// actions return to them; alone on its stack they go home.
#include <QWidget>
#include <functional>

// The two web sites the screen links to (secure addresses).
inline const QString kZelvaneMakerSite = QStringLiteral("https://zelvane.app");
inline const QString kZelvaneServiceSite = QStringLiteral("https://www.zelvane.com");

class AboutZelvaneScreen : public QWidget {
    Q_OBJECT
public:
    AboutZelvaneScreen(bool embedded, std::function<void()> onHome, QWidget *parent = nullptr);
    bool embedded() const { return m_embedded; }
    // `onHome`, else a new main screen on its home page.
    void goHomeAction();
    // Back one page when the stack allows it, else home.
    void goBack();

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    bool m_embedded;
    std::function<void()> m_onHome;
};
