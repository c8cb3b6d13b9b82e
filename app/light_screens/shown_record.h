#pragma once
// The record a screen that steps through a shared list shows: its index,
// kept on the same record when the list changes in place, and stepping
// forward and back around the ends.
#include <algorithm>
#include <memory>
#include <vector>

template <class Record> class ZelvaneShownRecord {
public:
    using Ptr = std::shared_ptr<Record>;
    using List = std::vector<Ptr>;

    // On `initial`, or the first record when the list does not hold it.
    void open(const List &list, const Ptr &initial)
    {
        const auto found = std::find(list.begin(), list.end(), initial);
        m_index = found == list.end() ? 0 : int(found - list.begin());
        m_record = current(list);
    }
    // The record at the index (none for an empty list).
    Ptr current(const List &list) const
    {
        if (list.empty())
            return {};
        return list[size_t(std::clamp(m_index, 0, int(list.size()) - 1))];
    }
    // Follows the shown record when it moved, else stays inside the list.
    void follow(const List &list)
    {
        const auto found = std::find(list.begin(), list.end(), m_record);
        if (found != list.end())
            m_index = int(found - list.begin());
        else
            m_index = list.empty() ? 0 : std::clamp(m_index, 0, int(list.size()) - 1);
        m_record = current(list);
    }
    // One step forward (1) or back (-1), around the ends.
    void step(const List &list, int delta)
    {
        if (list.empty())
            return;
        const int count = int(list.size());
        m_index = ((m_index + delta) % count + count) % count;
        m_record = current(list);
    }
    int index() const { return m_index; }

private:
    int m_index = 0;
    Ptr m_record;
};
