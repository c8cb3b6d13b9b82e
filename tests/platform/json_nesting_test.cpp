// Outside JSON nested deeper than the program's limit is refused before a
// value is built, by every reader, with the error of its kind; printing a
// value is safe at any depth.
#include "bridge/bridge_json.h"
#include "bridge/hue_bridge_discovery_logic.h"
#include "diagnostics/notification_item.h"
#include "link/clip_v2_routing.h"
#include "link/hue_json.h"
#include "link/remote_relay.h"
#include "base/json_depth.h"
#include "store/preference_store.h"
#include "support/deep_json.h"
#include "support/zelvane_test.h"

#include <QFile>

namespace {

// Each bracket pair adds one level, so `depth` is the exact level count of the text when `inner`
// is a scalar: nested(2) gives [[0]].
QByteArray nested(int depth, const QByteArray &inner = "0")
{
    return QByteArray(depth, '[') + inner + QByteArray(depth, ']');
}

TEST(JsonNesting, DepthIsCountedOutsideStringsOnly)
{
    // The check only follows brackets and strings, not validity. The siblings row becomes a bare
    // run of arrays joined by commas, whose depth falls back to zero between them, and the objects
    // row is refused although nothing closes it. In the last bracket row the string ends after the
    // escaped backslash, so the outer bracket plus the limit's worth of arrays makes one level too
    // many.
    const struct {
        const char *what;
        QByteArray text;
        bool within;
    } cases[] = {
        {"scalar", "0", true},
        {"at the limit", nested(kZelvaneJsonMaxDepth), true},
        {"one level more", nested(kZelvaneJsonMaxDepth + 1), false},
        {"objects count as levels", QByteArray("{\"a\":").repeated(kZelvaneJsonMaxDepth + 1), false},
        {"siblings do not add up", nested(kZelvaneJsonMaxDepth).repeated(3).replace("][", "],["), true},
        {"brackets in a string", "[\"" + QByteArray(1000, '[') + "\"]", true},
        {"escaped quote keeps the string open", "[\"\\\"" + QByteArray(1000, '{') + "\"]", true},
        {"escaped backslash ends before the quote", "[\"\\\\\"" + nested(kZelvaneJsonMaxDepth) + "]", false},
        {"the reproducer", deepJsonText(10000), false},
    };
    for (const auto &c : cases)
        EXPECT_EQ(zelvaneJsonDepthWithin(c.text), c.within) << c.what;

    // The limit leaves every real document alone, the sibling member included.
    const QByteArray atLimit = "{\"a\":" + nested(kZelvaneJsonMaxDepth - 1) + ",\"b\":0}";
    // The object is one level and the arrays add the limit minus one, so the text sits exactly at
    // the limit. Reading "b" afterwards shows that the parse went on past the deep member.
    const auto decoded = zelvaneDecodeJson(atLimit);
    ASSERT_TRUE(decoded);
    EXPECT_EQ((*decoded)["b"], 0);
}

// One reader of outside JSON, given the reproducer as the bytes it reads.
struct Reader {
    // Becomes the last part of the test's name, so it must be unique in the table and hold only
    // letters, digits and underscores.
    const char *name;
    // A plain function pointer, so the lambdas in the table cannot capture; what a check needs has
    // to come in as an argument.
    void (*check)(const QByteArray &deep, const QString &prefsPath);
};

const Reader kReaders[] = {
    {"BridgeAndRelayAnswers", [](const QByteArray &deep, const QString &) { EXPECT_FALSE(hueDecodeJson(deep)); }},
    {"BridgeConfigurationAndPairingAnswers",
     [](const QByteArray &deep, const QString &) { EXPECT_FALSE(bridgeJsonDecode(deep)); }},
    {"PastedDiscoveryList",
     [](const QByteArray &deep, const QString &) {
         // Returning normally is recorded as a failure inside the try block, while an exception of
         // another type escapes to the test framework and fails the test there.
         try {
             hueParseManualDiscovery(QString::fromLatin1(deep));
             ADD_FAILURE() << "accepted";
         } catch (const HueFormatException &error) {
             EXPECT_EQ(error.message(), QStringLiteral("Liste Hue attendue"));
         }
     }},
    {"RelayErrorAnswer",
     [](const QByteArray &deep, const QString &) {
         // The expected value is what the same status gives with an empty body, so a refused body
         // must leave no trace in the diagnostic.
         EXPECT_EQ(zelvaneRemoteDiagnosticForResponse(502, QString::fromLatin1(deep)),
                   zelvaneRemoteDiagnosticForResponse(502, {}));
     }},
    {"StoredNotificationList",
     [](const QByteArray &deep, const QString &) {
         EXPECT_TRUE(hueDecodeNotificationArray(QString::fromLatin1(deep)).isEmpty());
     }},
    {"CommandBodyRoutedToClipV2",
     [](const QByteArray &deep, const QString &) {
         EXPECT_FALSE(hueParseV1LightStateCommand(QUrl(QStringLiteral("http://192.168.1.2/api/k/lights/3/state")),
                                                  QStringLiteral("PUT"), QString::fromLatin1(deep)));
     }},
    {"PreferenceFile",
     [](const QByteArray &deep, const QString &prefsPath) {
         // A separate file beside the fixture's own preferences, so the deep text does not
         // overwrite them.
         const QString path = prefsPath + QStringLiteral(".deep");
         {
             // The inner block closes the file before the store opens it; without that the bytes
             // could still sit in the write buffer.
             QFile file(path);
             ASSERT_TRUE(file.open(QIODevice::WriteOnly));
             file.write(deep);
         }
         PreferenceStore store(path);
         EXPECT_TRUE(store.keys().isEmpty());
         // An unreadable file must not be lost: the store starts empty but keeps the old bytes
         // under another path. An empty path here would make the reading below meaningless, hence
         // the assertion that stops.
         ASSERT_FALSE(store.keptAsidePath().isEmpty());
         QFile kept(store.keptAsidePath());
         ASSERT_TRUE(kept.open(QIODevice::ReadOnly));
         EXPECT_EQ(kept.readAll(), deep);
     }},
};

class JsonNestingReaders : public ZelvaneTest, public ::testing::WithParamInterface<Reader> {};

TEST_P(JsonNestingReaders, RefuseTheReproducer) { GetParam().check(deepJsonText(), prefsPath()); }

// The generator turns each entry's name into the suffix, giving for instance
// Every/JsonNestingReaders.RefuseTheReproducer/PreferenceFile.
INSTANTIATE_TEST_SUITE_P(Every, JsonNestingReaders, ::testing::ValuesIn(kReaders),
                         [](const ::testing::TestParamInfo<Reader> &info) { return std::string(info.param.name); });

TEST(JsonNesting, CompactTextIsTheLibrarysAtAnyDepth)
{
    using ordered_json = nlohmann::ordered_json;
    // Member order must survive ("z" stays before "a"), as must the largest unsigned 64-bit
    // integer, which would lose digits as a double. The last two entries put a bad byte in a value
    // and in a key.
    const ordered_json cases[] = {
        nullptr,
        ordered_json::parse("[]"),
        ordered_json::parse("{}"),
        ordered_json::parse(R"({"z":1,"a":[1.5,-2,true,null,"é\"\\\n"],"e":{},"l":[]})"),
        ordered_json::parse(R"([{"k":{"x":[[],{"y":"v"}]}},18446744073709551615,1e300])"),
        "invalid UTF-8 \xff is replaced",
        {{"key \xfe", "value"}},
    };
    // The reference is the library's own dump: -1 means no line breaks, false leaves non-ASCII
    // text unescaped, and the replace handler substitutes invalid bytes where the default one
    // would throw.
    for (const ordered_json &value : cases)
        EXPECT_EQ(hueJsonText(value).toStdString(),
                  value.dump(-1, ' ', false, ordered_json::error_handler_t::replace));

    // Far deeper than a parsed document may be: a CLIP v2 error description
    // built by hand, printed without exhausting the stack.
    constexpr int depth = 200000;
    // The expected text is spelled out from brackets because the library's dump recurses once per
    // level and could not serve as reference at this depth.
    const QString text = hueJsonText(deepJsonList(depth));
    EXPECT_EQ(text, QString(depth, QLatin1Char('[')) + QLatin1Char('0') + QString(depth, QLatin1Char(']')));
}

} // namespace
