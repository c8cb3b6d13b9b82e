// The publication of translations and the template matcher. The input is a
// publication document followed by displayed texts, separated by "---"
// lines. A document is accepted or refused with the documented errors; every
// displayed text is looked up in every language. Matching a template gives
// captures that rebuild the text exactly, and a source always matches itself.
#include "fuzz_target.h"

#include "localization/published_texts.h"
#include "localization/text_template.h"
#include "base/async.h"
#include "base/text_spaces.h"
#include "base/json_depth.h"

namespace {

using ordered_json = nlohmann::ordered_json;

void checkTemplate(const QString &source, const QStringList &texts)
{
    const TextTemplate pattern(source);
    const auto spans = zelvanePlaceholderSpans(source);
    zelvaneFuzzCheck(pattern.placeholders().size() == spans.size(), "placeholders and spans disagree");
    QStringList literals;
    qsizetype copied = 0;
    for (const auto &[start, length] : spans) {
        literals.append(source.mid(copied, start - copied));
        copied = start + length;
    }
    literals.append(source.mid(copied));

    zelvaneFuzzCheck(pattern.match(source).has_value(), "a template does not match its own source");
    for (const QString &text : texts) {
        const std::optional<QStringList> captures = pattern.match(text);
        if (!captures)
            continue;
        if (spans.isEmpty()) {
            zelvaneFuzzCheck(captures->isEmpty() && text == source, "a template without placeholders matched another text");
            continue;
        }
        zelvaneFuzzCheck(captures->size() == spans.size(), "one capture per placeholder expected");
        QString rebuilt = literals[0];
        for (qsizetype k = 0; k < captures->size(); ++k)
            rebuilt += (*captures)[k] + literals[k + 1];
        zelvaneFuzzCheck(rebuilt == text, "captures do not rebuild the matched text");
    }
}

} // namespace

int zelvaneFuzzPublishedTexts(const uint8_t *data, size_t size)
{
    const QList<QByteArray> parts = zelvaneFuzzParts(data, size, 6);
    QStringList displayed;
    for (qsizetype i = 1; i < parts.size(); ++i)
        displayed.append(QString::fromUtf8(parts[i]));

    // Decoded as the program decodes a downloaded or cached publication.
    const std::optional<ordered_json> decoded = zelvaneDecodeJson(parts[0], kZelvanePublicationLimits);
    if (!decoded)
        return 0;
    const ordered_json &publication = *decoded;

    PublishedTexts texts;
    try {
        texts.accept(publication);
    } catch (const ZelvaneError &) {
        return 0;
    }

    // The ids and sources of the remote entries, as the program's text lists would name them.
    QStringList ids;
    QStringList sources;
    for (const ordered_json &element : publication["entries"]) {
        if (!element.is_object() || element.value("section", ordered_json()) != "remote")
            continue;
        ids.append(QString::fromStdString(element["id"].get<std::string>()));
        sources.append(QString::fromStdString(element["source"].get<std::string>()));
    }
    ids.append(QStringLiteral("absent"));

    QStringList lookups = displayed;
    for (const QString &text : displayed)
        lookups.append(zelvaneCollapseSpaces(text));
    for (const QString &source : std::as_const(sources))
        checkTemplate(source, lookups);

    for (const PublishedLanguage &language : zelvanePublishedLanguages()) {
        texts.selectLanguage(language.code);
        for (const QString &text : std::as_const(displayed)) {
            (void)texts.text(text, ids);
            (void)texts.diagnostic(text, ids);
        }
        for (const QString &source : std::as_const(sources))
            (void)texts.text(source, ids);
    }
    return 0;
}

ZELVANE_FUZZ_TARGET(zelvaneFuzzPublishedTexts)
