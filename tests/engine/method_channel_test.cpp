/*
 * Sends method calls between two messengers in one process, one acting as the host and the other
 * as the application. A handler registered on the host side under a channel name answers calls
 * made on the application side under the same name, and recordInto notes which of the three kinds
 * of answer came back. Answers arrive before InvokeMethod returns unless the handler keeps the
 * result for later, so the tests can check them without waiting.
 */
#include "method_channel.h"

#include <gtest/gtest.h>
#include <optional>

namespace {

// Two messengers wired back to back, as the host and the application are.
struct Link {
    PortMessenger host;
    PortMessenger app;
    // Each side needs the other's port, one direction for the calls and the other for the answers.
    Link()
    {
        host.Connect(app.LocalPort());
        app.Connect(host.LocalPort());
    }
};

// One record for all three kinds of answer: value holds the result of a success but the details of
// an error.
struct Outcome {
    std::string kind;
    EncodableValue value;
    std::string code;
    std::string message;
};

// The callbacks write through a reference, so the optional passed in must outlive the answer. It
// stays empty until one arrives, which is how a test sees that a call is still open.
std::unique_ptr<MethodResult> recordInto(std::optional<Outcome> &out)
{
    return std::make_unique<MethodResultFunctions>(
        [&out](const EncodableValue &v) { out = Outcome{"success", v, {}, {}}; },
        [&out](const std::string &c, const std::string &m, const EncodableValue &d) { out = Outcome{"error", d, c, m}; },
        [&out] { out = Outcome{"notImplemented", {}, {}, {}}; });
}

TEST(MethodChannel, AnswersReachTheCaller)
{
    Link link;
    MethodChannel served(&link.host, "zelvane/test");
    // Holds the result of "later" beyond the handler's return; the call stays open for as long as
    // it is kept here.
    std::unique_ptr<MethodResult> kept;
    served.SetMethodCallHandler([&](const MethodCall &call, std::unique_ptr<MethodResult> result) {
        if (call.method == "echo")
            result->Success(call.arguments);
        else if (call.method == "fail")
            result->Error("BROKEN", "Panne", EncodableValue("détail"));
        else if (call.method == "twice") {
            result->Success(EncodableValue(int32_t(1)));
            result->Success(EncodableValue(int32_t(2))); // ignored
        } else if (call.method == "later")
            kept = std::move(result);
        else if (call.method == "drop")
            return; // dropped without an answer
        else
            result->NotImplemented();
    });
    MethodChannel caller(&link.app, "zelvane/test");

    const struct {
        const char *method;
        const char *kind;
    } cases[] = {{"echo", "success"},  {"fail", "error"}, {"twice", "success"},
                 {"drop", "notImplemented"}, {"other", "notImplemented"}};
    for (const auto &c : cases) {
        // A fresh optional for each call keeps an earlier answer from passing for this one. "drop"
        // expects notImplemented: a result destroyed without an answer still replies, so the
        // caller is not left waiting.
        std::optional<Outcome> out;
        caller.InvokeMethod(c.method, EncodableValue(EncodableList{"a", int64_t(2)}), recordInto(out));
        ASSERT_TRUE(out.has_value()) << c.method;
        EXPECT_EQ(out->kind, c.kind) << c.method;
    }

    std::optional<Outcome> echo;
    caller.InvokeMethod("echo", EncodableValue(EncodableList{"a", int64_t(2)}), recordInto(echo));
    EXPECT_EQ(echo->value, EncodableValue(EncodableList{"a", int64_t(2)}));
    std::optional<Outcome> fail;
    caller.InvokeMethod("fail", {}, recordInto(fail));
    EXPECT_EQ(fail->code, "BROKEN");
    EXPECT_EQ(fail->message, "Panne");
    EXPECT_EQ(fail->value, EncodableValue("détail"));
    std::optional<Outcome> twice;
    caller.InvokeMethod("twice", {}, recordInto(twice));
    // The second Success of "twice" must not overwrite the first, so the value remains 1.
    EXPECT_EQ(twice->value, EncodableValue(int32_t(1)));

    // An answer may come after the handler has returned.
    std::optional<Outcome> later;
    caller.InvokeMethod("later", {}, recordInto(later));
    EXPECT_FALSE(later.has_value());
    kept->Success(EncodableValue(true));
    ASSERT_TRUE(later.has_value());
    EXPECT_EQ(later->value, EncodableValue(true));
}

TEST(MethodChannel, UnservedChannelsAndBadMessages)
{
    Link link;
    MethodChannel caller(&link.app, "nobody/here");
    std::optional<Outcome> out;
    caller.InvokeMethod("x", {}, recordInto(out));
    EXPECT_EQ(out->kind, "notImplemented");

    // A destroyed channel takes its handler with it.
    {
        // The inner scope ends the channel's life before the messenger's, so the handler's removal
        // can be observed on the messenger.
        MethodChannel served(&link.host, "nobody/here");
        served.SetMethodCallHandler([](const MethodCall &, std::unique_ptr<MethodResult> r) { r->Success(); });
        EXPECT_TRUE(link.host.HasHandler("nobody/here"));
    }
    EXPECT_FALSE(link.host.HasHandler("nobody/here"));

    // Bytes that are no method call get an error, not a crash.
    MethodChannel served(&link.host, "raw");
    served.SetMethodCallHandler([](const MethodCall &, std::unique_ptr<MethodResult> r) { r->Success(); });
    const uint8_t garbage[] = {0x42, 0x42};
    std::optional<MethodReply> reply;
    // Sent through the messenger itself, since a MethodChannel would encode a proper call. The
    // handler would answer with success, so an error shows that it was not reached.
    link.app.Send("raw", garbage, sizeof garbage, [&](const uint8_t *data, size_t size) {
        reply = StandardMethodCodec::DecodeEnvelope(data, size);
    });
    ASSERT_TRUE(reply.has_value());
    EXPECT_EQ(reply->kind, MethodReply::Kind::Error);
    EXPECT_EQ(reply->errorCode, "BAD_MESSAGE");

    // Without a connection, every message gets the empty reply.
    PortMessenger alone;
    bool answered = false;
    // The callback must run even with no peer, or a caller would wait for ever. An empty reply is
    // what the codec reads as not implemented.
    alone.Send("any", nullptr, 0, [&](const uint8_t *, size_t size) { answered = size == 0; });
    EXPECT_TRUE(answered);
}

} // namespace
