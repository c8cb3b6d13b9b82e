#include "base/json_depth.h"

#include <QCoro/QCoroFuture>
#include <QtConcurrent/QtConcurrentRun>
#include <algorithm>
#include <unordered_map>
#include <vector>

namespace {

using Json = nlohmann::ordered_json;
using Members = Json::object_t::Container; // the ordered object's member list

// Objects this small are searched member by member for a known key;
// larger ones through an index of their keys.
constexpr size_t kIndexFrom = 8;

} // namespace

ZelvaneJsonObjectWriter::ZelvaneJsonObjectWriter(nlohmann::ordered_json &object) : m_object(&object)
{
    if (!object.is_object())
        object = Json::object();
}

nlohmann::ordered_json &ZelvaneJsonObjectWriter::operator[](std::string key)
{
    Members &members = *m_object->get_ptr<Json::object_t *>();
    if (members.size() < kIndexFrom) {
        for (auto &member : members)
            if (member.first == key)
                return member.second;
    } else {
        if (m_slots.size() < 2 * (members.size() + 1))
            rebuildIndex(members);
        const size_t mask = m_slots.size() - 1;
        for (size_t slot = std::hash<std::string_view>()(key) & mask;; slot = (slot + 1) & mask) {
            const uint32_t held = m_slots[slot];
            if (held == 0) {
                m_slots[slot] = uint32_t(members.size() + 1);
                break;
            }
            if (members[held - 1].first == key)
                return members[held - 1].second;
        }
    }
    if (members.size() == members.capacity())
        grow(members);
    members.emplace_back(std::move(key), nullptr);
    return members.back().second;
}

void ZelvaneJsonObjectWriter::grow(Members &members)
{
    // The vector's own growth would copy every value whole: a member's key
    // is const, so the member cannot be moved without the risk of a throw.
    // Here the keys are copied and the values moved.
    Members grown;
    grown.reserve(std::max<size_t>(4, members.capacity() * 2));
    for (auto &member : members)
        grown.emplace_back(member.first, std::move(member.second));
    members.swap(grown);
}

void ZelvaneJsonObjectWriter::rebuildIndex(const Members &members)
{
    size_t size = 64;
    while (size < 4 * (members.size() + 1))
        size *= 2;
    m_slots.assign(size, 0);
    const size_t mask = size - 1;
    for (size_t i = 0; i < members.size(); ++i) {
        size_t slot = std::hash<std::string_view>()(members[i].first) & mask;
        while (m_slots[slot] != 0)
            slot = (slot + 1) & mask;
        m_slots[slot] = uint32_t(i + 1);
    }
}

ZelvaneJsonMemberIndex::ZelvaneJsonMemberIndex(const nlohmann::ordered_json &object)
{
    if (!object.is_object())
        return;
    m_members.reserve(object.size());
    for (auto it = object.begin(); it != object.end(); ++it)
        m_members.emplace(it.key(), &it.value()); // the first of repeated keys, as find() gives
}

const nlohmann::ordered_json *ZelvaneJsonMemberIndex::find(std::string_view key) const
{
    const auto it = m_members.find(key);
    return it == m_members.end() ? nullptr : it->second;
}

namespace {

// Builds the value from the parser's events. Every new member is appended
// to its object's list through ZelvaneJsonObjectWriter (the library's insert
// would first compare its key with every earlier one); as with the library's
// own parse, a repeated key's last value replaces the first at the first's
// place.
class LinearBuilder {
public:
    explicit LinearBuilder(qsizetype maxMembers) : m_maxMembers(maxMembers) {}

    bool null() { return put(nullptr); }
    bool boolean(bool value) { return put(value); }
    bool number_integer(Json::number_integer_t value) { return put(value); }
    bool number_unsigned(Json::number_unsigned_t value) { return put(value); }
    bool number_float(Json::number_float_t value, const Json::string_t &) { return put(value); }
    bool string(Json::string_t &value) { return put(std::move(value)); }
    bool binary(Json::binary_t &) { return refuse(ZelvaneJsonRefusal::notJson); }

    bool start_object(std::size_t) { return open(Json::object()); }
    bool start_array(std::size_t) { return open(Json::array()); }
    bool end_object() { return close(); }
    bool end_array() { return close(); }

    bool key(Json::string_t &key)
    {
        Frame &frame = m_frames.back();
        if (!count(frame))
            return false;
        m_member = &(*frame.writer)[std::move(key)];
        return true;
    }

    bool parse_error(std::size_t, const std::string &, const nlohmann::detail::exception &error)
    {
        if (m_refusal == ZelvaneJsonRefusal::none) {
            m_refusal = ZelvaneJsonRefusal::notJson;
            m_parseError = error.what();
        }
        return false;
    }

    ZelvaneJsonDecoded result(bool parsed)
    {
        ZelvaneJsonDecoded decoded;
        if (parsed && m_refusal == ZelvaneJsonRefusal::none) {
            decoded.value = std::move(m_root);
            return decoded;
        }
        decoded.refusal = m_refusal == ZelvaneJsonRefusal::none ? ZelvaneJsonRefusal::notJson : m_refusal;
        decoded.parseError = std::move(m_parseError);
        return decoded;
    }

private:
    struct Frame {
        Json *container;
        std::optional<ZelvaneJsonObjectWriter> writer; // objects only
        qsizetype seen = 0; // members or elements met so far, repeated keys included
    };

    bool refuse(ZelvaneJsonRefusal why)
    {
        m_refusal = why;
        return false;
    }

    bool count(Frame &frame)
    {
        if (m_maxMembers >= 0 && ++frame.seen > m_maxMembers)
            return refuse(ZelvaneJsonRefusal::tooManyMembers);
        return true;
    }

