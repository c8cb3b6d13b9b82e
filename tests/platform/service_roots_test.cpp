/*
 * Follows the trusted root certificates from the loader that reads them to the TLS handshakes that
 * depend on them. A held loader lets a test decide when and how the read ends, while requests run
 * as coroutines that park their outcome in a shared object. The fake service's log shows whether a
 * request got past the handshake. The loader has to be in place before the request that triggers
 * the read.
 */
#include "fakes/fake_service.h"
#include "fakes/test_pki.h"
#include "net/service_client.h"
#include "store/preferences.h"
#include "support/zelvane_test.h"

#include <QPromise>
#include <memory>
#include <optional>

namespace {

using Roots = QList<QSslCertificate>;

// Stands in for the read of the system's roots: counts the reads and hands
// out a future that the test finishes when it wants.
struct HeldRoots {
    int reads = 0;
    // Held by pointer so that a test can destroy it early: a started promise that goes away
    // unfinished cancels its future.
    std::shared_ptr<QPromise<Roots>> promise = std::make_shared<QPromise<Roots>>();

    HeldRoots()
    {
        promise->start();
        // The loader keeps a pointer to this object, which therefore must outlive the read and
        // must not be copied or moved.
        zelvaneSetServiceRootsLoader([this] {
            ++reads;
            return promise->future();
        });
    }
    void deliver(const Roots &roots)
    {
        // The result has to be added before finish(), since a finished future takes no more
        // results.
        promise->addResult(roots);
        promise->finish();
    }
};

struct Started {
    // Empty for as long as the request is running.
    std::optional<HttpOutcome> outcome;
};

// Starts a service request and keeps its outcome once it has one.
std::shared_ptr<Started> start(QCoro::Task<HttpOutcome> request)
{
    auto started = std::make_shared<Started>();
    // The task and the target are parameters, not captures, because the lambda object dies at the
    // end of this statement while the coroutine runs on. Parameters live in the coroutine's own
    // frame, and the shared pointer keeps the target alive even if the test has dropped its copy.
    [](QCoro::Task<HttpOutcome> task, std::shared_ptr<Started> into) -> QCoro::Task<> {
        into->outcome = co_await std::move(task);
    }(std::move(request), started);
    return started;
}

HttpExchange ping(const FakeService &service)
{
    HttpExchange exchange;
    exchange.url = QUrl(service.baseUrl() + QStringLiteral("/ping"));
    return exchange;
}

class ServiceRootsTest : public ZelvaneTest {
protected:
    void SetUp() override
    {
        ZelvaneTest::SetUp();
        // Without the test network `m_service` stays null; the tests that use it therefore put
        // their network requirement first.
        if (!inTestNetwork())
            return;
        m_service = std::make_unique<FakeService>();
        m_service->script("GET", QStringLiteral("/ping"), {.status = 200, .body = "pong"});
        // The service's address only: the roots come from the loader, not
        // from useAsProgramService().
        zelvanePrefs().setString(kZelvaneServiceBaseKey, m_service->baseUrl());
    }
    std::unique_ptr<FakeService> m_service;
};

TEST_F(ServiceRootsTest, FirstRequestsWaitForOneReadOfTheRootsThatLaterRequestsReuse)
{
    ZELVANE_REQUIRE_TEST_NETWORK();
    HeldRoots roots;
    auto exchange = start(zelvaneServiceExchange(ping(*m_service)));
    auto download = start(zelvaneServiceDownload(ping(*m_service), 1000));

    // The event loop turns while the roots are being read; the requests wait.
    processPendingEvents();
    // Two requests of different kinds are waiting, yet they share a single read.
    EXPECT_EQ(roots.reads, 1);
    EXPECT_FALSE(exchange->outcome);
    EXPECT_FALSE(download->outcome);
    // Nothing may reach the service before the roots are known.
    EXPECT_TRUE(m_service->log().isEmpty());

    // Only the delivered list lets the handshake with the service succeed.
    roots.deliver({TestPki::instance().ca()});
    ASSERT_TRUE(waitUntil([&] { return exchange->outcome && download->outcome; }, 15000));
    EXPECT_EQ(exchange->outcome->status, 200) << exchange->outcome->errorText.toStdString();
    EXPECT_EQ(exchange->outcome->body, "pong");
    EXPECT_EQ(download->outcome->status, 200) << download->outcome->errorText.toStdString();
    EXPECT_EQ(download->outcome->body, "pong");

    const HttpOutcome later = runTask(zelvaneServiceExchange(ping(*m_service)));
    EXPECT_EQ(later.status, 200);
    EXPECT_EQ(roots.reads, 1);
    // The exchange, the download and the later request: each was sent once.
    EXPECT_EQ(m_service->log().size(), 3);
}

TEST_F(ServiceRootsTest, ARequestTrustsOnlyTheRootsTheReadGave)
{
    ZELVANE_REQUIRE_TEST_NETWORK();
    enum class End { deliverTestCa, deliverNothing, cancel, fail };
    const struct {
        const char *name;
        End end;
        int status;
    } cases[] = {
        {"test CA", End::deliverTestCa, 200},
        {"empty list", End::deliverNothing, 0},
        {"read cancelled", End::cancel, 0},
        {"read failed", End::fail, 0},
    };
    for (const auto &c : cases) {
        // The list is reused once read, so each case starts from a reset program; otherwise the
        // test CA of the first case could let the failing ones succeed. The preferences are then
        // reopened and the service address set again.
        Program::reset();
        zelvaneOpenPreferences(prefsPath());
        zelvanePrefs().setString(kZelvaneServiceBaseKey, m_service->baseUrl());
        m_service->clearLog();
        HeldRoots roots;
        auto exchange = start(zelvaneServiceExchange(ping(*m_service)));
        switch (c.end) {
        case End::deliverTestCa:
            roots.deliver({TestPki::instance().ca()});
            break;
        case End::deliverNothing:
            roots.deliver({});
            break;
        case End::cancel:
            // Drops the sole owner of the unfinished promise, which the waiting request sees as a
            // cancelled future.
            roots.promise.reset();
            break;
        case End::fail:
            // The exception is stored in the future and rethrown to whoever takes its result; it
            // is not thrown here.
            roots.promise->setException(std::make_exception_ptr(std::runtime_error("unreadable store")));
            roots.promise->finish();
            break;
        }
        ASSERT_TRUE(waitUntil([&] { return bool(exchange->outcome); }, 15000)) << c.name;
        EXPECT_EQ(exchange->outcome->status, c.status) << c.name;
        if (c.status == 0) {
            // An unusable read is not a separate kind of error: it ends like an empty list, in a
            // refused handshake with no request logged.
            EXPECT_EQ(exchange->outcome->error, QNetworkReply::SslHandshakeFailedError) << c.name;
            EXPECT_TRUE(m_service->log().isEmpty()) << c.name;
        }
    }
}

TEST_F(ServiceRootsTest, TheSystemRootsAreReadWithoutHoldingTheEventLoop)
{
    zelvaneSetServiceRootsLoader({}); // the program's own read
    bool done = false;
    Roots read;
    // The coroutine writes through pointers to the test's locals, so the test has to wait for
    // `done` before it leaves.
    [](bool *finished, Roots *into) -> QCoro::Task<> {
        *into = co_await zelvaneServiceTrustedRoots();
        *finished = true;
    }(&done, &read);
    // The call came back before the list was there: it is read elsewhere.
    EXPECT_FALSE(done);
    ASSERT_TRUE(waitUntil([&] { return done; }, 15000));
    EXPECT_EQ(read, QSslConfiguration::systemCaCertificates());
}

} // namespace
