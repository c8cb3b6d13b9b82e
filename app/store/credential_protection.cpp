/*
 * Turns credentials into prefixed sealed text and back, using one sealer held in the program's
 * state. zelvaneEnsureCredentialProtection starts a single prepare() and lets concurrent callers
 * wait on its shared result. prepare() asks the provider for keys and makes the sealer, or
 * schedules another lookup when the keys are held back. Reads and writes then use the sealer
 * synchronously; until it exists, sealed values do not open and only the empty text can be stored.
 * A provider can be replaced during a wait, so the state is fetched again afterwards.
 */
#include "store/preference_keys.h"
#include "store/credential_protection.h"

#include "base/problem_log.h"
#include "base/program.h"
#include "base/async.h"
#include "store/secret_service_key.h"
#include "base/shared_result.h"
#include "store/preferences.h"
#include "base/clock.h"

#include <sodium.h>

#ifdef Q_OS_WIN
#include <windows.h>
#include <dpapi.h>
#endif

namespace {

class SodiumSealer : public CredentialSealer {
public:
    explicit SodiumSealer(QList<QByteArray> keys) : m_keys(std::move(keys)) {}
    ~SodiumSealer() override
    {
        for (QByteArray &key : m_keys)
            sodium_memzero(key.data(), size_t(key.size()));
    }

    QString scheme() const override { return QStringLiteral("sodium1"); }

    std::optional<QByteArray> seal(const QByteArray &plain) const override
    {
        // Only the first key seals, while open() tries them all, so a value under an older key
        // moves to the first at its next write. The size is checked because crypto_secretbox takes
        // a bare pointer and reads a fixed length.
        if (m_keys.isEmpty() || m_keys.first().size() != crypto_secretbox_KEYBYTES)
            return std::nullopt;
        // Layout: 24 bytes of nonce, then 16 of authentication tag and the encrypted text. A
        // 10-byte value takes 50 bytes.
        QByteArray out(int(crypto_secretbox_NONCEBYTES + crypto_secretbox_MACBYTES) + plain.size(), Qt::Uninitialized);
        auto *nonce = reinterpret_cast<unsigned char *>(out.data());
        // Each value needs its own nonce, as reuse under one key breaks the encryption. It is not
        // secret and is stored in front, where open() finds it.
        randombytes_buf(nonce, crypto_secretbox_NONCEBYTES);
        if (crypto_secretbox_easy(nonce + crypto_secretbox_NONCEBYTES,
                                  reinterpret_cast<const unsigned char *>(plain.constData()),
                                  static_cast<unsigned long long>(plain.size()), nonce,
                                  reinterpret_cast<const unsigned char *>(m_keys.first().constData()))
            != 0)
            return std::nullopt;
        return out;
    }

    std::optional<QByteArray> open(const QByteArray &sealed) const override
    {
        const int overhead = int(crypto_secretbox_NONCEBYTES + crypto_secretbox_MACBYTES);
        // Anything shorter cannot hold nonce and tag, and would give a negative size below.
        // Exactly 40 bytes can open as an empty value.
        if (sealed.size() < overhead)
            return std::nullopt;
        const auto *nonce = reinterpret_cast<const unsigned char *>(sealed.constData());
        QByteArray plain(sealed.size() - overhead, Qt::Uninitialized);
        // The tag makes a wrong key fail instead of yielding garbage, so the keys can be tried in
        // turn.
        for (const QByteArray &key : m_keys) {
            if (key.size() != crypto_secretbox_KEYBYTES)
                continue;
            if (crypto_secretbox_open_easy(reinterpret_cast<unsigned char *>(plain.data()),
                                           nonce + crypto_secretbox_NONCEBYTES,
                                           static_cast<unsigned long long>(sealed.size() - crypto_secretbox_NONCEBYTES),
                                           nonce, reinterpret_cast<const unsigned char *>(key.constData()))
                == 0)
                return plain;
        }
        return std::nullopt;
    }

private:
    QList<QByteArray> m_keys;
};

#ifdef Q_OS_WIN
class DpapiSealer : public CredentialSealer {
public:
    QString scheme() const override { return QStringLiteral("dpapi1"); }

