// The preference sync against a fake account on the test network and the
// manual clock: what a pull keeps, what a push sends, when it sends.
#include "base/program.h"
#include "fakes/fake_account.h"
#include "fakes/fake_service.h"
#include "fakes/test_pki.h"
#include "net/service_client.h"
#include "store/credential_protection.h"
#include "store/preference_keys.h"
#include "store/preferences.h"
#include "support/manual_clock.h"
#include "support/zelvane_test.h"
#include "sync/account_sync.h"
#include "sync/fixed_backups.h"
#include "sync/preference_sync.h"
#include "sync/sync_schedule.h"

#include <QFile>
#include <QProcess>
#include <QPromise>
#include <QTemporaryDir>
#include <optional>

namespace {

// Literals here hold accented French text, so they are read as UTF-8.
QString q(const char *text) { return QString::fromUtf8(text); }
const QString kPrefsPath = q("/api/sync/preferences.php");
// kHome holds plain text, where a conflict goes to this device. kDisco holds a JSON list, which is
// merged item by item. kPimp is mostly the bystander key, there to show that a push of another key
// leaves it as it was.
const QString kHome = q("zelvane_desktop_home_name_v1");
const QString kDisco = q("zelvane_disco_favorites_v1");
const QString kPimp = q("zelvane_pimp_presets_v1");

// Fixture for one device at a time. A test plays several devices by switching stores with
// becomeDevice, while the fake service and its account live on in the test body.
class PreferenceSyncTest : public ZelvaneTest {
protected:
    void SetUp() override
    {
        ZelvaneTest::SetUp();
        // The installed clock belongs to the program and this pointer only borrows it. Wherever
        // the program is reset in these tests, a new clock is installed and the pointer set again
        // before time moves.
        clock = &installManualClock();
    }

    // This process becomes another device: a fresh program over the store in
    // `path`, signed in, talking to `service`.
    void becomeDevice(const QString &path, const FakeService &service)
    {
        // The flush comes first, so that edits still in memory are in the old device's file when a
        // test comes back to it. Signing in comes last because it needs the newly opened store.
        zelvanePrefs().flushNow();
        Program::reset();
        zelvaneOpenTestDevice(path);
        clock = &installManualClock();
        signIn(service);
    }
    // A failed ASSERT leaves this helper but not the test that called it; the failure is still
    // recorded.
    void signIn(const FakeService &service) { ASSERT_TRUE(fakeAccountSignIn(service)); }

    // Idle means that no synchronisation is unfinished and no push has been scheduled without
    // being done. A change still waiting for its delay must not count as busy, or advance could
    // not move time up to that delay.
    static bool idle()
    {
        const auto &state = zelvanePreferenceSync();
        return (!state.running || state.running->isReady()) && state.scheduledPushes == 0;
    }
    // Moves the clock by `ms`, a quarter second at a time, letting each
    // push or sync started on the way finish its requests before time moves.
    void advance(int64_t ms)
    {
        // Requests travel over real sockets in real time, while delays follow the manual clock.
        // Waiting before every step keeps a request from seeing time jump under it, so PUT times
        // can be compared exactly. A value of ms that is no multiple of 250 is rounded up: 300
        // moves the clock by 500.
        for (int64_t t = 0; t < ms; t += 250) {
            ASSERT_TRUE(waitUntil(idle, 20000));
            clock->advance(250);
        }
        // Work started by the last step has to finish too, as callers check the account right
        // after this returns.
        ASSERT_TRUE(waitUntil(idle, 20000));
    }

    static std::optional<QString> text(const QString &key) { return zelvanePrefs().getString(key); }
    // A missing key gives a readable marker, so the comparison fails with a clear text rather than
    // an exception.
    static std::string member(const HueJson &put, const QString &key)
    {
        const HueJson &prefs = put["preferences"];
        auto it = prefs.find(key.toStdString());
        return it == prefs.end() ? std::string("<absent>") : it->get<std::string>();
    }

