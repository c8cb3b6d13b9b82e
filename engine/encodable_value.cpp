/*
 * Implements equality, hashing and an insertion-ordered map for variant values. The map keeps its
 * entries in a plain vector, which Set and Find scan from the front. FromEntries builds a whole
 * map through a temporary hash index instead, which avoids that scan for each key. The index
 * relies on ValueHash agreeing with EncodableValue's equality, so a change to one must be matched
 * in the other.
 */
#include "encodable_value.h"

#include <cstring>
#include <functional>
#include <string_view>
#include <unordered_map>

namespace {

// Depends on the order of the calls, so lists holding 1, 2 and 2, 1 normally hash differently.
size_t Combine(size_t seed, size_t value) { return seed ^ (value + 0x9E3779B97F4A7C15ull + (seed << 6) + (seed >> 2)); }

// A hash of the whole value: equal values always hash alike, and containers
// hash by their content, so that keys that differ only inside (lists of one
// size, say) do not all fall together and make building a map quadratic.
// Each key is hashed once; the decoder bounds the nesting.
size_t ValueHash(const EncodableValue &value)
{
    // Mixing in the alternative's index separates equal-looking contents of different types, which
    // equality also keeps apart.
    const size_t kind = value.index() * 0x9E3779B97F4A7C15ull;
    return std::visit(
        [kind](const auto &v) -> size_t {
            using T = std::decay_t<decltype(v)>;
            if constexpr (std::is_same_v<T, std::monostate>) {
                return kind;
            } else if constexpr (std::is_same_v<T, double>) {
                // Hashes the bit pattern because equality compares doubles by their bits.
                uint64_t bits;
                std::memcpy(&bits, &v, sizeof bits);
                return kind ^ std::hash<uint64_t>()(bits);
            } else if constexpr (std::is_same_v<T, std::string>) {
                return kind ^ std::hash<std::string_view>()(v);
            } else if constexpr (std::is_same_v<T, EncodableBytes>) {
                return kind ^ std::hash<std::string_view>()(
                                  std::string_view(reinterpret_cast<const char *>(v.data()), v.size()));
            } else if constexpr (std::is_same_v<T, EncodableList>) {
                size_t hash = kind ^ std::hash<size_t>()(v.size());
                for (const EncodableValue &item : v)
                    hash = Combine(hash, ValueHash(item));
                return hash;
            } else if constexpr (std::is_same_v<T, EncodableMap>) {
                // Entries are hashed in stored order, which is safe because map equality also
                // depends on that order.
                size_t hash = kind ^ std::hash<size_t>()(v.size());
                for (const auto &[key, item] : v)
                    hash = Combine(Combine(hash, ValueHash(key)), ValueHash(item));
                return hash;
            } else {
                return kind ^ std::hash<T>()(v);
            }
        },
        static_cast<const EncodableVariant &>(value));
}

} // namespace

EncodableMap::EncodableMap(std::initializer_list<Entry> entries)
{
    for (const Entry &entry : entries)
        Set(entry.first, entry.second);
}

// Replacing a value keeps the entry's position; a new key goes to the end. Each call scans
// linearly, so filling a large map this way takes quadratic time.
void EncodableMap::Set(EncodableValue key, EncodableValue value)
{
    for (Entry &entry : m_entries) {
        if (entry.first == key) {
            entry.second = std::move(value);
            return;
        }
    }
    m_entries.emplace_back(std::move(key), std::move(value));
}

// A repeated key keeps its first position and takes its last value: (a,1), (b,2), (a,3) becomes
// (a,3), (b,2).
EncodableMap EncodableMap::FromEntries(std::vector<Entry> entries)
{
    EncodableMap map;
    map.m_entries.reserve(entries.size());
    std::unordered_multimap<size_t, size_t> positions; // key hash -> index in m_entries
    positions.reserve(entries.size());
    for (Entry &entry : entries) {
        const size_t hash = ValueHash(entry.first);
        bool replaced = false;
        for (auto [it, end] = positions.equal_range(hash); it != end; ++it) {
            Entry &kept = map.m_entries[it->second];
            // Different keys can share a hash, so a match counts only once the keys themselves
            // compare equal.
            if (kept.first == entry.first) {
                kept.second = std::move(entry.second);
                replaced = true;
                break;
            }
        }
        if (!replaced) {
            positions.emplace(hash, map.m_entries.size());
            map.m_entries.push_back(std::move(entry));
        }
    }
    return map;
}

const std::vector<EncodableMap::Entry> &EncodableMap::entries() const { return m_entries; }
size_t EncodableMap::size() const { return m_entries.size(); }
bool EncodableMap::empty() const { return m_entries.empty(); }
std::vector<EncodableMap::Entry>::const_iterator EncodableMap::begin() const { return m_entries.begin(); }
std::vector<EncodableMap::Entry>::const_iterator EncodableMap::end() const { return m_entries.end(); }

// Returns null when the key is absent. The pointer refers into the entry vector, so adding an
// entry may invalidate it.
const EncodableValue *EncodableMap::Find(const EncodableValue &key) const
{
    for (const Entry &entry : m_entries)
        if (entry.first == key)
            return &entry.second;
    return nullptr;
}

const EncodableValue *EncodableMap::Find(const char *key) const { return Find(EncodableValue(key)); }

// Order counts: the same pairs inserted in another order make an unequal map.
bool EncodableMap::operator==(const EncodableMap &other) const { return m_entries == other.m_entries; }

bool EncodableValue::operator==(const EncodableValue &other) const
{
    if (index() != other.index())
        return false;
    // Comparing bits makes a NaN equal to itself, so it can be found again as a key, while 0.0 and
    // -0.0 stay distinct.
    if (const double *mine = GetIf<double>()) {
        const double theirs = other.Get<double>();
        return std::memcmp(mine, &theirs, sizeof(double)) == 0;
    }
    // The casts select the variant's own comparison; without them this operator would call itself
    // forever.
    return static_cast<const EncodableVariant &>(*this) == static_cast<const EncodableVariant &>(other);
}
