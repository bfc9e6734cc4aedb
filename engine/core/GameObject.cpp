/*
 * Implements the scene tree. A node is owned by its parent's child list or, for a root, by the
 * scene's list, while m_parent is a plain back pointer. Activity is worked out by walking up the
 * parents, and a change in it is sent down the subtree as Awake, OnEnable and OnDisable calls. The
 * m_walking counters mark child lists being iterated, and SetParent and SetAsLastSibling refuse to
 * alter a list so marked.
 */
#include "engine/core/GameObject.h"

#include "engine/core/Lifecycle.h"
#include "engine/core/Scene.h"
#include "engine/log/Log.h"

#include <algorithm>

namespace engine {

GameObject::GameObject(std::string n, Scene* scene) : m_scene(scene) { name = std::move(n); }

GameObject::~GameObject() {
    // Children first, then components: handles read empty before memory goes.
    m_children.clear();
    m_components.clear();
}

bool GameObject::activeInHierarchy() const {
    for (const GameObject* g = this; g; g = g->m_parent)
        if (!g->m_activeSelf) return false;
    return true;
}

void GameObject::SetLayer(int layer) {
    // LayerBit shifts a 32-bit 1 by this value, so 31 is the highest layer that still has a bit.
    if (layer < 0 || layer > 31) {
        Log::Error("GameObject '" + name + "': layer " + std::to_string(layer) + " is outside 0..31");
        return;
    }
    m_layer = layer;
}

void GameObject::SetActive(bool active) {
    if (m_activeSelf == active) return;
    // Under an inactive parent the object is inactive both before and after, so only its own flag
    // changes and no callbacks run.
    bool before = activeInHierarchy();
    m_activeSelf = active;
    bool after = activeInHierarchy();
    if (before != after) PropagateActivation(after);
}

void GameObject::PropagateActivation(bool on) {
    Lifecycle& life = m_scene->lifecycle();
    // Components may add or destroy others while being notified: walk by index.
    for (size_t i = 0; i < m_components.size(); ++i) {
        Component* c = m_components[i].get();
        if (on) {
            if (!c->m_awoken) {
                c->m_awoken = true;
                Lifecycle::Guard(*c, "Awake", [&] { c->Awake(); });
            }
            // Awake may have deactivated the object or a parent, or already enabled this
            // component, so the state is read again before OnEnable.
            if (c->m_enabled && !c->m_onEnabledCalled && m_activeSelf && activeInHierarchy()) {
                c->m_onEnabledCalled = true;
                Lifecycle::Guard(*c, "OnEnable", [&] { c->OnEnable(); });
                if (!c->m_started) life.QueueStart(*c);
            }
        } else if (c->m_onEnabledCalled) {
            // Cleared before the call, so an OnDisable that disables the component again does not
            // run a second time.
            c->m_onEnabledCalled = false;
            Lifecycle::Guard(*c, "OnDisable", [&] { c->OnDisable(); });
        }
    }
    // Children whose own flag is off were inactive before and stay so, which is why their subtrees
    // are skipped.
    ++m_walking;
    for (auto& ch : m_children)
        if (ch->m_activeSelf) ch->PropagateActivation(on);
    --m_walking;
}

void GameObject::Attach(std::unique_ptr<Component> c) {
    Component* raw = c.get();
    // The back pointer and the list entry are in place before Awake, so Awake can already reach
    // the object and its other components.
    raw->m_gameObject = this;
    m_components.push_back(std::move(c));
    Lifecycle& life = m_scene->lifecycle();
    life.RegisterComponent(*raw);
    // On an inactive object nothing runs yet; PropagateActivation gives the first Awake when the
    // object becomes active.
    if (activeInHierarchy()) {
        raw->m_awoken = true;
        Lifecycle::Guard(*raw, "Awake", [&] { raw->Awake(); });
        if (raw->m_enabled && !raw->m_onEnabledCalled && activeInHierarchy()) {
            raw->m_onEnabledCalled = true;
            Lifecycle::Guard(*raw, "OnEnable", [&] { raw->OnEnable(); });
            life.QueueStart(*raw);
        }
    }
}

GameObject* GameObject::CreateChild(std::string childName) { return m_scene->CreateGameObject(std::move(childName), this); }

GameObject* GameObject::FindChild(std::string_view n) const {
    for (auto& ch : m_children)
        if (ch->name == n) return ch.get();
    return nullptr;
}

void GameObject::ForEachChild(const std::function<void(GameObject&)>& fn) {
    ++m_walking;
    try {
        for (size_t i = 0; i < m_children.size(); ++i) fn(*m_children[i]);
    } catch (...) {
        // The count has to drop on this path too, or later moves in this child list would stay
        // refused.
        --m_walking;
        throw;
    }
    --m_walking;
}

std::vector<std::unique_ptr<GameObject>>* GameObject::OwnerList() {
    return m_parent ? &m_parent->m_children : &m_scene->m_roots;
}

int GameObject::GetSiblingIndex() const {
    auto* list = const_cast<GameObject*>(this)->OwnerList();
    for (size_t i = 0; i < list->size(); ++i)
        if ((*list)[i].get() == this) return static_cast<int>(i);
    return -1;
}

bool GameObject::SetAsLastSibling() {
    int walking = m_parent ? m_parent->m_walking : m_scene->m_walking;
    if (walking > 0) {
        Log::Error("GameObject '" + name + "': its parent's child list is being walked; defer the change");
        return false;
    }
    auto* list = OwnerList();
    auto it = std::find_if(list->begin(), list->end(), [&](auto& p) { return p.get() == this; });
    if (it == list->end()) return false;
    // Shifts the later siblings down one place and keeps their order: moving B in A, B, C, D gives
    // A, C, D, B.
    std::rotate(it, it + 1, list->end());
    return true;
}

bool GameObject::IsChildOf(const GameObject& ancestor) const {
    for (const GameObject* g = this; g; g = g->m_parent)
        if (g == &ancestor) return true;
    return false;
}

// Searches the child's own owner list, so a root or the object itself can be passed. The caller
// receives ownership, or null when the child is not listed; m_parent is left as it was.
std::unique_ptr<GameObject> GameObject::DetachChild(GameObject* child) {
    auto* list = child->OwnerList();
    auto it = std::find_if(list->begin(), list->end(), [&](auto& p) { return p.get() == child; });
    if (it == list->end()) return nullptr;
    std::unique_ptr<GameObject> owned = std::move(*it);
    list->erase(it);
    return owned;
}

void GameObject::SetSceneRecursive(Scene* s) {
    m_scene = s;
    for (auto& ch : m_children) ch->SetSceneRecursive(s);
}

bool GameObject::SetParent(GameObject* newParent, bool worldPositionStays) {
    if (newParent == m_parent) return true;
    // IsChildOf counts the object itself, so making an object its own parent is refused here as
    // well.
    if (newParent && newParent->IsChildOf(*this)) {
        Log::Error("GameObject '" + name + "': cannot become a child of its own descendant '" + newParent->name + "'");
        return false;
    }
    int oldWalk = m_parent ? m_parent->m_walking : m_scene->m_walking;
    int newWalk = newParent ? newParent->m_walking : m_scene->m_walking;
    if (oldWalk > 0 || newWalk > 0) {
        Log::Error("GameObject '" + name +
                   "': its parent's child list is being walked; defer the change (queue it and apply after the walk)");
        return false;
    }
    // The world pose depends on the parent chain, so it is read before the links change.
    Vec3 pos = transform.position();
    Quat rot = transform.rotation();
    Vec3 scale = transform.lossyScale();
    bool wasActive = activeInHierarchy();
    std::unique_ptr<GameObject> owned = DetachChild(this);
    // Must follow DetachChild, which finds the old list through m_parent.
    m_parent = newParent;
    if (newParent) {
        if (newParent->m_scene != m_scene) SetSceneRecursive(newParent->m_scene);
        newParent->m_children.push_back(std::move(owned));
    } else {
        m_scene->m_roots.push_back(std::move(owned));
    }
    if (worldPositionStays) {
        transform.SetPosition(pos);
        transform.SetRotation(rot);
        Vec3 ps = newParent ? newParent->transform.lossyScale() : Vec3(1);
        // Divides out the new parent's scale: a world scale of 6 under a parent scaled by 2 gives
        // a local scale of 3.
        transform.localScale = scale / ps;
    }
    // Moving between active and inactive parents can change activity without touching
    // m_activeSelf, so the subtree is notified here.
    bool isActive = activeInHierarchy();
    if (wasActive != isActive) PropagateActivation(isActive);
    return true;
}

}  // namespace engine
