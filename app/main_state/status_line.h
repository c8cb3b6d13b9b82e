#pragma once
// How the main screen's status line is shown: the operations write plain
// French texts; the strip under the centre page shows failures in the error
// colour and partial results in the warning colour.
#include <QString>

enum class ZelvaneStatusTone { plain, warning, error };

// The tone of one of the program's status texts.
ZelvaneStatusTone zelvaneStatusTone(const QString &text);
