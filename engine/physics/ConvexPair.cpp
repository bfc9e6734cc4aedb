#include "engine/physics/ConvexPair.h"

#include "engine/physics/CoreDistance.h"

#include <btBulletCollisionCommon.h>
#include <BulletCollision/CollisionDispatch/btActivatingCollisionAlgorithm.h>
#include <BulletCollision/CollisionDispatch/btCollisionObjectWrapper.h>
#include <BulletCollision/CollisionDispatch/btConvexConvexAlgorithm.h>
#include <BulletCollision/NarrowPhaseCollision/btGjkEpa2.h>
#include <BulletCollision/NarrowPhaseCollision/btGjkEpaPenetrationDepthSolver.h>
#include <BulletCollision/NarrowPhaseCollision/btGjkPairDetector.h>
#include <BulletCollision/NarrowPhaseCollision/btVoronoiSimplexSolver.h>

#include <algorithm>

namespace engine {
namespace {

// Contacts are kept, unmeasured, while the pair has moved less than 1 mm and 2 degrees against
// itself since it was last measured.
constexpr btScalar kReuseDistance2 = btScalar(1e-6);
constexpr btScalar kReuseCosHalfAngle = btScalar(0.99984769515639124);

constexpr int kCacheLine = 64;
constexpr size_t kSlot = 128;      // a pair state's share of a block: two whole lines
constexpr size_t kFirstBlock = 256;  // slots

class ConvexPair final : public btActivatingCollisionAlgorithm {
public:
    ConvexPair(const btCollisionAlgorithmConstructionInfo& ci, const btCollisionObjectWrapper* a, const btCollisionObjectWrapper* b,
            ConvexPairCreateFunc& owner)
        : btActivatingCollisionAlgorithm(ci, a, b), m_owner(&owner) {
        // How far a point of B can lie from B's origin: bounds how far B's points move when B
        // turns.
        btVector3 lo, hi;
        b->getCollisionShape()->getAabb(btTransform::getIdentity(), lo, hi);
        m_reachB = float(btVector3(btMax(btFabs(lo.x()), btFabs(hi.x())), btMax(btFabs(lo.y()), btFabs(hi.y())),
                btMax(btFabs(lo.z()), btFabs(hi.z()))).length());
        // Kept here so a pair that is skipped reads neither shape (in a big heap they are far
        // apart in memory).
        m_reach = float(a->getCollisionShape()->getMargin() + b->getCollisionShape()->getMargin() + gContactBreakingThreshold);
    }

    ~ConvexPair() override {
        if (m_manifold) m_dispatcher->releaseManifold(m_manifold);
    }

