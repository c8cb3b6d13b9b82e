/*
 * Checks hueSanitizeJournalMessage in three ways: a table of exact inputs and outputs, random
 * texts with a known key buried in them, and one very long text with a limit on CPU time. The
 * table and the random texts also send the result through the function a second time and require
 * it back unchanged, so a placeholder must not itself match a rule. The last group of the table
 * holds inputs where two rules claim touching or shared characters.
 */
#include "diagnostics/journal_masking.h"
#include "support/zelvane_test.h"

#include <QStringList>
#include <gtest/gtest.h>
#include <random>

namespace {

// The texts are QString because some inputs are joined at run time from literals and an invisible
// space. The name is printed on failure but does not name the test.
struct MaskCase {
    const char *name;
    QString input;
    QString expected;
};

class JournalMasking : public ::testing::TestWithParam<MaskCase> {};

TEST_P(JournalMasking, MasksAndStaysStableWhenMaskedAgain)
{
    const MaskCase &c = GetParam();
    const QString masked = hueSanitizeJournalMessage(c.input);
    EXPECT_EQ(masked, c.expected) << c.name;
    // Feeds back the real output, not the expected text. For example "Bearer [masqué]" still
    // starts with the word that announces a credential, yet the second pass must leave it alone.
    EXPECT_EQ(hueSanitizeJournalMessage(masked), masked) << c.name;
}

// Written as code points because both look like a plain space in an editor. A rule that tests for
// the ASCII space alone fails the cases using them: the no-break space must separate "bearer" from
// its credential, and the ideographic space must end a web address.
const QString nbsp = QString(QChar(0x00A0));
const QString ideographicSpace = QString(QChar(0x3000));

INSTANTIATE_TEST_SUITE_P(
    Rules, JournalMasking,
    ::testing::Values(
        // The two sentences every journal must survive.
        MaskCase{"all four in order",
                 QStringLiteral("https://hue.example/api/x?key=abc&v=2 Bearer eyJhbGci.payload token=s3cr3t 192.168.1.20"),
                 QStringLiteral("[adresse masquée] Bearer [masqué] [secret masqué] [IP masquée]")},
        MaskCase{"latitude and longitude", QStringLiteral("48.85661,-2.35222"),
                 QStringLiteral("[position masquée],[position masquée]")},
        MaskCase{"address inside a web address", QStringLiteral("voir http://192.168.1.2/api/config"),
                 QStringLiteral("voir [adresse masquée]")},
        // 1. web addresses
        MaskCase{"upper-case scheme, ends at <", QStringLiteral("HTTPS://Example.com/a?b=c<br>"),
                 QStringLiteral("[adresse masquée]<br>")},
        MaskCase{"scheme alone", QStringLiteral("http:// rien"), QStringLiteral("http:// rien")},
        MaskCase{"ends at a Unicode space", QStringLiteral("http://a.b/c") + ideographicSpace + QStringLiteral("suite"),
                 QStringLiteral("[adresse masquée]") + ideographicSpace + QStringLiteral("suite")},
        // 2. bearer credentials
        MaskCase{"bearer after a no-break space", QStringLiteral("bearer") + nbsp + QStringLiteral("abc,def"),
                 QStringLiteral("Bearer [masqué],def")},
        MaskCase{"bearer without credential", QStringLiteral("Bearer ;"), QStringLiteral("Bearer ;")},
        // 3. key and secret assignments
        MaskCase{"quoted key in JSON", QStringLiteral("{\"api_key\": \"s3cr3t\", \"n\": 1}"),
                 QStringLiteral("{[secret masqué], \"n\": 1}")},
        MaskCase{"spaced name and separator", QStringLiteral("Application Key = abc;x"), QStringLiteral("[secret masqué];x")},
        MaskCase{"api-key and bridge key", QStringLiteral("api-key:1 bridge key:2"),
                 QStringLiteral("[secret masqué] [secret masqué]")},
        MaskCase{"unknown separator falls back to token", QStringLiteral("refresh-token='abc'"),
                 QStringLiteral("refresh-[secret masqué]")},
        MaskCase{"password ends at a brace", QStringLiteral("{password=hunter2}"), QStringLiteral("{[secret masqué]}")},
        MaskCase{"name without value", QStringLiteral("token: \"\""), QStringLiteral("token: \"\"")},
        // 4. IPv4
        MaskCase{"address with a port", QStringLiteral("192.168.1.20:8080"), QStringLiteral("[IP masquée]:8080")},
        MaskCase{"four digits in a group", QStringLiteral("v1234.1.1.1"), QStringLiteral("v1234.1.1.1")},
        MaskCase{"glued to a word", QStringLiteral("x10.0.0.1 et 10.0.0.1a"), QStringLiteral("x10.0.0.1 et 10.0.0.1a")},
        // 5. IPv6
        MaskCase{"compressed", QStringLiteral("fe80::1ff:fe23:4567:890a%eth0"), QStringLiteral("[IP masquée]%eth0")},
        MaskCase{"loopback with port", QStringLiteral("[::1]:80"), QStringLiteral("[[IP masquée]]:80")},
        MaskCase{"full form", QStringLiteral("de 2001:0DB8:85a3:0000:0000:8a2e:0370:7334 à"),
                 QStringLiteral("de [IP masquée] à")},
        MaskCase{"a clock time is no address", QStringLiteral("à 12:30:45"), QStringLiteral("à 12:30:45")},
        // 6. e-mail addresses
        MaskCase{"address with a plus", QStringLiteral("Compte : Jean.Dupont+hue@Example.FR."),
                 QStringLiteral("Compte : [compte masqué].")},
        MaskCase{"domain gives back to a real suffix", QStringLiteral("a@b.com.x1"), QStringLiteral("[compte masqué].x1")},
        // 7. coordinates
        MaskCase{"negative with comma decimals", QStringLiteral("lon -122,4194155"), QStringLiteral("lon [position masquée]")},
        MaskCase{"short decimals stay", QStringLiteral("3.14 et 12.345"), QStringLiteral("3.14 et 12.345")},
        MaskCase{"four integer digits", QStringLiteral("1234.56789"), QStringLiteral("1[position masquée]")},
        // 8. long identifiers
        MaskCase{"32 characters", QStringLiteral("id abcdefghijklmnopqrstuvwxyz012345 fin"),
                 QStringLiteral("id [identifiant masqué] fin")},
        MaskCase{"31 characters stay", QStringLiteral("abcdefghijklmnopqrstuvwxyz01234"),
                 QStringLiteral("abcdefghijklmnopqrstuvwxyz01234")},
        MaskCase{"trailing hyphen stays outside", QStringLiteral("abcdefghijklmnopqrstuvwxyz0123456789- x"),
                 QStringLiteral("[identifiant masqué]- x")},
        MaskCase{"plain French", QStringLiteral("Connexion impossible au bridge « Salon » (délai dépassé)."),
                 QStringLiteral("Connexion impossible au bridge « Salon » (délai dépassé).")},
        // Rules that meet
        MaskCase{"an address shown by the mask before it", QStringLiteral("a@b.cd1.2.3.4"),
                 QStringLiteral("[compte masqué][IP masquée]")},
        MaskCase{"a key glued to an IPv6 address", QStringLiteral("key 0123456789abcdef0123456789abcdef::1"),
                 QStringLiteral("key [identifiant masqué]")},
        MaskCase{"a key glued to a coordinate", QStringLiteral("ids 12,3456abcdef0123456789abcdef012345"),
                 QStringLiteral("ids [identifiant masqué]")},
        MaskCase{"a key glued to an assignment", QStringLiteral("0123456789abcdef0123456789abcdeapi_key=x"),
                 QStringLiteral("[secret masqué]")},
        MaskCase{"a key glued to a bearer credential", QStringLiteral("0123456789abcdef0123456789abcbearer x y"),
                 QStringLiteral("Bearer [masqué] y")}),
    [](const ::testing::TestParamInfo<MaskCase> &info) { return std::to_string(info.index); });

// Application keys (32 to 40 hex digits, any case) in every form the rules
// name, glued to random text made of pieces that other rules match: no run
// of 16 characters of a key survives, and masking again changes nothing.
TEST(JournalMaskingKeys, NoKeyFragmentSurvivesInAnyText)
{
    // With a fixed seed the same build draws the same messages on each run, so the seed and round
    // printed on failure identify the message.
    const unsigned seed = 20261217;
    std::mt19937 random(seed);
    // Gives 0 to below - 1, so below must be positive.
    auto pick = [&](int below) { return int(random() % unsigned(below)); };
    const QStringList forms = {
        QStringLiteral("%1"),
        QStringLiteral("Bearer %1"),
        QStringLiteral("bearer\t%1"),
        QStringLiteral("token=%1"),
        QStringLiteral("password: '%1'"),
        QStringLiteral("{\"application_key\": \"%1\"}"),
        QStringLiteral("bridge key = %1;"),
        QStringLiteral("api-key:%1"),
        QStringLiteral("account token=%1"),
        QStringLiteral("https://192.168.1.2/api/%1/lights"),
        QStringLiteral("/api/%1/config"),
        QStringLiteral("secret=%1,"),
    };
    // Several pieces are the tail of a word whose start can be the end of a key: a key ending in
    // "a" followed by "pi_key=v" reads "api_key=v", and one ending in "bea" followed by "rer x"
    // reads "bearer x". A rule that then takes part of the key must not leave the rest readable.
    const QStringList pieces = {
        QStringLiteral("::1"),   QStringLiteral("1.2.3.4"), QStringLiteral("12,3456"), QStringLiteral("-48.8566"),
        QStringLiteral("a@b.cd"), QStringLiteral("@x.fr"),   QStringLiteral("pi_key=v"), QStringLiteral("rer x"),
        QStringLiteral("ccount token:"), QStringLiteral("ridge key="), QStringLiteral("http://h/"), QStringLiteral("fe80:"),
        QStringLiteral(":"),     QStringLiteral("."),       QStringLiteral(","),       QStringLiteral("-"),
        QStringLiteral("_"),     QStringLiteral(" "),       QStringLiteral("é"),       QStringLiteral("\""),
        QStringLiteral("="),     QStringLiteral("abc"),     QStringLiteral("7"),       QStringLiteral("Z"),
    };
    // Joins zero to three pieces. The empty result matters too, as it puts the form at the very
    // start or end of the message.
    auto glue = [&] {
        QString text;
        for (int n = pick(4); n > 0; --n)
            text += pieces[pick(int(pieces.size()))];
        return text;
    };
    const QString hexDigits = QStringLiteral("0123456789abcdefABCDEF");
    for (int round = 0; round < 5000; ++round) {
        QString key;
        for (int n = 32 + pick(9); n > 0; --n)
            key += hexDigits[pick(int(hexDigits.size()))];
        const QString message = glue() + forms[pick(int(forms.size()))].arg(key) + glue();
        const QString masked = hueSanitizeJournalMessage(message);
        // Slides a window of 16 characters over the key: 17 positions for a key of 32, 25 for one
        // of 40. Shorter leftovers pass, so this limits what may leak rather than demanding that
        // the whole key vanish.
        for (qsizetype at = 0; at + 16 <= key.size(); ++at) {
            ASSERT_FALSE(masked.contains(key.mid(at, 16)))
                << "seed " << seed << ", round " << round << ": " << message.toStdString() << " -> "
                << masked.toStdString();
        }
        ASSERT_EQ(hueSanitizeJournalMessage(masked), masked) << "seed " << seed << ", round " << round << ": "
                                                             << message.toStdString();
    }
}

TEST(JournalMaskingScale, LongHostileMessagesMaskInLinearTime)
{
    // Long runs that almost match each rule; a backtracking matcher would
    // take quadratic time or worse here.
    const QString text = QString(200000, QLatin1Char('a')) + QStringLiteral(" ") + QString(100000, QLatin1Char('1')) +
                         QStringLiteral(" ") + QStringLiteral("a.").repeated(50000) + QStringLiteral("::").repeated(1000);
    // CPU time, not wall time: a busy machine does not make the masking costlier.
    const int64_t before = threadCpuMillis();
    // The text is about 400,000 characters long, so work that grows with its square would far
    // exceed the two seconds allowed below.
    const QString masked = hueSanitizeJournalMessage(text);
    EXPECT_LT(threadCpuMillis() - before, 2000);
    // Each of the first two runs must collapse into one placeholder, however long it is. The
    // dotted and colon runs after them count for the time only; their masked form is not checked.
    EXPECT_TRUE(masked.startsWith(QStringLiteral("[identifiant masqué] [identifiant masqué] ")));
}

} // namespace
