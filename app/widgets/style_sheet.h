#pragma once
// Setting a widget's style sheet restyles it and its children, even when the
// text is the same: the refreshes that colour a widget this way set it only
// when it changed.
#include <QString>
#include <QWidget>

inline void zelvaneSetStyleSheet(QWidget *widget, const QString &sheet)
{
    if (widget->styleSheet() != sheet)
        widget->setStyleSheet(sheet);
}
