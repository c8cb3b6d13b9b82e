/*
 * Collects secrets from registered sources and from live ZelvaneHeldSecret objects, and masks a
 * given list of them in a text. Both kinds sit in one state object of program().
 */
#include "base/held_secrets.h"

#include "base/program.h"

#include <QMap>
#include <algorithm>

namespace {
struct HeldSecretsState {
    QList<ZelvaneSecretSource> sources;
    QMap<uint64_t, QString> held;
    uint64_t nextId = 1;
};

HeldSecretsState &heldSecretsState() { return program().get<HeldSecretsState>(); }

const QString kSecretMask = QStringLiteral("[secret masqué]");
} // namespace

void zelvaneAddSecretSource(ZelvaneSecretSource source)
{
    // An empty function is dropped here because calling it later would throw.
    if (source)
        heldSecretsState().sources.append(std::move(source));
}

QStringList zelvaneHeldSecrets()
{
    const HeldSecretsState &state = heldSecretsState();
    QStringList all;
    for (const ZelvaneSecretSource &source : state.sources)
        all += source();
    all += state.held.values();
    QStringList kept;
    for (const QString &secret : std::as_const(all))
        if (secret.size() >= kZelvaneHeldSecretMinLength && !kept.contains(secret))
            kept.append(secret);
    // If "abcdefgh" were masked before "abcdefghij", the "ij" would stay readable.
    std::stable_sort(kept.begin(), kept.end(), [](const QString &a, const QString &b) { return a.size() > b.size(); });
    return kept;
}

QString zelvaneMaskSecrets(const QString &text, const QStringList &secrets)
{
    QString out = text;
    // An empty search text would match between all characters.
    for (const QString &secret : secrets)
        if (!secret.isEmpty())
            out.replace(secret, kSecretMask, Qt::CaseSensitive);
    return out;
}

// Each holder has its own id, so when two hold the same value, the end of one leaves the other's
// entry in place.
ZelvaneHeldSecret::ZelvaneHeldSecret(QString value) : m_id(heldSecretsState().nextId++)
{
    heldSecretsState().held.insert(m_id, std::move(value));
}

ZelvaneHeldSecret::~ZelvaneHeldSecret()
{
    // A fresh program (tests) knows nothing of this id: nothing to remove.
    heldSecretsState().held.remove(m_id);
}
