/*
 * Runs the program's start-up inside a test and reads back what it left in the preference store,
 * the sharing service, the texts and the error journal. The tests first put their replacements
 * (clock, random source, key provider, roots loader) and stored values in place, because start-up
 * picks these up as it runs. They then run zelvaneMain with options whose showApp bumps a counter
 * instead of opening a window. The order test goes further: its replacements write a note when
 * start-up calls them, and a note is a snapshot of the steps finished by then. The last test skips
 * start-up and checks how the sharing parameters follow from stored preferences.
 */
#include "diagnostics/notifications.h"
#include "local_sync/local_device_id.h"
#include "local_sync/local_sync_service.h"
#include "localization/published_texts.h"
#include "main/startup.h"
#include "pimp/pimp_colors.h"
#include "base/random.h"
#include "store/preferences.h"
#include "net/service_client.h"
#include "store/credential_protection.h"
#include "support/manual_clock.h"
#include "support/zelvane_test.h"
#include "sync/account_sync.h"

#include <QPromise>
#include <QRegularExpression>

namespace {

// Hands out the same value on every draw and remembers the bound it was asked for. The value is
// not reduced to the bound, so a test has to pick one below it.
class FixedRandom : public RandomSource {
public:
    explicit FixedRandom(int64_t value) : m_value(value) {}
    int64_t bounded(int64_t bound) override
    {
        lastBound = bound;
        return m_value;
    }
    double unit() override { return 0.5; }
    int64_t lastBound = 0;

private:
    int64_t m_value;
};

class StartupTest : public ZelvaneTest {
protected:
    // Counts the calls of showApp, so that a test can tell one show from none or from several.
    int shown = 0;
    // The callback captures the fixture, which has to outlive the run of start-up it is passed to.
    StartupOptions options() { return StartupOptions{.preferencePath = prefsPath(), .showApp = [this] { ++shown; }}; }
};

TEST_F(StartupTest, EmptyStoreGetsOneDeviceIdThatStaysAcrossStarts)
{
    ManualClock &clock = installManualClock();
    // The raw pointer is kept to read lastBound after the run; ownership goes to the installed
    // source on the next line, so it must not be deleted here.
    auto *random = new FixedRandom(16777215);
    zelvaneInstallRandom(std::unique_ptr<RandomSource>(random));

    runTask(zelvaneMain(options()));
    // The time is read after start-up has run, yet has to equal the time inside the id. That holds
    // because the manual clock stands still until a test advances it.
    const QString expected = QStringLiteral("zelvane-%1-16777215").arg(clock.nowMicros());
    // 16777216 is 2^24, so the value 16777215 given above is the largest that such a draw can
    // yield.
    EXPECT_EQ(random->lastBound, 16777216);
    // The write was awaited: the id is on disk before start-up goes on.
    EXPECT_EQ(PreferenceStore(prefsPath()).getString(kZelvaneLocalDeviceIdKey), expected);
    EXPECT_EQ(shown, 1);
    EXPECT_EQ(hueLocalSync().deviceId(), expected);
    EXPECT_EQ(hueLocalSync().deviceName(), QStringLiteral("Appareil Zelvane"));
    EXPECT_EQ(hueLocalSync().groupKey(), QStringLiteral("zelvane-local"));
    EXPECT_FALSE(hueLocalSync().enabled());
    EXPECT_TRUE(hueLocalSync().commandExecutor() != nullptr);
    EXPECT_TRUE(zelvaneSyncRequestPollingStarted());

    // The next start of the program keeps it.
    Program::reset();
    // The clock and the random value both differ from the first start, so an id made afresh would
    // differ too. Finding the old one shows that it was read back from the store.
    installManualClock().advance(5000);
    zelvaneInstallRandom(std::make_unique<FixedRandom>(1));
    runTask(zelvaneMain(options()));
    EXPECT_EQ(zelvanePrefs().getString(kZelvaneLocalDeviceIdKey), expected);
    EXPECT_EQ(hueLocalSync().deviceId(), expected);

    // An empty stored id counts as none.
    EXPECT_TRUE(QRegularExpression(QStringLiteral("^zelvane-\\d+-\\d+$")).match(zelvaneMakeLocalDeviceId()).hasMatch());
    // The key is present here but holds an empty string, a different case from the missing key at
    // the first start. The new id ends in 1, the value of the random source installed for the
    // second start.
    zelvanePrefs().setString(kZelvaneLocalDeviceIdKey, QString());
    EXPECT_EQ(runTask(zelvaneEnsureLocalDeviceId()), QStringLiteral("zelvane-%1-1").arg(zelvaneClock().nowMicros()));
}

TEST_F(StartupTest, StoredStateIsTakenUpAtStart)
{
    PreferenceStore &store = zelvanePrefs();
    // The low 32 bits of 0x1FF112233 are 0xFF112233, the colour expected below.
    store.setInt(QStringLiteral("zelvane_pimp_on_color_v1"), 0x1FF112233LL); // bit 32 is ignored
    store.setString(PublishedTexts::kLanguageKey, QStringLiteral("de"));
    const QList<HueNotificationItem> history{
        HueNotificationItem{QStringLiteral("Bridge introuvable"), QStringLiteral("error"), ZelvaneDateTime::nowLocal(), {}},
        HueNotificationItem{QStringLiteral("Lampe allumée"), QStringLiteral("success"), ZelvaneDateTime::nowLocal(), {}}};
    store.setString(kHueNotificationsKey, hueEncodeNotificationArray(history));

    runTask(zelvaneMain(options()));
    // Waits for the journal's write to end before the journal is read. The lambda wraps it in a
    // Task that runTask can drive.
    runTask([]() -> QCoro::Task<bool> { co_return co_await hueErrorJournalWrite(); }());

    EXPECT_EQ(huePimpOnColor().rgba(), 0xFF112233u);
    EXPECT_EQ(PublishedTexts::instance().language(), QStringLiteral("de"));
    // The stored error moved to the journal; the history keeps the rest.
    const QList<HueNotificationItem> journal = readHueErrorJournal();
    ASSERT_EQ(journal.size(), 1);
    EXPECT_EQ(journal.first().message, QStringLiteral("Bridge introuvable"));
    const QList<HueNotificationItem> kept = readHueNotifications();
    ASSERT_EQ(kept.size(), 1);
    EXPECT_EQ(kept.first().message, QStringLiteral("Lampe allumée"));
}

TEST_F(StartupTest, TheAppShowsWhileTheServiceRootsAreStillBeingRead)
{
    int reads = 0;
    QPromise<QList<QSslCertificate>> roots;
    // A started but unfinished promise keeps its future pending, which holds the roots back for as
    // long as the test wants.
    roots.start();
    zelvaneSetServiceRootsLoader([&] {
        ++reads;
        return roots.future();
    });

    runTask(zelvaneMain(options()));
    // Start-up has returned while the roots are still pending, so it cannot have waited for them.
    EXPECT_EQ(shown, 1);
    // The translation download asked for the roots and waits for them.
    EXPECT_EQ(reads, 1);
    EXPECT_TRUE(PublishedTexts::instance().busy());

    // An empty list is enough to release the waiting download. The test then checks that it stops
    // being busy, not that any texts arrived.
    roots.addResult(QList<QSslCertificate>());
    roots.finish();
    EXPECT_TRUE(waitUntil([] { return !PublishedTexts::instance().busy(); }, 15000));
    // Still one read after the download has ended: the loader was not called a second time.
    EXPECT_EQ(reads, 1);
}

// The start-up steps leave traces that the seams below read: each seam notes
// which steps are already done when start-up reaches it.
class StartupOrderTest : public StartupTest {
protected:
    class RecordingClock : public ManualClock {
    public:
        explicit RecordingClock(StartupOrderTest *test) : m_test(test) {}
        std::unique_ptr<ClockTimer> startTimer(int64_t ms, std::function<void()> onTimeout, bool repeat) override
        {
            // Repeating timers alone are noted; single-shot ones pass through unrecorded, so they
            // add no lines to the expected notes. The note comes before the base call, while the
            // timer does not exist yet.
            if (repeat)
                m_test->note(QStringLiteral("timer every %1 ms").arg(ms));
            return ManualClock::startTimer(ms, std::move(onTimeout), repeat);
        }

