#include "engine/physics/ContactSolver.h"

#include <btBulletDynamicsCommon.h>
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

using engine::ContactSolver;

namespace {

// A bare Bullet world with a floor, a stack of three boxes, a box sliding across the floor, a
// bouncy box dropped from high up and a kinematic box shoving a fourth one. Two of them, one per
// solver, stepped alike, must move alike.
struct BoxScene {
    btDefaultCollisionConfiguration config;
    btCollisionDispatcher dispatcher{&config};
    btDbvtBroadphase broadphase;
    std::unique_ptr<btConstraintSolver> solver;
    std::unique_ptr<btDiscreteDynamicsWorld> world;
    btBoxShape floorShape{btVector3(5, 0.5f, 5)};
    btBoxShape boxShape{btVector3(0.15f, 0.1f, 0.12f)};
    std::vector<std::unique_ptr<btRigidBody>> bodies;
    btRigidBody* pusher = nullptr;

    explicit BoxScene(std::unique_ptr<btConstraintSolver> s) : solver(std::move(s)) {
        world = std::make_unique<btDiscreteDynamicsWorld>(&dispatcher, &broadphase, solver.get(), &config);
        world->setGravity(btVector3(0, -9.81f, 0));
        Add(0, &floorShape, btVector3(0, -0.5f, 0));
        for (int i = 0; i < 3; ++i) Add(1, &boxShape, btVector3(0.02f * float(i), 0.1f + 0.21f * float(i), 0), btQuaternion(btVector3(0, 1, 0), 0.3f * float(i)));
        Add(1, &boxShape, btVector3(-1, 0.1f, 0))->setLinearVelocity(btVector3(2, 0, 0.5f));
        btRigidBody* bouncy = Add(1, &boxShape, btVector3(1, 1.5f, 0), btQuaternion(btVector3(1, 0, 1).normalized(), 0.4f));
        bouncy->setRestitution(0.6f);
        bodies[0]->setRestitution(1);  // contacts bounce by the product of the two
        Add(1, &boxShape, btVector3(0, 0.1f, 1.2f));
        pusher = Add(0, &boxShape, btVector3(-0.5f, 0.1f, 1.2f));
        pusher->setCollisionFlags(pusher->getCollisionFlags() | btCollisionObject::CF_KINEMATIC_OBJECT);
        pusher->setActivationState(DISABLE_DEACTIVATION);
    }
    ~BoxScene() {
        for (auto& b : bodies) world->removeRigidBody(b.get());
    }
    btRigidBody* Add(float mass, btCollisionShape* shape, const btVector3& at, const btQuaternion& turn = btQuaternion::getIdentity()) {
        btVector3 inertia(0, 0, 0);
        if (mass > 0) shape->calculateLocalInertia(mass, inertia);
        btRigidBody::btRigidBodyConstructionInfo info(mass, nullptr, shape, inertia);
        info.m_startWorldTransform = btTransform(turn, at);
        info.m_friction = 0.5f;
        bodies.push_back(std::make_unique<btRigidBody>(info));
        world->addRigidBody(bodies.back().get());
        return bodies.back().get();
    }
    void Step() {
        btTransform t = pusher->getWorldTransform();
        t.getOrigin() += btVector3(0.02f, 0, 0);  // 1 m/s
        pusher->setWorldTransform(t);
        world->stepSimulation(0.02f, 0, 0.02f);
    }
};

}  // namespace

TEST(ContactSolverTest, MovesBodiesAsBulletsSolverDoes) {
    BoxScene bullet(std::make_unique<btSequentialImpulseConstraintSolver>());
    auto ours = std::make_unique<ContactSolver>();
    ContactSolver* solver = ours.get();
    BoxScene compact(std::move(ours));
    // Side by side for half a second: the two add the same impulses in a different order, and
    // the float differences grow as the boxes tumble, but a wrong impulse shows at once.
    for (int i = 0; i < 25; ++i) {
        bullet.Step();
        compact.Step();
        for (size_t b = 1; b < bullet.bodies.size(); ++b) {
            SCOPED_TRACE("step " + std::to_string(i) + ", body " + std::to_string(b));
            const btRigidBody& x = *bullet.bodies[b];
            const btRigidBody& y = *compact.bodies[b];
            ASSERT_LT((x.getWorldTransform().getOrigin() - y.getWorldTransform().getOrigin()).length(), 1e-4f);
            ASSERT_LT((x.getLinearVelocity() - y.getLinearVelocity()).length(), 1e-2f);
            ASSERT_LT((x.getAngularVelocity() - y.getAngularVelocity()).length(), 5e-2f);
        }
    }
    for (int i = 0; i < 35; ++i) compact.Step();
    EXPECT_EQ(solver->fallbacks(), 0);
    // And they did move as a scene like this does: the stack stands, the slider stopped, the
    // bouncy box came down, the shoved box went along.
    const auto& c = compact.bodies;
    EXPECT_NEAR(c[3]->getWorldTransform().getOrigin().y(), 0.5f, 0.01f) << "top of the stack, resting";
    EXPECT_LT(c[4]->getLinearVelocity().length(), 0.2f) << "friction stopped the slider";
    EXPECT_GT(c[4]->getWorldTransform().getOrigin().x(), -0.8f);
    EXPECT_LT(c[5]->getWorldTransform().getOrigin().y(), 0.5f);
    EXPECT_GT(c[6]->getWorldTransform().getOrigin().x(), 0.1f) << "shoved by the kinematic box";
}

TEST(ContactSolverTest, GroupsItDoesNotCoverGoToBulletsSolver) {
    struct Case {
        const char* what;
        void (*change)(BoxScene&);
    };
    const Case cases[] = {
        {"a joint", [](BoxScene& b) { b.world->addConstraint(new btPoint2PointConstraint(*b.bodies[1], *b.bodies[2], btVector3(0, 0.1f, 0), btVector3(0, -0.1f, 0))); }},
        {"rolling friction", [](BoxScene& b) { b.bodies[1]->setRollingFriction(0.1f); }},
        {"two friction directions", [](BoxScene& b) { b.world->getSolverInfo().m_solverMode |= SOLVER_USE_2_FRICTION_DIRECTIONS; }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        auto ours = std::make_unique<ContactSolver>();
        ContactSolver* solver = ours.get();
        BoxScene bench(std::move(ours));
        c.change(bench);
        for (int i = 0; i < 30; ++i) bench.Step();
        EXPECT_GT(solver->fallbacks(), 0);
        EXPECT_NEAR(bench.bodies[1]->getWorldTransform().getOrigin().y(), 0.1f, 0.01f) << "the stack still stands on the floor";
        for (int i = bench.world->getNumConstraints() - 1; i >= 0; --i) {
            btTypedConstraint* joint = bench.world->getConstraint(i);
            bench.world->removeConstraint(joint);
            delete joint;
        }
    }
}
