#pragma once
// JSON reading and writing of any class from its field list:
//   template <class V> void Fields(V& v) { v("timeToLeft", timeToLeft); v("name", name); }
// Members are written in declaration order under their field names. Reading overwrites the
// members present, leaves absent ones as they are, ignores unknown ones and accepts older names
// given with FormerNames. Containers (vectors, string maps, value dictionaries) are replaced as a
// whole; nested records are merged member by member. Scene references (Ref<T> and vectors of
// them) are never written or read.
//
// Member types: bool; every integer type (range-checked: a fractional or out-of-range number is
// a mismatch); float and double (a float is written in its own shortest form, 0.1f as 0.1, and
// an integral value keeps its fraction mark, 1.0f as 1.0, so it reads back as a number with a
// fraction); std::string; enums (integers, or names through EnumNames<E>); std::vector,
// std::optional (empty is null), std::map with std::string keys; ValueDictionary; classes with
// Fields; and any type with a JsonAdapter<T> specialisation, which takes precedence:
//   template <> struct engine::JsonAdapter<Colour> {
//       static nlohmann::ordered_json Write(const Colour& c);
//       static bool Read(const nlohmann::ordered_json& in, Colour& into, engine::JsonReader& r);
//   };
// Non-finite floats are written as null (JSON has no form for them) and null does not read back
// into a number.
#include "engine/serial/FieldTraits.h"
#include "engine/serial/NumberText.h"
#include "engine/serial/ValueDictionary.h"

#include <nlohmann/json.hpp>

#include <charconv>
#include <concepts>
#include <limits>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <vector>

namespace engine {

class Resources;
using OrderedJson = nlohmann::ordered_json;

/// Specialise to give a type its own JSON form (see the header comment).
template <class T>
struct JsonAdapter {};

/// State of one read: the member path for messages, the first error, and the database that
/// asset references bind to. Adapters read nested values through Read so paths stay right.
class JsonReader {
public:
    explicit JsonReader(Resources* resources = nullptr) : m_resources(resources) {}
    JsonReader(const JsonReader&) = delete;
    JsonReader& operator=(const JsonReader&) = delete;

    /// Reads `in` into `into`; false on the first mismatch, with the message in Error().
    template <class T>
    bool Read(const OrderedJson& in, T& into);

    /// Records "member '<path>': expected <expected>, got <type of got>"; returns false.
    bool Mismatch(std::string_view expected, const OrderedJson& got);
    /// Records "member '<path>': <message>" (or just the message at the top level); returns false.
    bool Fail(std::string_view message);
    /// The first recorded error, empty while none.
    const std::string& Error() const { return m_error; }
    /// The database asset references resolve through; nullptr outside asset loading.
    Resources* GetResources() const { return m_resources; }

    /// Extends the member path until the scope ends: ".name", "[index]", "[\"key\"]".
    class [[nodiscard]] PathScope {
    public:
        PathScope(JsonReader& reader, size_t restore) : m_reader(reader), m_restore(restore) {}
        ~PathScope() { m_reader.m_path.resize(m_restore); }
        PathScope(const PathScope&) = delete;
        PathScope& operator=(const PathScope&) = delete;