    private:
        StartupOrderTest *m_test;
    };
    class RecordingKeys : public CredentialKeyProvider {
    public:
        explicit RecordingKeys(StartupOrderTest *test) : m_test(test) {}
        QCoro::Task<std::optional<QList<QByteArray>>> obtainKeys() override
        {
            // Noted when the keys are asked for, not when they arrive, so "credentials" is still
            // absent from this note.
            m_test->note(QStringLiteral("credential key"));
            return m_inner.obtainKeys();
        }

    private:
        StartupOrderTest *m_test;
        MemoryCredentialKeyProvider m_inner;
    };
    // Draws are noted before the value is returned, which places the note ahead of the device id
    // that is built from it.
    class RecordingRandom : public FixedRandom {
    public:
        explicit RecordingRandom(StartupOrderTest *test) : FixedRandom(7), m_test(test) {}
        int64_t bounded(int64_t bound) override
        {
            m_test->note(QStringLiteral("random draw"));
            return FixedRandom::bounded(bound);
        }

    private:
        StartupOrderTest *m_test;
    };

    // The steps done so far, in the order start-up is meant to take them.
    QString done() const
    {
        // The list's order is fixed by this code and says nothing about time by itself. The order
        // is proved by which steps are missing at a given seam: if the texts came after the random
        // draw, that note would read "journal credentials on colour executor".
        QStringList steps;
        // The stored error has moved out of the history into the journal.
        if (!zelvanePrefs().getString(kHueNotificationsKey).value_or(QString()).contains(QStringLiteral("introuvable")))
            steps << QStringLiteral("journal");
        if (zelvaneCredentialProtectionReady())
            steps << QStringLiteral("credentials");
        // Counts as done once the stored language is in use, so a test has to store "de"
        // beforehand. The colour check below depends on its stored value in the same way.
        if (PublishedTexts::instance().language() == QStringLiteral("de"))
            steps << QStringLiteral("texts");
        if (huePimpOnColor().rgba() == 0xFF112233u)
            steps << QStringLiteral("on colour");
        if (hueLocalSync().commandExecutor())
            steps << QStringLiteral("executor");
        // Looks at the store, while "sharing" below looks at the running service. The two are
        // separate steps: the id is saved first and handed to the service afterwards.
        if (!zelvanePrefs().getString(kZelvaneLocalDeviceIdKey).value_or(QString()).isEmpty())
            steps << QStringLiteral("device id");
        if (!hueLocalSync().deviceId().isEmpty())
            steps << QStringLiteral("sharing");
        if (shown > 0)
            steps << QStringLiteral("shown");
        if (zelvaneSyncRequestPollingStarted())
            steps << QStringLiteral("polling");
        return steps.join(QLatin1Char(' '));
    }
    // With no step done the text ends in a colon and a space, as in the expected "before: ".
    void note(const QString &seam) { notes.append(seam + QStringLiteral(": ") + done()); }

