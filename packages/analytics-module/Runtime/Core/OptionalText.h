#pragma once
// Text that may be absent, persisted as a JSON string: absent is written as "" (the form every
// earlier release wrote), and reading takes a string as it is or null as absent.
#include "engine/serial/JsonSerializer.h"

#include <optional>
#include <string>

namespace TModules::Analytics {

struct OptionalText : std::optional<std::string> {
    using std::optional<std::string>::optional;
    using std::optional<std::string>::operator=;

    friend bool operator==(const OptionalText& a, const OptionalText& b) {
        return static_cast<const std::optional<std::string>&>(a) == static_cast<const std::optional<std::string>&>(b);
    }
};

}  // namespace TModules::Analytics

template <>
struct engine::JsonAdapter<TModules::Analytics::OptionalText> {
    static OrderedJson Write(const TModules::Analytics::OptionalText& text) { return OrderedJson(text.value_or("")); }
    static bool Read(const OrderedJson& in, TModules::Analytics::OptionalText& into, JsonReader& reader) {
        if (in.is_null()) {
            into.reset();
            return true;
        }
        if (!in.is_string()) return reader.Mismatch("string", in);
        into = in.get<std::string>();
        return true;
    }
};
