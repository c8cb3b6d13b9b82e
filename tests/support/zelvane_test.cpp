#include "support/zelvane_test.h"

#include "store/credential_protection.h"
#include "store/preferences.h"
#include "wiring/feature_wiring.h"
#include "net/service_client.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QHostAddress>
#include <QNetworkInterface>
#include <QPromise>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#if defined(__has_feature)
#if __has_feature(address_sanitizer)
#include <sanitizer/lsan_interface.h>
#define ZELVANE_HAVE_LSAN 1
#endif
#endif

namespace {
class ResetListener : public ::testing::EmptyTestEventListener {
    void OnTestStart(const ::testing::TestInfo &) override { Program::reset(); }
    void OnTestEnd(const ::testing::TestInfo &) override
    {
        Program::reset();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
};
} // namespace

void installZelvaneTestListener()
{
    // Every fresh program is wired as the entry point wires it.
    Program::setWiring(&zelvaneWireFeatures);
    ::testing::UnitTest::GetInstance()->listeners().Append(new ResetListener);
}

void processPendingEvents()
{
    // Work that goes on a turn at a time (each turn after the timers due, as
    // the hand-over to the main screen does) takes a round per turn.
    for (int round = 0; round < 40; ++round) {
        QCoreApplication::sendPostedEvents();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QCoreApplication::processEvents(QEventLoop::AllEvents);
    }
}

int64_t threadCpuMillis()
{
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return int64_t(now.tv_sec) * 1000 + now.tv_nsec / 1000000;
}

bool waitUntil(const std::function<bool()> &condition, int ms)
{
    QElapsedTimer timer;
    timer.start();
    while (!condition()) {
        if (timer.elapsed() >= ms)
            return condition();
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
    return true;
}

void ZelvaneTest::SetUp()
{
    ASSERT_TRUE(m_dir.isValid());
    openProgram(prefsPath());
}

void ZelvaneTest::becomeAnotherDevice(const QString &path)
{
    if (zelvanePrefsOpen())
        zelvanePrefs().flushNow();
    Program::reset();
    openProgram(path);
}

void ZelvaneTest::openProgram(const QString &path)
{
    zelvaneOpenPreferences(path);
    // Credentials are sealed with a key that lives only in memory: tests never
    // reach the user's keychain.
    zelvaneInstallCredentialKeyProvider(std::make_unique<MemoryCredentialKeyProvider>());
    // Nor the machine's certificate roots.
    zelvaneTrustNoSystemRoots();
}

void zelvaneTrustNoSystemRoots()
{
    zelvaneSetServiceRootsLoader([] {
        QPromise<QList<QSslCertificate>> none;
        none.start();
        none.addResult(QList<QSslCertificate>());
        none.finish();
        return none.future();
    });
}

void zelvaneOpenTestDevice(const QString &path)
{
    zelvaneOpenPreferences(path);
    zelvaneInstallCredentialKeyProvider(std::make_unique<MemoryCredentialKeyProvider>(QByteArray(32, 'k')));
    zelvaneTrustNoSystemRoots();
}

void ZelvaneTest::TearDown() { Program::reset(); }

QString ZelvaneTest::prefsPath() const { return m_dir.filePath(QStringLiteral("preferences.json")); }

bool inTestNetwork()
{
    static const bool inside = [] {
        const QHostAddress self(QStringLiteral("192.168.77.1"));
        for (const QHostAddress &address : QNetworkInterface::allAddresses())
            if (address.isEqual(self))
                return true;
        return false;
    }();
    return inside;
}

void zelvaneEndTestProcess(int result)
{
#ifdef ZELVANE_HAVE_LSAN
    __lsan_do_leak_check(); // exits with its own code when it finds a leak
#endif
    std::fflush(stdout);
    std::fflush(stderr);
    std::_Exit(result);
}
