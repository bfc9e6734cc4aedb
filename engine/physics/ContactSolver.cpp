/*
 * Solves the contacts of one group of bodies on packed copies of their data and writes the result
 * back into Bullet's bodies and contact points. solveGroup leads through Setup, which turns bodies
 * and contact points into rows and deltas, then Iterate, which touches only those arrays, then
 * Finish, which writes back and lets the group go. Bodies are found by the index kept in their
 * companion id, which is the same in m_bodies and m_origins, with 0 for what is fixed. When Setup
 * refuses a group, Release must clear those ids before Bullet's solver takes over.
 */
#include "engine/physics/ContactSolver.h"

#include <BulletCollision/NarrowPhaseCollision/btPersistentManifold.h>
#include <BulletDynamics/Dynamics/btRigidBody.h>
#include <LinearMath/btQuickprof.h>
#include <LinearMath/btTransformUtil.h>

namespace engine {
namespace {

// A solver mode with a bit outside these sends the group to Bullet's solver. Warm starting itself
// may be on or off.
constexpr int kHandledModes = SOLVER_USE_WARMSTARTING | SOLVER_SIMD;
// A contact point with one of these flags makes AddContacts give up the whole group.
constexpr int kUnhandledPointFlags = BT_CONTACT_FLAG_HAS_CONTACT_CFM | BT_CONTACT_FLAG_HAS_CONTACT_ERP |
        BT_CONTACT_FLAG_CONTACT_STIFFNESS_DAMPING | BT_CONTACT_FLAG_FRICTION_ANCHOR;

using Row = ContactSolver::Row;
using Body = ContactSolver::Body;
// Row is 23 fields of 4 bytes (23 * 4 = 92) and Body is 18 floats (18 * 4 = 72). A new field in
// either changes how many fit in a cache line.
static_assert(sizeof(Row) == 92 && sizeof(Body) == 72, "the sizes the header speaks of");

// Drops btVector3's fourth component, which is padding here; this is what keeps the rows and
// bodies compact.
void Store(float* out, const btVector3& v) {
    out[0] = v.x();
    out[1] = v.y();
    out[2] = v.z();
}
btVector3 Load(const float* f) { return btVector3(f[0], f[1], f[2]); }
float Dot(const float* a, const float* b) { return a[0] * b[0] + a[1] * b[1] + a[2] * b[2]; }
bool NonZero(const float* v) { return v[0] != 0 || v[1] != 0 || v[2] != 0; }

// The impulse that cancels what the impulses so far have added to the velocity along the row
// (from dv and dw, or from the push velocities), taken from the target.
float Remaining(const Row& r, float target, const float* dvA, const float* dwA, const float* dvB, const float* dwB) {
    // Only the linear part needs the sign turned for b: r.rb was already built from the opposite
    // direction.
    const float negN[3] = {-r.n[0], -r.n[1], -r.n[2]};
    float delta = target;
    // With a target of 2, jacInv 0.5 and a already sped up by 1 along n, 2 - 1 * 0.5 = 1.5 is left
    // to apply.
    delta -= (Dot(r.n, dvA) + Dot(r.ra, dwA)) * r.jacInv;
    delta -= (Dot(negN, dvB) + Dot(r.rb, dwB)) * r.jacInv;
    return delta;
}

// Works on either pair of deltas, dv and dw or pv and pw, so the velocity and push passes share
// it. Body 0 has zero inverse mass and zero angular factors, so an impulse leaves it at rest
// without a test for it.
void Apply(const Row& r, float* dvA, float* dwA, const Body& a, float* dvB, float* dwB, const Body& b, float impulse) {
    for (int k = 0; k < 3; ++k) {
        dvA[k] += r.n[k] * a.invMass[k] * impulse;
        dwA[k] += r.angA[k] * (impulse * a.angular[k]);
        dvB[k] += -r.n[k] * b.invMass[k] * impulse;
        dwB[k] += r.angB[k] * (impulse * b.angular[k]);
    }
}

// For the warm start in AddContacts, where an impulse is taken over as it is and not solved for.
void ApplyVelocity(const Row& r, std::vector<Body>& bodies, float impulse) {
    Body& a = bodies[r.a];
    Body& b = bodies[r.b];
    Apply(r, a.dv, a.dw, a, b.dv, b.dw, b, impulse);
}

// One pass of a row with its impulse kept within [lo, hi]; returns the change (in impulse).
float Solve(Row& r, std::vector<Body>& bodies, float lo, float hi) {
    Body& a = bodies[r.a];
    Body& b = bodies[r.b];
    float delta = Remaining(r, r.rhs, a.dv, a.dw, b.dv, b.dw);
    float sum = r.impulse + delta;
    // The limit is on the sum, not on this pass's change, so a later pass can take back what an
    // earlier one gave too much of. With lo = 0, a sum so far of 2 and a delta of -3, the sum
    // would be -1: the row ends at 0 and only -2 is applied.
    if (sum < lo) {
        delta = lo - r.impulse;
        r.impulse = lo;
    } else if (sum > hi) {
        delta = hi - r.impulse;
        r.impulse = hi;
    } else {
        r.impulse = sum;
    }
    Apply(r, a.dv, a.dw, a, b.dv, b.dw, b, delta);
    return delta;
}

// The same scheme on the push velocities, with zero as the only limit, since a contact may push
// bodies apart but not pull them together. dv and dw stay untouched, so undoing penetration adds
// no speed to the bodies.
float SolvePush(Row& r, std::vector<Body>& bodies) {
    Body& a = bodies[r.a];
    Body& b = bodies[r.b];
    float delta = Remaining(r, r.rhsPush, a.pv, a.pw, b.pv, b.pw);
    float sum = r.push + delta;
    if (sum < 0) {
        delta = -r.push;
        r.push = 0;
    } else {
        r.push = sum;
    }
    Apply(r, a.pv, a.pw, a, b.pv, b.pw, b, delta);
    return delta;
}

// What the setup reads of a body, asked for ahead of time: in a big heap the bodies are spread
// through memory and each would otherwise be waited for in turn. (The prefetch helpers are always
// inlined: a function that only prefetches has no effect the compiler can see, and GCC drops a
// call to it altogether.)
[[gnu::always_inline]] inline void PrefetchBody(const btCollisionObject* object) {
    const btRigidBody* rb = btRigidBody::upcast(object);
    if (!rb) return;
    // The getters return references, so only addresses are formed here and none of these members
    // is waited for.
    for (const void* p : {static_cast<const void*>(&rb->getWorldTransform()), static_cast<const void*>(&rb->getInvInertiaTensorWorld()),
                 static_cast<const void*>(&rb->getLinearVelocity()), static_cast<const void*>(&rb->getAngularVelocity()),
                 static_cast<const void*>(&rb->getTotalForce()), static_cast<const void*>(&rb->getLinearFactor()),
                 static_cast<const void*>(&rb->getAngularFactor()), static_cast<const void*>(&rb->getInvInertiaDiagLocal()),
                 // the line after the anisotropic friction: solver id, flags and activation
                 static_cast<const void*>(reinterpret_cast<const char*>(&rb->getAnisotropicFriction()) + 64)})
        __builtin_prefetch(p);
}

// A manifold's first two points (Bullet keeps them at its start) and its count and bodies (at its
// end).
[[gnu::always_inline]] inline void PrefetchManifold(const btPersistentManifold* m) {
    const char* start = reinterpret_cast<const char*>(m);
    // One request for each 64 bytes over the length of two points.
    for (int offset = 0; offset < 2 * int(sizeof(btManifoldPoint)); offset += 64) __builtin_prefetch(start + offset);
    __builtin_prefetch(start + sizeof(btPersistentManifold) - 40);
}

}  // namespace

btScalar ContactSolver::solveGroup(btCollisionObject** bodies, int numBodies, btPersistentManifold** manifolds, int numManifolds,
        btTypedConstraint** constraints, int numConstraints, const btContactSolverInfo& info, btIDebugDraw* debugDrawer,
        btDispatcher* dispatcher) {
    BT_PROFILE("ContactSolver::solveGroup");
    // The cheap tests come first, so Setup runs only for groups they let through. A refusal
    // halfway through Setup does no harm to the warm start: the applied impulses in the contact
    // points are not written before Finish.
    bool handled = numConstraints == 0 && (info.m_solverMode & ~kHandledModes) == 0 && info.m_globalCfm == 0 &&
            Setup(bodies, numBodies, manifolds, numManifolds, info);
    if (!handled) {
        // Bullet's solver keeps its own body indices in the companion ids, so ours must be gone
        // before it starts. When Setup did not run, the lists are still empty from the last group
        // and this does nothing.
        Release();
        ++m_fallbacks;
        return btSequentialImpulseConstraintSolver::solveGroup(bodies, numBodies, manifolds, numManifolds, constraints, numConstraints, info,
                debugDrawer, dispatcher);
    }
    Iterate(info);
    Finish(info);
    return 0;
}

// Returns the body's index, making its entry on the first call. Fixed objects get 0 and no
// companion id, so they come through here again for the next manifold.
int ContactSolver::BodyFor(btCollisionObject& object, btScalar dt) {
    if (object.getCompanionId() >= 0) return object.getCompanionId();
    // Tested before the return for fixed objects, so that anisotropic friction on the ground also
    // counts. The flag is read at the end of Setup.
    if (object.hasAnisotropicFriction(btCollisionObject::CF_ANISOTROPIC_FRICTION)) m_unhandled = true;
    btRigidBody* rb = btRigidBody::upcast(&object);
    // A kinematic body has no inverse mass either, but it gets an entry because its velocity must
    // count in the contacts it touches.
    if (!rb || (!rb->getInvMass() && !rb->isKinematicObject())) return 0;
    const int id = int(m_bodies.size());
    Body& b = m_bodies.emplace_back();
    const btVector3& lf = rb->getLinearFactor();
    // The linear factor goes in squared, which changes nothing for factors of 0 and 1: an inverse
    // mass of 0.5 with factor (1, 0, 1) gives (0.5, 0, 0.5), and impulses cannot move the body
    // along y.
    Store(b.invMass, btVector3(rb->getInvMass(), rb->getInvMass(), rb->getInvMass()) * lf * lf);
    Store(b.angular, rb->getAngularFactor());
    Origin& o = m_origins.emplace_back();
    o.rb = rb;
    o.v = rb->getLinearVelocity();
    o.w = rb->getAngularVelocity();
    // A force of 10 on an inverse mass of 0.5 over 0.02 s adds 0.1. It is kept apart from v
    // because the restitution is worked out without it.
    o.forceV = rb->getTotalForce() * rb->getInvMass() * dt;
    o.forceW = rb->getTotalTorque() * rb->getInvInertiaTensorWorld() * dt;
    o.position = rb->getWorldTransform().getOrigin();
    o.invInertia = rb->getInvInertiaTensorWorld();
    o.angularFactor = rb->getAngularFactor();
    o.invMass = rb->getInvMass();
    // Judged by linear motion alone: a body locked on all three axes, or a kinematic one, counts
    // as not moving.
    o.moves = (lf * rb->getInvMass()).length2() >= SIMD_EPSILON * SIMD_EPSILON;
    object.setCompanionId(id);
    return id;
}

bool ContactSolver::Setup(btCollisionObject** bodies, int numBodies, btPersistentManifold** manifolds, int numManifolds,
        const btContactSolverInfo& info) {
    BT_PROFILE("ContactSolver::Setup");
    const btScalar dt = info.m_timeStep;
    m_unhandled = false;
    // clear keeps the capacity, so later groups of a similar size need no new memory. The rows are
    // emptied only here, as Release leaves them.
    m_bodies.clear();
    m_origins.clear();
    m_contacts.clear();
    m_frictions.clear();
    m_points.clear();
    // The zeroes make index 0 immovable. Its origin entry keeps the indices of both lists in step.
    m_bodies.emplace_back() = Body{};  // the static world
    m_origins.emplace_back();
    constexpr int kAhead = 4;
    for (int i = 0; i < numBodies; ++i) {
        if (i + kAhead < numBodies) PrefetchBody(bodies[i + kAhead]);
        bodies[i]->setCompanionId(-1);  // each converts only itself, so one pass does
        Origin& o = m_origins[size_t(BodyFor(*bodies[i], dt))];
        btRigidBody* rb = o.rb;
        // Gyroscopic terms go into forceW, so they must be in before AddContacts reads it for the
        // rows' targets. Fixed and kinematic bodies have none.
        if (!rb || !o.invMass) continue;
        const int flags = rb->getFlags();
        if (flags & BT_ENABLE_GYROSCOPIC_FORCE_EXPLICIT)
            o.forceW -= rb->computeGyroscopicForceExplicit(info.m_maxGyroscopicForce) * rb->getInvInertiaTensorWorld() * dt;
        if (flags & BT_ENABLE_GYROSCOPIC_FORCE_IMPLICIT_WORLD) o.forceW += rb->computeGyroscopicImpulseImplicit_World(dt);
        if (flags & BT_ENABLE_GYROSCOPIC_FORCE_IMPLICIT_BODY) o.forceW += rb->computeGyroscopicImpulseImplicit_Body(dt);
    }
    for (int i = 0; i < numManifolds; ++i) {
        if (i + kAhead < numManifolds) PrefetchManifold(manifolds[i + kAhead]);
        if (!AddContacts(*manifolds[i], info)) return false;
    }
    // Read only after the manifolds, since BodyFor can still set it for an object first met there.
    return !m_unhandled;
}

// Adds one contact row and one friction row for each point within the threshold, at the same index
// in their lists; Finish relies on that pairing. Returns false when the group must go to Bullet's
// solver.
bool ContactSolver::AddContacts(btPersistentManifold& manifold, const btContactSolverInfo& info) {
    auto* objA = const_cast<btCollisionObject*>(manifold.getBody0());
    auto* objB = const_cast<btCollisionObject*>(manifold.getBody1());
    const btScalar dt = info.m_timeStep;
    const uint32_t ia = uint32_t(BodyFor(*objA, dt));
    const uint32_t ib = uint32_t(BodyFor(*objB, dt));
    // Taken only after both BodyFor calls, because a new entry may move m_origins in memory and
    // leave an earlier reference dangling.
    const Origin& oA = m_origins[ia];
    const Origin& oB = m_origins[ib];
    if (!oA.moves && !oB.moves) return true;  // nothing here can move
    // Index 0 stands for the static world, which takes no part in the sums.
    const bool hasA = ia != 0, hasB = ib != 0;

    const btVector3 zero(0, 0, 0);
    const btScalar relaxation = info.m_sor;
    const bool warm = info.m_solverMode & SOLVER_USE_WARMSTARTING;

    // The row of one direction between the two bodies, its impulse warm-started.
    auto row = [&](const btVector3& dir, const btVector3& relA, const btVector3& relB, float start) {
        Row r{};
        Store(r.n, dir);
        btVector3 torqueA = hasA ? relA.cross(dir) : zero;
        btVector3 torqueB = hasB ? relB.cross(-dir) : zero;
        btVector3 angA = hasA ? oA.invInertia * torqueA * oA.angularFactor : zero;
        btVector3 angB = hasB ? oB.invInertia * torqueB * oB.angularFactor : zero;
        Store(r.ra, torqueA);
        Store(r.rb, torqueB);
        Store(r.angA, angA);
        Store(r.angB, angB);
        // The sum is the velocity gained along dir per unit impulse. With an inverse mass of 0.5
        // hit through its centre against the static world it is 0.5, so jacInv is 2 at a
        // relaxation of 1. The early return above means at least one inverse mass is not zero,
        // which keeps the division valid.
        btScalar denomA = hasA ? oA.invMass + dir.dot(angA.cross(relA)) : 0;
        btScalar denomB = hasB ? oB.invMass + dir.dot((-angB).cross(relB)) : 0;
        r.jacInv = float(relaxation / (denomA + denomB));
        r.a = ia;
        r.b = ib;
        r.impulse = warm ? start * float(info.m_warmstartingFactor) : 0.f;
        // The row counts this impulse as given, so the bodies must have it too, or the first pass
        // would start from velocities that do not match.
        if (r.impulse != 0) ApplyVelocity(r, m_bodies, r.impulse);
        return r;
    };

    for (int j = 0; j < manifold.getNumContacts(); ++j) {
        btManifoldPoint& cp = manifold.getContactPoint(j);
        if (cp.getDistance() > manifold.getContactProcessingThreshold()) continue;
        if (cp.m_combinedRollingFriction > 0 || cp.m_combinedSpinningFriction > 0 || (cp.m_contactPointFlags & kUnhandledPointFlags)) return false;
        const btVector3& normal = cp.m_normalWorldOnB;
        const btVector3 relA = cp.getPositionWorldOnA() - oA.position;
        const btVector3 relB = cp.getPositionWorldOnB() - oB.position;
        // Velocities at the contact with the step's forces in.
        const btVector3 velA = hasA ? oA.v + oA.forceV + (oA.w + oA.forceW).cross(relA) : zero;
        const btVector3 velB = hasB ? oB.v + oB.forceV + (oB.w + oB.forceW).cross(relB) : zero;
        const btVector3 vel = velA - velB;
        const btScalar relVel = normal.dot(vel);

        // The contact: no closer, bouncing back by the restitution when hit fast enough, and the
        // penetration undone by push impulses (or, when deep, in the velocity itself).
        Row c = row(normal, relA, relB, cp.m_appliedImpulse);
        {
            // Velocities without the step's forces, so that the speed gravity adds in this step
            // does not make a resting body bounce.
            btVector3 before = (hasA ? oA.v + oA.w.cross(relA) : zero) - (hasB ? oB.v + oB.w.cross(relB) : zero);
            btScalar hit = normal.dot(before);
            // The normal points towards A, so hit is negative on approach: -4 with a restitution
            // of 0.5 asks for 2 back. Bodies already parting give a negative value, which becomes
            // 0 below.
            btScalar restitution = btFabs(hit) < info.m_restitutionVelocityThreshold ? 0 : cp.m_combinedRestitution * -hit;
            if (restitution <= 0) restitution = 0;
            btScalar velA1 = hasA ? normal.dot(oA.v + oA.forceV) + Load(c.ra).dot(oA.w + oA.forceW) : 0;
            btScalar velB1 = hasB ? (-normal).dot(oB.v + oB.forceV) + Load(c.rb).dot(oB.w + oB.forceW) : 0;
            btScalar penetration = cp.getDistance() + info.m_linearSlop;
            btScalar velocityError = restitution - (velA1 + velB1);
            btScalar positionalError = 0;
            // Penetration is negative when the shapes overlap. With a threshold of -0.04, an
            // overlap of 0.05 goes to the push impulses, and one of 0.01 is corrected through the
            // velocity.
            const bool split = info.m_splitImpulse && penetration <= info.m_splitImpulsePenetrationThreshold;
            btScalar erp = split ? info.m_erp2 : info.m_erp;
            // A gap still open may be closed within the step: 0.01 over 0.02 s allows an approach
            // at 0.5. Slower than that the target is negative and Solve holds the impulse at 0. An
            // overlap of 0.05 with an erp of 0.2 instead asks for 0.05 * 0.2 / 0.02 = 0.5 of
            // parting speed.
            if (penetration > 0) velocityError -= penetration * relaxation / dt;
            else positionalError = -penetration * erp / dt;
            btScalar pushImpulse = positionalError * c.jacInv;
            btScalar velocityImpulse = velocityError * c.jacInv;
            c.rhs = float(split ? velocityImpulse : pushImpulse + velocityImpulse);
            c.rhsPush = float(split ? pushImpulse : 0);
        }
        // An index and not a pointer, as m_contacts may move when it grows.
        const int32_t contactIndex = int32_t(m_contacts.size());
        m_contacts.push_back(c);
        m_points.push_back(&cp);

        // Friction along the sliding velocity (any direction across the normal when not sliding).
        cp.m_lateralFrictionDir1 = vel - normal * relVel;
        btScalar slide2 = cp.m_lateralFrictionDir1.length2();
        // Too short a sliding velocity cannot be normalized, so a tangent is made from the normal
        // instead.
        if (slide2 > SIMD_EPSILON) cp.m_lateralFrictionDir1 *= 1 / btSqrt(slide2);
        else btPlaneSpace1(normal, cp.m_lateralFrictionDir1, cp.m_lateralFrictionDir2);
        const btVector3& dir = cp.m_lateralFrictionDir1;
        Row f = row(dir, relA, relB, 0);
        f.friction = float(cp.m_combinedFriction);
        {
            btScalar velA1 = hasA ? dir.dot(oA.v + oA.forceV) + Load(f.ra).dot(oA.w) : 0;
            btScalar velB1 = hasB ? (-dir).dot(oB.v + oB.forceV) + Load(f.rb).dot(oB.w) : 0;
            // Aims at no sliding at all. How much of that is reached depends on the bound in
            // Iterate.
            f.rhs = float(-(velA1 + velB1) * f.jacInv);
            f.normal = contactIndex;
        }
        m_frictions.push_back(f);  // starts from nothing: its direction is new each step
    }
    return true;
}

void ContactSolver::Iterate(const btContactSolverInfo& info) {
    BT_PROFILE("ContactSolver::Iterate");
    const int iterations = info.m_numIterations;
    const float threshold = float(info.m_leastSquaresResidualThreshold);
    // The push pass has its own residual and may stop early on its own, since it shares no
    // velocities with the pass below.
    if (info.m_splitImpulse) {
        for (int it = 0; it < iterations; ++it) {
            float residual = 0;
            for (Row& c : m_contacts) {
                if (c.rhsPush == 0) continue;
                // Dividing by jacInv turns the impulse back into a velocity, so light and heavy
                // bodies weigh alike in the residual: 2 at a jacInv of 4 is 0.5 and adds 0.25.
                float d = SolvePush(c, m_bodies) / c.jacInv;
                residual += d * d;
            }
            if (residual <= threshold) break;
        }
    }
    for (int it = 0; it < iterations; ++it) {
        float residual = 0;
        for (Row& c : m_contacts) {
            // Contacts go before friction, so the bounds below use this pass's normal impulses.
            // The upper limit is only there because Solve wants one.
            float d = Solve(c, m_bodies, 0, 1e10f) / c.jacInv;
            residual += d * d;
        }
        for (Row& f : m_frictions) {
            float total = m_contacts[size_t(f.normal)].impulse;
            if (total <= 0) continue;
            // Friction 0.5 under a normal impulse of 6 allows -3 to 3. The bound follows the
            // normal impulse from pass to pass.
            float bound = f.friction * total;
            float d = Solve(f, m_bodies, -bound, bound) / f.jacInv;
            residual += d * d;
        }
        if (residual <= threshold) break;
    }
}

void ContactSolver::Finish(const btContactSolverInfo& info) {
    BT_PROFILE("ContactSolver::Finish");
    for (size_t i = 0; i < m_contacts.size(); ++i) {
        // The next step's warm start reads this back from the point, if the contact is still
        // there.
        m_points[i]->m_appliedImpulse = m_contacts[i].impulse;
        m_points[i]->m_appliedImpulseLateral1 = m_frictions[i].impulse;
    }
    for (size_t i = 1; i < m_bodies.size(); ++i) {
        const Body& b = m_bodies[i];
        const Origin& o = m_origins[i];
        btRigidBody* rb = o.rb;
        // The push velocities move the body once, for this step, and are then forgotten; they
        // never enter its own velocity.
        if (info.m_splitImpulse && (NonZero(b.pv) || NonZero(b.pw))) {
            btTransform moved;
            btTransformUtil::integrateTransform(rb->getWorldTransform(), Load(b.pv), Load(b.pw) * info.m_splitImpulseTurnErp, info.m_timeStep,
                    moved);
            rb->setWorldTransform(moved);
        }
        // The iterations solved on top of the step's forces, so those are added here too: a body
        // falling at -3 that gains -0.2 and gets 3.2 from the contacts ends at 0.
        rb->setLinearVelocity(o.v + Load(b.dv) + o.forceV);
        rb->setAngularVelocity(o.w + Load(b.dw) + o.forceW);
    }
    Release();
}

void ContactSolver::Release() {
    // Must run before m_origins is cleared. An id left behind would make BodyFor return an index
    // from this group in a later one.
    for (size_t i = 1; i < m_origins.size(); ++i) m_origins[i].rb->setCompanionId(-1);
    m_origins.clear();
    m_bodies.clear();
    m_points.clear();
}

}  // namespace engine
