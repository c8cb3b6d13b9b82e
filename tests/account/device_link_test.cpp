// The browser device link, the account check and the headers of account
// requests, against the fake service on the test network and the manual clock.
#include "base/held_secrets.h"
#include "diagnostics/journal_export.h"
#include "account/device_link.h"
#include "base/problem_log.h"
#include "base/revision_notifier.h"
#include "fakes/fake_service.h"
#include "link/sync_headers.h"
#include "store/credential_protection.h"
#include "store/preference_keys.h"
#include "store/preferences.h"
#include "support/manual_clock.h"
#include "support/zelvane_test.h"
#include "sync/account_request.h"
#include "sync/account_session.h"
#include "sync/account_sync.h"

#include <QFile>
#include <QRegularExpression>
#include <functional>
#include <nlohmann/json.hpp>
#include <optional>

using ordered_json = nlohmann::ordered_json;

namespace {

// Decodes as UTF-8 because the messages compared below hold accents, dashes and curly apostrophes,
// and they are compared character for character.
QString q(const char *text) { return QString::fromUtf8(text); }
QByteArray b(const char *text) { return QByteArray(text); }

const QString kPollPath = q("/api/sync/device/poll.php");

// Real requests go to the fake service while all waits run on the manual clock. A test creates the
// polling task, lets drive() carry it to its end, then reads with pollTimes() when the service was
// asked.
class DeviceLinkTest : public ZelvaneTest {
protected:
    void SetUp() override
    {
        ZelvaneTest::SetUp();
        clock = &installManualClock();
    }

