#pragma once
// How a mesh surface looks: shader kind, colour, optional texture and draw order. Renderers
// group draws by material pointer, so items of one kind share one Material; swapping an item's
// material pointer (a highlight) moves it into another group without touching the shared one.
#include "engine/core/Math.h"

#include <memory>
#include <string>

namespace engine {

class Texture;

enum class ShaderKind {
    Lit,          ///< one directional light, hemisphere ambient, soft specular; opaque
    Unlit,        ///< the colour (times the texture) exactly; opaque
    Transparent,  ///< lit, alpha blended, drawn after the opaque pass back to front, no depth write
};

/// Draw-order defaults: lower queues draw first. Opaque shaders default to Geometry,
/// Transparent to Transparent.
namespace RenderQueue {
inline constexpr int Background = 1000;
inline constexpr int Geometry = 2000;
inline constexpr int Transparent = 3000;
inline constexpr int Overlay = 4000;
}  // namespace RenderQueue

class Material {
public:
    Material() = default;
    Material(ShaderKind shader, Vec4 color, std::string name = {}) : name(std::move(name)), shader(shader), color(color) {}

    static std::shared_ptr<Material> Lit(Vec4 color, std::string name = {}) { return std::make_shared<Material>(ShaderKind::Lit, color, std::move(name)); }
    static std::shared_ptr<Material> Unlit(Vec4 color, std::string name = {}) { return std::make_shared<Material>(ShaderKind::Unlit, color, std::move(name)); }
    static std::shared_ptr<Material> Transparent(Vec4 color, std::string name = {}) {
        return std::make_shared<Material>(ShaderKind::Transparent, color, std::move(name));
    }

    std::string name;
    ShaderKind shader = ShaderKind::Lit;
    Vec4 color{1, 1, 1, 1};              ///< straight alpha; alpha matters for Transparent only
    std::shared_ptr<Texture> texture;    ///< multiplied with the colour through the mesh's uvs
    int renderQueue = -1;                ///< -1: the shader's default queue
    float specular = 0.35f;              ///< highlight strength, 0..1 (lit shaders)
    float shininess = 48;                ///< highlight tightness (Blinn-Phong exponent)
    bool castShadows = true;             ///< opaque lit surfaces draw into the key light's shadow map
    /// Transparent: the share of its lit colour laid over what is behind (1: all of it). Glass
    /// keeps it low, so items behind it keep their colour while edges and highlights still show.
    float tint = 1;

    int queue() const {
        if (renderQueue >= 0) return renderQueue;
        return shader == ShaderKind::Transparent ? RenderQueue::Transparent : RenderQueue::Geometry;
    }
    bool transparent() const { return shader == ShaderKind::Transparent; }
};

}  // namespace engine
