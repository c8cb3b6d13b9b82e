/*
 * Converts values, method calls and replies to bytes and back. Writer appends to a buffer owned by
 * its caller, and Reader walks a borrowed range of bytes; both handle lists and maps by calling
 * their own Value() again. The codec classes at the end fix the order of the parts and, when
 * decoding, require the last part to end exactly where the data ends. A CodecError abandons the
 * whole operation, and the partly filled buffer or value is dropped with it.
 */
#include "standard_codec.h"

#include <cstring>
#include <limits>

namespace {

// These numbers go on the wire, so they must not be renumbered. Reader::Value() rejects the gaps,
// such as 5 and 9 to 11.
enum Tag : uint8_t {
    kNull = 0,
    kTrue = 1,
    kFalse = 2,
    kInt32 = 3,
    kInt64 = 4,
    kDouble = 6,
    kString = 7,
    kBytes = 8,
    kList = 12,
    kMap = 13,
};

class Writer {
public:
    explicit Writer(EncodableBytes &out) : m_out(out) {}

    void Byte(uint8_t b) { m_out.push_back(b); }

    // Writes the lowest byte first: the uint16_t 300 (0x012C) becomes 2C 01. A big-endian host
    // holds it as 01 2C, and `from` then runs 1, 0 instead of 0, 1.
    template <typename T> void Fixed(T value)
    {
        uint8_t raw[sizeof(T)];
        std::memcpy(raw, &value, sizeof(T));
        for (size_t i = 0; i < sizeof(T); ++i) {
            // Little-endian on the wire whatever the host order is.
            const size_t from = IsLittleEndian() ? i : sizeof(T) - 1 - i;
            m_out.push_back(raw[from]);
        }
    }

    // Picks the shortest form: 253 is the single byte FD, 254 is FE FE 00, and 65536 is FF 00 00
    // 01 00. A plain byte of 254 or 255 would be read as a prefix.
    void Size(size_t size)
    {
        if (size > std::numeric_limits<uint32_t>::max())
            throw CodecError("value too large to encode");
        if (size < 254) {
            Byte(static_cast<uint8_t>(size));
        } else if (size <= 0xFFFF) {
            Byte(254);
            Fixed<uint16_t>(static_cast<uint16_t>(size));
        } else {
            Byte(255);
            Fixed<uint32_t>(static_cast<uint32_t>(size));
        }
    }

    void Raw(const void *data, size_t size)
    {
        const auto *bytes = static_cast<const uint8_t *>(data);
        m_out.insert(m_out.end(), bytes, bytes + size);
    }

    void Value(const EncodableValue &value)
    {
        // The lambda is instantiated for each alternative of the variant. A type added to
        // EncodableVariant would match no branch and write nothing, so it needs a branch here, a
        // tag and a case in Reader::Value().
        std::visit(
            [this](const auto &v) {
                using T = std::decay_t<decltype(v)>;
                if constexpr (std::is_same_v<T, std::monostate>) {
                    Byte(kNull);
                } else if constexpr (std::is_same_v<T, bool>) {
                    Byte(v ? kTrue : kFalse);
                } else if constexpr (std::is_same_v<T, int32_t>) {
                    Byte(kInt32);
                    Fixed<int32_t>(v);
                } else if constexpr (std::is_same_v<T, int64_t>) {
                    Byte(kInt64);
                    Fixed<int64_t>(v);
                } else if constexpr (std::is_same_v<T, double>) {
                    Byte(kDouble);
                    Fixed<double>(v);
                } else if constexpr (std::is_same_v<T, std::string>) {
                    if (!IsValidUtf8(v.data(), v.size()))
                        throw CodecError("string is not valid UTF-8");
                    Byte(kString);
                    Size(v.size());
                    Raw(v.data(), v.size());
                } else if constexpr (std::is_same_v<T, EncodableBytes>) {
                    Byte(kBytes);
                    Size(v.size());
                    Raw(v.data(), v.size());
                } else if constexpr (std::is_same_v<T, EncodableList>) {
                    Byte(kList);
                    Size(v.size());
                    for (const EncodableValue &item : v)
                        Value(item);
                } else if constexpr (std::is_same_v<T, EncodableMap>) {
                    Byte(kMap);
                    Size(v.size());
                    // The size counts pairs, not values: a map from "a" to the int32 1 is 0D 01,
                    // then 07 01 61, then 03 01 00 00 00.
                    for (const auto &[key, item] : v) {
                        Value(key);
                        Value(item);
                    }
                }
            },
            static_cast<const EncodableVariant &>(value));
    }

