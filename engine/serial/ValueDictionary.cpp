/*
 * Implements a tagged value and a small insertion-ordered dictionary of such values, kept in one
 * vector and searched linearly. Slots below m_count are live; those past it are spares whose key
 * buffers Append reuses. Add and Set both look a key up with Find before calling Append, which is
 * what keeps keys unique. Remove turns a live slot into a spare instead of shrinking the vector.
 */
#include "engine/serial/ValueDictionary.h"

#include "engine/log/Log.h"
#include "engine/serial/NumberText.h"

#include <algorithm>

namespace engine {

std::string_view ValueKindName(ValueKind kind) {
    switch (kind) {
        case ValueKind::None: return "none";
        case ValueKind::Text: return "text";
        case ValueKind::Int32: return "int32";
        case ValueKind::Int64: return "int64";
        case ValueKind::Float: return "float";
        case ValueKind::Double: return "double";
        case ValueKind::Bool: return "bool";
    }
    return "none";
}

// The returned view refers to the stored string or to the caller's fallback, so it must not
// outlive either.
std::string_view Value::Text(std::string_view fallback) const {
    const std::string* p = TryGet<std::string>();
    return p ? std::string_view(*p) : fallback;
}
int32_t Value::Int32(int32_t fallback) const {
    const int32_t* p = TryGet<int32_t>();
    return p ? *p : fallback;
}
int64_t Value::Int64(int64_t fallback) const {
    const int64_t* p = TryGet<int64_t>();
    return p ? *p : fallback;
}
float Value::Float(float fallback) const {
    const float* p = TryGet<float>();
    return p ? *p : fallback;
}
double Value::Double(double fallback) const {
    const double* p = TryGet<double>();
    return p ? *p : fallback;
}
bool Value::Bool(bool fallback) const {
    const bool* p = TryGet<bool>();
    return p ? *p : fallback;
}

// Accepts the two integer kinds only; a Float holding 3 gives nullopt.
std::optional<int64_t> Value::AsInteger() const {
    if (auto* p = TryGet<int32_t>()) return *p;
    if (auto* p = TryGet<int64_t>()) return *p;
    return std::nullopt;
}

// Widening can show or lose digits: a Float 0.1f becomes 0.10000000149011612, and an Int64 beyond
// 2^53 may be rounded. Text, Bool and None give nullopt.
std::optional<double> Value::AsNumber() const {
    if (auto* p = TryGet<int32_t>()) return static_cast<double>(*p);
    if (auto* p = TryGet<int64_t>()) return static_cast<double>(*p);
    if (auto* p = TryGet<float>()) return static_cast<double>(*p);
    if (auto* p = TryGet<double>()) return *p;
    return std::nullopt;
}

// The kind is not recoverable from the text: Int32 1 and Float 1 both give "1", and None gives the
// same empty string as an empty Text.
std::string ToText(const Value& value) {
    switch (value.Kind()) {
        case ValueKind::None: return {};
        case ValueKind::Text: return std::string(value.Text());
        case ValueKind::Int32: return std::to_string(value.Int32());
        case ValueKind::Int64: return std::to_string(value.Int64());
        case ValueKind::Float: return ShortestText(value.Float());
        case ValueKind::Double: return ShortestText(value.Double());
        case ValueKind::Bool: return value.Bool() ? "True" : "False";
    }
    return {};
}

ValueDictionary::ValueDictionary(std::initializer_list<Entry> entries) {
    m_entries.reserve(entries.size());
    // Going through Add means that a key repeated in the list keeps its first value and logs an
    // error.
    for (const Entry& e : entries) Add(e.key, e.value);
}

// Stops at m_count because spare slots can still hold the keys of removed entries.
size_t ValueDictionary::Find(std::string_view key) const {
    for (size_t i = 0; i < m_count; ++i)
        if (m_entries[i].key == key) return i;
    return kNotFound;
}

// The caller must already know that the key is absent. Growing the vector here can invalidate
// pointers obtained from TryGet.
void ValueDictionary::Append(std::string_view key, Value&& value) {
    if (m_count < m_entries.size()) {
        Entry& slot = m_entries[m_count];
        slot.key.assign(key.data(), key.size());  // reuses the cleared slot's buffer
        slot.value = std::move(value);
    } else {
        m_entries.push_back(Entry{std::string(key), std::move(value)});
    }
    ++m_count;
}

bool ValueDictionary::Add(std::string_view key, Value value) {
    if (Find(key) != kNotFound) {
        Log::Error("ValueDictionary: key '" + std::string(key) + "' is already present; Add ignored (use Set to replace)");
        return false;
    }
    Append(key, std::move(value));
    return true;
}

// Replacing a value keeps the entry's position; a new key goes to the end.
void ValueDictionary::Set(std::string_view key, Value value) {
    size_t i = Find(key);
    if (i != kNotFound)
        m_entries[i].value = std::move(value);
    else
        Append(key, std::move(value));
}

const Value* ValueDictionary::TryGet(std::string_view key) const {
    size_t i = Find(key);
    return i == kNotFound ? nullptr : &m_entries[i].value;
}

Value* ValueDictionary::TryGet(std::string_view key) {
    size_t i = Find(key);
    return i == kNotFound ? nullptr : &m_entries[i].value;
}

bool ValueDictionary::Remove(std::string_view key) {
    size_t i = Find(key);
    if (i == kNotFound) return false;
    // Rotate the removed slot past the live ones so its key buffer stays available for reuse.
    auto first = m_entries.begin() + static_cast<std::ptrdiff_t>(i);
    // With live keys a, b, c, removing a gives b, c, a, and the lower count then leaves a as the
    // first spare. The order of the remaining entries is unchanged.
    std::rotate(first, first + 1, m_entries.begin() + static_cast<std::ptrdiff_t>(m_count));
    --m_count;
    // Drops the removed value at once instead of holding it until the slot is reused.
    m_entries[m_count].value = Value();
    return true;
}

void ValueDictionary::Reserve(size_t count) { m_entries.reserve(count); }

// Order counts: the same pairs added in a different order compare unequal. Spare slots are
// ignored.
bool ValueDictionary::operator==(const ValueDictionary& other) const {
    if (m_count != other.m_count) return false;
    for (size_t i = 0; i < m_count; ++i)
        if (m_entries[i].key != other.m_entries[i].key || !(m_entries[i].value == other.m_entries[i].value)) return false;
    return true;
}

}  // namespace engine
