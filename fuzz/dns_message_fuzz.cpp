// mDNS packets come from anyone on the network. Any packet either decodes or
// is refused; what the encoder writes from a decoded message decodes again,
// and a message whose names survive the trip decodes to the same message.
#include "fuzz_target.h"

#include "net/dns_message.h"

namespace {

bool sameRecords(const QList<dns::Record> &a, const QList<dns::Record> &b)
{
    if (a.size() != b.size())
        return false;
    for (qsizetype i = 0; i < a.size(); ++i) {
        const dns::Record &x = a[i];
        const dns::Record &y = b[i];
        if (x.name != y.name || x.type != y.type || x.klass != y.klass || x.ttl != y.ttl || x.target != y.target
            || x.priority != y.priority || x.weight != y.weight || x.port != y.port || x.ipv4 != y.ipv4)
            return false;
        // Names inside PTR and SRV data are written without compression.
        if (x.type != dns::PTR && x.type != dns::SRV && x.rdata != y.rdata)
            return false;
    }
    return true;
}

bool sameMessage(const dns::Message &a, const dns::Message &b)
{
    if (a.id != b.id || a.flags != b.flags || a.questions.size() != b.questions.size())
        return false;
    for (qsizetype i = 0; i < a.questions.size(); ++i) {
        if (a.questions[i].name != b.questions[i].name || a.questions[i].type != b.questions[i].type
            || a.questions[i].klass != b.questions[i].klass)
            return false;
    }
    return sameRecords(a.answers, b.answers) && sameRecords(a.authorities, b.authorities)
           && sameRecords(a.additionals, b.additionals);
}

} // namespace

int zelvaneFuzzDnsMessage(const uint8_t *data, size_t size)
{
    const QByteArray packet(reinterpret_cast<const char *>(data), qsizetype(size));
    const std::optional<dns::Message> message = dns::decode(packet);
    if (!message)
        return 0;
    for (const dns::Record &record : message->allRecords()) {
        (void)dns::sameName(record.name, record.target);
        (void)dns::ipv4Text(record.ipv4);
    }
    // Labels that are not UTF-8 come back as U+FFFD and may grow past the
    // limits: the encoder may refuse such a message, but what it writes
    // must read back.
    const std::optional<QByteArray> encoded = dns::encode(*message);
    if (!encoded)
        return 0;
    const std::optional<dns::Message> again = dns::decode(*encoded);
    zelvaneFuzzCheck(again.has_value(), "an encoded message does not decode");
    const std::optional<QByteArray> reencoded = dns::encode(*again);
    zelvaneFuzzCheck(reencoded.has_value(), "a decoded encoded message does not encode");
    const std::optional<dns::Message> third = dns::decode(*reencoded);
    zelvaneFuzzCheck(third && sameMessage(*again, *third), "decode(encode(message)) differs");
    return 0;
}

ZELVANE_FUZZ_TARGET(zelvaneFuzzDnsMessage)
