#pragma once
// The maker's service on the private test network: HTTPS only, at the first
// free address from 192.168.77.200 up, certificate from the test CA with the
// address as subject alternative name. Construct it, then point the program
// at it with `useAsProgramService()` (sets the service base address and
// trusts the test CA in the program's strict service client).
//
// Endpoints are scripted with FakeHttpServer's script/route calls, e.g.
//   service.route("POST", "/api/hue/remote.php", [&](const FakeRequest &r) { ... });
#include "fakes/fake_http_server.h"
#include "fakes/test_pki.h"

class FakeService : public FakeHttpServer {
    Q_OBJECT
public:
    FakeService();
    QHostAddress address() const { return m_address; }
    // "https://192.168.77.2xx"
    QString baseUrl() const;
    // Needs the program's preference store to be open.
    void useAsProgramService() const;

private:
    QHostAddress m_address;
    TestIdentity m_identity;
};
