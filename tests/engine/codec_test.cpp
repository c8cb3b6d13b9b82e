/*
 * Exercises the binary codec that turns typed values, method calls and replies into bytes and
 * back. A table of values goes through the plain message, the call and the success reply, and must
 * come back equal and of the same kind. Inputs written byte by byte then reach what Encode does
 * not produce: damaged messages, which must throw CodecError, repeated map keys and a very large
 * map. All codec functions are called statically, so the tests share no state and can run in any
 * order.
 */
#include "standard_codec.h"

#include <cmath>
#include <gtest/gtest.h>
#include <limits>

namespace {

// Builds a value that nests a map in a list in a map, with an empty list and a null inside, so the
// recursion is covered in both containers. The number 2^40 does not fit in 32 bits and needs the
// 64-bit kind.
EncodableValue nested()
{
    EncodableMap inner{{"bytes", EncodableBytes{0, 1, 254, 255}}, {"none", EncodableValue()}};
    EncodableList list{EncodableValue(int32_t(-1)), EncodableValue(int64_t(1) << 40), EncodableValue(inner),
                       EncodableValue(EncodableList{})};
    EncodableMap outer;
    outer.Set("list", list);
    outer.Set(int32_t(7), "seven"); // keys need not be strings
    outer.Set("z", true);
    outer.Set("a", false); // insertion order survives, not sorted
    return EncodableValue(outer);
}

// The name becomes the suffix of the test's name, so it must be unique in the table and made of
// letters and digits only.
struct RoundTrip {
    const char *name;
    EncodableValue value;
};

class CodecRoundTrip : public ::testing::TestWithParam<RoundTrip> {};

TEST_P(CodecRoundTrip, DecodesToTheSameValue)
{
    const EncodableValue &value = GetParam().value;
    const EncodableBytes bytes = StandardMessageCodec::Encode(value);
    // The "nan" row depends on EncodableValue's own equality, because a plain double NaN is never
    // equal to itself.
    EXPECT_EQ(StandardMessageCodec::Decode(bytes), value);
    // The same value inside a method call and a success reply.
    const EncodableBytes call = StandardMethodCodec::EncodeMethodCall({"m", value});
    const MethodCall decoded = StandardMethodCodec::DecodeMethodCall(call.data(), call.size());
    EXPECT_EQ(decoded.method, "m");
    EXPECT_EQ(decoded.arguments, value);
    const MethodReply reply = StandardMethodCodec::DecodeEnvelope(StandardMethodCodec::EncodeSuccessEnvelope(value));
    EXPECT_EQ(reply.kind, MethodReply::Kind::Success);
    EXPECT_EQ(reply.value, value);
}

// The string sizes sit on the borders of the size field: 253 is the last that fits in one byte,
// 254 the first that needs a longer field, and 65536 the first too large for 16 bits.
INSTANTIATE_TEST_SUITE_P(
    EveryKind, CodecRoundTrip,
    ::testing::Values(
        RoundTrip{"null", EncodableValue()}, RoundTrip{"true", EncodableValue(true)},
        RoundTrip{"false", EncodableValue(false)},
        RoundTrip{"int32min", EncodableValue(std::numeric_limits<int32_t>::min())},
        RoundTrip{"int32max", EncodableValue(std::numeric_limits<int32_t>::max())},
        RoundTrip{"int64min", EncodableValue(std::numeric_limits<int64_t>::min())},
        RoundTrip{"int64small", EncodableValue(int64_t(5))}, // stays a 64-bit integer
        RoundTrip{"double", EncodableValue(-1234.5e-300)}, RoundTrip{"negzero", EncodableValue(-0.0)},
        RoundTrip{"nan", EncodableValue(std::numeric_limits<double>::quiet_NaN())},
        RoundTrip{"inf", EncodableValue(std::numeric_limits<double>::infinity())},
        RoundTrip{"empty", EncodableValue("")}, RoundTrip{"utf8", EncodableValue("café ☕ 𝄞")},
        RoundTrip{"size253", EncodableValue(std::string(253, 'x'))},
        RoundTrip{"size254", EncodableValue(std::string(254, 'x'))},
        RoundTrip{"size65536", EncodableValue(std::string(65536, 'x'))},
        RoundTrip{"bytes", EncodableValue(EncodableBytes(300, 0xAB))},
        RoundTrip{"emptymap", EncodableValue(EncodableMap{})}, RoundTrip{"nested", nested()}),
    [](const auto &info) { return std::string(info.param.name); });

TEST(Codec, IntegerWidthsAndKindsStayApart)
{
    // Equality includes the kind, so 1 as int32, as int64 and as a double are three different
    // values. The two zeros also differ, although C++ itself compares them as equal.
    EXPECT_NE(EncodableValue(int32_t(1)), EncodableValue(int64_t(1)));
    EXPECT_NE(EncodableValue(1.0), EncodableValue(int32_t(1)));
    EXPECT_NE(EncodableValue(0.0), EncodableValue(-0.0));
    // A string literal is a string, not a boolean.
    EXPECT_TRUE(EncodableValue("x").Is<std::string>());
    // One byte for the type tag plus four for the number makes 5; with eight for the number it
    // makes 9.
    EXPECT_EQ(StandardMessageCodec::Encode(EncodableValue(int32_t(1))).size(), 5u);
    EXPECT_EQ(StandardMessageCodec::Encode(EncodableValue(int64_t(1))).size(), 9u);
}

TEST(Codec, ErrorAndNotImplementedReplies)
{
    const EncodableValue details(EncodableMap{{"retry", int32_t(3)}});
    MethodReply error =
        StandardMethodCodec::DecodeEnvelope(StandardMethodCodec::EncodeErrorEnvelope("SOURCE", "Source absente", details));
    EXPECT_EQ(error.kind, MethodReply::Kind::Error);
    EXPECT_EQ(error.errorCode, "SOURCE");
    EXPECT_EQ(error.errorMessage, "Source absente");
    EXPECT_EQ(error.errorDetails, details);

    // An error with neither message nor details must still be read as an error, its details coming
    // back as null.
    MethodReply bare = StandardMethodCodec::DecodeEnvelope(StandardMethodCodec::EncodeErrorEnvelope("X", "", {}));
    EXPECT_EQ(bare.kind, MethodReply::Kind::Error);
    EXPECT_EQ(bare.errorMessage, "");
    EXPECT_TRUE(bare.errorDetails.IsNull());

    // "Not implemented" is carried by a reply of no bytes at all, so a null pointer with size 0 is
    // valid input here, unlike for a message.
    EXPECT_EQ(StandardMethodCodec::DecodeEnvelope(nullptr, 0).kind, MethodReply::Kind::NotImplemented);
    EXPECT_TRUE(StandardMethodCodec::EncodeNotImplementedEnvelope().empty());
}

TEST(Codec, MalformedInputIsRefused)
{
    // Each pair of bytes opens a list of one element. The loop runs kMaxDepth + 2 times and a null
    // closes the innermost list, so the bytes are well formed and only the depth can be the reason
    // for the refusal.
    std::string deep;
    for (int i = 0; i <= StandardMessageCodec::kMaxDepth + 1; ++i)
        deep += std::string("\x0c\x01", 2); // a list holding the next list
    deep += '\0';
    // Lengths are given explicitly so that zero bytes stay in the string; the two zeros of
    // "trailing byte" would otherwise end it at once. In "size overruns" the literal is split
    // because a and b are hex digits and would be absorbed into the escape before them. That row
    // announces 5 bytes and supplies 2. The 32-bit row announces 2,147,483,647 bytes and supplies
    // none.
    const struct {
        const char *why;
        std::string bytes;
    } cases[] = {
        {"empty", ""},
        {"unknown type", "\x05"},
        {"truncated int", std::string("\x03\x01\x02", 3)},
        {"size overruns", std::string("\x07\x05" "ab", 4)},
        {"32-bit size overruns", std::string("\x08\xff\xff\xff\xff\x7f", 6)},
        {"trailing byte", std::string("\x00\x00", 2)},
        {"invalid utf8", std::string("\x07\x02\xc3\x28", 4)},
        {"surrogate utf8", std::string("\x07\x03\xed\xa0\x80", 5)},
        {"overlong utf8", std::string("\x07\x02\xc0\xaf", 4)},
        {"cut utf8", std::string("\x07\x01\xc3", 3)},
        {"too deep", deep},
    };
    for (const auto &c : cases) {
        const auto *data = reinterpret_cast<const uint8_t *>(c.bytes.data());
        // Decode must use up its input exactly: a complete null followed by one more byte is
        // refused as well.
        EXPECT_THROW(StandardMessageCodec::Decode(data, c.bytes.size()), CodecError) << c.why;
    }
    // A method call needs a string name; a reply needs a known kind.
    const EncodableBytes numberName = StandardMessageCodec::Encode(EncodableValue(int32_t(1)));
    // The appended zero is a valid null argument, so the call is wrong only in having a number for
    // its name.
    EncodableBytes call = numberName;
    call.push_back(0);
    EXPECT_THROW(StandardMethodCodec::DecodeMethodCall(call.data(), call.size()), CodecError);
    const uint8_t badKind[] = {2, 0};
    EXPECT_THROW(StandardMethodCodec::DecodeEnvelope(badKind, sizeof badKind), CodecError);
    // Invalid UTF-8 is refused on the way out too.
    EXPECT_THROW(StandardMessageCodec::Encode(EncodableValue(std::string("\xff"))), CodecError);
}

TEST(Codec, RepeatedMapKeysKeepTheFirstPlaceAndTheLastValue)
{
    // Keys that hash alike but differ (kinds, signed zeros, same-sized lists)
    // stay apart; an equal key replaces the value in place.
    EncodableMap written;
    written.Set("a", int32_t(1));
    written.Set(int32_t(1), "int32");
    written.Set(int64_t(1), "int64");
    written.Set(0.0, "zero");
    written.Set(-0.0, "minus zero");
    written.Set(EncodableList{EncodableValue(int32_t(1))}, "list 1");
    written.Set(EncodableList{EncodableValue(int32_t(2))}, "list 2");
    EncodableBytes bytes = StandardMessageCodec::Encode(EncodableValue(written));
    // Append a second "a" and a second list [2] by hand: Encode never writes repeats.
    std::vector<EncodableMap::Entry> entries = written.entries();
    entries.emplace_back("a", int32_t(2));
    entries.emplace_back(EncodableList{EncodableValue(int32_t(2))}, "list 2 again");
    EncodableBytes repeated;
    // The map is assembled by hand from its tag, its size and then each key followed by its value.
    // The tag is taken from a real encoding, and the size fits in one byte because there are only
    // nine entries.
    repeated.push_back(bytes[0]);             // map tag
    repeated.push_back(uint8_t(entries.size())); // small size
    for (const auto &[key, value] : entries) {
        for (const EncodableValue *part : {&key, &value}) {
            // Parts encoded on their own can be joined like this only because a value's bytes do
            // not depend on their position in the message.
            const EncodableBytes one = StandardMessageCodec::Encode(*part);
            repeated.insert(repeated.end(), one.begin(), one.end());
        }
    }
    const EncodableValue decoded = StandardMessageCodec::Decode(repeated);
    const EncodableMap &map = decoded.Get<EncodableMap>();
    // Nine entries were written and two of them repeat a key, which leaves seven.
    ASSERT_EQ(map.size(), 7u);
    EXPECT_EQ(map.entries()[0].first, EncodableValue("a"));
    EXPECT_EQ(*map.Find("a"), EncodableValue(int32_t(2)));
    EXPECT_EQ(*map.Find(EncodableValue(int64_t(1))), EncodableValue("int64"));
    EXPECT_EQ(*map.Find(EncodableValue(-0.0)), EncodableValue("minus zero"));
    EXPECT_EQ(map.entries()[6].second, EncodableValue("list 2 again"));
}

TEST(Codec, AMegabyteMapDecodesInOnePass)
{
    // 170,000 distinct int32 keys (about 1 MB): decoding used to compare every
    // new key with every earlier one and took minutes.
    constexpr int32_t count = 170000;
    // The byte 255 announces a size of four bytes, lowest first: 170000 is 0x00029810, written as
    // 10 98 02 00.
    EncodableBytes bytes{0x0d, 255};
    for (int shift = 0; shift < 32; shift += 8)
        bytes.push_back(uint8_t(uint32_t(count) >> shift));
    // Each entry takes six bytes, a tag and four bytes for the key and one for the null value.
    // With the six bytes of the header the message is 1,020,006 bytes long.
    for (int32_t i = 0; i < count; ++i) {
        bytes.push_back(0x03);
        for (int shift = 0; shift < 32; shift += 8)
            bytes.push_back(uint8_t(uint32_t(i) >> shift));
        bytes.push_back(0x00);
    }
    const EncodableValue decoded = StandardMessageCodec::Decode(bytes);
    ASSERT_TRUE(decoded.Is<EncodableMap>());
    EXPECT_EQ(decoded.Get<EncodableMap>().size(), size_t(count));
    EXPECT_EQ(*decoded.Get<EncodableMap>().Find(EncodableValue(count - 1)), EncodableValue());
}

} // namespace