    std::optional<QByteArray> seal(const QByteArray &plain) const override
    {
        DATA_BLOB in{DWORD(plain.size()), reinterpret_cast<BYTE *>(const_cast<char *>(plain.constData()))};
        DATA_BLOB out{};
        // With the UI forbidden, the call fails instead of prompting. On success Windows allocates
        // the output, which is copied and then released with LocalFree.
        if (!CryptProtectData(&in, L"Zelvane", nullptr, nullptr, nullptr, CRYPTPROTECT_UI_FORBIDDEN, &out))
            return std::nullopt;
        QByteArray sealed(reinterpret_cast<const char *>(out.pbData), int(out.cbData));
        LocalFree(out.pbData);
        return sealed;
    }

    std::optional<QByteArray> open(const QByteArray &sealed) const override
    {
        DATA_BLOB in{DWORD(sealed.size()), reinterpret_cast<BYTE *>(const_cast<char *>(sealed.constData()))};
        DATA_BLOB out{};
        if (!CryptUnprotectData(&in, nullptr, nullptr, nullptr, nullptr, CRYPTPROTECT_UI_FORBIDDEN, &out))
            return std::nullopt;
        QByteArray plain(reinterpret_cast<const char *>(out.pbData), int(out.cbData));
        // This buffer holds the opened value, so it is wiped before it is released.
        SecureZeroMemory(out.pbData, out.cbData);
        LocalFree(out.pbData);
        return plain;
    }
};
#endif

struct CredentialProtectionState {
    std::unique_ptr<CredentialKeyProvider> provider;
    std::unique_ptr<CredentialSealer> sealer;
    // Set while a lookup runs. prepare() compares it with its own result to learn whether it is
    // still the current one.
    std::optional<SharedResult<bool>> pending;
    // The three report flags limit each message to once; installing another provider does not
    // clear them.
    bool unavailableReported = false;
    bool unreadableReported = false;
    bool heldBackReported = false;
    // The provider held its keys back: a new lookup waits on the clock.
    bool retryDue = false;
    int retryDelayMs = kCredentialKeyRetryMs;
    // Changes with each installed provider: a retry of the one before stops.
    int providerGeneration = 0;
    // A sleeping retry holds this weakly, and so can tell that the state is gone.
    std::shared_ptr<int> alive = std::make_shared<int>(0);
};

CredentialProtectionState &state() { return program().get<CredentialProtectionState>(); }

QCoro::Task<> retryKeyLookup(std::weak_ptr<int> alive, int generation, int delayMs)
{
    co_await zelvaneClock().sleepFor(delayMs);
    // The expiry test must come first: the other two read the state, which may no longer exist
    // after the sleep.
    if (alive.expired() || state().providerGeneration != generation || !state().retryDue)
        co_return;
    // Cleared before the call, which would otherwise return false without looking.
    state().retryDue = false;
    co_await zelvaneEnsureCredentialProtection();
}

void scheduleKeyRetry()
{
    auto &s = state();
    if (s.retryDue)
        return;
    s.retryDue = true;
    // The current delay is taken before doubling, so successive waits are 30, 60, 120, 240, 480
    // and then 600 seconds.
    const int delay = s.retryDelayMs;
    s.retryDelayMs = std::min(s.retryDelayMs * 2, kCredentialKeyRetryMaxMs);
    zelvaneSpawn(retryKeyLookup(s.alive, s.providerGeneration, delay), "credential key lookup");
}

QCoro::Task<> prepare(SharedResult<bool> done)
{
#ifdef Q_OS_WIN
    // DPAPI needs no key from a provider, so without an installed one the sealer is ready at once.
    if (!state().provider) {
        state().sealer = zelvaneMakeDpapiSealer();
        state().pending.reset();
        done.complete(true);
        co_return;
    }
#endif
    if (!state().provider) {
        state().provider = std::make_unique<SecretServiceKeyProvider>(zelvaneQtKeychainAccess(),
                                                                      zelvaneCredentialKeyFilePath());
    }
    std::optional<QList<QByteArray>> keys;
    try {
        // sodium_init gives 0 the first time, 1 when already done and -1 on failure. A failure or
        // an exception counts as no keys, so the code below still runs and completes the result.
        if (sodium_init() >= 0)
            keys = co_await state().provider->obtainKeys();
    } catch (...) {
        keys.reset();
    }
    auto &after = state();
    // False when a new provider was installed during the wait. These keys then belong to the old
    // one and must not become the sealer.
    const bool current = after.pending && after.pending->sameAs(done);
    if (current) {
        if (keys && !keys->isEmpty()) {
            after.sealer = zelvaneMakeSodiumSealer(*keys);
            after.retryDelayMs = kCredentialKeyRetryMs;
        } else if (after.provider->keysHeldBack()) {
            if (!after.heldBackReported) {
                after.heldBackReported = true;
                zelvaneReportWarning(QStringLiteral("Clés Hue enregistrées indisponibles tant que le trousseau système ne "
                                                    "répond pas : elles sont conservées telles quelles, nouvel essai "
                                                    "automatique."));
            }
            scheduleKeyRetry();
        } else if (!after.unavailableReported) {
            after.unavailableReported = true;
            zelvaneReportError(QStringLiteral("Protection des identifiants indisponible : aucune clé n’a pu être obtenue, "
                                              "les clés Hue ne peuvent pas être enregistrées."));
        }
        // Cleared before completing, so a caller coming after a plain failure starts a fresh
        // lookup instead of joining this one.
        after.pending.reset();
    }
    // Completed even when outdated, since its waiters would otherwise never resume.
    done.complete(current && state().sealer != nullptr);
}

const QString kSeparator = QStringLiteral(":");

const QStringList &credentialPreferenceKeys()
{
    // Also the list that zelvaneKeysOpenStoredCredentials checks. A credential key left out could
    // end up sealed with a key that nobody tested against it.
    static const QStringList keys = {
        zelvane_keys::kApplicationKey,
        zelvane_keys::kLegacyApplicationKey,
        zelvane_keys::kPrivateBridgeProfiles,
        zelvane_keys::kSyncToken,
    };
    return keys;
}

} // namespace