    ManualClock *clock = nullptr;
};

// Per key: the value last confirmed, the value here, the value in the
// account; the pull keeps unsent changes and merges those the account
// changed too. Run as a push (read, then PUT) and as a synchronisation.
TEST_F(PreferenceSyncTest, ThreeWayTablePerKey)
{
    ZELVANE_REQUIRE_TEST_NETWORK();
    const std::string listBase = R"([{"id":"a"}])";
    const std::string listRemote = R"([{"id":"a"},{"id":"b","v":1}])";
    const std::string listLocal = R"([{"id":"a"},{"id":"b","v":2},{"id":"c"}])";
    // The account's items come first: "a", then "b", which both sides hold and which takes this
    // device's v 2 over the account's v 1. "c" exists here alone and goes to the end.
    const std::string listMerged = R"([{"id":"a"},{"id":"b","v":2},{"id":"c"}])";
    const std::string listLocalReordered = R"([{"id":"c"},{"id":"b","v":2},{"id":"a"}])";
    // This device's order c, b, a gives way to the account's a, b, and "c" again goes to the end.
    // The result is therefore the same as without the reordering.
    const std::string listMergedReordered = R"([{"id":"a"},{"id":"b","v":2},{"id":"c"}])";
    struct Case {
        const char *name;
        QString key;
        std::string base;
        std::optional<std::string> local;   // none: unchanged here
        std::optional<std::string> service; // none: unchanged in the account
        std::string kept;
        std::optional<std::string> syncPut; // what a synchronisation sends (none: no PUT)
    };
    const Case cases[] = {
        {"both unchanged", kHome, "Maison", {}, {}, "Maison", {}},
        {"changed in the account only", kHome, "Maison", {}, "Chalet", "Chalet", {}},
        {"changed here only", kHome, "Maison", "Atelier", {}, "Atelier", "Atelier"},
        {"changed on both sides, text: this device wins", kHome, "Maison", "Atelier", "Chalet", "Atelier", "Atelier"},
        {"changed on both sides, list: merged", kDisco, listBase, listLocal, listRemote, listMerged, listMerged},
        {"list: the account's order first", kDisco, listBase, listLocalReordered, listRemote, listMergedReordered, listMergedReordered},
    };
    int round = 0;
    for (const Case &c : cases) {
        // Both ways start from a new service, account and store, so a push cannot leave a
        // confirmed value behind for the synchronisation that follows it.
        for (const bool push : {true, false}) {
            SCOPED_TRACE(std::string(c.name) + (push ? " (push)" : " (sync)"));
            FakeService service;
            FakeAccount account(service);
            QTemporaryDir dir;
            becomeDevice(dir.filePath(QStringLiteral("prefs%1.json").arg(round++)), service);
            account.preferences[c.key.toStdString()] = c.base;
            account.preferences[kPimp.toStdString()] = "presets";
            zelvanePrefs().setString(kZelvaneLastSyncKey, q("2026-01-01T00:00:00.000"));
            // This first synchronisation sets the base of the three-way comparison: the account's
            // value is now both the value here and the one last confirmed. The two assertions
            // below check that before either side changes.
            ASSERT_EQ(runTask(zelvaneSynchronizeNow({.refreshInventory = false})), q("Préférences récupérées"));
            ASSERT_EQ(text(c.key), QString::fromStdString(c.base));
            ASSERT_FALSE(zelvaneAnySyncKeyUnsent());
            // The requests made so far are forgotten, so the PUT count below covers just the run
            // under test.
            service.clearLog();

            // The clock stands still throughout this test, so what goes up comes from the direct
            // calls below and not from a delayed push.
            if (c.local)
                zelvanePrefs().setString(c.key, QString::fromStdString(*c.local));
            if (c.service)
                account.preferences[c.key.toStdString()] = *c.service;

            if (push)
                EXPECT_EQ(runTask(zelvanePushPreferences()), q("Préférences envoyées"));
            else
                EXPECT_EQ(runTask(zelvaneSynchronizeNow({.refreshInventory = false})), q("Préférences récupérées"));
            EXPECT_EQ(text(c.key), QString::fromStdString(c.kept));
            const QList<HueJson> puts = account.puts();
            // A push sends its PUT even when nothing changed, while a synchronisation sends one
            // only if this device has something to add. For "both unchanged" the push is expected
            // to send "Maison" and the synchronisation nothing.
            const std::optional<std::string> expectedPut = push ? std::optional<std::string>(c.kept) : c.syncPut;
            if (expectedPut) {
                ASSERT_EQ(puts.size(), 1);
                EXPECT_EQ(member(puts[0], c.key), *expectedPut);
                EXPECT_EQ(member(puts[0], kPimp), "presets") << "other keys go up as the account has them";
            } else {
                EXPECT_TRUE(puts.isEmpty());
            }
            EXPECT_FALSE(zelvaneAnySyncKeyUnsent()) << "what went up is confirmed";
        }
    }
}

// Two devices on one account: each pushes its own edit, neither loses the other's.
TEST_F(PreferenceSyncTest, TwoDevicesKeepEachOthersEdits)
{
    ZELVANE_REQUIRE_TEST_NETWORK();
    FakeService service;
    FakeAccount account(service);
    account.preferences[kHome.toStdString()] = "Maison";
    account.preferences[kDisco.toStdString()] = "[]";
    QTemporaryDir dir;
    const QString a = dir.filePath(q("a.json")), b = dir.filePath(q("b.json"));
    // Both stores first confirm the same base, "Maison" and an empty list. Later differences can
    // then be told apart as an edit here or an edit in the account.
    for (const QString &path : {a, b}) {
        becomeDevice(path, service);
        ASSERT_NO_THROW(runTask(zelvaneSynchronizeNow({.refreshInventory = false})));
    }
    becomeDevice(a, service);
    hueSetString(kDisco, q(R"(["Funk"])"));
    // Exactly the push delay: the eighth step of 250 ms reaches 2000, and the wait at the end of
    // advance lets the PUT finish.
    advance(2000);
    becomeDevice(b, service);
    // B's store still holds the empty list at this point. Its push reads the account before it
    // writes, so A's "Funk" is taken over instead of being overwritten by B's older value.
    hueSetString(kHome, q("Chalet"));
    advance(2000);
    ASSERT_EQ(account.puts().size(), 2);
    EXPECT_EQ(account.preferences[kHome.toStdString()], "Chalet");
    EXPECT_EQ(account.preferences[kDisco.toStdString()], R"(["Funk"])");
    EXPECT_EQ(text(kDisco), q(R"(["Funk"])")) << "B took A's edit when it pushed";
    // A has not seen B's edit yet, and gets it from this last pull without losing its own.
    becomeDevice(a, service);
    ASSERT_NO_THROW(runTask(zelvaneSynchronizeNow({.refreshInventory = false})));
    EXPECT_EQ(text(kHome), q("Chalet"));
    EXPECT_EQ(text(kDisco), q(R"(["Funk"])"));
}

// Only an object or an empty list is a map of preferences; anything else
// changes nothing, even with a new restore revision.
TEST_F(PreferenceSyncTest, MalformedSnapshotChangesNothing)
{
    ZELVANE_REQUIRE_TEST_NETWORK();
    const struct {
        const char *preferences; // JSON member text; nullptr: absent
        bool emptyAccount;
    } cases[] = {{nullptr, false}, {"null", false}, {R"("x")", false}, {"[1]", false}, {"3", false}, {"[]", true}};
    int round = 0;
    for (const auto &c : cases) {
        SCOPED_TRACE(c.preferences ? c.preferences : "absent");
        FakeService service;
        FakeAccount account(service);
        QTemporaryDir dir;
        becomeDevice(dir.filePath(QStringLiteral("p%1.json").arg(round++)), service);
        // With the text null the body becomes {"preferences":null,"restore_revision":"r2"}; with a
        // null pointer the member is left out and only the revision remains.
        const std::string member = c.preferences ? std::string(R"("preferences":)") + c.preferences + "," : std::string();
        service.scriptOnce("GET", kPrefsPath,
                           {.status = 200, .body = QByteArray::fromStdString("{" + member + R"("restore_revision":"r2"})")});
        zelvanePrefs().setString(kHome, q("Maison"));
        zelvanePrefs().setString(kDisco, q("[]"));
        // The stored r1 differs from the r2 in the answer, so an accepted snapshot counts as a
        // restore and may remove keys. That makes the refused rows strict: a careless reading
        // would wipe both values.
        zelvanePrefs().setString(kZelvaneRestoreRevisionKey, q("r1"));
        // The empty list is accepted as an account without preferences. Under a new revision this
        // removes the local name and stores r2.
        if (c.emptyAccount) {
            EXPECT_EQ(runTask(zelvaneSynchronizeNow({.refreshInventory = false})),
                      q("Sauvegarde restaurée. Relance Zelvane pour appliquer tous les réglages"));
            EXPECT_FALSE(zelvanePrefs().contains(kHome));
            EXPECT_EQ(zelvanePrefs().getString(kZelvaneRestoreRevisionKey), q("r2"));
        } else {
            // The revision has to stay at r1 along with the values. Storing r2 here would mark a
            // restore as done that never reached this device.
            EXPECT_THROW(runTask(zelvaneSynchronizeNow({.refreshInventory = false})), ZelvaneUserError);
            EXPECT_EQ(text(kHome), q("Maison"));
            EXPECT_EQ(text(kDisco), q("[]"));
            EXPECT_EQ(zelvanePrefs().getString(kZelvaneRestoreRevisionKey), q("r1"));
            EXPECT_TRUE(account.puts().isEmpty());
        }
    }
}

// The debounced push on the manual clock: its delay, its retries, a 409,
// and a restore that drops it.
TEST_F(PreferenceSyncTest, PushTimingRetriesConflictAndRestore)
{
    ZELVANE_REQUIRE_TEST_NETWORK();
    FakeService service;
    FakeAccount account(service);
    signIn(service);
    account.preferences[kPimp.toStdString()] = "presets";
    ASSERT_NO_THROW(runTask(zelvaneSynchronizeNow({.refreshInventory = false})));
    service.clearLog();
    const qint64 t0 = clock->monotonicMillis();

    // Two changes 1 s apart: one PUT, 2 s after the second.
    hueSetString(kHome, q("Maison"));
    advance(1000);
    // The second change starts the delay again: made at t0 + 1000, it goes up at t0 + 3000.
    // Without the restart a PUT would appear at t0 + 2000 carrying "Maison".
    hueSetString(kHome, q("Chalet"));
    advance(5000);
    ASSERT_EQ(account.putTimes(), QList<qint64>({t0 + 3000}));
    EXPECT_EQ(account.preferences[kHome.toStdString()], "Chalet");
    EXPECT_FALSE(zelvaneSyncSchedule().due);

    // Refused PUTs: retried 30 s, then 60 s later, while the change is unsent.
    service.clearLog();
    // Two refusals for three attempts: the push at t1 + 2000 fails, the retry 30 s later at t1 +
    // 32000 fails, and the one 60 s after that, at t1 + 92000, goes through. The clock runs on to
    // 200 s to show that the retries then end.
    service.scriptOnce("PUT", kPrefsPath, {.status = 500, .body = "{}"});
    service.scriptOnce("PUT", kPrefsPath, {.status = 500, .body = "{}"});
    const qint64 t1 = clock->monotonicMillis();
    hueSetString(kHome, q("Atelier"));
    advance(200000);
    EXPECT_EQ(account.putTimes(), QList<qint64>({t1 + 2000, t1 + 32000, t1 + 92000}));
    EXPECT_EQ(account.preferences[kHome.toStdString()], "Atelier");
    EXPECT_FALSE(zelvaneAnySyncKeyUnsent());

    // 409: one synchronisation instead.
    service.clearLog();
    service.scriptOnce("PUT", kPrefsPath, {.status = 409, .body = "{}"});
    hueSetString(kHome, q("Garage"));
    // Three seconds cover the 2 s delay but not the 30 s retry, so the second PUT must come from
    // the synchronisation that answers the 409.
    advance(3000);
    EXPECT_EQ(service.requests("GET", kPrefsPath).size(), 2) << "the push's read, then the synchronisation's";
    EXPECT_EQ(service.requests("PUT", kPrefsPath).size(), 2) << "the refused PUT, then the synchronisation's own";
    EXPECT_EQ(account.preferences[kHome.toStdString()], "Garage");

    // A restore revision: the keys the account lacks go, the pending push is dropped.
    service.clearLog();
    hueSetString(kHome, q("Grenier"));
    // The whole map is replaced, so the home name is now absent from the account. Together with
    // the new revision, that absence means removal, even for a key with an unsent change.
    account.preferences = {{kPimp.toStdString(), "restored"}};
    account.revision = "rev-2";
    // Half of the 2 s delay: the push is still pending when the restore arrives.
    advance(1000);
    ASSERT_EQ(runTask(zelvaneSynchronizeNow({.refreshInventory = false})),
              q("Sauvegarde restaurée. Relance Zelvane pour appliquer tous les réglages"));
    // Long enough for the dropped push to have fired, and for a first retry after 30 s, had either
    // survived.
    advance(60000);
    EXPECT_TRUE(account.puts().isEmpty());
    EXPECT_FALSE(zelvanePrefs().contains(kHome));
    EXPECT_EQ(text(kPimp), q("restored"));
    EXPECT_FALSE(zelvaneAnySyncKeyUnsent());
    EXPECT_EQ(zelvanePrefs().getString(kZelvaneRestoreRevisionKey), q("rev-2"));
}

// A change whose push failed survives the restore before the interface and
// the next synchronisation, which sends it.
TEST_F(PreferenceSyncTest, UnsentChangeSurvivesEveryPull)
{
    ZELVANE_REQUIRE_TEST_NETWORK();
    FakeService service;
    FakeAccount account(service);
    signIn(service);
    account.preferences[kHome.toStdString()] = "Maison";
    account.preferences[kPimp.toStdString()] = "presets";
    ASSERT_NO_THROW(runTask(zelvaneSynchronizeNow({.refreshInventory = false})));
    // The first refusal meets the delayed push, the second the synchronisation further down. The 3
    // s between them stay short of the 30 s retry, which would otherwise use up the second one.
    service.scriptOnce("PUT", kPrefsPath, {.status = 503, .body = "{}"});
    service.scriptOnce("PUT", kPrefsPath, {.status = 503, .body = "{}"});
    hueSetString(kHome, q("Chalet"));
    advance(3000);
    account.preferences[kPimp.toStdString()] = "other device";
    // This restore reads without sending: it takes the other device's value for one key, keeps the
    // unsent name, and leaves the second scripted refusal for the next call.
    EXPECT_TRUE(runTask(zelvaneRestorePreferencesBeforeUi()));
    EXPECT_EQ(text(kHome), q("Chalet"));
    EXPECT_EQ(text(kPimp), q("other device"));
    // The PUT is refused, so the call fails, but the change stays here and remains unsent for the
    // attempt after it.
    EXPECT_THROW(runTask(zelvaneSynchronizeNow({.refreshInventory = false})), ZelvaneUserError);
    EXPECT_EQ(text(kHome), q("Chalet"));
    EXPECT_EQ(runTask(zelvaneSynchronizeNow({.refreshInventory = false})), q("Préférences récupérées"));
    EXPECT_EQ(account.preferences[kHome.toStdString()], "Chalet");
    EXPECT_EQ(account.preferences[kPimp.toStdString()], "other device");
}

// A device killed (SIGKILL) after a change of one synced key, before its push
// went through: before the push started, or while the account holds its PUT
// (taken or not). Restarted against the account's older values, it keeps the
// change, sends it, and nothing else moves on either side.
TEST_F(PreferenceSyncTest, ChangeSurvivesAKillBeforeItsPush)
{
    ZELVANE_REQUIRE_TEST_NETWORK();
    QTemporaryDir dir;
    const QString caPath = dir.filePath(q("ca.pem"));
    {
        // The child is a separate process and cannot see this one's test certificates in memory,
        // so it gets the authority as a file.
        QFile ca(caPath);
        ASSERT_TRUE(ca.open(QIODevice::WriteOnly));
        ca.write(TestPki::instance().ca().toPem());
    }
    const struct {
        const char *name;
        bool push;            // the push started and its PUT reached the account
        bool accountTakesPut; // the account kept the held PUT's values
    } cases[] = {
        {"killed before its push", false, false},
        {"killed while the account holds its PUT", true, false},
        {"killed after the account took its PUT, before the answer", true, true},
    };
    int round = 0;
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        FakeService service;
        FakeAccount account(service);
        account.preferences[kHome.toStdString()] = "Maison";
        account.preferences[kPimp.toStdString()] = "presets";
        account.preferences[kDisco.toStdString()] = R"(["Funk"])";
        // A copy of the account before the change; the final comparison expects it back with the
        // home name as the one difference.
        const HueJson before = account.preferences;
        const QString store = dir.filePath(QStringLiteral("device%1.json").arg(round++));
        becomeDevice(store, service);
        ASSERT_EQ(runTask(zelvaneSynchronizeNow({.refreshInventory = false})), q("Préférences récupérées"));
        const QStringList keysBefore = zelvanePrefs().keys();
        // This process lets go of the store: the child is the device now.
        zelvanePrefs().flushNow();
        Program::reset();
        // A side store keeps a program open here while the child owns the device's file.
        // becomeDevice later begins by flushing the open store, and that flush must not write over
        // what the child saved.
        zelvaneOpenPreferences(dir.filePath(q("meanwhile.json")));
        clock = &installManualClock();
        service.clearLog();
        // The held PUT reaches the service but gets no answer, which keeps the child in the middle
        // of its push until it is killed.
        if (c.push)
            service.scriptOnce("PUT", kPrefsPath, {.hang = true});

        QProcess child;
        child.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        child.start(q(ZELVANE_SYNC_CRASH_CHILD), {store, caPath, kHome, q("Chalet"), c.push ? q("push") : q("wait")});
        ASSERT_TRUE(child.waitForStarted(10000));
        QByteArray said;
        // Output may arrive in pieces, so it is gathered until the whole line is there. The loop
        // also ends when the child exits, which reports the failure at once instead of after 20 s.
        // Events keep running meanwhile, so the fake service can answer the child.
        ASSERT_TRUE(waitUntil([&] {
            said += child.readAllStandardOutput();
            return said.contains("saved\n") || child.state() != QProcess::Running;
        }, 20000));
        ASSERT_EQ(child.state(), QProcess::Running) << "the child ended by itself";
        if (c.push) {
            ASSERT_TRUE(waitUntil([&] { return service.hangingCount() == 1; }, 20000)) << "the push's PUT never came";
            const QList<FakeRequest> puts = service.requests("PUT", kPrefsPath);
            ASSERT_EQ(puts.size(), 1);
            EXPECT_EQ(member(HueJson::parse(puts[0].body.toStdString()), kHome), "Chalet");
            // The account now has the new value, yet the child never hears of it. Its store must
            // still count the change as unsent, and sending it a second time must do no harm.
            if (c.accountTakesPut)
                account.preferences = HueJson::parse(puts[0].body.toStdString())["preferences"];
        } else {
            EXPECT_TRUE(service.log().isEmpty()) << "nothing went up before the kill";
        }
        child.kill(); // SIGKILL: no clean-up of any kind
        ASSERT_TRUE(child.waitForFinished(10000));
        EXPECT_EQ(child.exitStatus(), QProcess::CrashExit);
        // Released after the child is gone, so the late answer cannot confirm its push.
        service.releaseHangs();

        // The restart: the restore before the interface, then the automatic sync.
        becomeDevice(store, service);
        // The unsent mark was written to the file along with the change, so it outlives the kill.
        // Without it the next pull would take "Maison" from the account and lose "Chalet".
        EXPECT_TRUE(zelvaneSyncKeyUnsent(kHome));
        EXPECT_TRUE(runTask(zelvaneRestorePreferencesBeforeUi()));
        EXPECT_EQ(text(kHome), q("Chalet")) << "the restore before the interface kept the change";
        runTask(zelvaneAutoSync());
        advance(5000);
        HueJson expected = before;
        expected[kHome.toStdString()] = "Chalet";
        // Objects of nlohmann::json are sorted by key, so passing both sides through it compares
        // the contents whatever order the members were sent in.
        EXPECT_EQ(nlohmann::json::parse(account.preferences.dump()), nlohmann::json::parse(expected.dump()))
            << account.preferences.dump();
        EXPECT_EQ(text(kHome), q("Chalet"));
        EXPECT_EQ(text(kPimp), q("presets"));
        EXPECT_EQ(text(kDisco), q(R"(["Funk"])"));
        EXPECT_EQ(zelvanePrefs().keys(), keysBefore) << "no key came or went";
        EXPECT_FALSE(zelvaneAnySyncKeyUnsent());
    }
}

