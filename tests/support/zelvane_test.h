#pragma once
// Helpers every suite uses: a fresh program per test, a temporary
// preference store, running a coroutine to completion with a watchdog, and
// the private test network check.
#include "base/program.h"

#include <QCoro/QCoroTask>
#include <QEventLoop>
#include <QTemporaryDir>
#include <QTimer>
#include <exception>
#include <gtest/gtest.h>
#include <memory>
#include <optional>
#include <stdexcept>

// Resets the program before and after every test.
void installZelvaneTestListener();

// Handles every event already posted (deferred deletions included) and those
// that these post in turn, without waiting for time to pass. For "nothing
// more happens" checks: time-driven work moves on the manual clock instead.
void processPendingEvents();

// CPU time this thread has used, in milliseconds: what a computation costs,
// whatever else the machine is busy with (unlike wall time).
int64_t threadCpuMillis();

// Ends the test process with `result` once the program is reset: runs the
// leak check first when the build has LeakSanitizer, then exits at once.
// A flow still waiting on a service answer when the tests end keeps its
// network manager, whose Qt thread may still be connecting; the ordinary exit
// (application object, static destructors, OpenSSL's clean-up) would race it.
[[noreturn]] void zelvaneEndTestProcess(int result);

// Runs the event loop until `condition` holds or `ms` pass; returns the
// condition's last value.
bool waitUntil(const std::function<bool()> &condition, int ms = 5000);

class WatchdogExpired : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

namespace zelvane_test_detail {
template <typename T> struct RunState {
    bool done = false;
    std::optional<T> value;
    std::exception_ptr error;
    QEventLoop *loop = nullptr;
};
template <> struct RunState<void> {
    bool done = false;
    std::exception_ptr error;
    QEventLoop *loop = nullptr;
};

template <typename T> QCoro::Task<> drive(QCoro::Task<T> task, std::shared_ptr<RunState<T>> state)
{
    try {
        if constexpr (std::is_void_v<T>)
            co_await std::move(task);
        else
            state->value.emplace(co_await std::move(task));
    } catch (...) {
        state->error = std::current_exception();
    }
    state->done = true;
    if (state->loop)
        state->loop->quit();
}
} // namespace zelvane_test_detail

// Runs `task` on the event loop until it completes and returns its value (or
// rethrows its exception). Throws WatchdogExpired when it takes longer than
// `watchdogMs`; the task is then left running on its own.
template <typename T> T runTask(QCoro::Task<T> task, int watchdogMs = 15000)
{
    using namespace zelvane_test_detail;
    auto state = std::make_shared<RunState<T>>();
    drive<T>(std::move(task), state);
    if (!state->done) {
        QEventLoop loop;
        state->loop = &loop;
        QTimer::singleShot(watchdogMs, &loop, &QEventLoop::quit);
        loop.exec();
        state->loop = nullptr;
    }
    if (!state->done)
        throw WatchdogExpired("coroutine did not finish within the watchdog");
    if (state->error)
        std::rethrow_exception(state->error);
    if constexpr (!std::is_void_v<T>)
        return std::move(*state->value);
}

// The machine's certificate roots are never read: the service client trusts
// nothing until a test gives it roots (FakeService::useAsProgramService), and
// no read of the system's list is left running when a test ends.
void zelvaneTrustNoSystemRoots();

// Opens the program's store in `path` as one device of a test: credentials
// sealed with a fixed key kept in memory (the same in every process of a
// test, so that a helper process reads what the test sealed), no system
// roots. The program must have no store open.
void zelvaneOpenTestDevice(const QString &path);

// Fixture: a fresh program with its preference store in a temporary folder.
class ZelvaneTest : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;
    QString prefsPath() const;
    // This process becomes another device: a fresh program over the store
    // in `path`, set up as SetUp sets up the first one.
    static void becomeAnotherDevice(const QString &path);
    QTemporaryDir m_dir;

private:
    static void openProgram(const QString &path);
};

// True inside the private test network made by scripts/test.sh
// (192.168.77.1 is an address of this computer there).
bool inTestNetwork();

#define ZELVANE_REQUIRE_TEST_NETWORK()                                                                           \
    do {                                                                                                           \
        if (!inTestNetwork())                                                                                      \
            GTEST_SKIP() << "needs the private test network: run the suite through scripts/test.sh";             \
    } while (0)
