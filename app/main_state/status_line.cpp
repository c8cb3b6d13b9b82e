#include "main_state/status_line.h"

#include <QStringList>

ZelvaneStatusTone zelvaneStatusTone(const QString &text)
{
    // What the operations write when the bridge did not do what was asked.
    static const QStringList failures = {
        QStringLiteral("impossible"),    QStringLiteral("inaccessible"), QStringLiteral("injoignable"),
        QStringLiteral("non connecté"),  QStringLiteral("refuse"),       QStringLiteral("Erreur"),
        QStringLiteral("non trouvé"),    QStringLiteral("non appliquée"), QStringLiteral("non confirmée"),
        QStringLiteral("aucune lampe"),
    };
    if (text.contains(QStringLiteral(" : 0 lampe(s) sur ")))
        return ZelvaneStatusTone::error;
    for (const QString &word : failures)
        if (text.contains(word, Qt::CaseInsensitive))
            return ZelvaneStatusTone::error;
    // Part of the lamps answered, or a general OFF cut the walk.
    if (text.contains(QStringLiteral("interrompu")) || text.contains(QStringLiteral(" lampe(s) sur ")))
        return ZelvaneStatusTone::warning;
    return ZelvaneStatusTone::plain;
}
