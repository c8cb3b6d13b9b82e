/*
 * Checks that a template matched by its literal pieces gives the same captures as an anchored
 * regular expression with lazy groups. The reference pattern is built from the placeholder spans
 * of the same source, and it judges both a hand-written table and thousands of random templates.
 * The other tests cover which templates count as usable, how much CPU time a hostile-looking text
 * may cost, and what filling does with a placeholder that has no value.
 */
#include "localization/text_template.h"
#include "support/zelvane_test.h"

#include <QRegularExpression>
#include <gtest/gtest.h>
#include <random>

// Stays outside the anonymous namespace: GoogleTest finds it by argument-dependent lookup, and
// QString lives in the global namespace.
inline void PrintTo(const QString &text, std::ostream *os) { *os << '"' << text.toStdString() << '"'; }

namespace {

// The anchored pattern with lazy captures that the templates stand for.
std::optional<QStringList> regexMatch(const QString &source, const QString &text)
{
    QString pattern = QStringLiteral("^");
    qsizetype copied = 0;
    // Literal text is escaped and each span becomes one group, so "aa{x}aa" turns into
    // ^aa([\s\S]*?)aa$. The class [\s\S] also takes line breaks, which a plain dot would refuse.
    for (const auto &[start, length] : zelvanePlaceholderSpans(source)) {
        pattern += QRegularExpression::escape(source.mid(copied, start - copied)) + QStringLiteral("([\\s\\S]*?)");
        copied = start + length;
    }
    pattern += QRegularExpression::escape(source.mid(copied)) + QStringLiteral("$");
    const auto match = QRegularExpression(pattern).match(text);
    if (!match.hasMatch())
        return std::nullopt;
    QStringList captures = match.capturedTexts();
    // Entry 0 is the whole match, not a capture. Without placeholders an empty list remains, which
    // differs from the nullopt of a failed match.
    captures.removeFirst();
    return captures;
}

TEST(TextTemplate, MatchesByLiteralPieces)
{
    struct Case {
        QString source;
        QString text;
        std::optional<QStringList> captures;
    } cases[] = {
        {QStringLiteral("Il reste {n} lampes"), QStringLiteral("Il reste 12 lampes"), QStringList{QStringLiteral("12")}},
        {QStringLiteral("{a} et {b}"), QStringLiteral("x et y et z"), QStringList{QStringLiteral("x"), QStringLiteral("y et z")}},
        {QStringLiteral("{a}{b} fin"), QStringLiteral("abc fin"), QStringList{QString(), QStringLiteral("abc")}},
        {QStringLiteral("de {a} à {b}"), QStringLiteral("de  à "), QStringList{QString(), QString()}},
        {QStringLiteral("aa{x}aa"), QStringLiteral("aaa"), std::nullopt}, // the pieces may not overlap
        {QStringLiteral("aa{x}aa"), QStringLiteral("aaaa"), QStringList{QString()}},
        {QStringLiteral("Bonjour"), QStringLiteral("Bonjour"), QStringList{}},
        {QStringLiteral("Bonjour"), QStringLiteral("Bonjour !"), std::nullopt},
        {QStringLiteral("Lampe {n}"), QStringLiteral("lampe 3"), std::nullopt}, // case sensitive
        {QStringLiteral("{x} (a.b*)"), QStringLiteral("z (a.b*)"), QStringList{QStringLiteral("z")}},
        {QStringLiteral("n{}{x"), QStringLiteral("n{}{x"), QStringList{}}, // no placeholder here
    };
    // The table is held against the reference pattern too, so a wrong expectation shows up as a
    // failure of the second check.
    for (const auto &c : cases) {
        EXPECT_EQ(TextTemplate(c.source).match(c.text), c.captures) << c.source.toStdString() << " / " << c.text.toStdString();
        EXPECT_EQ(regexMatch(c.source, c.text), c.captures) << c.source.toStdString() << " / " << c.text.toStdString();
    }
}

TEST(TextTemplate, GivesTheSameCapturesAsTheLazyPattern)
{
    // Small alphabets make many near-matches: every case must agree with
    // the regular expression, matched or not.
    std::mt19937 random(7);
    const QString letters = QStringLiteral("ab ");
    auto word = [&](int maxLength) {
        QString out;
        const int length = int(random() % (maxLength + 1));
        for (int i = 0; i < length; ++i)
            out += letters[random() % letters.size()];
        return out;
    };
    int matched = 0;
    for (int round = 0; round < 3000; ++round) {
        QString source = word(3);
        // Zero to three placeholders, named p0 to p2, so a name may occur twice and two
        // placeholders may touch when the word between them is empty.
        const int placeholders = int(random() % 4);
        for (int p = 0; p < placeholders; ++p)
            source += QStringLiteral("{p%1}").arg(random() % 3) + word(3);
        const QString text = word(12);
        const auto expected = regexMatch(source, text);
        matched += expected.has_value();
        ASSERT_EQ(TextTemplate(source).match(text), expected) << source.toStdString() << " / " << text.toStdString();
    }
    // Guards the comparison itself: if nearly all rounds failed to match, agreement would say
    // little about the captures.
    EXPECT_GT(matched, 100);
}

TEST(TextTemplate, ShortLiteralTemplatesAreNotUsable)
{
    EXPECT_FALSE(TextTemplate(QStringLiteral("{a} {b}")).usable());
    EXPECT_FALSE(TextTemplate(QStringLiteral(" {a}: ")).usable());
    // Two letters beside a placeholder are too few and the three of the next line are enough;
    // spaces and the colon above do not help.
    EXPECT_FALSE(TextTemplate(QStringLiteral("{a} et")).usable());
    EXPECT_TRUE(TextTemplate(QStringLiteral("{a} est")).usable());
    EXPECT_TRUE(TextTemplate(QStringLiteral("OK")).usable()); // no placeholder
}

TEST(TextTemplate, ManyPlaceholdersOverALongTextAnswerQuickly)
{
    // A lazy-capture pattern backtracks exponentially on this one.
    QString source;
    for (int i = 0; i < 40; ++i)
        source += QStringLiteral("{p%1}a").arg(i);
    // The text holds no b, so this source cannot match, yet a backtracking search would try the
    // ways to share out the a's first. Chopping the b off again below leaves a source that does
    // match.
    source += QStringLiteral("b");
    const QString text = QString(200000, QLatin1Char('a'));
    // CPU time, not wall time: a busy machine does not make the match costlier.
    const int64_t before = threadCpuMillis();
    EXPECT_FALSE(TextTemplate(source).match(text));
    EXPECT_TRUE(TextTemplate(source.chopped(1)).match(text));
    EXPECT_LT(threadCpuMillis() - before, 500);
}

TEST(TextTemplate, FillsKnownPlaceholdersOnly)
{
    // The value looks like a placeholder itself. It must come out as given, and the {m} already in
    // the text stays because it has no entry.
    const QHash<QString, QString> values{{QStringLiteral("{n}"), QStringLiteral("{m}")}};
    EXPECT_EQ(zelvaneFillPlaceholders(QStringLiteral("{n} and {m} and {n}"), values), QStringLiteral("{m} and {m} and {m}"));
}

} // namespace