    // Runs `task` while moving the manual clock by one second at a time; a
    // request on its way is let through before time moves on.
    template <typename T> void drive(QCoro::Task<T> task, std::optional<T> &value, std::optional<QString> &failure,
                                     int64_t limitMs = 700'000)
    {
        // Set on the two expected endings, a value or a ZelvaneUserError. Another exception leaves
        // it false, and one of the assertions below then fails.
        bool done = false;
        // The lambda is a named local because its coroutine reads the captures through the lambda
        // object. A temporary would be gone when the coroutine resumed after its first wait.
        auto body = [&]() -> QCoro::Task<> {
            try {
                value.emplace(co_await std::move(task));
            } catch (const ZelvaneUserError &e) {
                failure = e.message();
            }
            done = true;
        };
        // QCoro tasks start as soon as they are created, so the polling has already run to its
        // first suspension when the loop begins.
        QCoro::Task<> running = body();
        // The default limit gives 700 steps of one second, 100 seconds more than the 600'000 ms
        // deadline of the polling, so a poll that ends by deadline still finishes inside the loop.
        for (int64_t t = 0; t < limitMs && !done; t += 1000) {
            // With no sleeper the task is waiting on the network, which runs in real time. Moving
            // the manual clock now would shift the recorded poll times, so the loop first waits
            // for the end or for the next sleep.
            if (clock->sleepers() == 0)
                ASSERT_TRUE(waitUntil([&] { return done || clock->sleepers() > 0; }, 20000)) << "stuck at " << t;
            // The wait above may have ended because the task finished. The clock then stays put,
            // so a test can still read from it when the polling ended.
            if (!done)
                clock->advance(1000);
        }
        ASSERT_TRUE(done);
        runTask(std::move(running));
    }

    // The times come from the manual clock, in milliseconds, so the pause between two polls is the
    // difference of two neighbours in the list.
    QList<qint64> pollTimes(const FakeService &service) const
    {
        QList<qint64> times;
        for (const FakeRequest &request : service.requests("POST", kPollPath))
            times << request.monotonicMs;
        return times;
    }

    // The clock installed last. A test that installs another one must store its address here,
    // because drive() advances time through this pointer.
    ManualClock *clock = nullptr;
};

// The token is put between the JSON quotes as it is, so it must hold no quote or backslash. The
// default is the value the first test expects back.
FakeResponse grant(const char *token = "tok-SENTINEL-123") { return {.status = 200, .body = b(R"({"access_token":")") + token + b(R"("})")}; }
// The header value goes out unchecked, so the cases can send malformed ones as well as numbers.
FakeResponse retryAfter(int status, const char *value)
{
    return {.status = status, .body = "{}", .headers = {{"Retry-After", value}}};
}

// Checks both the pace and the ending. The polling waits 2 s before the first request and after a
// 202, and 5 s after a failed one. In the first case the 202 comes at 2000, the next request at
// 4000 is cut short, and the one after it leaves at 9000 and gets the grant.
TEST_F(DeviceLinkTest, PollingWaitsRetriesAndFailsAsTheServiceAnswers)
{
    ZELVANE_REQUIRE_TEST_NETWORK();
    const QString expired = q("Cette demande de connexion a expiré ou sa réponse a été perdue. Appuie à nouveau sur "
                              "CONNECTER GOOGLE OU APPLE.");
    const QString unfinished = q("Le serveur ne peut pas finaliser la connexion. Réessaie dans un instant.");
    const QString unexpected = q("Réponse de connexion inattendue. Reviens dans Zelvane puis relance la connexion.");
    // 429, 500 and 503 are retried, while 404, 410 and a 200 without a usable token end the
    // polling with a message. In the second case three unusable Retry-After values keep the 5 s
    // pace up to 17000. The 429 then puts the next poll at 82000, 65 s later: the 60 s of the
    // case's name and 5 s more.
    const struct {
        const char *name;
        QList<FakeResponse> answers; // in turn; the last one stays
        QList<qint64> times;         // of the poll requests, on the program's clock
        // Empty when the case ends with the grant; otherwise the exact message for the user.
        std::optional<QString> failure;
    } cases[] = {
        {"pending, a connection cut short, then the grant",
         {{.status = 202}, {.status = 200, .body = R"({"access_token":"cut-short"})", .cut = true}, grant()},
         {2000, 4000, 9000},
         std::nullopt},
        {"Retry-After 0, -1 and a date are ignored; 120 waits 60 s",
         {retryAfter(503, "0"), retryAfter(500, "-1"), retryAfter(503, "Wed, 21 Oct 2026 07:28:00 GMT"),
          retryAfter(429, "120"), grant()},
         {2000, 7000, 12000, 17000, 82000},
         std::nullopt},
        {"410", {{.status = 410, .body = "{}"}}, {2000}, expired},
        {"500 then 404", {{.status = 500, .body = "{}"}, {.status = 404, .body = "{}"}}, {2000, 7000}, unfinished},
        {"200 with an empty token", {{.status = 200, .body = R"({"access_token":""})"}}, {2000}, unexpected},
        {"200 that is not JSON", {{.status = 200, .body = "<html>"}}, {2000}, unexpected},
    };
    for (const auto &c : cases) {
        // The expected times count from zero, so each case needs a new clock. On a shared one, the
        // second case would start where the first had stopped.
        clock = &installManualClock();
        FakeService service;
        // Every answer but the last serves once. The last one stays, so a poll too many is still
        // answered and shows up as an extra time in the comparison.
        for (qsizetype i = 0; i + 1 < c.answers.size(); ++i)
            service.scriptOnce("POST", kPollPath, c.answers[i]);
        service.script("POST", kPollPath, c.answers.last());
        service.useAsProgramService();

        std::optional<ordered_json> value;
        std::optional<QString> failure;
        drive(pollDeviceLink(QUrl(service.baseUrl() + kPollPath), [] { return true; }, SyncToken(), q("secret-SENTINEL")),
              value, failure);
        // Comparing whole lists checks the number of polls as well as their times.
        EXPECT_EQ(pollTimes(service), c.times) << c.name;
        EXPECT_EQ(failure, c.failure) << c.name;
        if (!c.failure) {
            ASSERT_TRUE(value) << c.name;
            EXPECT_EQ((*value)["access_token"], "tok-SENTINEL-123") << c.name;
        }
    }
}

// A token and a device name are stored before the polling starts. Without them the checks for
// absent headers would pass even if the polling sent whatever it found.
TEST_F(DeviceLinkTest, PollSendsOnlyTheSecretAndTheContentType)
{
    ZELVANE_REQUIRE_TEST_NETWORK();
    FakeService service;
    service.script("POST", kPollPath, grant());
    service.useAsProgramService();
    // Protection is made ready before the credential is stored, and both steps are asserted, since
    // the rest of the test means something only with a token in place.
    ASSERT_TRUE(runTask(zelvaneEnsureCredentialProtection()));
    ASSERT_TRUE(zelvaneSetCredential(zelvane_keys::kSyncToken, q("old-token")));
    zelvanePrefs().setString(zelvane_keys::kDeviceName, q("Bureau"));

    std::optional<ordered_json> value;
    std::optional<QString> failure;
    drive(pollDeviceLink(QUrl(service.baseUrl() + kPollPath), [] { return true; }, SyncToken(), q("s3cr3t")), value, failure);
    const auto polls = service.requests("POST", kPollPath);
    ASSERT_EQ(polls.size(), 1);
    // The whole text is compared, so an extra field or even a space in the JSON fails the test.
    EXPECT_EQ(polls[0].bodyText(), q(R"({"poll_secret":"s3cr3t"})"));
    EXPECT_EQ(polls[0].header("Content-Type"), b("application/json"));
    EXPECT_TRUE(polls[0].header("Authorization").isEmpty());
    EXPECT_TRUE(polls[0].header("X-Zelvane-Token").isEmpty());
    EXPECT_TRUE(polls[0].header("X-Zelvane-Device").isEmpty());
}

TEST_F(DeviceLinkTest, ThePollSecretIsMaskedInReportsOnlyWhileThePollingHoldsIt)
{
    ZELVANE_REQUIRE_TEST_NETWORK();
    const QString secret = q("poll-98Tz5Rx3Qw");
    FakeService service;
    // Filled by the route handler, at a moment when the polling is still waiting for its answer.
    // If the handler never ran, it would stay empty and the comparison below would fail.
    std::optional<QString> reportedDuringPoll;
    // The handler masks a text with the secrets held at that instant, then grants the connection
    // so that the polling can end.
    service.route("POST", kPollPath, [&](const FakeRequest &) {
        reportedDuringPoll = hueMaskLeavingText(q("attente ") + secret, zelvaneHeldSecrets());
        return grant();
    });
    service.useAsProgramService();

    std::optional<ordered_json> value;
    std::optional<QString> failure;
    drive(pollDeviceLink(QUrl(service.baseUrl() + kPollPath), [] { return true; }, SyncToken(), secret), value, failure);
    ASSERT_TRUE(value);
    EXPECT_EQ(reportedDuringPoll, q("attente [secret masqué]"));
    // drive() returns after the polling has ended, and by then the secret must have left the held
    // ones.
    EXPECT_FALSE(zelvaneHeldSecrets().contains(secret));
}

// The polling can reach its limit of 600'000 ms in two ways: it was never in the foreground and
// sent nothing, or it kept asking and got only failures. Each has its own message.
TEST_F(DeviceLinkTest, DeadlineEndsThePolling)
{
    ZELVANE_REQUIRE_TEST_NETWORK();
    const struct {
        const char *name;
        bool foreground;
        QString failure;
    } cases[] = {
        {"in the background: no request", false,
         q("Connexion expirée. Relance la connexion et termine la validation dans le navigateur.")},
        {"every request fails", true, q("Connexion interrompue avec le serveur. Vérifie Internet puis relance la connexion.")},
    };
    for (const auto &c : cases) {
        clock = &installManualClock();
        FakeService service;
        // A 503 is retried and this answer stays scripted, so in the foreground case only the
        // deadline can end the polling.
        service.script("POST", kPollPath, {.status = 503, .body = "{}"});
        service.useAsProgramService();
        int asked = 0;
        const bool foreground = c.foreground;
        std::optional<ordered_json> value;
        std::optional<QString> failure;
        // The callback counts its calls besides answering. In the background case no request is
        // logged, so the count shows that the polling did ask whether it may send.
        drive(pollDeviceLink(QUrl(service.baseUrl() + kPollPath), [&asked, foreground] { ++asked; return foreground; },
                             SyncToken(), q("s")),
              value, failure);
        EXPECT_EQ(failure, c.failure) << c.name;
        EXPECT_GT(asked, 0) << c.name;
        const QList<qint64> times = pollTimes(service);
        if (!c.foreground) {
            EXPECT_TRUE(times.isEmpty()) << c.name;
        } else {
            ASSERT_FALSE(times.isEmpty()) << c.name;
            EXPECT_LT(times.last(), 600'000) << c.name << ": nothing is sent past the deadline";
        }
        // Rules out giving up early: the failure must come at the deadline or later, not after the
        // first few attempts.
        EXPECT_GE(clock->monotonicMillis(), 600'000) << c.name;
    }
}

// Cancels at two different moments: while the service holds a request, and while the polling
// sleeps before its first one. Both times SyncOperationCancelled must reach the caller with
// timedOut() false, which tells a cancel from the operation running out of its 600'000 ms.
TEST_F(DeviceLinkTest, CancelAbortsTheHeldRequestAtOnce)
{
    ZELVANE_REQUIRE_TEST_NETWORK();
    FakeService service;
    // The answer carries a token but is held back until releaseHangs(). It is the late grant that
    // must have no effect after the cancel.
    service.script("POST", kPollPath, {.status = 200, .body = R"({"access_token":"late"})", .hang = true});
    service.useAsProgramService();
    SyncOperation operation(600'000);
    const QUrl url(service.baseUrl() + kPollPath);
    std::optional<bool> cancelledTimedOut;
    bool granted = false;
    auto caller = [&]() -> QCoro::Task<> {
        try {
            // The function is a local of the coroutine, so it lives across the co_await below, and
            // it holds its own copy of the URL. The token it receives is passed on so that
            // cancelling the operation reaches the polling.
            const std::function<QCoro::Task<ordered_json>(SyncToken)> body = [url](SyncToken token) {
                return pollDeviceLink(url, [] { return true; }, token, q("s"));
            };
            co_await operation.run<ordered_json>(body);
            granted = true;
        } catch (const SyncOperationCancelled &e) {
            cancelledTimedOut = e.timedOut();
        }
    };
    QCoro::Task<> running = caller();
    // Two seconds is the pause before the first poll, so the request leaves now. The test then
    // waits until the service holds it; an earlier cancel would only interrupt a sleep.
    clock->advance(2000);
    ASSERT_TRUE(waitUntil([&] { return service.hangingCount() == 1; }));
    operation.cancel();
    ASSERT_TRUE(waitUntil([&] { return cancelledTimedOut.has_value(); }));
    EXPECT_FALSE(*cancelledTimedOut);
    EXPECT_TRUE(waitUntil([&] { return service.hangingCount() == 0; })) << "the request was aborted";
    // Releases whatever is still held and lets events run, so that a late answer would have its
    // chance to arrive before `granted` is checked.
    service.releaseHangs();
    processPendingEvents();
    EXPECT_FALSE(granted);
    runTask(std::move(running));

    // Cancelled during a wait: the wait ends at once, nothing more is sent.
    SyncOperation second(600'000);
    std::optional<bool> secondCancelled;
    auto waiting = [&]() -> QCoro::Task<> {
        try {
            co_await pollDeviceLink(url, [] { return true; }, second.token(), q("s"));
        } catch (const SyncOperationCancelled &e) {
            secondCancelled = e.timedOut();
        }
    };
    QCoro::Task<> waitingTask = waiting();
    // Half of the 2000 ms pause before the first poll, so this polling is asleep and has sent
    // nothing yet.
    clock->advance(1000);
    second.cancel();
    ASSERT_TRUE(waitUntil([&] { return secondCancelled.has_value(); }));
    // Goes well past the moment when the first poll was due. A timer left over from the cancelled
    // wait would show up as a second request.
    clock->advance(10'000);
    processPendingEvents();
    EXPECT_EQ(service.requests("POST", kPollPath).size(), 1) << "only the first operation's request";
    runTask(std::move(waitingTask));
}

// A ticket is taken only from a status of exactly 200, with a code and a poll secret that are
// strings and not blank, and an https address that names a host. Each refused case breaks one of
// these conditions, and the last is no JSON object at all.
TEST_F(DeviceLinkTest, StartTakesOnlyACompleteTicketWithAnHttpsPage)
{
    ZELVANE_REQUIRE_TEST_NETWORK();
    // The "javascript:" body needs the delimiter x in its raw string: its text contains a closing
    // parenthesis followed by a quote, which would end a plain R"(...)" too early.
    const struct {
        const char *body;
        int status;
        bool taken;
    } cases[] = {
        {R"({"code":"AB12","verification_url":"https://www.zelvane.com/link?c=AB12","poll_secret":"ps"})", 200, true},
        {R"({"code":"AB12","verification_url":"https://www.zelvane.com/link","poll_secret":"ps"})", 201, false},
        {R"({"code":"AB12","verification_url":"http://www.zelvane.com/link","poll_secret":"ps"})", 200, false},
        {R"({"code":"AB12","verification_url":"file:///etc/passwd","poll_secret":"ps"})", 200, false},
        {R"x({"code":"AB12","verification_url":"javascript:alert(1)","poll_secret":"ps"})x", 200, false},
        {R"({"code":"AB12","verification_url":"https://","poll_secret":"ps"})", 200, false},
        {R"({"code":"","verification_url":"https://www.zelvane.com/link","poll_secret":"ps"})", 200, false},
        {R"({"code":"AB12","verification_url":"https://www.zelvane.com/link","poll_secret":" "})", 200, false},
        {R"({"code":12,"verification_url":"https://www.zelvane.com/link","poll_secret":"ps"})", 200, false},
        {R"({"code":"AB12","verification_url":"https://www.zelvane.com/link"})", 200, false},
        {R"(["code"])", 200, false},
    };
    FakeService service;
    service.useAsProgramService();
    for (const auto &c : cases) {
        // Clears the scripted answers but not the log, so the first logged request can still be
        // examined after the loop.
        service.clearScripts();
        service.script("POST", q("/api/sync/device/start.php"), {.status = c.status, .body = c.body});
        std::optional<DeviceLinkTicket> ticket;
        std::optional<QString> failure;
        try {
            ticket = runTask(zelvaneStartDeviceLink());
        } catch (const DeviceLinkFailure &e) {
            failure = e.message();
        }
        if (c.taken) {
            ASSERT_TRUE(ticket) << c.body;
            EXPECT_EQ(ticket->code, q("AB12"));
            EXPECT_EQ(ticket->pollSecret, q("ps"));
        } else {
            // Every refusal gives the same message, whichever field is at fault. A ticket taken by
            // mistake would leave `failure` empty and fail here.
            EXPECT_EQ(failure, q("Liaison impossible")) << c.body;
        }
    }
    // What was sent: the device and installation, in that order, with the
    // device name percent-encoded.
    const auto starts = service.requests("POST", q("/api/sync/device/start.php"));
    ASSERT_FALSE(starts.isEmpty());
    // ordered_json keeps the keys as they were sent. The default nlohmann::json sorts them, which
    // would put device_name first in any case and make the order check below worthless.
    const ordered_json sent = ordered_json::parse(starts[0].body.toStdString());
    ASSERT_EQ(sent.size(), 2u);
    EXPECT_EQ(sent.begin().key(), "device_name");
    EXPECT_EQ(sent["device_name"], "PC — Windows");
    // The body carries the name as plain text, the header in encoded form: a space becomes %20 and
    // the dash its three UTF-8 bytes, E2 80 94.
    EXPECT_EQ(starts[0].header("X-Zelvane-Device"), b("PC%20%E2%80%94%20Windows"));
    // The identifier sent must be the one kept in the preferences. If none was stored, the empty
    // string used here fails the pattern check.
    const QString id = zelvanePrefs().getString(kZelvaneInstallationIdKey).value_or(QString());
    EXPECT_EQ(QString::fromStdString(sent["installation_id"].get<std::string>()), id);
    EXPECT_TRUE(QRegularExpression(q("^[a-f0-9]{64}$")).match(id).hasMatch());
}

TEST_F(DeviceLinkTest, InstallationIdIsKeptOnlyInItsExactForm)
{
    // The exact form is 64 lower-case hexadecimal digits. Sixty-four "a" are returned unchanged,
    // while sixty-four "A" are refused and a new value is drawn instead of lowering the case.
    const QString good = QString(64, QLatin1Char('a'));
    const QString upper = QString(64, QLatin1Char('A'));
    zelvanePrefs().setString(kZelvaneInstallationIdKey, good);
    EXPECT_EQ(runTask(ensureDeviceInstallationId(zelvanePrefs())), good);
    zelvanePrefs().setString(kZelvaneInstallationIdKey, upper);
    const QString fresh = runTask(ensureDeviceInstallationId(zelvanePrefs()));
    EXPECT_NE(fresh, upper.toLower());
    EXPECT_TRUE(QRegularExpression(q("^[a-f0-9]{64}$")).match(fresh).hasMatch());
    // The new value must also replace the refused one in the preferences.
    EXPECT_EQ(zelvanePrefs().getString(kZelvaneInstallationIdKey), fresh);
    zelvanePrefs().remove(kZelvaneInstallationIdKey);
    EXPECT_NE(runTask(ensureDeviceInstallationId(zelvanePrefs())), fresh) << "each draw is new";
}

TEST_F(DeviceLinkTest, HeadersCarryTheTokenAndTheEncodedDeviceName)
{
    // With no token and no device name stored, and no content type asked for, nothing is left to
    // send.
    EXPECT_EQ(zelvaneSyncHeaders(false).size(), 0);
    ASSERT_TRUE(runTask(zelvaneEnsureCredentialProtection()));
    // The spaces around the token would reveal any trimming. "Bearer", its own space and the
    // stored " tok " give the two spaces expected below.
    ASSERT_TRUE(zelvaneSetCredential(zelvane_keys::kSyncToken, q(" tok ")));
    // Mixes characters that must be encoded with some that must not. "à" becomes %C3%A0 and "é"
    // %C3%A9, while parentheses and !*'~_.- pass unchanged.
    zelvanePrefs().setString(zelvane_keys::kDeviceName, q("Salle à manger (Zoé) — Linux!*'~_.-"));
    const QMap<QString, QString> headers = zelvaneSyncHeaders(true);
    EXPECT_EQ(headers.value(q("Content-Type")), q("application/json"));
    EXPECT_EQ(headers.value(q("Authorization")), q("Bearer  tok ")) << "as stored";
    EXPECT_EQ(headers.value(q("X-Zelvane-Token")), q(" tok "));
    EXPECT_EQ(headers.value(q("X-Zelvane-Device")), q("Salle%20%C3%A0%20manger%20(Zo%C3%A9)%20%E2%80%94%20Linux!*'~_.-"));
    EXPECT_FALSE(zelvaneSyncHeaders(false).contains(q("Content-Type")));
}

TEST_F(DeviceLinkTest, AccountCheckAndFirstName)
{
    ZELVANE_REQUIRE_TEST_NETWORK();
    FakeService service;
    service.useAsProgramService();
    const QString path = q("/api/sync/profile.php");
    // Each failure is compared with its full message. A refused connection and another HTTP error
    // read differently, the second quoting its status. A 200 is still refused when the email is
    // absent or null, or when the body is not JSON.
    const struct {
        int status;
        const char *body;
        std::optional<QString> failure;
    } cases[] = {
        {200, R"({"display_name":"Zoé","email":"z@example.org"})", std::nullopt},
        {401, "{}", q("Le serveur ne reconnaît plus cette connexion. Reconnecte Google ou Apple avec le même compte que sur la console Web.")},
        {503, "{}", q("Vérification du compte impossible (HTTP 503). Réessaie dans un instant.")},
        {200, R"({"display_name":"Zoé"})", q("Le serveur a renvoyé une réponse de compte inattendue.")},
        {200, R"({"display_name":"Zoé","email":null})", q("Le serveur a renvoyé une réponse de compte inattendue.")},
        {200, "nope", q("Le serveur a renvoyé une réponse de compte inattendue.")},
    };
    // No token is stored during this loop, yet the account check sends its request each time. The
    // name refresh further down stays silent in the same situation.
    for (const auto &c : cases) {
        service.clearScripts();
        service.script("GET", path, {.status = c.status, .body = c.body});
        std::optional<QString> failure;
        try {
            const AccountProfile profile = runTask(zelvaneVerifyAccount());
            EXPECT_EQ(profile.displayName, q("Zoé"));
        } catch (const DeviceLinkFailure &e) {
            failure = e.message();
        }
        EXPECT_EQ(failure, c.failure) << c.body;
    }

    // The name is asked for only once the device is linked, and kept.
    service.clearScripts();
    service.script("GET", path, {.status = 200, .body = R"({"display_name":"  Jean-Luc Picard ","email":"j@example.org"})"});
    // The loop above has left its requests in the log, so it is emptied before checking that
    // nothing is sent.
    service.clearLog();
    EXPECT_EQ(runTask(zelvaneRefreshAccountName()), std::nullopt);
    EXPECT_TRUE(service.log().isEmpty()) << "no token: no request";
    ASSERT_TRUE(runTask(zelvaneEnsureCredentialProtection()));
    ASSERT_TRUE(zelvaneSetCredential(zelvane_keys::kSyncToken, q("tok")));
    // Read just before the refresh, so the checks below depend only on what the two refreshes add.
    const int before = zelvaneAccountRevision().value();
    // The name is trimmed before it is stored, and the first name stops at the hyphen: "  Jean-Luc
    // Picard " is kept as "Jean-Luc Picard" and gives "Jean".
    EXPECT_EQ(runTask(zelvaneRefreshAccountName()), q("Jean"));
    EXPECT_EQ(zelvanePrefs().getString(kZelvaneAccountNameKey), q("Jean-Luc Picard"));
    EXPECT_EQ(zelvaneAccountRevision().value(), before + 1);
    EXPECT_EQ(runTask(zelvaneRefreshAccountName()), q("Jean"));
    EXPECT_EQ(zelvaneAccountRevision().value(), before + 1) << "the same name changes nothing";
    ASSERT_EQ(service.requests("GET", path).size(), 2);
    EXPECT_EQ(service.requests("GET", path)[0].header("Authorization"), b("Bearer tok"));

    zelvanePrefs().setString(kZelvaneAccountNameKey, q("   "));
    EXPECT_EQ(zelvaneAccountFirstName(), std::nullopt);
    // Only a hyphen is left after trimming, with no first name before it. The result is then that
    // hyphen, not an absent name as for the blank text above.
    zelvanePrefs().setString(kZelvaneAccountNameKey, q(" - "));
    EXPECT_EQ(zelvaneAccountFirstName(), q("-"));
}

// The whole report is compared, so the order of its lines counts too. Its opening words name the
// platform and do not follow the device name, which here ends in "Linux".
TEST_F(DeviceLinkTest, AssociationStatusSaysWhatTheServiceAnswered)
{
    ZELVANE_REQUIRE_TEST_NETWORK();
    FakeService service;
    service.useAsProgramService();
    EXPECT_EQ(runTask(zelvaneDeviceAssociationStatus()),
              q("Application native windows — Nom non renseigné\nAucun jeton d’association enregistré."));
    ASSERT_TRUE(runTask(zelvaneEnsureCredentialProtection()));
    ASSERT_TRUE(zelvaneSetCredential(zelvane_keys::kSyncToken, q("tok")));
    zelvanePrefs().setString(zelvane_keys::kDeviceName, q("Bureau — Linux"));
    service.script("GET", q("/api/sync/device/pending.php"), {.status = 401, .body = "{}"});
    // Four entries, of which two are smartphones. The web entry is not counted, and the bare
    // string "y" is passed over without spoiling the list.
    service.script("GET", q("/api/sync/dashboard.php"),
                   {.status = 200,
                    .body = R"({"devices":[{"type":"smartphone","name":"Pixel"},{"type":"web","name":"x"},"y",{"type":"smartphone","name":"iPhone"}]})"});
    EXPECT_EQ(runTask(zelvaneDeviceAssociationStatus()),
              q("Application native windows — Bureau — Linux\nAssociation appareil : HTTP 401\nListe du compte : HTTP 200"
                "\n2 appareil(s) natif(s) renvoyé(s) par le serveur.\n• Pixel\n• iPhone"
                "\nLe serveur refuse l’association de cet appareil."));
    // The device check still answers 401, but an unreadable list replaces all the status lines
    // with a single sentence.
    service.script("GET", q("/api/sync/dashboard.php"), {.status = 200, .body = "oops"});
    EXPECT_EQ(runTask(zelvaneDeviceAssociationStatus()),
              q("Application native windows — Bureau — Linux\nRéponse serveur inattendue pour la liste des appareils."));
    // Here the connection itself fails, which must read differently from an answer that cannot be
    // understood.
    service.script("GET", q("/api/sync/dashboard.php"), {.drop = true});
    EXPECT_EQ(runTask(zelvaneDeviceAssociationStatus()),
              q("Application native windows — Bureau — Linux\nDiagnostic interrompu : connexion au serveur indisponible."));
}

} // namespace
