#pragma once
// The renderer service: draws the loaded scenes through the main camera and then the frame's UI
// draw list, once per frame from the engine's render hook. GlRenderer draws with OpenGL;
// NullRenderer draws nothing and counts what it would have drawn. Main thread only.
#include "engine/core/Math.h"

#include <memory>
#include <string>
#include <vector>

namespace engine {

class Engine;
class Material;
class RenderList;
struct DrawGroup;
class Mesh;
class Texture;

/// What the last frame drew.
struct FrameStats {
    int drawCalls = 0;   ///< draw calls issued (instanced groups count once; transparent groups twice)
    int instances = 0;   ///< mesh instances drawn
    int triangles = 0;   ///< triangles submitted (mesh triangles and UI quads)
    int uiCommands = 0;  ///< UI draw commands drawn
};

/// The scene's one directional (key) light, its shadows and its ambient. Colours are linear, 0..1.
struct LightSettings {
    Vec3 direction = glm::normalize(Vec3(-0.35f, -0.77f, 0.53f));  ///< the way the light travels, world space
    Vec3 color{1.0f, 0.96f, 0.9f};
    float intensity = 1.1f;
    Vec3 skyAmbient{0.30f, 0.33f, 0.40f};     ///< ambient from above
    Vec3 groundAmbient{0.13f, 0.12f, 0.12f};  ///< ambient from below
    float rim = 0.35f;                        ///< edge light that lifts items off what is behind them
    Vec3 rimColor{0.75f, 0.82f, 1.0f};
    bool shadows = true;             ///< the key light casts shadows (a shadow map pass)
    int shadowMapSize = 1024;        ///< texels along each side of the shadow map
    float shadowSoftness = 3.0f;     ///< filter radius of shadow edges, texels
    float contact = 0.45f;           ///< 0..1: how much items darken the ambient light under and between them
    float shadowNormalOffset = 0.03f;  ///< receivers look up the map this far off their surface (world units)
    float shadowBias = 0.12f;        ///< and this far towards the light (world units)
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

/// Whether a group draws into the shadow map: opaque, lit and casting.
bool CastsShadow(const DrawGroup& group);
/// The low-poly sphere of diameter 1 that stands in for casters in the shadow map.
std::shared_ptr<Mesh> ShadowProxyMesh();
/// Triangles of ShadowProxyMesh: the shadow pass submits this many per caster, in one draw call.
int ShadowProxyTriangleCount();

/// The key light's view of one frame's casters, kept from frame to frame: the light's frustum
/// fitted around everything opaque and lit in the camera's list (floor, tray, heap) and every
/// caster's stand-in (the ellipsoid inside its bounds, a little smaller so that it spares its own
/// lit side; ShadowProxyMesh). The shadow map needs drawing again only when these differ from the
/// ones it was last drawn with: a settled heap sleeps, and its shadow map with it. Both renderers
/// keep one, so they count the same calls.
class ShadowCasters {
public:
    /// Fits the light to `list` and places the stand-ins. True when the shadow map must be drawn
    /// (again): the first time, after Invalidate, or when a caster, the fit or the map size moved.
    bool Update(const RenderList& list, const LightSettings& light);
    /// The map's pixels are gone or were never drawn: the next Update asks for a drawing.
    void Invalidate() { m_drawn = false; }
    /// Anything casts this frame (the light casts shadows and the list holds lit opaque casters).
    bool any() const { return m_count > 0; }
    /// Stand-ins this frame.
    int count() const { return m_count; }
    /// Texels along each side of the map this frame.
    int mapSize() const { return m_mapSize; }
    /// World to the light's clip space.
    const Mat4& lightViewProj() const { return m_lightViewProj; }
    /// The stand-ins' model matrices, 16 floats each, column-major.
    const std::vector<float>& proxies() const { return m_proxies; }

private:
    std::vector<float> m_proxies, m_drawnProxies;
    Mat4 m_lightViewProj{1}, m_drawnViewProj{1};
    int m_count = 0, m_mapSize = 0, m_drawnMapSize = 0;
    bool m_drawn = false;
};

/// Makes the renderer the engine's Renderer service and draws it in the engine's render phase.
/// Replaces (and destroys) a renderer installed before. Returns the installed renderer.
Renderer& InstallRenderer(Engine& engine, std::unique_ptr<Renderer> renderer);
/// The engine's renderer service, or nullptr.
Renderer* FindRenderer(Engine& engine);
/// Renderer::RenderMeshIcon, for callers that hold the renderer by reference.
std::shared_ptr<Texture> RenderMeshIcon(Renderer& renderer, const Mesh& mesh, const Material& material, int size);

}  // namespace engine
