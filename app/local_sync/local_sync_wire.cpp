/*
 * Turns a JSON message into a signed datagram and gives the receiving side separate checks for its
 * form and its signature. The signature covers the exact bytes sent, so verifying needs no
 * parsing, and a successful parse says nothing about who sent the datagram. The secret that feeds
 * both signing and verifying also has a text form here, with one accepted spelling per secret.
 * Names heard from others are reduced to a short printable form.
 */
#include "local_sync/local_sync_wire.h"

#include "base/json_depth.h"

#include <QCryptographicHash>
#include <QMessageAuthenticationCode>
#include <QStringDecoder>

namespace {
// A datagram has two levels ("command" inside the message); a little room.
constexpr int kMaxDepth = 4;
// 65507 bytes is the largest UDP payload over IPv4: 65535 less 20 for the IP header and 8 for the
// UDP header.
constexpr ZelvaneJsonLimits kDatagramLimits{.maxBytes = 65507, .maxMembers = 32};
const QByteArray kMacHead = QByteArrayLiteral(",\"mac\":\"");
constexpr qsizetype kMacHexSize = 64;
// `,"mac":"` + 64 hex digits + `"}`
const qsizetype kMacTailSize = kMacHead.size() + kMacHexSize + 2;
const char kBase32Alphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZ234567";

QByteArray macOf(QByteArrayView text, const QByteArray &secret)
{
    return QMessageAuthenticationCode::hash(text.toByteArray(), secret, QCryptographicHash::Sha256).toHex();
}

// Differences are gathered over the whole length with no early exit, so the time taken does not
// tell how many leading bytes matched.
bool sameBytes(QByteArrayView a, QByteArrayView b)
{
    if (a.size() != b.size())
        return false;
    unsigned char difference = 0;
    for (qsizetype i = 0; i < a.size(); ++i)
        difference |= static_cast<unsigned char>(a[i] ^ b[i]);
    return difference == 0;
}
} // namespace

QByteArray hueLocalSyncSeal(const nlohmann::ordered_json &message, int64_t seq, const QByteArray &secret)
{
    nlohmann::ordered_json sealed = message;
    sealed["seq"] = seq;
    QByteArray text = QByteArray::fromStdString(sealed.dump());
    // "seq" guarantees at least one member, so the comma that opens the tail is valid JSON:
    // `{"a":1,"seq":5}` is signed as `{"a":1,"seq":5`.
    text.chop(1); // the closing brace
    const QByteArray mac = macOf(text, secret);
    return text + kMacHead + mac + QByteArrayLiteral("\"}");
}

std::optional<nlohmann::ordered_json> hueLocalSyncParse(QByteArrayView datagram)
{
    QStringDecoder strict(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    // The decoder works lazily: storing the result in a QString runs it, and hasError() means
    // nothing before that.
    const QString decoded = strict.decode(datagram);
    if (strict.hasError() || !zelvaneJsonDepthWithin(datagram, kMaxDepth))
        return std::nullopt;
    std::optional<nlohmann::ordered_json> value = zelvaneDecodeJson(datagram, kDatagramLimits);
    if (!value || !value->is_object())
        return std::nullopt;
    return value;
}

bool hueLocalSyncVerify(QByteArrayView datagram, const QByteArray &secret)
{
    // The size test also keeps last() and first() below within the datagram.
    if (secret.isEmpty() || datagram.size() <= kMacTailSize)
        return false;
    const QByteArrayView tail = datagram.last(kMacTailSize);
    if (!tail.startsWith(kMacHead) || !tail.endsWith(QByteArrayView("\"}")))
        return false;
    const QByteArrayView text = datagram.first(datagram.size() - kMacTailSize);
    const QByteArrayView given = tail.sliced(kMacHead.size(), kMacHexSize);
    return sameBytes(macOf(text, secret), given);
}

QString hueLocalSyncEncodeSecret(const QByteArray &secret)
{
    QString out;
    quint32 buffer = 0;
    int bits = 0;
    for (const char byte : secret) {
        buffer = (buffer << 8) | static_cast<unsigned char>(byte);
        bits += 8;
        while (bits >= 5) {
            out += QLatin1Char(kBase32Alphabet[(buffer >> (bits - 5)) & 31]);
            bits -= 5;
        }
    }
    // Leftover bits are padded with zeros on the right. The single byte 0xFF gives 31, then 3 bits
    // widened to 28: "74".
    if (bits > 0)
        out += QLatin1Char(kBase32Alphabet[(buffer << (5 - bits)) & 31]);
    return out;
}

std::optional<QByteArray> hueLocalSyncDecodeSecret(const QString &text)
{
    QByteArray out;
    quint32 buffer = 0;
    int bits = 0;
    for (const QChar c : text) {
        // NUL is excluded because strchr would find the alphabet's terminator and yield index 32.
        const char *at = c.unicode() < 128 && c.unicode() != 0
                             ? std::strchr(kBase32Alphabet, char(c.unicode()))
                             : nullptr;
        if (!at)
            return std::nullopt;
        buffer = (buffer << 5) | quint32(at - kBase32Alphabet);
        bits += 5;
        if (bits >= 8) {
            out += char((buffer >> (bits - 8)) & 0xFF);
            bits -= 8;
        }
    }
    // 16 bytes take 26 characters, which hold 130 bits. Encoding again refuses text whose 2 spare
    // bits are not zero, or that has a 27th character.
    if (out.size() != kHueLocalSyncSecretBytes || hueLocalSyncEncodeSecret(out) != text)
        return std::nullopt;
    return out;
}

QString hueLocalSyncCleanName(const QString &name)
{
    QString kept;
    for (const QChar c : name) {
        const QChar::Category category = c.category();
        if (category == QChar::Other_Control || category == QChar::Other_Format || category == QChar::Separator_Line
            || category == QChar::Separator_Paragraph)
            continue;
        kept += c;
    }
    kept = kept.trimmed();
    if (kept.size() > 64) {
        kept.truncate(64);
        // The limit counts UTF-16 units, so the cut can fall inside a surrogate pair.
        if (kept.back().isHighSurrogate())
            kept.chop(1);
        kept = kept.trimmed();
    }
    return kept.isEmpty() ? QStringLiteral("Appareil Zelvane") : kept;
}
