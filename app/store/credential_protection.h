#pragma once
// Credentials kept in the preference store (bridge application keys, the
// private bridge list, the account token) are stored sealed for the current
// user and opened when read.
//
// Stored form: a short prefix naming the scheme, then base64:
//   "sodium1:" + base64(nonce || crypto_secretbox(value))  — a random 32-byte
//              key kept in the Secret Service (QtKeychain), or, where no
//              Secret Service answers, in an owner-only file next to the
//              preferences;
//   "dpapi1:"  + base64(CryptProtectData(value))            — Windows, current user.
// A value without a known prefix is a plain value from an older version: it
// is still read, and is sealed at its next write.
//
// Sealing and opening are synchronous once the key is known; the key is
// fetched asynchronously once (`zelvaneEnsureCredentialProtection`, awaited
// by the start-up sequence and by every credential writer).
#include <QByteArray>
#include <QCoro/QCoroTask>
#include <QString>
#include <memory>
#include <optional>

// Seals and opens values for the current user.
class CredentialSealer {
public:
    virtual ~CredentialSealer() = default;
    // The prefix of the stored form, without the colon ("sodium1", "dpapi1").
    virtual QString scheme() const = 0;
    virtual std::optional<QByteArray> seal(const QByteArray &plain) const = 0;
    virtual std::optional<QByteArray> open(const QByteArray &sealed) const = 0;
};

// Where the 32-byte sealing key comes from. `obtainKeys` returns the key to
// seal with first, then older keys that may still open stored values;
// nothing when no key can be had.
class CredentialKeyProvider {
public:
    virtual ~CredentialKeyProvider() = default;
    virtual QCoro::Task<std::optional<QList<QByteArray>>> obtainKeys() = 0;
    // True when the last `obtainKeys` gave nothing only because the key that
    // opens the stored values is out of reach for now (a keychain that does
    // not answer): the lookup is tried again later, and no other key is made
    // meanwhile.
    virtual bool keysHeldBack() const { return false; }
};

// A key that lives only in memory (tests).
class MemoryCredentialKeyProvider : public CredentialKeyProvider {
public:
    // A fresh random key when none is given.
    explicit MemoryCredentialKeyProvider(QByteArray key = QByteArray());
    QCoro::Task<std::optional<QList<QByteArray>>> obtainKeys() override;
    const QByteArray &key() const { return m_key; }

private:
    QByteArray m_key;
};

constexpr int kCredentialKeyBytes = 32;

// libsodium's crypto_secretbox with the given keys (the first seals).
std::unique_ptr<CredentialSealer> zelvaneMakeSodiumSealer(const QList<QByteArray> &keys);
#ifdef Q_OS_WIN
std::unique_ptr<CredentialSealer> zelvaneMakeDpapiSealer();
#endif

// True when every sealed value in the preference store opens with one of
// `keys` (also when none is stored). A key that fails this test must never
// replace the key those values were sealed with.
bool zelvaneKeysOpenStoredCredentials(const QList<QByteArray> &keys);

// Replaces the key provider (before the first use; resets a sealer already made).
void zelvaneInstallCredentialKeyProvider(std::unique_ptr<CredentialKeyProvider> provider);

// After a lookup the provider held back, the next one waits this long on the
// program clock, twice as long each time up to the maximum.
constexpr int kCredentialKeyRetryMs = 30000;
constexpr int kCredentialKeyRetryMaxMs = 600000;

// Makes the sealer ready (once; concurrent callers share the work). False
// when no key could be had: credentials then cannot be written. While the
// provider holds its keys back, false at once until the next lookup (on the
// program clock) finds them; from then on the stored values open without a
// restart.
QCoro::Task<bool> zelvaneEnsureCredentialProtection();
bool zelvaneCredentialProtectionReady();

bool zelvaneIsSealedCredential(const QString &stored);
// The stored form of `plain`; nothing when protection is not ready or
// sealing failed. The empty text stays empty.
std::optional<QString> zelvaneProtectCredential(const QString &plain);
// The plain value of a stored text: a plain value as it is, a sealed one
// opened; nothing when a sealed value cannot be opened (wrong key, tampered,
// protection not ready).
std::optional<QString> zelvaneUnprotectCredential(const QString &stored);

// The preference keys that hold credentials.
bool zelvaneIsCredentialPreferenceKey(const QString &key);
// Reads a credential preference, opened; nothing when absent or unreadable.
std::optional<QString> zelvaneReadCredential(const QString &key);
// Sets a credential preference, sealed, in the store's memory (the caller
// flushes). False, and nothing written, when it cannot be sealed, or when
// the stored value is sealed and cannot be opened: a value that could not be
// read is kept as it is, never replaced.
bool zelvaneSetCredential(const QString &key, const QString &plain);
