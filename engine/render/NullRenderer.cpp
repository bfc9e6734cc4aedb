/*
 * Counts what a frame would cost without drawing it. RenderFrame clears the stats, groups the
 * scene for the main camera, lets the shadow tracker compare casters, then adds the UI's share.
 * The list and tracker persist between frames, which is how unmoved casters are noticed.
 */
#include "engine/render/NullRenderer.h"

#include "engine/app/Engine.h"
#include "engine/camera/Camera.h"
#include "engine/render/Font.h"
#include "engine/render/Material.h"
#include "engine/render/Texture.h"
#include "engine/ui/UiDrawList.h"

#include <algorithm>

namespace engine {

void NullRenderer::RenderFrame(Engine& engine) {
    Camera* camera = Camera::main();
    m_stats = {};
    if (camera) {
        m_list.Build(engine, camera);
    } else {
        // Drops the previous frame's groups, so the shadow update and the counts below see an
        // empty scene.
        m_list = RenderList();
    }
    // The shadow map is drawn only in frames whose casters moved, as GlRenderer does.
    const bool shadowPass = m_shadows.Update(m_list, lighting);
    m_stats.drawCalls = m_list.drawCallCount() + (shadowPass ? 1 : 0);
    m_stats.instances = m_list.instanceCount();
    // A shadow pass is one draw call with one proxy per caster.
    m_stats.triangles = m_list.triangleCount() + (shadowPass ? m_shadows.count() * ShadowProxyTriangleCount() : 0);
    if (UiFrame* ui = engine.FindService<UiFrame>()) {
        m_stats.drawCalls += UiDrawCallCount(ui->list());
        for (const UiDrawCommand& c : ui->list().commands())
            if (UiCommandDraws(c)) {
                ++m_stats.uiCommands;
                if (c.kind == UiDrawCommand::Kind::Rect) {
                    m_stats.triangles += 2;
                    continue;
                }
                Font::ForEachCodePoint(c.text, [&](char32_t cp) {  // a quad per visible glyph
                    // Skips control characters and blank spaces: "A B" adds 4 triangles, not 6.
                    if (cp > 0x20 && !(cp >= 0x7F && cp <= 0xA0) && !(cp >= 0x2000 && cp <= 0x200B)) m_stats.triangles += 2;
                });
            }
    }
    ++m_frames;
}

std::shared_ptr<Texture> NullRenderer::RenderMeshIcon(const Mesh&, const Material& material, int size) {
    // Clamps to one pixel, so zero or negative sizes still give a texture.
    return Texture::Solid(std::max(size, 1), std::max(size, 1), material.color);
}

bool NullRenderer::SaveScreenshot(const std::string& pngPath, std::string* error) {
    if (error) *error = pngPath + ": the null renderer draws no pixels to save";
    return false;
}

}  // namespace engine
