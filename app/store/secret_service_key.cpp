/*
 * Finds or creates the key that protects the stored credentials, preferring the system keychain
 * and using an owner-only file when the keychain cannot serve. Keychain jobs are asynchronous and
 * bounded by a deadline, and their failures are reduced to a few states that decide the path
 * taken. Before a file key or a new key is adopted, it is checked against the credentials already
 * stored; if they would not open, no key is given out and the provider records that it held back.
 * A file key moves into the keychain once the keychain accepts it.
 */
#include "store/secret_service_key.h"

#include "base/problem_log.h"
#include "base/program.h"
#include "store/preferences.h"
#include "base/clock.h"
#include "base/shared_result.h"

#include <QFile>
#include <QFileInfo>
#include <QDir>
#include <QSaveFile>
#include <memory>
#include <qt6keychain/keychain.h>
#include <sodium.h>

namespace {

struct KeyFileNotice {
    bool reported = false;
};

constexpr auto kOwnerOnly = QFileDevice::ReadOwner | QFileDevice::WriteOwner;

// True when `job` finishes within `timeoutMs` on the program's clock.
QCoro::Task<bool> finishedWithin(QKeychain::Job *job, int timeoutMs)
{
    // Both callbacks hold copies that share one result, so a job that finishes after the deadline
    // still has something valid to complete.
    SharedResult<bool> finished;
    QObject::connect(job, &QKeychain::Job::finished, job, [finished] { finished.complete(true); });
    const std::unique_ptr<ClockTimer> deadline =
        zelvaneClock().startTimer(timeoutMs, [finished] { finished.complete(false); });
    // Started only after the signal and the deadline are connected, so that a quick answer cannot
    // be missed.
    job->start();
    co_return co_await finished;
}

class QtKeychainAccess : public KeychainAccess {
public:
    QtKeychainAccess(QString service, QString entry, int timeoutMs)
        : m_service(std::move(service)), m_entry(std::move(entry)), m_timeoutMs(timeoutMs)
    {
    }

    QCoro::Task<ReadResult> read() override
    {
        // The job deletes itself when it finishes, even after we stopped
        // waiting for it; what it found is copied out as it finishes.
        auto outcome = std::make_shared<ReadResult>();
        auto *job = new QKeychain::ReadPasswordJob(m_service);
        job->setAutoDelete(true);
        // Without this the library may keep the secret in plain settings when no keychain exists;
        // the provider has its own file for that case.
        job->setInsecureFallback(false);
        job->setKey(m_entry);
        // Connected before finishedWithin() adds its own handler. Qt runs handlers in connection
        // order, so the outcome is filled in before the waiting coroutine resumes.
        QObject::connect(job, &QKeychain::Job::finished, job, [outcome](QKeychain::Job *done) {
            switch (done->error()) {
            case QKeychain::NoError:
                outcome->status = Status::Found;
                outcome->data = static_cast<QKeychain::ReadPasswordJob *>(done)->binaryData();
                break;
            case QKeychain::EntryNotFound:
                outcome->status = Status::NotFound;
                break;
            // A locked keychain or a denied request must not look like a missing entry, because a
            // missing entry leads to a key being written.
            default:
                outcome->status = Status::Unavailable;
                break;
            }
        });
        if (!co_await finishedWithin(job, m_timeoutMs))
            co_return ReadResult{}; // no answer in time: unavailable
        co_return *outcome;
    }

