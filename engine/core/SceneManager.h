#pragma once
// Scenes built by registered builder functions and loaded by name. A load requested during a
// frame is applied at its end; the objects kept across loads live in a scene of their own. The
// loaded scenes share one component lifecycle and answer the searches for objects and components.
#include "engine/core/Lifecycle.h"
#include "engine/core/Scene.h"

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace engine {

class SceneManager {
public:
    using Builder = std::function<void(Scene&)>;
    /// `engine` is handed to the scenes as their context; the newest manager becomes current.
    explicit SceneManager(Engine& engine);
    ~SceneManager();
    SceneManager(const SceneManager&) = delete;

    /// The scenes of the live engine, for the components created from data that have no other way
    /// in (scene-wide instances); nullptr when no engine is alive.
    static SceneManager* TryCurrent();

    Engine& engine() const { return m_engine; }
    Lifecycle& lifecycle() { return m_lifecycle; }

    void Register(const std::string& name, Builder builder);
    bool IsRegistered(const std::string& name) const { return m_builders.count(name) != 0; }
    /// Queues a load at the frame's end. Unknown names: logged error, returns false.
    bool LoadScene(const std::string& name);
    /// Loads at once (start-up and tests; never from inside a frame).
    bool LoadSceneNow(const std::string& name);
    /// Queues a reload of the active scene.
    void ReloadActiveScene();

    Scene* active() const { return m_active.get(); }
    Scene& persistent() { return *m_persistent; }
    /// Number of loads done so far (the first scene counts as 1).
    int loadCount() const { return m_loadCount; }
    bool HasPendingLoad() const { return !m_pending.empty(); }
    /// Calls fn after every scene load, with the new scene.
    int AddSceneLoadedListener(std::function<void(Scene&)> fn);
    void RemoveSceneLoadedListener(int id);

    /// The loaded scenes in lookup order: the active scene, then the persistent one.
    template <class F>
    void ForEachLoadedScene(F&& f) const {
        if (m_active) f(*m_active);
        f(*m_persistent);
    }

    /// First active component of type T in the loaded scenes (active scene first).
    template <class T>
    T* FindObjectOfType(bool includeInactive = false) const {
        T* found = nullptr;
        ForEachLoadedScene([&](Scene& s) {
            if (found) return;
            for (auto& root : s.roots()) {
                if ((found = root->GetComponentInChildren<T>(includeInactive))) return;
            }
        });
        return found;
    }
    template <class T>
    std::vector<T*> FindObjectsOfType(bool includeInactive = false) const {
        std::vector<T*> out;
        ForEachLoadedScene([&](Scene& s) {
            for (auto& root : s.roots()) root->GetComponentsInChildren<T>(out, includeInactive);
        });
        return out;
    }
    /// First active object with the tag, or nullptr.
    GameObject* FindWithTag(std::string_view tag) const;
    std::vector<GameObject*> FindGameObjectsWithTag(std::string_view tag) const;
    /// First active object with the name, searched depth first.
    GameObject* Find(std::string_view name) const;
    /// Calls fn for every component of the loaded scenes; components destroyed meanwhile are skipped.
    void ForEachComponent(const std::function<void(Component&)>& fn) const;

    void ApplyPendingLoad();
    void UnloadAll();

private:
    Engine& m_engine;
    Lifecycle m_lifecycle;  // before the scenes: they are unloaded through it
    std::map<std::string, Builder> m_builders;
    std::unique_ptr<Scene> m_active;
    std::unique_ptr<Scene> m_persistent;
    std::string m_pending;
    int m_loadCount = 0;
    int m_nextListener = 1;
    std::vector<std::pair<int, std::function<void(Scene&)>>> m_loaded;
};

}  // namespace engine
