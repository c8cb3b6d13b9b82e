// Outside JSON is decoded in time linear in its length, keeps its member
// order, and is refused whole by every reader when one object or list has
// more members than the limit or the text is longer than its source allows.
#include "base/json_depth.h"
#include "base/problem_log.h"
#include "bridge/bridge_json.h"
#include "bridge/hue_bridge_discovery_logic.h"
#include "bridge/hue_bridge_setup_transport.h"
#include "bridge/saved_bridge_diagnostics.h"
#include "fakes/fake_bridge.h"
#include "fakes/test_pki.h"
#include "link/hue_json.h"
#include "link/live_snapshot.h"
#include "link/remote_relay.h"
#include "localization/published_texts.h"
#include "net/hue_http_client.h"
#include "net/service_client.h"
#include "store/preference_store.h"
#include "store/preferences.h"
#include "support/zelvane_test.h"

#include <algorithm>
#include <QFile>
#include <ctime>

namespace {

constexpr int kMany = 100000;
constexpr int kFew = 5000;

// `count` members "m<count-1>" … "m0" (descending, so that text order is no
// sorted order), each with the value `value`.
QByteArray members(int count, const QByteArray &value)
{
    QByteArray text;
    text.reserve(qsizetype(count) * (value.size() + 10));
    for (int i = count - 1; i >= 0; --i) {
        text += "\"m" + QByteArray::number(i) + "\":" + value;
        if (i > 0)
            text += ',';
    }
    return text;
}
QByteArray objectOf(int count, const QByteArray &value = "0") { return '{' + members(count, value) + '}'; }
QByteArray listOf(int count, const QByteArray &element = "0")
{
    QByteArray text = "[";
    for (int i = 0; i < count; ++i)
        text += (i ? "," : "") + element;
    return text + ']';
}

// One reader of outside JSON. `withObject` and `withList` make a document the
// reader takes, with one object or one list of `count` members inside;
// `read` answers nothing when the reader took the document, else the error
// it gave.
struct Reader {
    const char *name;
    QByteArray (*withObject)(int count);
    QByteArray (*withList)(int count);
    std::optional<QString> (*read)(const QByteArray &document);
    const char *error;
};

const QString kNoText = QStringLiteral("(refused without a text)");

// The processor time of this thread: what a reader costs, whatever else the
// machine runs meanwhile.
double threadCpuMs()
{
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return now.tv_sec * 1e3 + now.tv_nsec / 1e6;
}

const Reader kReaders[] = {
    {"BridgeLightsAnswer", [](int n) { return objectOf(n, "{}"); },
     [](int n) { return R"({"1":{"name":"L","list":)" + listOf(n) + "}}"; },
     [](const QByteArray &document) -> std::optional<QString> {
         const QString result = hueLightsResult(QString::fromUtf8(document), QStringLiteral("locale"));
         if (result.startsWith(QStringLiteral("OK")))
             return std::nullopt;
         return result;
     },
     nullptr}, // hueDiagnosticResponseText()
    {"LiveSnapshot", [](int n) { return objectOf(n, "{}"); },
     [](int n) { return R"({"1":{"state":{"on":true},"list":)" + listOf(n) + "}}"; },
     [](const QByteArray &document) -> std::optional<QString> {
         try {
             HueBridgeLiveSnapshot::fromV1(QString::fromUtf8(document), QStringLiteral("{}"));
             return std::nullopt;
         } catch (const HueFormatError &error) {
             return error.message();
         }
     },
     "État Hue invalide"},
    {"DiscoveryInspection",
     [](int n) { return R"({"bridgeid":"001788FFFE000001","modelid":"BSB002","more":)" + objectOf(n) + "}"; },
     [](int n) { return R"({"bridgeid":"001788FFFE000001","modelid":"BSB002","more":)" + listOf(n) + "}"; },
     [](const QByteArray &document) -> std::optional<QString> {
         const auto config = bridgeKeylessAnswerDecode(document);
         if (config && hueBridgeFromPublicConfig(QStringLiteral("192.168.1.20"), *config))
             return std::nullopt;
         return kNoText; // the host is no bridge candidate
     },
     nullptr},
    {"RelayAnswer", [](int n) { return R"({"error":"hue_remote_timeout","more":)" + objectOf(n) + "}"; },
     [](int n) { return R"({"error":"hue_remote_timeout","more":)" + listOf(n) + "}"; },
     [](const QByteArray &document) -> std::optional<QString> {
         const QString headline = zelvaneRemoteFailureForResponse(504, QString::fromUtf8(document));
         if (headline == QStringLiteral("Délai dépassé entre le serveur Zelvane et Philips Hue"))
             return std::nullopt;
         return headline;
     },
     nullptr}, // the headline of the status alone
    {"Publication", [](int n) { return R"({"schema":1,"entries":[],"more":)" + objectOf(n) + "}"; },
     [](int n) { return R"({"schema":1,"entries":)" + listOf(n, R"({"section":"local"})") + "}"; },
     [](const QByteArray &document) -> std::optional<QString> {
         zelvanePrefs().setString(PublishedTexts::kPublicationKey, QString::fromUtf8(document));
         const int before = PublishedTexts::instance().revision().value();
         PublishedTexts::instance().initialize(zelvanePrefs());
         if (PublishedTexts::instance().revision().value() == before + 1)
             return std::nullopt;
         return kNoText; // the cached publication stays unused
     },
     nullptr},
    {"PreferenceFile", [](int n) { return objectOf(n, R"("v")"); },
     [](int n) { return R"({"list":)" + listOf(n, R"("v")") + "}"; },
     [](const QByteArray &document) -> std::optional<QString> {
         const QString path = QDir::temp().filePath(QStringLiteral("zelvane-json-limits-%1.json")
                                                        .arg(QCoreApplication::applicationPid()));
         QFile::remove(path);
         {
             QFile file(path);
             if (!file.open(QIODevice::WriteOnly))
                 return QStringLiteral("cannot write the file");
             file.write(document);
         }
         zelvaneTakeUnsunkProblems();
         std::optional<QString> problem;
         {
             PreferenceStore store(path);
             if (!store.keptAsidePath().isEmpty()) {
                 problem = QString();
                 for (const RecordedProblem &reported : zelvaneTakeUnsunkProblems())
                     problem = reported.message;
                 QFile::remove(store.keptAsidePath());
             }
         }
         QFile::remove(path);
         return problem;
     },
     nullptr},
};

class JsonLimitsReaders : public ZelvaneTest, public ::testing::WithParamInterface<Reader> {
protected:
    void SetUp() override
    {
        ZelvaneTest::SetUp();
        // Downloads started by the published texts go nowhere.
        zelvanePrefs().setString(kZelvaneServiceBaseKey, QStringLiteral("https://127.0.0.1:1"));
    }
};

QString expectedError(const Reader &reader)
{
    const QString name = QString::fromLatin1(reader.name);
    if (reader.error)
        return QString::fromUtf8(reader.error);
    if (name == QStringLiteral("BridgeLightsAnswer"))
        return hueDiagnosticResponseText();
    if (name == QStringLiteral("RelayAnswer"))
        return zelvaneRemoteFailureForResponse(504, {});
    if (name == QStringLiteral("PreferenceFile")) // followed by where the file was kept
        return QStringLiteral("Préférences illisibles (plus de 20000 éléments dans un objet ou une liste) : ");
    return kNoText;
}

TEST_P(JsonLimitsReaders, RefuseTooManyMembersQuicklyAndTakeAFewThousand)
{
    const Reader &reader = GetParam();
    // The processor time of the read, the least of three: a loaded machine
    // makes each one longer, never shorter.
    const auto read = [&](const QByteArray &document, std::optional<QString> &error) {
        double least = 0;
        for (int round = 0; round < 3; ++round) {
            const double startedMs = threadCpuMs();
            error = reader.read(document);
            const double elapsedMs = threadCpuMs() - startedMs;
            least = round == 0 ? elapsedMs : std::min(least, elapsedMs);
        }
        return least;
    };
    struct Shape {
        const char *what;
        QByteArray few, many;
    };
    const Shape shapes[] = {
        {"one object", reader.withObject(kFew), reader.withObject(kMany)},
        {"one list", reader.withList(kFew), reader.withList(kMany)},
    };
    for (const Shape &shape : shapes) {
        SCOPED_TRACE(shape.what);
        std::optional<QString> error;
        const double fewMs = read(shape.few, error);
        EXPECT_FALSE(error) << "5 000 members are taken: " << error->toStdString();
        const double manyMs = read(shape.many, error);
        ASSERT_TRUE(error) << "100 000 members are refused";
        const QString expected = expectedError(reader);
        if (QString::fromLatin1(reader.name) == QStringLiteral("PreferenceFile"))
            EXPECT_TRUE(error->startsWith(expected)) << error->toStdString();
        else
            EXPECT_EQ(*error, expected);
        // Refusing stops before any value of the 20 times larger text is
        // built (it costs less than the small read); building them with
        // inserts that scan the earlier keys costs hundreds of times the small
        // read. Compared with the small read of the same reader, so the
        // machine's speed and load cancel out.
        EXPECT_LT(manyMs, 10 * fewMs + 5) << "a refusal must not cost a parse that grows with the square of the size ("
                                           << manyMs << " ms against " << fewMs << " ms for 5 000 members)";
    }
}

INSTANTIATE_TEST_SUITE_P(Every, JsonLimitsReaders, ::testing::ValuesIn(kReaders),
                         [](const ::testing::TestParamInfo<Reader> &info) { return std::string(info.param.name); });

TEST(JsonLimits, MembersKeepTheirOrderAndRepeatedKeysTheirPlace)
{
    const std::optional<HueJson> decoded = hueDecodeJson(objectOf(kFew));
    ASSERT_TRUE(decoded);
    ASSERT_EQ(decoded->size(), size_t(kFew));
    int expected = kFew - 1;
    bool ordered = true;
    for (auto it = decoded->begin(); it != decoded->end(); ++it)
        ordered = ordered && it.key() == "m" + std::to_string(expected--);
    EXPECT_TRUE(ordered);
    // The text comes back as it was.
    EXPECT_EQ(hueJsonText(*decoded).toUtf8(), objectOf(kFew));

    // A repeated key keeps the first one's place and takes the last value, as
    // the library's own parse does, in a small object and in a large one.
    for (const int count : {3, kFew}) {
        const QByteArray text = "{\"m1\":\"first\"," + members(count, "0") + ",\"m1\":\"last\"}";
        const auto ours = zelvaneDecodeJson(text);
        ASSERT_TRUE(ours);
        EXPECT_EQ(*ours, nlohmann::ordered_json::parse(text.constData())) << count;
        EXPECT_EQ(ours->begin().key(), "m1");
        EXPECT_EQ((*ours)["m1"], "last");
    }
}

// Processor time per member of an object of 20 000 members (the limit)
// against one of 2 000: about the same when the parse is linear, ten times
// more when each key is compared with every earlier one.
TEST(JsonLimits, ParseTimeGrowsLinearly)
{
    auto perMember = [](int count) {
        const QByteArray text = objectOf(count, "{}");
        double best = 1e12;
        for (int round = 0; round < 3; ++round) {
            const double started = threadCpuMs();
            const auto decoded = zelvaneDecodeJson(text, kZelvaneBridgeAnswerLimits);
            best = std::min(best, threadCpuMs() - started);
            EXPECT_TRUE(decoded);
        }
        return best / count;
    };
    const double small = perMember(2000);
    const double large = perMember(int(kZelvaneJsonMaxMembers));
    EXPECT_LT(large, 4 * small) << large << " ms per member against " << small;
}

TEST(JsonLimits, EachSourceHasItsLimits)
{
    struct Case {
        const char *what;
        QByteArray text;
        ZelvaneJsonLimits limits;
        ZelvaneJsonRefusal refusal;
    };
    const QByteArray atLimit = objectOf(int(kZelvaneJsonMaxMembers));
    const QByteArray overLimit = objectOf(int(kZelvaneJsonMaxMembers) + 1);
    const Case cases[] = {
        {"members at the limit", atLimit, kZelvaneBridgeAnswerLimits, ZelvaneJsonRefusal::none},
        {"one member more", overLimit, kZelvaneBridgeAnswerLimits, ZelvaneJsonRefusal::tooManyMembers},
        {"one element more, deep inside",
         "[{\"a\":[" + listOf(int(kZelvaneJsonMaxMembers) + 1).mid(1) + "}]", kZelvaneStoredJsonLimits,
         ZelvaneJsonRefusal::tooManyMembers},
        {"a repeated key counts", "{" + QByteArray("\"a\":0,").repeated(int(kZelvaneJsonMaxMembers)) + "\"a\":1}",
         kZelvaneStoredJsonLimits, ZelvaneJsonRefusal::tooManyMembers},
        {"a key-less answer of 64 KB", "\"" + QByteArray(64 * 1024 - 2, 'x') + "\"", kZelvaneKeylessAnswerLimits,
         ZelvaneJsonRefusal::none},
        {"one byte more", "\"" + QByteArray(64 * 1024 - 1, 'x') + "\"", kZelvaneKeylessAnswerLimits,
         ZelvaneJsonRefusal::tooLarge},
        {"a bridge answer over 8 MB", "\"" + QByteArray(8 * 1024 * 1024, 'x') + "\"", kZelvaneBridgeAnswerLimits,
         ZelvaneJsonRefusal::tooLarge},
        {"a relay answer over 8 MB", "\"" + QByteArray(8 * 1024 * 1024, 'x') + "\"", kZelvaneRelayAnswerLimits,
         ZelvaneJsonRefusal::tooLarge},
        {"a publication over 4 MB", "\"" + QByteArray(4000000, 'x') + "\"", kZelvanePublicationLimits,
         ZelvaneJsonRefusal::tooLarge},
        {"a stored document of any size", "\"" + QByteArray(9 * 1024 * 1024, 'x') + "\"", kZelvaneStoredJsonLimits,
         ZelvaneJsonRefusal::none},
        {"one level too deep", QByteArray(kZelvaneJsonMaxDepth + 1, '[') + QByteArray(kZelvaneJsonMaxDepth + 1, ']'),
         kZelvaneStoredJsonLimits, ZelvaneJsonRefusal::tooDeep},
        {"no JSON", "{\"a\":", kZelvaneStoredJsonLimits, ZelvaneJsonRefusal::notJson},
        {"text after the value", "{} {}", kZelvaneStoredJsonLimits, ZelvaneJsonRefusal::notJson},
        {"a number too large for a double", "1e400", kZelvaneStoredJsonLimits, ZelvaneJsonRefusal::notJson},
    };
    for (const Case &c : cases) {
        const ZelvaneJsonDecoded decoded = zelvaneDecodeJsonWithin(c.text, c.limits);
        EXPECT_EQ(decoded.refusal, c.refusal) << c.what;
        EXPECT_EQ(decoded.value.has_value(), c.refusal == ZelvaneJsonRefusal::none) << c.what;
    }
}

TEST_F(ZelvaneTest, LargeAnswersAreDecodedOnAWorkerThread)
{
    // Over the size where decoding leaves the event loop: the value comes
    // back to the caller whole, and the limits hold there too.
    const QByteArray large = objectOf(kFew, "\"" + QByteArray(60, 'v') + "\"");
    ASSERT_GT(large.size(), kZelvaneJsonOffLoopBytes);
    const std::optional<HueJson> decoded = runTask(hueDecodeJsonOffLoop(QString::fromUtf8(large)));
    ASSERT_TRUE(decoded);
    EXPECT_EQ(hueJsonText(*decoded).toUtf8(), large);

    const QByteArray tooMany = objectOf(int(kZelvaneJsonMaxMembers) + 1, "\"" + QByteArray(20, 'v') + "\"");
    ASSERT_GT(tooMany.size(), kZelvaneJsonOffLoopBytes);
    const ZelvaneJsonDecoded refused = runTask(zelvaneDecodeJsonOffLoop(tooMany, kZelvaneBridgeAnswerLimits));
    EXPECT_EQ(refused.refusal, ZelvaneJsonRefusal::tooManyMembers);
}

class HugeConfig : public ZelvaneTest {
protected:
    void SetUp() override
    {
        ZelvaneTest::SetUp();
        zelvaneInstallHttpClient(hueCreateHttpClient({TestPki::instance().ca()}));
    }
};

// A host answering "/api/config" with 100 000 keys and a bridge id, or with
// more than 64 KB, is no candidate; one with a few thousand keys still is.
TEST_F(HugeConfig, InspectionDropsAConfigOverTheKeylessLimit)
{
    ZELVANE_REQUIRE_TEST_NETWORK();
    FakeBridge bridge;
    const QByteArray head = "{\"bridgeid\":\"" + bridge.bridgeId().toUtf8() + "\",\"modelid\":\"BSB002\",\"more\":";
    // 10 000 keys are within the member limit but over 64 KB.
    for (const auto &[count, found] : {std::pair{kMany, false}, std::pair{10000, false}, std::pair{kFew, true}}) {
        SCOPED_TRACE(count);
        bridge.script("GET", QStringLiteral("/api/config"), FakeResponse{.body = head + objectOf(count) + '}'});
        const auto candidate = runTask(zelvaneInspectLocalBridge(bridge.host()));
        EXPECT_EQ(candidate.has_value(), found);
    }
}

} // namespace
