#pragma once
// Triangle geometry: positions, normals, uvs and indices on the CPU, mirrored lazily to the GPU
// by the renderer on first draw. Shared between renderers through std::shared_ptr<Mesh>.
#include "engine/core/Math.h"
#include "engine/render/GpuResource.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace engine {

/// Axis-aligned box in some space (a mesh's local space for Mesh::bounds()).
struct MeshBounds {
    Vec3 min{0, 0, 0};
    Vec3 max{0, 0, 0};
    Vec3 center() const { return (min + max) * 0.5f; }
    Vec3 size() const { return max - min; }
    /// The box around this box after a transform (its eight corners transformed).
    MeshBounds Transformed(const Mat4& m) const;
};

/// The vertex streams of a mesh. positions, normals and uvs have one entry per vertex; every
/// three indices make a triangle, wound counter-clockwise seen from the side its normals face.
struct MeshData {
    std::vector<Vec3> positions;
    std::vector<Vec3> normals;
    std::vector<Vec2> uvs;
    std::vector<uint32_t> indices;
};

class Mesh {
public:
    Mesh() = default;
    /// Takes the data as it is; missing normals are computed (smooth), missing uvs are zero.
    Mesh(std::string name, MeshData data);
    Mesh(const Mesh&) = delete;
    Mesh& operator=(const Mesh&) = delete;

    std::string name;

    const std::vector<Vec3>& positions() const { return m_data.positions; }
    /// Same as positions(): the vertex cloud the convex collider is built from.
    const std::vector<Vec3>& Vertices() const { return m_data.positions; }
    const std::vector<Vec3>& normals() const { return m_data.normals; }
    const std::vector<Vec2>& uvs() const { return m_data.uvs; }
    const std::vector<uint32_t>& indices() const { return m_data.indices; }
    const MeshData& data() const { return m_data; }
    size_t vertexCount() const { return m_data.positions.size(); }
    size_t triangleCount() const { return m_data.indices.size() / 3; }
    /// Local-space box around every vertex (all zero for an empty mesh).
    const MeshBounds& bounds() const { return m_bounds; }

    /// Replaces the geometry (same rules as the constructor); the GPU copy is remade on next draw.
    void SetData(MeshData data);
    /// Bumped by SetData; renderers compare it with their copy's version.
    uint64_t version() const { return m_version; }

    /// The renderer's copy, or nullptr before the first draw. For renderers.
    GpuResource* gpu() const { return m_gpu.get(); }
    void SetGpu(std::unique_ptr<GpuResource> gpu) const { m_gpu = std::move(gpu); }

private:
    void Normalise();
    MeshData m_data;
    MeshBounds m_bounds;
    uint64_t m_version = 1;
    mutable std::unique_ptr<GpuResource> m_gpu;
};

/// Smooth per-vertex normals: face normals (area weighted) summed over vertices that share a
/// position, so seams along duplicated vertices stay invisible.
void ComputeSmoothNormals(MeshData& data);

}  // namespace engine