    static bool IsLittleEndian()
    {
        const uint16_t probe = 1;
        uint8_t first;
        std::memcpy(&first, &probe, 1);
        return first == 1;
    }

private:
    EncodableBytes &m_out;
};

// Borrows the data, which must outlive the reader. m_pos never passes m_size, because reads are
// checked by Need() or Size() first; Remaining() would wrap around otherwise.
class Reader {
public:
    Reader(const uint8_t *data, size_t size) : m_data(data), m_size(size) {}

    bool AtEnd() const { return m_pos == m_size; }
    size_t Remaining() const { return m_size - m_pos; }

    uint8_t Byte()
    {
        Need(1);
        return m_data[m_pos++];
    }

    template <typename T> T Fixed()
    {
        Need(sizeof(T));
        uint8_t raw[sizeof(T)];
        for (size_t i = 0; i < sizeof(T); ++i) {
            const size_t to = Writer::IsLittleEndian() ? i : sizeof(T) - 1 - i;
            raw[to] = m_data[m_pos + i];
        }
        m_pos += sizeof(T);
        T value;
        std::memcpy(&value, raw, sizeof(T));
        return value;
    }

    // Longer forms than needed are accepted: FE 05 00 reads as 5, the same as 05.
    size_t Size()
    {
        const uint8_t first = Byte();
        size_t size = first;
        if (first == 254)
            size = Fixed<uint16_t>();
        else if (first == 255)
            size = Fixed<uint32_t>();
        // Every element takes at least one byte, so no honest size can
        // exceed what is left; this also bounds allocations.
        if (size > Remaining())
            throw CodecError("declared size overruns the message");
        return size;
    }

    // The outermost value has depth 0 and the contents of a list or map are one deeper, so depth
    // 64 is still read and 65 throws. The limit also bounds the recursion and thus the stack.
    EncodableValue Value(int depth)
    {
        if (depth > StandardMessageCodec::kMaxDepth)
            throw CodecError("values nested too deeply");
        switch (Byte()) {
        case kNull:
            return EncodableValue();
        case kTrue:
            return EncodableValue(true);
        case kFalse:
            return EncodableValue(false);
        case kInt32:
            return EncodableValue(Fixed<int32_t>());
        case kInt64:
            return EncodableValue(Fixed<int64_t>());
        case kDouble:
            return EncodableValue(Fixed<double>());
        case kString: {
            const size_t size = Size();
            const char *text = reinterpret_cast<const char *>(m_data + m_pos);
            if (!IsValidUtf8(text, size))
                throw CodecError("string is not valid UTF-8");
            m_pos += size;
            return EncodableValue(std::string(text, size));
        }
        case kBytes: {
            const size_t size = Size();
            // Needs no check of its own, since Size() has already made sure that this many bytes
            // are left.
            EncodableBytes bytes(m_data + m_pos, m_data + m_pos + size);
            m_pos += size;
            return EncodableValue(std::move(bytes));
        }
        case kList: {
            const size_t size = Size();
            EncodableList list;
            list.reserve(size);
            for (size_t i = 0; i < size; ++i)
                list.push_back(Value(depth + 1));
            return EncodableValue(std::move(list));
        }
        case kMap: {
            const size_t size = Size();
            std::vector<EncodableMap::Entry> entries;
            // A pair takes at least two bytes but Size() only checked for one, so half the count
            // is reserved and the vector grows if more pairs really follow.
            entries.reserve(size / 2);
            for (size_t i = 0; i < size; ++i) {
                // Key and item are read in separate statements because the evaluation order of
                // function arguments is not fixed.
                EncodableValue key = Value(depth + 1);
                EncodableValue item = Value(depth + 1);
                entries.emplace_back(std::move(key), std::move(item));
            }
            return EncodableValue(EncodableMap::FromEntries(std::move(entries)));
        }
        default:
            throw CodecError("unknown value type");
        }
    }

private:
    void Need(size_t count) const
    {
        if (count > Remaining())
            throw CodecError("message ends too early");
    }

    const uint8_t *m_data;
    size_t m_size;
    size_t m_pos = 0;
};

} // namespace

