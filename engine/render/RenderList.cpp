#include "engine/render/RenderList.h"

#include "engine/app/Engine.h"
#include "engine/camera/Camera.h"
#include "engine/core/GameObject.h"
#include "engine/render/Material.h"
#include "engine/render/MeshRenderer.h"
#include "engine/ui/UiDrawList.h"

#include <algorithm>
#include <map>
#include <tuple>

namespace engine {

void RenderList::Build(Engine& engine, const Camera* camera) {
    if (!camera) {
        Build(engine, Vec3(0), 0xFFFFFFFFu);
        return;
    }
    Build(engine, camera->transform().position(), camera->cullingMask);
}

void RenderList::Build(Engine& engine, Vec3 eye, uint32_t layerMask) {
    m_opaque.clear();
    m_transparent.clear();
    std::map<std::tuple<const Mesh*, const Material*, bool>, size_t> groupOf;
    struct Sorted {
        float distance;
        size_t order;
        int queue;
        const Mesh* mesh;
        const Material* material;
        bool mirrored;
        Mat4 model;
    };
    std::vector<Sorted> transparent;
    for (MeshRenderer* r : engine.FindObjectsOfType<MeshRenderer>()) {
        if (!r->visible() || (r->gameObject().LayerBit() & layerMask) == 0) continue;
        const Mesh* mesh = r->mesh.get();
        const Material* material = r->material.get();
        if (mesh->triangleCount() == 0) continue;
        Mat4 model = r->transform().LocalToWorld();
        bool mirrored = glm::determinant(glm::mat3(model)) < 0;
        if (material->transparent()) {
            Vec3 centre = Vec3(model * Vec4(mesh->bounds().center(), 1));
            transparent.push_back({glm::distance(centre, eye), transparent.size(), material->queue(), mesh, material, mirrored, model});
            continue;
        }
        auto key = std::make_tuple(mesh, material, mirrored);
        auto it = groupOf.find(key);
        if (it == groupOf.end()) {
            it = groupOf.emplace(key, m_opaque.size()).first;
            m_opaque.push_back(DrawGroup{mesh, material, mirrored, material->queue(), {}});
        }
        m_opaque[it->second].models.push_back(model);
    }
    std::stable_sort(m_opaque.begin(), m_opaque.end(), [](const DrawGroup& a, const DrawGroup& b) { return a.queue < b.queue; });
    std::sort(transparent.begin(), transparent.end(), [](const Sorted& a, const Sorted& b) {
        if (a.queue != b.queue) return a.queue < b.queue;
        if (a.distance != b.distance) return a.distance > b.distance;
        return a.order < b.order;
    });
    for (const Sorted& s : transparent) {
        if (!m_transparent.empty()) {
            DrawGroup& last = m_transparent.back();
            if (last.mesh == s.mesh && last.material == s.material && last.mirrored == s.mirrored) {
                last.models.push_back(s.model);
                continue;
            }
        }
        m_transparent.push_back(DrawGroup{s.mesh, s.material, s.mirrored, s.queue, {s.model}});
    }
}

int RenderList::instanceCount() const {
    size_t n = 0;
    for (const auto& g : m_opaque) n += g.models.size();
    for (const auto& g : m_transparent) n += g.models.size();
    return int(n);
}

int RenderList::triangleCount() const {
    size_t n = 0;
    for (const auto& g : m_opaque) n += g.mesh->triangleCount() * g.models.size();
    for (const auto& g : m_transparent) n += 2 * g.mesh->triangleCount() * g.models.size();
    return int(n);
}

bool UiCommandDraws(const UiDrawCommand& c) {
    if (c.color.w <= 0) return false;
    if (c.kind == UiDrawCommand::Kind::Text) return !c.text.empty() && c.fontSize > 0;
    return c.rect.width != 0 && c.rect.height != 0;
}

int UiDrawCallCount(const UiDrawList& list) {
    int calls = 0;
    const Texture* current = nullptr;
    bool any = false;
    for (const UiDrawCommand& c : list.commands()) {
        if (!UiCommandDraws(c)) continue;
        const Texture* tex = c.kind == UiDrawCommand::Kind::Rect ? c.texture.get() : nullptr;
        if (!any || tex != current) ++calls;
        any = true;
        current = tex;
    }
    return calls;
}

}  // namespace engine
