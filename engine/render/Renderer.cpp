#include "engine/render/Renderer.h"

#include "engine/app/Engine.h"
#include "engine/render/Texture.h"

namespace engine {

Renderer& InstallRenderer(Engine& engine, std::unique_ptr<Renderer> renderer) {
    if (Renderer* old = engine.FindService<Renderer>()) engine.RemoveHook(old->m_hook);
    Renderer& r = engine.SetService<Renderer>(std::move(renderer));
    r.m_hook = engine.AddRenderHook([&engine] {
        if (Renderer* current = engine.FindService<Renderer>()) current->RenderFrame(engine);
    });
    return r;
}

Renderer* FindRenderer(Engine& engine) { return engine.FindService<Renderer>(); }

std::shared_ptr<Texture> RenderMeshIcon(Renderer& renderer, const Mesh& mesh, const Material& material, int size) {
    return renderer.RenderMeshIcon(mesh, material, size);
}

}  // namespace engine
