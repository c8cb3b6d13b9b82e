/*
 * Converts DNS messages between their wire bytes and the Message, Question and Record structures.
 * Encoding writes a twelve-byte header, then the questions and the three record sections in a
 * fixed order; decoding walks one packet with a single Reader in that same order. Both directions
 * are all or nothing: the first part that does not fit gives std::nullopt instead of a partial
 * result. Names travel through the structures as dotted text with escapes, so labelsOf and
 * labelText must stay each other's inverse. Names are written in full, while compressed ones are
 * accepted when reading.
 */
#include "net/dns_message.h"

namespace dns {

namespace {

// Splits a presentation name into labels ("\." is a dot inside a label, "\\"
// a backslash).
std::optional<QList<QByteArray>> labelsOf(const QString &name)
{
    QList<QByteArray> labels;
    QString current;
    bool escaped = false;
    QString text = name;
    // One trailing dot only marks the name as complete, so it is dropped, but an escaped one
    // belongs to the last label. "a.local." gives "a" and "local"; "." becomes empty and so is the
    // root name.
    if (text.endsWith(QLatin1Char('.')) && !text.endsWith(QStringLiteral("\\.")))
        text.chop(1);
    if (text.isEmpty())
        return labels; // the root name
    for (QChar c : std::as_const(text)) {
        if (escaped) {
            current.append(c);
            escaped = false;
        } else if (c == QLatin1Char('\\')) {
            escaped = true;
        } else if (c == QLatin1Char('.')) {
            labels.append(current.toUtf8());
            current.clear();
        } else {
            current.append(c);
        }
    }
    // A backslash at the very end escapes nothing, so the name is refused.
    if (escaped)
        return std::nullopt;
    // The last label has no separator after it and is added here. Empty labels, as in "a..b", are
    // kept on purpose: appendName refuses them.
    labels.append(current.toUtf8());
    return labels;
}

// Writes each label as a length byte and its UTF-8 bytes, then a zero byte. Both limits are
// checked before the first append, so `out` is untouched when this returns false.
bool appendName(QByteArray &out, const QString &name)
{
    const auto labels = labelsOf(name);
    if (!labels)
        return false;
    // Starts at 1 for the closing zero byte. "a.local" counts 1 + (1 + 1) + (1 + 5) = 9 bytes.
    // Sizes are in UTF-8 bytes, not characters.
    int length = 1;
    for (const QByteArray &label : *labels) {
        if (label.isEmpty() || label.size() > kMaxLabelBytes)
            return false;
        length += 1 + label.size();
    }
    if (length > kMaxNameBytes)
        return false;
    for (const QByteArray &label : *labels) {
        out.append(char(label.size()));
        out.append(label);
    }
    out.append('\0');
    return true;
}

// High byte first, as DNS requires: 0x1234 is written as 12 34.
void append16(QByteArray &out, uint16_t v)
{
    out.append(char(v >> 8));
    out.append(char(v & 0xff));
}

void append32(QByteArray &out, uint32_t v)
{
    append16(out, uint16_t(v >> 16));
    append16(out, uint16_t(v & 0xffff));
}

QString labelText(const QByteArray &label)
{
    QString text = QString::fromUtf8(label);
    // Backslashes must be doubled before dots are escaped. In the other order the label "a.b"
    // would become "a\\.b", which labelsOf reads as two labels.
    text.replace(QLatin1Char('\\'), QStringLiteral("\\\\"));
    text.replace(QLatin1Char('.'), QStringLiteral("\\."));
    return text;
}

// Bounds-checked reader over one packet.
class Reader {
public:
    // Keeps only a pointer into the packet's buffer, so the QByteArray must outlive the reader and
    // stay unmodified.
    explicit Reader(const QByteArray &packet)
        : m_data(reinterpret_cast<const uint8_t *>(packet.constData())), m_size(packet.size())
    {
    }

    int position() const { return m_pos; }
    bool seek(int pos)
    {
        // The position just past the last byte is valid, since a record may end exactly where the
        // packet does.
        if (pos < 0 || pos > m_size)
            return false;
        m_pos = pos;
        return true;
    }
    bool u8(uint8_t &v)
    {
        if (m_pos + 1 > m_size)
            return false;
        v = m_data[m_pos++];
        return true;
    }
    bool u16(uint16_t &v)
    {
        if (m_pos + 2 > m_size)
            return false;
        v = uint16_t((m_data[m_pos] << 8) | m_data[m_pos + 1]);
        m_pos += 2;
        return true;
    }
    bool u32(uint32_t &v)
    {
        uint16_t hi = 0, lo = 0;
        if (!u16(hi) || !u16(lo))
            return false;
        v = (uint32_t(hi) << 16) | lo;
        return true;
    }
    bool bytes(int count, QByteArray &out)
    {
        if (count < 0 || m_pos + count > m_size)
            return false;
        out = QByteArray(reinterpret_cast<const char *>(m_data + m_pos), count);
        m_pos += count;
        return true;
    }

