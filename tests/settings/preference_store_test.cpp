/*
 * Checks the settings store, which keeps typed values in a JSON file, and the helpers built on it
 * for fallback keys, synced keys, the active bridge, numbers, key masking and the connection mode.
 * Tests work on the program's store from zelvanePrefs() or on a PreferenceStore of their own with
 * another path. What reached the disk is seen by reading the file or by opening a second store on
 * it. Writes that are not awaited need turns of the event loop, hence waitUntil and
 * processPendingEvents; awaited ones go through runTask.
 */
#include "link/connection_mode.h"
#include "store/active_bridge.h"
#include "store/preferences.h"
#include "base/method_channel.h"
#include "support/zelvane_test.h"
#include "sync/sync_schedule.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <sys/stat.h>

namespace {

class PreferenceStoreTest : public ZelvaneTest {};

TEST_F(PreferenceStoreTest, EveryValueTypeSurvivesARestart)
{
    {
        // The suffix gives this test a file apart from the program's own store.
        PreferenceStore store(prefsPath() + QStringLiteral(".b"));
        store.setString(QStringLiteral("s"), QStringLiteral("é \"x\""));
        store.setString(QStringLiteral("empty"), QString());
        store.setBool(QStringLiteral("b"), true);
        store.setInt(QStringLiteral("i"), 3);
        // 2^53 is 9007199254740992, the end of the range in which a double holds every integer
        // exactly. The cast comes before the shift because an int is too narrow to be shifted by
        // 53.
        store.setInt(QStringLiteral("big"), int64_t(1) << 53);
        store.setDouble(QStringLiteral("d"), 3.0);
        store.setStringList(QStringLiteral("l"), {QStringLiteral("a"), QString()});
    } // destroyed with writes pending: they reach the disk
    // Opened only after the first store is gone, so all it knows comes from the file.
    PreferenceStore again(prefsPath() + QStringLiteral(".b"));
    EXPECT_EQ(again.getString(QStringLiteral("s")), QStringLiteral("é \"x\""));
    // A stored empty string comes back as a value: an absent key would give nullopt, which does
    // not equal QString().
    EXPECT_EQ(again.getString(QStringLiteral("empty")), QString());
    EXPECT_EQ(again.getBool(QStringLiteral("b")), true);
    EXPECT_EQ(again.getInt(QStringLiteral("i")), 3);
    EXPECT_EQ(again.getInt(QStringLiteral("big")), int64_t(1) << 53);
    // A real stays a real (3.0 is not read back as the integer 3).
    EXPECT_TRUE(std::holds_alternative<double>(again.get(QStringLiteral("d"))));
    EXPECT_EQ(again.getStringList(QStringLiteral("l")), (QStringList{QStringLiteral("a"), QString()}));
    // The typed getters do not convert: a string asked for as an integer counts as absent.
    EXPECT_FALSE(again.getInt(QStringLiteral("s")).has_value());
}

TEST_F(PreferenceStoreTest, AwaitedWriteIsOnDiskWithOwnerOnlyMode)
{
    auto &store = zelvanePrefs();
    store.setString(QStringLiteral("k"), QStringLiteral("v"));
    // Once the awaited flush answers true the file is read straight away, with no further wait.
    EXPECT_TRUE(runTask(store.flush()));
    QFile file(prefsPath());
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_TRUE(file.readAll().contains("\"k\""));
    struct stat info {};
    ASSERT_EQ(::stat(QFile::encodeName(prefsPath()).constData(), &info), 0);
    // The mask drops the file type bits from st_mode; 0600 means read and write for the owner and
    // nothing for group or others.
    EXPECT_EQ(info.st_mode & 0777, 0600u);
}

TEST_F(PreferenceStoreTest, FireAndForgetWritesReachTheDiskOnTheNextTurn)
{
    zelvanePrefs().setInt(QStringLiteral("n"), 7);
    // No flush is called here. The file may not exist at first, so a failed open just means "not
    // yet" and the condition is tried again.
    EXPECT_TRUE(waitUntil([&] {
        QFile file(prefsPath());
        return file.open(QIODevice::ReadOnly) && file.readAll().contains("\"n\"");
    }));
}

// Holds the store by reference across a suspension, so the store must outlive the returned task.
QCoro::Task<bool> saveWhileChanging(PreferenceStore &store)
{
    store.setString(QStringLiteral("big"), QString(1 << 20, QLatin1Char('x')));
    // A QCoro task starts when it is called, not when it is awaited, so the save is already under
    // way when the loop below changes "n". Awaiting it here instead would finish the save first
    // and leave nothing to overlap.
    QCoro::Task<bool> saving = store.flushOffLoop();
    // Changes that come while the save is being written go with a later one.
    for (int i = 0; i < 20; ++i)
        store.setInt(QStringLiteral("n"), i);
    co_return co_await std::move(saving);
}

// Saves written on the worker thread: an awaited one completes with its own
// outcome whatever changes meanwhile, and they land in order (the file ends
// with the last values).
TEST_F(PreferenceStoreTest, SavesOffTheLoopKeepTheirOutcomeAndTheirOrder)
{
    auto &store = zelvanePrefs();
    EXPECT_TRUE(runTask(saveWhileChanging(store)));
    // The save just awaited need not contain the changes made after it began, so the last value of
    // the loop, 19, is waited for separately.
    EXPECT_TRUE(waitUntil([&] {
        QFile file(prefsPath());
        return file.open(QIODevice::ReadOnly) && file.readAll().contains("\"n\": 19");
    }));
    // Handling events between changes lets scheduled saves start in the middle of the series. An
    // older save landing after a newer one would leave a value below 149, the last one set (100 +
    // 49).
    for (int i = 0; i < 50; ++i) {
        store.setInt(QStringLiteral("n"), 100 + i);
        processPendingEvents();
    }
    // Saves from the worker thread and from the loop follow each other here; the file must still
    // end with the newest values.
    EXPECT_TRUE(runTask(store.flushOffLoop()));
    EXPECT_TRUE(runTask(store.flush()));
    PreferenceStore again(prefsPath());
    EXPECT_EQ(again.getInt(QStringLiteral("n")), 149);
    // The big string, 1048576 characters, must also have survived all the later saves whole.
    EXPECT_EQ(again.getString(QStringLiteral("big"))->size(), 1 << 20);
}

TEST_F(PreferenceStoreTest, UnreadableFileIsKeptAsideAndTheStoreStartsEmpty)
{
    const QString path = prefsPath() + QStringLiteral(".bad");
    {
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        // JSON cut off in the middle, which cannot be parsed.
        file.write("{\"a\": 1, broken");
    }
    // The constructor itself sets the broken file aside, so keptAsidePath() is known at once and
    // the copy must match the original byte for byte.
    PreferenceStore store(path);
    EXPECT_TRUE(store.keys().isEmpty());
    ASSERT_FALSE(store.keptAsidePath().isEmpty());
    QFile kept(store.keptAsidePath());
    ASSERT_TRUE(kept.open(QIODevice::ReadOnly));
    EXPECT_EQ(kept.readAll(), QByteArray("{\"a\": 1, broken"));
    // After the failure the same path must be usable again: a new value is written there and read
    // back by another store.
    store.setBool(QStringLiteral("x"), true);
    EXPECT_TRUE(store.flushNow());
    PreferenceStore reopened(path);
    EXPECT_EQ(reopened.getBool(QStringLiteral("x")), true);
    // The second opening finds a well-formed file, so it must not report the copy kept by the
    // first.
    EXPECT_NE(reopened.keptAsidePath(), store.keptAsidePath());
}

TEST_F(PreferenceStoreTest, OpeningRemovesOnlyTheTemporariesOfSavesCutShort)
{
    const QString folder = m_dir.filePath(QStringLiteral("run"));
    ASSERT_TRUE(QDir().mkpath(folder + QStringLiteral("/sub")));
    const QString path = folder + QStringLiteral("/preferences.json");
    // The ASSERTs in here leave only the lambda, not the test. The mode is set after closing
    // because a new file gets its permissions from the process's umask.
    auto write = [](const QString &file, QFileDevice::Permissions mode) {
        QFile out(file);
        ASSERT_TRUE(out.open(QIODevice::WriteOnly)) << file.toStdString();
        out.write("{\"zelvane_application_key\": \"sodium1:abc\"}");
        out.close();
        ASSERT_TRUE(QFile::setPermissions(file, mode));
    };
    constexpr auto ownerOnly = QFileDevice::ReadOwner | QFileDevice::WriteOwner;
    write(path, ownerOnly);
    const QString outside = m_dir.filePath(QStringLiteral("elsewhere.json"));
    write(outside, ownerOnly);

    struct Case {
        const char *name;
        bool removed;
    };
    // To be removed, a name must be the store's file name, a dot and six ASCII letters or digits:
    // "Ab12Cd" goes, while five characters, seven, or a hyphen among six stay. All these files
    // share content and mode, so only name and folder decide.
    const Case files[] = {
        {"preferences.json.Ab12Cd", true},   // what QSaveFile leaves behind
        {"preferences.json.zzzzzz", true},
        {"preferences.json.Ab12C", false},   // not the temporary form
        {"preferences.json.Ab12Cde", false},
        {"preferences.json.Ab-2Cd", false},
        {"preferences.json.unreadable-20261216-120000-000", false},
        {"preferences.jsonXAb12Cd", false},
        {"Preferences.json.Ab12Cd", false},  // another file's
        {"other.json.Ab12Cd", false},
        {"sub/preferences.json.Ab12Cd", false}, // not the store's own folder
    };
    for (const Case &c : files)
        write(folder + QLatin1Char('/') + QString::fromUtf8(c.name), ownerOnly);
    const QString readable = folder + QStringLiteral("/preferences.json.Qq11Ww"); // others may read it: not ours
    write(readable, ownerOnly | QFileDevice::ReadGroup | QFileDevice::ReadOther);
    // This link and the directory below also have names of the temporary form; what spares them is
    // that they are not regular files. The link's target must survive as well.
    const QString link = folder + QStringLiteral("/preferences.json.Sy12Lk");
    ASSERT_TRUE(QFile::link(outside, link));
    const QString directory = folder + QStringLiteral("/preferences.json.Di12Rr");
    ASSERT_TRUE(QDir().mkdir(directory));

    // The clean-up belongs to the constructor, so the folder is checked without any flush or turn
    // of the event loop.
    PreferenceStore store(path);
    EXPECT_EQ(store.getString(QStringLiteral("zelvane_application_key")), QStringLiteral("sodium1:abc"));
    for (const Case &c : files)
        EXPECT_EQ(QFileInfo::exists(folder + QLatin1Char('/') + QString::fromUtf8(c.name)), !c.removed) << c.name;
    EXPECT_TRUE(QFileInfo::exists(readable));
    EXPECT_TRUE(QFileInfo(link).isSymLink());
    EXPECT_TRUE(QFileInfo::exists(outside));
    EXPECT_TRUE(QFileInfo(directory).isDir());
    EXPECT_TRUE(QFileInfo::exists(path));
}

TEST_F(PreferenceStoreTest, OpeningTheProgramStoreTwiceIsAnError)
{
    // The fixture has already opened the program's store, so this is the second opening.
    EXPECT_THROW(zelvaneOpenPreferences(prefsPath()), std::logic_error);
}

TEST_F(PreferenceStoreTest, GetStringWithLegacyFallbacks)
{
    auto &p = zelvanePrefs();
    struct Case {
        const char *stored;       // main key value, or nullptr for absent
        const char *legacy;       // legacy key value, or nullptr
        std::optional<QString> expected;
    };
    // For these two keys an empty main value counts as missing and the legacy one is used. When
    // both are empty the answer is nullopt, not an empty string.
    const Case bridgeCases[] = {
        {"", "192.168.1.2", QStringLiteral("192.168.1.2")},
        {"10.0.0.5", "192.168.1.2", QStringLiteral("10.0.0.5")},
        {nullptr, nullptr, std::nullopt},
        {"", "", std::nullopt},
        {nullptr, "", std::nullopt},
    };
    const std::pair<QString, QString> pairs[] = {
        {QStringLiteral("zelvane_bridge_ip"), QStringLiteral("bridge_ip")},
        {QStringLiteral("zelvane_application_key"), QStringLiteral("hue_key")},
    };
    for (const auto &[key, legacy] : pairs) {
        for (const Case &c : bridgeCases) {
            // All rows share one store: without the removals, a row with nullptr would still see
            // the value of the row before.
            p.remove(key);
            p.remove(legacy);
            if (c.stored)
                p.setString(key, QString::fromUtf8(c.stored));
            if (c.legacy)
                p.setString(legacy, QString::fromUtf8(c.legacy));
            EXPECT_EQ(hueGetString(key), c.expected) << key.toStdString() << " " << (c.stored ? c.stored : "null");
        }
    }
    // A key outside the two pairs has no such rule: its stored empty string is returned as it is.
    p.setString(QStringLiteral("home"), QString());
    EXPECT_EQ(hueGetString(QStringLiteral("home")), QString());
    EXPECT_EQ(hueGetString(QStringLiteral("absent")), std::nullopt);
}

TEST_F(PreferenceStoreTest, ActiveBridgeReadsTheThreeUnderTheirStoredNames)
{
    auto &p = zelvanePrefs();
    EXPECT_EQ(zelvaneActiveBridge().id, std::nullopt);
    EXPECT_EQ(zelvaneActiveBridge().address, std::nullopt);
    EXPECT_EQ(zelvaneActiveBridge().key, std::nullopt);

    // The stored names, and the legacy copies behind the address and key.
    p.setString(QStringLiteral("zelvane_bridge_id"), QStringLiteral("ECB5FAFFFE012345"));
    p.setString(QStringLiteral("bridge_ip"), QStringLiteral("192.168.77.20"));
    p.setString(QStringLiteral("hue_key"), QStringLiteral("legacy-key"));
    // The id has a value of its own; address and key are found through the legacy names, as their
    // current names are still absent.
    ActiveBridge active = zelvaneActiveBridge();
    EXPECT_EQ(active.id, QStringLiteral("ECB5FAFFFE012345"));
    EXPECT_EQ(active.address, QStringLiteral("192.168.77.20"));
    EXPECT_EQ(active.key, QStringLiteral("legacy-key"));

    // The legacy values stay in the store but give way once the current names hold something.
    p.setString(QStringLiteral("zelvane_bridge_ip"), QStringLiteral("192.168.77.21"));
    p.setString(QStringLiteral("zelvane_application_key"), QStringLiteral("current-key"));
    active = zelvaneActiveBridge();
    EXPECT_EQ(active.address, QStringLiteral("192.168.77.21"));
    EXPECT_EQ(active.key, QStringLiteral("current-key"));
}

TEST_F(PreferenceStoreTest, SetStringRefusesCriticalKeysAndSchedulesSyncForSyncedKeys)
{
    auto &p = zelvanePrefs();
    // Written on the store directly, which does not refuse this key as hueSetString does. The
    // first row below can then show that the old id is kept.
    p.setString(QStringLiteral("zelvane_bridge_id"), QStringLiteral("001788FFFE000001"));
    struct Case {
        QString key;
        bool written;
        int syncs;
    };
    const Case cases[] = {
        {QStringLiteral("zelvane_bridge_id"), false, 0},
        {QStringLiteral("zelvane_bridge_ip"), false, 0},
        {QStringLiteral("zelvane_application_key"), false, 0},
        {QStringLiteral("zelvane_notifications_v1"), true, 1},
        {QStringLiteral("zelvane_bridge_migration_backups_v1"), true, 1},
        {QStringLiteral("some_unlisted_key"), true, 0},
    };
    for (const Case &c : cases) {
        // The request counter runs on through the rows, so each row is judged by the difference.
        const int before = zelvaneSyncSchedule().requests;
        const auto old = p.getString(c.key);
        hueSetString(c.key, QStringLiteral("new"));
        EXPECT_EQ(p.getString(c.key) == QStringLiteral("new"), c.written) << c.key.toStdString();
        // A refused write must leave what was there: the id set above, and for the address and the
        // key still nothing.
        if (!c.written) {
            EXPECT_EQ(p.getString(c.key), old);
        }
        EXPECT_EQ(zelvaneSyncSchedule().requests - before, c.syncs) << c.key.toStdString();
    }
    EXPECT_EQ(zelvaneSyncedPreferenceKeys().size(), 15);
    EXPECT_EQ(zelvaneSyncedPreferenceKeys().first(), QStringLiteral("zelvane_custom_ambiances_v1"));
}

TEST_F(PreferenceStoreTest, SyncedKeyWritesAreAnnouncedToEverySubscriber)
{
    zelvanePrefs().setString(QStringLiteral("zelvane_bridge_id"), QStringLiteral("001788FFFE000001"));
    QStringList first;
    QStringList second;
    zelvaneOnSyncedKeyWritten([&first](const QString &key) { first.append(key); });
    zelvaneOnSyncedKeyWritten([&second](const QString &key) { second.append(key); });
    struct Case {
        QString key;
        bool announced;
    };
    const Case cases[] = {
        {QStringLiteral("zelvane_notifications_v1"), true},
        {QStringLiteral("some_unlisted_key"), false},
        {QStringLiteral("zelvane_bridge_id"), false}, // refused without an awaited write
        {QStringLiteral("zelvane_custom_ambiances_v1"), true},
    };
    QStringList expected;
    for (const Case &c : cases) {
        hueSetString(c.key, QStringLiteral("new"));
        if (c.announced)
            expected.append(c.key);
        // Compared right after each write without running the event loop, so subscribers must be
        // called before hueSetString returns.
        EXPECT_EQ(first, expected) << c.key.toStdString();
    }
    EXPECT_EQ(second, expected);
}

TEST_F(PreferenceStoreTest, SyncedKeysInTheirOrder)
{
    // Uploads and applied snapshots walk the keys in this order.
    const QStringList expected = {
        QStringLiteral("zelvane_custom_ambiances_v1"),
        QStringLiteral("zelvane_hybrid_ambies_v1"),
        QStringLiteral("zelvane_auto_settings_v2"),
        QStringLiteral("zelvane_notifications_v1"),
        QStringLiteral("zelvane_pimp_presets_v1"),
        QStringLiteral("zelvane_disco_favorites_v1"),
        QStringLiteral("zelvane_pimp_on_color_v1"),
        QStringLiteral("zelvane_magic_hue_one_color_v1"),
        QStringLiteral("zelvane_magic_hue_one_speed_v1"),
        QStringLiteral("zelvane_magic_zone_brightness_v1"),
        QStringLiteral("zelvane_magic_zone_speed_v1"),
        QStringLiteral("zelvane_multi_magic_one_v1"),
        QStringLiteral("zelvane_desktop_home_name_v1"),
        QStringLiteral("zelvane_bridge_profiles_v1"),
        QStringLiteral("zelvane_bridge_migration_backups_v1"),
    };
    // List equality covers length and order too, so adding, dropping or moving a synced key means
    // changing the list above.
    EXPECT_EQ(zelvaneSyncedPreferenceKeys(), expected);
}

TEST_F(PreferenceStoreTest, DoubleFromStoredValue)
{
    struct Case {
        PrefValue value;
        std::optional<double> expected;
    };
    // Spaces around the text are ignored, but the rest must be a finite number: "1e400" exceeds
    // the largest double, about 1.8e308, and gives nullopt rather than infinity. Integers are
    // widened; booleans, lists and the empty value are not numbers.
    const Case cases[] = {
        {QStringLiteral(" 0.5 "), 0.5},
        {int64_t(3), 3.0},
        {2.25, 2.25},
        {QStringLiteral("-1e3"), -1000.0},
        {QStringLiteral("abc"), std::nullopt},
        {QStringLiteral(""), std::nullopt},
        {QStringLiteral("nan"), std::nullopt},
        {QStringLiteral("inf"), std::nullopt},
        {QStringLiteral("-Infinity"), std::nullopt},
        {QStringLiteral("1e400"), std::nullopt},
        {QStringLiteral("1,5"), std::nullopt},
        // Only ASCII decimal text is a number.
        {QStringLiteral("+1.5"), 1.5},
        {QStringLiteral(".5"), 0.5},
        {QStringLiteral("2."), 2.0},
        {QString::fromUtf8("\u22121"), std::nullopt},      // Unicode minus sign
        {QString::fromUtf8("\u22121.5e2"), std::nullopt},
        {QString::fromUtf8("1e\u22122"), std::nullopt},
        {QString::fromUtf8("\uff11"), std::nullopt},       // fullwidth digit one
        {QString::fromUtf8("\u0661"), std::nullopt},       // Arabic-Indic digit one
        {QString::fromUtf8("1\u00a0000"), std::nullopt},   // no-break space inside
        {QStringLiteral("0x10"), std::nullopt},
        {QStringLiteral("1e"), std::nullopt},
        {QStringLiteral("-"), std::nullopt},
        {true, std::nullopt},
        {QStringList{QStringLiteral("1")}, std::nullopt},
        {PrefValue{}, std::nullopt},
    };
    for (const Case &c : cases) {
        // Null for values that are not text, in which case the failure message stays empty.
        const auto *text = std::get_if<QString>(&c.value);
        EXPECT_EQ(zelvaneDoubleFromStoredValue(c.value), c.expected) << (text ? text->toStdString() : std::string());
    }
    zelvanePrefs().setString(QStringLiteral("d"), QStringLiteral(" 0.5 "));
    // The getter applies the same conversion to what is stored, so text saved under the key is
    // read as a number.
    EXPECT_EQ(hueGetDouble(QStringLiteral("d")), 0.5);
    EXPECT_EQ(hueGetDouble(QStringLiteral("missing")), std::nullopt);
}

TEST_F(PreferenceStoreTest, MaskKey)
{
    // Up to ten characters, at most the first five are shown. From eleven on the last five appear
    // too; with ten, both ends together would spell out the whole key. In the last row replace(35,
    // 5, ...) swaps the final five of forty characters.
    const std::pair<std::optional<QString>, QString> cases[] = {
        {std::nullopt, QStringLiteral("Aucune")},
        {QString(), QStringLiteral("Aucune")},
        {QStringLiteral("abc"), QStringLiteral("abc...")},
        {QStringLiteral("abcdefghij"), QStringLiteral("abcde...")},
        {QStringLiteral("abcdefghijk"), QStringLiteral("abcde...ghijk")},
        {QString(40, QLatin1Char('k')).replace(35, 5, QStringLiteral("Z1234")), QStringLiteral("kkkkk...Z1234")},
    };
    for (const auto &[key, masked] : cases)
        EXPECT_EQ(zelvaneMaskKey(key), masked);
}

TEST_F(PreferenceStoreTest, KeepScreenAwakeAsksTheHostAndFailsQuietly)
{
    struct Call {
        QString channel;
        QString method;
        QVariant arguments;
    };
    QList<Call> calls;
    // The transport reads this at each call, so a row chooses its outcome by setting it
    // beforehand.
    std::optional<MethodChannelException> failure;
    zelvaneSetMethodChannelTransport(
        [&calls, &failure](const QString &channel, const QString &method, const QVariant &arguments) -> QCoro::Task<QVariant> {
            // Recorded before the throw, so a call that fails is counted as well.
            calls.append({channel, method, arguments});
            // Inside a coroutine the exception is stored in the task and comes out where the task
            // is awaited.
            if (failure)
                throw *failure;
            co_return QVariant();
        });
    struct Case {
        bool on;
        std::optional<MethodChannelException> failure;
    };
    const Case cases[] = {
        {true, std::nullopt},
        {false, std::nullopt},
        {true, MethodChannelException(QStringLiteral("MISSING_PLUGIN"), QStringLiteral("no handler"))},
        {false, MethodChannelException(QStringLiteral("ERROR"), QStringLiteral("refused"))},
    };
    for (const Case &c : cases) {
        calls.clear();
        failure = c.failure;
        EXPECT_NO_THROW(runTask(zelvaneKeepScreenAwake(c.on))) << c.on;
        // Exactly one call, also after a failure: the request is not repeated.
        ASSERT_EQ(calls.size(), 1) << c.on;
        EXPECT_EQ(calls[0].channel, QStringLiteral("zelvane/screen_awake"));
        EXPECT_EQ(calls[0].method, QStringLiteral("setKeepScreenAwake"));
        // The type is checked apart from the value because toBool() would also convert a number or
        // a text.
        EXPECT_EQ(calls[0].arguments.typeId(), QMetaType::Bool) << "the flag alone, as a boolean";
        EXPECT_EQ(calls[0].arguments.toBool(), c.on);
    }

    // No transport at all (no host): still quiet.
    zelvaneSetMethodChannelTransport({});
    EXPECT_NO_THROW(runTask(zelvaneKeepScreenAwake(true)));
}

TEST_F(PreferenceStoreTest, ConnectionModeStoredWords)
{
    EXPECT_EQ(zelvaneConnectionMode(), HueConnectionMode::automatic);
    // Only the exact lower-case words select local or remote; other case, unknown words, empty
    // text and an absent key all fall back to automatic.
    const std::pair<std::optional<QString>, HueConnectionMode> reads[] = {
        {QStringLiteral("local"), HueConnectionMode::local},
        {QStringLiteral("remote"), HueConnectionMode::remote},
        {QStringLiteral("automatic"), HueConnectionMode::automatic},
        {QStringLiteral("REMOTE"), HueConnectionMode::automatic},
        {QStringLiteral("distant"), HueConnectionMode::automatic},
        {QString(), HueConnectionMode::automatic},
        {std::nullopt, HueConnectionMode::automatic},
    };
    for (const auto &[stored, mode] : reads) {
        // A row without a value has to remove the key, or the previous row's word would be read
        // again.
        if (stored)
            zelvanePrefs().setString(kHueConnectionModeKey, *stored);
        else
            zelvanePrefs().remove(kHueConnectionModeKey);
        EXPECT_EQ(hueReadStoredConnectionMode(), mode);
    }
    // Indexes outside 0 to 2 are drawn to the nearest end: -1 gives the word for 0 and 7 the word
    // for 2.
    const std::pair<int, const char *> words[] = {{-1, "automatic"}, {0, "automatic"}, {1, "local"}, {2, "remote"}, {7, "remote"}};
    for (const auto &[index, word] : words)
        EXPECT_EQ(hueConnectionModeStoredWord(index), QString::fromUtf8(word));
    // The mode is not among the synced keys, so writing it must not ask for a sync.
    EXPECT_FALSE(zelvaneSyncedPreferenceKeys().contains(kHueConnectionModeKey));
}

} // namespace
