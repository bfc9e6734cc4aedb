/*
 * Builds, clones, moves and queues for destruction the object trees that scenes own. A scene owns
 * its roots and each object its children, so the raw pointers returned here are borrowed. Cloning
 * makes two passes over one CloneMap: the first copies objects and components and records
 * old-to-new handles, the second rewrites references and registers the components. Activation
 * follows both passes.
 */
#include "engine/core/Scene.h"

#include "engine/core/Lifecycle.h"
#include "engine/core/SceneManager.h"
#include "engine/log/Log.h"

namespace engine {

Scene::Scene(std::string name, SceneManager& manager)
    : m_name(std::move(name)), m_manager(&manager), m_engine(&manager.engine()), m_lifecycle(&manager.lifecycle()) {}

Scene::~Scene() {
    // The systems are erased by hand because the unordered_map alone would drop them in no
    // particular order: made as A then B, they go B, then A.
    m_roots.clear();
    // Systems go in reverse order of creation, after the objects that used them.
    for (auto it = m_systemOrder.rbegin(); it != m_systemOrder.rend(); ++it) m_systems.erase(*it);
}

GameObject* Scene::CreateGameObject(std::string name, GameObject* parent) {
    auto go = std::make_unique<GameObject>(std::move(name), this);
    GameObject* raw = go.get();
    if (parent) {
        // The parent's scene wins over the one this was called on, so the child shares its
        // parent's scene.
        raw->m_scene = parent->m_scene;
        raw->m_parent = parent;
        parent->m_children.push_back(std::move(go));
    } else {
        m_roots.push_back(std::move(go));
    }
    return raw;
}

GameObject* Scene::FindRoot(std::string_view name) const {
    for (auto& r : m_roots)
        if (r->name == name) return r.get();
    return nullptr;
}

GameObject* CloneInto(const GameObject& src, GameObject* parent, Scene& scene, CloneMap& map) {
    GameObject* go = scene.CreateGameObject(src.name, parent);
    go->tag = src.tag;
    go->m_layer = src.m_layer;
    go->m_activeSelf = src.m_activeSelf;
    go->transform.CopyLocal(src.transform);
    map.map[src.Handle()] = go->Handle();
    for (auto& c : src.m_components) {
        std::unique_ptr<Component> copy = c->CloneComponent();
        copy->m_gameObject = go;
        map.map[c->Handle()] = copy->Handle();
        // Not registered yet: the copy's references may still point into the source until the
        // second pass.
        go->m_components.push_back(std::move(copy));
    }
    for (auto& ch : src.m_children) CloneInto(*ch, go, scene, map);
    return go;
}

namespace {
// Needs the finished map: a component on the first child may refer to one on the last, whose new
// handle exists only after the whole subtree is cloned.
void RemapAndRegister(GameObject& g, const CloneMap& map, Lifecycle& life) {
    for (auto& c : g.components()) {
        c->RemapReferences(map);
        life.RegisterComponent(*c);
    }
    for (size_t i = 0; i < g.childCount(); ++i) RemapAndRegister(*g.GetChild(i), map, life);
}
}  // namespace

GameObject* Instantiate(const GameObject& original, GameObject* parent) {
    Scene& scene = parent ? parent->scene() : original.scene();
    CloneMap map;
    GameObject* clone = CloneInto(original, parent, scene, map);
    clone->name += "(Clone)";
    RemapAndRegister(*clone, map, scene.lifecycle());
    if (clone->activeInHierarchy()) clone->PropagateActivation(true);
    return clone;
}

GameObject* Instantiate(const GameObject& original, GameObject* parent, const Vec3& position, const Quat& rotation) {
    Scene& scene = parent ? parent->scene() : original.scene();
    CloneMap map;
    GameObject* clone = CloneInto(original, parent, scene, map);
    clone->name += "(Clone)";
    // Placed before registration and activation, so components woken by them see the final
    // position and rotation.
    clone->transform.SetPosition(position);
    clone->transform.SetRotation(rotation);
    RemapAndRegister(*clone, map, scene.lifecycle());
    if (clone->activeInHierarchy()) clone->PropagateActivation(true);
    return clone;
}

void Scene::Destroy(Object& object) { m_lifecycle->QueueDestroy(object); }

void Destroy(Object* object) {
    // A dynamic_cast of nullptr yields nullptr, so null falls through both branches.
    if (auto* g = dynamic_cast<GameObject*>(object)) g->scene().Destroy(*g);
    else if (auto* c = dynamic_cast<Component*>(object)) c->gameObject().scene().Destroy(*c);
}

void DontDestroyOnLoad(GameObject* object) {
    if (!object) return;
    if (object->parent()) {
        Log::Warning("DontDestroyOnLoad only works for root objects; '" + object->name + "' has a parent");
        return;
    }
    Scene& target = object->scene().manager().persistent();
    if (&object->scene() == &target) return;
    auto& roots = object->scene().m_roots;
    for (auto it = roots.begin(); it != roots.end(); ++it) {
        if (it->get() == object) {
            // Ownership is taken out first, since erasing the filled slot would delete the object.
            std::unique_ptr<GameObject> owned = std::move(*it);
            roots.erase(it);
            owned->SetSceneRecursive(&target);
            target.m_roots.push_back(std::move(owned));
            return;
        }
    }
}

}  // namespace engine
