#pragma once
// The sealing key of the credentials on systems with a Secret Service: kept
// in the user's keychain through QtKeychain; where no keychain answers (a
// headless machine), kept in an owner-only file next to the preferences, and
// the journal says so once per run.
#include "store/credential_protection.h"

#include <QString>

// One binary secret in the system keychain.
class KeychainAccess {
public:
    enum class Status { Found, NotFound, Unavailable };
    struct ReadResult {
        Status status = Status::Unavailable;
        QByteArray data;
    };
    virtual ~KeychainAccess() = default;
    virtual QCoro::Task<ReadResult> read() = 0;
    virtual QCoro::Task<bool> write(QByteArray data) = 0;
};

inline const QString kCredentialKeychainService = QStringLiteral("Zelvane");
inline const QString kCredentialKeychainEntry = QStringLiteral("preference-sealing-key");
// A keychain that does not answer within this time counts as absent.
constexpr int kKeychainTimeoutMs = 5000;

// The entry (service, key) through QtKeychain.
std::unique_ptr<KeychainAccess> zelvaneQtKeychainAccess(const QString &service = kCredentialKeychainService,
                                                        const QString &entry = kCredentialKeychainEntry,
                                                        int timeoutMs = kKeychainTimeoutMs);

class SecretServiceKeyProvider : public CredentialKeyProvider {
public:
    SecretServiceKeyProvider(std::unique_ptr<KeychainAccess> keychain, QString fallbackFile);
    QCoro::Task<std::optional<QList<QByteArray>>> obtainKeys() override;

    // Where the key went: "keychain" or "file" (empty before obtainKeys).
    const QString &location() const { return m_location; }

private:
    std::optional<QByteArray> readFileKey();
    bool writeFileKey(const QByteArray &key);
    QCoro::Task<std::optional<QList<QByteArray>>> fromFile();

    std::unique_ptr<KeychainAccess> m_keychain;
    QString m_file;
    QString m_location;
};

// The fallback file beside the preference store ("credential-key").
QString zelvaneCredentialKeyFilePath();
