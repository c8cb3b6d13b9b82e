#pragma once
// A published source text that may hold placeholders ("{name}"). A
// displayed text matches it when it begins with the first literal piece,
// ends with the last one and holds the pieces in between in order; each
// placeholder takes the shortest text that lets the rest match (the first
// placeholder first). Matching uses plain string search only, so a long or
// hostile publication costs at most a few scans of the displayed text.
#include <QHash>
#include <QString>
#include <QStringList>
#include <optional>

class TextTemplate {
public:
    TextTemplate() = default;
    explicit TextTemplate(const QString &source);

    // The placeholders in order, braces included ("{n}").
    const QStringList &placeholders() const { return m_placeholders; }
    // False for a template whose literal text, trimmed, is shorter than three
    // characters: it would match nearly anything.
    bool usable() const { return m_usable; }
    // The text each placeholder stands for, in order; nothing when the text
    // does not match. Without placeholders only the source itself matches.
    std::optional<QStringList> match(const QString &text) const;

private:
    QStringList m_literals; // one more than the placeholders
    QStringList m_placeholders;
    bool m_usable = true;
};

// The placeholders of a text: every "{...}" without inner braces, left to
// right, as (start, length).
QList<QPair<qsizetype, qsizetype>> zelvanePlaceholderSpans(const QString &text);
// Replaces each placeholder of `text` that `values` knows; others stay.
QString zelvaneFillPlaceholders(const QString &text, const QHash<QString, QString> &values);
