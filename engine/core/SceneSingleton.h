#pragma once
// Base for a component of which a scene holds one: Instance() answers the cached instance, or,
// when that is absent or destroyed, searches the loaded scenes (active objects) and caches it.
#include "engine/core/Component.h"
#include "engine/core/SceneManager.h"

namespace engine {

template <class T>
class SceneSingleton : public Component {
public:
    /// The live instance, or nullptr when no loaded scene holds one.
    static T* Instance() {
        if (T* cached = s_instance.Get()) return cached;
        SceneManager* scenes = SceneManager::TryCurrent();
        if (!scenes) return nullptr;
        T* found = scenes->FindObjectOfType<T>();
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
