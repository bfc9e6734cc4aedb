#pragma once
// The renderer service: draws the loaded scenes through the main camera and then the frame's UI
// draw list, once per frame from the engine's render hook. GlRenderer draws with OpenGL;
// NullRenderer draws nothing and counts what it would have drawn. Main thread only.
#include "engine/core/Math.h"

#include <memory>
#include <string>

namespace engine {

class Engine;
class Material;
class Mesh;
class Texture;

/// What the last frame drew.
struct FrameStats {
    int drawCalls = 0;   ///< draw calls issued (instanced groups count once; transparent groups twice)
    int instances = 0;   ///< mesh instances drawn
    int triangles = 0;   ///< triangles submitted (mesh triangles and UI quads)
    int uiCommands = 0;  ///< UI draw commands drawn
};

/// The scene's one directional light and its ambient. Colours are linear, 0..1.
struct LightSettings {
    Vec3 direction = glm::normalize(Vec3(-0.35f, -0.77f, 0.53f));  ///< the way the light travels, world space
    Vec3 color{1.0f, 0.96f, 0.9f};
    float intensity = 1.1f;
    Vec3 skyAmbient{0.30f, 0.33f, 0.40f};     ///< ambient from above
    Vec3 groundAmbient{0.13f, 0.12f, 0.12f};  ///< ambient from below
    float rim = 0.25f;                        ///< sky-coloured edge light that separates items
};

class Renderer {
public:
    virtual ~Renderer() = default;

    /// Draws one frame of the engine's loaded scenes and its UiFrame list (when installed).
    virtual void RenderFrame(Engine& engine) = 0;
    virtual const FrameStats& lastFrameStats() const = 0;
    /// One mesh drawn at a three-quarter angle on a transparent size x size texture (straight
    /// alpha). The null renderer returns a size x size texture of the material colour.
    virtual std::shared_ptr<Texture> RenderMeshIcon(const Mesh& mesh, const Material& material, int size) = 0;
    /// Writes the last frame as a PNG; false with *error = "<path>: <why>" (always false for the
    /// null renderer, which keeps no pixels).
    virtual bool SaveScreenshot(const std::string& pngPath, std::string* error) = 0;
    /// Frames drawn so far.
    int frameCount() const { return m_frames; }

    LightSettings lighting;

protected:
    int m_frames = 0;

private:
    friend Renderer& InstallRenderer(Engine&, std::unique_ptr<Renderer>);
    int m_hook = 0;
};

/// Makes the renderer the engine's Renderer service and draws it in the engine's render phase.
/// Replaces (and destroys) a renderer installed before. Returns the installed renderer.
Renderer& InstallRenderer(Engine& engine, std::unique_ptr<Renderer> renderer);
/// The engine's renderer service, or nullptr.
Renderer* FindRenderer(Engine& engine);
/// Renderer::RenderMeshIcon, for callers that hold the renderer by reference.
std::shared_ptr<Texture> RenderMeshIcon(Renderer& renderer, const Mesh& mesh, const Material& material, int size);

}  // namespace engine
