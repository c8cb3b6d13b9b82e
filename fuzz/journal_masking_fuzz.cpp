// Journal masking. Two properties on any text:
// - masking is a fixed point: masking a masked text changes nothing;
// - no key survives: a generated key of 32 to 40 hex digits embedded in the
//   text leaves no run of 16 of its characters in the masked text.
//
// Input: a first line that chooses the key, then the text. The key is the
// first line's hex digits (other characters are dropped), cut to 40 and
// completed to 32 from a generator seeded by the line; it replaces the first
// byte 0x01 of the text, or goes at a place the input's hash picks.
#include "fuzz_target.h"

#include "diagnostics/journal_masking.h"

namespace {

uint64_t fnv1a(const QByteArray &bytes)
{
    uint64_t hash = 1469598103934665603ull;
    for (char c : bytes)
        hash = (hash ^ uint8_t(c)) * 1099511628211ull;
    return hash;
}

uint64_t splitmix(uint64_t &state)
{
    uint64_t z = (state += 0x9E3779B97F4A7C15ull);
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
    return z ^ (z >> 31);
}

QString keyFrom(const QByteArray &line)
{
    QString key;
    for (char c : line) {
        if (QByteArrayView("0123456789abcdefABCDEF").contains(c) && key.size() < 40)
            key.append(QLatin1Char(c));
    }
    uint64_t state = fnv1a(line);
    static const char digits[] = "0123456789abcdef";
    while (key.size() < 32)
        key.append(QLatin1Char(digits[splitmix(state) % 16]));
    return key;
}

void checkFixedPoint(const QString &text)
{
    const QString masked = hueSanitizeJournalMessage(text);
    zelvaneFuzzCheck(hueSanitizeJournalMessage(masked) == masked, "masking a masked text changed it");
}

} // namespace

int zelvaneFuzzJournalMasking(const uint8_t *data, size_t size)
{
    const QByteArray input(reinterpret_cast<const char *>(data), qsizetype(size));
    checkFixedPoint(QString::fromUtf8(input));

    const qsizetype newline = input.indexOf('\n');
    const QByteArray keyLine = newline < 0 ? QByteArray() : input.left(newline);
    const QString text = QString::fromUtf8(newline < 0 ? input : input.mid(newline + 1));
    const QString key = keyFrom(keyLine);

    QString withKey = text;
    QString withoutKey = text;
    if (const qsizetype marker = withKey.indexOf(QChar(1)); marker >= 0) {
        withKey.replace(marker, 1, key);
        withoutKey.remove(marker, 1);
    } else {
        withKey.insert(qsizetype(fnv1a(input) % uint64_t(withKey.size() + 1)), key);
    }

    const QString masked = hueSanitizeJournalMessage(withKey);
    zelvaneFuzzCheck(hueSanitizeJournalMessage(masked) == masked, "masking a masked text changed it");
    // Digits the text shows on its own (and keeps after masking) are not the key's.
    const QString maskedWithoutKey = hueSanitizeJournalMessage(withoutKey);
    for (qsizetype i = 0; i + 16 <= key.size(); ++i) {
        const QStringView run = QStringView(key).mid(i, 16);
        if (masked.contains(run, Qt::CaseInsensitive) && !maskedWithoutKey.contains(run, Qt::CaseInsensitive))
            zelvaneFuzzFail("16 characters of an embedded key survived masking (from digit " + std::to_string(i) + ")");
    }
    return 0;
}

ZELVANE_FUZZ_TARGET(zelvaneFuzzJournalMasking)
