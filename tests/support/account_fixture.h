#pragma once
// A signed-in device and the account's preferences on a fake service, for
// the suites that push or pull the synced preferences.
#include "fakes/fake_service.h"
#include "store/credential_protection.h"
#include "store/preference_keys.h"
#include "support/zelvane_test.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

// The program talks to `service` and holds an account token.
inline void signInTo(const FakeService &service)
{
    service.useAsProgramService();
    ASSERT_TRUE(runTask(zelvaneEnsureCredentialProtection()));
    ASSERT_TRUE(zelvaneSetCredential(zelvane_keys::kSyncToken, QStringLiteral("tok-SENTINEL")));
}

// The account keeps `preferences` ("/api/sync/preferences.php": GET gives
// them, PUT replaces them) and answers the bridge access and the
// acknowledgements with success.
inline void serveAccountPreferences(FakeService &service, nlohmann::ordered_json &preferences)
{
    const QString path = QStringLiteral("/api/sync/preferences.php");
    service.route("GET", path, [&preferences](const FakeRequest &) {
        nlohmann::ordered_json body = {
            {"preferences", preferences}, {"sync_mode", "bidirectional"}, {"restore_revision", ""}};
        return FakeResponse{.status = 200, .body = QByteArray::fromStdString(body.dump())};
    });
    service.route("PUT", path, [&preferences](const FakeRequest &request) {
        preferences = nlohmann::ordered_json::parse(request.body.toStdString())["preferences"];
        return FakeResponse{.status = 200, .body = "{}"};
    });
    service.script("*", QStringLiteral("/api/hue/bridge_access.php"), {.status = 200, .body = R"({"bridges":[]})"});
    service.script("POST", QStringLiteral("/api/sync/device/ack.php"), {.status = 200, .body = "{}"});
}
