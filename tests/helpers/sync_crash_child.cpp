// A device's core for the tests that kill it: it changes one synced key and
// then waits to be killed (it never ends by itself).
//
//   zelvane_sync_crash_child STORE CA_PEM KEY VALUE [push]
//
// STORE is the device's preference file, already signed in to the service
// (the token sealed with the test key of 32 'k'); CA_PEM trusts the fake
// service's certificate. Prints "saved" once the change is on disk. With
// "push" it then moves its clock past the push's delay, so that the push
// starts (the test holds or watches it at the fake service).
#include "base/program.h"
#include "net/service_client.h"
#include "store/credential_protection.h"
#include "store/preferences.h"
#include "support/manual_clock.h"
#include "support/zelvane_test.h"
#include "wiring/feature_wiring.h"

#include <QCoreApplication>
#include <QSslCertificate>
#include <cstdio>

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    if (args.size() < 5) {
        std::fprintf(stderr, "usage: zelvane_sync_crash_child STORE CA_PEM KEY VALUE [push]\n");
        return 2;
    }
    const bool push = args.size() > 5 && args[5] == QStringLiteral("push");
    Program::setWiring(&zelvaneWireFeatures);
    zelvaneOpenTestDevice(args[1]);
    zelvaneSetServiceTrustedRoots(QSslCertificate::fromPath(args[2]));
    // Time moves only when this program says so: no push starts on its own.
    ManualClock &clock = installManualClock();
    if (!runTask(zelvaneEnsureCredentialProtection())) {
        std::fprintf(stderr, "the sealed token cannot be read\n");
        return 3;
    }
    QObject::connect(&zelvanePrefs(), &PreferenceStore::saved, &app, [&clock, push] {
        static bool once = false;
        if (once)
            return;
        once = true;
        std::printf("saved\n");
        std::fflush(stdout);
        if (push)
            clock.advance(2000);
    });
    hueSetString(args[3], args[4]);
    return app.exec();
}