TEST_F(PreferenceSyncTest, MergeOfStoredValues)
{
    // Both arguments become JSON strings holding JSON text, the form in which preferences are
    // stored; they are not parsed here. The account's value comes first, this device's second.
    auto merge = [](const char *remote, const char *local) {
        return zelvaneMergeStoredValue(HueJson(remote), HueJson(local)).get<std::string>();
    };
    // An account value that cannot be parsed leaves nothing to merge with, so this device's value
    // is kept whole.
    EXPECT_EQ(merge("not json", R"({"a":1})"), R"({"a":1})");
    // Members of by_bridge are merged by name, but no deeper: "y" stays from the account, while
    // "x" is replaced as a whole, so its "k" is gone. The new member "b" goes to the end.
    EXPECT_EQ(merge(R"({"a":1,"by_bridge":{"x":{"k":1},"y":2}})", R"({"b":2,"by_bridge":{"x":{"j":3}}})"),
              R"({"a":1,"by_bridge":{"x":{"j":3},"y":2},"b":2})");
    // Items without an id are matched by name: "B" keeps its place and takes v 2 from this device,
    // and "C" is added at the end.
    EXPECT_EQ(merge(R"([{"name":"A"},{"name":"B","v":1}])", R"([{"name":"B","v":2},{"name":"C"}])"),
              R"([{"name":"A"},{"name":"B","v":2},{"name":"C"}])");
    EXPECT_EQ(zelvaneReadableSyncDate(q("")), q("Jamais synchronisé"));
    // Text that is not a date is shown as it stands.
    EXPECT_EQ(zelvaneReadableSyncDate(q("hier")), q("hier"));
}


