#pragma once
// Builds mesh data in code from a few generators: surfaces of revolution, extruded outlines,
// convex hulls and parametric tubes. Each part is added closed and wound outward.
#include "engine/render/Mesh.h"

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace engine {

struct LatheOptions {
    int segments = 32;           ///< steps around the axis (>= 3)
    bool smoothAround = true;    ///< false: flat facets between steps (gems, prisms)
    float creaseDegrees = 35;    ///< profile corners sharper than this get hard edges
    bool closedLoop = false;     ///< profile is a loop that does not touch the axis (torus)
    float startDegrees = 0;      ///< angle of the first step (turns facets to face the viewer)
};

struct ExtrudeOptions {
    float depth = 0.3f;          ///< along Z, centred on z = 0
    float bevel = 0.03f;         ///< 45-degree chamfer on both faces' rims (0: none)
    float creaseDegrees = 35;    ///< outline corners sharper than this get hard side edges
};

class MeshBuilder {
public:
    /// Revolves a profile of (radius, height) points about the Y axis. An open profile runs from
    /// the top to the bottom (radius >= 0); a closed loop may run either way.
    MeshBuilder& AddLathe(std::vector<Vec2> profile, const LatheOptions& options = {});
    /// Extrudes a simple polygon outline (in the XY plane, either winding) along Z, with caps.
    MeshBuilder& AddExtrusion(std::vector<Vec2> outline, const ExtrudeOptions& options = {});
    /// The convex hull of the points, flat shaded (coplanar points merge into one face).
    MeshBuilder& AddConvexHull(const std::vector<Vec3>& points);
    /// A closed surface from a grid: surface(u, v) with u in [0,1) around (wraps) and v in [0,1]
    /// along; rows where the surface pinches to a point close it. Smooth normals.
    MeshBuilder& AddParametric(const std::function<Vec3(float u, float v)>& surface, int stepsU, int stepsV);
    /// Adds another part as it is (each part stays closed on its own; they may overlap).
    MeshBuilder& Append(const MeshData& part);
    /// Moves and scales every vertex added so far.
    MeshBuilder& Transform(const Mat4& m);
    /// Centres the bounds at the origin and scales uniformly so the largest side is `size`.
    MeshBuilder& FitUnitBox(float size = 1);

    const MeshData& data() const { return m_data; }
    /// The mesh made from what was added.
    std::shared_ptr<Mesh> Build(std::string name) const;

private:
    /// Flips the triangles added since `firstIndex` when their enclosed volume is negative.
    void OrientOutward(size_t firstIndex);
    uint32_t Vertex(Vec3 p, Vec3 n, Vec2 uv);
    void Triangle(uint32_t a, uint32_t b, uint32_t c);
    MeshData m_data;
};

/// Triangle indices (into the outline) of a simple polygon wound counter-clockwise, by ear
/// clipping. Empty when the outline is degenerate.
std::vector<uint32_t> TriangulatePolygon(const std::vector<Vec2>& outline);

/// A lathe profile from the top pole to the bottom pole: curve(t), a (radius, height) point, for
/// `steps` + 1 values of t from 0 to pi; the two ends are put on the axis.
std::vector<Vec2> PoleToPole(int steps, const std::function<Vec2(float)>& curve);
/// `steps` points on a circle, counter-clockwise from angle 0 (a closed-loop lathe profile).
std::vector<Vec2> CircleProfile(Vec2 centre, float radius, int steps);

}  // namespace engine