    QStringList notes;
};

TEST_F(StartupOrderTest, StepsRunInTheirOrder)
{
    zelvaneInstallClock(std::make_unique<RecordingClock>(this));
    zelvaneInstallCredentialKeyProvider(std::make_unique<RecordingKeys>(this));
    zelvaneInstallRandom(std::make_unique<RecordingRandom>(this));
    PreferenceStore &store = zelvanePrefs();
    store.setInt(QStringLiteral("zelvane_pimp_on_color_v1"), 0xFF112233LL);
    store.setString(PublishedTexts::kLanguageKey, QStringLiteral("de"));
    const QList<HueNotificationItem> history{
        HueNotificationItem{QStringLiteral("Bridge introuvable"), QStringLiteral("error"), ZelvaneDateTime::nowLocal(), {}},
        HueNotificationItem{QStringLiteral("Lampe allumée"), QStringLiteral("success"), ZelvaneDateTime::nowLocal(), {}}};
    // Has to be stored before the first note. With no history, done() would find no "introuvable"
    // and would list "journal" from the outset.
    store.setString(kHueNotificationsKey, hueEncodeNotificationArray(history));
    // The signal may fire more than once. Changes without a device id are ignored, and repeats
    // directly after a "sharing" note are dropped; one arriving after a different note would be
    // recorded and fail the comparison. notes.last() needs a non-empty list, which the "before"
    // note provides ahead of start-up.
    QObject::connect(&hueLocalSync(), &HueLocalSyncService::changed, [this] {
        if (!hueLocalSync().deviceId().isEmpty() && !notes.last().startsWith(QStringLiteral("sharing")))
            note(QStringLiteral("sharing"));
    });
    auto opts = options();
    opts.showApp = [this] {
        // This callback replaces the one from options(), so it has to raise the counter itself;
        // done() reads it to list "shown".
        ++shown;
        note(QStringLiteral("shown"));
    };
    note(QStringLiteral("before"));

    runTask(zelvaneMain(opts));

    // "sharing" is noted from the service's change signal and "shown" from
    // the app's show call, so each lists itself among the steps done; the
    // polling's timer is noted as it starts, before it counts as started.
    const QStringList expected{
        QStringLiteral("before: "),
        QStringLiteral("credential key: journal"),
        QStringLiteral("random draw: journal credentials texts on colour executor"),
        QStringLiteral("sharing: journal credentials texts on colour executor device id sharing"),
        QStringLiteral("shown: journal credentials texts on colour executor device id sharing shown"),
        QStringLiteral("timer every 12000 ms: journal credentials texts on colour executor device id sharing shown"),
    };
    // Compared as one joined text, so that a failure prints the whole sequence, including missing
    // or extra notes.
    EXPECT_EQ(notes.join(QLatin1Char('\n')).toStdString(), expected.join(QLatin1Char('\n')).toStdString());
}

TEST_F(StartupTest, LanSharingStartParameters)
{
    const struct {
        const char *mode; // nullptr: not stored
        // Three states: true, false and not stored, the last leaving the key out of the store.
        std::optional<bool> flag;
        const char *bridgeId;
        const char *bridgeIp;
        const char *name;
        bool enabled;
        const char *group;
        const char *deviceName;
    } cases[] = {
        {"local", true, "001788FFFE0A0B0C", "192.168.1.2", "Salon", true, "001788FFFE0A0B0C", "Salon"},
        {"local", false, nullptr, "192.168.1.2", nullptr, false, "192.168.1.2", "Appareil Zelvane"},
        {"local", std::nullopt, nullptr, nullptr, nullptr, false, "zelvane-local", "Appareil Zelvane"},
        {"automatic", true, "", "10.0.0.5", nullptr, false, "10.0.0.5", "Appareil Zelvane"},
        {"remote", true, nullptr, nullptr, nullptr, false, "zelvane-local", "Appareil Zelvane"},
        {"Local", true, nullptr, nullptr, nullptr, false, "zelvane-local", "Appareil Zelvane"},
        {nullptr, true, nullptr, nullptr, nullptr, false, "zelvane-local", "Appareil Zelvane"},
    };
    for (const auto &c : cases) {
        PreferenceStore &store = zelvanePrefs();
        // The rows share one store, so what the previous row left must go first. Otherwise the
        // second row would find the first row's bridge id and use it as the group instead of
        // 192.168.1.2.
        for (const char *key : {"hue_connection_mode", "zelvane_local_sync_enabled_v1", "zelvane_bridge_id",
                                "zelvane_bridge_ip", "zelvane_device_name_v1"})
            store.remove(QString::fromUtf8(key));
        if (c.mode)
            store.setString(QStringLiteral("hue_connection_mode"), QString::fromUtf8(c.mode));
        if (c.flag)
            store.setBool(QStringLiteral("zelvane_local_sync_enabled_v1"), *c.flag);
        // Tests the pointer, not the text: "" is stored as an empty id, while nullptr leaves the
        // key absent.
        if (c.bridgeId)
            store.setString(QStringLiteral("zelvane_bridge_id"), QString::fromUtf8(c.bridgeId));
        if (c.bridgeIp)
            store.setString(QStringLiteral("zelvane_bridge_ip"), QString::fromUtf8(c.bridgeIp));
        if (c.name)
            store.setString(QStringLiteral("zelvane_device_name_v1"), QString::fromUtf8(c.name));
        const LocalSyncStartParameters start = zelvaneLocalSyncStartParameters();
        // Labels a failure with the row's mode. Three rows share "local", so the expected values
        // are needed to tell them apart.
        const QString row = QString::fromUtf8(c.mode ? c.mode : "(none)");
        EXPECT_EQ(start.enabled, c.enabled) << row.toStdString();
        EXPECT_EQ(start.groupKey, QString::fromUtf8(c.group)) << row.toStdString();
        EXPECT_EQ(start.deviceName, QString::fromUtf8(c.deviceName)) << row.toStdString();
    }
}

} // namespace
