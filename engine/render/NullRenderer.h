#pragma once
// The headless renderer: draws nothing, but groups the scene exactly as GlRenderer does and
// records the draw calls, instances and triangles it would have issued (the shadow pass only in
// frames whose casters moved, as GlRenderer).
#include "engine/render/RenderList.h"
#include "engine/render/Renderer.h"

namespace engine {

class NullRenderer : public Renderer {
public:
    void RenderFrame(Engine& engine) override;
    const FrameStats& lastFrameStats() const override { return m_stats; }
    /// A size x size texture of the material's colour.
    std::shared_ptr<Texture> RenderMeshIcon(const Mesh& mesh, const Material& material, int size) override;
    bool SaveScreenshot(const std::string& pngPath, std::string* error) override;

    /// The groups of the last frame, for tests.
    const RenderList& lastList() const { return m_list; }

private:
    FrameStats m_stats;
    RenderList m_list;
    ShadowCasters m_shadows;
};

}  // namespace engine
