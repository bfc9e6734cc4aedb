#include "Scenes/ItemTemplates.h"

#include "Core/Presenter/PrefabLibrary.h"
#include "Core/Presenter/SelectItemTest.h"
#include "Scenes/ColourBlindMarks.h"
#include "Scenes/ItemMeshes.h"

#include "engine/core/Scene.h"
#include "engine/log/Log.h"
#include "engine/physics/ConvexPoints.h"
#include "engine/physics/MeshCollider.h"
#include "engine/physics/Rigidbody.h"
#include "engine/render/Material.h"
#include "engine/render/MeshRenderer.h"
#include "engine/render/Renderer.h"

namespace trayful {

engine::Vec4 HighlightColor(engine::Vec4 c) {
    return {c.x + (1 - c.x) * 0.45f, c.y + (1 - c.y) * 0.45f, c.z + (1 - c.z) * 0.45f, c.w};
}

int BuildItemTemplates(const ItemTemplateList& list, engine::GameObject& parent, PrefabLibrary& library,
                       engine::Renderer* renderer) {
    int built = 0;
    for (const ItemTemplateSpec& def : list.templates) {
        const auto mesh = ItemMesh(def.mesh);
        if (!mesh) {
            engine::Log::Error("item template '" + def.name + "': unknown mesh '" + def.mesh + "'");
            continue;
        }
        auto normal = engine::Material::Lit(def.color, def.name);
        auto selected = engine::Material::Lit(HighlightColor(def.color), def.name + " (selected)");
        if (ColourBlindMarks::IsOn()) normal->texture = selected->texture = ColourBlindMarks::Pattern(def.id);
        engine::GameObject* go = parent.CreateChild(def.name);
        go->SetActive(false);
        go->SetLayer(kItemLayer);
        go->transform.localScale = engine::Vec3(def.size);
        go->AddComponent<engine::MeshRenderer>(mesh, normal);
        go->AddComponent<engine::MeshCollider>()->SetConvexPoints(engine::ReduceConvexPoints(mesh->Vertices()));
        go->AddComponent<engine::Rigidbody>()->mass = 1;
        auto* button = go->AddComponent<ExtendedButtons::Button3D>();
        auto* item = go->AddComponent<SelectItemTest>();
        item->button = button;
        item->id = def.id;
        item->normalMaterial = normal;
        item->selectedMaterial = selected;
        library.AddTemplate(*go);
        if (renderer) library.AddIcon(def.name, engine::RenderMeshIcon(*renderer, *mesh, *normal, 128));
        ++built;
    }
    return built;
}

}  // namespace trayful
