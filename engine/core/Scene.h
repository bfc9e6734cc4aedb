#pragma once
// A loaded scene: owns its root objects and per-scene systems (the physics world, for one).
#include "engine/core/GameObject.h"

#include <any>
#include <memory>
#include <string>
#include <typeindex>
#include <unordered_map>
#include <vector>

namespace engine {

class Engine;
class Lifecycle;
class Scene;
class SceneManager;
GameObject* Instantiate(const GameObject&, GameObject*);
GameObject* Instantiate(const GameObject&, GameObject*, const Vec3&, const Quat&);
void DontDestroyOnLoad(GameObject*);

/// Per-scene service created on first use and destroyed with the scene.
class SceneSystem {
public:
    virtual ~SceneSystem() = default;
};

class Scene {
public:
    /// A scene of `manager`'s; the manager's engine and lifecycle are the scene's.
    Scene(std::string name, SceneManager& manager);
    ~Scene();
    Scene(const Scene&) = delete;

    const std::string& name() const { return m_name; }
    /// The engine this scene runs in (scene systems install their services there).
    Engine& engine() const { return *m_engine; }
    /// The scenes loaded beside this one.
    SceneManager& manager() const { return *m_manager; }
    /// Ticks, starts and destroys of this scene's objects.
    Lifecycle& lifecycle() const { return *m_lifecycle; }
    /// Queues the object (with its subtree) or component for destruction at the frame's end.
    void Destroy(Object& object);

    /// A new active root object (or child of parent when given).
    GameObject* CreateGameObject(std::string name, GameObject* parent = nullptr);
    const std::vector<std::unique_ptr<GameObject>>& roots() const { return m_roots; }
    /// Root object by name, or nullptr.
    GameObject* FindRoot(std::string_view name) const;

    /// The scene's system of type T, made on first use with T(Scene&).
    template <class T>
    T& System() {
        auto key = std::type_index(typeid(T));
        auto it = m_systems.find(key);
        if (it == m_systems.end()) {
            m_systemOrder.push_back(key);
            it = m_systems.emplace(key, std::make_unique<T>(*this)).first;
        }
        return static_cast<T&>(*it->second);
    }
    template <class T>
    T* FindSystem() const {
        auto it = m_systems.find(std::type_index(typeid(T)));
        return it == m_systems.end() ? nullptr : static_cast<T*>(it->second.get());
    }

private:
    friend class GameObject;
    friend class SceneManager;
    friend void DontDestroyOnLoad(GameObject*);
    std::string m_name;
    SceneManager* m_manager;
    Engine* m_engine;
    Lifecycle* m_lifecycle;
    std::vector<std::unique_ptr<GameObject>> m_roots;
    std::unordered_map<std::type_index, std::unique_ptr<SceneSystem>> m_systems;
    std::vector<std::type_index> m_systemOrder;
    int m_walking = 0;
};

/// Clones a template and its subtree under parent (nullptr: the template's scene root). Components
/// are copied; references into the cloned subtree point at the clone's own objects, references
/// outside it are kept. The clone is named "<name>(Clone)"; Awake/OnEnable run when it is active.
GameObject* Instantiate(const GameObject& original, GameObject* parent = nullptr);
/// Same, then places the clone at a world position and rotation.
GameObject* Instantiate(const GameObject& original, GameObject* parent, const Vec3& position, const Quat& rotation);
/// Queues the object (with its subtree) or component for destruction at the frame's end, through
/// its scene. nullptr is ignored.
void Destroy(Object* object);
/// Moves a root object into the scene that survives scene loads.
void DontDestroyOnLoad(GameObject* object);

}  // namespace engine
