#include "engine/core/Scene.h"

#include "engine/app/Engine.h"
#include "engine/log/Log.h"

namespace engine {

Scene::Scene(std::string name, Engine& engine) : m_name(std::move(name)), m_engine(&engine) {}

Scene::~Scene() {
    m_roots.clear();
    // Systems go in reverse order of creation, after the objects that used them.
    for (auto it = m_systemOrder.rbegin(); it != m_systemOrder.rend(); ++it) m_systems.erase(*it);
}

GameObject* Scene::CreateGameObject(std::string name, GameObject* parent) {
    auto go = std::make_unique<GameObject>(std::move(name), this);
    GameObject* raw = go.get();
    if (parent) {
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
        go->m_components.push_back(std::move(copy));
    }
    for (auto& ch : src.m_children) CloneInto(*ch, go, scene, map);
    return go;
}

namespace {
void RemapAndRegister(GameObject& g, const CloneMap& map, Engine& e) {
    for (auto& c : g.components()) {
        c->RemapReferences(map);
        e.RegisterComponent(*c);
    }
    for (size_t i = 0; i < g.childCount(); ++i) RemapAndRegister(*g.GetChild(i), map, e);
}
}  // namespace

GameObject* Instantiate(const GameObject& original, GameObject* parent) {
    Scene& scene = parent ? parent->scene() : original.scene();
    CloneMap map;
    GameObject* clone = CloneInto(original, parent, scene, map);
    clone->name += "(Clone)";
    RemapAndRegister(*clone, map, scene.engine());
    if (clone->activeInHierarchy()) clone->PropagateActivation(true);
    return clone;
}

GameObject* Instantiate(const GameObject& original, GameObject* parent, const Vec3& position, const Quat& rotation) {
    Scene& scene = parent ? parent->scene() : original.scene();
    CloneMap map;
    GameObject* clone = CloneInto(original, parent, scene, map);
    clone->name += "(Clone)";
    clone->transform.SetPosition(position);
    clone->transform.SetRotation(rotation);
    RemapAndRegister(*clone, map, scene.engine());
    if (clone->activeInHierarchy()) clone->PropagateActivation(true);
    return clone;
}

void Destroy(Object* object) {
    if (!object) return;
    Engine* e = Engine::TryCurrent();
    if (!e) return;
    e->QueueDestroy(*object);
}

void DontDestroyOnLoad(GameObject* object) {
    if (!object) return;
    if (object->parent()) {
        Log::Warning("DontDestroyOnLoad only works for root objects; '" + object->name + "' has a parent");
        return;
    }
    Scene& target = object->scene().engine().scenes().persistent();
    if (&object->scene() == &target) return;
    auto& roots = object->scene().m_roots;
    for (auto it = roots.begin(); it != roots.end(); ++it) {
        if (it->get() == object) {
            std::unique_ptr<GameObject> owned = std::move(*it);
            roots.erase(it);
            owned->SetSceneRecursive(&target);
            target.m_roots.push_back(std::move(owned));
            return;
        }
    }
}

}  // namespace engine
