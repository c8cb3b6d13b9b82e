/*
 * Checks the DNS message encoder and decoder on bytes alone, without a network. One sample
 * response serves three purposes: it must survive a round trip, be refused when cut short, and be
 * the base for random damage. Hand-written packets cover what the sample does not show, such as
 * compressed names, pointer loops and lengths that run past the end. The rule behind it is that
 * malformed input gives an empty result rather than a crash or an endless loop.
 */
#include "net/dns_message.h"

#include <QDateTime>
#include <QRandomGenerator>
#include <gtest/gtest.h>

namespace {

QString q(const char *text) { return QString::fromUtf8(text); }

dns::Message sampleResponse()
{
    dns::Message m;
    m.id = 0x1234;
    m.flags = dns::kFlagResponse | dns::kFlagAuthoritative;
    m.questions.append({q("_hue._tcp.local"), dns::PTR, dns::kClassIn});
    m.answers.append(dns::Record::ptr(q("_hue._tcp.local"), q("Philips Hue - 1A2B3C._hue._tcp.local")));
    m.additionals.append(dns::Record::srv(q("Philips Hue - 1A2B3C._hue._tcp.local"), q("hue-1a2b3c.local"), 443));
    m.additionals.append(dns::Record::a(q("hue-1a2b3c.local"), 0xC0A8014D)); // 192.168.1.77
    // Built by hand with raw rdata, unlike the other records, so the round trip also covers data
    // that is passed on as bytes.
    dns::Record txt;
    txt.name = q("Philips Hue - 1A2B3C._hue._tcp.local");
    txt.type = dns::TXT;
    // The first byte is the length of the text, 12, which with the text makes 13 bytes. The
    // literal is split because the b of bridgeid is a hex digit and would otherwise be read as
    // part of the \x escape.
    txt.rdata = QByteArray("\x0c" "bridgeid=abc", 13);
    m.additionals.append(txt);
    return m;
}

TEST(DnsMessage, RoundTripKeepsEveryField)
{
    const dns::Message original = sampleResponse();
    const auto packet = dns::encode(original);
    ASSERT_TRUE(packet);
    const auto decoded = dns::decode(*packet);
    ASSERT_TRUE(decoded);
    EXPECT_EQ(decoded->id, 0x1234);
    EXPECT_TRUE(decoded->isResponse());
    ASSERT_EQ(decoded->questions.size(), 1);
    EXPECT_EQ(decoded->questions[0].name, q("_hue._tcp.local"));
    const auto records = decoded->allRecords();
    // One answer and three additionals, in that order, which is why the PTR is at index 0 and the
    // TXT at index 3.
    ASSERT_EQ(records.size(), 4);
    EXPECT_EQ(records[0].target, q("Philips Hue - 1A2B3C._hue._tcp.local"));
    EXPECT_EQ(records[1].port, 443);
    EXPECT_EQ(records[1].target, q("hue-1a2b3c.local"));
    EXPECT_EQ(dns::ipv4Text(records[2].ipv4), q("192.168.1.77"));
    EXPECT_EQ(records[3].rdata, QByteArray("\x0c" "bridgeid=abc", 13));
    // Encoding the decoded message must give the same bytes, which also covers fields not checked
    // one by one above.
    EXPECT_EQ(dns::encode(*decoded), packet);

    // A dot inside a label survives as an escaped dot.
    dns::Message dotted;
    // In the text itself this is a single backslash and a dot: the label is "Hue v2.1", and
    // without the escape it would split in two.
    dotted.answers.append(dns::Record::ptr(q("_hue._tcp.local"), q("Hue v2\\.1._hue._tcp.local")));
    const auto again = dns::decode(*dns::encode(dotted));
    ASSERT_TRUE(again);
    EXPECT_EQ(again->answers[0].target, q("Hue v2\\.1._hue._tcp.local"));
}

TEST(DnsMessage, CompressedNamesAreFollowedBackwards)
{
    QByteArray p = QByteArray::fromHex("000084000001000100000000");
    // The header takes 12 bytes, so the name starts at offset 12. A pointer is two bytes with the
    // top two bits set; c00c therefore means offset 12.
    p += QByteArray::fromHex("045f687565045f746370056c6f63616c00" "000c0001"); // question at offset 12
    // PTR answer: its name points to 12; its data is the label "Hue A" and a pointer to 12.
    p += QByteArray::fromHex("c00c" "000c" "0001" "00001194" "0008");
    // Length byte and five letters make 6 bytes, and the pointer after them 2 more, which is the
    // data length of 8 given above.
    p += QByteArray("\x05Hue A", 6);
    p += QByteArray::fromHex("c00c");
    const auto m = dns::decode(p);
    ASSERT_TRUE(m);
    ASSERT_EQ(m->answers.size(), 1);
    EXPECT_EQ(m->answers[0].name, q("_hue._tcp.local"));
    EXPECT_EQ(m->answers[0].target, q("Hue A._hue._tcp.local"));
}

TEST(DnsMessage, HostilePacketsAreRefused)
{
    const QByteArray header = QByteArray::fromHex("000084000001000000000000");
    struct Case {
        const char *why;
        QByteArray packet;
    };
    QByteArray longName;
    // Five labels of 61 bytes with their length byte, plus the final zero, make 306 bytes. A
    // single label of 60 is within the limit of 63, so only the total is wrong.
    for (int i = 0; i < 5; ++i)
        longName += char(60) + QByteArray(60, 'a');
    longName += '\0';
    // In the loop row the name starts at 12 with the label "a", jumps from 14 to 16, and from
    // there back to 12. Following it without a bound would not end.
    const Case cases[] = {
        {"pointer to itself", header + QByteArray::fromHex("c00c00010001")},
        {"pointer forwards", header + QByteArray::fromHex("c00e00010001" "0161" "00")},
        {"two pointers in a loop", header + QByteArray::fromHex("0161c010" "c00c" "00010001")},
        {"name over 255 bytes", header + longName + QByteArray::fromHex("00010001")},
        {"reserved label type", header + QByteArray::fromHex("4161" "00" "00010001")},
        {"label past the end", header + QByteArray::fromHex("3f6161")},
        {"pointer cut in half", header + QByteArray::fromHex("c0")},
        {"counts that cannot fit", QByteArray::fromHex("00008400ffffffffffffffff")},
        {"short header", QByteArray::fromHex("0000840000")},
        {"A record of 3 bytes",
         QByteArray::fromHex("000084000000000100000000" "0161" "00" "0001" "0001" "00000078" "0003" "c0a801")},
    };
    for (const Case &c : cases)
        EXPECT_FALSE(dns::decode(c.packet)) << c.why;

    // Every cut of a valid packet is refused, none crashes.
    const QByteArray valid = *dns::encode(sampleResponse());
    // The loop stops one byte before the full size, so the complete packet is left out and the
    // empty one is included.
    for (int size = 0; size < valid.size(); ++size)
        EXPECT_FALSE(dns::decode(valid.left(size))) << "cut at " << size;

    // The encoder refuses names it cannot write.
    dns::Message bad;
    // A label may have 63 bytes at most, so 64 is the smallest length to refuse. The second name
    // fails for its empty label between the two dots.
    bad.questions.append({QString(64, QLatin1Char('a')) + q(".local"), dns::A, dns::kClassIn});
    EXPECT_FALSE(dns::encode(bad));
    bad.questions[0].name = q("a..local");
    EXPECT_FALSE(dns::encode(bad));
}

// Random packets, and random damage to a valid one: the decoder answers or
// refuses, and what it accepts can be written again. The seed is printed so
// that a failure can be replayed.
TEST(DnsMessage, RandomAndDamagedPacketsNeverCrashTheDecoder)
{
    // To replay a failure, put the printed number here in place of the time; the packets follow
    // from the seed alone.
    const quint32 seed = quint32(QDateTime::currentMSecsSinceEpoch());
    SCOPED_TRACE(testing::Message() << "seed " << seed);
    QRandomGenerator random(seed);
    const QByteArray valid = *dns::encode(sampleResponse());
    int accepted = 0;
    // Even rounds send pure noise of 0 to 599 bytes, which seldom gets far into the decoder. Odd
    // rounds change a valid packet slightly and so reach the deeper paths.
    for (int round = 0; round < 20000; ++round) {
        QByteArray packet;
        if (round % 2 == 0) {
            packet.resize(random.bounded(0, 600));
            for (char &c : packet)
                c = char(random.bounded(256));
        } else {
            packet = valid;
            // One to five bytes are overwritten, since the upper bound is excluded. A position may
            // be hit twice or receive its old value, so some packets stay nearly or wholly intact.
            const int damage = random.bounded(1, 6);
            for (int i = 0; i < damage; ++i)
                packet[random.bounded(int(packet.size()))] = char(random.bounded(256));
            // About one damaged packet in four is also cut, to a length from 0 to one byte less
            // than before.
            if (random.bounded(4) == 0)
                packet.truncate(random.bounded(int(packet.size())));
        }
        if (const auto message = dns::decode(packet)) {
            ++accepted;
            (void)dns::encode(*message);
        }
    }
    // Guards the test itself: if the decoder refused everything, the loop would pass without
    // having tried the encoder.
    EXPECT_GT(accepted, 0); // some damage leaves a readable packet
}

} // namespace
