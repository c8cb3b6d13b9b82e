#pragma once
// The secrets the program holds right now (bridge application keys, the
// account token, a device link's poll secret, ...), for the last check of a
// text that leaves the device or the journal: every exact occurrence of one
// of them is masked, whatever its length or the text around it.
//
// Stored secrets are read through sources that the start-up wiring
// registers; a secret that lives only inside a running operation is held
// with a `ZelvaneHeldSecret` for as long as the operation keeps it.
#include <QString>
#include <QStringList>
#include <cstdint>
#include <functional>

// Values shorter than this are not secrets of the program (keys, tokens and
// secrets are far longer) and are never looked for: masking every "abc"
// would make a report unreadable.
constexpr int kZelvaneHeldSecretMinLength = 8;

using ZelvaneSecretSource = std::function<QStringList()>;
// Adds a source of held secrets (asked each time the list is needed).
void zelvaneAddSecretSource(ZelvaneSecretSource source);

// Every secret held now, at least kZelvaneHeldSecretMinLength characters
// long, each once, longest first (so that a secret that contains another is
// masked whole).
QStringList zelvaneHeldSecrets();

// `text` with each exact occurrence of one of `secrets` (in their order)
// replaced by "[secret masqué]".
QString zelvaneMaskSecrets(const QString &text, const QStringList &secrets);

// Holds one secret while it lives.
class ZelvaneHeldSecret {
public:
    explicit ZelvaneHeldSecret(QString value);
    ~ZelvaneHeldSecret();
    ZelvaneHeldSecret(const ZelvaneHeldSecret &) = delete;
    ZelvaneHeldSecret &operator=(const ZelvaneHeldSecret &) = delete;

private:
    uint64_t m_id;
};