    void processCollision(const btCollisionObjectWrapper* wa, const btCollisionObjectWrapper* wb, const btDispatcherInfo& info,
            btManifoldResult* out) override {
        auto* a = static_cast<const btConvexShape*>(wa->getCollisionShape());
        auto* b = static_cast<const btConvexShape*>(wb->getCollisionShape());
        const btTransform& ta = wa->getWorldTransform();
        const btTransform& tb = wb->getWorldTransform();
        const btScalar reach = m_reach + out->m_closestPointDistanceThreshold;

        // B's pose in A's frame, against the one when the pair was last measured.
        btVector3 relPos = (tb.getOrigin() - ta.getOrigin()) * ta.getBasis();
        btQuaternion relRot = m_owner->RotationOf(*wa).inverse() * m_owner->RotationOf(*wb);
        btScalar moved2 = (relPos - m_relPos).length2();
        btScalar cosHalf = btFabs(relRot.dot(m_relRot));

        if (m_measured) {
            // Apart by more than B can have moved towards A since: still apart.
            if (m_apartBy > 0) {
                btScalar turn = btSqrt(btMax(btScalar(0), 1 - cosHalf * cosHalf)) * 2 * m_reachB;
                if (btSqrt(moved2) + turn < m_apartBy) return;
            } else if (m_manifold && m_manifold->getNumContacts() > 0 && moved2 < kReuseDistance2 && cosHalf > kReuseCosHalfAngle) {
                // Touching and hardly moved: the kept contacts follow the bodies, and measuring
                // again would find the same ones.
                out->setPersistentManifold(m_manifold);
                out->refreshContactPoints();
                return;
            }
        }
        const bool wasNear = m_measured && m_apartBy == 0;  // within reach when last measured
        Remember(relPos, relRot, 0);

        // The last separating direction (at first the line between the two origins) still
        // leaving a gap wider than any kept contact: nothing to keep. (Not worth asking of a pair
        // that was within reach: it nearly always still is, and GJK tells it apart as well.)
        btVector3 axis = m_hasAxis ? m_axis : tb.getOrigin() - ta.getOrigin();
        if (!wasNear && axis.length2() > btScalar(1e-12)) {
            axis.normalize();
            btScalar gap = Gap(a, ta, b, tb, axis);
            if (gap > reach) {
                ReleaseManifold();
                m_axis = axis;
                m_hasAxis = true;
                m_apartBy = float(gap - reach);
                return;
            }
        }

        // Cores apart: GJK alone gives their closest points, and a contact when they lie within
        // reach. Cores that overlap need the penetration depth from EPA. Shapes other than the
        // engine's hulls and boxes take Bullet's own pair test below.
        ConvexCore ca, cb;
        if (ConvexCore::From(a, ca) && ConvexCore::From(b, cb)) {
            btVector3 guess = m_hasAxis ? -(m_axis * ta.getBasis()) : (ta.getOrigin() - tb.getOrigin()) * ta.getBasis();
            CoreDistanceResult r;
            CoreDistance(ca, ta, cb, tb, guess, reach, m_simplex, r);
            if (r.kind != CoreDistanceResult::Overlap) {
                m_axis = -(ta.getBasis() * r.axis).normalized();
                m_hasAxis = true;
                if (r.kind == CoreDistanceResult::Beyond || r.distance >= reach) {
                    m_apartBy = float(r.distance - reach);
                    ReleaseManifold();
                    return;
                }
                UseManifold(wa, wb, out);
                out->addContactPoint(r.normal, r.pointB + r.normal * b->getMargin(), r.distance - a->getMargin() - b->getMargin());
                out->refreshContactPoints();
                return;
            }
            // Cores overlap: EPA on the cores (polytopes, on which it ends in a few steps, where
            // the rounded shapes would take many) gives the deepest points; the margins add to
            // the depth. The engine's EPA starts where GJK ended; Bullet's takes what it cannot.
            auto touch = [&](const btVector3& normal, const btVector3& pointB, btScalar depth) {
                m_axis = -normal;
                m_hasAxis = true;
                UseManifold(wa, wb, out);
                out->addContactPoint(normal, pointB + normal * b->getMargin(), -(depth + a->getMargin() + b->getMargin()));
                out->refreshContactPoints();
            };
            CorePenetrationResult deep;
            if (CorePenetration(ca, ta, cb, tb, r.enclosing, deep) && deep.depth > SIMD_EPSILON)
                return touch(deep.normal, deep.pointB, deep.depth);
            btGjkEpaSolver2::sResults pen;
            if (btGjkEpaSolver2::Penetration(a, ta, b, tb, m_axis * ta.getBasis(), pen, false)) {
                btVector3 normal = pen.witnesses[1] - pen.witnesses[0];  // B towards A
                btScalar depth = normal.length();
                if (depth > SIMD_EPSILON) return touch(normal / depth, pen.witnesses[1], depth);
            }
        }

        UseManifold(wa, wb, out);
        btVoronoiSimplexSolver simplex;
        btGjkPairDetector gjk(a, b, &simplex, m_owner->penetration.get());
        // GJK's axis points from B to A; ours from A to B.
        if (m_hasAxis) gjk.setCachedSeparatingAxis(-m_axis);
        btGjkPairDetector::ClosestPointInput input;
        input.m_maximumDistanceSquared = reach * reach;
        input.m_transformA = ta;
        input.m_transformB = tb;
        gjk.getClosestPoints(input, *out, info.m_debugDraw);
        const btVector3& found = gjk.getCachedSeparatingAxis();
        if (found.length2() > btScalar(1e-12)) {
            m_axis = -found.normalized();
            m_hasAxis = true;
        }
        out->refreshContactPoints();
    }

    btScalar calculateTimeOfImpact(btCollisionObject*, btCollisionObject*, const btDispatcherInfo&, btManifoldResult*) override {
        return btScalar(1);
    }

    void getAllContactManifolds(btManifoldArray& manifolds) override {
        if (m_manifold) manifolds.push_back(m_manifold);
    }

private:
    // How far apart the two shapes' cores are along the unit axis n (from A towards B); negative
    // when their projections overlap. No pair is closer than this.
    static btScalar Gap(const btConvexShape* a, const btTransform& ta, const btConvexShape* b, const btTransform& tb, const btVector3& n) {
        btVector3 farA = ta(a->localGetSupportVertexWithoutMarginNonVirtual(n * ta.getBasis()));
        btVector3 nearB = tb(b->localGetSupportVertexWithoutMarginNonVirtual(-n * tb.getBasis()));
        return (nearB - farA).dot(n);
    }

    // A pair apart holds no manifold: Bullet's islands and solver walk every manifold there is.
    void ReleaseManifold() {
        if (!m_manifold) return;
        m_dispatcher->releaseManifold(m_manifold);
        m_manifold = nullptr;
    }

    void UseManifold(const btCollisionObjectWrapper* wa, const btCollisionObjectWrapper* wb, btManifoldResult* out) {
        if (!m_manifold) m_manifold = m_dispatcher->getNewManifold(wa->getCollisionObject(), wb->getCollisionObject());
        out->setPersistentManifold(m_manifold);
    }

