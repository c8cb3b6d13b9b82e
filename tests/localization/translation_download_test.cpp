/*
 * Runs the download of published translations against a fake service and looks at three results:
 * the text in force, the cached publication and the number of requests. Each test scripts a
 * response for the publication path, lets a refresh or the initialisation fetch it, then reads the
 * text back through the program's own lookup. Since a refresh during another download is turned
 * away, tests that call initialize() wait until its own download has ended before they go on.
 */
#include "fakes/fake_service.h"
#include "localization/published_texts.h"
#include "store/preferences.h"
#include "support/deep_json.h"
#include "support/manual_clock.h"
#include "support/zelvane_test.h"

inline void PrintTo(const QString &text, std::ostream *os) { *os << '"' << text.toStdString() << '"'; }

namespace {

const QString kHelloId = QStringLiteral("bbbbbbbbbbbbbbbbbbbbbb01");
// Built at the first call and returned by reference, so the list outlives each lookup that uses
// it.
const QStringList &helloIds()
{
    static const QStringList ids = {kHelloId};
    return ids;
}

// Builds a valid publication with one entry. The English text goes in without JSON escaping, which
// lets a case place raw invalid bytes there. A size above the natural length is reached exactly,
// in bytes.
QByteArray publicationBody(const char *english, qsizetype size = 0)
{
    QByteArray body = QByteArray(R"({"schema":1,"entries":[{"section":"remote","id":")") + kHelloId.toLatin1() +
                      R"(","source":"Bonjour","texts":{"en":")" + english + R"("}}],"pad":")";
    const QByteArray end = "\"}";
    // With 150 bytes so far and 2 closing bytes, a size of 200 adds 48 fillers. A size of 0, or
    // one already exceeded, leaves the pad empty.
    if (size > body.size() + end.size())
        body += QByteArray(size - body.size() - end.size(), 'x');
    return body + end;
}

class TranslationDownloadTest : public ZelvaneTest {
protected:
    void SetUp() override
    {
        ZelvaneTest::SetUp();
        // The skip leaves SetUp before the service exists. TearDown still runs then, and resetting
        // the empty pointer there does nothing.
        if (!inTestNetwork())
            GTEST_SKIP() << "needs the private test network: run the suite through scripts/test.sh";
        service = std::make_unique<FakeService>();
        service->useAsProgramService();
        // The scripted publications carry their translation under "en", so hello() can show it
        // once this language is chosen.
        texts().selectLanguage(QStringLiteral("en"));
    }
    void TearDown() override
    {
        service.reset();
        ZelvaneTest::TearDown();
    }
    PublishedTexts &texts() { return PublishedTexts::instance(); }
    QString hello() { return texts().text(QStringLiteral("Bonjour"), helloIds()); }
    void serve(const FakeResponse &response) { service->script("GET", PublishedTexts::kPublicationPath, response); }
    // Reads the preference directly, so the check sees what was stored rather than what the texts
    // hold in memory.
    std::optional<QString> cached() { return zelvanePrefs().getString(PublishedTexts::kPublicationKey); }

    std::unique_ptr<FakeService> service;
};

TEST_F(TranslationDownloadTest, AcceptedPublicationIsInForceAndCachedAsDownloaded)
{
    texts().initialize(zelvanePrefs()); // gives the downloads a store to cache into
    // initialize() starts a download of its own. Without this wait the refresh below could meet it
    // still running and give false.
    ASSERT_TRUE(waitUntil([&] { return !texts().busy(); }));
    const QByteArray body = publicationBody("Hello");
    serve({.status = 200, .body = body});
    EXPECT_TRUE(runTask(texts().refresh()));
    EXPECT_EQ(hello(), QStringLiteral("Hello"));
    // The cache keeps the body as it came, not a version written anew from the parsed entries.
    EXPECT_EQ(cached(), QString::fromUtf8(body));

    const auto requests = service->requests("GET", PublishedTexts::kPublicationPath);
    ASSERT_FALSE(requests.isEmpty());
    EXPECT_TRUE(requests.last().tls);
    // No header of the program's own.
    for (const auto &[name, value] : requests.last().headers)
        EXPECT_FALSE(name.toLower().startsWith("x-") || name.toLower() == "authorization") << name.toStdString();
}

