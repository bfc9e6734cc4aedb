/*
 * Turns the mesh renderers of the loaded scenes into instanced draw groups, and counts the
 * instances, triangles and UI draw calls they amount to. Build hands last frame's matrix vectors
 * to a pool, filters the renderers by visibility and layer, groups the opaque ones and sorts the
 * transparent ones before merging neighbours. The counts read whatever the latest Build left.
 * Groups hold plain mesh and material pointers, so those objects must outlive the use of the list.
 */
#include "engine/render/RenderList.h"

#include "engine/app/Engine.h"
#include "engine/camera/Camera.h"
#include "engine/core/GameObject.h"
#include "engine/core/Scene.h"
#include "engine/render/Material.h"
#include "engine/render/MeshRenderer.h"
#include "engine/ui/UiDrawList.h"

#include <algorithm>

namespace engine {

void RenderList::Build(Engine& engine, const Camera* camera) {
    if (!camera) {
        Build(engine, Vec3(0), 0xFFFFFFFFu);
        return;
    }
    Build(engine, camera->transform().position(), camera->cullingMask);
}

std::vector<Mat4> RenderList::TakeModels() {
    if (m_spareModels.empty()) return {};
    std::vector<Mat4> models = std::move(m_spareModels.back());
    m_spareModels.pop_back();
    // clear() drops the old matrices but keeps the capacity, so refilling up to that size
    // allocates nothing.
    models.clear();
    return models;
}

void RenderList::Build(Engine& engine, Vec3 eye, uint32_t layerMask) {
    // The last frame's model lists go back to the spares, their storage kept.
    for (auto* groups : {&m_opaque, &m_transparent})
        for (DrawGroup& g : *groups) m_spareModels.push_back(std::move(g.models));
    // The groups may go only now: clearing them first would free the matrix storage that the loop
    // above rescues.
    m_opaque.clear();
    m_transparent.clear();
    m_groupOf.clear();
    std::vector<Sorted>& transparent = m_sorted;
    transparent.clear();
    m_renderers.clear();
    engine.scenes().ForEachLoadedScene([&](Scene& s) {
        for (auto& root : s.roots()) root->GetComponentsInChildren<MeshRenderer>(m_renderers);
    });
    for (MeshRenderer* r : m_renderers) {
        if (!r->visible() || (r->gameObject().LayerBit() & layerMask) == 0) continue;
        const Mesh* mesh = r->mesh.get();
        const Material* material = r->material.get();
        if (mesh->triangleCount() == 0) continue;
        Mat4 model = r->transform().LocalToWorld();
        // A negative determinant means an odd number of flipped axes: scale (-1, 1, 1) gives -1
        // and is mirrored, (-1, -1, 1) gives 1 and is only a half turn. Mirroring reverses
        // triangle winding, so such instances need a group of their own.
        bool mirrored = glm::determinant(glm::mat3(model)) < 0;
        if (material->transparent()) {
            Vec3 centre = Vec3(model * Vec4(mesh->bounds().center(), 1));
            transparent.push_back({glm::distance(centre, eye), transparent.size(), material->queue(), mesh, material, mirrored, model});
            continue;
        }
        // A scene has a few dozen groups: a look along the list beats a map's allocations.
        auto it = std::find_if(m_groupOf.begin(), m_groupOf.end(), [&](const GroupKey& k) {
            return k.mesh == mesh && k.material == material && k.mirrored == mirrored;
        });
        // A new group's index is the size of m_opaque before the push. These indices hold only
        // until the sort below, after which m_groupOf is not read again.
        size_t group = it != m_groupOf.end() ? it->group : m_opaque.size();
        if (it == m_groupOf.end()) {
            m_groupOf.push_back({mesh, material, mirrored, group});
            m_opaque.push_back(DrawGroup{mesh, material, mirrored, material->queue(), TakeModels()});
        }
        m_opaque[group].models.push_back(model);
    }
    auto byQueue = [](const DrawGroup& a, const DrawGroup& b) { return a.queue < b.queue; };
    // Usually in order already; stable_sort takes a buffer from the heap.
    if (!std::is_sorted(m_opaque.begin(), m_opaque.end(), byQueue)) std::stable_sort(m_opaque.begin(), m_opaque.end(), byQueue);
    std::sort(transparent.begin(), transparent.end(), [](const Sorted& a, const Sorted& b) {
        // Queue first, then farthest first. The arrival order settles ties, because std::sort
        // alone may swap equal elements from one frame to the next.
        if (a.queue != b.queue) return a.queue < b.queue;
        if (a.distance != b.distance) return a.distance > b.distance;
        return a.order < b.order;
    });
    for (const Sorted& s : transparent) {
        // Only the last group may take the instance, since reaching further back would break the
        // depth order: A, B, A stays three groups. The queue needs no test, as it comes from the
        // material.
        if (!m_transparent.empty()) {
            DrawGroup& last = m_transparent.back();
            if (last.mesh == s.mesh && last.material == s.material && last.mirrored == s.mirrored) {
                last.models.push_back(s.model);
                continue;
            }
        }
        m_transparent.push_back(DrawGroup{s.mesh, s.material, s.mirrored, s.queue, TakeModels()});
        m_transparent.back().models.push_back(s.model);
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
    // Transparent groups are drawn twice: three instances of a 12-triangle mesh count 72 here, but
    // 36 when opaque.
    for (const auto& g : m_transparent) n += 2 * g.mesh->triangleCount() * g.models.size();
    return int(n);
}

bool UiCommandDraws(const UiDrawCommand& c) {
    if (c.color.w <= 0) return false;
    if (c.kind == UiDrawCommand::Kind::Text) return !c.text.empty() && c.fontSize > 0;
    // Tests for non-zero, not positive, so a rectangle with a negative width or height still
    // counts as drawn.
    return c.rect.width != 0 && c.rect.height != 0;
}

int UiDrawCallCount(const UiDrawList& list) {
    int calls = 0;
    const Texture* current = nullptr;
    bool any = false;
    for (const UiDrawCommand& c : list.commands()) {
        if (!UiCommandDraws(c)) continue;
        const Texture* tex = c.kind == UiDrawCommand::Kind::Rect ? c.texture.get() : nullptr;
        // The flag makes the first drawn command count even when its texture is null, which would
        // otherwise equal the initial value. Text, plain rectangle, textured rectangle, text makes
        // three calls.
        if (!any || tex != current) ++calls;
        any = true;
        current = tex;
    }
    return calls;
}

}  // namespace engine
