#pragma once
// The account's preferences on a FakeService: what the account holds, its
// sync mode and restore revision. A PUT with another restore revision than
// the account's is refused with 409, as the service does. The bridge access
// and request acknowledgement endpoints answer empty successes.
#include "fakes/fake_service.h"
#include "link/hue_json.h"

#include <QList>
#include <string>

class FakeAccount {
public:
    explicit FakeAccount(FakeService &service);

    static const QString kPreferencesPath; // "/api/sync/preferences.php"

    // The bodies and arrival times of the PUTs received.
    QList<HueJson> puts() const;
    QList<qint64> putTimes() const;

    FakeService &service;
    HueJson preferences = HueJson::object();
    std::string mode = "bidirectional";
    std::string revision;
};

// Points the program at `service` and signs this device in (the program's
// preference store must be open). False when the token could not be kept.
bool fakeAccountSignIn(const FakeService &service);
