#pragma once
// Masks private data in a journal message before it is stored: web
// addresses, bearer credentials, key and secret assignments, long
// identifiers (bare keys), IPv4 and IPv6 addresses, e-mail addresses and
// coordinates, in that order of priority. A key is masked whole whatever
// text surrounds it, and masking a masked text changes nothing.
#include <QString>

QString hueSanitizeJournalMessage(const QString &message);