// Takes the sequence length from the lead byte, then shifts in six bits per following byte. For E2
// 82 AC, `extra` is 2 and `code` goes from 2 to 0x82 to 0x20AC, which is above the minimum 0x800
// and so accepted. Empty text is valid.
bool IsValidUtf8(const char *text, size_t size)
{
    const auto *s = reinterpret_cast<const uint8_t *>(text);
    size_t i = 0;
    while (i < size) {
        const uint8_t c = s[i];
        if (c < 0x80) {
            ++i;
            continue;
        }
        size_t extra;
        uint32_t code;
        if ((c & 0xE0) == 0xC0) {
            extra = 1;
            code = c & 0x1F;
        } else if ((c & 0xF0) == 0xE0) {
            extra = 2;
            code = c & 0x0F;
        } else if ((c & 0xF8) == 0xF0) {
            extra = 3;
            code = c & 0x07;
        } else {
            // A continuation byte (80 to BF) cannot start a character, and F8 and above never
            // occur in UTF-8.
            return false;
        }
        if (i + extra >= size)
            return false;
        for (size_t k = 1; k <= extra; ++k) {
            const uint8_t next = s[i + k];
            if ((next & 0xC0) != 0x80)
                return false;
            code = (code << 6) | (next & 0x3F);
        }
        // Indexed by `extra`: the smallest code that needs that many following bytes. C0 80 gives
        // code 0, below 0x80, and is rejected as overlong.
        static const uint32_t kMinimum[] = {0, 0x80, 0x800, 0x10000};
        if (code < kMinimum[extra] || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF))
            return false;
        i += extra + 1;
    }
    return true;
}

EncodableBytes StandardMessageCodec::Encode(const EncodableValue &value)
{
    EncodableBytes out;
    Writer(out).Value(value);
    return out;
}

EncodableValue StandardMessageCodec::Decode(const uint8_t *data, size_t size)
{
    Reader reader(data, size);
    EncodableValue value = reader.Value(0);
    if (!reader.AtEnd())
        throw CodecError("unexpected bytes after the value");
    return value;
}

EncodableBytes StandardMethodCodec::EncodeMethodCall(const MethodCall &call)
{
    EncodableBytes out;
    Writer writer(out);
    writer.Value(EncodableValue(call.method));
    writer.Value(call.arguments);
    return out;
}

MethodCall StandardMethodCodec::DecodeMethodCall(const uint8_t *data, size_t size)
{
    Reader reader(data, size);
    EncodableValue name = reader.Value(0);
    // Checked before Get(), which would throw std::bad_variant_access; the channel catches only
    // CodecError.
    if (!name.Is<std::string>())
        throw CodecError("method name is not a string");
    EncodableValue arguments = reader.Value(0);
    if (!reader.AtEnd())
        throw CodecError("unexpected bytes after the method call");
    return MethodCall{name.Get<std::string>(), std::move(arguments)};
}

EncodableBytes StandardMethodCodec::EncodeSuccessEnvelope(const EncodableValue &value)
{
    EncodableBytes out;
    Writer writer(out);
    // This byte is the reply kind, not a value tag. Even a null success is two bytes, 00 00, and
    // so differs from the empty "not implemented" reply.
    writer.Byte(0);
    writer.Value(value);
    return out;
}

EncodableBytes StandardMethodCodec::EncodeErrorEnvelope(const std::string &code, const std::string &message,
                                                        const EncodableValue &details)
{
    EncodableBytes out;
    Writer writer(out);
    writer.Byte(1);
    writer.Value(EncodableValue(code));
    // An empty message travels as null, and DecodeEnvelope() turns null back into an empty string.
    writer.Value(message.empty() ? EncodableValue() : EncodableValue(message));
    writer.Value(details);
    return out;
}

MethodReply StandardMethodCodec::DecodeEnvelope(const uint8_t *data, size_t size)
{
    MethodReply reply;
    // Must come before the first read, which would throw on empty data.
    if (size == 0) {
        reply.kind = MethodReply::Kind::NotImplemented;
        return reply;
    }
    Reader reader(data, size);
    const uint8_t kind = reader.Byte();
    if (kind == 0) {
        reply.kind = MethodReply::Kind::Success;
        reply.value = reader.Value(0);
    } else if (kind == 1) {
        reply.kind = MethodReply::Kind::Error;
        EncodableValue code = reader.Value(0);
        EncodableValue message = reader.Value(0);
        if (!code.Is<std::string>() || !(message.IsNull() || message.Is<std::string>()))
            throw CodecError("malformed error reply");
        reply.errorCode = code.Get<std::string>();
        if (!message.IsNull())
            reply.errorMessage = message.Get<std::string>();
        reply.errorDetails = reader.Value(0);
    } else {
        throw CodecError("unknown reply kind");
    }
    if (!reader.AtEnd())
        throw CodecError("unexpected bytes after the reply");
    return reply;
}
