/*
 * Builds triangle meshes from simple descriptions: revolved profiles, extruded outlines, convex
 * hulls of points and sampled surfaces. The Add methods append to one shared set of vertex
 * streams, so shapes can be combined, and Build copies the result into a Mesh. A shape notes where
 * its own indices start, so that turning its triangles outward leaves earlier shapes alone.
 * Transform and FitUnitBox work on everything added so far, so their place in the call order
 * matters. Input too small to form a shape adds nothing.
 */
#include "engine/render/MeshBuilder.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <numbers>

namespace engine {
namespace {

constexpr float kPi = std::numbers::pi_v<float>;

// Shoelace formula: positive for a counter-clockwise outline, negative for a clockwise one. The
// unit square (0,0), (1,0), (1,1), (0,1) sums to 2 and returns 1.
float SignedArea(const std::vector<Vec2>& pts) {
    float a = 0;
    for (size_t i = 0; i < pts.size(); ++i) {
        const Vec2& p = pts[i];
        const Vec2& q = pts[(i + 1) % pts.size()];
        a += p.x * q.y - q.x * p.y;
    }
    return a * 0.5f;
}

// Twice the signed area of triangle abc, positive when c lies to the left of the line from a to b.
float Cross2(Vec2 a, Vec2 b, Vec2 c) { return (b.x - a.x) * (c.y - a.y) - (b.y - a.y) * (c.x - a.x); }

Vec2 SafeNormalize(Vec2 v) {
    float len = glm::length(v);
    return len > 1e-9f ? v / len : Vec2(0, 0);
}

// Drops consecutive duplicates (and a closing duplicate) so every edge has a direction.
void DropRepeats(std::vector<Vec2>& pts, bool loop) {
    std::vector<Vec2> out;
    // Distance is measured from the last point kept, not the last one read, so a run of tiny steps
    // still yields a point once it has moved far enough.
    for (const Vec2& p : pts)
        if (out.empty() || glm::distance(out.back(), p) > 1e-6f) out.push_back(p);
    if (loop)
        while (out.size() > 1 && glm::distance(out.front(), out.back()) <= 1e-6f) out.pop_back();
    pts = std::move(out);
}

// Normal of segment `seg` at one of its ends, blended with the neighbouring segment's normal when
// the corner between them is gentler than the crease angle.
Vec2 EndNormal(const std::vector<Vec2>& segNormals, int seg, int neighbour, float creaseCos) {
    Vec2 n = segNormals[static_cast<size_t>(seg)];
    // A neighbour of -1 marks the end of an open profile, where there is nothing to blend with.
    if (neighbour < 0) return n;
    Vec2 m = segNormals[static_cast<size_t>(neighbour)];
    // Both normals have unit length, so their dot product is the cosine of the corner angle. With
    // a 30 degree crease the limit is about 0.866: a 20 degree bend (0.94) is smoothed, a 90
    // degree corner (0) stays sharp. The sum is the same from either segment, so both sides of a
    // smooth corner get the same normal.
    if (glm::dot(n, m) >= creaseCos) return SafeNormalize(n + m);
    return n;
}

}  // namespace

// Grows the three streams together so they keep equal lengths; Mesh would otherwise discard the
// normals and compute smooth ones.
uint32_t MeshBuilder::Vertex(Vec3 p, Vec3 n, Vec2 uv) {
    m_data.positions.push_back(p);
    m_data.normals.push_back(n);
    m_data.uvs.push_back(uv);
    return static_cast<uint32_t>(m_data.positions.size() - 1);
}

void MeshBuilder::Triangle(uint32_t a, uint32_t b, uint32_t c) {
    const auto& p = m_data.positions;
    // The cross product's length is twice the area. A skipped triangle leaves its vertices in the
    // streams, unreferenced.
    if (glm::length(glm::cross(p[b] - p[a], p[c] - p[a])) < 1e-10f) return;  // pinched rows, poles
    m_data.indices.insert(m_data.indices.end(), {a, b, c});
}

// Sums six times the signed volume of the tetrahedra between the origin and each triangle from
// firstIndex on. Outward, counter-clockwise triangles on a closed surface give a positive total
// wherever the origin lies; a negative one means the shape is inside out, and swapping two indices
// per triangle reverses it. Vertex normals are not changed here.
void MeshBuilder::OrientOutward(size_t firstIndex) {
    auto& idx = m_data.indices;
    const auto& p = m_data.positions;
    double volume = 0;
    for (size_t t = firstIndex; t + 2 < idx.size(); t += 3)
        volume += glm::dot(p[idx[t]], glm::cross(p[idx[t + 1]], p[idx[t + 2]]));
    if (volume < 0)
        for (size_t t = firstIndex; t + 2 < idx.size(); t += 3) std::swap(idx[t + 1], idx[t + 2]);
}

// Revolves (radius, y) points around the y axis, making one band of quads per profile segment. An
// open profile is used in the direction given, and its smooth normals point outward when it runs
// from top to bottom: a step of (0, -1) gives the normal (1, 0).
MeshBuilder& MeshBuilder::AddLathe(std::vector<Vec2> profile, const LatheOptions& o) {
    DropRepeats(profile, o.closedLoop);
    if (profile.size() < 2 || o.segments < 3) return *this;
    // A loop's normals (-dy, dr) point outward only when it runs clockwise in the (r, y) plane.
    if (o.closedLoop && SignedArea(profile) > 0) std::reverse(profile.begin(), profile.end());
    const int count = static_cast<int>(profile.size());
    // A loop has one more segment than an open profile because its last point joins back to its
    // first.
    const int segs = o.closedLoop ? count : count - 1;
    const float creaseCos = std::cos(glm::radians(o.creaseDegrees));
    std::vector<Vec2> segNormals(static_cast<size_t>(segs));
    std::vector<float> along(static_cast<size_t>(segs) + 1, 0);
    for (int k = 0; k < segs; ++k) {
        Vec2 d = profile[static_cast<size_t>((k + 1) % count)] - profile[static_cast<size_t>(k)];
        segNormals[static_cast<size_t>(k)] = SafeNormalize(Vec2(-d.y, d.x));
        along[static_cast<size_t>(k) + 1] = along[static_cast<size_t>(k)] + glm::length(d);
    }
    const float total = std::max(along.back(), 1e-6f);
    // These wrap around in a loop and return -1 at the ends of an open profile, as EndNormal
    // expects.
    auto prevSeg = [&](int k) { return k > 0 ? k - 1 : (o.closedLoop ? segs - 1 : -1); };
    auto nextSeg = [&](int k) { return k + 1 < segs ? k + 1 : (o.closedLoop ? 0 : -1); };
    // Angle 0 points along +z and 90 degrees along +x. It also turns (radial, y) normals into 3D,
    // since they rotate the same way as the points.
    auto at = [](Vec2 rv, float theta) { return Vec3(rv.x * std::sin(theta), rv.y, rv.x * std::cos(theta)); };

    const size_t first = m_data.indices.size();
    const int n = o.segments;
    const float start = glm::radians(o.startDegrees);
    for (int k = 0; k < segs; ++k) {
        Vec2 a = profile[static_cast<size_t>(k)];
        Vec2 b = profile[static_cast<size_t>((k + 1) % count)];
        // v follows the length along the profile, from 1 at the first point to 0 at the last, so
        // long segments get a proportionate share of the texture.
        float va = 1 - along[static_cast<size_t>(k)] / total, vb = 1 - along[static_cast<size_t>(k) + 1] / total;
        Vec2 na = EndNormal(segNormals, k, prevSeg(k), creaseCos);
        Vec2 nb = EndNormal(segNormals, k, nextSeg(k), creaseCos);
        // A point on the axis has the same position at every angle, so its side of the quad has no
        // length.
        const bool aOnAxis = a.x < 1e-6f, bOnAxis = b.x < 1e-6f;
        for (int j = 0; j < n; ++j) {
            float t0 = start + 2 * kPi * float(j) / float(n), t1 = start + 2 * kPi * float(j + 1) / float(n);
            float u0 = float(j) / float(n), u1 = float(j + 1) / float(n);
            uint32_t A0, A1, B0, B1;
            if (o.smoothAround) {
                A0 = Vertex(at(a, t0), at(na, t0), {u0, va});
                A1 = Vertex(at(a, t1), at(na, t1), {u1, va});
                B0 = Vertex(at(b, t0), at(nb, t0), {u0, vb});
                B1 = Vertex(at(b, t1), at(nb, t1), {u1, vb});
            } else {
                Vec3 pa0 = at(a, t0), pa1 = at(a, t1), pb0 = at(b, t0), pb1 = at(b, t1);
                // When b is on the axis, pb0 and pb1 coincide and the usual edge product would be
                // zero, so the face normal is taken from the other triangle of the quad.
                Vec3 face = bOnAxis ? glm::cross(pa1 - pb0, pa0 - pb0) : glm::cross(pb1 - pb0, pa1 - pb0);
                float len = glm::length(face);
                face = len > 1e-12f ? face / len : Vec3(0, 1, 0);
                A0 = Vertex(pa0, face, {u0, va});
                A1 = Vertex(pa1, face, {u1, va});
                B0 = Vertex(pb0, face, {u0, vb});
                B1 = Vertex(pb1, face, {u1, vb});
            }
            // A quad touching the axis shrinks to one triangle, and a segment lying along the axis
            // draws nothing. A band away from it gives two triangles per step.
            if (!bOnAxis) Triangle(B0, B1, A1);
            if (!aOnAxis) Triangle(B0, A1, A0);
        }
    }
    OrientOutward(first);
    return *this;
}

// Extrudes an outline along z, centred on z = 0, as side walls, optional chamfers and two caps.
// The outline is first made counter-clockwise, because both the edge normals and
// TriangulatePolygon depend on it.
MeshBuilder& MeshBuilder::AddExtrusion(std::vector<Vec2> outline, const ExtrudeOptions& o) {
    DropRepeats(outline, true);
    if (outline.size() < 3) return *this;
    if (SignedArea(outline) < 0) std::reverse(outline.begin(), outline.end());
    const size_t m = outline.size();
    const float creaseCos = std::cos(glm::radians(o.creaseDegrees));
    std::vector<Vec2> edgeN(m);
    std::vector<float> along(m + 1, 0);
    for (size_t i = 0; i < m; ++i) {
        Vec2 d = outline[(i + 1) % m] - outline[i];
        // The right-hand side of a counter-clockwise edge is outside: a bottom edge running (1, 0)
        // gets the normal (0, -1).
        edgeN[i] = SafeNormalize(Vec2(d.y, -d.x));
        along[i + 1] = along[i] + glm::length(d);
    }
    const float perimeter = std::max(along.back(), 1e-6f);
    // The chamfered faces sit on the outline pulled inward by the bevel width (mitred, clamped
    // so sharp tips do not overshoot).
    const float bevel = std::max(0.0f, o.bevel);
    std::vector<Vec2> inset(outline);
    if (bevel > 0) {
        for (size_t i = 0; i < m; ++i) {
            Vec2 nPrev = edgeN[(i + m - 1) % m], nNext = edgeN[i];
            Vec2 miter = SafeNormalize(nPrev + nNext);
            // Dividing by this cosine moves the corner far enough for both edges to shift by the
            // full bevel: at a right angle c is 0.707, so a bevel of 0.1 moves the corner 0.141.
            // The 0.4 floor limits the move to 2.5 times the bevel.
            float c = std::max(glm::dot(miter, nNext), 0.4f);
            inset[i] = outline[i] - miter * (bevel / c);
        }
    }
    std::vector<uint32_t> capTris = TriangulatePolygon(inset);
    if (capTris.empty() && bevel > 0) {  // the inset folded over itself: chamfer-free caps
        inset = outline;
        capTris = TriangulatePolygon(inset);
    }
    // After the fallback above, inset equals the outline, so the chamfer is turned off and the
    // walls run the full depth to meet the caps.
    const bool chamfer = bevel > 0 && inset != outline;
    const float zFront = o.depth * 0.5f, zBack = -o.depth * 0.5f;
    // With depth 1 and bevel 0.1 the walls span -0.4 to 0.4 and the caps sit at -0.5 and 0.5. The
    // bevel has to stay below half the depth to keep z1 above z2.
    const float z1 = chamfer ? zFront - bevel : zFront, z2 = chamfer ? zBack + bevel : zBack;
    const size_t first = m_data.indices.size();

    // Corners go counter-clockwise seen from outside. Every quad gets its own four vertices, so
    // neighbouring faces can hold different normals along a sharp edge.
    auto quad = [&](Vec3 aBot, Vec3 bBot, Vec3 bTop, Vec3 aTop, Vec3 na, Vec3 nb, float ua, float ub, float vBot, float vTop) {
        uint32_t i0 = Vertex(aBot, na, {ua, vBot}), i1 = Vertex(bBot, nb, {ub, vBot});
        uint32_t i2 = Vertex(bTop, nb, {ub, vTop}), i3 = Vertex(aTop, na, {ua, vTop});
        Triangle(i0, i1, i2);
        Triangle(i0, i2, i3);
    };
    for (size_t i = 0; i < m; ++i) {
        size_t j = (i + 1) % m;
        Vec2 na = EndNormal(edgeN, int(i), int((i + m - 1) % m), creaseCos);
        Vec2 nb = EndNormal(edgeN, int(i), int(j), creaseCos);
        float ua = along[i] / perimeter, ub = along[i + 1] / perimeter;
        Vec3 wa(na, 0), wb(nb, 0);
        // Walls take the v range 0.3 to 0.7, leaving 0 to 0.3 for the back chamfer and 0.7 to 1
        // for the front one.
        quad(Vec3(outline[i], z2), Vec3(outline[j], z2), Vec3(outline[j], z1), Vec3(outline[i], z1), wa, wb, ua, ub, 0.3f, 0.7f);
        if (chamfer) {
            // The chamfer goes inward and forward by the same bevel, so its normal leans 45
            // degrees between the wall normal and the cap normal.
            Vec3 fa = glm::normalize(Vec3(na, 1)), fb = glm::normalize(Vec3(nb, 1));
            quad(Vec3(outline[i], z1), Vec3(outline[j], z1), Vec3(inset[j], zFront), Vec3(inset[i], zFront), fa, fb, ua, ub, 0.7f, 1);
            Vec3 ba = glm::normalize(Vec3(na, -1)), bb = glm::normalize(Vec3(nb, -1));
            quad(Vec3(inset[i], zBack), Vec3(inset[j], zBack), Vec3(outline[j], z2), Vec3(outline[i], z2), ba, bb, ua, ub, 0, 0.3f);
        }
    }
    // One unit spans the whole texture, centred on the origin, with v running downward: (-0.5,
    // 0.5) maps to (0, 0). Both caps share this mapping, so the back image appears mirrored from
    // behind.
    auto capUv = [](Vec2 p) { return Vec2(p.x + 0.5f, 0.5f - p.y); };
    uint32_t front = static_cast<uint32_t>(m_data.positions.size());
    for (const Vec2& p : inset) Vertex(Vec3(p, zFront), {0, 0, 1}, capUv(p));
    uint32_t back = static_cast<uint32_t>(m_data.positions.size());
    for (const Vec2& p : inset) Vertex(Vec3(p, zBack), {0, 0, -1}, capUv(p));
    for (size_t t = 0; t + 2 < capTris.size(); t += 3) {
        Triangle(front + capTris[t], front + capTris[t + 1], front + capTris[t + 2]);
        // The last two indices are exchanged so that the back cap faces -z.
        Triangle(back + capTris[t], back + capTris[t + 2], back + capTris[t + 1]);
    }
    OrientOutward(first);
    return *this;
}

// Tests the plane through every three points and keeps those with all points on one side. The work
// grows with the fourth power of the point count, so this suits small inputs.
MeshBuilder& MeshBuilder::AddConvexHull(const std::vector<Vec3>& input) {
    std::vector<Vec3> pts;
    for (const Vec3& p : input)
        if (std::none_of(pts.begin(), pts.end(), [&](const Vec3& q) { return glm::distance(p, q) < 1e-5f; })) pts.push_back(p);
    if (pts.size() < 4) return *this;
    float extent = 0;
    for (const Vec3& p : pts) extent = std::max(extent, glm::length(p - pts[0]));
    // The tolerance scales with the size of the cloud, with a floor for tiny ones: points spread
    // over 10 units may lie 0.001 off a plane and still belong to it.
    const float eps = 1e-4f * std::max(extent, 1e-3f);
    struct Plane { Vec3 n; float d; };
    std::vector<Plane> planes;
    for (size_t i = 0; i < pts.size(); ++i)
        for (size_t j = i + 1; j < pts.size(); ++j)
            for (size_t k = j + 1; k < pts.size(); ++k) {
                Vec3 n = glm::cross(pts[j] - pts[i], pts[k] - pts[i]);
                float len = glm::length(n);
                if (len < 1e-8f) continue;
                n /= len;
                bool front = false, back = false;
                for (const Vec3& p : pts) {
                    float s = glm::dot(n, p - pts[i]);
                    front |= s > eps;
                    back |= s < -eps;
                }
                // Points on both sides mean the plane cuts through the hull and is not a face.
                if (front && back) continue;
                // The remaining points must lie behind the plane for its normal to point outward.
                // This comes before d is computed, since d depends on the sign of n.
                if (front) n = -n;
                float d = glm::dot(n, pts[i]);
                // A face with more than three points is found several times: each square side of a
                // cube turns up from four triples, and this merges them into one plane.
                bool known = std::any_of(planes.begin(), planes.end(), [&](const Plane& pl) {
                    return glm::dot(pl.n, n) > 1 - 1e-5f && std::abs(pl.d - d) < eps;
                });
                if (!known) planes.push_back({n, d});
            }
    const size_t first = m_data.indices.size();
    for (const Plane& pl : planes) {
        std::vector<Vec3> face;
        for (const Vec3& p : pts)
            if (std::abs(glm::dot(pl.n, p) - pl.d) < eps) face.push_back(p);
        Vec3 centre(0);
        for (const Vec3& p : face) centre += p;
        centre /= float(face.size());
        Vec3 u = glm::normalize(face[0] - centre);
        Vec3 v = glm::cross(pl.n, u);
        // Sorting by angle in the (u, v) frame puts the corners in counter-clockwise order seen
        // from outside, because v is the normal crossed with u. The fan below needs that order; a
        // square face becomes two triangles.
        std::sort(face.begin(), face.end(), [&](const Vec3& a, const Vec3& b) {
            return std::atan2(glm::dot(a - centre, v), glm::dot(a - centre, u)) <
                   std::atan2(glm::dot(b - centre, v), glm::dot(b - centre, u));
        });
        uint32_t base = static_cast<uint32_t>(m_data.positions.size());
        for (const Vec3& p : face)
            Vertex(p, pl.n, {0.5f + glm::dot(p - centre, u), 0.5f - glm::dot(p - centre, v)});
        for (uint32_t t = 1; t + 1 < face.size(); ++t) Triangle(base, base + t, base + t + 1);
    }
    OrientOutward(first);
    return *this;
}

// Samples a surface that closes on itself in u, with u and v both running from 0 to 1. It is built
// in a separate part so that normals are smoothed within this shape only.
MeshBuilder& MeshBuilder::AddParametric(const std::function<Vec3(float, float)>& surface, int stepsU, int stepsV) {
    if (stepsU < 3 || stepsV < 1) return *this;
    MeshData part;
    for (int iv = 0; iv <= stepsV; ++iv)
        for (int iu = 0; iu <= stepsU; ++iu) {
            float u = float(iu) / float(stepsU), v = float(iv) / float(stepsV);
            // The last column repeats the positions of the first exactly but keeps u = 1.
            // ComputeSmoothNormals then joins the normals across the seam while the texture still
            // ends cleanly.
            part.positions.push_back(surface(iu == stepsU ? 0 : u, v));
            part.uvs.push_back({u, v});
        }
    auto id = [&](int iu, int iv) { return static_cast<uint32_t>(iv * (stepsU + 1) + iu); };
    for (int iv = 0; iv < stepsV; ++iv)
        for (int iu = 0; iu < stepsU; ++iu) {
            uint32_t a = id(iu, iv), b = id(iu + 1, iv), c = id(iu, iv + 1), d = id(iu + 1, iv + 1);
            for (auto tri : {std::array<uint32_t, 3>{a, c, d}, std::array<uint32_t, 3>{a, d, b}}) {
                const auto& p = part.positions;
                // Where a row shrinks to a pole, one triangle of each quad has no area and is left
                // out.
                if (glm::length(glm::cross(p[tri[1]] - p[tri[0]], p[tri[2]] - p[tri[0]])) < 1e-10f) continue;
                part.indices.insert(part.indices.end(), tri.begin(), tri.end());
            }
        }
    double volume = 0;
    for (size_t t = 0; t + 2 < part.indices.size(); t += 3)
        volume += glm::dot(part.positions[part.indices[t]],
                           glm::cross(part.positions[part.indices[t + 1]], part.positions[part.indices[t + 2]]));
    if (volume < 0)
        for (size_t t = 0; t + 2 < part.indices.size(); t += 3) std::swap(part.indices[t + 1], part.indices[t + 2]);
    // Must follow the winding fix, because the normals are computed from the triangle order and
    // would otherwise point inward.
    ComputeSmoothNormals(part);
    uint32_t base = static_cast<uint32_t>(m_data.positions.size());
    for (size_t i = 0; i < part.positions.size(); ++i) Vertex(part.positions[i], part.normals[i], part.uvs[i]);
    for (uint32_t i : part.indices) m_data.indices.push_back(base + i);
    return *this;
}

MeshBuilder& MeshBuilder::Append(const MeshData& part) {
    // Taken before any vertex is added, since the part's indices count from 0 and have to be
    // shifted past the existing vertices.
    uint32_t base = static_cast<uint32_t>(m_data.positions.size());
    for (size_t i = 0; i < part.positions.size(); ++i)
        Vertex(part.positions[i], i < part.normals.size() ? part.normals[i] : Vec3(0, 1, 0), i < part.uvs.size() ? part.uvs[i] : Vec2(0));
    for (uint32_t i : part.indices) m_data.indices.push_back(base + i);
    return *this;
}

MeshBuilder& MeshBuilder::Transform(const Mat4& m) {
    // The inverse transpose keeps normals perpendicular under uneven scaling: stretching x by 2
    // turns the direction (1, 1, 0) into (0.5, 1, 0) before normalising. The 3x3 part of m must be
    // invertible.
    glm::mat3 normalMatrix = glm::transpose(glm::inverse(glm::mat3(m)));
    for (Vec3& p : m_data.positions) p = Vec3(m * Vec4(p, 1));
    for (Vec3& n : m_data.normals) {
        Vec3 t = normalMatrix * n;
        float len = glm::length(t);
        if (len > 1e-12f) n = t / len;
    }
    // A mirroring matrix reverses the winding, so the triangles are turned back to match their
    // normals.
    if (glm::determinant(glm::mat3(m)) < 0)
        for (size_t t = 0; t + 2 < m_data.indices.size(); t += 3) std::swap(m_data.indices[t + 1], m_data.indices[t + 2]);
    return *this;
}

// Centres the geometry on the origin and scales it evenly until its longest side equals size: a 4
// x 2 x 1 box fitted to 1 becomes 1 x 0.5 x 0.25. Even scaling lets the normals stay as they are.
// Geometry with no extent is left unchanged.
MeshBuilder& MeshBuilder::FitUnitBox(float size) {
    if (m_data.positions.empty()) return *this;
    Vec3 lo = m_data.positions[0], hi = lo;
    for (const Vec3& p : m_data.positions) {
        lo = glm::min(lo, p);
        hi = glm::max(hi, p);
    }
    Vec3 extent = hi - lo;
    float largest = std::max({extent.x, extent.y, extent.z});
    if (largest <= 0) return *this;
    float s = size / largest;
    Vec3 centre = (lo + hi) * 0.5f;
    for (Vec3& p : m_data.positions) p = (p - centre) * s;
    return *this;
}

// Copies the streams, so the builder can go on adding shapes without affecting the mesh returned.
std::shared_ptr<Mesh> MeshBuilder::Build(std::string name) const { return std::make_shared<Mesh>(std::move(name), m_data); }

// Ear clipping: repeatedly cuts off a convex corner whose triangle holds no other outline point,
// until three points remain. Expects a counter-clockwise outline. The square 0, 1, 2, 3 gives (3,
// 0, 1) and then (1, 2, 3).
std::vector<uint32_t> TriangulatePolygon(const std::vector<Vec2>& pts) {
    std::vector<uint32_t> out;
    if (pts.size() < 3) return out;
    std::vector<uint32_t> ring(pts.size());
    for (uint32_t i = 0; i < ring.size(); ++i) ring[i] = i;
    auto inside = [](Vec2 p, Vec2 a, Vec2 b, Vec2 c) {
        return Cross2(a, b, p) >= 0 && Cross2(b, c, p) >= 0 && Cross2(c, a, p) >= 0;
    };
    while (ring.size() > 3) {
        const size_t m = ring.size();
        bool clipped = false;
        for (size_t i = 0; i < m && !clipped; ++i) {
            uint32_t a = ring[(i + m - 1) % m], b = ring[i], c = ring[(i + 1) % m];
            if (Cross2(pts[a], pts[b], pts[c]) <= 1e-9f) continue;  // reflex or flat corner
            bool blocked = false;
            for (uint32_t q : ring) {
                if (q == a || q == b || q == c) continue;
                const Vec2& p = pts[q];
                // An outline may touch itself, and a point at the same place as one of the ear's
                // corners would otherwise count as inside and block it.
                if (p == pts[a] || p == pts[b] || p == pts[c]) continue;
                if (inside(p, pts[a], pts[b], pts[c])) {
                    blocked = true;
                    break;
                }
            }
            if (blocked) continue;
            out.insert(out.end(), {a, b, c});
            ring.erase(ring.begin() + static_cast<std::ptrdiff_t>(i));
            clipped = true;
        }
        if (!clipped) {
            // Only collinear runs remain (or the outline crosses itself): drop a flat corner if
            // there is one, otherwise the outline is not simple.
            bool dropped = false;
            for (size_t i = 0; i < m; ++i) {
                uint32_t a = ring[(i + m - 1) % m], b = ring[i], c = ring[(i + 1) % m];
                if (std::abs(Cross2(pts[a], pts[b], pts[c])) <= 1e-9f) {
                    ring.erase(ring.begin() + static_cast<std::ptrdiff_t>(i));
                    dropped = true;
                    break;
                }
            }
            // Triangles already cut are discarded too, so an empty result tells AddExtrusion that
            // the inset failed.
            if (!dropped) return {};
        }
    }
    if (Cross2(pts[ring[0]], pts[ring[1]], pts[ring[2]]) > 1e-9f) out.insert(out.end(), {ring[0], ring[1], ring[2]});
    return out;
}

// Samples the curve at steps + 1 angles from 0 to pi, so steps must be at least 1. Both end radii
// are set to exactly 0, as sin(pi) in floats is slightly off, which lets AddLathe close the poles.
std::vector<Vec2> PoleToPole(int steps, const std::function<Vec2(float)>& curve) {
    std::vector<Vec2> p;
    for (int i = 0; i <= steps; ++i) p.push_back(curve(kPi * float(i) / float(steps)));
    p.front().x = 0;
    p.back().x = 0;
    return p;
}

// Goes counter-clockwise without repeating the first point, so it suits a closed loop: 4 steps at
// radius 1 give (1,0), (0,1), (-1,0), (0,-1) around the centre. AddLathe reverses it when
// closedLoop is set.
std::vector<Vec2> CircleProfile(Vec2 centre, float radius, int steps) {
    std::vector<Vec2> p;
    for (int i = 0; i < steps; ++i) {
        float a = 2 * kPi * float(i) / float(steps);
        p.push_back(centre + radius * Vec2(std::cos(a), std::sin(a)));
    }
    return p;
}

}  // namespace engine
