#pragma once
// Scenes built by registered builder functions and loaded by name. A load requested during a
// frame is applied at its end; the objects kept across loads live in a scene of their own.
#include "engine/core/Scene.h"

#include <functional>
#include <map>
#include <memory>
#include <string>

namespace engine {

class SceneManager {
public:
    using Builder = std::function<void(Scene&)>;
    explicit SceneManager(Engine& engine);
    ~SceneManager();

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

    void ApplyPendingLoad();
    void UnloadAll();

private:
    Engine& m_engine;
    std::map<std::string, Builder> m_builders;
    std::unique_ptr<Scene> m_active;
    std::unique_ptr<Scene> m_persistent;
    std::string m_pending;
    int m_loadCount = 0;
    int m_nextListener = 1;
    std::vector<std::pair<int, std::function<void(Scene&)>>> m_loaded;
};

}  // namespace engine
