#pragma once
// The sealing key of the credentials on systems with a Secret Service: kept
// in the user's keychain through QtKeychain; where no keychain answers (a
// headless machine), kept in an owner-only file next to the preferences, and
// the journal says so once, until the key's place changes.
//
// A new key is never made while the store holds sealed values that it could
// not open: a keychain that is locked or slow to answer would otherwise make
// the saved bridges unreadable, and then overwritten. The provider then holds
// its keys back and the lookup is tried again later.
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
    bool keysHeldBack() const override { return m_heldBack; }

    // Where the key went: "keychain" or "file" (empty before obtainKeys and
    // when the keys were held back).
    const QString &location() const { return m_location; }

private:
    std::optional<QByteArray> readFileKey();
    bool writeFileKey(const QByteArray &key);
    QCoro::Task<std::optional<QList<QByteArray>>> fromFile();
    std::optional<QList<QByteArray>> holdBack();
    void announceFileKey();

    std::unique_ptr<KeychainAccess> m_keychain;
    QString m_file;
    QString m_location;
    bool m_heldBack = false;
};

// What the journal was last told about a key kept in a file: said again only
// when it changes, or after the keychain had the key.
inline const QString kCredentialKeyFileNoticeKey = QStringLiteral("zelvane_credential_key_file_notice_v1");

// The fallback file beside the preference store ("credential-key").
QString zelvaneCredentialKeyFilePath();
