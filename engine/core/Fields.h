#pragma once
// Field lists: every serialized or cloned class lists its fields once, in declaration order,
//   template <class V> void Fields(V& v) { v("timeToLeft", timeToLeft); }
// The same list drives JSON, asset loading and reference remapping when cloning.
#include "engine/core/Object.h"

#include <unordered_map>
#include <vector>

namespace engine {

template <class T, class V>
concept HasFields = requires(T& t, V& v) { t.Fields(v); };

/// Originals' handles to their clones' handles, for one cloned subtree.
struct CloneMap {
    std::unordered_map<ObjectHandle, ObjectHandle, ObjectHandleHash> map;
    ObjectHandle Find(ObjectHandle h) const {
        auto it = map.find(h);
        return it == map.end() ? ObjectHandle{} : it->second;
    }
};

/// Points every Ref into the cloned subtree at the clone's own object; others stay as they are.
struct RemapVisitor {
    const CloneMap& map;

    template <class T, class... Extra>
    void operator()(std::string_view, T& member, Extra&&...) { Remap(member); }

    template <class T>
    void Remap(Ref<T>& r) {
        ObjectHandle h = map.Find(r.Handle());
        if (!h.IsNull()) r.RebindUnchecked(h);
    }
    template <class T>
    void Remap(std::vector<T>& v) {
        for (auto& e : v) Remap(e);
    }
    template <class T>
    void Remap(T& value) {
        if constexpr (HasFields<T, RemapVisitor>) value.Fields(*this);
    }
};

template <class T>
void RemapFieldsOf(T& object, const CloneMap& map) {
    if constexpr (HasFields<T, RemapVisitor>) {
        RemapVisitor v{map};
        object.Fields(v);
    }
}

}  // namespace engine
