/*
 * Claims an address in the test range by binding port 443 on it, then serves HTTPS there with a
 * certificate issued for that address. If no address can be claimed, the test process aborts.
 */
#include "fakes/fake_service.h"

#include "net/service_client.h"
#include "store/preferences.h"

FakeService::FakeService()
{
    for (int i = 200; i <= 254 && m_address.isNull(); ++i) {
        const QHostAddress address(QStringLiteral("192.168.77.%1").arg(i));
        // Cheap probe first: only issue a certificate for an address that is free.
        if (!listen(address, 443))
            continue;
        // The plain listener has to release the port before the TLS one can bind it. If that bind
        // fails, m_address stays null and the loop moves on.
        close();
        m_identity = TestPki::instance().issue(QStringLiteral("zelvane-test-service"), {address.toString()});
        if (listenTls(address, 443, m_identity.certificate, m_identity.key, m_identity.chain))
            m_address = address;
    }
    if (m_address.isNull())
        qFatal("fake service: no free address on the test network (is the suite running through scripts/test.sh?)");
}

QString FakeService::baseUrl() const { return QStringLiteral("https://") + m_address.toString(); }

void FakeService::useAsProgramService() const
{
    zelvanePrefs().setString(kZelvaneServiceBaseKey, baseUrl());
    zelvaneSetServiceTrustedRoots({TestPki::instance().ca()});
}
