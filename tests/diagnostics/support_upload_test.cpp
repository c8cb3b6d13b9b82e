/*
 * Sends support reports through sendHueSupportJournal to a fake service over TLS, and checks what
 * leaves the device and which answers count as a receipt. A test first scripts the service's
 * answer, then starts an upload whose outcome lands in a shared Upload record, and at the end
 * compares that record and the service's request log with what it expects. Scripts, trusted roots
 * and secrets must be in place before the upload starts, because it runs as soon as it is called.
 * The upload's time limit follows the manual clock, while the waits for the network have a limit
 * of their own.
 */
#include "base/held_secrets.h"
#include "diagnostics/journal_export.h"
#include "diagnostics/support_upload.h"
#include "fakes/fake_service.h"
#include "fakes/test_pki.h"
#include "net/service_client.h"
#include "store/credential_protection.h"
#include "store/preference_keys.h"
#include "store/preferences.h"
#include "support/manual_clock.h"
#include "support/zelvane_test.h"

#include <QSet>
#include <cstdlib>
#include <memory>
#include <optional>
#include <string>

// GoogleTest finds PrintTo by argument-dependent lookup, so it has to stand in QString's own
// namespace, the global one; inside the unnamed namespace below it would not be found.
inline void PrintTo(const QString &text, std::ostream *os) { *os << '"' << text.toStdString() << '"'; }

namespace {

QString u(const char *text) { return QString::fromUtf8(text); }

// Outcome of one upload. done is set last, so once it is true the other two fields are final.
struct Upload {
    bool done = false;
    std::optional<QString> reference;
    bool notConfirmed = false;
};

std::shared_ptr<Upload> startUpload(const QString &report)
{
    auto upload = std::make_shared<Upload>();
    // The report and the record are parameters, not captures: a coroutine copies its parameters
    // into its frame, while captures would die with this temporary lambda at the first suspension.
    // The shared pointer also keeps the record alive if a test returns before the upload ends.
    [](QString text, std::shared_ptr<Upload> into) -> QCoro::Task<> {
        try {
            into->reference = co_await sendHueSupportJournal(text);
        } catch (const HueSupportJournalNotConfirmed &) {
            into->notConfirmed = true;
        }
        // Any exception other than HueSupportJournalNotConfirmed skips this line, so the wait for
        // done fails instead of the upload passing for a plain refusal.
        into->done = true;
    }(report, upload);
    return upload;
}

class SupportUploadTest : public ZelvaneTest {
protected:
    void SetUp() override
    {
        ZelvaneTest::SetUp();
        // Without the test network, clock and service stay null, so each test has to go through
        // ZELVANE_REQUIRE_TEST_NETWORK before it touches them.
        if (!inTestNetwork())
            return;
        clock = &installManualClock();
        service = std::make_unique<FakeService>();
        service->useAsProgramService();
    }
    std::shared_ptr<Upload> uploadAndWait(const QString &report)
    {
        auto upload = startUpload(report);
        // An EXPECT, because the ASSERT macros return nothing and this function returns a value.
        // After a timeout the caller gets a record with done still false.
        EXPECT_TRUE(waitUntil([&] { return upload->done; }, 15000));
        return upload;
    }
    ManualClock *clock = nullptr;
    std::unique_ptr<FakeService> service;
};

TEST_F(SupportUploadTest, BodyAndHeadersAreExactlyTheReportMaskedAgainAndNoAccountHeader)
{
    ZELVANE_REQUIRE_TEST_NETWORK();
    // A signed-in device: its account headers must still stay home.
    ASSERT_TRUE(runTask(zelvaneEnsureCredentialProtection()));
    // Asserted, since a token that was never stored would let the header check below succeed
    // without proving anything.
    ASSERT_TRUE(zelvaneSetCredential(zelvane_keys::kSyncToken, QStringLiteral("jeton-du-compte-1234567890")));
    service->script("POST", kHueSupportJournalPath,
                    {.status = 201, .body = R"({"saved":true,"reference":"ZV-0123456789ABCDEF"})"});

    // The line breaks here are real characters. The body expected below is a raw string, so there
    // each one is the two-character JSON escape.
    const QString report = u("Zelvane 1.0 (V219) — JOURNAL ERREURS\nAppareil : windows\n"
                             "1 événement(s) · dates locales avec décalage UTC\n\n"
                             "2026-12-16T12:00:00.000250+00:00 [ERROR] Bridge refusé\n\nRemarque : Ça plante");
    auto upload = uploadAndWait(report);
    EXPECT_EQ(upload->reference, u("ZV-0123456789ABCDEF"));

    ASSERT_EQ(service->log().size(), 1);
    const FakeRequest request = service->log().first();
    EXPECT_EQ(request.method, "POST");
    EXPECT_EQ(request.target, kHueSupportJournalPath);
    EXPECT_TRUE(request.tls);
    // The date's seconds and six-digit fraction read as a coordinate to the
    // second masking; the copied export keeps them.
    EXPECT_EQ(request.bodyText(),
              u(R"x({"consent":true,"report":"Zelvane 1.0 (V219) — JOURNAL ERREURS\nAppareil : windows\n)x"
                R"x(1 événement(s) · dates locales avec décalage UTC\n\n)x"
                R"x(2026-12-16T12:00:[position masquée]+00:00 [ERROR] Bridge refusé\n\nRemarque : Ça plante",)x"
                R"x("platform":"windows","version":"Zelvane 1.0 (V219)"})x"));
    EXPECT_EQ(request.header("Content-Type"), "application/json");
    // Besides the content type, only what the HTTP transport itself sends.
    const QSet<QByteArray> transport = {"host", "content-type", "content-length", "connection",
                                        "accept-encoding", "accept-language", "user-agent"};
    // Header names are case-insensitive, hence the lower-casing. Comparing against a list of
    // allowed names means that a header nobody thought of fails too.
    for (const auto &[name, value] : request.headers)
        EXPECT_TRUE(transport.contains(name.toLower())) << name.toStdString() << ": " << value.toStdString();
}