    // Where the next value goes: the root, a new element of the open list,
    // or the member whose key came last. Pointers stay valid: a container
    // only grows while it is the innermost open one.
    Json *slot()
    {
        if (m_frames.empty())
            return &m_root;
        Frame &frame = m_frames.back();
        if (frame.container->is_object())
            return m_member;
        if (!count(frame))
            return nullptr;
        auto &elements = *frame.container->get_ptr<Json::array_t *>();
        elements.emplace_back();
        return &elements.back();
    }

    bool put(Json value)
    {
        Json *target = slot();
        if (!target)
            return false;
        *target = std::move(value);
        return true;
    }

    bool open(Json empty)
    {
        if (m_frames.size() >= size_t(kZelvaneJsonMaxDepth))
            return refuse(ZelvaneJsonRefusal::tooDeep);
        Json *target = slot();
        if (!target)
            return false;
        *target = std::move(empty);
        Frame frame{target};
        if (target->is_object())
            frame.writer.emplace(*target);
        m_frames.push_back(std::move(frame));
        return true;
    }

    bool close()
    {
        m_frames.pop_back();
        return true;
    }

    qsizetype m_maxMembers;
    Json m_root;
    Json *m_member = nullptr;
    std::vector<Frame> m_frames;
    ZelvaneJsonRefusal m_refusal = ZelvaneJsonRefusal::none;
    std::string m_parseError;
};

} // namespace

namespace {
// The first limit the text breaks, found by one pass over its bytes that
// counts the levels and the commas of each open list or object outside
// strings (members are commas plus one), before anything is built. For text
// that is no JSON the answer holds up to where a parser would stop.
ZelvaneJsonRefusal shapeRefusal(QByteArrayView text, const ZelvaneJsonLimits &limits,
                                int maxDepth = kZelvaneJsonMaxDepth)
{
    if (limits.maxBytes >= 0 && text.size() > limits.maxBytes)
        return ZelvaneJsonRefusal::tooLarge;
    std::vector<qsizetype> commas(size_t(std::max(0, maxDepth)) + 1, 0);
    int depth = 0;
    bool inString = false;
    bool escaped = false;
    for (const char c : text) {
        if (inString) {
            if (escaped)
                escaped = false;
            else if (c == '\\')
                escaped = true;
            else if (c == '"')
                inString = false;
            continue;
        }
        switch (c) {
        case '"':
            inString = true;
            break;
        case '[':
        case '{':
            if (++depth > maxDepth)
                return ZelvaneJsonRefusal::tooDeep;
            commas[depth] = 0;
            break;
        case ']':
        case '}':
            if (depth > 0)
                --depth;
            break;
        case ',':
            if (depth > 0 && limits.maxMembers >= 0 && ++commas[depth] >= limits.maxMembers)
                return ZelvaneJsonRefusal::tooManyMembers;
            break;
        default:
            break;
        }
    }
    return ZelvaneJsonRefusal::none;
}
} // namespace

bool zelvaneJsonDepthWithin(QByteArrayView text, int limit)
{
    return shapeRefusal(text, {.maxBytes = -1, .maxMembers = -1}, limit) != ZelvaneJsonRefusal::tooDeep;
}

ZelvaneJsonDecoded zelvaneDecodeJsonWithin(QByteArrayView text, const ZelvaneJsonLimits &limits)
{
    // Refused before a value is built; the builder checks the same limits
    // again on what the parser actually reads.
    if (const ZelvaneJsonRefusal refusal = shapeRefusal(text, limits); refusal != ZelvaneJsonRefusal::none) {
        ZelvaneJsonDecoded refused;
        refused.refusal = refusal;
        return refused;
    }
    LinearBuilder builder(limits.maxMembers);
    const bool parsed = Json::sax_parse(text.begin(), text.end(), &builder);
    return builder.result(parsed);
}

std::optional<nlohmann::ordered_json> zelvaneDecodeJson(QByteArrayView text, const ZelvaneJsonLimits &limits)
{
    return zelvaneDecodeJsonWithin(text, limits).value;
}

QCoro::Task<ZelvaneJsonDecoded> zelvaneDecodeJsonOffLoop(QByteArray text, ZelvaneJsonLimits limits,
                                                         qsizetype offLoopFrom)
{
    if (text.size() <= offLoopFrom || (limits.maxBytes >= 0 && text.size() > limits.maxBytes))
        co_return zelvaneDecodeJsonWithin(text, limits);
    QFuture<ZelvaneJsonDecoded> decoding =
        QtConcurrent::run([text = std::move(text), limits] { return zelvaneDecodeJsonWithin(text, limits); });
    co_return co_await decoding;
}

std::string zelvaneJsonCompactText(const nlohmann::ordered_json &value)
{
    using Json = nlohmann::ordered_json;
    auto scalarText = [](const Json &scalar) { return scalar.dump(-1, ' ', false, Json::error_handler_t::replace); };
    struct Open {
        const Json *container;
        Json::const_iterator next;
    };
    std::string out;
    std::vector<Open> open;
    const Json *pending = &value;
    for (;;) {
        if (pending) {
            if (pending->is_structured() && !pending->empty()) {
                out += pending->is_object() ? '{' : '[';
                open.push_back({pending, pending->cbegin()});
            } else {
                out += scalarText(*pending); // also "[]" and "{}"
            }
            pending = nullptr;
        }
        if (open.empty())
            return out;
        Open &top = open.back();
        if (top.next == top.container->cend()) {
            out += top.container->is_object() ? '}' : ']';
            open.pop_back();
            continue;
        }
        if (top.next != top.container->cbegin())
            out += ',';
        if (top.container->is_object()) {
            out += scalarText(Json(top.next.key()));
            out += ':';
        }
        pending = &*top.next;
        ++top.next;
    }
}
