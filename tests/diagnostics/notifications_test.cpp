/*
 * Tests a notification history and an error journal, both kept as JSON text in the preference
 * store under separate keys. Ordinary posts go to the history, errors and warnings to the journal,
 * and presence messages to both. Journal merges run later, in a chain, so tests wait for the
 * chain's last write before they read the result. Revision counters and the count of sync requests
 * show whether a step really changed something, which is why many tests record them first and
 * compare afterwards. Later tests make the store fail on purpose and check that nothing is lost
 * once it can save again.
 */
#include "diagnostics/notifications.h"
#include "base/problem_log.h"
#include "store/preferences.h"
#include "support/manual_clock.h"
#include "support/zelvane_test.h"
#include "sync/sync_schedule.h"

#include <QDir>
#include <QFile>
#include <QRegularExpression>

using ordered_json = nlohmann::ordered_json;

// googletest finds this through argument-dependent lookup, so it has to stay in QString's own
// namespace, outside the unnamed one below. Otherwise failures would fall back to generic
// printing.
inline void PrintTo(const QString &text, std::ostream *os) { *os << '"' << text.toStdString() << '"'; }

namespace {

// Turns a shared result into a task that runTask can drive. The parameter is taken by value so
// that the coroutine keeps its own handle while suspended.
QCoro::Task<bool> awaited(SharedResult<bool> result) { co_return co_await result; }

// Waits for the write that is last in the chain at the moment of the call and returns whether it
// succeeded. A write queued later is not covered, so call it after the last post and before
// reading the journal.
bool settleJournal() { return runTask(awaited(hueErrorJournalWrite())); }

QStringList messagesOf(const QList<HueNotificationItem> &entries)
{
    QStringList out;
    for (const auto &entry : entries)
        out.append(entry.message);
    return out;
}

// The time is in microseconds, so "t - 2000" in a test is two milliseconds earlier. The date is
// flagged as local time, not UTC.
HueNotificationItem item(const QString &message, const QString &level, int64_t micros, std::optional<QString> id = {})
{
    return HueNotificationItem{message, level, ZelvaneDateTime{micros, false}, std::move(id)};
}

// Time stands still unless a test moves it, which lets tests compare dates exactly. Mind the
// units: now() gives microseconds, while clock->advance() takes milliseconds.
class NotificationsTest : public ZelvaneTest {
protected:
    void SetUp() override
    {
        ZelvaneTest::SetUp();
        clock = &installManualClock();
    }
    int64_t now() const { return clock->nowMicros(); }
    ManualClock *clock = nullptr;
};

TEST(NotificationItem, JsonFormKeepsMemberOrderAndMicroseconds)
{
    const int64_t noon = ManualClock::kDefaultStartMicros;
    // The fraction has three digits when the time is a whole number of milliseconds and six
    // otherwise: 123000 microseconds give ".123", 1500 give ".001500". An absent id leaves no
    // member at all, and a present one comes first.
    struct Case {
        HueNotificationItem entry;
        std::string json;
    } cases[] = {
        {{QStringLiteral("a"), QStringLiteral("info"), {noon, true}, std::nullopt},
         R"({"message":"a","level":"info","date":"2026-12-16T12:00:00.000Z"})"},
        {{QStringLiteral("b"), QStringLiteral("error"), {noon + 1500, true}, QStringLiteral("app:1:2")},
         R"({"id":"app:1:2","message":"b","level":"error","date":"2026-12-16T12:00:00.001500Z"})"},
        {{QStringLiteral("c"), QStringLiteral("success"), {noon + 123000, true}, std::nullopt},
         R"({"message":"c","level":"success","date":"2026-12-16T12:00:00.123Z"})"},
    };
    for (const auto &c : cases) {
        // Compares the dumped text, so member order counts. ordered_json keeps insertion order,
        // where the default json type would sort the names.
        EXPECT_EQ(c.entry.toJson().dump(), c.json);
        auto back = HueNotificationItem::fromJson(ordered_json::parse(c.json));
        ASSERT_TRUE(back);
        EXPECT_EQ(back->date, c.entry.date);
        EXPECT_EQ(back->id, c.entry.id);
    }
    // A local time has no zone designator and reads back as the same instant.
    const ZelvaneDateTime local{noon + 7, false};
    // The 7 microseconds would be lost if the local form stopped at milliseconds, and the
    // comparison below would fail.
    EXPECT_FALSE(local.toIso().endsWith(u'Z'));
    EXPECT_EQ(ZelvaneDateTime::parseIso(local.toIso()), local);
}

TEST_F(NotificationsTest, ReadingIsLenient)
{
    // An empty message here means that the entry must be refused: no message, a blank or null one,
    // or a value that is not an object. Numbers and booleans are accepted as text, with 12.0
    // keeping its ".0", and a missing or null level becomes "info".
    struct Case {
        const char *json;
        std::optional<QString> message;
        QString level;
    } cases[] = {
        {R"({"message":"ok","level":"success","date":"2026-01-02T03:04:05+01:00"})", QStringLiteral("ok"), QStringLiteral("success")},
        {R"({"message":"n","level":3})", QStringLiteral("n"), QStringLiteral("3")},
        {R"({"message":12.0,"level":null})", QStringLiteral("12.0"), QStringLiteral("info")},
        {R"({"message":true})", QStringLiteral("true"), QStringLiteral("info")},
        {R"({"level":"info"})", std::nullopt, {}},
        {R"({"message":"   "})", std::nullopt, {}},
        {R"({"message":null})", std::nullopt, {}},
        {R"("message")", std::nullopt, {}},
    };
    for (const auto &c : cases) {
        auto entry = HueNotificationItem::fromJson(ordered_json::parse(c.json));
        ASSERT_EQ(entry.has_value(), c.message.has_value()) << c.json;
        // The assertion above has already matched presence with expectation, so an absent entry
        // here is a correct refusal with nothing further to compare.
        if (!entry)
            continue;
        EXPECT_EQ(entry->message, *c.message) << c.json;
        EXPECT_EQ(entry->level, c.level) << c.json;
    }
    // An explicit offset is converted to UTC: 03:04:05+01:00 becomes 02:04:05Z.
    auto zoned = HueNotificationItem::fromJson(ordered_json::parse(cases[0].json));
    EXPECT_TRUE(zoned->date.utc);
    EXPECT_EQ(zoned->date.toIso(), QStringLiteral("2026-01-02T02:04:05.000Z"));
    // No date, or one that does not read: now, in local time.
    for (const char *json : {R"({"message":"x"})", R"({"message":"x","date":"hier"})", R"({"message":"x","date":5})"}) {
        auto entry = HueNotificationItem::fromJson(ordered_json::parse(json));
        EXPECT_EQ(entry->date, (ZelvaneDateTime{now(), false})) << json;
    }
}

TEST_F(NotificationsTest, SameMessageWithinThirtyMinutesIsPostedOnce)
{
    const int64_t first = now();
    addHueNotification(QStringLiteral("Lampe allumée"));
    clock->advance(29 * 60 * 1000);
    addHueNotification(QStringLiteral("Lampe allumée"));
    auto history = readHueNotifications();
    ASSERT_EQ(history.size(), 1);
    // The dropped repeat must not refresh the date of the entry that stays. If it did, a message
    // posted often enough would never be shown again.
    EXPECT_EQ(history[0].date.micros, first);
    EXPECT_FALSE(history[0].id);

    clock->advance(60 * 1000); // 30 minutes after the first
    // Exactly 30 minutes is already outside the window. It also shows that the window runs from
    // the kept entry: counted from the dropped post, only one minute would have passed.
    addHueNotification(QStringLiteral("Lampe allumée"));
    EXPECT_EQ(readHueNotifications().size(), 2);

    // Without de-duplication every post is kept and carries an id.
    addHueNotification(QStringLiteral("Lampe allumée"), {.deduplicate = false});
    // The clock has not moved since the previous post, so the time inside the two ids is equal and
    // the last number has to tell them apart.
    addHueNotification(QStringLiteral("Lampe allumée"), {.deduplicate = false});
    history = readHueNotifications();
    ASSERT_EQ(history.size(), 4);
    static const QRegularExpression idForm(QStringLiteral("^app:\\d+:\\d+$"));
    EXPECT_TRUE(idForm.match(history[0].id.value_or(QString())).hasMatch());
    EXPECT_TRUE(history[0].id->startsWith(QStringLiteral("app:%1:").arg(now())));
    EXPECT_NE(history[0].id, history[1].id);
}

TEST_F(NotificationsTest, ErrorsAndWarningsGoToTheJournalOnly)
{
    addHueNotification(QStringLiteral("Info"));
    // Taken after an ordinary post so that there is a stored history to compare with. The errors
    // below must leave its text, its revision and the sync count exactly as they are.
    const int revision = hueNotificationsRevision().value();
    const QString storedHistory = *zelvanePrefs().getString(kHueNotificationsKey);
    const int syncs = zelvaneSyncSchedule().requests;

    addHueNotification(QStringLiteral("Échec sur 192.168.1.20"), {.level = QStringLiteral("error")});
    addHueNotification(QStringLiteral("Attention token=abc"), {.level = QStringLiteral("warning")});
    EXPECT_TRUE(settleJournal());

    EXPECT_EQ(hueNotificationsRevision().value(), revision);
    EXPECT_EQ(zelvanePrefs().getString(kHueNotificationsKey), storedHistory);
    EXPECT_EQ(zelvaneSyncSchedule().requests, syncs);
    const auto journal = readHueErrorJournal();
    // Both entries carry the same time, and the expected order is the order of posting, so entries
    // of equal date are not reversed.
    EXPECT_EQ(messagesOf(journal), (QStringList{QStringLiteral("Échec sur [IP masquée]"), QStringLiteral("Attention [secret masqué]")}));
    EXPECT_TRUE(journal[0].date.utc);
    EXPECT_GE(hueErrorJournalRevision().value(), 1);
    // The stored journal is UTC and masked.
    EXPECT_TRUE(zelvanePrefs().getString(kHueErrorJournalKey)->contains(QStringLiteral("Z\"")));
}

TEST_F(NotificationsTest, PresenceMessagesAreShownAndJournaled)
{
    // The leading blanks and lower case do not hide the word that makes this a presence message,
    // yet the text is stored with its blanks intact.
    addHueNotification(QStringLiteral("  présence détectée"));
    EXPECT_TRUE(settleJournal());
    EXPECT_EQ(messagesOf(readHueNotifications()), QStringList{QStringLiteral("  présence détectée")});
    EXPECT_EQ(messagesOf(readHueErrorJournal()), QStringList{QStringLiteral("  présence détectée")});

    // Saving the same history again adds nothing to the journal.
    const int journalRevision = hueErrorJournalRevision().value();
    // Saving offers the presence entry to the journal again. It is recognised as already there, so
    // neither the entry count nor the revision may grow.
    saveHueNotifications(readHueNotifications());
    EXPECT_TRUE(settleJournal());
    EXPECT_EQ(hueErrorJournalRevision().value(), journalRevision);
    EXPECT_EQ(readHueErrorJournal().size(), 1);
}

TEST_F(NotificationsTest, HistoryKeepsTheThirtyNewest)
{
    // The texts differ, so de-duplication stays out of the way, and the one-second step gives a
    // strict order. Of 31 posts the oldest, n1, has to go.
    for (int i = 1; i <= 31; ++i) {
        addHueNotification(QStringLiteral("n%1").arg(i));
        clock->advance(1000);
    }
    const auto history = readHueNotifications({.includeOverflow = true});
    ASSERT_EQ(history.size(), 30);
    EXPECT_EQ(history.first().message, QStringLiteral("n31"));
    EXPECT_EQ(history.last().message, QStringLiteral("n2"));
}

TEST_F(NotificationsTest, EncodingSortsDropsRepeatsAndJournalOnlyEntries)
{
    const int64_t t = now();
    const int64_t minute = 60LL * 1000000;
    // Newest first, the error is left out and "a" at t is kept. "a" at t - 5 stays although it is
    // within 30 minutes, because it has an id; "b" then falls for sharing that id. "a" at t - 10
    // repeats the one at t, while "a" at t - 40 is far enough away. Three entries remain, with the
    // id on the second.
    const QList<HueNotificationItem> list = {
        item(QStringLiteral("a"), QStringLiteral("info"), t - 40 * minute),
        item(QStringLiteral("a"), QStringLiteral("info"), t),
        item(QStringLiteral("a"), QStringLiteral("info"), t - 10 * minute), // repeat of the newer one
        item(QStringLiteral("e"), QStringLiteral("error"), t + minute),
        item(QStringLiteral("a"), QStringLiteral("info"), t - 5 * minute, QStringLiteral("x")),
        item(QStringLiteral("b"), QStringLiteral("info"), t - 6 * minute, QStringLiteral("x")), // same id
    };
    const auto encoded = ordered_json::parse(encodeHueNotifications(list).toStdString());
    std::vector<std::string> messages;
    for (const auto &entry : encoded)
        messages.push_back(entry["message"].get<std::string>());
    EXPECT_EQ(messages, (std::vector<std::string>{"a", "a", "a"}));
    EXPECT_EQ(encoded[1]["id"], "x");
}

TEST_F(NotificationsTest, ClearingMovesTheHistoryToTheJournalAndTellsTheAccount)
{
    addHueNotification(QStringLiteral("PRÉSENCE : retour"));
    clock->advance(1000);
    addHueNotification(QStringLiteral("Scène appliquée"));
    // The presence post has queued a journal write; it must finish before the counters are
    // recorded and the history is cleared.
    EXPECT_TRUE(settleJournal());
    const int syncs = zelvaneSyncSchedule().requests;
    const int revision = hueNotificationsRevision().value();

    clearHueNotifications();
    EXPECT_TRUE(settleJournal());
    EXPECT_TRUE(readHueNotifications().isEmpty());
    // The cleared state goes through the synced path, so the account gets it.
    EXPECT_EQ(zelvanePrefs().getString(kHueNotificationsKey), QStringLiteral("[]"));
    EXPECT_EQ(zelvaneSyncSchedule().requests, syncs + 1);
    EXPECT_EQ(hueNotificationsRevision().value(), revision + 1);
    // The presence entry was journaled when posted and must not appear twice after clearing. The
    // ordinary message does not qualify for the journal and is simply gone.
    EXPECT_EQ(messagesOf(readHueErrorJournal()), QStringList{QStringLiteral("PRÉSENCE : retour")});
}

TEST_F(NotificationsTest, StartUpMovesStoredErrorsIntoTheJournalWithoutASync)
{
    const int64_t t = now();
    const QList<HueNotificationItem> stored = {
        item(QStringLiteral("ancienne erreur"), QStringLiteral("error"), t - 2000),
        item(QStringLiteral("info"), QStringLiteral("info"), t - 1000),
        item(QStringLiteral("attention"), QStringLiteral("warning"), t - 3000),
    };
    // Writes the stored text directly, because addHueNotification would have sent the error and
    // the warning to the journal instead of the history.
    zelvanePrefs().setString(kHueNotificationsKey, hueEncodeNotificationArray(stored));
    const int syncs = zelvaneSyncSchedule().requests;

    runTask(zelvaneStartNotifications());

    // There is no settleJournal() before this read: the moved entries must already be in the
    // journal when the start-up task ends.
    EXPECT_EQ(messagesOf(readHueErrorJournal()), (QStringList{QStringLiteral("ancienne erreur"), QStringLiteral("attention")}));
    EXPECT_EQ(messagesOf(readHueNotifications({.includeOverflow = true})), QStringList{QStringLiteral("info")});
    EXPECT_EQ(zelvaneSyncSchedule().requests, syncs);
    // Taking two entries out of the history counts as one change, not one per entry.
    EXPECT_EQ(hueNotificationsRevision().value(), 1);
    // Once normalised, a second run changes nothing.
    runTask(normalizeHueNotificationHistory());
    EXPECT_EQ(hueNotificationsRevision().value(), 1);
}

TEST_F(NotificationsTest, JournalKeepsTheThousandNewest)
{
    QList<HueNotificationItem> batch;
    // Dates rise by one microsecond per entry, so 0 to 4 are the oldest five and must drop out,
    // leaving 1004 down to 5.
    for (int i = 0; i < 1005; ++i)
        batch.append(item(QStringLiteral("erreur %1").arg(i), QStringLiteral("error"), now() + i));
    EXPECT_TRUE(runTask(awaited(rememberHueErrorJournal(batch))));
    const auto journal = readHueErrorJournal();
    ASSERT_EQ(journal.size(), kHueErrorJournalLimit);
    EXPECT_EQ(journal.first().message, QStringLiteral("erreur 1004"));
    EXPECT_EQ(journal.last().message, QStringLiteral("erreur 5"));
}

TEST_F(NotificationsTest, ReadingAStoredJournalDropsRepeatsByIdentityOrId)
{
    // Written by hand (or by an older version): repeats are dropped when read.
    zelvanePrefs().setString(kHueErrorJournalKey, QString::fromUtf8(R"([
        {"message":"a","level":"error","date":"2026-12-16T12:00:00.000Z"},
        {"message":"a","level":"error","date":"2026-12-16T13:00:00.000+01:00"},
        {"message":"a","level":"warning","date":"2026-12-16T12:00:00.000Z"},
        {"message":"a","level":"error","date":"2026-12-16T12:00:00.000001Z"},
        {"id":"x","message":"b","level":"error","date":"2026-12-16T11:00:00.000Z"},
        {"id":"x","message":"c","level":"error","date":"2026-12-16T10:00:00.000Z"},
        {"message":"   présence vue","level":"info","date":"2026-12-16T09:00:00.000Z"},
        {"message":" PRÉSENCE","level":"info","date":"2026-12-16T08:00:00.000Z"},
        {"message":"PRÉSENC","level":"info","date":"2026-12-16T07:00:00.000Z"},
        {"message":"info","level":"info","date":"2026-12-16T06:00:00.000Z"}
    ])"));
    const QList<HueNotificationItem> journal = readHueErrorJournal();
    QStringList read;
    for (const auto &entry : journal)
        read << entry.level + QLatin1Char(' ') + entry.message;
    // The second entry is the same instant as the first, 13:00 at +01:00 being 12:00 UTC, so it is
    // a repeat. Another level or one microsecond more makes a separate entry. "c" is dropped
    // because it shares the id of "b", even though text and date differ. Among the info entries
    // only those that begin with the full presence word, after blanks and in either case, are
    // kept; "PRÉSENC" is one letter short.
    EXPECT_EQ(read, (QStringList{QStringLiteral("error a"), QStringLiteral("error a"), QStringLiteral("warning a"),
                                 QStringLiteral("error b"), QString::fromUtf8("info    présence vue"),
                                 QString::fromUtf8("info  PRÉSENCE")}));
    // The entry that is one microsecond later stands fourth in the stored text, so reading must
    // sort by date and not trust the stored order.
    EXPECT_EQ(journal[0].date.micros - journal[1].date.micros, 1); // the later one first
}

TEST_F(NotificationsTest, DuplicatesByIdentityOrIdAreMergedOnce)
{
    const int64_t t = now();
    EXPECT_TRUE(runTask(awaited(rememberHueErrorJournal({
        item(QStringLiteral("token=a"), QStringLiteral("error"), t),
        item(QStringLiteral("token=b"), QStringLiteral("error"), t),        // same once masked
        item(QStringLiteral("autre"), QStringLiteral("error"), t - 1, QStringLiteral("id1")),
        item(QStringLiteral("encore"), QStringLiteral("error"), t - 2, QStringLiteral("id1")), // same id
        item(QStringLiteral("simple info"), QStringLiteral("info"), t),      // not kept
    }))));
    // Identity is compared after masking: both token messages become "[secret masqué]" with equal
    // level and date, so one remains. Of the two entries with id1, the newer one wins.
    EXPECT_EQ(messagesOf(readHueErrorJournal()), (QStringList{QStringLiteral("[secret masqué]"), QStringLiteral("autre")}));
}

TEST_F(NotificationsTest, WriteChainKeepsOrderAndSurvivesAFailingWrite)
{
    zelvaneInstallErrorJournalSink();
    const int64_t t = now();
    // This first write must succeed: it also creates the preference file that is removed below.
    auto first = rememberHueErrorJournal({item(QStringLiteral("un"), QStringLiteral("error"), t)});
    EXPECT_FALSE(first.isReady()); // merges run on a later turn, never inside the caller
    EXPECT_TRUE(runTask(awaited(first)));

    // The store can no longer save: its file's place is taken by a folder.
    ASSERT_TRUE(QFile::remove(prefsPath()));
    ASSERT_TRUE(QDir().mkdir(prefsPath()));
    auto second = rememberHueErrorJournal({item(QStringLiteral("deux"), QStringLiteral("error"), t + 1)});
    auto third = rememberHueErrorJournal({item(QStringLiteral("trois"), QStringLiteral("warning"), t + 2)});
    // Both writes are queued before either runs. The shared result of the latest call is the tail
    // of the chain, so waiting for the tail also waits for the writes before it.
    EXPECT_TRUE(third.sameAs(hueErrorJournalWrite()));
    const int revisionBefore = hueErrorJournalRevision().value();
    EXPECT_FALSE(runTask(awaited(second)));
    // A failed write reports false but does not break the chain: the third still gets its turn,
    // and fails for the same reason.
    EXPECT_FALSE(runTask(awaited(third)));
    EXPECT_EQ(hueErrorJournalRevision().value(), revisionBefore);

    // While the store fails, problems it reports do not feed the journal.
    const auto chain = hueErrorJournalWrite();
    zelvaneReportWarning(QStringLiteral("Préférences non enregistrées"));
    // The tail is unchanged, so no write was queued. Otherwise a failed save would report a
    // problem, whose journal entry would need another save, and so on without end.
    EXPECT_TRUE(chain.sameAs(hueErrorJournalWrite()));

    ASSERT_TRUE(QDir().rmdir(prefsPath()));
    auto fourth = rememberHueErrorJournal({item(QStringLiteral("quatre"), QStringLiteral("error"), t + 3)});
    EXPECT_TRUE(runTask(awaited(fourth)));
    EXPECT_TRUE(second.isReady() && third.isReady());
    // The store's complaints, kept in memory meanwhile, come along (each once).
    QStringList merged = messagesOf(readHueErrorJournal());
    // Takes the store's complaints out of the list and counts them, so that the order of the four
    // test entries can be compared on its own.
    const qsizetype complaints = merged.removeIf([](const QString &m) { return m.startsWith(QStringLiteral("Préférences non enregistrées")); });
    EXPECT_EQ(merged, (QStringList{QStringLiteral("quatre"), QStringLiteral("trois"), QStringLiteral("deux"), QStringLiteral("un")}));
    EXPECT_EQ(complaints, 2); // the test's own report and the store's, with its reason
    // ... and what failed is on disk now.
    PreferenceStore reread(prefsPath());
    EXPECT_TRUE(reread.getString(kHueErrorJournalKey)->contains(QStringLiteral("deux")));
}

TEST_F(NotificationsTest, ProblemsReportedWhileTheStoreFailsAreJournaledWithItsNextSave)
{
    zelvaneInstallErrorJournalSink();
    EXPECT_TRUE(runTask(awaited(rememberHueErrorJournal({item(QStringLiteral("un"), QStringLiteral("error"), now())}))));

    // The store can no longer save: its file's place is taken by a folder.
    ASSERT_TRUE(QFile::remove(prefsPath()));
    ASSERT_TRUE(QDir().mkdir(prefsPath()));
    EXPECT_FALSE(runTask(awaited(rememberHueErrorJournal({item(QStringLiteral("deux"), QStringLiteral("error"), now())}))));
    clock->advance(1000);
    zelvaneReportWarning(QStringLiteral("Empreinte du bridge changée pour 10.0.0.2"));
    zelvaneReportError(QStringLiteral("tâche en échec"));
    // Same level, text and clock time as the line before, hence the same identity and a single
    // line in the journal.
    zelvaneReportError(QStringLiteral("tâche en échec")); // the same complaint again

    // Another part of the program saves the store once it works again.
    ASSERT_TRUE(QDir().rmdir(prefsPath()));
    // Nothing here touches the journal. A successful save of an unrelated value must be enough to
    // bring in the problems held back, and settleJournal() then waits for that write.
    zelvanePrefs().setInt(QStringLiteral("compteur"), 1);
    EXPECT_TRUE(runTask(zelvanePrefs().flush()));
    EXPECT_TRUE(settleJournal());

    PreferenceStore reread(prefsPath());
    const QList<HueNotificationItem> onDisk = hueDecodeNotificationArray(reread.getString(kHueErrorJournalKey).value_or(QString()));
    QStringList lines;
    for (const auto &entry : onDisk)
        lines.append(entry.level + QLatin1Char(' ') + entry.message);
    EXPECT_TRUE(lines.contains(QStringLiteral("warning Empreinte du bridge changée pour [IP masquée]"))) << lines.join(QLatin1Char('\n')).toStdString();
    EXPECT_EQ(lines.count(QStringLiteral("error tâche en échec")), 1);
    // This entry's own write failed and is not repeated by the test, yet it has to reach the disk
    // with the later save.
    EXPECT_TRUE(lines.contains(QStringLiteral("error deux")));
    EXPECT_TRUE(lines.contains(QStringLiteral("error un")));

    // Back to normal: a new problem is journaled at once.
    clock->advance(1000);
    zelvaneReportWarning(QStringLiteral("après"));
    EXPECT_TRUE(settleJournal());
    // The clock moved on by a second, so the new entry sorts first. value(0) yields a default item
    // when the journal is empty, which fails the comparison instead of reading out of range.
    EXPECT_EQ(readHueErrorJournal().value(0).message, QStringLiteral("après"));
}

TEST_F(NotificationsTest, ReportedProblemsBecomeJournalWarnings)
{
    // Reported before the journal is started, so it has to be held until start-up and merged then.
    zelvaneReportWarning(QStringLiteral("avant le journal"));
    runTask(zelvaneStartNotifications());
    zelvaneReportWarning(QStringLiteral("Empreinte du bridge changée pour 10.0.0.2"));
    zelvaneReportError(QStringLiteral("tâche en échec"));
    EXPECT_TRUE(settleJournal());
    const auto journal = readHueErrorJournal();
    ASSERT_EQ(journal.size(), 3);
    QStringList levels;
    for (const auto &entry : journal)
        levels.append(entry.level + QLatin1Char(' ') + entry.message);
    // The reports share one clock time, so the test checks for presence and not for order.
    EXPECT_TRUE(levels.contains(QStringLiteral("warning avant le journal")));
    EXPECT_TRUE(levels.contains(QStringLiteral("warning Empreinte du bridge changée pour [IP masquée]")));
    EXPECT_TRUE(levels.contains(QStringLiteral("error tâche en échec")));
}

// Does without the fixture because the damaged file must exist before the preferences are opened.
TEST(ErrorJournalStartUp, AnUnreadablePreferenceFileIsJournaled)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("preferences.json"));
    {
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("{ broken");
    }
    // The problem arises here, before start-up has connected the journal, so it takes the same
    // held-back path as an early warning.
    zelvaneOpenPreferences(path);
    runTask(zelvaneStartNotifications());
    EXPECT_TRUE(settleJournal());
    const auto journal = readHueErrorJournal();
    ASSERT_EQ(journal.size(), 1);
    EXPECT_EQ(journal[0].level, QStringLiteral("warning"));
    // Compares the beginning only, leaving room for details after it.
    EXPECT_TRUE(journal[0].message.startsWith(QStringLiteral("Préférences illisibles"))) << journal[0].message.toStdString();
}

} // namespace
