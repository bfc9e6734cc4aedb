#pragma once
// What one camera sees this frame, grouped the way the renderers draw it: opaque instances in
// (mesh, material) groups ordered by render queue, transparent instances back to front with
// neighbours of one (mesh, material) merged. Shared by GlRenderer and NullRenderer so both count
// the same draw calls.
#include "engine/core/Math.h"

#include <cstdint>
#include <vector>

namespace engine {

class Camera;
class Engine;
class Material;
class Mesh;
class MeshRenderer;
class UiDrawList;
struct UiDrawCommand;

struct DrawGroup {
    const Mesh* mesh = nullptr;
    const Material* material = nullptr;
    bool mirrored = false;       ///< model matrices flip handedness (negative scale)
    int queue = 0;
    std::vector<Mat4> models;    ///< one per instance
};

class RenderList {
public:
    /// Collects the visible MeshRenderers of every loaded scene, in the layers the camera draws
    /// (all layers with no camera); transparent ones sorted by distance from the eye.
    void Build(Engine& engine, const Camera* camera);
    /// Same with an explicit eye position and layer mask.
    void Build(Engine& engine, Vec3 eye, uint32_t layerMask);

    const std::vector<DrawGroup>& opaque() const { return m_opaque; }
    const std::vector<DrawGroup>& transparent() const { return m_transparent; }
    int instanceCount() const;
    int triangleCount() const;
    /// Draw calls of the 3D part: one per opaque group, two per transparent group (back faces,
    /// then front faces).
    int drawCallCount() const { return int(m_opaque.size() + 2 * m_transparent.size()); }

private:
    struct Sorted {
        float distance;
        size_t order;
        int queue;
        const Mesh* mesh;
        const Material* material;
        bool mirrored;
        Mat4 model;
    };
    struct GroupKey {
        const Mesh* mesh;
        const Material* material;
        bool mirrored;
        size_t group;
    };
    /// An empty model list, reusing one a past frame's group gave back.
    std::vector<Mat4> TakeModels();

    std::vector<DrawGroup> m_opaque;
    std::vector<DrawGroup> m_transparent;
    // Kept from frame to frame, so that a steady frame allocates nothing.
    std::vector<MeshRenderer*> m_renderers;
    std::vector<GroupKey> m_groupOf;
    std::vector<Sorted> m_sorted;
    std::vector<std::vector<Mat4>> m_spareModels;
};

/// Whether a UI command draws anything (visible colour, text to show or an area to fill).
bool UiCommandDraws(const UiDrawCommand& c);
/// Draw calls the UI pass issues for a list: a new call wherever the texture changes. Text and
/// untextured rectangles share the font atlas (assumed to fit one page).
int UiDrawCallCount(const UiDrawList& list);

}  // namespace engine