TEST_F(TranslationDownloadTest, RefusedDownloadsKeepEntriesAndCache)
{
    texts().initialize(zelvanePrefs());
    ASSERT_TRUE(waitUntil([&] { return !texts().busy(); }));
    serve({.status = 200, .body = publicationBody("Hello")});
    ASSERT_TRUE(runTask(texts().refresh()));
    // An accepted publication comes first, so that a refused one has a text, a cache and a
    // revision it could spoil.
    const auto cachedBefore = cached();
    const int revision = texts().revision().value();

    struct Case {
        const char *name;
        FakeResponse response;
    } cases[] = {
        {"status 500", {.status = 500, .body = publicationBody("Bad")}},
        {"over the size limit", {.status = 200, .body = publicationBody("Bad", PublishedTexts::kMaxPublicationBytes + 1)}},
        {"invalid UTF-8", {.status = 200, .body = publicationBody("B\xff\xfe")}},
        {"not JSON", {.status = 200, .body = "{\"schema\":1,"}},
        {"nested too deeply", {.status = 200, .body = deepJsonText()}},
        {"schema 2", {.status = 200, .body = R"({"schema":2,"entries":[]})"}},
        {"numeric id",
         {.status = 200, .body = R"({"schema":1,"entries":[{"section":"remote","id":7,"source":"a","texts":{}}]})"}},
        {"dropped connection", {.drop = true}},
    };
    for (const auto &c : cases) {
        // Removes the script of the previous round, so that this round is answered by its own
        // response.
        service->clearScripts();
        serve(c.response);
        EXPECT_FALSE(runTask(texts().refresh())) << c.name;
        // A failure must also release the busy state; otherwise the next round would be refused
        // for being second and its response would never be tested.
        EXPECT_FALSE(texts().busy()) << c.name;
        EXPECT_EQ(hello(), QStringLiteral("Hello")) << c.name;
        EXPECT_EQ(cached(), cachedBefore) << c.name;
        EXPECT_EQ(texts().revision().value(), revision) << c.name;
    }
}

TEST_F(TranslationDownloadTest, LimitIsFourMillionBytes)
{
    // The download's time limit passes only when the clock is moved: a busy
    // machine never makes these large downloads late.
    installManualClock();
    // Exactly at the limit is still accepted, and one byte more, below, is refused with "Exact"
    // left in force. No initialize() is needed for a refresh to take effect.
    serve({.status = 200, .body = publicationBody("Exact", PublishedTexts::kMaxPublicationBytes)});
    EXPECT_TRUE(runTask(texts().refresh()));
    EXPECT_EQ(hello(), QStringLiteral("Exact"));
    service->clearScripts();
    serve({.status = 200, .body = publicationBody("Over", PublishedTexts::kMaxPublicationBytes + 1)});
    EXPECT_FALSE(runTask(texts().refresh()));
    EXPECT_EQ(hello(), QStringLiteral("Exact"));
}

TEST_F(TranslationDownloadTest, OneDownloadAtATime)
{
    serve({.status = 200, .body = publicationBody("Hello"), .hang = true});
    bool firstDone = false;
    bool firstResult = false;
    // The lambda needs a name that lives to the end of the test: the suspended coroutine reaches
    // its captures through the closure object.
    auto first = [&]() -> QCoro::Task<> {
        firstResult = co_await texts().refresh();
        firstDone = true;
    };
    first();
    // Waits until the service really holds the request, so that the second refresh overlaps the
    // first for certain.
    ASSERT_TRUE(waitUntil([&] { return service->hangingCount() == 1; }));
    EXPECT_TRUE(texts().busy());
    EXPECT_FALSE(runTask(texts().refresh())); // gives false at once
    service->releaseHangs();
    ASSERT_TRUE(waitUntil([&] { return firstDone; }));
    EXPECT_TRUE(firstResult);
    // The refused refresh sent nothing; the one request belongs to the first.
    EXPECT_EQ(service->requests("GET", PublishedTexts::kPublicationPath).size(), 1);
}

TEST_F(TranslationDownloadTest, RefreshesEveryFiveMinutes)
{
    // Installed before initialize(), so that the refresh timer sleeps on this clock and not in
    // real time.
    ManualClock &clock = installManualClock();
    serve({.status = 200, .body = publicationBody("Hello")});
    auto downloads = [&] { return service->requests("GET", PublishedTexts::kPublicationPath).size(); };

    texts().initialize(zelvanePrefs());
    // Both conditions are needed: the count rises when the request arrives, while the new text is
    // in force only after the download has ended.
    ASSERT_TRUE(waitUntil([&] { return downloads() == 1 && !texts().busy(); }));
    EXPECT_EQ(hello(), QStringLiteral("Hello"));

    service->clearScripts();
    serve({.status = 200, .body = publicationBody("Hi")});
    // Stops one millisecond short of the interval; the single step further down then has to set
    // off the download.
    clock.advance(PublishedTexts::kRefreshIntervalMs - 1);
    EXPECT_EQ(clock.sleepers(), 1u) << "the refresh still waits";
    EXPECT_FALSE(texts().busy());
    EXPECT_EQ(downloads(), 1);
    clock.advance(1);
    ASSERT_TRUE(waitUntil([&] { return downloads() == 2 && !texts().busy(); }));
    EXPECT_EQ(hello(), QStringLiteral("Hi"));

    // A second initialisation starts no second timer.
    texts().initialize(zelvanePrefs());
    // A repeated initialisation does download at once, which makes three. After one more interval
    // a doubled timer would show as a second sleeper or a fifth download.
    ASSERT_TRUE(waitUntil([&] { return downloads() == 3 && !texts().busy(); }));
    clock.advance(PublishedTexts::kRefreshIntervalMs);
    ASSERT_TRUE(waitUntil([&] { return downloads() == 4 && !texts().busy(); }));
    EXPECT_EQ(clock.sleepers(), 1u) << "one refresh timer";
    EXPECT_EQ(downloads(), 4);
}

} // namespace
