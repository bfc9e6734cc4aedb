/*
 * Carries the mesh's own bounds through the object's local-to-world matrix on each call, caching
 * nothing.
 */
#include "engine/render/MeshRenderer.h"

#include "engine/core/GameObject.h"

namespace engine {

MeshBounds MeshRenderer::worldBounds() const {
    if (!mesh) return {};
    return mesh->bounds().Transformed(transform().LocalToWorld());
}

}  // namespace engine
