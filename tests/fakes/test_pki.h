#pragma once
// Certificates for the fakes, made at test time with the openssl command
// line: one test CA per test process, leaf certificates signed by it, and
// self-signed ones (a bridge that is not from the Hue CA).
#include <QList>
#include <QSslCertificate>
#include <QSslKey>
#include <QString>
#include <QStringList>

struct TestIdentity {
    QSslCertificate certificate;
    QSslKey key;
    QList<QSslCertificate> chain; // leaf first, then the CA (empty for self-signed)
};

class TestPki {
public:
    static TestPki &instance();

    QSslCertificate ca() const { return m_ca; }
    // Signed by the test CA; `ipSans`/`dnsSans` become subject alternative names.
    TestIdentity issue(const QString &commonName, const QStringList &ipSans = {}, const QStringList &dnsSans = {});
    TestIdentity selfSigned(const QString &commonName);

private:
    TestPki();
    QString run(const QStringList &args);
    QString m_dir;
    QSslCertificate m_ca;
    int m_serial = 0;
};
