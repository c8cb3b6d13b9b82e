// The channel codec reads whatever the other side of a method channel sends.
// Any input either throws CodecError or decodes; what decodes encodes again
// and decodes to the same value.
#include "fuzz_target.h"

#include "standard_codec.h"

int zelvaneFuzzCodec(const uint8_t *data, size_t size)
{
    // The same bytes go through three decoders in turn. Each has its own try block, so input that
    // one format refuses with CodecError still reaches the next.
    try {
        const EncodableValue value = StandardMessageCodec::Decode(data, size);
        const EncodableBytes again = StandardMessageCodec::Encode(value);
        const EncodableValue back = StandardMessageCodec::Decode(again);
        // Values are compared, not the input bytes: input may spell a value differently from the
        // encoder and still pass.
        zelvaneFuzzCheck(back == value, "message: decode(encode(value)) differs");
        // Byte equality also catches differences that comparing values would miss.
        zelvaneFuzzCheck(StandardMessageCodec::Encode(back) == again, "message: encoding is not stable");
    } catch (const CodecError &) {
    }

    try {
        const MethodCall call = StandardMethodCodec::DecodeMethodCall(data, size);
        const EncodableBytes again = StandardMethodCodec::EncodeMethodCall(call);
        const MethodCall back = StandardMethodCodec::DecodeMethodCall(again.data(), again.size());
        zelvaneFuzzCheck(back.method == call.method && back.arguments == call.arguments,
                         "method call: decode(encode(call)) differs");
    } catch (const CodecError &) {
    }

    try {
        const MethodReply reply = StandardMethodCodec::DecodeEnvelope(data, size);
        EncodableBytes again;
        // The kind picks the encoder, as each takes different fields. A new kind needs a case
        // here, or `again` stays as constructed and the decode below reads that.
        switch (reply.kind) {
        case MethodReply::Kind::Success:
            again = StandardMethodCodec::EncodeSuccessEnvelope(reply.value);
            break;
        case MethodReply::Kind::Error:
            again = StandardMethodCodec::EncodeErrorEnvelope(reply.errorCode, reply.errorMessage, reply.errorDetails);
            break;
        case MethodReply::Kind::NotImplemented:
            again = StandardMethodCodec::EncodeNotImplementedEnvelope();
            break;
        }
        const MethodReply back = StandardMethodCodec::DecodeEnvelope(again);
        // All five fields are compared whatever the kind. A success envelope is written from the
        // value alone, so its error fields match only if the decoder fills them alike both times.
        zelvaneFuzzCheck(back.kind == reply.kind && back.value == reply.value && back.errorCode == reply.errorCode
                             && back.errorMessage == reply.errorMessage && back.errorDetails == reply.errorDetails,
                         "reply: decode(encode(reply)) differs");
    } catch (const CodecError &) {
    }
    return 0;
}

ZELVANE_FUZZ_TARGET(zelvaneFuzzCodec)
