/*
 * Picks one of the two lookups of the single PublishedTexts instance, then cuts the translation,
 * not the French source, so an initial follows the chosen language.
 */
#include "localization/translated_text.h"

#include "localization/published_texts.h"

#include <QTextBoundaryFinder>

QString zelvaneTranslatedText(const QString &source, const QStringList &ids, TranslatedTextOptions options)
{
    PublishedTexts &texts = PublishedTexts::instance();
    const QString shown = options.composite ? texts.diagnostic(source, ids) : texts.text(source, ids);
    return options.firstCharacterOnly ? zelvaneFirstCharacter(shown) : shown;
}

QString zelvaneFirstCharacter(const QString &text)
{
    if (text.isEmpty())
        return text;
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text);
    const qsizetype end = finder.toNextBoundary();
    // Without a boundary the finder returns -1, and the whole text is kept.
    return end > 0 ? text.left(end) : text;
}
