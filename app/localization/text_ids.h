#pragma once
// Text ids bind the program's French texts to the entries of the published
// translations: 24 lowercase hexadecimal digits. A text's id is derived from
// its French source (the first 96 bits of its SHA-256), so a text carries
// the same id wherever it is used and the service publishes each entry
// under the id of its source.
//
// Each place of use keeps its list as a constant, because the translations
// cache their results per list object:
//   static const QStringList ids = zelvaneTextIds({u"NOTIFICATIONS"});
#include <QStringList>
#include <QStringView>
#include <initializer_list>

QString zelvaneTextId(QStringView frenchSource);
QStringList zelvaneTextIds(std::initializer_list<QStringView> frenchSources);

// The one list carried by texts assembled at run time (names, counts, status
// lines, notification messages): the ids of the program's sentences and
// templates.
const QStringList &zelvaneSharedTextIds();
// The French sources behind the shared list.
const QStringList &zelvaneSharedTextSources();
