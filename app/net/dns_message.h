#pragma once
// DNS messages as multicast DNS uses them (RFC 1035 wire format, RFC 6762).
//
// The decoder reads packets from anyone on the network: every read is bounds
// checked, compression pointers must point backwards (so they cannot loop),
// names longer than 255 bytes or labels longer than 63 are refused, and a
// truncated or inconsistent packet is rejected as a whole.
#include <QByteArray>
#include <QList>
#include <QString>
#include <cstdint>
#include <optional>

namespace dns {

enum RecordType : uint16_t { A = 1, PTR = 12, TXT = 16, AAAA = 28, SRV = 33, ANY = 255 };
constexpr uint16_t kClassIn = 1;
// In questions: "unicast response wanted"; in records: "cache flush".
constexpr uint16_t kClassTopBit = 0x8000;
constexpr uint16_t kFlagResponse = 0x8000;
constexpr uint16_t kFlagAuthoritative = 0x0400;

constexpr int kMaxNameBytes = 255; // wire length, final zero byte included
constexpr int kMaxLabelBytes = 63;

struct Question {
    QString name;
    uint16_t type = A;
    uint16_t klass = kClassIn;
};

struct Record {
    QString name;
    uint16_t type = A;
    uint16_t klass = kClassIn;
    uint32_t ttl = 120;
    // Decoded data of the types the program reads; other types keep only rdata.
    QString target;        // PTR: the instance name; SRV: the target host
    uint16_t priority = 0; // SRV
    uint16_t weight = 0;   // SRV
    uint16_t port = 0;     // SRV
    uint32_t ipv4 = 0;     // A, host order
    QByteArray rdata;      // raw data as received (or as given to the encoder for other types)

    static Record ptr(const QString &name, const QString &instance, uint32_t ttl = 4500);
    static Record srv(const QString &name, const QString &host, uint16_t port, uint32_t ttl = 120);
    static Record a(const QString &name, uint32_t ipv4, uint32_t ttl = 120);
};

struct Message {
    uint16_t id = 0;
    uint16_t flags = 0;
    QList<Question> questions;
    QList<Record> answers;
    QList<Record> authorities;
    QList<Record> additionals;

    bool isResponse() const { return (flags & kFlagResponse) != 0; }
    // Answers, authorities and additionals in that order.
    QList<Record> allRecords() const { return answers + authorities + additionals; }
};

// Encodes a message. Names are written without compression. Returns nothing
// when a name cannot be encoded (empty label, label over 63 bytes, name over
// 255 bytes).
std::optional<QByteArray> encode(const Message &message);
std::optional<QByteArray> encodeQuery(uint16_t id, const Question &question);

// Decodes one packet; nothing when it is malformed in any way.
std::optional<Message> decode(const QByteArray &packet);

// Case-insensitive comparison of two names, ignoring one trailing dot.
bool sameName(const QString &a, const QString &b);

QString ipv4Text(uint32_t ipv4);

} // namespace dns
