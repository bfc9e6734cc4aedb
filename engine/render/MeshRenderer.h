#pragma once
// Draws its object's transform with a mesh and a material. It draws only while the component is
// enabled, its object is active in the hierarchy, and both pointers are set. A clone shares the
// original's mesh and material.
#include "engine/core/Component.h"
#include "engine/render/Material.h"
#include "engine/render/Mesh.h"

#include <memory>

namespace engine {

class MeshRenderer : public Component {
    ENGINE_COMPONENT(MeshRenderer)
public:
    MeshRenderer() = default;
    MeshRenderer(std::shared_ptr<Mesh> mesh, std::shared_ptr<Material> material) : mesh(std::move(mesh)), material(std::move(material)) {}

    std::shared_ptr<Mesh> mesh;
    std::shared_ptr<Material> material;

    /// Whether a renderer would draw it this frame.
    bool visible() const { return mesh && material && isActiveAndEnabled(); }
    /// The mesh's bounds in world space (all zero without a mesh).
    MeshBounds worldBounds() const;
};

}  // namespace engine
