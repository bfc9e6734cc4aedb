#include "engine/render/Renderer.h"

#include "engine/app/Engine.h"
#include "engine/render/Material.h"
#include "engine/render/Mesh.h"
#include "engine/render/MeshBuilder.h"
#include "engine/render/RenderList.h"
#include "engine/render/Texture.h"

#include <algorithm>
#include <cmath>

namespace engine {

Renderer& InstallRenderer(Engine& engine, std::unique_ptr<Renderer> renderer) {
    // The old hook goes before the service is replaced, because its id lives in the old renderer.
    // Left in place, it would draw each frame twice.
    if (Renderer* old = engine.FindService<Renderer>()) engine.RemoveHook(old->m_hook);
    Renderer& r = engine.SetService<Renderer>(std::move(renderer));
    r.m_hook = engine.AddRenderHook([&engine] {
        // Looks the service up on each call instead of capturing the renderer, so the hook holds
        // no pointer to a replaced one.
        if (Renderer* current = engine.FindService<Renderer>()) current->RenderFrame(engine);
    });
    return r;
}

bool CastsShadow(const DrawGroup& group) {
    return group.material && group.mesh && group.material->shader == ShaderKind::Lit && group.material->castShadows &&
           !group.models.empty();
}

std::shared_ptr<Mesh> ShadowProxyMesh() {
    std::vector<Vec2> profile;
    const int steps = 4;
    for (int i = 0; i <= steps; ++i) {
        float t = glm::pi<float>() * float(i) / float(steps);
        // Five points from pole to pole, with radii 0, 0.354, 0.5, 0.354 and 0. The poles are set
        // to exactly 0 because sin(pi) in floats is not quite zero.
        profile.push_back({i == 0 || i == steps ? 0.0f : 0.5f * std::sin(t), 0.5f * std::cos(t)});
    }
    return MeshBuilder().AddLathe(profile, {.segments = 8}).Build("Shadow proxy");
}

int ShadowProxyTriangleCount() {
    static const int proxyTriangles = int(ShadowProxyMesh()->triangleCount());
    return proxyTriangles;
}

bool ShadowCasters::Update(const RenderList& list, const LightSettings& light) {
    m_proxies.clear();
    m_count = 0;
    MeshBounds world;
    bool any = false;
    if (light.shadows) {
        for (const DrawGroup& g : list.opaque()) {
            if (!CastsShadow(g)) continue;
            const MeshBounds& b = g.mesh->bounds();
            // Scales the unit sphere to 85% of the bounds. The minimum keeps flat meshes from
            // collapsing the matrix: size (2, 1, 0) gives scale (1.7, 0.85, 0.00085).
            const Mat4 fit = glm::translate(Mat4(1), b.center()) * glm::scale(Mat4(1), glm::max(b.size(), Vec3(1e-3f)) * 0.85f);
            for (const Mat4& m : g.models) {
                const Mat4 proxy = m * fit;
                m_proxies.insert(m_proxies.end(), &proxy[0][0], &proxy[0][0] + 16);
            }
        }
        for (const DrawGroup& g : list.opaque()) {
            // Lit groups that cast nothing count too, since the fitted box must also cover the
            // surfaces that receive shadows.
            if (g.material->shader != ShaderKind::Lit) continue;
            for (const Mat4& m : g.models) {
                MeshBounds b = g.mesh->bounds().Transformed(m);
                world.min = any ? glm::min(world.min, b.min) : b.min;
                world.max = any ? glm::max(world.max, b.max) : b.max;
                any = true;
            }
        }
    }
    if (m_proxies.empty() || !any) {
        m_proxies.clear();
        m_drawn = false;  // nothing cast: the map holds nothing of use the next time something does
        return false;
    }
    m_count = int(m_proxies.size() / 16);
    m_mapSize = std::clamp(light.shadowMapSize, 256, 4096);
    const Vec3 lightDir = glm::normalize(light.direction);
    const Vec3 centre = world.center();
    const float radius = std::max(glm::length(world.size()) * 0.5f, 0.01f);
    // lookAt needs an up vector that is not parallel to the view, so a nearly vertical light uses
    // Z.
    const Vec3 up = std::abs(lightDir.y) > 0.99f ? Vec3(0, 0, 1) : Vec3(0, 1, 0);
    const Mat4 lightView = glm::lookAt(centre - lightDir * radius * 2.0f, centre, up);
    MeshBounds inLight = world.Transformed(lightView);
    const Mat4 lightProj =
        glm::ortho(inLight.min.x, inLight.max.x, inLight.min.y, inLight.max.y, -inLight.max.z - 0.1f, -inLight.min.z + 0.1f);
    m_lightViewProj = lightProj * lightView;
    // Bit for bit: a body at rest keeps its matrix exactly, one that moves at all changes it.
    if (m_drawn && m_mapSize == m_drawnMapSize && m_lightViewProj == m_drawnViewProj && m_proxies == m_drawnProxies) return false;
    m_drawnProxies = m_proxies;  // reuses its storage once it has grown to the heap's size
    m_drawnViewProj = m_lightViewProj;
    m_drawnMapSize = m_mapSize;
    // Set before the caller has drawn anything, so a caller that gets true must draw the map or
    // call Invalidate.
    m_drawn = true;
    return true;
}

Renderer* FindRenderer(Engine& engine) { return engine.FindService<Renderer>(); }

std::shared_ptr<Texture> RenderMeshIcon(Renderer& renderer, const Mesh& mesh, const Material& material, int size) {
    return renderer.RenderMeshIcon(mesh, material, size);
}

}  // namespace engine
