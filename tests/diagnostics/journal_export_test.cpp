/*
 * Tests the text in which the error journal leaves the program, and the dates shown beside
 * notifications. Entries are built from UTC times, a fixed time zone makes the local result
 * predictable, and whole strings are compared so that layout, offset and masking are checked
 * together. A second fixture stores credentials and registers a source of secrets, then checks
 * that the export, the support report and the saved journal replace those secrets with a marker.
 */
#include "base/held_secrets.h"
#include "bridge/bridge_profiles.h"
#include "diagnostics/error_journal.h"
#include "diagnostics/journal_export.h"
#include "diagnostics/notification_presentation.h"
#include "support/manual_clock.h"
#include "store/credential_protection.h"
#include "store/preference_keys.h"
#include "store/preferences.h"
#include "support/fixed_zone.h"
#include "support/zelvane_test.h"

#include <cstdlib>
#include <optional>
#include <string>

// gtest finds this printer through the namespace of its argument type. QString is in the global
// namespace, so the function has to stay outside the unnamed one below.
inline void PrintTo(const QString &text, std::ostream *os) { *os << '"' << text.toStdString() << '"'; }

namespace {


// A POSIX zone rule, where the sign is reversed: CET-1 is one hour ahead of UTC. Summer time runs
// from the last Sunday of March to the last Sunday of October, where it ends at 3:00 local time.
constexpr const char *kParis = "CET-1CEST,M3.5.0,M10.5.0/3";

// A date that does not parse is recorded as a failure, and the entry then gets a default date so
// that the test can go on to its other checks.
HueNotificationItem entry(const char *utcIso, const char *level, const QString &message)
{
    const std::optional<ZelvaneDateTime> date = ZelvaneDateTime::parseIso(QString::fromUtf8(utcIso));
    EXPECT_TRUE(date) << utcIso;
    return {message, QString::fromUtf8(level), date.value_or(ZelvaneDateTime{}), std::nullopt};
}

QString u(const char *text) { return QString::fromUtf8(text); }

// Two lines, each with its line end. The count follows as the third line and an empty line as the
// fourth, which the line numbers used further down depend on.
const QString kHeading = u("Zelvane 1.0 (V219) — JOURNAL ERREURS\nAppareil : windows\n");

class JournalExportTest : public ZelvaneTest {};

TEST_F(JournalExportTest, ExportIsTheHeadingThenOneLocalLinePerEntryInTheOrderGiven)
{
    FixedZone zone(kParis);
    const QList<HueNotificationItem> entries = {
        // Summer time, milliseconds only.
        entry("2026-07-14T10:20:30.123Z", "error", u("Commande refusée")),
        // Winter time, microseconds, a message of two lines, the day after in local time.
        entry("2026-01-05T23:30:00.000456Z", "warning", u("Ligne 1\nLigne 2")),
        // An e-mail address is masked; the level is written in upper case.
        entry("2025-12-31T23:59:59.999999Z", "info", u("PRÉSENCE compte jean.dupont@example.com")),
    };
    // At 23:30 UTC on 5 January it is 00:30 on the 6th in Paris, so the day changes with the hour.
    // Fractions take three digits, or six when there are microseconds. A message with a line break
    // runs on without a date of its own, and no line end follows the last entry.
    EXPECT_EQ(hueErrorJournalExport(entries),
              kHeading + u("3 événement(s) · dates locales avec décalage UTC\n\n"
                           "2026-07-14T12:20:30.123+02:00 [ERROR] Commande refusée\n"
                           "2026-01-06T00:30:00.000456+01:00 [WARNING] Ligne 1\nLigne 2\n"
                           "2026-01-01T00:59:59.999999+01:00 [INFO] PRÉSENCE compte [compte masqué]"));
    // An empty journal still has its heading and its empty fourth line.
    EXPECT_EQ(hueErrorJournalExport({}), kHeading + u("0 événement(s) · dates locales avec décalage UTC\n"));
}

TEST_F(JournalExportTest, EachLineCarriesTheOffsetOfItsZoneAtItsDate)
{
    // The third and fourth rows lie on both sides of the change to summer time: 01:59:59 at +01:00
    // is followed by 03:00:00 at +02:00. NST3:30 lies west of UTC, so 02:00 minus 3:30 is 22:30
    // the day before, and XXT-5:45 lies east, so 10:20:30 becomes 16:05:30.
    const struct {
        const char *zone;
        const char *utc;
        const char *line;
    } cases[] = {
        {"UTC0", "2026-07-14T10:20:30.000Z", "2026-07-14T10:20:30.000+00:00 [ERROR] x"},
        {kParis, "2026-07-14T10:20:30.000Z", "2026-07-14T12:20:30.000+02:00 [ERROR] x"},
        {kParis, "2026-03-29T00:59:59.000001Z", "2026-03-29T01:59:59.000001+01:00 [ERROR] x"},
        {kParis, "2026-03-29T01:00:00.000Z", "2026-03-29T03:00:00.000+02:00 [ERROR] x"},
        {"NST3:30", "2026-07-14T02:00:00.500Z", "2026-07-13T22:30:00.500-03:30 [ERROR] x"},
        {"XXT-5:45", "2026-07-14T10:20:30.000Z", "2026-07-14T16:05:30.000+05:45 [ERROR] x"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(std::string(c.zone) + " " + c.utc);
        FixedZone zone(c.zone);
        const QString text = hueErrorJournalExport({entry(c.utc, "error", u("x"))});
        // Sections count from 0, so index 4 starts after the two heading lines, the count and the
        // empty line.
        EXPECT_EQ(text.section(QLatin1Char('\n'), 4), u(c.line));
    }
}

TEST_F(JournalExportTest, ReportAddsTheRemarkTrimmedAndMasked)
{
    // The report puts the exported text in front unchanged, so a plain word can stand for it here.
    const QString exported = u("EXPORT");
    EXPECT_EQ(hueSupportJournalReport(exported, QString()), u("EXPORT\n\nRemarque : "));
    EXPECT_EQ(hueSupportJournalReport(exported, u("  \n ")), u("EXPORT\n\nRemarque : "));
    EXPECT_EQ(hueSupportJournalReport(exported, u("  Écris à moi@exemple.fr depuis 192.168.1.20\n")),
              u("EXPORT\n\nRemarque : Écris à [compte masqué] depuis [IP masquée]"));
}

// Secrets too short for the masking's own rules: a 20-character bridge key,
// the account token, a saved bridge's key and a LAN group secret (through
// the one place where such a secret plugs in).
class HeldSecretsTest : public ZelvaneTest {
protected:
    void SetUp() override
    {
        ZelvaneTest::SetUp();
        // Must succeed before the credentials below are set, because they are sealed when they are
        // stored.
        ASSERT_TRUE(runTask(zelvaneEnsureCredentialProtection()));
        ASSERT_TRUE(zelvaneSetCredential(zelvane_keys::kApplicationKey, kBridgeKey));
        ASSERT_TRUE(zelvaneSetCredential(zelvane_keys::kSyncToken, kToken));
        // The source also offers a word of five letters, which the tests expect to be left out of
        // the held secrets, so that it stays readable in messages.
        zelvaneAddSecretSource([] { return QStringList{kGroupSecret, QStringLiteral("court")}; });
    }
    // Static members, so the lambda registered in SetUp() can use them without capturing the
    // fixture.
    static inline const QString kBridgeKey = QStringLiteral("Kq7pZ2mW9xR4tV8nB3cY");
    static inline const QString kToken = QStringLiteral("tok-4Fh8Jk2Lm9Qr");
    static inline const QString kGroupSecret = QStringLiteral("grp5Xy8Zw2Vu7Ts");

    static void expectNoSecret(const QString &text)
    {
        for (const QString &secret : {kBridgeKey, kToken, kGroupSecret})
            EXPECT_FALSE(text.contains(secret)) << secret.toStdString() << " in " << text.toStdString();
    }
};

TEST_F(HeldSecretsTest, ExportAndReportMaskEverySecretTheProgramHolds)
{
    // Compares the exact list: application key, account token, then the source's secret. The short
    // word from the source must be missing.
    EXPECT_EQ(zelvaneHeldSecrets(), (QStringList{kBridgeKey, kToken, kGroupSecret}));
    // Written before the journal masked secrets: the export still does.
    const QList<HueNotificationItem> entries = {
        entry("2026-07-14T10:20:30.123Z", "error", u("Bridge refuse la clé ") + kBridgeKey),
        entry("2026-07-14T10:20:29.000Z", "warning", u("Jeton ") + kToken + u(" expiré (court)")),
        entry("2026-07-14T10:20:28.000Z", "error", u("groupe=") + kGroupSecret + u("x")),
    };
    // In the third message an x follows the secret directly, so masking has to find it inside a
    // longer word and leave the x in place.
    const QString exported = hueErrorJournalExport(entries);
    expectNoSecret(exported);
    EXPECT_TRUE(exported.contains(u("Bridge refuse la clé [secret masqué]")));
    EXPECT_TRUE(exported.contains(u("Jeton [secret masqué] expiré (court)")));
    EXPECT_TRUE(exported.contains(u("groupe=[secret masqué]x")));

    // The export is already masked at this point, so what this call has to mask is the two secrets
    // in the remark.
    const QString report = hueSupportJournalReport(exported, u("clé ") + kBridgeKey + u(" et ") + kToken);
    expectNoSecret(report);
    EXPECT_TRUE(report.endsWith(u("Remarque : clé [secret masqué] et [secret masqué]")));
}

TEST_F(HeldSecretsTest, ASavedBridgesKeyIsHeldToo)
{
    const QString savedKey = QStringLiteral("Sv3dK3yOfAnotherBr1dge");
    runTask(zelvaneRememberPrivateBridgeProfile(savedKey, QStringLiteral("001788FFFE000001"), QStringLiteral("192.168.77.30"),
                                                std::nullopt));
    // Saving the profile is enough to make its key a held secret; nothing is added to a secret
    // source for it.
    ASSERT_TRUE(zelvaneHeldSecrets().contains(savedKey));
    EXPECT_EQ(hueMaskLeavingText(u("clé ") + savedKey, zelvaneHeldSecrets()), u("clé [secret masqué]"));
}

TEST_F(HeldSecretsTest, TheJournalNeverStoresAHeldSecret)
{
    const QList<HueNotificationItem> posted = {
        entry("2026-07-14T10:20:30.123Z", "error", u("Bridge refuse la clé ") + kBridgeKey),
        entry("2026-07-14T10:20:31.000Z", "warning", kToken),
    };
    // The list is a parameter by value, so the coroutine owns its copy for as long as it is
    // suspended.
    ASSERT_TRUE(runTask([](QList<HueNotificationItem> entries) -> QCoro::Task<bool> {
        co_return co_await rememberHueErrorJournal(entries);
    }(posted)));
    // Reads the saved text itself, since a check through the reader could not tell masking on
    // write from masking on read. An absent journal would give an empty string and pass, which the
    // size check below rules out.
    const QString stored = zelvanePrefs().getString(kHueErrorJournalKey).value_or(QString());
    expectNoSecret(stored);
    const QList<HueNotificationItem> journal = readHueErrorJournal();
    ASSERT_EQ(journal.size(), 2);
    // The entry posted second comes first when read back. Its message was nothing but the token,
    // so only the marker is left.
    EXPECT_EQ(journal[0].message, u("[secret masqué]"));
    EXPECT_EQ(journal[1].message, u("Bridge refuse la clé [secret masqué]"));
}

TEST_F(HeldSecretsTest, ASecretHeldByARunningOperationIsMaskedOnlyWhileHeld)
{
    const QString pollSecret = QStringLiteral("poll-98Tz5Rx3Qw");
    const QString message = u("Attente ") + pollSecret;
    {
        const ZelvaneHeldSecret held(pollSecret);
        EXPECT_EQ(hueMaskLeavingText(message, zelvaneHeldSecrets()), u("Attente [secret masqué]"));
    }
    // The same text now passes unchanged. The general masking rules do not catch this secret, so
    // the masking seen above came from the held object alone.
    EXPECT_EQ(hueMaskLeavingText(message, zelvaneHeldSecrets()), message);
}

} // namespace

namespace {

TEST_F(JournalExportTest, NotificationDatesReadTodayOrTheirDayInTheirOwnZone)
{
    FixedZone zone(kParis);
    auto &clock = installManualClock(); // 2026-12-16 12:00 UTC, 13:00 in Paris
    // These texts carry no offset, so they are read as local time in the zone fixed above.
    const auto local = [](const char *text) { return ZelvaneDateTime::parseIso(QString::fromUtf8(text)).value(); };
    // Seconds are cut off and not rounded, so 23:59:59.999 reads 23:59, and years keep four
    // digits, as in 0987. The last date would be 00:30 on the 16th in Paris and count as today if
    // it were converted; it keeps its own zone and reads as the 15th.
    const struct {
        ZelvaneDateTime date;
        const char *shown;
    } cases[] = {
        {local("2026-12-16T09:05:00"), "Aujourd’hui à 09:05"},
        {local("2026-12-16T00:00:00"), "Aujourd’hui à 00:00"},
        {local("2026-12-15T23:59:59.999"), "15.12.2026 à 23:59"},
        {local("2026-03-03T18:30:00"), "03.03.2026 à 18:30"},
        {local("0987-01-02T03:04:00"), "02.01.0987 à 03:04"},
        // A UTC date is read in UTC: 23:30 UTC on the 15th is not today there.
        {ZelvaneDateTime::parseIso(u("2026-12-15T23:30:00Z")).value(), "15.12.2026 à 23:30"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.shown);
        EXPECT_EQ(formatNotificationDate(c.date), u(c.shown));
    }
    // After local midnight, the evening before is no longer today.
    clock.setWallMicros(local("2026-12-17T00:00:01").micros);
    // One second past midnight in Paris is still 23:00:01 UTC on the 16th, so this also shows that
    // today is judged by the local day and not by the UTC one.
    EXPECT_EQ(formatNotificationDate(local("2026-12-16T23:00:00")), u("16.12.2026 à 23:00"));
    // Unlike the notification date, the journal heading turns a UTC date into local time: 10:20:30
    // becomes 12:20:30. It keeps all six digits of the fraction and writes the level in upper
    // case.
    EXPECT_EQ(hueJournalEntryHeading(ZelvaneDateTime::parseIso(u("2026-07-14T10:20:30.000250Z")).value(), u("warning")),
              u("2026-07-14 12:20:30.000250 · WARNING"));
}

} // namespace
