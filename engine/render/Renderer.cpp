#include "engine/render/Renderer.h"

#include "engine/app/Engine.h"
#include "engine/render/Material.h"
#include "engine/render/MeshBuilder.h"
#include "engine/render/RenderList.h"
#include "engine/render/Texture.h"

#include <cmath>

namespace engine {

Renderer& InstallRenderer(Engine& engine, std::unique_ptr<Renderer> renderer) {
    if (Renderer* old = engine.FindService<Renderer>()) engine.RemoveHook(old->m_hook);
    Renderer& r = engine.SetService<Renderer>(std::move(renderer));
    r.m_hook = engine.AddRenderHook([&engine] {
        if (Renderer* current = engine.FindService<Renderer>()) current->RenderFrame(engine);
    });
    return r;
}

bool CastsShadow(const DrawGroup& group) {
    return group.material && group.mesh && group.material->shader == ShaderKind::Lit && group.material->castShadows &&
           !group.models.empty();
}

namespace {
int ShadowCasterInstances(const RenderList& list, const LightSettings& light) {
    if (!light.shadows) return 0;
    int n = 0;
    for (const DrawGroup& g : list.opaque())
        if (CastsShadow(g)) n += int(g.models.size());
    return n;
}
}  // namespace

int ShadowDrawCallCount(const RenderList& list, const LightSettings& light) { return ShadowCasterInstances(list, light) > 0 ? 1 : 0; }

std::shared_ptr<Mesh> ShadowProxyMesh() {
    std::vector<Vec2> profile;
    const int steps = 4;
    for (int i = 0; i <= steps; ++i) {
        float t = glm::pi<float>() * float(i) / float(steps);
        profile.push_back({i == 0 || i == steps ? 0.0f : 0.5f * std::sin(t), 0.5f * std::cos(t)});
    }
    return MeshBuilder().AddLathe(profile, {.segments = 8}).Build("Shadow proxy");
}

int ShadowTriangleCount(const RenderList& list, const LightSettings& light) {
    static const int proxyTriangles = int(ShadowProxyMesh()->triangleCount());
    return ShadowCasterInstances(list, light) * proxyTriangles;
}

Renderer* FindRenderer(Engine& engine) { return engine.FindService<Renderer>(); }

std::shared_ptr<Texture> RenderMeshIcon(Renderer& renderer, const Mesh& mesh, const Material& material, int size) {
    return renderer.RenderMeshIcon(mesh, material, size);
}

}  // namespace engine
