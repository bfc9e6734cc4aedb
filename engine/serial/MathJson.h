/*
 * Maps five vector types to JSON through one shared template. Each JsonAdapter specialisation only
 * inherits VectorJson, whose Write and Read walk the same name table up to the vector's length.
 * Components pass through the serializer's own value functions, so number rules and error paths
 * match those of ordinary members.
 */
#pragma once
// JSON forms of the engine's vector types: objects with members x, y, z, w in that order
// ({"x":1,"y":2,"z":3}). Members absent from the text keep their current value.
#include "engine/core/Math.h"
#include "engine/serial/JsonSerializer.h"

#include <string>

namespace engine {

namespace json_detail {
template <class V>
struct VectorJson {
    using S = typename V::value_type;
    static constexpr const char* kNames[] = {"x", "y", "z", "w"};
    static OrderedJson Write(const V& v) {
        OrderedJson out = OrderedJson::object();
        // The vector's length must not exceed the four names in kNames.
        for (int i = 0; i < V::length(); ++i) out[kNames[i]] = WriteValue(v[i]);
        return out;
    }
    static bool Read(const OrderedJson& in, V& into, JsonReader& r) {
        if (!in.is_object()) return r.Mismatch("object with members x, y" + std::string(V::length() > 2 ? ", z" : "") +
                                                   (V::length() > 3 ? ", w" : ""),
                                               in);
        // Reading into a copy makes the update all or nothing: {"x":5,"y":"a"} read into (1,2)
        // fails and leaves (1,2), not (5,2).
        V copy = into;
        for (int i = 0; i < V::length(); ++i) {
            auto it = in.find(kNames[i]);
            if (it == in.end()) continue;
            // Must stay alive during r.Read so that a mismatch message names the component.
            auto scope = r.Member(kNames[i]);
            S s = copy[i];
            if (!r.Read(*it, s)) return false;
            copy[i] = s;
        }
        into = copy;
        return true;
    }
};
}  // namespace json_detail

template <>
struct JsonAdapter<Vec2> : json_detail::VectorJson<Vec2> {};
template <>
struct JsonAdapter<Vec3> : json_detail::VectorJson<Vec3> {};
template <>
struct JsonAdapter<Vec4> : json_detail::VectorJson<Vec4> {};
template <>
struct JsonAdapter<glm::ivec2> : json_detail::VectorJson<glm::ivec2> {};
template <>
struct JsonAdapter<glm::ivec3> : json_detail::VectorJson<glm::ivec3> {};

}  // namespace engine
