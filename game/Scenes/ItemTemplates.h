#pragma once
// The item templates: one inactive object per item kind, named as the kind's dataName, with its
// mesh, materials, convex collider, dynamic body and SelectItemTest. Their looks are authored in
// Assets/Prefabs/ItemTemplates.json.
#include "engine/core/Math.h"
#include "engine/resources/Asset.h"
#include "engine/serial/MathJson.h"

#include <memory>
#include <string>
#include <vector>

namespace engine {
class GameObject;
class Material;
class Renderer;
class Scene;
}  // namespace engine

namespace trayful {

class PrefabLibrary;

struct ItemTemplateDef {
    std::string name;              ///< the kind's dataName
    int32_t id = 0;                ///< SelectItemTest id, unique per kind
    std::string mesh = "Cube";     ///< an item shape or an engine primitive (ItemMesh)
    engine::Vec4 color{1, 1, 1, 1};
    float size = 0.8f;             ///< world size of the item in the heap

    template <class V>
    void Fields(V& v) {
        v("name", name);
        v("id", id);
        v("mesh", mesh);
        v("color", color);
        v("size", size);
    }
};

class ItemTemplateList : public engine::Asset {
public:
    std::vector<ItemTemplateDef> templates;
    template <class V>
    void Fields(V& v) {
        v("templates", templates);
    }
};

/// Items live on this layer; the pointer ray and the fan look only at it.
constexpr int kItemLayer = 8;

/// Builds every template of the list as an inactive child of `parent`, registers each (and, when
/// a renderer is given, an icon per kind, drawn by the installed renderer when first asked for)
/// in the library. Returns how many were built.
int BuildItemTemplates(const ItemTemplateList& list, engine::GameObject& parent, PrefabLibrary& library,
                       engine::Renderer* renderer);

/// Makes ahead of time, for the rest of the run, what building the templates needs: the kinds'
/// meshes, their hull points and hulls (at the kinds' sizes), and the physics contact pools, so
/// that a gameplay-scene load does not pay for them in its first frames.
void PrepareItemTemplates(const ItemTemplateList& list);

/// The highlight colour of a kind: lighter, so a hovered item stands out.
engine::Vec4 HighlightColor(engine::Vec4 c);

}  // namespace trayful
