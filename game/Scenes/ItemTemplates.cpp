/*
 * Turns item definitions into inactive template objects with rendering, physics and selection, and
 * registers them in the prefab library. PrepareItemTemplates walks the same list earlier and fills
 * the caches behind ItemMesh and HullPointsOf, which BuildItemTemplates then draws on. Both must
 * keep using the same points and size for a kind, or the hulls prepared are not those the
 * templates need. Preparing is optional, since both caches also fill on demand.
 */
#include "Scenes/ItemTemplates.h"

#include "Core/Presenter/PrefabLibrary.h"
#include "Core/Presenter/SelectItemTest.h"
#include "Scenes/ColourBlindMarks.h"
#include "Scenes/ItemMeshes.h"

#include "engine/app/Engine.h"
#include "engine/core/Scene.h"
#include "engine/log/Log.h"
#include "engine/physics/ConvexPoints.h"
#include "engine/physics/MeshCollider.h"
#include "engine/physics/PhysicsWorld.h"
#include "engine/physics/Rigidbody.h"
#include "engine/render/Material.h"
#include "engine/render/MeshRenderer.h"
#include "engine/render/Renderer.h"

namespace trayful {

namespace {
/// The reduced hull points of a mesh, made once for the run: every gameplay-scene load builds the
/// templates anew, and reducing a render mesh's thousands of vertices is the costly part. A mesh
/// whose data has changed since (a new version) gets its points made again.
std::vector<engine::Vec3> HullPointsOf(const std::shared_ptr<engine::Mesh>& mesh) {
    struct Entry {
        // Weak, so the cache does not keep a mesh alive. An expired entry locks to null and cannot
        // match a live mesh, even one at the same address; for this the mesh passed in must not be
        // null, which both callers check.
        std::weak_ptr<engine::Mesh> mesh;
        uint64_t version;
        std::vector<engine::Vec3> points;
    };
    static std::vector<Entry> cache;
    for (Entry& e : cache)
        if (e.mesh.lock() == mesh) {
            if (e.version != mesh->version()) {
                e.points = engine::ReduceConvexPoints(mesh->Vertices());
                e.version = mesh->version();
            }
            return e.points;
        }
    // Dead entries are cleared only when a new mesh is about to be added.
    std::erase_if(cache, [](const Entry& e) { return e.mesh.expired(); });
    cache.push_back({mesh, mesh->version(), engine::ReduceConvexPoints(mesh->Vertices())});
    return cache.back().points;
}
}  // namespace

void PrepareItemTemplates(const ItemTemplateList& list) {
    for (const ItemTemplateDef& def : list.templates) {
        const auto mesh = ItemMesh(def.mesh);
        if (!mesh) continue;  // BuildItemTemplates reports it
        engine::MeshCollider::PrepareHull(HullPointsOf(mesh), glm::abs(engine::Vec3(def.size)));
    }
    engine::PhysicsWorld::PreparePools();
}

engine::Vec4 HighlightColor(engine::Vec4 c) {
    // Each colour channel moves 45 percent of the way to 1, so 0.2 becomes 0.56 and 1 stays 1.
    // Alpha is kept.
    return {c.x + (1 - c.x) * 0.45f, c.y + (1 - c.y) * 0.45f, c.z + (1 - c.z) * 0.45f, c.w};
}

int BuildItemTemplates(const ItemTemplateList& list, engine::GameObject& parent, PrefabLibrary& library,
                       engine::Renderer* renderer) {
    int built = 0;
    for (const ItemTemplateDef& def : list.templates) {
        const auto mesh = ItemMesh(def.mesh);
        if (!mesh) {
            // A bad entry is skipped and the rest still get built, so the result can be less than
            // the list's size.
            engine::Log::Error("item template '" + def.name + "': unknown mesh '" + def.mesh + "'");
            continue;
        }
        auto normal = engine::Material::Lit(def.color, def.name);
        auto selected = engine::Material::Lit(HighlightColor(def.color), def.name + " (selected)");
        // Both materials get the mark, so it does not vanish while an item is highlighted.
        if (ColourBlindMarks::IsOn()) normal->texture = selected->texture = ColourBlindMarks::Pattern(def.id);
        engine::GameObject* go = parent.CreateChild(def.name);
        // Done before any component is added, so they all join an object that is already inactive.
        go->SetActive(false);
        go->SetLayer(kItemLayer);
        go->transform.localScale = engine::Vec3(def.size);
        go->AddComponent<engine::MeshRenderer>(mesh, normal);
        go->AddComponent<engine::MeshCollider>()->SetConvexPoints(HullPointsOf(mesh));
        go->AddComponent<engine::Rigidbody>()->mass = 1;
        auto* button = go->AddComponent<ExtendedButtons::Button3D>();
        auto* item = go->AddComponent<SelectItemTest>();
        item->button = button;
        item->id = def.id;
        item->normalMaterial = normal;
        item->selectedMaterial = selected;
        library.AddTemplate(*go);
        // The argument only decides whether an icon is registered. The callback does not hold it:
        // it looks up the current renderer when called and gives null if there is none. Its
        // captured pointers keep the mesh and material alive.
        if (renderer)
            library.AddIcon(def.name, [mesh, normal]() -> std::shared_ptr<engine::Texture> {
                // Drawn when first shown, by the renderer installed then.
                engine::Engine* e = engine::Engine::TryCurrent();
                engine::Renderer* r = e ? engine::FindRenderer(*e) : nullptr;
                return r ? engine::RenderMeshIcon(*r, *mesh, *normal, 128) : nullptr;
            });
        ++built;
    }
    return built;
}

}  // namespace trayful
