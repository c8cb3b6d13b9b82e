/*
 * Nests a scroll area, a page and a body capped at 720, then hands back the body's column;
 * viewport and page have their automatic fill switched off so that what lies behind shows through.
 */
#include "sync_screens/centred_column_widget.h"

#include "widgets/zelvane_panel.h"

#include <QHBoxLayout>
#include <QScrollArea>
#include <QVBoxLayout>

QVBoxLayout *zelvaneCentredScrollColumn(QVBoxLayout *outer, QWidget *screen, const QString &scrollName)
{
    auto *scroll = new QScrollArea(screen);
    scroll->setObjectName(scrollName);
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->viewport()->setAutoFillBackground(false);
    outer->addWidget(scroll, 1);
    auto *content = new QWidget;
    content->setAutoFillBackground(false);
    scroll->setWidget(content);
    zelvaneClearScrollBackground(scroll);
    auto *centre = new QHBoxLayout(content);
    centre->setContentsMargins(0, 0, 0, 0);
    auto *body = new QWidget(content);
    body->setMaximumWidth(720);
    // The row centres its only, capped widget: in 1000 of width, 140 stays free on either side.
    centre->addWidget(body);
    auto *column = new QVBoxLayout(body);
    column->setContentsMargins(16, 12, 16, 16);
    column->setSpacing(14);
    return column;
}
