#pragma once
// The scrolling body of the account and sharing screens: one column at most
// 720 wide, centred in the width there is, on what lies behind it.
#include <QString>

class QVBoxLayout;
class QWidget;

// Adds the scroll area named `scrollName` to `outer` (stretching) and
// returns the column's layout; its widgets take the column's page as parent.
QVBoxLayout *zelvaneCentredScrollColumn(QVBoxLayout *outer, QWidget *screen, const QString &scrollName);
