/*
 * Tests how bridge keys are sealed on their way into the preference file and what becomes of the
 * stored values when the sealing key is missing, wrong or moves to another place. A key provider
 * supplies the sealing key, zelvaneEnsureCredentialProtection() obtains it, and the save and load
 * functions then seal and open values with it. The checks compare two views of the same data: raw
 * file bytes, and values read back through the program's readers. A later run is played by
 * resetting the program and reopening the same file, so the sink and the provider have to be
 * installed again after every reset.
 */
#include "bridge/bridge_credentials.h"
#include "bridge/bridge_profiles.h"
#include "base/problem_log.h"
#include "store/credential_protection.h"
#include "store/secret_service_key.h"
#include "store/preferences.h"
#include "diagnostics/error_journal.h"
#include "support/manual_clock.h"
#include "support/zelvane_test.h"

#include <QCoreApplication>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <sys/stat.h>

namespace {

QString q(const char *text) { return QString::fromUtf8(text); }

// A file that is missing or cannot be opened gives an empty array, the same as an empty file, so
// two snapshots of an absent file compare equal.
QByteArray fileText(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Adds nothing to the shared fixture but the suite name, which the last test spells out in the
// gtest filter for its child process.
class Credentials : public ZelvaneTest {};

// Wraps the pending journal write in a Task<bool>, so that runTask() can drive it to its end and
// hand back the result.
QCoro::Task<bool> journalWritten() { co_return co_await hueErrorJournalWrite(); }

TEST_F(Credentials, KeysNeverReachTheFileInClear)
{
    const QString key = q("k3yBridgeSecretValue0123456789abcdef");
    const QString relay = q("remote_otherSecretValue987654");
    ASSERT_TRUE(runTask(hueSaveBridgeCredentials(q("192.168.1.20"), {.key = key, .bridgeId = q("001788fffe123456")})));
    runTask(zelvaneRememberPrivateBridgeProfile(key, q("001788fffe123456"), q("192.168.1.20"), q("BSB002")));
    runTask(zelvaneRememberPrivateBridgeProfile(relay, q("001788fffe654321"), q("192.168.1.21"), q("BSB003")));

    const QByteArray onDisk = fileText(prefsPath());
    EXPECT_FALSE(onDisk.contains(key.toUtf8()));
    EXPECT_FALSE(onDisk.contains(relay.toUtf8()));
    // Only the scheme prefix can be compared here, because the text after it changes with the
    // nonce at each sealing.
    EXPECT_TRUE(onDisk.contains("\"hue_key\": \"sodium1:"));
    EXPECT_TRUE(onDisk.contains("\"zelvane_private_bridge_credentials_v1\": \"sodium1:"));

    // Read back opened, by every reader.
    EXPECT_EQ(hueGetString(q("zelvane_application_key")), key);
    EXPECT_EQ(hueGetString(q("hue_key")), key);
    const auto profiles = zelvaneLoadPrivateBridgeProfiles();
    ASSERT_EQ(profiles.size(), 2);
    // Profiles come back in the order they were remembered, so index 0 is the first bridge and
    // index 1 the second.
    EXPECT_EQ(profiles[0].applicationKey, key);
    EXPECT_EQ(profiles[1].applicationKey, relay);
    // Each sealing has its own nonce: the same key seals differently.
    EXPECT_NE(zelvanePrefs().getString(q("zelvane_application_key")), zelvanePrefs().getString(q("hue_key")));
}

TEST_F(Credentials, PlainValuesFromBeforeAreReadAndSealedAtTheirNextWrite)
{
    auto &store = zelvanePrefs();
    // Writing straight to the store goes around the sealing done by the credential functions,
    // which is how unsealed text gets into the file for this test.
    store.setString(q("hue_key"), q("legacyPlainKey"));
    store.setString(q("bridge_ip"), q("192.168.1.20"));
    store.setString(kPrivateBridgeProfilesKey,
                    q(R"([{"id":"001788fffe123456","ip":"192.168.1.20","application_key":"legacyPlainKey"}])"));
    EXPECT_EQ(hueGetString(q("zelvane_application_key")), q("legacyPlainKey")); // through the legacy copy
    ASSERT_EQ(zelvaneLoadPrivateBridgeProfiles().size(), 1);

    // The migration rewrites only the profile list here. The single key stays plain until the save
    // below, so the file is searched for clear text only after both writes.
    runTask(zelvaneMigrateCurrentBridgeToPrivateProfiles());
    EXPECT_TRUE(zelvaneIsSealedCredential(*store.getString(kPrivateBridgeProfilesKey)));
    ASSERT_TRUE(runTask(hueSaveBridgeCredentials(q("192.168.1.20"), {.key = q("legacyPlainKey")})));
    EXPECT_FALSE(fileText(prefsPath()).contains("legacyPlainKey"));
    EXPECT_EQ(zelvaneLoadPrivateBridgeProfiles().value(0).applicationKey, q("legacyPlainKey"));
}

TEST_F(Credentials, DamagedOrForeignValuesFailCleanly)
{
    QStringList journal;
    zelvaneSetProblemSink([&journal](ProblemLevel, const QString &text) { journal.append(text); });
    ASSERT_TRUE(runTask(zelvaneEnsureCredentialProtection()));
    const QString sealed = *zelvaneProtectCredential(q("secretKey"));
    ASSERT_TRUE(sealed.startsWith(q("sodium1:")));
    EXPECT_EQ(zelvaneUnprotectCredential(sealed), q("secretKey"));

    // The prefix "sodium1:" is eight characters long, so mid(8) is the base64 payload. Flipping
    // the lowest bit of its last byte and encoding it again keeps the text well formed, which
    // leaves the damage to be found when the value is opened.
    QByteArray raw = QByteArray::fromBase64(sealed.mid(8).toLatin1());
    raw[raw.size() - 1] = char(raw[raw.size() - 1] ^ 1);
    const QString flipped = q("sodium1:") + QString::fromLatin1(raw.toBase64());
    // The last case keeps the payload intact and changes only the prefix, so it has to be refused
    // because of the scheme name alone.
    const QString cases[] = {
        flipped,                                      // one bit changed
        sealed.left(sealed.size() - 8),               // cut short
        q("sodium1:***not base64***"),                // not base64
        q("sodium1:"),                                // nothing sealed
        q("dpapi1:") + sealed.mid(8),                 // another scheme
    };
    for (const QString &stored : cases)
        EXPECT_FALSE(zelvaneUnprotectCredential(stored)) << stored.toStdString();

    // Another key (another user, another machine) cannot open it either.
    zelvaneInstallCredentialKeyProvider(std::make_unique<MemoryCredentialKeyProvider>());
    ASSERT_TRUE(runTask(zelvaneEnsureCredentialProtection()));
    EXPECT_FALSE(zelvaneUnprotectCredential(sealed));
    zelvanePrefs().setString(q("zelvane_application_key"), sealed);
    EXPECT_FALSE(hueGetString(q("zelvane_application_key"))) << "an unreadable key reads as absent";
    // Five calls in the loop, one after the change of key and one preference read have all failed
    // by now, yet the sink has received a single line.
    EXPECT_EQ(journal.size(), 1) << "said once, without the value";
    // Looks for the first twelve characters of the payload instead of the whole value, so that a
    // shortened quote of it in a message would be caught too.
    for (const QString &line : journal)
        EXPECT_FALSE(line.contains(sealed.mid(8, 12)));
    // The sink holds a reference to the local journal list, so it is taken out before that list is
    // destroyed.
    zelvaneSetProblemSink({});
}

// A keychain that answers as scripted.
class ScriptedKeychain : public KeychainAccess {
public:
    // By default a write is refused, which plays a keychain that cannot take a key over. Tests
    // that expect a key to be stored, or want to prove that none was sent, pass writable as true.
    ScriptedKeychain(Status status, QByteArray data = {}, bool writable = false)
        : m_status(status), m_data(std::move(data)), m_writable(writable)
    {
    }
    // Counts every lookup before answering, so a test can tell from reads whether a retry took
    // place even when the answer stayed the same.
    QCoro::Task<ReadResult> read() override
    {
        ++reads;
        co_return ReadResult{m_status, m_data};
    }
    // Data is kept only when writing is allowed. An empty written therefore proves that nothing
    // was sent only if the keychain was built as writable.
    QCoro::Task<bool> write(QByteArray data) override
    {
        if (m_writable)
            written = data;
        co_return m_writable;
    }
    // Changes what later lookups return. Tests call it through a raw pointer, since the provider
    // owns the keychain by then.
    void answer(Status status, QByteArray data = {})
    {
        m_status = status;
        m_data = std::move(data);
    }
    QByteArray written;
    int reads = 0;

private:
    Status m_status;
    QByteArray m_data;
    bool m_writable;
};

QByteArray randomKeyBytes() { return MemoryCredentialKeyProvider().key(); }

// Starts the program again on the same preference file, as a new run does.
void restartProgram(const QString &prefs, QStringList *problems)
{
    // The reset comes first because everything installed below belongs to the new run.
    Program::reset();
    zelvaneOpenPreferences(prefs);
    // The restore test casts zelvaneClock() to ManualClock right after a restart, which is valid
    // only because the manual clock is installed here.
    installManualClock();
    zelvaneSetProblemSink([problems](ProblemLevel, const QString &text) { problems->append(text); });
}

const QString kBridgeA = QStringLiteral("001788fffe00000a");
const QString kBridgeB = QStringLiteral("001788fffe00000b");
const QString kKeyA = QStringLiteral("keyOfBridgeA0123456789abcdefghijk");
const QString kKeyB = QStringLiteral("keyOfBridgeB0123456789abcdefghijk");

// Two bridges saved, the first one active, all sealed with the provider's key.
void saveTwoBridges()
{
    ASSERT_TRUE(runTask(hueSaveBridgeCredentials(QStringLiteral("192.168.1.10"), {.key = kKeyA, .bridgeId = kBridgeA})));
    runTask(zelvaneRememberPrivateBridgeProfile(kKeyA, kBridgeA, QStringLiteral("192.168.1.10"), QStringLiteral("BSB002")));
    runTask(zelvaneRememberPrivateBridgeProfile(kKeyB, kBridgeB, QStringLiteral("192.168.1.11"), QStringLiteral("BSB002")));
    ASSERT_EQ(zelvaneLoadPrivateBridgeProfiles().size(), 2);
    // Callers take a byte snapshot of the file next, so the writes must have reached the disk
    // before this helper returns.
    ASSERT_TRUE(runTask(zelvanePrefs().flush()));
}

// Every write that needs the credentials, tried while they cannot be read.
void tryToWriteCredentials()
{
    // If an unreadable list were taken for an empty one, adding this third bridge would write a
    // list holding it alone and lose the two saved ones.
    runTask(zelvaneRememberPrivateBridgeProfile(QStringLiteral("keyOfBridgeC"), QStringLiteral("001788fffe00000c"),
                                                QStringLiteral("192.168.1.12"), QStringLiteral("BSB002")));
    runTask(zelvaneMigrateCurrentBridgeToPrivateProfiles());
    // Filled in by hand with id and address and without a key, since the saved profiles cannot be
    // loaded in this state.
    HuePrivateBridgeProfile second;
    second.id = kBridgeB;
    second.ip = QStringLiteral("192.168.1.11");
    runTask(zelvaneForgetPrivateBridgeProfile(second));
    // The save is the one attempt whose refusal is checked through its result. The other three are
    // judged by the callers, which compare the file with their earlier snapshot.
    EXPECT_FALSE(runTask(hueSaveBridgeCredentials(QStringLiteral("192.168.1.12"), {.key = QStringLiteral("keyOfBridgeC")})));
    processPendingEvents(); // any write queued for the next turn happens
    // Pushes out a write that was queued in spite of the missing key, so that it would show up in
    // the caller's comparison.
    runTask(zelvanePrefs().flush());
}

// Checks the order of the profiles as well as their keys, and that bridge A is still the active
// one.
void expectBothBridges()
{
    const auto profiles = zelvaneLoadPrivateBridgeProfiles();
    ASSERT_EQ(profiles.size(), 2);
    EXPECT_EQ(profiles[0].applicationKey, kKeyA);
    EXPECT_EQ(profiles[1].applicationKey, kKeyB);
    EXPECT_EQ(hueGetString(QStringLiteral("zelvane_application_key")), kKeyA);
}

TEST_F(Credentials, WithoutKeychainTheKeyLivesInAnOwnerOnlyFile)
{
    QStringList journal;
    zelvaneSetProblemSink([&journal](ProblemLevel, const QString &text) { journal.append(text); });
    const QString keyFile = m_dir.filePath(q("credential-key"));
    EXPECT_EQ(zelvaneCredentialKeyFilePath(), keyFile) << "beside the preferences";

    auto provider = std::make_unique<SecretServiceKeyProvider>(
        std::make_unique<ScriptedKeychain>(KeychainAccess::Status::Unavailable), keyFile);
    // Ownership moves to the program in the next statement. The raw pointer is kept only to ask
    // the installed provider where its key ended up.
    auto *headless = provider.get();
    zelvaneInstallCredentialKeyProvider(std::move(provider));
    ASSERT_TRUE(runTask(zelvaneEnsureCredentialProtection()));
    EXPECT_EQ(headless->location(), q("file"));
    struct stat info {};
    ASSERT_EQ(::stat(QFile::encodeName(keyFile).constData(), &info), 0);
    // The mask drops the file type bits and keeps the permissions: a regular file with mode
    // 0100600 gives 0600, read and write for the owner and nothing for group or others.
    EXPECT_EQ(info.st_mode & 0777, 0600u);
    ASSERT_EQ(journal.size(), 1);
    EXPECT_TRUE(journal[0].contains(q("Secret Service")));
    // This value outlives the provider changes below. Opening it again after each one proves that
    // the same key was found and not a new one.
    const QString sealed = *zelvaneProtectCredential(q("secretKey"));

    // The next run finds the same key in the file (and says so again once).
    zelvaneInstallCredentialKeyProvider(std::make_unique<SecretServiceKeyProvider>(
        std::make_unique<ScriptedKeychain>(KeychainAccess::Status::Unavailable), keyFile));
    ASSERT_TRUE(runTask(zelvaneEnsureCredentialProtection()));
    EXPECT_EQ(zelvaneUnprotectCredential(sealed), q("secretKey"));
    // There is no Program::reset() between the two providers, so for the notice this still counts
    // as the same run.
    EXPECT_EQ(journal.size(), 1) << "once per run";

    // A keychain that answers later takes the key over and the file goes.
    auto keychain = std::make_unique<ScriptedKeychain>(KeychainAccess::Status::NotFound, QByteArray(), true);
    auto *moved = keychain.get();
    zelvaneInstallCredentialKeyProvider(std::make_unique<SecretServiceKeyProvider>(std::move(keychain), keyFile));
    ASSERT_TRUE(runTask(zelvaneEnsureCredentialProtection()));
    EXPECT_EQ(zelvaneUnprotectCredential(sealed), q("secretKey"));
    // The keychain receives the key as raw bytes, which is why the size must match exactly; a
    // base64 copy would be longer.
    EXPECT_EQ(moved->written.size(), kCredentialKeyBytes);
    EXPECT_FALSE(QFile::exists(keyFile));
    zelvaneSetProblemSink({});
}

// The keychain does not answer in time (locked, slow), or answers without
// the key: the run must not make a key of its own, since the saved bridges
// would read as absent and the next save would drop them.
TEST_F(Credentials, ARunWithoutTheKeyChangesNothingAndTheKeyRestoresEveryBridge)
{
    using Status = KeychainAccess::Status;
    // Describes the second run of a case: status and entry are what its keychain answers, and
    // staleFileKey says whether a key file with a different key lies beside the preferences.
    struct Case {
        const char *name;
        Status status;
        QByteArray entry;
        bool staleFileKey; // a key file from an earlier run without keychain
    };
    // An unavailable keychain is accepted in WithoutKeychainTheKeyLivesInAnOwnerOnlyFile, where no
    // sealed value is stored. Here two sealed bridges are already in the file, so the same answer
    // has to end in failure and not in another key.
    const Case cases[] = {
        {"keychain does not answer", Status::Unavailable, {}, false},
        {"keychain does not answer, other key in the file", Status::Unavailable, {}, true},
        {"keychain has no entry", Status::NotFound, {}, false},
        {"keychain has no entry, other key in the file", Status::NotFound, {}, true},
        {"keychain entry damaged", Status::Found, QByteArray("short"), false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        QTemporaryDir dir;
        const QString prefs = dir.filePath(QStringLiteral("preferences.json"));
        const QString keyFile = dir.filePath(QStringLiteral("credential-key"));
        // Made once per case, because the keychain must later answer with the very key that sealed
        // the bridges in the first run.
        const QByteArray key = randomKeyBytes();
        QStringList problems;

        // A run with the keychain's key saves two bridges.
        restartProgram(prefs, &problems);
        zelvaneInstallCredentialKeyProvider(std::make_unique<SecretServiceKeyProvider>(
            std::make_unique<ScriptedKeychain>(Status::Found, key), keyFile));
        saveTwoBridges();
        if (c.staleFileKey) {
            QFile file(keyFile);
            ASSERT_TRUE(file.open(QIODevice::WriteOnly));
            // Writes a random key of normal length as base64 text, so the file holds a plausible
            // key that did not seal the saved bridges.
            file.write(randomKeyBytes().toBase64() + "\n");
        }
        const QByteArray before = fileText(prefs);
        // Empty in the cases without a key file. The comparison after the write attempts then also
        // catches a key file that was newly created.
        const QByteArray keyFileBefore = fileText(keyFile);

        // The next run does not get that key.
        restartProgram(prefs, &problems);
        ManualClock &clock = static_cast<ManualClock &>(zelvaneClock());
        // Built as writable, so that an empty written later means no write was attempted, not that
        // one was refused.
        auto keychain = std::make_unique<ScriptedKeychain>(c.status, c.entry, true);
        ScriptedKeychain *answering = keychain.get();
        zelvaneInstallCredentialKeyProvider(std::make_unique<SecretServiceKeyProvider>(std::move(keychain), keyFile));
        EXPECT_FALSE(runTask(zelvaneEnsureCredentialProtection()));
        // Sealed profiles that cannot be opened load as an empty list. That is the state in which
        // a careless rewrite would drop them, and the write attempts that follow start from it.
        EXPECT_TRUE(zelvaneLoadPrivateBridgeProfiles().isEmpty());
        tryToWriteCredentials();
        EXPECT_EQ(fileText(prefs), before) << "the store is left byte for byte";
        EXPECT_EQ(fileText(keyFile), keyFileBefore);
        EXPECT_TRUE(answering->written.isEmpty()) << "no key replaces the keychain's";
        // Counts only the notice about withheld keys, since the list may hold other problems as
        // well.
        const auto heldBack = [&problems] {
            return problems.filter(QStringLiteral("Clés Hue enregistrées indisponibles tant que le trousseau système ne répond pas")).size();
        };
        // Four write attempts have gone by, and together they give one notice.
        EXPECT_EQ(heldBack(), 1);

        // Tried again later on the clock, then again after a longer wait.
        const int readsBefore = answering->reads;
        // Tests the exact edge of the wait: one millisecond short of it there must be no lookup,
        // and the next millisecond must start one.
        clock.advance(kCredentialKeyRetryMs - 1);
        processPendingEvents();
        EXPECT_EQ(answering->reads, readsBefore) << "no lookup before the wait is over";
        clock.advance(1);
        // The lookup need not be finished the moment the clock moves, so the test waits for the
        // count to rise by one.
        EXPECT_TRUE(waitUntil([&] { return answering->reads == readsBefore + 1; }));
        processPendingEvents();
        EXPECT_FALSE(zelvaneCredentialProtectionReady());
        EXPECT_EQ(heldBack(), 1) << "said once";

        // The keychain answers with the key: every bridge is back, without a restart.
        answering->answer(Status::Found, key);
        // The second wait is longer than the first, so the clock moves by twice the base delay. In
        // all, three base delays have passed since the first failed lookup.
        clock.advance(2 * kCredentialKeyRetryMs);
        EXPECT_TRUE(waitUntil([] { return zelvaneCredentialProtectionReady(); }));
        expectBothBridges();
        // Getting the key back only makes the values readable again. Nothing is sealed anew, so
        // the bytes stay equal until the next real write.
        EXPECT_EQ(fileText(prefs), before);
        EXPECT_TRUE(answering->written.isEmpty());
        runTask(zelvaneRememberPrivateBridgeProfile(QStringLiteral("keyOfBridgeC"), QStringLiteral("001788fffe00000c"),
                                                    QStringLiteral("192.168.1.12"), QStringLiteral("BSB002")));
        EXPECT_EQ(zelvaneLoadPrivateBridgeProfiles().size(), 3);
        for (const QString &line : problems)
            EXPECT_FALSE(line.contains(kKeyA) || line.contains(kKeyB)) << line.toStdString();
        // Ends the run while the temporary folder and the problem list it uses still exist, as
        // both are destroyed with this iteration.
        Program::reset();
    }
}

// Another key is at hand (the values come from elsewhere, or were altered):
// nothing that could not read a sealed value may replace it.
TEST_F(Credentials, AValueThatDoesNotOpenIsNeverReplaced)
{
    // The bytes are kept so that a second provider with the same key can be built at the end of
    // the test.
    const QByteArray key = randomKeyBytes();
    zelvaneInstallCredentialKeyProvider(std::make_unique<MemoryCredentialKeyProvider>(key));
    saveTwoBridges();
    const QByteArray before = fileText(prefsPath());

    zelvaneInstallCredentialKeyProvider(std::make_unique<MemoryCredentialKeyProvider>());
    // Succeeds because a key is available, although no stored value opens with it. Success here
    // therefore does not mean that the saved credentials can be read, and the writers have to
    // notice that for themselves.
    ASSERT_TRUE(runTask(zelvaneEnsureCredentialProtection()));
    EXPECT_TRUE(zelvaneLoadPrivateBridgeProfiles().isEmpty());
    tryToWriteCredentials();
    EXPECT_EQ(fileText(prefsPath()), before);

    zelvaneInstallCredentialKeyProvider(std::make_unique<MemoryCredentialKeyProvider>(key));
    ASSERT_TRUE(runTask(zelvaneEnsureCredentialProtection()));
    expectBothBridges();
}

// Without a keychain the notice comes at the first start only, and again
// once the key's place changed.
TEST_F(Credentials, TheKeyFileNoticeIsJournaledOnceUntilTheKeyMoves)
{
    const QString keyFile = m_dir.filePath(QStringLiteral("credential-key"));
    // Plays one whole start on the same preference and key files and returns how many journal
    // entries exist afterwards. The count adds up over the starts because the journal is saved and
    // survives the reset.
    auto run = [&](KeychainAccess::Status status) {
        Program::reset();
        zelvaneOpenPreferences(prefsPath());
        zelvaneInstallErrorJournalSink();
        zelvaneInstallCredentialKeyProvider(std::make_unique<SecretServiceKeyProvider>(
            std::make_unique<ScriptedKeychain>(status, QByteArray(), true), keyFile));
        EXPECT_TRUE(runTask(zelvaneEnsureCredentialProtection()));
        // The entry must be written before it is counted, and before the next start resets the
        // program.
        EXPECT_TRUE(runTask(journalWritten()));
        return readHueErrorJournal().size();
    };
    // The first start adds the entry and the three after it add none, so the count is 1 each time.
    for (int start = 0; start < 4; ++start)
        EXPECT_EQ(run(KeychainAccess::Status::Unavailable), 1) << "start " << start;
    const QByteArray fileKey = fileText(keyFile);
    // Moving the key into the keychain adds no entry, so the count stays at 1.
    EXPECT_EQ(run(KeychainAccess::Status::NotFound), 1); // the keychain takes the key
    EXPECT_FALSE(QFile::exists(keyFile));
    // The file went when the keychain took the key, and this run cannot reach the keychain. No
    // sealed value is stored in this test, so a fresh key may be made, and its new place is
    // announced.
    EXPECT_EQ(run(KeychainAccess::Status::Unavailable), 2); // a new key in a new file: said again
    EXPECT_NE(fileText(keyFile), fileKey);
    EXPECT_EQ(run(KeychainAccess::Status::Unavailable), 2);
    for (const auto &entry : readHueErrorJournal())
        EXPECT_TRUE(entry.message.contains(QStringLiteral("Secret Service"))) << entry.message.toStdString();
}

// Against a real Secret Service: the test starts itself again inside a
// private D-Bus session with gnome-keyring, when the machine has them.
TEST_F(Credentials, RealSecretServiceKeepsTheKey)
{
    if (qEnvironmentVariableIsSet("ZELVANE_SECRET_SERVICE_CHILD")) {
        // The process id in the entry name keeps this run from picking up an entry left by another
        // one.
        const QString entry = q("test-key-") + QString::number(QCoreApplication::applicationPid());
        const QString keyFile = m_dir.filePath(q("credential-key"));
        SecretServiceKeyProvider first(zelvaneQtKeychainAccess(kCredentialKeychainService, entry), keyFile);
        const auto keys = runTask(first.obtainKeys(), 30000);
        // The skip text doubles as a signal: the parent process searches the child's output for it
        // and then skips as well.
        if (first.location() != q("keychain"))
            GTEST_SKIP() << "secret-service-unavailable";
        ASSERT_TRUE(keys);
        // A second provider with the same entry name has to read back what the first one stored.
        // The missing key file below rules out that the key came from disk.
        SecretServiceKeyProvider second(zelvaneQtKeychainAccess(kCredentialKeychainService, entry), keyFile);
        EXPECT_EQ(runTask(second.obtainKeys(), 30000), keys);
        EXPECT_EQ(second.location(), q("keychain"));
        EXPECT_FALSE(QFile::exists(keyFile));
        return;
    }
    const QString session = QStandardPaths::findExecutable(q("dbus-run-session"));
    const QString daemon = QStandardPaths::findExecutable(q("gnome-keyring-daemon"));
    if (session.isEmpty() || daemon.isEmpty())
        GTEST_SKIP() << "no Secret Service can be started here (dbus-run-session and gnome-keyring-daemon are needed)";
    QProcess child;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    // Sends the child into the branch at the top of this test. Without it the child would start
    // yet another child.
    env.insert(q("ZELVANE_SECRET_SERVICE_CHILD"), q("1"));
    env.insert(q("HOME"), m_dir.path()); // the test keyring lives in the temporary folder
    // Removes the caller's bus address, so the child relies on the session that dbus-run-session
    // creates and not on the user's own.
    env.remove(q("DBUS_SESSION_BUS_ADDRESS"));
    child.setProcessEnvironment(env);
    // Skip and failure texts may arrive on either stream, so both are merged for the searches
    // below.
    child.setProcessChannelMode(QProcess::MergedChannels);
    // After the script, the argument "sh" becomes $0, the daemon's path $1, and the test program
    // with its filter the rest. The daemon is started and unlocked first, shift drops its path,
    // and exec then replaces the shell with the test program, whose exit code is thus the one seen
    // by the parent.
    const QString script = q("printf 'zelvane-test' | \"$1\" --unlock --components=secrets >/dev/null 2>&1; shift; exec \"$@\"");
    child.start(session, {q("--"), q("sh"), q("-c"), script, q("sh"), daemon, QCoreApplication::applicationFilePath(),
                          q("--gtest_filter=Credentials.RealSecretServiceKeepsTheKey")});
    ASSERT_TRUE(child.waitForFinished(60000));
    const QByteArray output = child.readAll();
    if (output.contains("secret-service-unavailable"))
        GTEST_SKIP() << "gnome-keyring did not answer inside a private D-Bus session here";
    EXPECT_EQ(child.exitCode(), 0) << output.toStdString();
    // The exit code alone is not enough, as gtest can also end with 0 when the filter matches no
    // test. This line shows that the one test ran and passed.
    EXPECT_TRUE(output.contains("[  PASSED  ] 1 test")) << output.toStdString();
}

} // namespace
