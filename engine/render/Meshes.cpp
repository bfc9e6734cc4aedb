/*
 * Turns a shape value into a mesh. BuildShape picks a profile, outline, point set or grid function
 * for the shape, hands it to a MeshBuilder and scales the result to the unit box, so the numbers
 * here set proportions, not final size. Create runs that path anew on each call, while Get runs it
 * once per shape and keeps the result in a static array. That array and the name table are both
 * indexed by the enumerator's value, so the tables must follow the enum's order.
 */
#include "engine/render/Meshes.h"

#include "engine/render/MeshBuilder.h"

#include <array>
#include <cctype>
#include <cmath>
#include <numbers>

namespace engine {
namespace {

constexpr float kPi = std::numbers::pi_v<float>;

// Must list the enumerators in declaration order: FromName finds a position in kNames and returns
// the entry at the same position here. Heart, for instance, is value 8 and index 8 in both tables.
constexpr std::array<MeshShape, 24> kAll = {
    MeshShape::Cube, MeshShape::Sphere, MeshShape::Cylinder, MeshShape::Cone, MeshShape::Torus,
    MeshShape::Capsule, MeshShape::Pyramid, MeshShape::Star, MeshShape::Heart, MeshShape::Gem,
    MeshShape::Ring, MeshShape::Octahedron, MeshShape::Icosahedron, MeshShape::Dodecahedron,
    MeshShape::HexagonalPrism, MeshShape::TriangularPrism, MeshShape::Crescent, MeshShape::Cross,
    MeshShape::Diamond, MeshShape::Egg, MeshShape::Bean, MeshShape::Teardrop, MeshShape::Bolt,
    MeshShape::Coin,
};

// Name indexes this by enumerator value. The size is fixed at 24, so a name left out would still
// compile and leave an empty entry at the end.
constexpr std::array<std::string_view, 24> kNames = {
    "Cube", "Sphere", "Cylinder", "Cone", "Torus", "Capsule", "Pyramid", "Star", "Heart", "Gem",
    "Ring", "Octahedron", "Icosahedron", "Dodecahedron", "HexagonalPrism", "TriangularPrism",
    "Crescent", "Cross", "Diamond", "Egg", "Bean", "Teardrop", "Bolt", "Coin",
};

// Runs top to bottom as an open lathe profile needs: a flat top of radius 0.3, a slope out to 0.5,
// a thin upright band, then a point on the axis. The Ring's stone uses it too.
std::vector<Vec2> DiamondProfile() { return {{0, 0.3f}, {0.3f, 0.3f}, {0.5f, 0.1f}, {0.5f, 0.04f}, {0, -0.5f}}; }

// Ten points 36 degrees apart, counter-clockwise from straight up. Even steps are tips at radius
// 0.5, odd ones inner corners at 0.235.
std::vector<Vec2> StarOutline() {
    std::vector<Vec2> p;
    for (int i = 0; i < 10; ++i) {
        float a = kPi / 2 + kPi * float(i) / 5;
        float r = (i % 2 == 0) ? 0.5f : 0.5f * 0.47f;
        p.push_back(r * Vec2(std::cos(a), std::sin(a)));
    }
    return p;
}

// Two round lobes meeting in a notch at the top, with straight flanks down to the tip.
std::vector<Vec2> HeartOutline() {
    // r must be larger than cx, or the lobes would not cross x = 0 and the square root for the
    // notch would have no real value.
    const float r = 0.27f, cx = 0.2f, cy = 0.14f;
    const Vec2 tip(0, -0.5f), centre(cx, cy);
    // Tangent point on the right lobe of the line from the tip.
    Vec2 toCentre = centre - tip;
    float d = glm::length(toCentre);
    // The radius to a tangent point is perpendicular to the tangent, so sin(alpha) = r / d. Here d
    // is about 0.67 and alpha about 24 degrees.
    float alpha = std::asin(r / d);
    Vec2 dir = toCentre / d;
    // Rotates the direction clockwise by alpha, which picks the tangent on the lobe's outer right
    // side; the opposite turn would give the inner one.
    Vec2 side(dir.x * std::cos(-alpha) - dir.y * std::sin(-alpha), dir.x * std::sin(-alpha) + dir.y * std::cos(-alpha));
    Vec2 touch = tip + side * std::sqrt(d * d - r * r);
    float from = std::atan2(touch.y - cy, touch.x - cx);
    float notch = std::atan2(std::sqrt(r * r - cx * cx), -cx);  // where the lobes cross x = 0
    const int steps = 28;
    std::vector<Vec2> right;
    // Sweeps counter-clockwise from about -41 to 138 degrees, over the top of the right lobe from
    // the flank to the notch.
    for (int i = 0; i <= steps; ++i) {
        float t = from + (notch - from) * float(i) / float(steps);
        right.push_back(centre + r * Vec2(std::cos(t), std::sin(t)));
    }
    // Removes rounding error so the notch lies exactly on the mirror line.
    right.back().x = 0;
    std::vector<Vec2> p{tip};
    p.insert(p.end(), right.begin(), right.end());
    // Starts one before the last point, so the notch is not repeated, and walks backwards to keep
    // the outline counter-clockwise. The total is 1 + 29 + 28 = 58 points.
    for (size_t i = right.size() - 1; i-- > 0;) p.push_back(Vec2(-right[i].x, right[i].y));  // the mirrored left lobe
    return p;
}

// A disc with a bite taken out of its right side by a second, offset circle.
std::vector<Vec2> CrescentOutline() {
    const Vec2 c1(0, 0), c2(0.24f, 0.1f);
    const float r1 = 0.5f, r2 = 0.42f;
    Vec2 d = c2 - c1;
    float dist = glm::length(d);
    // Distance from c1 along the line of centres to the chord through the two crossings, about
    // 0.27; h is half that chord, about 0.42. The circles must cross for h to be real.
    float a = (r1 * r1 - r2 * r2 + dist * dist) / (2 * dist);
    float h = std::sqrt(r1 * r1 - a * a);
    Vec2 mid = c1 + d * (a / dist);
    Vec2 perp(-d.y / dist, d.x / dist);
    Vec2 upper = mid + perp * h, lower = mid - perp * h;
    auto angle = [](Vec2 p, Vec2 c) { return std::atan2(p.y - c.y, p.x - c.x); };
    std::vector<Vec2> p;
    float a0 = angle(upper, c1), a1 = angle(lower, c1);
    // Makes the outer arc run counter-clockwise around the left side: from about 80 to 325 degrees
    // instead of back to -35.
    if (a1 < a0) a1 += 2 * kPi;
    const int outerSteps = 48, innerSteps = 36;
    for (int i = 0; i <= outerSteps; ++i) {
        float t = a0 + (a1 - a0) * float(i) / float(outerSteps);
        p.push_back(c1 + r1 * Vec2(std::cos(t), std::sin(t)));
    }
    float b0 = angle(lower, c2), b1 = angle(upper, c2);
    if (b0 < b1) b0 += 2 * kPi;  // clockwise on the second circle, through its far-left point
    // Leaves out both ends, since the outer arc already added the two crossings; repeating them
    // would give zero-length edges.
    for (int i = 1; i < innerSteps; ++i) {
        float t = b0 + (b1 - b0) * float(i) / float(innerSteps);
        p.push_back(c2 + r2 * Vec2(std::cos(t), std::sin(t)));
    }
    return p;
}

std::vector<Vec2> CrossOutline() {
    const float w = 0.17f, e = 0.5f;
    return {{w, w}, {w, e}, {-w, e}, {-w, w}, {-e, w}, {-e, -w}, {-w, -w}, {-w, -e}, {w, -e}, {w, -w}, {e, -w}, {e, w}};
}

// Listed clockwise, unlike the other outlines here; AddExtrusion accepts either winding.
std::vector<Vec2> BoltOutline() {
    return {{-0.02f, 0.5f}, {0.28f, 0.5f}, {0.06f, 0.1f}, {0.26f, 0.1f}, {-0.22f, -0.5f}, {-0.04f, -0.04f}, {-0.24f, -0.04f}};
}

// Mirrors each point into all eight sign combinations, with bits 0, 1 and 2 of s flipping x, y and
// z: s = 5 gives (-x, y, -z). A zero coordinate would produce coincident points.
std::vector<Vec3> SymmetricPoints(const std::vector<Vec3>& base) {
    std::vector<Vec3> out;
    for (const Vec3& b : base)
        for (int s = 0; s < 8; ++s) out.push_back(Vec3(s & 1 ? -b.x : b.x, s & 2 ? -b.y : b.y, s & 4 ? -b.z : b.z));
    return out;
}

MeshBuilder BuildShape(MeshShape shape) {
    MeshBuilder b;
    const float phi = (1 + std::sqrt(5.0f)) / 2;
    switch (shape) {
        case MeshShape::Cube:
            b.AddConvexHull(SymmetricPoints({{0.5f, 0.5f, 0.5f}}));
            break;
        case MeshShape::Sphere:
            // 18 steps over 180 degrees and 36 around 360 make both grid steps 10 degrees.
            b.AddLathe(PoleToPole(18, [](float t) { return Vec2(0.5f * std::sin(t), 0.5f * std::cos(t)); }), {.segments = 36});
            break;
        case MeshShape::Cylinder:
            // The profile's right-angle corners exceed the default 35-degree crease, so the rims
            // stay hard while the side is smooth.
            b.AddLathe({{0, 0.5f}, {0.5f, 0.5f}, {0.5f, -0.5f}, {0, -0.5f}}, {.segments = 36});
            break;
        case MeshShape::Cone:
            b.AddLathe({{0, 0.5f}, {0.5f, -0.5f}, {0, -0.5f}}, {.segments = 36});
            break;
        case MeshShape::Torus:
            // The tube spans radii 0.2 to 0.5 and never reaches the axis, hence the closed loop.
            b.AddLathe(CircleProfile({0.35f, 0}, 0.15f, 20), {.segments = 40, .closedLoop = true});
            break;
        case MeshShape::Capsule: {
            // Two quarter arcs centred at heights 0.25 and -0.25. The straight wall is simply the
            // profile segment joining the end of the first to the start of the second.
            std::vector<Vec2> p;
            for (int i = 0; i <= 9; ++i) {
                float t = kPi / 2 * float(i) / 9;
                p.push_back({0.25f * std::sin(t), 0.25f + 0.25f * std::cos(t)});
            }
            for (int i = 0; i <= 9; ++i) {
                float t = kPi / 2 + kPi / 2 * float(i) / 9;
                p.push_back({0.25f * std::sin(t), -0.25f + 0.25f * std::cos(t)});
            }
            // The sine of a float pi is not exactly zero, so the poles are put on the axis by
            // hand, as PoleToPole does for its own profiles.
            p.front().x = p.back().x = 0;
            b.AddLathe(p, {.segments = 32});
            break;
        }
        case MeshShape::Pyramid:
            b.AddConvexHull({{0.5f, -0.5f, 0.5f}, {-0.5f, -0.5f, 0.5f}, {0.5f, -0.5f, -0.5f}, {-0.5f, -0.5f, -0.5f}, {0, 0.5f, 0}});
            break;
        case MeshShape::Star:
            b.AddExtrusion(StarOutline(), {.depth = 0.3f, .bevel = 0.035f});
            break;
        case MeshShape::Heart:
            b.AddExtrusion(HeartOutline(), {.depth = 0.32f, .bevel = 0.035f});
            break;
        case MeshShape::Gem:
            b.AddLathe({{0, 0.5f}, {0.28f, 0.24f}, {0.28f, -0.24f}, {0, -0.5f}}, {.segments = 6, .smoothAround = false});
            break;
        case MeshShape::Ring: {
            // A finger ring: a slim band standing upright with a cut stone on top.
            MeshBuilder band;
            band.AddLathe(CircleProfile({0.36f, 0}, 0.075f, 16), {.segments = 40, .closedLoop = true});
            // The lathe turns about Y and leaves the band lying flat; a quarter turn about X
            // stands it up with the hole facing Z.
            band.Transform(glm::rotate(Mat4(1), kPi / 2, Vec3(1, 0, 0)));
            MeshBuilder stone;
            stone.AddLathe(DiamondProfile(), {.segments = 8, .smoothAround = false, .startDegrees = 22.5f});
            // Scales first, then lifts. The stone's tip lands at 0.48 - 0.18 = 0.30, inside the
            // band's tube, which spans 0.285 to 0.435 there, so the two closed parts overlap and
            // look joined.
            stone.Transform(glm::translate(Mat4(1), Vec3(0, 0.48f, 0)) * glm::scale(Mat4(1), Vec3(0.36f)));
            b.Append(band.data()).Append(stone.data());
            break;
        }
        case MeshShape::Octahedron:
            b.AddConvexHull({{0.5f, 0, 0}, {-0.5f, 0, 0}, {0, 0.5f, 0}, {0, -0.5f, 0}, {0, 0, 0.5f}, {0, 0, -0.5f}});
            break;
        case MeshShape::Icosahedron: {
            std::vector<Vec3> p;
            // The bits of s choose the signs of 1 and phi; four sign pairs times three cyclic
            // orders give the 12 corners.
            for (int s = 0; s < 4; ++s) {
                float a = (s & 1) ? -1.0f : 1.0f, c = (s & 2) ? -phi : phi;
                p.insert(p.end(), {{0, a, c}, {a, c, 0}, {c, 0, a}});
            }
            b.AddConvexHull(p);
            break;
        }
        case MeshShape::Dodecahedron: {
            // The 8 cube corners plus 12 points built from 1/phi and phi make 20, all at distance
            // sqrt(3) from the origin because 1/phi² + phi² = 3. The hull then merges coplanar
            // points into pentagons.
            std::vector<Vec3> p = SymmetricPoints({{1, 1, 1}});
            for (int s = 0; s < 4; ++s) {
                float a = (s & 1) ? -1 / phi : 1 / phi, c = (s & 2) ? -phi : phi;
                p.insert(p.end(), {{0, a, c}, {a, c, 0}, {c, 0, a}});
            }
            b.AddConvexHull(p);
            break;
        }
        case MeshShape::HexagonalPrism: {
            std::vector<Vec3> p;
            for (int i = 0; i < 6; ++i) {
                float a = kPi / 3 * float(i);
                for (float y : {0.22f, -0.22f}) p.push_back({0.5f * std::cos(a), y, 0.5f * std::sin(a)});
            }
            b.AddConvexHull(p);
            break;
        }
        case MeshShape::TriangularPrism: {
            std::vector<Vec3> p;
            for (float z : {0.5f, -0.5f}) p.insert(p.end(), {{-0.3f, -0.26f, z}, {0.3f, -0.26f, z}, {0, 0.26f, z}});
            b.AddConvexHull(p);
            break;
        }
        case MeshShape::Crescent:
            b.AddExtrusion(CrescentOutline(), {.depth = 0.3f, .bevel = 0.03f});
            break;
        case MeshShape::Cross:
            b.AddExtrusion(CrossOutline(), {.depth = 0.3f, .bevel = 0.035f});
            break;
        case MeshShape::Diamond:
            // Eight segments are 45 degrees each, so starting at 22.5 turns the stone by half a
            // facet.
            b.AddLathe(DiamondProfile(), {.segments = 8, .smoothAround = false, .startDegrees = 22.5f});
            break;
        case MeshShape::Egg:
            // The cosine factor narrows the upper half and widens the lower: it goes from 0.86 at
            // the top to 1.14 at the bottom.
            b.AddLathe(PoleToPole(24, [](float t) { return Vec2(0.37f * std::sin(t) * (1 - 0.14f * std::cos(t)), 0.5f * std::cos(t)); }),
                       {.segments = 36});
            break;
        case MeshShape::Bean:
            b.AddParametric(
                    [](float u, float v) {
                        const float span = glm::radians(58.0f), bend = 0.45f, radius = 0.2f;
                        float w = 2 * v - 1;
                        // The radius stays near full along most of the length, still about 0.19 of
                        // 0.2 at w = 0.5, then falls to zero at both ends, which is what closes
                        // the surface.
                        float r = radius * std::cbrt(std::max(0.0f, 1 - std::abs(w * w * w)));
                        float a = w * span;
                        // The spine is an arc of radius bend, shifted so its middle is at the
                        // origin; n points outward from the arc's centre, and the cross-section is
                        // flattened along Z.
                        Vec3 centre(bend * std::sin(a), bend * std::cos(a) - bend, 0);
                        Vec3 n(std::sin(a), std::cos(a), 0);
                        float t = 2 * kPi * u;
                        return centre + r * (std::cos(t) * n + 0.85f * std::sin(t) * Vec3(0, 0, 1));
                    },
                    28, 40);
            break;
        case MeshShape::Teardrop:
            // The extra factor is 0 at the top and 1 at the bottom, drawing the top into a tip and
            // leaving the bottom round.
            b.AddLathe(PoleToPole(22, [](float t) { return Vec2(0.5f * std::sin(t) * std::pow(std::sin(t / 2), 1.3f), 0.5f * std::cos(t)); }),
                       {.segments = 32});
            break;
        case MeshShape::Bolt:
            b.AddExtrusion(BoltOutline(), {.depth = 0.22f, .bevel = 0.03f});
            break;
        case MeshShape::Coin:
            b.AddLathe({{0, 0.08f}, {0.46f, 0.08f}, {0.5f, 0.04f}, {0.5f, -0.04f}, {0.46f, -0.08f}, {0, -0.08f}}, {.segments = 48});
            break;
    }
    // Centres and rescales whatever was built, so the cases may use handy sizes: the icosahedron,
    // 2 * phi or about 3.24 across, shrinks to 1.
    b.FitUnitBox();
    return b;
}

}  // namespace

std::span<const MeshShape> Meshes::All() { return kAll; }

std::string_view Meshes::Name(MeshShape shape) { return kNames[static_cast<size_t>(shape)]; }

// Comparing lengths first keeps the character loop within both strings. The casts matter because
// tolower is undefined for negative char values other than EOF. An empty name matches nothing.
std::optional<MeshShape> Meshes::FromName(std::string_view name) {
    for (size_t i = 0; i < kNames.size(); ++i) {
        std::string_view n = kNames[i];
        if (n.size() != name.size()) continue;
        bool same = true;
        for (size_t c = 0; c < n.size() && same; ++c)
            same = std::tolower(static_cast<unsigned char>(n[c])) == std::tolower(static_cast<unsigned char>(name[c]));
        if (same) return kAll[i];
    }
    return std::nullopt;
}

std::shared_ptr<Mesh> Meshes::Create(MeshShape shape) { return BuildShape(shape).Build(std::string(Name(shape))); }

// Slots start null and are filled on first request without a lock. The returned reference is to
// the static slot itself, and changing the mesh changes it for everyone who holds it.
const std::shared_ptr<Mesh>& Meshes::Get(MeshShape shape) {
    static std::array<std::shared_ptr<Mesh>, kAll.size()> cache;
    auto& slot = cache[static_cast<size_t>(shape)];
    if (!slot) slot = Create(shape);
    return slot;
}

// Bypasses MeshBuilder because it is a single open face. Its v runs downward, 0 at the top edge,
// and both triangles wind counter-clockwise seen from +Z.
const std::shared_ptr<Mesh>& Meshes::Quad() {
    static const std::shared_ptr<Mesh> quad = std::make_shared<Mesh>(
            "Quad", MeshData{.positions = {{-0.5f, -0.5f, 0}, {0.5f, -0.5f, 0}, {0.5f, 0.5f, 0}, {-0.5f, 0.5f, 0}},
                             .normals = {{0, 0, 1}, {0, 0, 1}, {0, 0, 1}, {0, 0, 1}},
                             .uvs = {{0, 1}, {1, 1}, {1, 0}, {0, 0}},
                             .indices = {0, 1, 2, 0, 2, 3}});
    return quad;
}

}  // namespace engine
