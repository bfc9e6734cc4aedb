/*
 * Turns raw vertex streams into geometry the accessors can rely on. The constructor and SetData
 * both store the data and run Normalise, which evens out the stream lengths and recomputes the
 * bounds. ComputeSmoothNormals supplies normals there when their count is wrong, and MeshBuilder
 * also calls it directly.
 */
#include "engine/render/Mesh.h"

#include <algorithm>
#include <cmath>
#include <map>
#include <tuple>

namespace engine {

MeshBounds MeshBounds::Transformed(const Mat4& m) const {
    MeshBounds out;
    for (int i = 0; i < 8; ++i) {
        // The bits of i choose min or max per axis: i = 5 (binary 101) gives max.x, min.y, max.z.
        Vec3 corner{(i & 1) ? max.x : min.x, (i & 2) ? max.y : min.y, (i & 4) ? max.z : min.z};
        Vec3 p = Vec3(m * Vec4(corner, 1));
        if (i == 0) {
            out.min = out.max = p;
        } else {
            out.min = glm::min(out.min, p);
            out.max = glm::max(out.max, p);
        }
    }
    return out;
}

Mesh::Mesh(std::string meshName, MeshData data) : name(std::move(meshName)), m_data(std::move(data)) { Normalise(); }

void Mesh::SetData(MeshData data) {
    m_data = std::move(data);
    Normalise();
    // Without the bump, a renderer comparing versions would keep its copy of the old geometry.
    ++m_version;
}

void Mesh::Normalise() {
    if (m_data.normals.size() != m_data.positions.size()) ComputeSmoothNormals(m_data);
    m_data.uvs.resize(m_data.positions.size(), Vec2(0, 0));
    // Cuts a trailing partial triangle: 8 indices become 6.
    m_data.indices.resize(m_data.indices.size() / 3 * 3);
    m_bounds = MeshBounds{};
    for (size_t i = 0; i < m_data.positions.size(); ++i) {
        const Vec3& p = m_data.positions[i];
        if (i == 0) {
            m_bounds.min = m_bounds.max = p;
        } else {
            m_bounds.min = glm::min(m_bounds.min, p);
            m_bounds.max = glm::max(m_bounds.max, p);
        }
    }
}

void ComputeSmoothNormals(MeshData& data) {
    // Key positions on a fine grid so vertices duplicated for uv seams share one normal.
    auto key = [](const Vec3& p) {
        // Grid cells are 1e-5 units wide, so 0.5 becomes 50000.
        auto q = [](float v) { return static_cast<long long>(std::llround(v * 1e5f)); };
        return std::make_tuple(q(p.x), q(p.y), q(p.z));
    };
    std::map<std::tuple<long long, long long, long long>, Vec3> sums;
    const auto& pos = data.positions;
    for (size_t t = 0; t + 2 < data.indices.size(); t += 3) {
        uint32_t a = data.indices[t], b = data.indices[t + 1], c = data.indices[t + 2];
        if (a >= pos.size() || b >= pos.size() || c >= pos.size()) continue;
        Vec3 n = glm::cross(pos[b] - pos[a], pos[c] - pos[a]);  // length = twice the area
        for (uint32_t v : {a, b, c}) sums[key(pos[v])] += n;
    }
    data.normals.assign(pos.size(), Vec3(0, 1, 0));
    for (size_t i = 0; i < pos.size(); ++i) {
        auto it = sums.find(key(pos[i]));
        // Vertices outside any triangle, or whose face normals cancel, keep (0, 1, 0) rather than
        // being divided by a zero length.
        if (it != sums.end() && glm::length(it->second) > 1e-12f) data.normals[i] = glm::normalize(it->second);
    }
}

}  // namespace engine
