#pragma once
// The LAN sharing's datagrams: one JSON object in UTF-8 per UDP datagram on
// port 45861. Every datagram ends with two members that the sender adds:
// "seq" (its clock in microseconds since the epoch, always growing) and
// "mac" (HMAC-SHA-256 with the group's secret over the text before
// `,"mac":`, in lower-case hex). Only holders of a key of the bridge can read
// the secret, so only they can speak in the group.
#include <QByteArray>
#include <QByteArrayView>
#include <QString>
#include <cstdint>
#include <nlohmann/json.hpp>
#include <optional>

inline constexpr quint16 kHueLocalSyncPort = 45861;
// A datagram whose "seq" is further than this from the receiver's clock is
// stale (or from a clock too far off to be trusted).
inline constexpr int64_t kHueLocalSyncSkewMicros = 5LL * 60 * 1000 * 1000;
// The group's secret: 128 bits.
inline constexpr qsizetype kHueLocalSyncSecretBytes = 16;

// The datagram for `message` (its members in order, without "seq" and "mac").
QByteArray hueLocalSyncSeal(const nlohmann::ordered_json &message, int64_t seq, const QByteArray &secret);

// The object a datagram holds: strict UTF-8, JSON nested at most a few
// levels, an object. Nothing otherwise. Says nothing about its "mac".
std::optional<nlohmann::ordered_json> hueLocalSyncParse(QByteArrayView datagram);

// True when the datagram ends with a "mac" member made with `secret` over the
// text before it (compared in constant time). An empty secret verifies
// nothing.
bool hueLocalSyncVerify(QByteArrayView datagram, const QByteArray &secret);

// The secret as it is kept on the bridge: base32 (RFC 4648, upper case, no
// padding), and back (nothing unless it is exactly a secret's size).
QString hueLocalSyncEncodeSecret(const QByteArray &secret);
std::optional<QByteArray> hueLocalSyncDecodeSecret(const QString &text);

// A peer's display name as shown: control and format characters removed,
// blanks trimmed, at most 64 characters; "Appareil Zelvane" when nothing is
// left. Always shown as plain text.
QString hueLocalSyncCleanName(const QString &name);
