#pragma once
// An icon named by a text key (by convention the item kind's dataName). The renderer makes the
// textures and resolves keys; records only carry the key. Stored as the key text, or null.
#include "engine/serial/JsonSerializer.h"

#include <string>

namespace trayful {

struct SpriteRef {
    std::string key;  ///< empty for "no icon"

    bool IsEmpty() const { return key.empty(); }
    bool operator==(const SpriteRef&) const = default;
};

}  // namespace trayful

namespace engine {

template <>
struct JsonAdapter<trayful::SpriteRef> {
    static OrderedJson Write(const trayful::SpriteRef& ref) {
        return ref.IsEmpty() ? OrderedJson(nullptr) : OrderedJson(ref.key);
    }
    static bool Read(const OrderedJson& in, trayful::SpriteRef& into, JsonReader& reader) {
        if (in.is_null()) {
            into.key.clear();
            return true;
        }
        if (!in.is_string()) return reader.Mismatch("icon key or null", in);
        into.key = in.get<std::string>();
        return true;
    }
};

}  // namespace engine