TEST_F(SupportUploadTest, OnlyA201WithSavedTrueAndAWellFormedReferenceIsAReceipt)
{
    ZELVANE_REQUIRE_TEST_NETWORK();
    // The reference and the saved flag are valid and only the padding is excessive, so the size
    // alone must cause the refusal.
    const QByteArray big = R"({"saved":true,"reference":"ZV-0123456789ABCDEF","pad":")" + QByteArray(1024 * 1024, 'x') + R"("})";
    const struct {
        const char *why;
        int status;
        QByteArray body;
        // The accepted row has an additional member, which shows that unknown members do no harm.
        bool confirmed;
    } cases[] = {
        {"201 and a reference", 201, R"({"saved":true,"reference":"ZV-00FF00FF00FF00FF","extra":1})", true},
        {"200 is not a receipt", 200, R"({"saved":true,"reference":"ZV-0123456789ABCDEF"})", false},
        {"lower-case digits", 201, R"({"saved":true,"reference":"ZV-0123456789abcdef"})", false},
        {"15 digits", 201, R"({"saved":true,"reference":"ZV-0123456789ABCDE"})", false},
        {"17 digits", 201, R"({"saved":true,"reference":"ZV-0123456789ABCDEF0"})", false},
        {"another prefix", 201, R"({"saved":true,"reference":"ZX-0123456789ABCDEF"})", false},
        {"saved as text", 201, R"({"saved":"true","reference":"ZV-0123456789ABCDEF"})", false},
        {"saved false", 201, R"({"saved":false,"reference":"ZV-0123456789ABCDEF"})", false},
        {"reference missing", 201, R"({"saved":true})", false},
        {"reference a number", 201, R"({"saved":true,"reference":12})", false},
        {"not an object", 201, R"(["ZV-0123456789ABCDEF"])", false},
        {"not JSON", 201, "saved ZV-0123456789ABCDEF", false},
        {"a 1 MB answer", 201, big, false},
        {"a server error", 500, R"({"saved":true,"reference":"ZV-0123456789ABCDEF"})", false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.why);
        service->clearScripts();
        service->script("POST", kHueSupportJournalPath, {.status = c.status, .body = c.body});
        auto upload = uploadAndWait(u("rapport"));
        // Checked both ways: a receipt gives a reference and no exception, a refusal gives the
        // exception and no reference.
        EXPECT_EQ(upload->reference.has_value(), c.confirmed);
        EXPECT_EQ(upload->notConfirmed, !c.confirmed);
    }
}

