#pragma once
// A small typed value and an insertion-ordered dictionary of them, the shape in which event
// parameters and user properties travel. Values are one of: none, text, int32, int64, float,
// double, bool.
#include <concepts>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <variant>
#include <vector>

namespace engine {

enum class ValueKind : uint8_t { None, Text, Int32, Int64, Float, Double, Bool };

/// Name of a kind as used in messages ("none", "text", "int32", ...).
std::string_view ValueKindName(ValueKind kind);

template <class I>
concept ValueInteger = std::integral<I> && !std::same_as<I, bool> && !std::same_as<I, char> &&
                       !std::same_as<I, char8_t> && !std::same_as<I, char16_t> && !std::same_as<I, char32_t> &&
                       !std::same_as<I, wchar_t> && !(std::is_unsigned_v<I> && sizeof(I) >= 8);

class Value {
public:
    Value() = default;
    Value(std::string text) : m_data(std::move(text)) {}
    Value(std::string_view text) : m_data(std::string(text)) {}
    Value(const char* text) : m_data(std::string(text ? text : "")) {}
    /// Signed integers up to 32 bits and unsigned up to 16 bits are int32; wider ones int64.
    /// Unsigned 64-bit integers are refused at compile time: cast them to int64_t knowingly.
    template <ValueInteger I>
    Value(I number) {
        if constexpr ((std::is_signed_v<I> && sizeof(I) <= 4) || (std::is_unsigned_v<I> && sizeof(I) < 4))
            m_data = static_cast<int32_t>(number);
        else
            m_data = static_cast<int64_t>(number);
    }
    Value(float number) : m_data(number) {}
    Value(double number) : m_data(number) {}
    Value(bool flag) : m_data(flag) {}

    ValueKind Kind() const { return static_cast<ValueKind>(m_data.index()); }
    bool IsNone() const { return Kind() == ValueKind::None; }

    /// The stored value when the kind matches exactly, else the fallback.
    std::string_view Text(std::string_view fallback = {}) const;
    int32_t Int32(int32_t fallback = 0) const;
    int64_t Int64(int64_t fallback = 0) const;
    float Float(float fallback = 0) const;
    double Double(double fallback = 0) const;
    bool Bool(bool fallback = false) const;

    /// Pointer to the stored value when its type is T exactly (std::string, int32_t, int64_t,
    /// float, double, bool), else nullptr. Valid until the value changes.
    template <class T>
    const T* TryGet() const { return std::get_if<T>(&m_data); }

    /// Either integer kind, widened; empty for every other kind.
    std::optional<int64_t> AsInteger() const;
    /// Any numeric kind (integers, float, double) as a double; empty for text, bool and none.
    std::optional<double> AsNumber() const;

    bool operator==(const Value& other) const = default;

private:
    // Alternative order matches ValueKind.
    std::variant<std::monostate, std::string, int32_t, int64_t, float, double, bool> m_data;
};

/// Text form: integers in decimal, booleans "True" / "False", float and double in their shortest
/// round-trip decimal form (see ShortestText), text as it is, none as the empty string.
std::string ToText(const Value& value);

/// Insertion-ordered map from text keys to values in which every key occurs once. Lookups are
/// linear: these dictionaries hold tens of entries and are built once, then cleared and refilled
/// (per event, say), so Clear keeps both the entry slots and their key buffers for reuse.
class ValueDictionary {
public:
    struct Entry {
        std::string key;
        Value value;
    };
    using const_iterator = std::vector<Entry>::const_iterator;

    ValueDictionary() = default;
    ValueDictionary(std::initializer_list<Entry> entries);

    /// Adds a new key at the end. A key already present is refused: returns false, logs an error
    /// naming the key and keeps the old value.
    bool Add(std::string_view key, Value value);
    /// Replaces the value of a present key where it stands, or adds the key at the end.
    void Set(std::string_view key, Value value);
    /// The key's value, or nullptr when absent. Valid until the dictionary next changes shape.
    const Value* TryGet(std::string_view key) const;
    Value* TryGet(std::string_view key);
    bool Contains(std::string_view key) const { return Find(key) != kNotFound; }
    /// Removes the key, keeping the order of the others; false when it was absent.
    bool Remove(std::string_view key);
    /// Empties the dictionary; capacity and key buffers are kept.
    void Clear() { m_count = 0; }
    void Reserve(size_t count);

    size_t Count() const { return m_count; }
    bool Empty() const { return m_count == 0; }
    /// Number of entries that fit before the dictionary allocates again.
    size_t Capacity() const { return m_entries.capacity(); }

    const_iterator begin() const { return m_entries.begin(); }
    const_iterator end() const { return m_entries.begin() + static_cast<std::ptrdiff_t>(m_count); }

    /// Same keys with equal values in the same order.
    bool operator==(const ValueDictionary& other) const;

private:
    static constexpr size_t kNotFound = static_cast<size_t>(-1);
    size_t Find(std::string_view key) const;
    void Append(std::string_view key, Value&& value);

    // Slots [0, m_count) are live; the rest are cleared entries kept for their key buffers.
    std::vector<Entry> m_entries;
    size_t m_count = 0;
};

}  // namespace engine
