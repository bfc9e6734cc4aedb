#pragma once
// An item template named by its object name. Templates are scene objects built in code; the
// spawner resolves the name to a template. Stored as the name text, or null.
#include "engine/serial/JsonSerializer.h"

#include <string>

namespace trayful {

struct PrefabRef {
    std::string name;  ///< the template's object name; empty for "no template"

    bool IsEmpty() const { return name.empty(); }
    bool operator==(const PrefabRef&) const = default;
};

}  // namespace trayful

namespace engine {

template <>
struct JsonAdapter<trayful::PrefabRef> {
    static OrderedJson Write(const trayful::PrefabRef& ref) {
        return ref.IsEmpty() ? OrderedJson(nullptr) : OrderedJson(ref.name);
    }
    static bool Read(const OrderedJson& in, trayful::PrefabRef& into, JsonReader& reader) {
        if (in.is_null()) {
            into.name.clear();
            return true;
        }
        if (!in.is_string()) return reader.Mismatch("template name or null", in);
        into.name = in.get<std::string>();
        return true;
    }
};

}  // namespace engine
