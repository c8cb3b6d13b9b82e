#include "encodable_value.h"

#include <cstring>

EncodableMap::EncodableMap(std::initializer_list<Entry> entries)
{
    for (const Entry &entry : entries)
        Set(entry.first, entry.second);
}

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

const EncodableValue *EncodableMap::Find(const EncodableValue &key) const
{
    for (const Entry &entry : m_entries)
        if (entry.first == key)
            return &entry.second;
    return nullptr;
}

const EncodableValue *EncodableMap::Find(const char *key) const { return Find(EncodableValue(key)); }

bool EncodableMap::operator==(const EncodableMap &other) const { return m_entries == other.m_entries; }

bool EncodableValue::operator==(const EncodableValue &other) const
{
    if (index() != other.index())
        return false;
    if (const double *mine = GetIf<double>()) {
        const double theirs = other.Get<double>();
        return std::memcmp(mine, &theirs, sizeof(double)) == 0;
    }
    return static_cast<const EncodableVariant &>(*this) == static_cast<const EncodableVariant &>(other);
}