    private:
        JsonReader& m_reader;
        size_t m_restore;
    };
    PathScope Member(std::string_view name);
    PathScope Index(size_t index);
    PathScope Key(std::string_view key);

private:
    std::string m_path;
    std::string m_error;
    Resources* m_resources;
};

namespace json_detail {

template <class>
inline constexpr bool kAlwaysFalse = false;

template <class T>
struct IsVector : std::false_type {};
template <class T, class A>
struct IsVector<std::vector<T, A>> : std::true_type {};

template <class T>
struct IsOptional : std::false_type {};
template <class T>
struct IsOptional<std::optional<T>> : std::true_type {};

template <class T>
struct IsStringMap : std::false_type {};
template <class V, class C, class A>
struct IsStringMap<std::map<std::string, V, C, A>> : std::true_type {};

/// Members the serializer passes over: scene references and lists of them.
template <class T>
constexpr bool IsSceneReference() {
    if constexpr (IsRefType<T>::value) return true;
    else if constexpr (IsVector<T>::value) return IsRefType<typename T::value_type>::value;
    else return false;
}

struct FieldProbe {
    template <class... Args>
    void operator()(Args&&...) {}
};
template <class T>
concept HasFieldList = requires(T& t, FieldProbe& p) { t.Fields(p); };

template <class T>
concept HasAdapter = requires(const T& value, T& into, const OrderedJson& in, JsonReader& r) {
    { JsonAdapter<T>::Write(value) } -> std::convertible_to<OrderedJson>;
    { JsonAdapter<T>::Read(in, into, r) } -> std::same_as<bool>;
};

template <class T>
concept Integer = std::integral<T> && !std::same_as<T, bool>;

OrderedJson WriteDictionary(const ValueDictionary& dictionary);
bool ReadDictionary(const OrderedJson& in, ValueDictionary& into, JsonReader& reader);
/// Integer checks shared by every width: the value as int64/uint64 when it is a whole number in
/// [min, max], else a recorded mismatch.
bool ReadSigned(const OrderedJson& in, int64_t min, int64_t max, int64_t& out, JsonReader& reader);
bool ReadUnsigned(const OrderedJson& in, uint64_t max, uint64_t& out, JsonReader& reader);
bool ReadFloat(const OrderedJson& in, float& out, JsonReader& reader);
bool ReadDouble(const OrderedJson& in, double& out, JsonReader& reader);
/// Finds a member by its name, or nullptr.
const OrderedJson* FindMember(const OrderedJson& object, std::string_view name, std::string_view* foundAs);

template <class T>
OrderedJson WriteValue(const T& value);

struct WriteVisitor {
    OrderedJson& out;
    template <class T, class... Extras>
    void operator()(std::string_view name, T& member, Extras&&...) {
        if constexpr (!IsSceneReference<std::remove_cv_t<T>>()) out[std::string(name)] = WriteValue(member);
    }
};

template <class E>
OrderedJson WriteEnum(E value) {
    if constexpr (NamedEnum<E>) {
        for (const auto& entry : EnumNames<E>::entries)
            if (entry.first == value) return OrderedJson(std::string(entry.second));
    }
    using U = std::underlying_type_t<E>;
    if constexpr (std::is_signed_v<U>) return OrderedJson(static_cast<int64_t>(value));
    else return OrderedJson(static_cast<uint64_t>(value));
}

template <class T>
OrderedJson WriteValue(const T& value) {
    if constexpr (HasAdapter<T>) {
        return OrderedJson(JsonAdapter<T>::Write(value));
    } else if constexpr (std::same_as<T, bool>) {
        return OrderedJson(value);
    } else if constexpr (Integer<T>) {
        if constexpr (std::is_signed_v<T>) return OrderedJson(static_cast<int64_t>(value));
        else return OrderedJson(static_cast<uint64_t>(value));
    } else if constexpr (std::same_as<T, float>) {
        return OrderedJson(FloatAsShortestDouble(value));
    } else if constexpr (std::same_as<T, double>) {
        return OrderedJson(value);
    } else if constexpr (std::same_as<T, std::string>) {
        return OrderedJson(value);
    } else if constexpr (std::is_enum_v<T>) {
        return WriteEnum(value);
    } else if constexpr (std::same_as<T, ValueDictionary>) {
        return WriteDictionary(value);
    } else if constexpr (IsVector<T>::value) {
        OrderedJson out = OrderedJson::array();
        for (const auto& element : value) out.push_back(WriteValue<typename T::value_type>(element));
        return out;
    } else if constexpr (IsOptional<T>::value) {
        return value ? WriteValue(*value) : OrderedJson(nullptr);
    } else if constexpr (IsStringMap<T>::value) {
        OrderedJson out = OrderedJson::object();
        for (const auto& [key, element] : value) out[key] = WriteValue(element);
        return out;
    } else if constexpr (HasFieldList<T>) {
        OrderedJson out = OrderedJson::object();
        WriteVisitor visitor{out};
        // Field lists take non-const members because the same list serves readers too.
        const_cast<T&>(value).Fields(visitor);
        return out;
    } else {
        static_assert(kAlwaysFalse<T>,
                      "this member type has no JSON form: give it Fields, specialise engine::JsonAdapter for it, "
                      "or leave it out of the field list");
    }
}

template <class... Extras>
const OrderedJson* FindFormer(const OrderedJson& object, std::string_view* foundAs, const Extras&... extras) {
    const OrderedJson* found = nullptr;
    [[maybe_unused]] auto tryNames = [&](const auto& extra) {
        if constexpr (std::same_as<std::remove_cvref_t<decltype(extra)>, FormerNames>) {
            for (std::string_view older : extra) {
                if (found) return;
                found = FindMember(object, older, foundAs);
            }
        }
    };
    (tryNames(extras), ...);
    return found;
}

struct ReadVisitor {
    const OrderedJson& object;
    JsonReader& reader;
    bool ok = true;