    // Reads a possibly compressed name. Each compression pointer must point
    // strictly before the label that holds it, so every jump goes backwards
    // and the walk ends. After the call the position is just past the name
    // as it stands at the starting point.
    bool name(QString &out)
    {
        QStringList labels;
        // Counts the expanded name, including labels reached through pointers, so compression
        // cannot get round the length limit.
        int wireLength = 1;
        int pos = m_pos;
        int resumeAt = -1;
        int floor = m_pos; // pointers must go below this
        while (true) {
            if (pos >= m_size)
                return false;
            const uint8_t length = m_data[pos];
            if ((length & 0xC0) == 0xC0) {
                if (pos + 2 > m_size)
                    return false;
                // The low six bits and the next byte form an offset from the start of the packet:
                // C0 0C gives 12, the first byte after the header.
                const int target = ((length & 0x3F) << 8) | m_data[pos + 1];
                if (target >= floor)
                    return false;
                // Only the first pointer sets this. Later jumps happen elsewhere in the packet,
                // while the caller goes on right after the first pointer's two bytes.
                if (resumeAt < 0)
                    resumeAt = pos + 2;
                floor = target;
                pos = target;
                continue;
            }
            if ((length & 0xC0) != 0)
                return false; // reserved label types
            if (length == 0) {
                ++pos;
                break;
            }
            if (length > kMaxLabelBytes || pos + 1 + length > m_size)
                return false;
            wireLength += 1 + length;
            if (wireLength > kMaxNameBytes)
                return false;
            labels.append(labelText(QByteArray(reinterpret_cast<const char *>(m_data + pos + 1), length)));
            pos += 1 + length;
        }
        m_pos = resumeAt >= 0 ? resumeAt : pos;
        out = labels.join(QLatin1Char('.'));
        return true;
    }

private:
    const uint8_t *m_data;
    int m_size;
    int m_pos = 0;
};

// Keeps the raw data in `rdata` for every type and also fills the parsed fields for A, PTR and
// SRV. On success the reader stands at the end of the record's data.
bool readRecord(Reader &reader, Record &record)
{
    uint16_t rdlength = 0;
    if (!reader.name(record.name) || !reader.u16(record.type) || !reader.u16(record.klass) || !reader.u32(record.ttl)
        || !reader.u16(rdlength))
        return false;
    const int start = reader.position();
    if (!reader.bytes(rdlength, record.rdata))
        return false;
    const int end = reader.position();
    switch (record.type) {
    case A:
        // Also guards the four indexed reads below. The bytes C0 A8 01 02 become 0xC0A80102.
        if (rdlength != 4)
            return false;
        record.ipv4 = (uint32_t(uint8_t(record.rdata[0])) << 24) | (uint32_t(uint8_t(record.rdata[1])) << 16)
                      | (uint32_t(uint8_t(record.rdata[2])) << 8) | uint32_t(uint8_t(record.rdata[3]));
        return true;
    case PTR:
        // Goes back and reads the name from the whole packet, because it may hold a pointer to
        // bytes outside `rdata`.
        reader.seek(start);
        if (!reader.name(record.target) || reader.position() > end)
            return false;
        // Moves to the declared end even when the name was shorter, so the next record starts
        // where the length field says.
        return reader.seek(end);
    case SRV:
        reader.seek(start);
        if (!reader.u16(record.priority) || !reader.u16(record.weight) || !reader.u16(record.port)
            || !reader.name(record.target) || reader.position() > end)
            return false;
        return reader.seek(end);
    default:
        return true;
    }
}

// May leave a partly written record in `out` on failure; encode then drops the whole buffer.
bool appendRecord(QByteArray &out, const Record &record)
{
    if (!appendName(out, record.name))
        return false;
    append16(out, record.type);
    append16(out, record.klass);
    append32(out, record.ttl);
    // Built apart because its length has to be written before it. For A, PTR and SRV it comes from
    // the parsed fields and `rdata` is ignored.
    QByteArray data;
    switch (record.type) {
    case A:
        append32(data, record.ipv4);
        break;
    case PTR:
        if (!appendName(data, record.target))
            return false;
        break;
    case SRV:
        append16(data, record.priority);
        append16(data, record.weight);
        append16(data, record.port);
        if (!appendName(data, record.target))
            return false;
        break;
    default:
        data = record.rdata;
        break;
    }
    if (data.size() > 0xffff)
        return false;
    append16(out, uint16_t(data.size()));
    out.append(data);
    return true;
}

} // namespace

// Leaves `klass` at the default of Record, whereas srv and a set kClassTopBit as well.
Record Record::ptr(const QString &name, const QString &instance, uint32_t ttl)
{
    Record r;
    r.name = name;
    r.type = PTR;
    r.ttl = ttl;
    r.target = instance;
    return r;
}

Record Record::srv(const QString &name, const QString &host, uint16_t port, uint32_t ttl)
{
    Record r;
    r.name = name;
    r.type = SRV;
    r.klass = kClassIn | kClassTopBit;
    r.ttl = ttl;
    r.target = host;
    r.port = port;
    return r;
}

Record Record::a(const QString &name, uint32_t ipv4, uint32_t ttl)
{
    Record r;
    r.name = name;
    r.type = A;
    r.klass = kClassIn | kClassTopBit;
    r.ttl = ttl;
    r.ipv4 = ipv4;
    return r;
}

std::optional<QByteArray> encode(const Message &message)
{
    // The counts are 16-bit on the wire; without this check 65536 entries would be announced as 0.
    if (message.questions.size() > 0xffff || message.answers.size() > 0xffff || message.authorities.size() > 0xffff
        || message.additionals.size() > 0xffff)
        return std::nullopt;
    QByteArray out;
    append16(out, message.id);
    append16(out, message.flags);
    append16(out, uint16_t(message.questions.size()));
    append16(out, uint16_t(message.answers.size()));
    append16(out, uint16_t(message.authorities.size()));
    append16(out, uint16_t(message.additionals.size()));
    for (const Question &q : message.questions) {
        if (!appendName(out, q.name))
            return std::nullopt;
        append16(out, q.type);
        append16(out, q.klass);
    }
    for (const auto *section : {&message.answers, &message.authorities, &message.additionals})
        for (const Record &r : *section)
            if (!appendRecord(out, r))
                return std::nullopt;
    return out;
}

std::optional<QByteArray> encodeQuery(uint16_t id, const Question &question)
{
    Message m;
    m.id = id;
    m.questions.append(question);
    return encode(m);
}

// Gives std::nullopt at the first malformed question or record. Bytes left after the last
// announced record are ignored.
std::optional<Message> decode(const QByteArray &packet)
{
    Reader reader(packet);
    Message m;
    uint16_t qd = 0, an = 0, ns = 0, ar = 0;
    if (!reader.u16(m.id) || !reader.u16(m.flags) || !reader.u16(qd) || !reader.u16(an) || !reader.u16(ns)
        || !reader.u16(ar))
        return std::nullopt;
    // Each question takes at least 5 bytes and each record 11: counts that
    // cannot fit are refused before anything is allocated for them.
    const int64_t minimum = int64_t(qd) * 5 + (int64_t(an) + ns + ar) * 11;
    // The twelve header bytes are already read here. One question and one answer need 5 + 11 = 16
    // more, so such a packet must have at least 28 bytes.
    if (minimum > packet.size() - 12)
        return std::nullopt;
    for (int i = 0; i < qd; ++i) {
        Question q;
        if (!reader.name(q.name) || !reader.u16(q.type) || !reader.u16(q.klass))
            return std::nullopt;
        m.questions.append(q);
    }
    // The pairs must follow the wire order, since the reader only moves on from one section to the
    // next.
    for (auto [count, section] : {std::pair{an, &m.answers}, std::pair{ns, &m.authorities}, std::pair{ar, &m.additionals}}) {
        for (int i = 0; i < count; ++i) {
            Record r;
            if (!readRecord(reader, r))
                return std::nullopt;
            section->append(r);
        }
    }
    return m;
}

// Compares the text without regard to case or to one unescaped trailing dot, so "Host.local."
// equals "host.local". Escapes are compared as written, not decoded.
bool sameName(const QString &a, const QString &b)
{
    auto strip = [](QString s) {
        if (s.endsWith(QLatin1Char('.')) && !s.endsWith(QStringLiteral("\\.")))
            s.chop(1);
        return s;
    };
    return strip(a).compare(strip(b), Qt::CaseInsensitive) == 0;
}

QString ipv4Text(uint32_t ipv4)
{
    return QStringLiteral("%1.%2.%3.%4").arg(ipv4 >> 24).arg((ipv4 >> 16) & 0xff).arg((ipv4 >> 8) & 0xff).arg(ipv4 & 0xff);
}

} // namespace dns
