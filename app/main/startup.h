#pragma once
// The program's start-up sequence: prepares the program-wide services in a
// fixed order, shows the app and starts the account's sync-request polling.
#include <QCoro/QCoroTask>
#include <QString>
#include <functional>

struct StartupOptions {
    // Where the preference store lives; empty for the user's default place.
    // A store that is already open (tests) is kept.
    QString preferencePath;
    // Awaited once the services are ready, right before showApp: what the
    // app needs before its first widget (its fonts). May be empty.
    std::function<QCoro::Task<>()> prepareApp;
    // Shows the app root; called once, after the services are ready.
    std::function<void()> showApp;
};

QCoro::Task<> zelvaneMain(StartupOptions options);

// What the LAN sharing service starts with, read from the store.
struct LocalSyncStartParameters {
    bool enabled = false; // stored mode "local" and stored sharing flag true
    QString deviceName;   // stored device name, "Appareil Zelvane" when none
    QString groupKey;     // stored bridge id, else bridge address, else "zelvane-local"
};
LocalSyncStartParameters zelvaneLocalSyncStartParameters();
