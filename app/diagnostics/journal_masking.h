#pragma once
// Masks private data in a journal message before it is stored: web
// addresses, bearer credentials, key and secret assignments, IPv4 and IPv6
// addresses, e-mail addresses, coordinates and long identifiers, in that
// order. Masking a masked text changes nothing.
#include <QString>

QString hueSanitizeJournalMessage(const QString &message);
