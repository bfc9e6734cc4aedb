#pragma once
// A small map that enumerates in insertion order (the gameplay's counts are read "first entry
// first"). Lookups are linear: the maps hold a handful of kinds.
#include <utility>
#include <vector>

namespace trayful {

template <class K, class V>
class OrderedMap {
public:
    using Entry = std::pair<K, V>;
    V* Find(const K& key) {
        for (auto& e : m_entries)
            if (e.first == key) return &e.second;
        return nullptr;
    }
    const V* Find(const K& key) const { return const_cast<OrderedMap*>(this)->Find(key); }
    bool Contains(const K& key) const { return Find(key) != nullptr; }
    /// Adds a new key; false (and no change) when the key is present.
    bool Add(const K& key, V value) {
        if (Contains(key)) return false;
        m_entries.emplace_back(key, std::move(value));
        return true;
    }
    V& operator[](const K& key) {
        if (V* v = Find(key)) return *v;
        m_entries.emplace_back(key, V{});
        return m_entries.back().second;
    }
    bool Remove(const K& key) {
        for (auto it = m_entries.begin(); it != m_entries.end(); ++it)
            if (it->first == key) {
                m_entries.erase(it);
                return true;
            }
        return false;
    }
    size_t size() const { return m_entries.size(); }
    bool empty() const { return m_entries.empty(); }
    void clear() { m_entries.clear(); }
    auto begin() { return m_entries.begin(); }
    auto end() { return m_entries.end(); }
    auto begin() const { return m_entries.begin(); }
    auto end() const { return m_entries.end(); }

private:
    std::vector<Entry> m_entries;
};

}  // namespace trayful
