/*
 * Drives the openssl command line to create keys and certificates in a temporary directory and
 * loads the PEM results into Qt types. The first use of the singleton creates the CA, which later
 * signs each leaf from issue(); selfSigned() bypasses it. Failures surface as exceptions carrying
 * the path or openssl's own output.
 */
#include "fakes/test_pki.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <stdexcept>

namespace {
QByteArray readAll(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        throw std::runtime_error("test PKI: cannot read " + path.toStdString());
    return file.readAll();
}

// Comparing the written size with the data size turns a short write into an error as well.
void writeAll(const QString &path, const QByteArray &data)
{
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(data) != data.size())
        throw std::runtime_error("test PKI: cannot write " + path.toStdString());
}

// Leaves the chain empty; issue() fills it in for signed leaves.
TestIdentity load(const QString &certPath, const QString &keyPath)
{
    TestIdentity id;
    const auto certs = QSslCertificate::fromData(readAll(certPath), QSsl::Pem);
    if (certs.isEmpty())
        throw std::runtime_error("test PKI: no certificate in " + certPath.toStdString());
    id.certificate = certs.first();
    id.key = QSslKey(readAll(keyPath), QSsl::Ec, QSsl::Pem);
    if (id.key.isNull())
        throw std::runtime_error("test PKI: unreadable key " + keyPath.toStdString());
    return id;
}

// The directory and the keys in it are removed at process exit. It is first built inside the
// TestPki constructor, so it is destroyed after the singleton that uses it.
QTemporaryDir &pkiDir()
{
    static QTemporaryDir dir;
    return dir;
}
} // namespace

TestPki &TestPki::instance()
{
    // If the constructor throws, the static stays uninitialised and the next call tries again.
    static TestPki pki;
    return pki;
}

TestPki::TestPki()
{
    if (!pkiDir().isValid())
        throw std::runtime_error("test PKI: no temporary directory");
    m_dir = pkiDir().path();
    // CA:TRUE and keyCertSign are what allow this certificate to sign the leaves. With -nodes the
    // key is stored unencrypted, so openssl does not prompt for a passphrase.
    run({QStringLiteral("req"), QStringLiteral("-x509"), QStringLiteral("-newkey"), QStringLiteral("ec"),
         QStringLiteral("-pkeyopt"), QStringLiteral("ec_paramgen_curve:prime256v1"), QStringLiteral("-nodes"),
         QStringLiteral("-keyout"), m_dir + QStringLiteral("/ca.key"), QStringLiteral("-out"),
         m_dir + QStringLiteral("/ca.pem"), QStringLiteral("-days"), QStringLiteral("3650"), QStringLiteral("-subj"),
         QStringLiteral("/CN=Zelvane Test CA"), QStringLiteral("-addext"),
         QStringLiteral("basicConstraints=critical,CA:TRUE"), QStringLiteral("-addext"),
         QStringLiteral("keyUsage=critical,keyCertSign,cRLSign")});
    m_ca = QSslCertificate::fromData(readAll(m_dir + QStringLiteral("/ca.pem")), QSsl::Pem).value(0);
}

QString TestPki::run(const QStringList &args)
{
    QProcess process;
    // Merging stderr into the output puts openssl's diagnostics into the exception text below.
    process.setProcessChannelMode(QProcess::MergedChannels);
    process.start(QStringLiteral("openssl"), args);
    // A missing openssl program also ends here, because waitForFinished() returns false when the
    // process never started.
    if (!process.waitForFinished(30000) || process.exitStatus() != QProcess::NormalExit || process.exitCode() != 0)
        throw std::runtime_error("test PKI: openssl failed: " + process.readAll().toStdString());
    return QString::fromUtf8(process.readAll());
}

TestIdentity TestPki::issue(const QString &commonName, const QStringList &ipSans, const QStringList &dnsSans)
{
    // issue() and selfSigned() share the counter, so no two certificates use the same files. The
    // first leaf is "leaf1" with serial number 1001.
    const QString base = m_dir + QStringLiteral("/leaf") + QString::number(++m_serial);
    QStringList sans;
    for (const QString &ip : ipSans)
        sans << QStringLiteral("IP:") + ip;
    for (const QString &dns : dnsSans)
        sans << QStringLiteral("DNS:") + dns;
    QByteArray ext = "basicConstraints=CA:FALSE\nkeyUsage=critical,digitalSignature,keyEncipherment\n"
                     "extendedKeyUsage=serverAuth\n";
    // With no names given the line is left out, as an empty subjectAltName is not valid.
    if (!sans.isEmpty())
        ext += "subjectAltName=" + sans.join(QLatin1Char(',')).toUtf8() + "\n";
    writeAll(base + QStringLiteral(".ext"), ext);
    run({QStringLiteral("req"), QStringLiteral("-new"), QStringLiteral("-newkey"), QStringLiteral("ec"),
         QStringLiteral("-pkeyopt"), QStringLiteral("ec_paramgen_curve:prime256v1"), QStringLiteral("-nodes"),
         QStringLiteral("-keyout"), base + QStringLiteral(".key"), QStringLiteral("-out"), base + QStringLiteral(".csr"),
         QStringLiteral("-subj"), QStringLiteral("/CN=") + commonName});
    // The extensions are supplied at signing through the file, so the request itself carries only
    // the subject and the key.
    run({QStringLiteral("x509"), QStringLiteral("-req"), QStringLiteral("-in"), base + QStringLiteral(".csr"),
         QStringLiteral("-CA"), m_dir + QStringLiteral("/ca.pem"), QStringLiteral("-CAkey"), m_dir + QStringLiteral("/ca.key"),
         QStringLiteral("-set_serial"), QString::number(1000 + m_serial), QStringLiteral("-days"), QStringLiteral("825"),
         QStringLiteral("-extfile"), base + QStringLiteral(".ext"), QStringLiteral("-out"), base + QStringLiteral(".pem")});
    TestIdentity id = load(base + QStringLiteral(".pem"), base + QStringLiteral(".key"));
    id.chain = {id.certificate, m_ca};
    return id;
}

// The certificate is signed with its own key, so trusting ca() does not make it verify.
TestIdentity TestPki::selfSigned(const QString &commonName)
{
    const QString base = m_dir + QStringLiteral("/self") + QString::number(++m_serial);
    run({QStringLiteral("req"), QStringLiteral("-x509"), QStringLiteral("-newkey"), QStringLiteral("ec"),
         QStringLiteral("-pkeyopt"), QStringLiteral("ec_paramgen_curve:prime256v1"), QStringLiteral("-nodes"),
         QStringLiteral("-keyout"), base + QStringLiteral(".key"), QStringLiteral("-out"), base + QStringLiteral(".pem"),
         QStringLiteral("-days"), QStringLiteral("825"), QStringLiteral("-subj"), QStringLiteral("/CN=") + commonName});
    return load(base + QStringLiteral(".pem"), base + QStringLiteral(".key"));
}
