#pragma once
// The standard codecs of the method channels.
//
// Message encoding: one type byte, then the value.
//   0 null · 1 true · 2 false · 3 int32 (4 bytes) · 4 int64 (8 bytes)
//   6 double (8 bytes, IEEE 754) · 7 UTF-8 string (size, bytes)
//   8 byte list (size, bytes) · 12 list (size, values) · 13 map (size, key/value pairs)
// Numbers are little-endian. A size is one byte below 254; 254 is followed by
// a 16-bit size, 255 by a 32-bit size.
//
// Method calls are the method name (a string value) followed by the
// argument. Replies ("envelopes"): a success is 0 followed by the value; an
// error is 1 followed by the code (string), the message (string or null) and
// the details; an empty reply means the method is not implemented.
//
// Decoding never trusts its input: truncated data, unknown types, sizes that
// overrun the message, invalid UTF-8, nesting deeper than 64 levels and
// trailing bytes all throw CodecError.
#include "encodable_value.h"

#include <optional>
#include <stdexcept>
#include <string>

class CodecError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

class StandardMessageCodec {
public:
    static EncodableBytes Encode(const EncodableValue &value);
    static EncodableValue Decode(const uint8_t *data, size_t size);
    static EncodableValue Decode(const EncodableBytes &bytes) { return Decode(bytes.data(), bytes.size()); }

    static constexpr int kMaxDepth = 64;
};

struct MethodCall {
    std::string method;
    EncodableValue arguments;
};

// A decoded reply to a method call.
struct MethodReply {
    enum class Kind { Success, Error, NotImplemented };
    Kind kind = Kind::NotImplemented;
    EncodableValue value;        // Success
    std::string errorCode;       // Error
    std::string errorMessage;    // Error (empty when none was sent)
    EncodableValue errorDetails; // Error
};

class StandardMethodCodec {
public:
    static EncodableBytes EncodeMethodCall(const MethodCall &call);
    static MethodCall DecodeMethodCall(const uint8_t *data, size_t size);

    static EncodableBytes EncodeSuccessEnvelope(const EncodableValue &value);
    static EncodableBytes EncodeErrorEnvelope(const std::string &code, const std::string &message,
                                              const EncodableValue &details);
    // Not implemented is the empty reply.
    static EncodableBytes EncodeNotImplementedEnvelope() { return {}; }
    static MethodReply DecodeEnvelope(const uint8_t *data, size_t size);
    static MethodReply DecodeEnvelope(const EncodableBytes &bytes) { return DecodeEnvelope(bytes.data(), bytes.size()); }
};

// True when `text` is well-formed UTF-8 (no overlong forms, no surrogates,
// nothing above U+10FFFF).
bool IsValidUtf8(const char *text, size_t size);
