#pragma once
// What a translated text element shows: its French text looked up in the
// published translations, whole or piece by piece, and optionally cut to its
// first character.
#include <QString>
#include <QStringList>

struct TranslatedTextOptions {
    bool composite = false;          // translate piece by piece (status lines, messages)
    bool firstCharacterOnly = false; // keep the first user-perceived character
};

QString zelvaneTranslatedText(const QString &source, const QStringList &ids, TranslatedTextOptions options = {});
// The first extended grapheme cluster ("É" with its accent, an emoji with its
// modifiers); empty for an empty text.
QString zelvaneFirstCharacter(const QString &text);