    void Remember(const btVector3& relPos, const btQuaternion& relRot, float apartBy) {
        m_relPos = relPos;
        m_relRot = relRot;
        m_apartBy = apartBy;
        m_measured = true;
    }

    // What a pair that is still apart reads comes first, in the object's first cache line (the
    // objects are allocated on line boundaries); the rest only when it is measured.
    btVector3 m_relPos{0, 0, 0};        // B's pose in A's frame when last measured
    btQuaternion m_relRot{0, 0, 0, 1};
    float m_apartBy = 0;                // how far beyond reach the cores were then (0: within)
    float m_reachB = 0;
    float m_reach = 0;                  // both margins and the contact breaking distance
    bool m_hasAxis = false;
    bool m_measured = false;

    btPersistentManifold* m_manifold = nullptr;
    ConvexPairCreateFunc* m_owner;      // the world's, with its penetration solver and rotations
    btVector3 m_axis{0, 1, 0};          // separating direction, A towards B, when last measured
    CoreSimplex m_simplex;
};

}  // namespace

ConvexPairCreateFunc::ConvexPairCreateFunc() : penetration(std::make_unique<btGjkEpaPenetrationDepthSolver>()) {}
static_assert(sizeof(ConvexPair) <= kSlot && kSlot % kCacheLine == 0);

ConvexPairCreateFunc::~ConvexPairCreateFunc() {
    for (Block& b : m_blocks) btAlignedFree(b.base);
}

btCollisionAlgorithm* ConvexPairCreateFunc::CreateCollisionAlgorithm(btCollisionAlgorithmConstructionInfo& ci,
        const btCollisionObjectWrapper* body0, const btCollisionObjectWrapper* body1) {
    return new (Allocate()) ConvexPair(ci, body0, body1, *this);
}

char* ConvexPairCreateFunc::Allocate() {
    if (m_blocks.empty() || (m_blocks.back().free.empty() && m_blocks.back().used == m_blocks.back().slots)) {
        // Each block twice the biggest still held: a big heap's states lie in a few.
        size_t slots = kFirstBlock;
        for (const Block& b : m_blocks) slots = std::max(slots, b.slots * 2);
        Block b;
        b.slots = slots;
        b.base = static_cast<char*>(btAlignedAlloc(int(slots * kSlot), kCacheLine));
        m_blocks.push_back(std::move(b));
    }
    Block& b = m_blocks.back();
    ++b.live;
    if (!b.free.empty()) {
        char* p = b.free.back();
        b.free.pop_back();
        return p;
    }
    return b.base + kSlot * b.used++;
}

btQuaternion ConvexPairCreateFunc::WorkOutRotation(const btCollisionObjectWrapper& w) {
    const btCollisionObject* o = w.getCollisionObject();
    const int i = o->getWorldArrayIndex();
    if (!m_inPass || i < 0 || &w.getWorldTransform() != &o->getWorldTransform()) return w.getWorldTransform().getRotation();
    if (size_t(i) >= m_rotations.size()) m_rotations.resize(size_t(i) + 1 + size_t(i) / 2);
    Rotation& r = m_rotations[size_t(i)];
    r.q = o->getWorldTransform().getRotation();
    r.pass = m_pass;
    return r.q;
}

const ConvexPairCreateFunc::Block* ConvexPairCreateFunc::BlockOf(const void* p) const {
    auto* c = static_cast<const char*>(p);
    for (size_t i = m_blocks.size(); i-- > 0;)
        if (c >= m_blocks[i].base && c < m_blocks[i].base + m_blocks[i].slots * kSlot) return &m_blocks[i];
    return nullptr;
}

bool ConvexPairCreateFunc::Free(void* p) {
    const Block* found = BlockOf(p);
    if (!found) return false;
    size_t i = size_t(found - m_blocks.data());
    Block& b = m_blocks[i];
    --b.live;
    if (i + 1 == m_blocks.size()) {
        b.free.push_back(static_cast<char*>(p));
    } else if (b.live == 0) {
        btAlignedFree(b.base);
        m_blocks.erase(m_blocks.begin() + std::ptrdiff_t(i));
    }
    return true;
}

void RegisterConvexPairs(btCollisionDispatcher& dispatcher, ConvexPairCreateFunc& create) {
    const int hulls[] = {CONVEX_HULL_SHAPE_PROXYTYPE, CUSTOM_CONVEX_SHAPE_TYPE}, box = BOX_SHAPE_PROXYTYPE;
    for (int a : hulls) {
        for (int b : hulls) dispatcher.registerCollisionCreateFunc(a, b, &create);
        dispatcher.registerCollisionCreateFunc(a, box, &create);
        dispatcher.registerCollisionCreateFunc(box, a, &create);
    }
}

}  // namespace engine
