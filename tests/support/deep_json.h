#pragma once
// Deeply nested JSON for the tests of readers of outside documents.
#include <QByteArray>
#include <nlohmann/json.hpp>

// {"a":[[…]],"b":0} with `depth` nested lists under "a". The member after
// the deep one is what made the parser copy the deep value, once per level
// of recursion: 100 000 levels overflow any main-thread stack.
inline QByteArray deepJsonText(int depth = 100000)
{
    return QByteArray("{\"a\":") + QByteArray(depth, '[') + QByteArray(depth, ']') + QByteArray(",\"b\":0}");
}

// A list nested `depth` levels deep around 0, built without recursion.
inline nlohmann::ordered_json deepJsonList(int depth)
{
    nlohmann::ordered_json value = 0;
    for (int level = 0; level < depth; ++level) {
        nlohmann::ordered_json outer = nlohmann::ordered_json::array();
        outer.push_back(std::move(value));
        value = std::move(outer);
    }
    return value;
}