const QString kFixedPath = q("/api/sync/backups/fixed.php");

// The fixed backups' client: answers read as the service means them.
TEST_F(PreferenceSyncTest, FixedBackupAnswers)
{
    ZELVANE_REQUIRE_TEST_NETWORK();
    FakeService service;
    FakeAccount account(service);
    signIn(service);
    service.scriptOnce("GET", kFixedPath,
                       {.status = 200, .body = R"({"backups":[{"id":7,"name":"Maison","source_date":"2026-03-05T09:07:00","device_name":"PC","revision":"r1"}]})"});
    const QList<HueFixedBackup> backups = runTask(HueFixedBackupApi().list());
    ASSERT_EQ(backups.size(), 1);
    // The service sent the id as the number 7; the client hands it on as text.
    EXPECT_EQ(backups[0].id, q("7"));
    EXPECT_EQ(backups[0].name, q("Maison"));
    EXPECT_EQ(backups[0].revision, q("r1"));

    // A good status without a list has its own message, a known error code such as backup_changed
    // gets a specific one, and an unreadable body or unknown code falls back to the general one.
    const struct {
        FakeResponse answer;
        QString message;
    } failures[] = {
        {{.status = 200, .body = "{}"}, q("Liste des sauvegardes indisponible. Réessaie.")},
        {{.status = 500, .body = "<html>oops"}, q("Les sauvegardes fixes sont indisponibles pour le moment. Réessaie.")},
        {{.status = 409, .body = R"({"error":"backup_changed"})"},
         q("Cette sauvegarde a changé sur un autre appareil. Actualise la liste avant de continuer.")},
        {{.status = 400, .body = R"({"error":"unknown_code"})"}, q("Les sauvegardes fixes sont indisponibles pour le moment. Réessaie.")},
    };
    for (const auto &f : failures) {
        service.scriptOnce("GET", kFixedPath, f.answer);
        // Caught by hand because the message matters as well as the type; a call that returns
        // normally is reported as a failure.
        try {
            runTask(HueFixedBackupApi().list());
            ADD_FAILURE() << f.message.toStdString();
        } catch (const HueFixedBackupException &e) {
            EXPECT_EQ(e.message(), f.message);
        }
    }

    zelvanePrefs().setString(kHome, q("Maison"));
    service.scriptOnce("POST", kFixedPath, {.status = 200, .body = "{}"});
    // Passing an existing backup puts its id and revision into the request beside the new name.
    // The body is compared as exact text, so the order of its members counts, and the home name
    // must be the one preference sent.
    runTask(HueFixedBackupApi().create(q("Été"), backups[0]));
    const QList<FakeRequest> posts = service.requests("POST", kFixedPath);
    ASSERT_EQ(posts.size(), 1);
    EXPECT_EQ(posts[0].bodyText(),
              q(R"({"action":"create","name":"Été","preferences":{"zelvane_desktop_home_name_v1":"Maison"},"id":"7","revision":"r1"})"));
}

