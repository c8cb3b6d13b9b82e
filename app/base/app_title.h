#pragma once
// The program's one title and version text: the app's title, the window's
// title, the drawers' and the about screen's version line, the support
// upload and the exported journal's heading all show these characters.
#include <QString>

inline const QString kZelvaneAppTitle = QStringLiteral("Zelvane 1.0 (V219)");
