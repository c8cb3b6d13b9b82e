#pragma once
// The values that travel over method channels: null, booleans, 32- and 64-bit
// integers, doubles, UTF-8 strings, byte lists, lists and maps. Maps keep
// their entries in insertion order (the order they were encoded in).
#include <cstdint>
#include <string>
#include <utility>
#include <variant>
#include <vector>

class EncodableValue;

using EncodableList = std::vector<EncodableValue>;
using EncodableBytes = std::vector<uint8_t>;

class EncodableMap {
public:
    using Entry = std::pair<EncodableValue, EncodableValue>;

    EncodableMap() = default;
    EncodableMap(std::initializer_list<Entry> entries);

    // Sets `key` to `value`: replaces the value of an equal key in place,
    // otherwise appends the entry.
    void Set(EncodableValue key, EncodableValue value);
    // The value of the first entry whose key equals `key`, or null.
    const EncodableValue *Find(const EncodableValue &key) const;
    const EncodableValue *Find(const char *key) const;

    // Builds a map from decoded entries in one pass: a repeated key keeps the
    // position of its first entry and the value of its last, as Set() does.
    static EncodableMap FromEntries(std::vector<Entry> entries);

    // Defined out of line: Entry needs EncodableValue complete.
    const std::vector<Entry> &entries() const;
    size_t size() const;
    bool empty() const;
    std::vector<Entry>::const_iterator begin() const;
    std::vector<Entry>::const_iterator end() const;

    bool operator==(const EncodableMap &other) const;

private:
    std::vector<Entry> m_entries;
};

using EncodableVariant = std::variant<std::monostate, bool, int32_t, int64_t, double, std::string, EncodableBytes,
                                      EncodableList, EncodableMap>;

class EncodableValue : public EncodableVariant {
public:
    using EncodableVariant::EncodableVariant;
    EncodableValue() = default;
    // Without these, a string literal would become a bool.
    EncodableValue(const char *text) : EncodableVariant(std::string(text)) {}
    EncodableValue(std::string text) : EncodableVariant(std::move(text)) {}

    bool IsNull() const { return std::holds_alternative<std::monostate>(*this); }
    template <typename T> bool Is() const { return std::holds_alternative<T>(*this); }
    template <typename T> const T &Get() const { return std::get<T>(*this); }
    template <typename T> const T *GetIf() const { return std::get_if<T>(this); }

    // An integer of either width; other kinds are not integers.
    bool IsInteger() const { return Is<int32_t>() || Is<int64_t>(); }
    int64_t LongValue() const { return Is<int32_t>() ? Get<int32_t>() : Get<int64_t>(); }

    // Exact equality: kinds must match (int32 1 differs from int64 1), doubles
    // compare by bits (so NaN equals the same NaN and 0.0 differs from -0.0).
    bool operator==(const EncodableValue &other) const;
    bool operator!=(const EncodableValue &other) const { return !(*this == other); }
};