// A restore stops the pending push; when it does not reach this device
// (the restore refused, the snapshot unreadable) the push is given back.
TEST_F(PreferenceSyncTest, FailedFixedBackupRestoreGivesThePushBack)
{
    ZELVANE_REQUIRE_TEST_NETWORK();
    FakeService service;
    FakeAccount account(service);
    signIn(service);
    account.preferences[kPimp.toStdString()] = "presets";
    ASSERT_NO_THROW(runTask(zelvaneSynchronizeNow({.refreshInventory = false})));
    const HueFixedBackup backup{.id = q("7"), .name = q("Maison"), .revision = q("r1")};
    // The refused restore scripts no snapshot because it should not get as far as reading one. An
    // unused answer would be left for the read made by the push afterwards.
    const struct {
        const char *name;
        FakeResponse restoreAnswer;
        std::optional<FakeResponse> snapshotAnswer;
    } cases[] = {
        {"restore refused", {.status = 500, .body = "{}"}, std::nullopt},
        {"snapshot unavailable", {.status = 200, .body = "{}"}, FakeResponse{.status = 503, .body = "{}"}},
        {"snapshot without preferences", {.status = 200, .body = "{}"}, FakeResponse{.status = 200, .body = R"({"restore_revision":"r9"})"}},
    };
    int round = 0;
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        service.clearLog();
        // A new value per round, "Chalet 0" to "Chalet 2", so that what an earlier round sent
        // cannot pass for this round's push.
        const QString value = QStringLiteral("Chalet %1").arg(round++);
        hueSetString(kHome, value);
        advance(1000);
        service.scriptOnce("POST", kFixedPath, c.restoreAnswer);
        if (c.snapshotAnswer)
            service.scriptOnce("GET", kPrefsPath, *c.snapshotAnswer);
        EXPECT_THROW(runTask(HueFixedBackupApi().restore(backup)), HueFixedBackupException);
        // Enough for the returned push to go out, whether it resumes its remaining second or waits
        // the full 2 s again.
        advance(3000);
        EXPECT_EQ(account.preferences[kHome.toStdString()], value.toStdString());
        EXPECT_FALSE(zelvaneAnySyncKeyUnsent());
    }

    // A restore that arrives: the pending push is dropped, the account's state taken.
    service.clearLog();
    hueSetString(kHome, q("Grenier"));
    advance(1000);
    service.scriptOnce("POST", kFixedPath, {.status = 200, .body = "{}"});
    // The scripted snapshot plays the restored account, as the fake account itself still holds
    // "Chalet 2". It lacks the home name and carries a new revision, so "Grenier" is removed here
    // although it was never sent.
    service.scriptOnce("GET", kPrefsPath, {.status = 200, .body = R"({"preferences":{"zelvane_pimp_presets_v1":"backup"},"restore_revision":"r9"})"});
    runTask(HueFixedBackupApi().restore(backup));
    // Well past the 2 s delay and a 30 s retry, so a push that had outlived the restore would show
    // up as a PUT.
    advance(60000);
    EXPECT_TRUE(account.puts().isEmpty());
    EXPECT_FALSE(zelvanePrefs().contains(kHome));
    EXPECT_EQ(text(kPimp), q("backup"));
    EXPECT_EQ(zelvanePrefs().getString(kZelvaneRestoreRevisionKey), q("r9"));
}

} // namespace