TEST_F(SupportUploadTest, AnAnswerHeldPast20SecondsOnTheClockFails)
{
    ZELVANE_REQUIRE_TEST_NETWORK();
    service->script("POST", kHueSupportJournalPath,
                    {.status = 201, .body = R"({"saved":true,"reference":"ZV-0123456789ABCDEF"})", .hang = true});
    auto upload = startUpload(u("rapport"));
    // The clock may only move once the request has arrived, so that the time runs out on the held
    // answer and not on the connection.
    ASSERT_TRUE(waitUntil([&] { return service->log().size() == 1; }, 15000));
    clock->advance(kHueSupportUploadTimeoutMs - 1);
    // Gives the upload a chance to react to the advanced clock; without it the next check would
    // hold even if the limit were too short.
    processPendingEvents();
    EXPECT_FALSE(upload->done);
    clock->advance(1);
    ASSERT_TRUE(waitUntil([&] { return upload->done; }, 15000));
    EXPECT_TRUE(upload->notConfirmed);
    service->releaseHangs();
}

TEST_F(SupportUploadTest, AServiceCertifiedByAnotherAuthorityIsRefused)
{
    ZELVANE_REQUIRE_TEST_NETWORK();
    service->script("POST", kHueSupportJournalPath,
                    {.status = 201, .body = R"({"saved":true,"reference":"ZV-0123456789ABCDEF"})"});
    // Replaces the roots set up for the fake service. The scripted answer would be a valid
    // receipt, so only the certificate can cause the refusal, and the empty log shows that the
    // report was not sent before it was checked.
    zelvaneSetServiceTrustedRoots({TestPki::instance().selfSigned(QStringLiteral("Autre autorité")).certificate});
    auto upload = uploadAndWait(u("rapport"));
    EXPECT_TRUE(upload->notConfirmed);
    EXPECT_TRUE(service->log().isEmpty());
}

TEST_F(SupportUploadTest, NoHeldSecretReachesTheService)
{
    ZELVANE_REQUIRE_TEST_NETWORK();
    const QString bridgeKey = QStringLiteral("Kq7pZ2mW9xR4tV8nB3cY");
    const QString token = QStringLiteral("tok-4Fh8Jk2Lm9Qr");
    const QString groupSecret = QStringLiteral("grp5Xy8Zw2Vu7Ts");
    ASSERT_TRUE(runTask(zelvaneEnsureCredentialProtection()));
    ASSERT_TRUE(zelvaneSetCredential(zelvane_keys::kApplicationKey, bridgeKey));
    ASSERT_TRUE(zelvaneSetCredential(zelvane_keys::kSyncToken, token));
    // The third secret is in no credential and is known only through this callback, which holds
    // its own copy of the text.
    zelvaneAddSecretSource([groupSecret] { return QStringList{groupSecret}; });
    service->script("POST", kHueSupportJournalPath,
                    {.status = 201, .body = R"({"saved":true,"reference":"ZV-0123456789ABCDEF"})"});

    // Even a report that did not come from the export is checked again.
    const QString report = u("clé ") + bridgeKey + u(" jeton ") + token + u(" groupe ") + groupSecret;
    auto upload = uploadAndWait(report);
    ASSERT_EQ(upload->reference, u("ZV-0123456789ABCDEF"));
    ASSERT_EQ(service->log().size(), 1);
    const QString sent = service->log().first().bodyText();
    for (const QString &secret : {bridgeKey, token, groupSecret})
        EXPECT_FALSE(sent.contains(secret)) << secret.toStdString();
    // The absence of the secrets alone would also hold for an empty report; this shows that the
    // words around them arrive unchanged.
    EXPECT_TRUE(sent.contains(u("clé [secret masqué] jeton [secret masqué] groupe [secret masqué]")));
}

} // namespace
