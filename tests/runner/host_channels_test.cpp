/*
 * Drives the host's device channel and its web address opener with real method calls. Each test
 * puts a handler on the host messenger of an AppSide, sends calls from the connected app messenger
 * and compares the reply, flattened into an Answer. Callbacks that would touch the system only
 * write to local vectors, which show what was reached and in which order.
 */
#include "device_channel.h"
#include "method_channel.h"
#include "url_opener_plugin.h"

#include <gtest/gtest.h>
#include <optional>
#include <vector>

namespace {

// Only the part that belongs to the kind is filled: a success carries its value, an error its
// code, while the error's message and details are dropped.
struct Answer {
    std::string kind; // "success", "error", "notImplemented"
    EncodableValue value;
    std::string code;
};

// Calls `method` on `channel` of the host through a second messenger, as the
// application does.
struct AppSide {
    PortMessenger host;
    PortMessenger app;
    AppSide()
    {
        host.Connect(app.LocalPort());
        app.Connect(host.LocalPort());
    }
    Answer call(const std::string &channel, const std::string &method, const EncodableValue &arguments = {},
                std::vector<std::string> *log = nullptr)
    {
        // The callbacks below write to this local by reference and nothing here waits, so the
        // reply must arrive before call() returns.
        std::optional<Answer> answer;
        MethodChannel(&app, channel)
            .InvokeMethod(method, arguments,
                          std::make_unique<MethodResultFunctions>(
                              [&](const EncodableValue &v) {
                                  answer = Answer{"success", v, {}};
                                  if (log)
                                      log->push_back("reply");
                              },
                              [&](const std::string &c, const std::string &, const EncodableValue &) {
                                  answer = Answer{"error", {}, c};
                              },
                              [&] { answer = Answer{"notImplemented", {}, {}}; }));
        // EXPECT rather than ASSERT, which cannot be used in a function that returns a value.
        // Without a reply the caller gets an empty kind, which matches none of the three.
        EXPECT_TRUE(answer.has_value()) << method;
        return answer.value_or(Answer{});
    }
};

TEST(DeviceChannel, AnswersNameAndPlatformAndClosesAfterReplying)
{
    const struct {
        const char *computerName;
        const char *platform;
        // An empty name and bytes that are not UTF-8 (0xFF never occurs in it) both become "PC".
        const char *expectedName;
    } cases[] = {{"BUREAU-1", "Windows", "BUREAU-1"},
                 {"poste-café", "Linux", "poste-café"},
                 {"", "Linux", "PC"},
                 {"\xff\xfe", "Windows", "PC"}};
    for (const auto &c : cases) {
        AppSide side;
        std::vector<std::string> log;
        MethodChannel device(&side.host, kDeviceChannelName);
        const DevicePlatform platform{c.platform, [&] { return std::string(c.computerName); },
                                      [&] { log.push_back("close"); }};
        device.SetMethodCallHandler([&](const MethodCall &call, std::unique_ptr<MethodResult> result) {
            HandleDeviceCall(call, std::move(result), platform);
        });

        const Answer info = side.call(kDeviceChannelName, "getDeviceInfo", EncodableValue("ignored"));
        EXPECT_EQ(info.kind, "success");
        EXPECT_EQ(info.value, EncodableValue(EncodableMap{{"name", c.expectedName}, {"platform", c.platform}}));

        // Method names must match to the letter, case and trailing space included. The empty log
        // then proves that "closewindow" closed nothing.
        for (const char *other : {"getdeviceinfo", "closewindow", "getDeviceInfo ", ""})
            EXPECT_EQ(side.call(kDeviceChannelName, other).kind, "notImplemented") << other;
        EXPECT_TRUE(log.empty());

        // Only this call passes the log, so "reply" and "close" land in one list and their order
        // can be compared.
        const Answer closed = side.call(kDeviceChannelName, "closeWindow", EncodableValue(int32_t(3)), &log);
        EXPECT_EQ(closed.value, EncodableValue(true));
        EXPECT_EQ(log, (std::vector<std::string>{"reply", "close"}));
    }
}

TEST(UrlOpener, OpensOnlyPlainWebAddresses)
{
    const struct {
        const char *url;
        bool opened;
    } cases[] = {
        {"https://zelvane.example/compte?x=1#y", true},
        {"HTTP://192.168.1.10:8080/", true},
        {"https://[::1]:443/a", true},
        {"https://exemple.fr/caf%C3%A9", true},
        {"https://exemple.fr/café", true},
        {"file:///etc/passwd", false},
        {"javascript:alert(1)", false},
        {"ftp://exemple.fr", false},
        {"https://", false},
        {"https:///chemin", false},
        {"https://:80/", false},
        {"https://banque.example@ailleurs.example/", false},
        {"https://exemple.fr/a b", false},
        {"https://exemple.fr/\"--flag", false},
        {"https://exemple.fr/\n", false},
        {"mailto:x@exemple.fr", false},
    };
    AppSide side;
    PluginRegistrar registrar(&side.host, kUrlOpenerPluginName);
    std::vector<std::string> opened;
    UrlOpenerPluginRegisterWithRegistrar(&registrar, [&](const std::string &url) {
        opened.push_back(url);
        return true;
    });
    for (const auto &c : cases) {
        const Answer answer = side.call(kUrlOpenerChannelName, "openUrl", EncodableValue(c.url));
        if (c.opened) {
            EXPECT_EQ(answer.value, EncodableValue(true)) << c.url;
        } else {
            EXPECT_EQ(answer.code, "UNSUPPORTED_URL") << c.url;
        }
    }
    // The five accepted rows; the eleven refused ones never reached the callback.
    EXPECT_EQ(opened.size(), 5u);
    EXPECT_EQ(side.call(kUrlOpenerChannelName, "openUrl", EncodableValue(int32_t(1))).code, "UNSUPPORTED_URL");
    EXPECT_EQ(side.call(kUrlOpenerChannelName, "launch", EncodableValue("https://a.fr")).kind, "notImplemented");
    // Refused for its length alone: 19 characters of prefix and 2100 letters make 2119.
    EXPECT_FALSE(IsOpenableWebAddress("https://exemple.fr/" + std::string(2100, 'a')));
}


} // namespace
