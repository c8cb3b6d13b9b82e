#pragma once
// The journal as it leaves the device, only when the user asks: the plain
// text export (copied to the clipboard) and the support report (the export
// and the user's remark). Every message is masked on the way out, and every
// exact occurrence of a secret the program holds becomes "[secret masqué]".
#include "diagnostics/notification_item.h"

#include <QList>
#include <QString>
#include <QStringList>

// What a text leaving the device goes through: the journal's masking, then
// the held secrets (zelvaneHeldSecrets(), read once by the caller).
QString hueMaskLeavingText(const QString &text, const QStringList &secrets);

// The export, lines joined by "\n" without a final one:
//   "Zelvane 1.0 (V219) — JOURNAL ERREURS"
//   "Appareil : windows"
//   "<n> événement(s) · dates locales avec décalage UTC"
//   ""
//   one line per entry, in the order given: the local date (ISO, no zone,
//   microseconds when not zero), the offset "+hh:mm" / "-hh:mm",
//   " [LEVEL] " and the masked message (which may span several lines).
QString hueErrorJournalExport(const QList<HueNotificationItem> &entries);

// One entry's line of the export (`secrets`: zelvaneHeldSecrets()).
QString hueErrorJournalExportLine(const HueNotificationItem &entry, const QStringList &secrets);

// The support report: the export, "\n\nRemarque : " and the remark trimmed
// and masked (the remark part is there even when the remark is empty).
QString hueSupportJournalReport(const QString &exportText, const QString &remark);
