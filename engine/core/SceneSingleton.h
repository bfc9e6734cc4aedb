#pragma once
// Base for a component of which a scene holds one: Instance() answers the cached instance, or,
// when that is absent or destroyed, searches the loaded scenes (active objects) and caches it.
#include "engine/app/Engine.h"
#include "engine/core/Component.h"

namespace engine {

template <class T>
class SceneSingleton : public Component {
public:
    /// The live instance, or nullptr when no loaded scene holds one.
    static T* Instance() {
        if (T* cached = s_instance.Get()) return cached;
        Engine* e = Engine::TryCurrent();
        if (!e) return nullptr;
        T* found = e->FindObjectOfType<T>();
        s_instance = found;
        return found;
    }
    static bool HasInstance() { return Instance() != nullptr; }

protected:
    /// Claims the cache for this object when it has none alive (call from a derived Awake).
    void ClaimInstance() {
        if (!s_instance.Get()) s_instance = static_cast<T*>(this);
    }

private:
    static inline Ref<T> s_instance;
};

}  // namespace engine
