#pragma once
// The signed-in account's first name, or an invitation to connect an account.
#include <QWidget>
#include <functional>

class QPushButton;
class ZelvaneText;

// Shows nothing when a token is stored but the first name is not known yet;
// "Compte Zelvane à connecter" (a text button running `onConnect`) when
// signed out; else the first name (`nameOnly`) or "Hello Zelvane <name> !".
class ZelvaneAccountIdentity : public QWidget {
    Q_OBJECT
public:
    ZelvaneAccountIdentity(std::function<void()> onConnect, bool centered, bool nameOnly, QWidget *parent = nullptr);
    // Reads the account's state again (after the account changed).
    void rebuild();
    // What shows now: empty, the connect text, or the name text.
    QString shownText() const;

protected:
    void showEvent(QShowEvent *event) override;

private:
    std::function<void()> m_onConnect;
    bool m_centered;
    bool m_nameOnly;
    ZelvaneText *m_name;
    QPushButton *m_connect;
};

// The settings screen's greeting: "Hello Zelvane <name> !" in the cyan
// accent when a first name is known, else nothing. Its set-up starts a
// refresh of the account name.
class ZelvaneAccountGreeting : public QWidget {
    Q_OBJECT
public:
    explicit ZelvaneAccountGreeting(QWidget *parent = nullptr);
    void rebuild();
    QString shownText() const;

private:
    ZelvaneText *m_label;
};

// The first name's text size: 20 on a screen at least 600 wide, else 16.
int zelvaneAccountNamePixelSize(int screenWidth);
