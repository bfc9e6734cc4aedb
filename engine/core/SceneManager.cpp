/*
 * Keeps one active and one persistent scene and swaps the active one by name through registered
 * builders. A requested load only stores a name; ApplyPendingLoad later passes it to LoadSceneNow,
 * which unloads the old scene, builds the new one and tells the listeners. Objects are destroyed
 * through the shared lifecycle before their scene is freed.
 */
#include "engine/core/SceneManager.h"

#include "engine/log/Log.h"
#include "engine/log/Trace.h"

namespace engine {

namespace {
SceneManager* g_current = nullptr;
}

SceneManager::SceneManager(Engine& engine) : m_engine(engine) {
    m_persistent = std::make_unique<Scene>("DontDestroyOnLoad", *this);
    g_current = this;
}

SceneManager::~SceneManager() {
    UnloadAll();
    // Destroying an older manager must not clear the pointer a newer one has set.
    if (g_current == this) g_current = nullptr;
}

SceneManager* SceneManager::TryCurrent() { return g_current; }

void SceneManager::Register(const std::string& name, Builder builder) { m_builders[name] = std::move(builder); }

bool SceneManager::LoadScene(const std::string& name) {
    if (!IsRegistered(name)) {
        Log::Error("LoadScene: no scene named '" + name + "' is registered");
        return false;
    }
    // One slot, not a queue: requesting A and then B loads only B.
    m_pending = name;
    return true;
}

void SceneManager::ReloadActiveScene() {
    if (m_active) m_pending = m_active->name();
}

static void UnloadScene(Lifecycle& life, Scene& s) {
    // Destroy roots from last to first; each destroy removes the root from the list.
    while (!s.roots().empty()) life.DestroyImmediate(*s.roots().back());
}

bool SceneManager::LoadSceneNow(const std::string& name) {
    auto it = m_builders.find(name);
    if (it == m_builders.end()) {
        Log::Error("LoadScene: no scene named '" + name + "' is registered");
        return false;
    }
    // A direct load cancels a queued one. A request made later, say by the builder, is stored anew
    // and waits for the next ApplyPendingLoad.
    m_pending.clear();
    if (m_active) {
        UnloadScene(m_lifecycle, *m_active);
        // Destroys still queued are carried out while the scene object exists.
        m_lifecycle.FlushDestroys();
        m_active.reset();
    }
    m_active = std::make_unique<Scene>(name, *this);
    ++m_loadCount;
    try {
        // If the builder throws a std::exception, the scene stays active with whatever was built
        // so far, listeners still run and the result is true.
        it->second(*m_active);
    } catch (const std::exception& e) {
        Log::Exception("building scene '" + name + "' failed: " + e.what());
    }
    Trace::Emit("scene_loaded", {{"scene", name}});
    // Iterates over a copy so listeners may add or remove listeners: one added now waits for the
    // next load, one removed now is still called this time.
    auto listeners = m_loaded;
    for (auto& [id, fn] : listeners) fn(*m_active);
    return true;
}

void SceneManager::ApplyPendingLoad() {
    if (m_pending.empty()) return;
    // LoadSceneNow clears m_pending while still using its name reference, so it needs this
    // separate string.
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
        UnloadScene(m_lifecycle, *m_active);
        m_lifecycle.FlushDestroys();
        m_active.reset();
    }
    if (m_persistent) {
        UnloadScene(m_lifecycle, *m_persistent);
        // The persistent scene is emptied but not freed, because ForEachLoadedScene dereferences
        // it without a check.
        m_lifecycle.FlushDestroys();
    }
}

GameObject* SceneManager::FindWithTag(std::string_view tag) const {
    auto all = FindGameObjectsWithTag(tag);
    return all.empty() ? nullptr : all.front();
}

std::vector<GameObject*> SceneManager::FindGameObjectsWithTag(std::string_view tag) const {
    std::vector<GameObject*> out;
    std::function<void(GameObject&)> walk = [&](GameObject& g) {
        // An inactive object hides its whole subtree, including children that are themselves set
        // active.
        if (!g.activeSelf()) return;
        if (g.tag == tag) out.push_back(&g);
        for (size_t i = 0; i < g.childCount(); ++i) walk(*g.GetChild(i));
    };
    ForEachLoadedScene([&](Scene& s) {
        for (auto& r : s.roots()) walk(*r);
    });
    return out;
}

GameObject* SceneManager::Find(std::string_view name) const {
    GameObject* found = nullptr;
    std::function<void(GameObject&)> walk = [&](GameObject& g) {
        if (found || !g.activeSelf()) return;
        if (g.name == name) {
            found = &g;
            return;
        }
        for (size_t i = 0; i < g.childCount(); ++i) walk(*g.GetChild(i));
    };
    ForEachLoadedScene([&](Scene& s) {
        for (auto& r : s.roots()) walk(*r);
    });
    return found;
}

void SceneManager::ForEachComponent(const std::function<void(Component&)>& fn) const {
    // Handles are collected first because fn may change the trees during the calls. Components
    // created meanwhile are not visited, and inactive objects are included, unlike in the searches
    // above.
    std::vector<ObjectHandle> all;
    std::function<void(GameObject&)> collect = [&](GameObject& g) {
        for (auto& c : g.components()) all.push_back(c->Handle());
        for (size_t i = 0; i < g.childCount(); ++i) collect(*g.GetChild(i));
    };
    ForEachLoadedScene([&](Scene& s) {
        for (auto& r : s.roots()) collect(*r);
    });
    for (ObjectHandle h : all)
        if (auto* c = dynamic_cast<Component*>(ObjectRegistry::Resolve(h))) fn(*c);
}

}  // namespace engine
