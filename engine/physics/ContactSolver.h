#pragma once
// The contact solver of the engine's worlds: Bullet's sequential impulses (contacts warm started,
// one friction direction along the sliding velocity, split impulses for deep penetration),
// computed as Bullet computes them, on rows of 92 bytes and bodies of 72 where Bullet's are 160
// and 248. In a big heap the solver passes over the rows up to twenty times a step; Bullet's rows
// and bodies then no longer stay in the processor's cache, where the compact ones still do.
//
// Groups it does not cover fall to Bullet's solver unchanged: joints, rolling or spinning
// friction, contact-specific stiffness, anisotropic friction, a global CFM, and solver modes other
// than the default.
#include <BulletDynamics/ConstraintSolver/btSequentialImpulseConstraintSolver.h>

#include <cstdint>
#include <vector>

namespace engine {

class ContactSolver final : public btSequentialImpulseConstraintSolver {
public:
    btScalar solveGroup(btCollisionObject** bodies, int numBodies, btPersistentManifold** manifolds, int numManifolds,
            btTypedConstraint** constraints, int numConstraints, const btContactSolverInfo& info, btIDebugDraw* debugDrawer,
            btDispatcher* dispatcher) override;

    /// How many groups went to Bullet's own solver (for tests).
    long fallbacks() const { return m_fallbacks; }

    /// One contact or friction row: the impulse along a direction between bodies a and b.
    struct Row {
        float n[3];      // direction, on a (b takes the opposite)
        float ra[3];     // a's lever arm crossed with n
        float rb[3];     // b's lever arm crossed with -n
        float angA[3];   // a's change of angular velocity per unit impulse
        float angB[3];
        float jacInv;    // impulse per unit of relative velocity
        float rhs;       // impulse that reaches the target velocity
        float rhsPush;   // impulse that undoes the penetration (split impulse)
        float impulse;
        union {
            float push;     // contact rows: the penetration impulse so far
            int32_t normal; // friction rows: the contact row whose impulse bounds this one
        };
        float friction;  // friction rows: the friction coefficient
        uint32_t a, b;
    };

    /// What the iterations change of a body: velocity deltas and push velocities.
    struct Body {
        float dv[3], dw[3], pv[3], pw[3];
        float invMass[3];  // inverse mass times the linear factor
        float angular[3];  // angular factor
    };

private:
    // What the setup and the finish need of a body, read from it once.
    struct Origin {
        btRigidBody* rb = nullptr;
        btVector3 v, w;            // velocities at the start of the step
        btVector3 forceV, forceW;  // what the step's forces add to them
        btVector3 position;
        btMatrix3x3 invInertia;
        btVector3 angularFactor;
        btScalar invMass = 0;
        bool moves = false;        // some inverse mass along some axis
    };

    bool Setup(btCollisionObject** bodies, int numBodies, btPersistentManifold** manifolds, int numManifolds, const btContactSolverInfo& info);
    int BodyFor(btCollisionObject& object, btScalar dt);
    bool AddContacts(btPersistentManifold& manifold, const btContactSolverInfo& info);
    void Iterate(const btContactSolverInfo& info);
    void Finish(const btContactSolverInfo& info);
    void Release();  // the bodies' solver ids back to none; forgets the group

    std::vector<Body> m_bodies;      // [0] stands for every static object
    std::vector<Origin> m_origins;
    std::vector<Row> m_contacts;
    std::vector<Row> m_frictions;
    std::vector<btManifoldPoint*> m_points;  // one for each contact row
    long m_fallbacks = 0;
    bool m_unhandled = false;  // the group has something only Bullet's solver handles
};

}  // namespace engine
