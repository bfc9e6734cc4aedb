#pragma once
// The text a report gives a value (the modules' logs use it for messages and arguments).
#include "engine/serial/NumberText.h"
#include "engine/serial/ValueDictionary.h"

#include <concepts>
#include <cstddef>
#include <exception>
#include <optional>
#include <ostream>
#include <sstream>
#include <string>
#include <string_view>
#include <type_traits>

namespace engine {

namespace value_text_detail {
template <class T>
struct IsOptional : std::false_type {};
template <class T>
struct IsOptional<std::optional<T>> : std::true_type {};
template <class T>
concept Streamable = requires(std::ostream& os, const T& v) { os << v; };
}  // namespace value_text_detail

/// Text as it is, booleans "True" / "False", integers in decimal, floating-point numbers in their
/// shortest round-trip form, engine values by their text form, enums by their number, exceptions
/// by what(), anything else through operator<<. An absent value (null pointer, empty optional) is
/// the empty text.
template <class T>
std::string ValueText(const T& value) {
    if constexpr (std::same_as<T, bool>) {
        return value ? "True" : "False";
    } else if constexpr (std::same_as<T, std::nullptr_t>) {
        return {};
    } else if constexpr (std::is_pointer_v<T> && std::is_convertible_v<T, std::string_view>) {
        return value ? std::string(value) : std::string();
    } else if constexpr (std::is_convertible_v<const T&, std::string_view>) {
        return std::string(std::string_view(value));
    } else if constexpr (std::same_as<T, char>) {
        return std::string(1, value);
    } else if constexpr (std::is_integral_v<T>) {
        return std::to_string(value);
    } else if constexpr (std::same_as<T, float> || std::same_as<T, double>) {
        return ShortestText(value);
    } else if constexpr (std::is_floating_point_v<T>) {
        return ShortestText(static_cast<double>(value));
    } else if constexpr (std::same_as<T, Value>) {
        return ToText(value);
    } else if constexpr (std::is_enum_v<T>) {
        return std::to_string(static_cast<std::underlying_type_t<T>>(value));
    } else if constexpr (value_text_detail::IsOptional<T>::value) {
        return value ? ValueText(*value) : std::string();
    } else if constexpr (std::is_base_of_v<std::exception, T>) {
        return value.what();
    } else if constexpr (value_text_detail::Streamable<T>) {
        std::ostringstream out;
        out << value;
        return out.str();
    } else {
        static_assert(!sizeof(T), "this value has no text form for a report");
    }
}

}  // namespace engine
