#pragma once
// The root of the user interface: the app's theme, its title, and the
// navigator whose first page is the start screen. Every page is shown as
// ZelvaneAppleTypography around ZelvaneRemoteShell around the page.
#include <QWidget>

class ZelvaneNavigator;

class ZelvaneApp : public QWidget {
    Q_OBJECT
public:
    explicit ZelvaneApp(QWidget *parent = nullptr);
    ZelvaneNavigator *navigator() const { return m_navigator; }

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    ZelvaneNavigator *m_navigator;
};
