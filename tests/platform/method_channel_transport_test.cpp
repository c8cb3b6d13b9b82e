/*
 * Converts Qt values to channel values and back, then runs whole method calls between two
 * messengers in one process. The fixture plays both sides: one port serves a channel with a small
 * handler, the other carries the program's outgoing calls. A reply of success, error or not
 * implemented comes back to the awaiting caller as a value or as an exception. The ports have to
 * be connected to each other and the transport installed before a call is made, and replies need a
 * turning event loop to arrive.
 */
#include "method_channel.h"
#include "base/method_channel.h"
#include "base/method_channel_transport.h"
#include "support/zelvane_test.h"

#include <QDateTime>
#include <limits>

namespace {

TEST(ChannelValues, QVariantsCrossAndComeBack)
{
    // The byte array is given its length because it starts with a zero byte, which would otherwise
    // end it at once.
    QVariantMap nested{{QStringLiteral("liste"), QVariantList{1, QStringLiteral("deux"), QVariant()}},
                       {QStringLiteral("octets"), QByteArray("\x00\xff", 2)},
                       {QStringLiteral("café"), 2.5}};
    const struct {
        const char *name;
        QVariant value;
        EncodableValue expected;
        QVariant back; // what returns (invalid: the value itself)
    } cases[] = {
        {"invalid", QVariant(), EncodableValue(), {}},
        {"bool", QVariant(true), EncodableValue(true), {}},
        {"int", QVariant(-7), EncodableValue(int32_t(-7)), {}},
        {"longlong", QVariant(qlonglong(1) << 40), EncodableValue(int64_t(1) << 40), {}},
        {"small longlong stays 64-bit", QVariant(qlonglong(3)), EncodableValue(int64_t(3)), {}},
        {"uint that fits", QVariant(uint(5)), EncodableValue(int32_t(5)), QVariant(5)},
        {"uint above int", QVariant(uint(3000000000u)), EncodableValue(int64_t(3000000000u)),
         QVariant(qlonglong(3000000000u))},
        {"double", QVariant(0.1), EncodableValue(0.1), {}},
        {"string", QVariant(QStringLiteral("café ☕")), EncodableValue("café ☕"), {}},
        {"string list", QVariant(QStringList{QStringLiteral("a"), QString()}), EncodableValue(EncodableList{"a", ""}),
         QVariant(QVariantList{QStringLiteral("a"), QString()})},
        {"nested", QVariant(nested),
         EncodableValue(EncodableMap{{"café", 2.5},
                                     {"liste", EncodableList{int32_t(1), "deux", EncodableValue()}},
                                     {"octets", EncodableBytes{0, 255}}}),
         {}},
    };
    for (const auto &c : cases) {
        // The channel has signed 32-bit and 64-bit integers, so unsigned ones change type on the
        // way: 5 fits and returns as an int, while 3000000000 is above 2147483647 and returns as a
        // qlonglong.
        const EncodableValue sent = zelvaneToChannelValue(c.value);
        EXPECT_EQ(sent, c.expected) << c.name;
        const QVariant back = zelvaneFromChannelValue(sent);
        const QVariant expectedBack = c.back.isValid() ? c.back : c.value;
        EXPECT_EQ(back, expectedBack) << c.name;
        // Comparing values is not enough, since QVariant treats an int and a qlonglong holding the
        // same number as equal.
        EXPECT_EQ(back.typeId(), expectedBack.typeId()) << c.name;
    }
    // Map keys that are not strings arrive as text.
    EXPECT_EQ(zelvaneFromChannelValue(EncodableValue(EncodableMap{{int32_t(7), true}})),
              QVariant(QVariantMap{{QStringLiteral("7"), true}}));
    EXPECT_THROW(zelvaneToChannelValue(QVariant(QDateTime::currentDateTimeUtc())), UnsupportedChannelValue);
    // The largest unsigned 64-bit value does not fit the signed type; it must be refused, not
    // wrapped round to -1.
    EXPECT_THROW(zelvaneToChannelValue(QVariant(std::numeric_limits<qulonglong>::max())), UnsupportedChannelValue);
}

class MethodChannelTransportTest : public ZelvaneTest {
protected:
    void SetUp() override
    {
        ZelvaneTest::SetUp();
        // Each port is given the other's number, as calls travel one way and replies the other.
        host.Connect(app.LocalPort());
        app.Connect(host.LocalPort());
        zelvaneInstallMessengerTransport(&app);
        served.SetMethodCallHandler([this](const MethodCall &call, std::unique_ptr<MethodResult> result) {
            // Counted before the method name is looked at, so the count tells whether a call
            // reached the host at all, whatever the reply.
            ++calls;
            if (call.method == "echo")
                result->Success(call.arguments);
            else if (call.method == "fail")
                result->Error("SOURCE", "Source audio non disponible", EncodableValue(int32_t(4)));
            else
                result->NotImplemented();
        });
    }
    PortMessenger host;
    PortMessenger app;
    // Declared after `host`, whose address it takes: members are destroyed in reverse order, so
    // the channel goes first.
    MethodChannel served{&host, "zelvane/test"};
    int calls = 0;
};

TEST_F(MethodChannelTransportTest, RepliesBecomeValuesOrExceptions)
{
    const QVariant sent(QVariantMap{{QStringLiteral("name"), QStringLiteral("BUREAU-1")}});
    EXPECT_EQ(runTask(zelvaneInvokeMethod(QStringLiteral("zelvane/test"), QStringLiteral("echo"), sent)), sent);

    try {
        runTask(zelvaneInvokeMethod(QStringLiteral("zelvane/test"), QStringLiteral("fail")));
        ADD_FAILURE() << "an error reply must throw";
    } catch (const MethodChannelException &error) {
        EXPECT_EQ(error.code(), QStringLiteral("SOURCE"));
        EXPECT_EQ(error.message(), QStringLiteral("Source audio non disponible"));
        // The int32 detail passes through the same conversion as a result and arrives as an int.
        EXPECT_EQ(error.details(), QVariant(4));
    }

    // Two different causes give one code: the first channel has a handler that answers not
    // implemented, the second has no handler in this fixture.
    const struct {
        const char *channel;
        const char *method;
        const char *code;
    } failures[] = {{"zelvane/test", "getdeviceinfo", "MISSING_PLUGIN"},
                    {"zelvane/screen_awake", "setKeepScreenAwake", "MISSING_PLUGIN"}};
    for (const auto &f : failures) {
        try {
            runTask(zelvaneInvokeMethod(QString::fromUtf8(f.channel), QString::fromUtf8(f.method)));
            ADD_FAILURE() << f.method;
        } catch (const MethodChannelException &error) {
            EXPECT_EQ(error.code(), QString::fromUtf8(f.code)) << f.method;
        }
    }

    // A value the codec cannot carry never leaves the application.
    const int before = calls;
    // The same date value makes the bare conversion throw UnsupportedChannelValue; through a call
    // it has to be catchable as a MethodChannelException, like an error reply.
    EXPECT_THROW(runTask(zelvaneInvokeMethod(QStringLiteral("zelvane/test"), QStringLiteral("echo"),
                                             QVariant(QDateTime::currentDateTimeUtc()))),
                 MethodChannelException);
    EXPECT_EQ(calls, before);
}

TEST_F(MethodChannelTransportTest, AnswerArrivesThroughTheEventLoop)
{
    // The host answers inside its handler; the caller still resumes only
    // once the event loop turns, never inside the host's call.
    QCoro::Task<QVariant> call = zelvaneInvokeMethod(QStringLiteral("zelvane/test"), QStringLiteral("echo"), 1);
    // The call has already reached the host although the event loop has not turned, so sending is
    // immediate and only the resumption is deferred.
    EXPECT_EQ(calls, 1);
    EXPECT_FALSE(call.isReady());
    EXPECT_EQ(runTask(std::move(call)), QVariant(1));
}

} // namespace
