#pragma once
// JSON from outside the program (bridge and relay answers, stored files,
// service documents) is decoded only when no list or object in it nests
// deeper than kZelvaneJsonMaxDepth. Building, copying, comparing and
// printing an nlohmann value recurse once per level, so a deep document
// would exhaust the stack long before it reaches any size limit.
#include <QByteArrayView>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>

// Far more than any document the program reads or writes needs.
constexpr int kZelvaneJsonMaxDepth = 64;

// True when no list or object in the JSON text nests deeper than `limit`
// levels (the outermost one is level 1). It counts "[" and "{" outside
// strings without recursion; for text that is no JSON the answer holds up to
// the first error, which is as far as a parser reads.
bool zelvaneJsonDepthWithin(QByteArrayView text, int limit = kZelvaneJsonMaxDepth);

// Decodes JSON text without throwing; nothing when it is not JSON or nests
// deeper than the limit.
std::optional<nlohmann::ordered_json> zelvaneDecodeJson(QByteArrayView text);

// Compact JSON text of a value, the same as dump(-1) with invalid UTF-8
// replaced, written without recursion so that any depth is safe.
std::string zelvaneJsonCompactText(const nlohmann::ordered_json &value);
