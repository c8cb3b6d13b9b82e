#include "base/json_depth.h"

#include <vector>

bool zelvaneJsonDepthWithin(QByteArrayView text, int limit)
{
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
            if (++depth > limit)
                return false;
            break;
        case ']':
        case '}':
            if (depth > 0)
                --depth;
            break;
        default:
            break;
        }
    }
    return true;
}

std::optional<nlohmann::ordered_json> zelvaneDecodeJson(QByteArrayView text)
{
    if (!zelvaneJsonDepthWithin(text))
        return std::nullopt;
    auto value = nlohmann::ordered_json::parse(text.begin(), text.end(), nullptr, /*allow_exceptions=*/false);
    if (value.is_discarded())
        return std::nullopt;
    return value;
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
