#pragma once
// The main screen: the frame that holds the program's pages. The start
// screen opens it on page 0.
#include <QWidget>

class MainScreen : public QWidget {
    Q_OBJECT
public:
    explicit MainScreen(int initialPage = 0, QWidget *parent = nullptr);
    int initialPage() const { return m_initialPage; }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    int m_initialPage;
};