MemoryCredentialKeyProvider::MemoryCredentialKeyProvider(QByteArray key) : m_key(std::move(key))
{
    // Only an empty key is replaced by a random one. A key of another wrong length is kept, and
    // obtainKeys() then gives nothing.
    if (m_key.isEmpty()) {
        if (sodium_init() < 0)
            return;
        m_key = QByteArray(kCredentialKeyBytes, Qt::Uninitialized);
        randombytes_buf(m_key.data(), size_t(m_key.size()));
    }
}

QCoro::Task<std::optional<QList<QByteArray>>> MemoryCredentialKeyProvider::obtainKeys()
{
    if (m_key.size() != kCredentialKeyBytes)
        co_return std::nullopt;
    co_return QList<QByteArray>{m_key};
}

std::unique_ptr<CredentialSealer> zelvaneMakeSodiumSealer(const QList<QByteArray> &keys)
{
    return std::make_unique<SodiumSealer>(keys);
}

#ifdef Q_OS_WIN
std::unique_ptr<CredentialSealer> zelvaneMakeDpapiSealer() { return std::make_unique<DpapiSealer>(); }
#endif

bool zelvaneKeysOpenStoredCredentials(const QList<QByteArray> &keys)
{
    if (!zelvanePrefsOpen())
        return true;
    const SodiumSealer trial(keys);
    const QString prefix = trial.scheme() + kSeparator;
    for (const QString &key : credentialPreferenceKeys()) {
        const auto stored = zelvanePrefs().getString(key);
        // Plain values and those sealed by DPAPI say nothing about these keys and are skipped.
        if (!stored || !stored->startsWith(prefix))
            continue;
        // Decoding is strict, so damaged base64 fails the test just as a wrong key does.
        const auto decoded = QByteArray::fromBase64Encoding(stored->mid(prefix.size()).toLatin1(),
                                                            QByteArray::AbortOnBase64DecodingErrors);
        std::optional<QByteArray> plain;
        if (decoded)
            plain = trial.open(*decoded);
        if (!plain)
            return false;
        sodium_memzero(plain->data(), size_t(plain->size()));
    }
    return true;
}

void zelvaneInstallCredentialKeyProvider(std::unique_ptr<CredentialKeyProvider> provider)
{
    auto &s = state();
    s.provider = std::move(provider);
    // Dropping the sealer and the pending result, together with the new generation, leaves a
    // running lookup or sleeping retry of the previous provider without effect.
    s.sealer.reset();
    s.pending.reset();
    s.retryDue = false;
    s.retryDelayMs = kCredentialKeyRetryMs;
    ++s.providerGeneration;
}