    template <class T, class... Extras>
    void operator()(std::string_view name, T& member, const Extras&... extras) {
        if constexpr (!IsSceneReference<std::remove_cv_t<T>>()) {
            if (!ok) return;
            std::string_view foundAs = name;
            const OrderedJson* in = FindMember(object, name, &foundAs);
            if (!in) in = FindFormer(object, &foundAs, extras...);
            if (!in) return;
            auto scope = reader.Member(foundAs);
            ok = reader.Read(*in, member);
        }
    }
};

template <class E>
bool ReadEnum(const OrderedJson& in, E& into, JsonReader& reader) {
    if constexpr (NamedEnum<E>) {
        if (in.is_string()) {
            const auto& text = in.get_ref<const std::string&>();
            for (const auto& entry : EnumNames<E>::entries)
                if (text == entry.second) {
                    into = entry.first;
                    return true;
                }
            std::string expected = "expected one of";
            bool first = true;
            for (const auto& entry : EnumNames<E>::entries) {
                expected += first ? " '" : ", '";
                expected += entry.second;
                expected += "'";
                first = false;
            }
            return reader.Fail(expected + ", got '" + text + "'");
        }
        if (!in.is_number()) return reader.Mismatch("enum name or integer", in);
    }
    using U = std::underlying_type_t<E>;
    if constexpr (std::is_signed_v<U>) {
        int64_t v = 0;
        if (!ReadSigned(in, std::numeric_limits<U>::min(), std::numeric_limits<U>::max(), v, reader)) return false;
        into = static_cast<E>(v);
    } else {
        uint64_t v = 0;
        if (!ReadUnsigned(in, std::numeric_limits<U>::max(), v, reader)) return false;
        into = static_cast<E>(v);
    }
    return true;
}

template <class T>
bool ReadValue(const OrderedJson& in, T& into, JsonReader& reader) {
    if constexpr (HasAdapter<T>) {
        return JsonAdapter<T>::Read(in, into, reader);
    } else if constexpr (std::same_as<T, bool>) {
        if (!in.is_boolean()) return reader.Mismatch("boolean", in);
        into = in.get<bool>();
        return true;
    } else if constexpr (Integer<T>) {
        if constexpr (std::is_signed_v<T>) {
            int64_t v = 0;
            if (!ReadSigned(in, std::numeric_limits<T>::min(), std::numeric_limits<T>::max(), v, reader)) return false;
            into = static_cast<T>(v);
        } else {
            uint64_t v = 0;
            if (!ReadUnsigned(in, std::numeric_limits<T>::max(), v, reader)) return false;
            into = static_cast<T>(v);
        }
        return true;
    } else if constexpr (std::same_as<T, float>) {
        return ReadFloat(in, into, reader);
    } else if constexpr (std::same_as<T, double>) {
        return ReadDouble(in, into, reader);
    } else if constexpr (std::same_as<T, std::string>) {
        if (!in.is_string()) return reader.Mismatch("string", in);
        into = in.get_ref<const std::string&>();
        return true;
    } else if constexpr (std::is_enum_v<T>) {
        return ReadEnum(in, into, reader);
    } else if constexpr (std::same_as<T, ValueDictionary>) {
        return ReadDictionary(in, into, reader);
    } else if constexpr (IsVector<T>::value) {
        if (!in.is_array()) return reader.Mismatch("array", in);
        T fresh;
        fresh.reserve(in.size());
        for (size_t i = 0; i < in.size(); ++i) {
            auto scope = reader.Index(i);
            typename T::value_type element{};
            if (!reader.Read(in[i], element)) return false;
            fresh.push_back(std::move(element));
        }
        into = std::move(fresh);
        return true;
    } else if constexpr (IsOptional<T>::value) {
        if (in.is_null()) {
            into.reset();
            return true;
        }
        if (into) return reader.Read(in, *into);
        typename T::value_type fresh{};
        if (!reader.Read(in, fresh)) return false;
        into = std::move(fresh);
        return true;
    } else if constexpr (IsStringMap<T>::value) {
        if (!in.is_object()) return reader.Mismatch("object", in);
        T fresh;
        for (const auto& [key, element] : in.items()) {
            auto scope = reader.Key(key);
            typename T::mapped_type value{};
            if (!reader.Read(element, value)) return false;
            fresh.insert_or_assign(key, std::move(value));
        }
        into = std::move(fresh);
        return true;
    } else if constexpr (HasFieldList<T>) {
        if (!in.is_object()) return reader.Mismatch("object", in);
        ReadVisitor visitor{in, reader};
        into.Fields(visitor);
        return visitor.ok;
    } else {
        static_assert(kAlwaysFalse<T>,
                      "this member type has no JSON form: give it Fields, specialise engine::JsonAdapter for it, "
                      "or leave it out of the field list");
    }
}

/// A string's compact text, quotes included, the same as Dump gives.
void AppendQuoted(std::string& out, std::string_view text);
/// Dump's compact text of a value.
void AppendValueText(std::string& out, const OrderedJson& value);

/// Compact text written straight from the members, without building a value first: bools,
/// integers, strings, field lists, vectors, optionals and string maps. Every other member (floats,
/// enums, dictionaries, adapters) is written through its value, so the text is the same as
/// Dump(WriteValue(value)) in every case (about a sixth of the time for a record of strings and
/// integers: bench/AnalyticsQueueBench.cpp, BM_AnalyticsRecordText).
template <class T>
void AppendValue(std::string& out, const T& value);

struct AppendVisitor {
    std::string& out;
    bool first = true;
    template <class T, class... Extras>
    void operator()(std::string_view name, T& member, Extras&&...) {
        if constexpr (!IsSceneReference<std::remove_cv_t<T>>()) {
            if (!first) out += ',';
            first = false;
            AppendQuoted(out, name);
            out += ':';
            AppendValue(out, member);
        }
    }
};

template <class T>
void AppendValue(std::string& out, const T& value) {
    if constexpr (HasAdapter<T>) {
        AppendValueText(out, WriteValue(value));
    } else if constexpr (std::same_as<T, bool>) {
        out += value ? "true" : "false";
    } else if constexpr (Integer<T>) {
        char digits[24];
        const auto end = std::to_chars(digits, digits + sizeof digits, value).ptr;
        out.append(digits, end);
    } else if constexpr (std::same_as<T, std::string>) {
        AppendQuoted(out, value);
    } else if constexpr (IsVector<T>::value) {
        out += '[';
        bool first = true;
        for (const auto& element : value) {
            if (!first) out += ',';
            first = false;
            AppendValue<typename T::value_type>(out, element);
        }
        out += ']';
    } else if constexpr (IsOptional<T>::value) {
        if (value) AppendValue(out, *value);
        else out += "null";
    } else if constexpr (IsStringMap<T>::value) {
        out += '{';
        bool first = true;
        for (const auto& [key, element] : value) {
            if (!first) out += ',';
            first = false;
            AppendQuoted(out, key);
            out += ':';
            AppendValue(out, element);
        }
        out += '}';
    } else if constexpr (HasFieldList<T> && !std::same_as<T, ValueDictionary>) {
        out += '{';
        AppendVisitor visitor{out};
        const_cast<T&>(value).Fields(visitor);
        out += '}';
    } else {
        AppendValueText(out, WriteValue(value));
    }
}

}  // namespace json_detail

template <class T>
bool JsonReader::Read(const OrderedJson& in, T& into) {
    return json_detail::ReadValue(in, into, *this);
}

namespace Json {

/// Prints a JSON value: compact ({"a":1,"b":"x"}) or indented by 4 spaces. Invalid UTF-8 in
/// strings is replaced with U+FFFD rather than failing.
std::string Dump(const OrderedJson& value, bool indented = false);
/// Parses text; on failure returns false with "malformed JSON at line L, column C: reason".
bool Parse(std::string_view text, OrderedJson& out, std::string* error = nullptr);

/// The JSON value of anything the serializer supports.
template <class T>
OrderedJson ToValue(const T& value) {
    return json_detail::WriteValue(value);
}

/// Reads a JSON value into `into`. On failure returns false with the message (naming the member
/// path and the expected type) in *error; `into` is left as it was when T is copyable, and
/// otherwise keeps the members read before the mismatch.
template <class T>
bool FromValue(const OrderedJson& in, T& into, std::string* error = nullptr) {
    JsonReader reader;
    bool ok;
    if constexpr (std::is_copy_constructible_v<T> && std::is_move_assignable_v<T>) {
        T staged(into);
        ok = reader.Read(in, staged);
        if (ok) into = std::move(staged);
    } else {
        ok = reader.Read(in, into);
    }
    if (!ok && error) *error = reader.Error();
    return ok;
}

/// JSON text of a value, members in declaration order; compact unless indented.
template <class T>
std::string ToJson(const T& value, bool indented = false) {
    if (indented) return Dump(ToValue(value), true);
    std::string out;
    json_detail::AppendValue(out, value);
    return out;
}

/// Appends a string's compact JSON form, quotes included, as Dump writes it.
inline void AppendString(std::string& out, std::string_view text) { json_detail::AppendQuoted(out, text); }

/// Parses text and reads it into `into`, with FromValue's rules; malformed text is an error too.
template <class T>
bool FromJson(std::string_view text, T& into, std::string* error = nullptr) {
    OrderedJson parsed;
    if (!Parse(text, parsed, error)) return false;
    return FromValue(parsed, into, error);
}

}  // namespace Json

}  // namespace engine
