/*
 * Plays the account server for tests by registering its replies with a FakeService. Preferences
 * are held in memory: a PUT replaces them and a later GET returns them together with the mode and
 * the revision. The bridge list and the device acknowledgement get fixed replies.
 */
#include "fakes/fake_account.h"

#include "store/credential_protection.h"
#include "store/preference_keys.h"
#include "support/zelvane_test.h"

const QString FakeAccount::kPreferencesPath = QStringLiteral("/api/sync/preferences.php");

// The handlers capture this and read the fields at each request, so a test may change them midway,
// but the object must stay at its address while the service can still call it.
FakeAccount::FakeAccount(FakeService &service) : service(service)
{
    service.route("GET", kPreferencesPath, [this](const FakeRequest &) {
        HueJson body = HueJson::object();
        body["preferences"] = preferences;
        body["sync_mode"] = mode;
        body["restore_revision"] = revision;
        return FakeResponse{.status = 200, .body = QByteArray::fromStdString(body.dump())};
    });
    service.route("PUT", kPreferencesPath, [this](const FakeRequest &request) {
        const HueJson body = HueJson::parse(request.body.toStdString());
        // An empty revision switches the check off. Otherwise a PUT whose revision differs, or is
        // absent and so read as "", gets 409 and leaves the preferences unchanged.
        if (!revision.empty() && body.value("restore_revision", "") != revision)
            return FakeResponse{.status = 409, .body = "{}"};
        preferences = body["preferences"];
        return FakeResponse{.status = 200, .body = "{}"};
    });
    service.script("*", QStringLiteral("/api/hue/bridge_access.php"), {.status = 200, .body = R"({"bridges":[]})"});
    service.script("POST", QStringLiteral("/api/sync/device/ack.php"), {.status = 200, .body = "{}"});
}

QList<HueJson> FakeAccount::puts() const
{
    QList<HueJson> bodies;
    for (const FakeRequest &request : service.requests("PUT", kPreferencesPath))
        bodies << HueJson::parse(request.body.toStdString());
    return bodies;
}

QList<qint64> FakeAccount::putTimes() const
{
    QList<qint64> times;
    for (const FakeRequest &request : service.requests("PUT", kPreferencesPath))
        times << request.monotonicMs;
    return times;
}

bool fakeAccountSignIn(const FakeService &service)
{
    service.useAsProgramService();
    // The token is stored only once credential protection has succeeded; if either step fails, the
    // result is false.
    return runTask(zelvaneEnsureCredentialProtection())
        && zelvaneSetCredential(zelvane_keys::kSyncToken, QStringLiteral("tok-SENTINEL"));
}