QCoro::Task<bool> zelvaneEnsureCredentialProtection()
{
    if (state().sealer)
        co_return true;
    if (state().retryDue && !state().pending)
        co_return false; // the keys were held back: the next lookup is on the clock
    // A copy of the shared handle, because prepare() clears the one in the state before the
    // waiters go on.
    std::optional<SharedResult<bool>> done = state().pending;
    if (!done) {
        // prepare() may finish before it returns (a key kept in memory).
        done = SharedResult<bool>();
        state().pending = done;
        zelvaneSpawn(prepare(*done), "credential protection");
    }
    co_await *done;
    // Answers from the state as it is now, not from the awaited result, as the provider may have
    // changed meanwhile.
    co_return state().sealer != nullptr;
}

bool zelvaneCredentialProtectionReady() { return state().sealer != nullptr; }

bool zelvaneIsSealedCredential(const QString &stored)
{
    // These prefixes must match the sealers' scheme() names. A scheme missing here would have its
    // sealed text returned as a plain value.
    return stored.startsWith(QStringLiteral("sodium1:")) || stored.startsWith(QStringLiteral("dpapi1:"));
}

std::optional<QString> zelvaneProtectCredential(const QString &plain)
{
    // Comes before the sealer test, so an empty value can be stored without protection.
    if (plain.isEmpty())
        return QString();
    const auto &sealer = state().sealer;
    if (!sealer)
        return std::nullopt;
    QByteArray bytes = plain.toUtf8();
    auto sealed = sealer->seal(bytes);
    // Wipes the temporary UTF-8 copy, whether or not sealing worked.
    sodium_memzero(bytes.data(), size_t(bytes.size()));
    if (!sealed)
        return std::nullopt;
    return sealer->scheme() + kSeparator + QString::fromLatin1(sealed->toBase64());
}

std::optional<QString> zelvaneUnprotectCredential(const QString &stored)
{
    if (!zelvaneIsSealedCredential(stored))
        return stored;
    auto &s = state();
    // Starts nothing while a lookup runs or a retry is waiting. With a slower provider this read
    // gives nothing, and a later one succeeds once the key has arrived.
    if (!s.sealer && !s.pending && !s.retryDue) {
        // Starts the key lookup; a provider that knows its key at once (an
        // in-memory one) makes the sealer ready before this returns.
        zelvaneSpawn(zelvaneEnsureCredentialProtection(), "credential protection");
    }
    const auto &sealer = state().sealer;
    if (!sealer)
        return std::nullopt;
    const int colon = stored.indexOf(QLatin1Char(':'));
    // A value of the other scheme is left alone without a warning; the one below is for values
    // this sealer should recognise but cannot open.
    if (stored.left(colon) != sealer->scheme())
        return std::nullopt;
    const QByteArray encoded = stored.mid(colon + 1).toLatin1();
    const auto decoded = QByteArray::fromBase64Encoding(encoded, QByteArray::AbortOnBase64DecodingErrors);
    std::optional<QByteArray> plain;
    if (decoded)
        plain = sealer->open(*decoded);
    if (!plain) {
        auto &after = state();
        if (!after.unreadableReported) {
            after.unreadableReported = true;
            zelvaneReportWarning(QStringLiteral("Un identifiant protégé ne peut pas être relu (clé différente ou valeur "
                                                "altérée) ; il faudra peut-être associer le Bridge à nouveau."));
        }
        return std::nullopt;
    }
    QString text = QString::fromUtf8(*plain);
    sodium_memzero(plain->data(), size_t(plain->size()));
    return text;
}

bool zelvaneIsCredentialPreferenceKey(const QString &key) { return credentialPreferenceKeys().contains(key); }

std::optional<QString> zelvaneReadCredential(const QString &key)
{
    const auto stored = zelvanePrefs().getString(key);
    if (!stored)
        return std::nullopt;
    return zelvaneUnprotectCredential(*stored);
}

bool zelvaneSetCredential(const QString &key, const QString &plain)
{
    // A write that could not read the stored value must not replace it: it
    // may open again with the key it was sealed with.
    if (const auto current = zelvanePrefs().getString(key);
        current && zelvaneIsSealedCredential(*current) && !zelvaneUnprotectCredential(*current))
        return false;
    const auto sealed = zelvaneProtectCredential(plain);
    if (!sealed)
        return false;
    // An empty text is stored as an empty entry; the key is not removed.
    zelvanePrefs().setString(key, *sealed);
    return true;
}
