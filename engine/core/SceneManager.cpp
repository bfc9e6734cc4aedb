#include "engine/core/SceneManager.h"

#include "engine/app/Engine.h"
#include "engine/log/Log.h"
#include "engine/log/Trace.h"

namespace engine {

SceneManager::SceneManager(Engine& engine)
    : m_engine(engine), m_persistent(std::make_unique<Scene>("DontDestroyOnLoad", engine)) {}

SceneManager::~SceneManager() { UnloadAll(); }

void SceneManager::Register(const std::string& name, Builder builder) { m_builders[name] = std::move(builder); }

bool SceneManager::LoadScene(const std::string& name) {
    if (!IsRegistered(name)) {
        Log::Error("LoadScene: no scene named '" + name + "' is registered");
        return false;
    }
    m_pending = name;
    return true;
}

void SceneManager::ReloadActiveScene() {
    if (m_active) m_pending = m_active->name();
}

static void UnloadScene(Engine& e, Scene& s) {
    // Destroy roots from last to first; each destroy removes the root from the list.
    while (!s.roots().empty()) e.DestroyImmediate(*s.roots().back());
}

bool SceneManager::LoadSceneNow(const std::string& name) {
    auto it = m_builders.find(name);
    if (it == m_builders.end()) {
        Log::Error("LoadScene: no scene named '" + name + "' is registered");
        return false;
    }
    m_pending.clear();
    if (m_active) {
        UnloadScene(m_engine, *m_active);
        m_engine.FlushDestroys();
        m_active.reset();
    }
    m_active = std::make_unique<Scene>(name, m_engine);
    ++m_loadCount;
    try {
        it->second(*m_active);
    } catch (const std::exception& e) {
        Log::Exception("building scene '" + name + "' failed: " + e.what());
    }
    Trace::Emit("scene_loaded", {{"scene", name}});
    auto listeners = m_loaded;
    for (auto& [id, fn] : listeners) fn(*m_active);
    return true;
}

void SceneManager::ApplyPendingLoad() {
    if (m_pending.empty()) return;
    std::string name = std::move(m_pending);
    m_pending.clear();
    LoadSceneNow(name);
}

int SceneManager::AddSceneLoadedListener(std::function<void(Scene&)> fn) {
    int id = m_nextListener++;
    m_loaded.emplace_back(id, std::move(fn));
    return id;
}

void SceneManager::RemoveSceneLoadedListener(int id) {
    std::erase_if(m_loaded, [id](auto& p) { return p.first == id; });
}

void SceneManager::UnloadAll() {
    if (m_active) {
        UnloadScene(m_engine, *m_active);
        m_engine.FlushDestroys();
        m_active.reset();
    }
    if (m_persistent) {
        UnloadScene(m_engine, *m_persistent);
        m_engine.FlushDestroys();
    }
}

}  // namespace engine
