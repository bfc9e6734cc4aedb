#pragma once
// The distance between the cores (the shapes without their margins) of two convex items: GJK in
// the first shape's frame, for the engine's hulls and for boxes. It answers apart (with the
// closest points), apart beyond a given reach (with a lower bound), or overlapping. Cores less
// than 1 mm apart count as overlapping: that near, float GJK cannot tell the direction between
// them well.
//
// How deep overlapping cores reach into each other is EPA's answer, also in the first shape's
// frame, grown from the tetrahedron GJK ended on (it holds the origin): no second GJK from
// scratch, and support queries without virtual calls.
#include <LinearMath/btTransform.h>

#include <cstdint>

class btConvexShape;

namespace engine {

class HullShape;

/// A shape's core as the distance query reads it: a hull's points or a box's half extents.
struct ConvexCore {
    const HullShape* hull = nullptr;
    btVector3 half{0, 0, 0};

    /// False when the shape is neither one of the engine's hulls nor a box.
    static bool From(const btConvexShape* shape, ConvexCore& core);
    /// The vertex farthest along dir (a hull point's index, or a box corner's sign bits).
    int SupportIndex(const btVector3& dir) const;
    btVector3 Point(int index) const;
};

/// The vertices GJK ended on, kept between steps: a pair that moved a little starts from them
/// and usually ends at once.
struct CoreSimplex {
    uint16_t a[4] = {}, b[4] = {};
    uint8_t n = 0;
};

struct CoreDistanceResult {
    enum Kind { Apart, Beyond, Overlap } kind = Overlap;
    btScalar distance = 0;          ///< Apart: the distance; Beyond: a lower bound of it
    btVector3 pointA{0, 0, 0};      ///< Apart: closest points, world space
    btVector3 pointB{0, 0, 0};
    btVector3 normal{0, 1, 0};      ///< Apart: unit, from B towards A, world space
    btVector3 axis{0, 1, 0};        ///< Apart or Beyond: the direction found (A's frame), for next time
    /// Overlap: the tetrahedron GJK ended on when it holds the origin, else empty (n = 0).
    CoreSimplex enclosing;
};

/// guess: a direction from B towards A in A's frame (the last answer's axis is a good one).
/// reach: beyond this distance the answer may stop early with Beyond.
/// warm: the simplex of the last answer for this pair (empty at first), updated.
void CoreDistance(const ConvexCore& a, const btTransform& ta, const ConvexCore& b, const btTransform& tb, const btVector3& guess,
        btScalar reach, CoreSimplex& warm, CoreDistanceResult& out);

struct CorePenetrationResult {
    btScalar depth = 0;             ///< how far the cores reach into each other
    btVector3 normal{0, 1, 0};      ///< unit, world space, from B towards A: A moved by depth along it touches B
    btVector3 pointA{0, 0, 0};      ///< the deepest points, world space (pointB - pointA = depth * normal)
    btVector3 pointB{0, 0, 0};
};

/// The penetration of overlapping cores, from the tetrahedron CoreDistance ended on. False, with
/// out untouched, when there is none or float precision runs out on the way (a sliver face, too
/// many steps): another penetration solver must answer then.
bool CorePenetration(const ConvexCore& a, const btTransform& ta, const ConvexCore& b, const btTransform& tb, const CoreSimplex& enclosing,
        CorePenetrationResult& out);

}  // namespace engine
