#pragma once
// Fits a page to the window on a black background: at most 1600 wide on a
// wide window, a phone-sized frame (at most 430 wide) on a narrower one. The
// page sees its frame as its screen and is clipped to it.
#include <QPointer>
#include <QWidget>

class ZelvaneRemoteShell : public QWidget {
    Q_OBJECT
public:
    // Takes `page` as its child; an empty box stands in for a missing page.
    explicit ZelvaneRemoteShell(QWidget *page, QWidget *parent = nullptr);
    QWidget *page() const { return m_page; }
    // Takes `page` in place of the current one, which is destroyed.
    void setPage(QWidget *page);

protected:
    void resizeEvent(QResizeEvent *event) override;
    void paintEvent(QPaintEvent *event) override;

private:
    QPointer<QWidget> m_page;
};

// Turns off the bold-text accessibility setting for its subtree: the pages
// below it keep the weights they ask for. Desktop platforms have no such
// setting, so the wrapper only holds its child.
class ZelvaneAppleTypography : public QWidget {
    Q_OBJECT
public:
    explicit ZelvaneAppleTypography(QWidget *child, QWidget *parent = nullptr);
    QWidget *child() const { return m_child; }

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    QPointer<QWidget> m_child;
};
