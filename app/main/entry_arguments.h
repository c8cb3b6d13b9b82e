#pragma once
// The command-line arguments the host handed to the application (after the
// program name, decoded from UTF-8).
#include <QStringList>

const QStringList &zelvaneEntryArguments();
void zelvaneSetEntryArguments(QStringList arguments);
