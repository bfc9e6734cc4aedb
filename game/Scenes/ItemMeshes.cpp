/*
 * Turns a shape name into a shared mesh. ItemMesh looks in its cache first, then has Build run the
 * function that its table pairs with the name, and tries the engine's primitives only for names
 * outside kNames. The shape functions assemble parts in whatever size is handy, placing them with
 * Move, Turn and Scale matrices. Build scales the finished whole at the end, so only the
 * proportions within a shape matter.
 */
#include "Scenes/ItemMeshes.h"

#include "engine/render/MeshBuilder.h"
#include "engine/render/Meshes.h"

#include <array>
#include <cmath>
#include <functional>
#include <map>
#include <numbers>
#include <string>

namespace trayful {
namespace {

using engine::LatheOptions;
using engine::Mat4;
using engine::MeshBuilder;
using engine::Vec2;
using engine::Vec3;

constexpr float kPi = std::numbers::pi_v<float>;

// Each name here needs an entry in Build's table, because ItemMesh calls Build for a name it finds
// here and the lookup there throws when the entry is absent. The size is spelled out, so change it
// together with the list.
constexpr std::array<std::string_view, 17> kNames = {
    "Apple", "CherryPair", "Pear", "Banana", "Lemon", "LimeSlice", "Grapes", "Plum", "Leaf",
    "Clover", "Snowflake", "Dice", "ToyBlock", "GiftBox", "Crown", "EmeraldCut", "Crystal",
};

// Products of these matrices apply from right to left: Move(p) * Turn(...) turns a part about its
// own origin and then carries it to p.
Mat4 Move(Vec3 p) { return glm::translate(Mat4(1), p); }
// Takes degrees. A positive angle about Z takes +X towards +Y.
Mat4 Turn(float degrees, Vec3 axis) { return glm::rotate(Mat4(1), glm::radians(degrees), axis); }
Mat4 Scale(Vec3 s) { return glm::scale(Mat4(1), s); }

// A part built on its own, moved into place and added to `into`.
void Add(MeshBuilder& into, MeshBuilder part, const Mat4& placement) {
    // The part came in by value, so the transform leaves the caller's builder as it was.
    part.Transform(placement);
    into.Append(part.data());
}

// The angle t is measured from the top pole: 0 gives (0, radius) on the axis and pi/2 gives
// (radius, 0) at the equator. Pole to pole is half a circle, so half the segment count keeps the
// facets about square.
MeshBuilder Ball(float radius, int segments = 20) {
    MeshBuilder b;
    b.AddLathe(engine::PoleToPole(segments / 2, [radius](float t) { return Vec2(radius * std::sin(t), radius * std::cos(t)); }),
               {.segments = segments});
    return b;
}

MeshBuilder Box(Vec3 half) {
    MeshBuilder b;
    std::vector<Vec3> p;
    // The bits of s pick the signs: bit 0 flips x, bit 1 flips y, bit 2 flips z. So s = 5 gives
    // (-x, +y, -z), and the eight values give the eight corners.
    for (int s = 0; s < 8; ++s) p.push_back(Vec3(s & 1 ? -half.x : half.x, s & 2 ? -half.y : half.y, s & 4 ? -half.z : half.z));
    b.AddConvexHull(p);
    return b;
}

MeshBuilder Rod(float radius, float length, int segments = 10) {
    MeshBuilder b;
    // The profile starts and ends on the axis, which closes both caps. The rod stands along Y,
    // centred on the origin.
    b.AddLathe({{0, length / 2}, {radius, length / 2}, {radius, -length / 2}, {0, -length / 2}}, {.segments = segments});
    return b;
}

// A tube along a curve in the XY plane whose radius closes to a point at both ends.
MeshBuilder Tube(const std::function<Vec2(float)>& curve, const std::function<float(float)>& radius, int around, int along) {
    MeshBuilder b;
    b.AddParametric(
            [&](float u, float v) {
                // The direction of the curve comes from two samples around v. The clamps keep both
                // samples within 0 to 1, so at the ends the difference becomes one-sided.
                const float e = 1e-3f;
                Vec2 c = curve(v);
                Vec2 d = curve(std::min(v + e, 1.0f)) - curve(std::max(v - e, 0.0f));
                // The direction turned by 90 degrees spans each ring together with Z. Where the
                // curve stands still there is nothing to normalize, so X steps in and avoids NaN.
                Vec2 n = glm::length(d) > 1e-9f ? glm::normalize(Vec2(-d.y, d.x)) : Vec2(1, 0);
                float r = radius(v), a = 2 * kPi * u;
                return Vec3(c, 0) + r * (std::cos(a) * Vec3(n, 0) + std::sin(a) * Vec3(0, 0, 1));
            },
            around, along);
    return b;
}

// Radius of a tube that is `r` along its length and rounds off to a point over the last bit.
std::function<float(float)> RoundEnds(float r, float ends = 0.12f) {
    // Captured by value, because the returned function outlives this call.
    return [r, ends](float v) {
        // Here w is the distance to the nearer end, in units of `ends`. With ends = 0.12, v = 0.06
        // gives w = 0.5 and a radius of r * sqrt(0.75), about 0.87 r; v = 0 gives 0.
        float w = std::min(v, 1 - v) / ends;
        return w >= 1 ? r : r * std::sqrt(std::max(0.0f, 1 - (1 - w) * (1 - w)));
    };
}

// A short curved stalk rising from (0, y0) to the right.
MeshBuilder Stalk(float y0, float length, float radius) {
    // The squared v makes the stalk leave straight up and lean more towards its tip: a length of
    // 0.36 ends about 0.065 to the right.
    return Tube([=](float v) { return Vec2(0.18f * length * v * v, y0 + length * v); }, RoundEnds(radius, 0.2f), 8, 10);
}

// A flat leaf blade lying in the XZ plane, pointing along +X from the origin.
MeshBuilder LeafBlade(float length, float width, float thickness) {
    MeshBuilder b;
    // Two circle arcs meeting in points at both ends.
    std::vector<Vec2> outline;
    const int steps = 14;
    for (int side = 0; side < 2; ++side)
        for (int i = 0; i < steps; ++i) {
            // t stops one step short of 1, so each tip enters the outline once: x = 0 from the
            // first side and x = 1 from the second. That makes 28 points.
            float t = float(i) / float(steps);
            float x = side == 0 ? t : 1 - t;
            float y = (side == 0 ? 1.0f : -1.0f) * width * 0.5f * std::sin(kPi * x);
            outline.push_back({x * length, y});
        }
    b.AddExtrusion(outline, {.depth = thickness, .bevel = thickness * 0.3f});
    // Takes +Y to -Z, which lays the outline flat and leaves its length along +X.
    b.Transform(Turn(-90, {1, 0, 0}));
    return b;
}

MeshBuilder Apple() {
    MeshBuilder b;
    b.AddLathe(engine::PoleToPole(18,
                          [](float t) {
                              // Wider at the shoulders, a dimple round the stalk and a smaller one below.
                              float r = 0.5f * (1 - 0.26f * std::exp(-std::pow(t / 0.42f, 2.0f)) -
                                                0.12f * std::exp(-std::pow((kPi - t) / 0.38f, 2.0f))) *
                                        (1 + 0.08f * std::cos(t));
                              // Height follows r, and that forms the dimple: at the top pole r is
                              // about 0.40 and the height 0.37, while at t = 0.6 they are about
                              // 0.51 and 0.39, so the surface rises before it falls away.
                              return Vec2(r * std::sin(t), 0.46f * r / 0.5f * std::cos(t));
                          }),
               {.segments = 26});
    // Starts at 0.12, well below the dimple's floor at about 0.37, so the lower end is hidden in
    // the fruit and the tip comes out at 0.48.
    b.Append(Stalk(0.12f, 0.36f, 0.035f).data());
    Add(b, LeafBlade(0.3f, 0.14f, 0.03f), Move({0.04f, 0.36f, 0}) * Turn(-30, {0, 0, 1}) * Turn(20, {0, 1, 0}));
    return b;
}

MeshBuilder CherryPair() {
    MeshBuilder b;
    const Vec2 joint(0.06f, 0.5f);
    for (float side : {-1.0f, 1.0f}) {
        Vec3 c(side * 0.24f, -0.28f + (side > 0 ? 0.05f : 0.0f), 0);
        Add(b, Ball(0.22f, 22), Move(c));
        // 0.15 is less than the ball's radius of 0.22, so the stem begins inside the fruit and
        // leaves no gap.
        Vec2 from(c.x, c.y + 0.15f);
        // The sideways bow is zero at v = 0 and v = 1, so both stems still meet exactly at the
        // joint.
        b.Append(Tube([=](float v) { return glm::mix(from, joint, v) + Vec2(side * 0.1f * std::sin(kPi * v), 0); },
                      RoundEnds(0.025f, 0.08f), 8, 12)
                         .data());
    }
    return b;
}

MeshBuilder Pear() {
    MeshBuilder b;
    auto radius = [](float y) {
        auto ellipse = [y](float cy, float rx, float ry) {
            float q = (y - cy) / ry;
            // Outside its own height range an ellipse counts as 0, which also keeps the root from
            // going negative.
            return q * q >= 1 ? 0.0f : rx * std::sqrt(1 - q * q);
        };
        float low = ellipse(-0.2f, 0.4f, 0.36f), high = ellipse(0.2f, 0.22f, 0.3f);
        // The fourth-power sum follows the wider ellipse and smooths the waist where they overlap.
        // At y = 0.1 the radii 0.22 and 0.21 blend to about 0.26; where one is 0 the other stands
        // alone.
        return std::pow(std::pow(low, 4.0f) + std::pow(high, 4.0f), 0.25f);
    };
    std::vector<Vec2> profile;
    const int steps = 22;
    for (int i = 0; i <= steps; ++i) {
        // Runs from 0.5, the top of the upper ellipse (0.2 + 0.3), down to -0.56, the bottom of
        // the lower one (-0.2 - 0.36).
        float y = 0.5f - 1.06f * float(i) / float(steps);
        profile.push_back({radius(y), y});
    }
    // Rounding can leave a tiny radius at the ends, so both are pinned to the axis to close the
    // surface.
    profile.front().x = profile.back().x = 0;
    b.AddLathe(profile, {.segments = 26});
    b.Append(Stalk(0.44f, 0.22f, 0.03f).data());
    return b;
}

MeshBuilder Banana() {
    MeshBuilder b;
    const float span = glm::radians(62.0f), bend = 0.8f;
    // An arc of radius 0.8 through 62 degrees to either side, lowered so that its middle passes
    // through the origin. The ends lie at about (-0.71, -0.42) and (0.71, -0.42).
    auto curve = [=](float v) {
        float a = (2 * v - 1) * span;
        return Vec2(bend * std::sin(a), bend * std::cos(a) - bend);
    };
    auto radius = [](float v) {
        // The sine of a float pi can come out just below zero, and a fractional power of that is
        // NaN, hence the max. The exponent below 1 keeps the body thick for longer: at v = 0.1 the
        // radius is about 0.07 instead of 0.04.
        float body = 0.13f * std::pow(std::max(0.0f, std::sin(kPi * v)), 0.55f);
        return v > 0.92f ? std::min(body, 0.05f) : body;  // the stem end
    };
    b.Append(Tube(curve, radius, 14, 40).data());
    return b;
}

MeshBuilder Lemon() {
    MeshBuilder b;
    b.AddLathe(engine::PoleToPole(20,
                          [](float t) {
                              float tip = std::min(t, kPi - t);
                              // Lengthens the fruit only near the poles: the half height is 0.48
                              // there, while at the equator the term has all but vanished.
                              float nub = 0.1f * std::exp(-std::pow(tip / 0.26f, 2.0f));
                              float y = (0.38f + nub) * std::cos(t);
                              return Vec2(0.3f * std::pow(std::max(0.0f, std::sin(t)), 0.8f), y);
                          }),
               {.segments = 26});
    b.Transform(Turn(90, {0, 0, 1}));  // lies on its side
    return b;
}

MeshBuilder LimeSlice() {
    MeshBuilder b;
    std::vector<Vec2> half;
    const int steps = 24;
    for (int i = 0; i <= steps; ++i) {
        float a = kPi * float(i) / float(steps);
        // Both end angles are included, so the edge that closes the outline is the flat cut. The
        // shift by 0.25 centres the half disc, with y from -0.25 to 0.25.
        half.push_back({0.5f * std::cos(a), 0.5f * std::sin(a) - 0.25f});
    }
    b.AddExtrusion(half, {.depth = 0.22f, .bevel = 0.04f});
    return b;
}

MeshBuilder Grapes() {
    MeshBuilder b;
    const float r = 0.13f;
    // Rows of 3, 2, 1 berries hanging under the stalk, with a second layer behind.
    const Vec3 berries[] = {{-0.26f, 0.12f, 0}, {0, 0.14f, 0.02f}, {0.26f, 0.12f, 0}, {-0.13f, -0.1f, 0}, {0.13f, -0.1f, 0.02f},
                            {0, -0.32f, 0},      {-0.13f, 0.1f, 0.2f}, {0.13f, 0.1f, 0.2f}, {0, -0.1f, 0.18f}};
    // Neighbours in a row are about 0.26 apart, twice the radius, so they just about touch. Nine
    // balls add up, hence 12 segments instead of the default 20.
    for (const Vec3& p : berries) Add(b, Ball(r, 12), Move(p));
    b.Append(Stalk(0.22f, 0.2f, 0.03f).data());
    return b;
}

MeshBuilder Plum() {
    MeshBuilder b;
    // An oval with a groove down one side, leaning a little.
    b.AddParametric(
            [](float u, float v) {
                float t = kPi * v, a = 2 * kPi * u;
                // The fmod wraps the angle to -pi..pi around a = 0, so the groove is continuous
                // where u = 1 meets u = 0: a = 6.18 counts as about -0.1. It is 10 percent deep at
                // its middle, on the +X side.
                float groove = 1 - 0.1f * std::exp(-std::pow((std::fmod(a + kPi, 2 * kPi) - kPi) / 0.3f, 2.0f));
                float r = 0.34f * std::sin(t) * groove;
                return Vec3(r * std::cos(a), 0.42f * std::cos(t), 0.9f * r * std::sin(a));
            },
            30, 20);
    b.Append(Stalk(0.36f, 0.14f, 0.025f).data());
    b.Transform(Turn(-15, {0, 0, 1}));
    return b;
}

MeshBuilder Leaf() {
    MeshBuilder b = LeafBlade(0.85f, 0.42f, 0.06f);
    // The blade grows along +X from the origin, so the stalk runs the other way from the same
    // point.
    b.Append(Tube([](float v) { return Vec2(-0.2f * v, 0.0f); }, RoundEnds(0.025f, 0.2f), 8, 6).data());
    return b;
}

MeshBuilder Clover() {
    MeshBuilder b;
    for (int i = 0; i < 4; ++i) {
        // Each leaflet is a small heart with its tip at the centre.
        MeshBuilder leaflet;
        std::vector<Vec2> outline;
        const int steps = 40;
        for (int k = 0; k < steps; ++k) {
            // The curve closes on itself, so t stops one step short of 2 pi and the first point is
            // not repeated.
            float t = 2 * kPi * float(k) / float(steps);
            // The cardioid-like heart curve, tip at the origin, lobes outward along +Y.
            float x = 0.16f * std::pow(std::sin(t), 3.0f);
            float y = 0.13f * std::cos(t) - 0.05f * std::cos(2 * t) - 0.02f * std::cos(3 * t) - 0.01f * std::cos(4 * t);
            // At t = pi the sum above is -0.17, which puts the tip at 0.02; at t = 0 it is 0.05,
            // which puts the notch between the lobes at 0.24.
            outline.push_back({x, y + 0.19f});  // the tip just past the centre
        }
        leaflet.AddExtrusion(outline, {.depth = 0.08f, .bevel = 0.02f});
        // The extra 45 degrees set the leaflets on the diagonals, leaving a gap straight below for
        // the stem.
        leaflet.Transform(Turn(45.0f + 90.0f * float(i), {0, 0, 1}));
        b.Append(leaflet.data());
    }
    b.Append(Tube([](float v) { return Vec2(0.08f * std::sin(2 * v), -0.05f - 0.4f * v); }, RoundEnds(0.03f, 0.15f), 8, 10).data());
    return b;
}

MeshBuilder Snowflake() {
    MeshBuilder b;
    // The bar starts at x = 0 instead of being centred, so a turn swings it about its root.
    auto bar = [](float length, float width) {
        MeshBuilder m;
        m.AddExtrusion({{0, -width / 2}, {length, -width / 2}, {length, width / 2}, {0, width / 2}}, {.depth = 0.08f, .bevel = 0.015f});
        return m;
    };
    for (int i = 0; i < 6; ++i) {
        const Mat4 arm = Turn(60.0f * float(i), {0, 0, 1});
        Add(b, bar(0.5f, 0.07f), arm);
        // From right to left: the twig turns 50 degrees about its root, moves 0.28 out along the
        // arm, then turns with the arm.
        for (float side : {-1.0f, 1.0f}) Add(b, bar(0.16f, 0.05f), arm * Move({0.28f, 0, 0}) * Turn(side * 50, {0, 0, 1}));
    }
    MeshBuilder hub;
    std::vector<Vec2> hex;
    for (int i = 0; i < 6; ++i) hex.push_back(0.12f * Vec2(std::cos(kPi / 3 * float(i)), std::sin(kPi / 3 * float(i))));
    // Thicker than the arms' 0.08, so the hub stands out where the six bars overlap.
    hub.AddExtrusion(hex, {.depth = 0.1f, .bevel = 0.02f});
    b.Append(hub.data());
    return b;
}

MeshBuilder Dice() {
    MeshBuilder b;
    // A cube with chamfered edges.
    std::vector<Vec3> corners;
    // a is the distance of a face from the centre and c is where its flat part ends. Each cube
    // corner becomes three points, one per face, such as (0.5, 0.42, 0.42), and the hull spans the
    // chamfers between them.
    const float a = 0.5f, c = 0.42f;
    for (int s = 0; s < 8; ++s) {
        Vec3 sign(s & 1 ? -1 : 1, s & 2 ? -1 : 1, s & 4 ? -1 : 1);
        corners.push_back(sign * Vec3(a, c, c));
        corners.push_back(sign * Vec3(c, a, c));
        corners.push_back(sign * Vec3(c, c, a));
    }
    b.AddConvexHull(corners);
    // Pips as low domes on each face: 1 opposite 6, 2 opposite 5, 3 opposite 4.
    const float o = 0.22f;
    const std::vector<std::vector<Vec2>> faces = {
        {{0, 0}},
        {{-o, -o}, {o, o}},
        {{-o, -o}, {0, 0}, {o, o}},
        {{-o, -o}, {o, o}, {-o, o}, {o, -o}},
        {{-o, -o}, {o, o}, {-o, o}, {o, -o}, {0, 0}},
        {{-o, -o}, {o, o}, {-o, o}, {o, -o}, {-o, 0}, {o, 0}},
    };
    // Entry f goes with faces[f], which has f + 1 pips, and entry 5 - f is its opposite.
    // Reordering either list alone breaks the sum of seven.
    const Vec3 normal[] = {{0, 1, 0}, {1, 0, 0}, {0, 0, 1}, {0, 0, -1}, {-1, 0, 0}, {0, -1, 0}};
    for (size_t f = 0; f < 6; ++f) {
        Vec3 n = normal[f];
        // u must not be parallel to n, or the cross product below would be zero.
        Vec3 u = std::abs(n.y) > 0.5f ? Vec3(1, 0, 0) : Vec3(0, 1, 0);
        Vec3 v = glm::cross(n, u);
        // The ball is squashed to 0.45 along the normal, about 0.034 high, and centred 0.01 below
        // the face at 0.5, so the pip stands out by about 0.024.
        for (Vec2 p : faces[f]) Add(b, Ball(0.075f, 8), Move(n * 0.49f + u * p.x + v * p.y) * Scale(Vec3(1) - 0.55f * glm::abs(n)));
    }
    return b;
}

MeshBuilder ToyBlock() {
    MeshBuilder b = Box({0.5f, 0.25f, 0.5f});
    // The studs span y from 0.23 to 0.41, so they start just inside the block, whose top is at
    // 0.25.
    for (float x : {-0.25f, 0.25f})
        for (float z : {-0.25f, 0.25f}) Add(b, Rod(0.14f, 0.18f, 16), Move({x, 0.32f, z}));
    return b;
}

MeshBuilder GiftBox() {
    MeshBuilder b = Box({0.4f, 0.3f, 0.4f});
    // The two ribbons reach 0.02 beyond the body in height and along their run, so they show on
    // its surface instead of sharing it.
    Add(b, Box({0.42f, 0.32f, 0.08f}), Mat4(1));
    Add(b, Box({0.08f, 0.32f, 0.42f}), Mat4(1));
    Add(b, Box({0.44f, 0.06f, 0.44f}), Move({0, 0.26f, 0}));  // the lid's rim
    for (float side : {-1.0f, 1.0f}) {
        MeshBuilder loop;
        loop.AddLathe(engine::CircleProfile({0.12f, 0}, 0.035f, 10), {.segments = 20, .closedLoop = true});
        // The lathe leaves the ring lying flat. It is squashed in Z, which later becomes its
        // height, swung 35 degrees, stood upright and moved to its side. Its lowest point, about
        // 0.42 - 0.124 = 0.296, dips below the rim's top at 0.32, so the bow is attached.
        Add(b, loop, Move({side * 0.12f, 0.42f, 0}) * Turn(90, {1, 0, 0}) * Turn(side * 35, {0, 0, 1}) * Scale({1, 1, 0.8f}));
    }
    return b;
}

MeshBuilder Crown() {
    MeshBuilder b;
    // A band with five points, each carrying a ball.
    b.AddLathe({{0.4f, 0.0f}, {0.46f, 0.0f}, {0.46f, -0.3f}, {0.4f, -0.3f}}, {.segments = 40, .closedLoop = true});
    for (int i = 0; i < 5; ++i) {
        float a = 2 * kPi * float(i) / 5;
        // 0.43 is the middle of the band's wall, which runs from 0.4 to 0.46.
        Vec3 at(0.43f * std::sin(a), 0, 0.43f * std::cos(a));
        MeshBuilder point;
        point.AddLathe({{0, 0.32f}, {0.11f, 0.0f}, {0, 0.0f}}, {.segments = 8, .smoothAround = false});
        // The turn by a takes Z to the outward direction, so halving Z first makes each point thin
        // across the band and wide along it.
        Add(b, point, Move(at) * Turn(glm::degrees(a), {0, 1, 0}) * Scale({1, 1, 0.5f}));
        Add(b, Ball(0.06f, 12), Move(at + Vec3(0, 0.34f, 0)));
    }
    return b;
}

MeshBuilder EmeraldCut() {
    // A step-cut octagonal slab: table on top, girdle, a keel underneath.
    MeshBuilder b;
    std::vector<Vec3> p;
    // Appends eight points to p at height y: four corners on the +X side and their mirror images.
    // `cut` is how far each corner is trimmed.
    auto octagon = [&](float hx, float hz, float cut, float y) {
        const Vec2 pts[] = {{hx - cut, hz}, {hx, hz - cut}, {hx, -hz + cut}, {hx - cut, -hz}};
        for (Vec2 q : pts) {
            p.push_back({q.x, y, q.y});
            p.push_back({-q.x, y, q.y});
        }
    };
    // The hull keeps a level only if it bulges past the straight line between its neighbours. At y
    // = -0.2 that line is at x = 0.32 and the level reaches 0.36, so its edge survives.
    octagon(0.3f, 0.18f, 0.06f, 0.18f);
    octagon(0.5f, 0.34f, 0.1f, 0.04f);
    octagon(0.5f, 0.34f, 0.1f, -0.02f);
    octagon(0.36f, 0.22f, 0.08f, -0.2f);
    // Two points instead of one give the underside a ridge along X.
    p.push_back({0.2f, -0.32f, 0});
    p.push_back({-0.2f, -0.32f, 0});
    b.AddConvexHull(p);
    return b;
}

MeshBuilder Crystal() {
    // Pointed hexagonal crystals growing out of one base at different tilts.
    MeshBuilder b;
    struct Spike {
        float height, width, tiltZ, tiltX;
    };
    const Spike spikes[] = {{0.95f, 0.16f, 0, 0}, {0.7f, 0.13f, 28, 8}, {0.65f, 0.12f, -30, -6}, {0.55f, 0.11f, 8, -34}, {0.5f, 0.1f, -6, 36}};
    for (const Spike& s : spikes) {
        MeshBuilder m;
        // The tip takes up the top 0.18 whatever the height, so heights must stay above that. Six
        // unsmoothed segments give flat crystal faces.
        m.AddLathe({{0, s.height}, {s.width, s.height - 0.18f}, {s.width, 0}, {0, 0}}, {.segments = 6, .smoothAround = false});
        // The spikes are tilted about their bases at the origin, X tilt first, and then lowered
        // together, so they fan out from one point.
        Add(b, m, Move({0, -0.45f, 0}) * Turn(s.tiltZ, {0, 0, 1}) * Turn(s.tiltX, {1, 0, 0}));
    }
    return b;
}

MeshBuilder Build(std::string_view name) {
    // Made once, on the first call. The keys are views of string literals, which last for the
    // whole run.
    static const std::map<std::string_view, MeshBuilder (*)()> builders = {
        {"Apple", Apple},         {"CherryPair", CherryPair}, {"Pear", Pear},         {"Banana", Banana},
        {"Lemon", Lemon},         {"LimeSlice", LimeSlice},   {"Grapes", Grapes},     {"Plum", Plum},
        {"Leaf", Leaf},           {"Clover", Clover},         {"Snowflake", Snowflake}, {"Dice", Dice},
        {"ToyBlock", ToyBlock},   {"GiftBox", GiftBox},       {"Crown", Crown},       {"EmeraldCut", EmeraldCut},
        {"Crystal", Crystal},
    };
    MeshBuilder b = builders.at(name)();
    // Fitting comes after all parts are joined; done part by part it would lose their relative
    // sizes and places.
    b.FitUnitBox();
    return b;
}

}  // namespace

std::span<const std::string_view> ItemShapeNames() { return kNames; }

std::shared_ptr<engine::Mesh> ItemMesh(std::string_view name) {
    // Never emptied, so a built shape stays alive for the run. The transparent std::less<> allows
    // the lookup by string_view without making a string, and nothing here locks the map.
    static std::map<std::string, std::shared_ptr<engine::Mesh>, std::less<>> cache;
    if (auto it = cache.find(name); it != cache.end()) return it->second;
    for (std::string_view n : kNames)
        if (n == name) return cache[std::string(name)] = Build(name).Build(std::string(name));
    // Reached only by names outside kNames, so an item shape wins over a primitive of the same
    // name. Primitives are not put in this cache.
    if (auto shape = engine::Meshes::FromName(name)) return engine::Meshes::Get(*shape);
    return nullptr;
}

}  // namespace trayful
