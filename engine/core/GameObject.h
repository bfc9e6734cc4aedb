#pragma once
// A node of the scene: name, active flag, tag, layer, transform, components and child objects.
// Owns its components and children; destroying it destroys its subtree.
#include "engine/core/Component.h"
#include "engine/core/Transform.h"

#include <cassert>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace engine {

class Scene;
class GameObject;
GameObject* CloneInto(const GameObject&, GameObject*, Scene&, CloneMap&);
GameObject* Instantiate(const GameObject&, GameObject*);
GameObject* Instantiate(const GameObject&, GameObject*, const Vec3&, const Quat&);
void DontDestroyOnLoad(GameObject*);

class GameObject final : public Object {
public:
    explicit GameObject(std::string name, Scene* scene);
    ~GameObject() override;
    GameObject(const GameObject&) = delete;

    Transform transform{*this};
    std::string tag = "Untagged";

    Scene& scene() const { return *m_scene; }
    GameObject* parent() const { return m_parent; }

    int layer() const { return m_layer; }
    /// Layers are 0..31; other values are refused with a logged error.
    void SetLayer(int layer);
    uint32_t LayerBit() const { return 1u << m_layer; }

    bool activeSelf() const { return m_activeSelf; }
    bool activeInHierarchy() const;
    /// Runs OnEnable/OnDisable (and first-time Awake) down the subtree whose activity changes.
    void SetActive(bool active);

    /// Adds a component; Awake and OnEnable run now when the object is active in the hierarchy.
    template <ComponentType T, class... Args>
    T* AddComponent(Args&&... args) {
        auto c = std::make_unique<T>(std::forward<Args>(args)...);
        T* raw = c.get();
        Attach(std::move(c));
        return raw;
    }
    template <class T>
    T* GetComponent() const {
        for (auto& c : m_components)
            if (auto* p = dynamic_cast<T*>(c.get())) return p;
        return nullptr;
    }
    template <class T>
    std::vector<T*> GetComponents() const {
        std::vector<T*> out;
        for (auto& c : m_components)
            if (auto* p = dynamic_cast<T*>(c.get())) out.push_back(p);
        return out;
    }
    /// Depth first, this object first; inactive objects only when includeInactive.
    template <class T>
    T* GetComponentInChildren(bool includeInactive = false) const {
        if (!includeInactive && !activeInHierarchy()) return nullptr;
        if (auto* p = GetComponent<T>()) return p;
        for (auto& ch : m_children)
            if (auto* p = ch->GetComponentInChildren<T>(includeInactive)) return p;
        return nullptr;
    }
    template <class T>
    void GetComponentsInChildren(std::vector<T*>& out, bool includeInactive = false) const {
        if (!includeInactive && !activeInHierarchy()) return;
        for (auto& c : m_components)
            if (auto* p = dynamic_cast<T*>(c.get())) out.push_back(p);
        for (auto& ch : m_children) ch->GetComponentsInChildren<T>(out, includeInactive);
    }
    template <class T>
    T* GetComponentInParent() const {
        for (const GameObject* g = this; g; g = g->m_parent)
            if (auto* p = g->GetComponent<T>()) return p;
        return nullptr;
    }
    const std::vector<std::unique_ptr<Component>>& components() const { return m_components; }

    /// Creates a child object (active, identity transform).
    GameObject* CreateChild(std::string name);
    size_t childCount() const { return m_children.size(); }
    /// The i-th child; i must be below childCount() (asserted in debug builds).
    GameObject* GetChild(size_t i) const {
        assert(i < m_children.size() && "GameObject::GetChild(i): i must be below childCount()");
        return m_children[i].get();
    }
    GameObject* FindChild(std::string_view name) const;
    /// Calls fn for each direct child; changing this child list meanwhile is refused.
    void ForEachChild(const std::function<void(GameObject&)>& fn);
    /// Moves this object under a new parent (nullptr: the scene root). With worldPositionStays the
    /// world pose is kept. Refused (logged) when it would make a cycle or a walked list changes.
    bool SetParent(GameObject* newParent, bool worldPositionStays = true);
    int GetSiblingIndex() const;
    /// Moves this object to the end of its parent's (or the scene root's) child list, so it is
    /// drawn last. Refused (logged) while that list is being walked.
    bool SetAsLastSibling();
    bool IsChildOf(const GameObject& ancestor) const;

    bool CompareTag(std::string_view t) const { return tag == t; }
    /// True once Destroy was requested (the object lives on until the frame's end).
    bool IsDestroyRequested() const { return m_destroyRequested; }

private:
    friend class Scene;
    friend class Lifecycle;
    friend class Component;
    friend GameObject* CloneInto(const GameObject&, GameObject*, Scene&, CloneMap&);
    friend GameObject* Instantiate(const GameObject&, GameObject*);
    friend GameObject* Instantiate(const GameObject&, GameObject*, const Vec3&, const Quat&);
    friend void DontDestroyOnLoad(GameObject*);

    void Attach(std::unique_ptr<Component> c);
    void PropagateActivation(bool on);
    std::unique_ptr<GameObject> DetachChild(GameObject* child);
    std::vector<std::unique_ptr<GameObject>>* OwnerList();
    void SetSceneRecursive(Scene* s);

    Scene* m_scene;
    GameObject* m_parent = nullptr;
    std::vector<std::unique_ptr<Component>> m_components;
    std::vector<std::unique_ptr<GameObject>> m_children;
    int m_layer = 0;
    bool m_activeSelf = true;
    bool m_destroyRequested = false;
    int m_walking = 0;
};

}  // namespace engine
