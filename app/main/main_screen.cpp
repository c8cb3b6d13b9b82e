#include "main/main_screen.h"

#include <QPainter>

MainScreen::MainScreen(int initialPage, QWidget *parent) : QWidget(parent), m_initialPage(initialPage)
{
    setObjectName(QStringLiteral("mainScreen"));
}

void MainScreen::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.fillRect(rect(), palette().color(QPalette::Window));
}
