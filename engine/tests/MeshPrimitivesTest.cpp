/*
 * Checks the geometry of the built-in shapes, of Mesh itself and of polygon triangulation. The
 * EveryShape tests run once per entry of Meshes::All() on a freshly created mesh and look at its
 * streams, size, closedness and winding; Weld and SignedVolume supply the measures for the last
 * two. Further tests cover name lookup, sharing of meshes and whether shapes can be told apart by
 * silhouette. The rest feed small hand-made data to Mesh, MeshBounds and TriangulatePolygon, whose
 * results can be worked out on paper.
 */
#include "engine/render/MeshBuilder.h"
#include "engine/render/Meshes.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <map>
#include <set>
#include <string>
#include <tuple>

namespace engine {
namespace {

using Key = std::tuple<long long, long long, long long>;
// Rounds each coordinate to a step of 0.0001, so 0.25 becomes 2500. Vertices that share a place
// but differ in normal or uv get the same key, which lets edges be matched across hard creases.
// Integer keys also make 0 and -0 equal.
Key Weld(const Vec3& p) {
    auto q = [](float v) { return static_cast<long long>(std::llround(v * 1e4f)); };
    return {q(p.x), q(p.y), q(p.z)};
}

// Adds up the signed tetrahedra between the origin and each triangle, a . (b x c) / 6. For a
// closed mesh the sum is its volume, positive when the triangles wind counter-clockwise seen from
// outside and negative when they wind the other way. On an open mesh the value depends on where
// the origin lies.
double SignedVolume(const Mesh& m) {
    double v = 0;
    const auto& p = m.positions();
    const auto& i = m.indices();
    // Writing t + 2 < size avoids the unsigned wrap-around that size - 2 would give for an empty
    // index list.
    for (size_t t = 0; t + 2 < i.size(); t += 3) v += glm::dot(p[i[t]], glm::cross(p[i[t + 1]], p[i[t + 2]])) / 6.0;
    return v;
}

class EveryShape : public ::testing::TestWithParam<MeshShape> {};

TEST_P(EveryShape, HasValidStreamsAndIndices) {
    auto mesh = Meshes::Create(GetParam());
    // A closed solid needs at least four triangles, as in a tetrahedron.
    ASSERT_GT(mesh->triangleCount(), 3u);
    EXPECT_EQ(mesh->normals().size(), mesh->vertexCount());
    EXPECT_EQ(mesh->uvs().size(), mesh->vertexCount());
    EXPECT_EQ(mesh->indices().size() % 3, 0u);
    // The addresses are compared, so Vertices() must return the very same array and not a copy.
    EXPECT_EQ(&mesh->Vertices(), &mesh->positions());
    for (uint32_t i : mesh->indices()) ASSERT_LT(i, mesh->vertexCount());
    for (const Vec3& n : mesh->normals()) ASSERT_NEAR(glm::length(n), 1.0f, 1e-4f);
    for (const Vec3& p : mesh->positions()) ASSERT_TRUE(std::isfinite(p.x) && std::isfinite(p.y) && std::isfinite(p.z));
}

TEST_P(EveryShape, FitsTheUnitBoxWithItsLargestSideFull) {
    auto mesh = Meshes::Create(GetParam());
    const MeshBounds& b = mesh->bounds();
    for (int a = 0; a < 3; ++a) {
        EXPECT_GE(b.min[a], -0.5f - 1e-5f) << "axis " << a;
        EXPECT_LE(b.max[a], 0.5f + 1e-5f) << "axis " << a;
        EXPECT_NEAR(b.center()[a], 0.0f, 1e-5f) << "axis " << a;
    }
    Vec3 size = b.size();
    // The limits above would also accept a shape that is far too small. This one demands that the
    // longest side span the whole box.
    EXPECT_NEAR(std::max({size.x, size.y, size.z}), 1.0f, 1e-5f);
}

// Welded by position, a closed surface wound consistently uses every edge once in each direction.
TEST_P(EveryShape, IsClosedAndConsistentlyWound) {
    auto mesh = Meshes::Create(GetParam());
    // Counts how often each edge is used in each direction. The key is the ordered pair, so a to b
    // and b to a are separate entries.
    std::map<std::pair<Key, Key>, int> directed;
    const auto& p = mesh->positions();
    const auto& idx = mesh->indices();
    for (size_t t = 0; t + 2 < idx.size(); t += 3)
        for (int e = 0; e < 3; ++e) {
            // The modulo closes the triangle: corners 0-1, 1-2 and 2-0. Equal keys mean an edge
            // shorter than the weld can resolve.
            Key a = Weld(p[idx[t + e]]), b = Weld(p[idx[t + (e + 1) % 3]]);
            ASSERT_NE(a, b) << "degenerate triangle " << t / 3;
            ++directed[{a, b}];
        }
    int open = 0, doubled = 0;
    for (const auto& [edge, count] : directed) {
        auto rev = directed.find({edge.second, edge.first});
        // One flipped triangle shows up in both counters: the edge it shares with a neighbour then
        // runs twice the same way and has no opposite. A hole raises only the count of open edges.
        if (rev == directed.end()) ++open;
        if (count != 1) ++doubled;
    }
    EXPECT_EQ(open, 0) << "edges without a matching opposite edge";
    EXPECT_EQ(doubled, 0) << "edges used twice in the same direction (flipped triangles)";
}

TEST_P(EveryShape, NormalsFaceTheWayTheTrianglesWind) {
    auto mesh = Meshes::Create(GetParam());
    EXPECT_GT(SignedVolume(*mesh), 0.02) << "triangles wind inward or the shape is flat";
    const auto& p = mesh->positions();
    const auto& n = mesh->normals();
    const auto& idx = mesh->indices();
    double agreement = 0;
    int against = 0;
    for (size_t t = 0; t + 2 < idx.size(); t += 3) {
        // The cross product gives the direction that the winding faces, and the stored normals at
        // the three corners are compared with it. Smooth shading may tilt a normal away from its
        // face, but never by 90 degrees or more.
        Vec3 face = glm::normalize(glm::cross(p[idx[t + 1]] - p[idx[t]], p[idx[t + 2]] - p[idx[t]]));
        for (int k = 0; k < 3; ++k) {
            float d = glm::dot(face, n[idx[t + k]]);
            agreement += d;
            if (d <= 0) ++against;
        }
    }
    EXPECT_EQ(against, 0);
    // The sum is averaged over all triangle corners; 0.9 corresponds to a tilt of about 26
    // degrees.
    EXPECT_GT(agreement / double(idx.size()), 0.9);
}

// The shape name becomes part of the test name. GoogleTest accepts only letters, digits and
// underscores there and needs each name to be unique, so shape names must keep to that.
INSTANTIATE_TEST_SUITE_P(Meshes, EveryShape, ::testing::ValuesIn(Meshes::All().begin(), Meshes::All().end()),
                         [](const auto& info) { return std::string(Meshes::Name(info.param)); });

TEST(Meshes, NamesRoundTripAndUnknownNamesAreRefused) {
    std::set<std::string_view> names;
    for (MeshShape s : Meshes::All()) {
        names.insert(Meshes::Name(s));
        EXPECT_EQ(Meshes::FromName(Meshes::Name(s)), s);
    }
    EXPECT_EQ(names.size(), Meshes::All().size());
    // Lookup ignores case, and a name that matches no shape gives an empty optional instead of a
    // default shape.
    EXPECT_EQ(Meshes::FromName("hexagonalprism"), MeshShape::HexagonalPrism);
    EXPECT_EQ(Meshes::FromName("Blob"), std::nullopt);
    EXPECT_EQ(Meshes::FromName(""), std::nullopt);
}

// The shared pointers are compared by address, so this is about identity and not about equal
// geometry.
TEST(Meshes, GetSharesOneMeshPerShapeAndCreateMakesNewOnes) {
    EXPECT_EQ(Meshes::Get(MeshShape::Star), Meshes::Get(MeshShape::Star));
    EXPECT_NE(Meshes::Get(MeshShape::Star), Meshes::Get(MeshShape::Heart));
    EXPECT_NE(Meshes::Create(MeshShape::Star), Meshes::Get(MeshShape::Star));
    EXPECT_EQ(Meshes::Get(MeshShape::Star)->name, "Star");
}

// Coverage of the shape seen along each axis on a coarse grid: what a player tells apart.
std::vector<bool> Silhouette(const Mesh& m) {
    constexpr int kGrid = 20;
    // Three views of 20 x 20 cells make 1200 flags. Cell (view 1, cy 2, cx 3) has index (1 * 20 +
    // 2) * 20 + 3 = 443.
    std::vector<bool> cells(3 * kGrid * kGrid, false);
    const auto& p = m.positions();
    const auto& idx = m.indices();
    for (int view = 0; view < 3; ++view) {
        // The axis numbered view is dropped and the other two span the picture: y and z for view
        // 0, z and x for 1, x and y for 2.
        int ax = (view + 1) % 3, ay = (view + 2) % 3;
        for (int cy = 0; cy < kGrid; ++cy)
            for (int cx = 0; cx < kGrid; ++cx) {
                // Samples the middle of the cell, from -0.475 to 0.475. This relies on shapes
                // filling the box from -0.5 to 0.5.
                Vec2 s((cx + 0.5f) / kGrid - 0.5f, (cy + 0.5f) / kGrid - 0.5f);
                for (size_t t = 0; t + 2 < idx.size(); t += 3) {
                    Vec2 a(p[idx[t]][ax], p[idx[t]][ay]), b(p[idx[t + 1]][ax], p[idx[t + 1]][ay]), c(p[idx[t + 2]][ax], p[idx[t + 2]][ay]);
                    auto side = [](Vec2 u, Vec2 v, Vec2 w) { return (v.x - u.x) * (w.y - u.y) - (v.y - u.y) * (w.x - u.x); };
                    float d1 = side(a, b, s), d2 = side(b, c, s), d3 = side(c, a, s);
                    bool neg = d1 < 0 || d2 < 0 || d3 < 0, pos = d1 > 0 || d2 > 0 || d3 > 0;
                    // The point is outside only if it lies to the left of one edge and to the
                    // right of another. Either winding is accepted, so triangles facing away count
                    // too, and a point on an edge counts as covered.
                    if (!(neg && pos)) {
                        cells[static_cast<size_t>((view * kGrid + cy) * kGrid + cx)] = true;
                        break;
                    }
                }
            }
    }
    return cells;
}

TEST(Meshes, AtLeastTwentyShapesHaveDistinctSilhouettes) {
    std::vector<std::vector<bool>> sil;
    for (MeshShape s : Meshes::All()) sil.push_back(Silhouette(*Meshes::Get(s)));
    ASSERT_GE(sil.size(), 20u);
    for (size_t a = 0; a < sil.size(); ++a)
        for (size_t b = a + 1; b < sil.size(); ++b) {
            int differ = 0;
            for (size_t c = 0; c < sil[a].size(); ++c) differ += sil[a][c] != sil[b][c];
            // Twelve of the 1200 cells, or 1 percent, is the least by which any two shapes must
            // differ over the three views together.
            EXPECT_GE(differ, 12) << Meshes::Name(Meshes::All()[a]) << " and " << Meshes::Name(Meshes::All()[b])
                                  << " look alike from the three axes";
        }
}

TEST(Mesh, ComputesMissingNormalsAndBoundsAndVersionsItsData) {
    // The fourth index is both left over and out of range for three vertices, so it must go. The
    // edges (2,0,0) and (0,3,0) have the cross product (0,0,6), hence normals along +z.
    MeshData d{.positions = {{0, 0, 0}, {2, 0, 0}, {0, 3, 0}}, .indices = {0, 1, 2, 7}};
    Mesh m("tri", d);
    ASSERT_EQ(m.normals().size(), 3u);
    for (const Vec3& n : m.normals()) EXPECT_NEAR(n.z, 1.0f, 1e-6f);
    EXPECT_EQ(m.uvs().size(), 3u);
    EXPECT_EQ(m.indices().size(), 3u) << "a trailing partial triangle is dropped";
    EXPECT_EQ(m.bounds().min, Vec3(0, 0, 0));
    EXPECT_EQ(m.bounds().max, Vec3(2, 3, 0));
    uint64_t v = m.version();
    // New data must replace the old bounds and raise the version, even when it holds a lone point
    // and no triangles.
    m.SetData(MeshData{.positions = {{-1, -1, -1}}});
    EXPECT_GT(m.version(), v);
    EXPECT_EQ(m.bounds().min, Vec3(-1));
    EXPECT_EQ(m.triangleCount(), 0u);
}

TEST(Mesh, TransformedBoundsEncloseTheRotatedBox) {
    MeshBounds b{{-0.5f, -0.5f, -0.5f}, {0.5f, 0.5f, 0.5f}};
    // The box is turned first and moved afterwards, so its centre ends at x = 3. Turned by 45
    // degrees about y, its half width becomes 0.5 * 0.7071 * 2 = 0.7071, which gives a full width
    // of 1.4142; the height stays as it was.
    MeshBounds r = b.Transformed(glm::translate(Mat4(1), Vec3(3, 0, 0)) * glm::rotate(Mat4(1), glm::radians(45.0f), Vec3(0, 1, 0)));
    EXPECT_NEAR(r.max.x - r.min.x, std::sqrt(2.0f), 1e-5f);
    EXPECT_NEAR(r.center().x, 3.0f, 1e-5f);
    EXPECT_NEAR(r.max.y, 0.5f, 1e-5f);
}

TEST(TriangulatePolygon, CoversConcaveOutlinesExactly) {
    struct Case { const char* name; std::vector<Vec2> outline; float area; };
    // Outlines run counter-clockwise. The L is a 2 x 2 square less a unit corner, so 3; the arrow
    // is a triangle of area 2 less a notch of 0.5, so 1.5.
    const Case cases[] = {
        {"square", {{0, 0}, {1, 0}, {1, 1}, {0, 1}}, 1},
        {"L shape", {{0, 0}, {2, 0}, {2, 1}, {1, 1}, {1, 2}, {0, 2}}, 3},
        {"arrow", {{0, 0}, {2, 1}, {0, 2}, {0.5f, 1}}, 1.5f},
    };
    for (const Case& c : cases) {
        auto tris = TriangulatePolygon(c.outline);
        // A simple polygon of n points splits into n - 2 triangles. With each one wound
        // counter-clockwise, a triangle laid across a notch would push the summed area above the
        // expected value.
        ASSERT_EQ(tris.size(), (c.outline.size() - 2) * 3) << c.name;
        float area = 0;
        for (size_t t = 0; t < tris.size(); t += 3) {
            Vec2 a = c.outline[tris[t]], b = c.outline[tris[t + 1]], d = c.outline[tris[t + 2]];
            float twice = (b.x - a.x) * (d.y - a.y) - (b.y - a.y) * (d.x - a.x);
            EXPECT_GT(twice, 0) << c.name << ": triangle wound clockwise";
            area += twice / 2;
        }
        EXPECT_NEAR(area, c.area, 1e-5f) << c.name;
    }
    EXPECT_TRUE(TriangulatePolygon({{0, 0}, {1, 1}}).empty());
}

}  // namespace
}  // namespace engine
