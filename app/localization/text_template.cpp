/*
 * Splits a source into literal pieces and placeholders, matches a displayed text against them, and
 * fills values into a text. One scanner serves both splitting and filling, so they agree on what a
 * placeholder is. Captures come out in placeholder order, which lets the two lists be paired into
 * the map that filling reads.
 */
#include "localization/text_template.h"

#include "base/text_spaces.h"

QList<QPair<qsizetype, qsizetype>> zelvanePlaceholderSpans(const QString &text)
{
    QList<QPair<qsizetype, qsizetype>> spans;
    const qsizetype n = text.size();
    qsizetype i = 0;
    while (i < n) {
        if (text[i] != u'{') {
            ++i;
            continue;
        }
        qsizetype j = i + 1;
        while (j < n && text[j] != u'{' && text[j] != u'}')
            ++j;
        if (j < n && text[j] == u'}' && j > i + 1) {
            spans.append({i, j + 1 - i});
            i = j + 1;
        } else {
            // Only the brace is skipped, so an inner one gets its own try: "{a{b}" gives the span
            // (2, 3), and "{}" gives none.
            ++i;
        }
    }
    return spans;
}

TextTemplate::TextTemplate(const QString &source)
{
    qsizetype copied = 0;
    QString literalText;
    for (const auto &[start, length] : zelvanePlaceholderSpans(source)) {
        m_literals.append(source.mid(copied, start - copied));
        m_placeholders.append(source.mid(start, length));
        literalText += m_literals.last();
        copied = start + length;
    }
    m_literals.append(source.mid(copied));
    literalText += m_literals.last();
    // "{n} / {m}" leaves one character after trimming and is unusable. match() does not consult
    // this flag, so callers must.
    m_usable = m_placeholders.isEmpty() || zelvaneTrim(literalText).size() >= 3;
}

std::optional<QStringList> TextTemplate::match(const QString &text) const
{
    const QString &first = m_literals.first();
    if (m_placeholders.isEmpty())
        return text == first ? std::optional(QStringList()) : std::nullopt;
    // (An empty piece matches even an empty text, null or not.)
    if (!first.isEmpty() && !text.startsWith(first))
        return std::nullopt;
    // Placing each middle piece at its leftmost occurrence gives every
    // placeholder its shortest text, and never prevents a match that a later
    // placement would allow.
    QStringList captures;
    // "{a} - {b}" on "x - y - z" finds the middle piece at 1, capturing "x", then "y - z".
    qsizetype position = first.size();
    for (qsizetype k = 1; k + 1 < m_literals.size(); ++k) {
        const qsizetype found = m_literals[k].isEmpty() ? position : text.indexOf(m_literals[k], position);
        if (found < 0)
            return std::nullopt;
        captures.append(text.mid(position, found - position));
        position = found + m_literals[k].size();
    }
    const QString &last = m_literals.last();
    // The length test keeps the last piece from overlapping consumed text: "ab{n}ba" must not
    // match "aba", where 3 - 2 is below position 2.
    if (text.size() - last.size() < position || (!last.isEmpty() && !text.endsWith(last)))
        return std::nullopt;
    captures.append(text.mid(position, text.size() - last.size() - position));
    return captures;
}

QString zelvaneFillPlaceholders(const QString &text, const QHash<QString, QString> &values)
{
    QString out;
    qsizetype copied = 0;
    for (const auto &[start, length] : zelvanePlaceholderSpans(text)) {
        auto it = values.constFind(text.mid(start, length));
        // `copied` stays put, so the next copy includes the unknown placeholder unchanged.
        if (it == values.constEnd())
            continue;
        out += QStringView(text).mid(copied, start - copied);
        out += *it;
        copied = start + length;
    }
    out += QStringView(text).mid(copied);
    return out;
}