    QCoro::Task<bool> write(QByteArray data) override
    {
        // Shared with the handler because the job may finish after this coroutine has returned.
        auto ok = std::make_shared<bool>(false);
        auto *job = new QKeychain::WritePasswordJob(m_service);
        job->setAutoDelete(true);
        job->setInsecureFallback(false);
        job->setKey(m_entry);
        job->setBinaryData(data);
        QObject::connect(job, &QKeychain::Job::finished, job,
                         [ok](QKeychain::Job *done) { *ok = done->error() == QKeychain::NoError; });
        const bool finished = co_await finishedWithin(job, m_timeoutMs);
        // False means that no success was confirmed in time; a job that is merely late still runs
        // to its end.
        co_return finished && *ok;
    }

private:
    QString m_service;
    QString m_entry;
    int m_timeoutMs;
};

// Needs sodium_init() to have succeeded, which obtainKeys() sees to first. The buffer may start
// uninitialized because each byte is overwritten.
QByteArray randomKey()
{
    QByteArray key(kCredentialKeyBytes, Qt::Uninitialized);
    randombytes_buf(key.data(), size_t(key.size()));
    return key;
}

} // namespace

std::unique_ptr<KeychainAccess> zelvaneQtKeychainAccess(const QString &service, const QString &entry, int timeoutMs)
{
    return std::make_unique<QtKeychainAccess>(service, entry, timeoutMs);
}

// The key sits beside the store actually open, so a store opened at another path has its own key
// file there.
QString zelvaneCredentialKeyFilePath()
{
    const QString prefs = zelvanePrefsOpen() ? zelvanePrefs().path() : zelvaneDefaultPreferencePath();
    return QFileInfo(prefs).absolutePath() + QStringLiteral("/credential-key");
}

SecretServiceKeyProvider::SecretServiceKeyProvider(std::unique_ptr<KeychainAccess> keychain, QString fallbackFile)
    : m_keychain(std::move(keychain)), m_file(std::move(fallbackFile))
{
}

// A missing, unreadable or wrongly sized key gives the same nullopt, so callers treat a damaged
// file as no key.
std::optional<QByteArray> SecretServiceKeyProvider::readFileKey()
{
    QFile file(m_file);
    if (!file.exists() || !file.open(QIODevice::ReadOnly))
        return std::nullopt;
    const QByteArray key = QByteArray::fromBase64(file.readAll().trimmed());
    file.close();
    if (key.size() != kCredentialKeyBytes)
        return std::nullopt;
    if ((QFile::permissions(m_file) & ~kOwnerOnly) != 0)
        QFile::setPermissions(m_file, kOwnerOnly);
    return key;
}

bool SecretServiceKeyProvider::writeFileKey(const QByteArray &key)
{
    QDir().mkpath(QFileInfo(m_file).absolutePath());
    QSaveFile file(m_file);
    if (!file.open(QIODevice::WriteOnly))
        return false;
    // Set before the key is written, so that the temporary is not readable by others either.
    file.setPermissions(kOwnerOnly);
    file.write(key.toBase64());
    file.write("\n");
    // commit() also fails after an earlier write error, which is why the two writes are not tested
    // one by one.
    return file.commit() && QFile::setPermissions(m_file, kOwnerOnly);
}

// The common end when stored credentials need a key that is not at hand. Giving out another key
// would let new values be sealed beside ones it cannot open; m_heldBack tells this case from an
// ordinary failure.
std::optional<QList<QByteArray>> SecretServiceKeyProvider::holdBack()
{
    m_heldBack = true;
    m_location.clear();
    return std::nullopt;
}

// Two guards apply: the flag in the program limits the notice to one per run, and the stored text
// silences later runs. obtainKeys() removes that text once the keychain serves, so losing the
// keychain again brings the notice back.
void SecretServiceKeyProvider::announceFileKey()
{
    auto &notice = program().get<KeyFileNotice>();
    if (notice.reported)
        return;
    notice.reported = true;
    const QString text = QStringLiteral("Aucun trousseau système (Secret Service) ne répond : la clé qui protège les "
                                        "identifiants Hue est gardée dans un fichier réservé à cet utilisateur (")
                         + QFileInfo(m_file).fileName() + QStringLiteral(").");
    // Said once, not at every start: again only when something changed.
    if (zelvanePrefsOpen() && zelvanePrefs().getString(kCredentialKeyFileNoticeKey) == text)
        return;
    zelvaneReportWarning(text);
    if (zelvanePrefsOpen())
        zelvanePrefs().setString(kCredentialKeyFileNoticeKey, text);
}

