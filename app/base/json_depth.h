#pragma once
// JSON from outside the program (bridge and relay answers, stored files,
// service documents) is decoded by one decoder, zelvaneDecodeJson, under
// limits that keep any text from holding the event loop:
// - no list or object nests deeper than kZelvaneJsonMaxDepth. Building,
//   copying, comparing and printing an nlohmann value recurse once per
//   level, so a deep document would exhaust the stack long before it
//   reaches any size limit;
// - no object or list has more than its source's member limit, and the text
//   is no longer than its source's size limit (ZelvaneJsonLimits);
// - objects keep their member order but are built in linear time: the
//   library's ordered object looks every new key up among the earlier ones,
//   which makes a large object's parse grow with the square of its size.
// A text over a limit is refused whole, never cut short.
#include <QByteArray>
#include <QByteArrayView>
#include <QCoro/QCoroTask>
#include <QString>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

// Far more than any document the program reads or writes needs.
constexpr int kZelvaneJsonMaxDepth = 64;
// Members of one object, or elements of one list, in any outside document.
constexpr qsizetype kZelvaneJsonMaxMembers = 20000;
// Texts longer than this are decoded on a worker thread by
// zelvaneDecodeJsonOffLoop.
constexpr qsizetype kZelvaneJsonOffLoopBytes = 256 * 1024;

struct ZelvaneJsonLimits {
    qsizetype maxBytes = -1; // none when negative
    qsizetype maxMembers = kZelvaneJsonMaxMembers;
};

// The limits of each source. Stored documents (the preference file and the
// texts kept in it) have no size limit: refusing them by size could lose
// the user's data.
inline constexpr ZelvaneJsonLimits kZelvaneStoredJsonLimits{};
// A bridge's public config, pairing and discovery answers (no key needed).
inline constexpr ZelvaneJsonLimits kZelvaneKeylessAnswerLimits{.maxBytes = 64 * 1024};
// What a bridge answers to a request that carries its key.
inline constexpr ZelvaneJsonLimits kZelvaneBridgeAnswerLimits{.maxBytes = 8 * 1024 * 1024};
// What the service's relay answers.
inline constexpr ZelvaneJsonLimits kZelvaneRelayAnswerLimits{.maxBytes = 8 * 1024 * 1024};
// The published texts (the download stops at the same size).
inline constexpr ZelvaneJsonLimits kZelvanePublicationLimits{.maxBytes = 4000000};

enum class ZelvaneJsonRefusal {
    none,
    notJson,        // not one JSON text
    tooDeep,        // nested deeper than kZelvaneJsonMaxDepth
    tooLarge,       // longer than the size limit
    tooManyMembers, // an object or a list over the member limit
};

struct ZelvaneJsonDecoded {
    std::optional<nlohmann::ordered_json> value;
    ZelvaneJsonRefusal refusal = ZelvaneJsonRefusal::none;
    std::string parseError; // the parser's message when the text is no JSON
};

// True when no list or object in the JSON text nests deeper than `limit`
// levels (the outermost one is level 1). It counts "[" and "{" outside
// strings without recursion; for text that is no JSON the answer holds up to
// the first error, which is as far as a parser reads.
bool zelvaneJsonDepthWithin(QByteArrayView text, int limit = kZelvaneJsonMaxDepth);

// Decodes JSON text under `limits`, in time linear in its length; says why
// when it refuses. Never throws (but std::bad_alloc).
ZelvaneJsonDecoded zelvaneDecodeJsonWithin(QByteArrayView text, const ZelvaneJsonLimits &limits);

// Decodes JSON text without throwing; nothing when it is not JSON or breaks
// a limit.
std::optional<nlohmann::ordered_json> zelvaneDecodeJson(QByteArrayView text,
                                                        const ZelvaneJsonLimits &limits = kZelvaneStoredJsonLimits);

// zelvaneDecodeJsonWithin for a text that came from the network: over
// `offLoopFrom` bytes (kZelvaneJsonOffLoopBytes unless told) it is decoded on
// a worker thread and the value comes back to the caller's loop; a text over
// its size limit is refused before any thread is started.
QCoro::Task<ZelvaneJsonDecoded> zelvaneDecodeJsonOffLoop(QByteArray text, ZelvaneJsonLimits limits,
                                                         qsizetype offLoopFrom = kZelvaneJsonOffLoopBytes);

// Sets members of an ordered object in linear total time (the library's
// operator[] compares a new key with every earlier one): a new key is
// appended, a known one keeps its place and takes the new value. The
// object changes only through the writer while the writer lives; the
// reference stays valid until the next member is set.
class ZelvaneJsonObjectWriter {
public:
    // Makes `object` an empty object when it is none.
    explicit ZelvaneJsonObjectWriter(nlohmann::ordered_json &object);
    nlohmann::ordered_json &operator[](std::string key);

private:
    using Members = nlohmann::ordered_json::object_t::Container;
    void rebuildIndex(const Members &members);
    static void grow(Members &members);

    nlohmann::ordered_json *m_object;
    // Once the object is not small: an open-addressing table of member
    // places plus one (0: free), at most half full.
    std::vector<uint32_t> m_slots;
};

// Member lookups in constant time over an object that does not change while
// the index lives (the library's find() compares every key).
class ZelvaneJsonMemberIndex {
public:
    explicit ZelvaneJsonMemberIndex(const nlohmann::ordered_json &object);
    const nlohmann::ordered_json *find(std::string_view key) const;

private:
    std::unordered_map<std::string_view, const nlohmann::ordered_json *> m_members;
};

// Compact JSON text of a value, the same as dump(-1) with invalid UTF-8
// replaced, written without recursion so that any depth is safe.
std::string zelvaneJsonCompactText(const nlohmann::ordered_json &value);