QCoro::Task<std::optional<QList<QByteArray>>> SecretServiceKeyProvider::fromFile()
{
    if (auto key = readFileKey()) {
        if (!zelvaneKeysOpenStoredCredentials({*key}))
            co_return holdBack(); // the stored values need the keychain's key
        m_location = QStringLiteral("file");
        announceFileKey();
        co_return QList<QByteArray>{*key};
    }
    // With no file key, a new one is made only if the stored credentials pass the check with no
    // key at all.
    if (!zelvaneKeysOpenStoredCredentials({}))
        co_return holdBack();
    QByteArray key = randomKey();
    // A key that could not be written is not handed out: values sealed with it could not be opened
    // after a restart.
    if (!writeFileKey(key))
        co_return std::nullopt;
    m_location = QStringLiteral("file");
    announceFileKey();
    co_return QList<QByteArray>{key};
}

QCoro::Task<std::optional<QList<QByteArray>>> SecretServiceKeyProvider::obtainKeys()
{
    // Cleared on each call, so a retry after the keychain returns is judged afresh.
    m_heldBack = false;
    // A negative result means failure; a repeated call returns 1 and passes.
    if (sodium_init() < 0)
        co_return std::nullopt;
    const KeychainAccess::ReadResult stored = co_await m_keychain->read();
    const auto fileKey = readFileKey();
    // The key that goes into the keychain when it has none: the file's, else
    // a new one, and only when it opens every stored value.
    const bool fileKeyMayServe = zelvaneKeysOpenStoredCredentials(fileKey ? QList<QByteArray>{*fileKey} : QList<QByteArray>{});
    switch (stored.status) {
    case KeychainAccess::Status::Found:
        if (stored.data.size() == kCredentialKeyBytes) {
            m_location = QStringLiteral("keychain");
            if (zelvanePrefsOpen())
                zelvanePrefs().remove(kCredentialKeyFileNoticeKey);
            // The keychain's key comes first. With K1 in the keychain and K2 in the file the
            // result is K1, K2; when both are equal it is K1 alone.
            QList<QByteArray> keys{stored.data};
            // Values sealed while the keychain was out of reach still open.
            if (fileKey && *fileKey != stored.data)
                keys.append(*fileKey);
            co_return keys;
        }
        // An entry of the wrong size is about to be overwritten, which is allowed only if nothing
        // stored depends on it.
        if (!fileKeyMayServe)
            co_return holdBack(); // the entry stays as it is
        if (!fileKey)
            zelvaneReportWarning(QStringLiteral("Clé de protection des identifiants illisible dans le trousseau : une nouvelle clé est créée."));
        [[fallthrough]];
    case KeychainAccess::Status::NotFound: {
        if (!fileKeyMayServe)
            co_return holdBack();
        // A key kept in the file while no keychain answered moves into the
        // keychain; otherwise a new key is made.
        const QByteArray key = fileKey.value_or(randomKey());
        if (co_await m_keychain->write(key)) {
            m_location = QStringLiteral("keychain");
            // The file goes only after the keychain has confirmed the write, so a copy of the key
            // exists at each moment.
            if (fileKey)
                QFile::remove(m_file);
            if (zelvanePrefsOpen())
                zelvanePrefs().remove(kCredentialKeyFileNoticeKey);
            co_return QList<QByteArray>{key};
        }
        // The keychain refused or did not answer in time. An existing file key is still there and
        // is used; otherwise fromFile() makes a new one.
        co_return co_await fromFile();
    }
    // Not handled like NotFound: the keychain may hold a key that cannot be read now, so nothing
    // is written to it.
    case KeychainAccess::Status::Unavailable:
        break;
    }
    co_return co_await fromFile();
}
