/*
 * Simulates rigid bodies and colliders in a scene and compares their poses, velocities, sleep
 * states, bounds and query results with worked values or a bare Bullet world. Tests set up
 * transforms and components, step the engine, mostly by 0.02 s, and read the simulated pose back
 * from the transform. The fixture's builders supply static boxes and convex bodies of one fixed
 * size, and many expected numbers below follow from that size. Changes to a body's setup are made
 * before the step that should use them.
 */
#include "engine/physics/Physics.h"
#include "engine/core/GameObject.h"
#include "TestScene.h"

#include <btBulletDynamicsCommon.h>
#include <gtest/gtest.h>

#include <cmath>
#include <string>

using namespace engine;

namespace {

// The points of a small convex item: a box with its corners cut off (a rounded crate).
std::vector<Vec3> ItemPoints(Vec3 half) {
    // Each of the eight corners gives three points, so the hull has 24.
    std::vector<Vec3> pts;
    const float cut = 0.3f;
    for (int i = 0; i < 8; ++i) {
        // The three low bits of i pick the signs: i = 5, binary 101, gives (1, -1, 1).
        Vec3 s(i & 1 ? 1 : -1, i & 2 ? 1 : -1, i & 4 ? 1 : -1);
        for (int axis = 0; axis < 3; ++axis) {
            Vec3 p = s * half;
            // One axis is pulled in by 30 percent while the other two stay at full size. Each face
            // is still reached by some points, so the outer extents remain exactly half.
            p[axis] *= 1 - cut;
            pts.push_back(p);
        }
    }
    return pts;
}

struct PhysicsBodyTest : enginetest::SceneFixture {
    void SetUp() override {
        SceneFixture::SetUp();
        Physics::Install(eng);
    }
    // Without a Rigidbody the box stays where it is put. The size goes to the collider, so the
    // object's scale keeps its default.
    GameObject* StaticBox(const std::string& name, Vec3 pos, Vec3 size) {
        GameObject* go = scene->CreateGameObject(name);
        go->transform.localPosition = pos;
        go->AddComponent<BoxCollider>()->size = size;
        return go;
    }
    // The hull measures 0.3 x 0.2 x 0.24 m, so a body lying flat on a floor at y = 0 has its
    // centre at 0.1. Callers adjust mass, drag or the kinematic flag on the returned component
    // before they step.
    Rigidbody* Body(const std::string& name, Vec3 pos, bool gravity = true) {
        GameObject* go = scene->CreateGameObject(name);
        go->transform.localPosition = pos;
        go->AddComponent<MeshCollider>()->SetConvexPoints(ItemPoints(Vec3(0.15f, 0.1f, 0.12f)));
        auto* rb = go->AddComponent<Rigidbody>();
        rb->useGravity = gravity;
        return rb;
    }
    // An open-topped box: floor at y = 0 and four walls, inner size w x w x h.
    void Container(float w, float h) {
        // Wall centres sit half a thickness outside w / 2, which puts the inner faces exactly
        // there: for w = 1.6 the centre is at 0.9 and the face at 0.8.
        const float t = 0.2f;
        StaticBox("floor", {0, -t / 2, 0}, {w + 2 * t, t, w + 2 * t});
        StaticBox("wall+x", {w / 2 + t / 2, h / 2, 0}, {t, h, w + 2 * t});
        StaticBox("wall-x", {-w / 2 - t / 2, h / 2, 0}, {t, h, w + 2 * t});
        // These two walls are just w wide, because the longer x walls already cover the corners.
        StaticBox("wall+z", {0, h / 2, w / 2 + t / 2}, {w, h, t});
        StaticBox("wall-z", {0, h / 2, -w / 2 - t / 2}, {w, h, t});
    }
};

// Compares by distance, so tol bounds the error over the three axes together, and prints both
// points on failure.
void ExpectNear(const Vec3& a, const Vec3& b, float tol, const std::string& what) {
    EXPECT_NEAR(glm::length(a - b), 0, tol) << what << ": (" << a.x << "," << a.y << "," << a.z << ") vs (" << b.x << "," << b.y
                                            << "," << b.z << ")";
}

}  // namespace

TEST_F(PhysicsBodyTest, DynamicBodyFallsAndDrivesItsTransform) {
    Rigidbody* rb = Body("faller", {0, 10, 0});
    eng.StepSeconds(1.0, 0.02);
    float y = rb->transform().position().y;
    // Free fall for 1 s from 10 m: about 10 - 9.81 / 2 (the integrator lands within a few cm).
    EXPECT_NEAR(y, 10 - 9.81f / 2, 0.15f);
    // Fifty steps add 0.02 x 9.81 each, 9.81 in total, so speed gets a tighter tolerance than
    // height. The height ends about 0.1 m below the formula, since each step moves with the speed
    // it has just gained.
    EXPECT_NEAR(rb->velocity().y, -9.81f, 0.05f);
    ExpectNear(rb->worldCenterOfMass(), rb->transform().position(), 1e-5f, "body and object agree");
}

TEST_F(PhysicsBodyTest, ExplosionPushesDynamicBodiesInsideTheRadiusOnly) {
    struct Case {
        const char* name;
        Vec3 position;
        bool kinematic;
        bool pushed;
    };
    // The order matters: the checks after the loop pick bodies 0, 2 and 4 by index. "at the rim"
    // lies exactly at the radius, where the falloff 1 - d / r reaches zero.
    const Case cases[] = {
        {"near", {1, 0, 0}, false, true},
        {"mid", {0, 0, -2.5f}, false, true},
        {"outside", {4.5f, 0, 0}, false, false},
        {"at the rim", {0, 4, 0}, false, false},
        {"kinematic", {-1, 0, 0}, true, false},
    };
    const Vec3 centre(0, 0, 0);
    const float force = 10, radius = 4, upwards = 1;
    std::vector<Rigidbody*> bodies;
    for (const Case& c : cases) {
        // Gravity is off, so the explosion is the sole source of speed.
        Rigidbody* rb = Body(c.name, c.position, false);
        rb->isKinematic = c.kinematic;
        rb->mass = 2;
        bodies.push_back(rb);
    }
    // An impulse changes the velocity at once, so the loop below reads it without a step.
    for (Rigidbody* rb : bodies) rb->AddExplosionForce(force, centre, radius, upwards, ForceMode::Impulse);
    for (size_t i = 0; i < bodies.size(); ++i) {
        const Case& c = cases[i];
        Vec3 v = bodies[i]->velocity();
        if (!c.pushed) {
            EXPECT_EQ(v, Vec3(0)) << c.name;
            continue;
        }
        // Impulse: v = F (1 - d / r) / m along (body - (centre - up * upwards)).
        float d = glm::length(c.position - centre);
        // The falloff uses the true centre, the direction a centre lowered by upwards. For "near",
        // d = 1 gives a speed of 10 x 0.75 / 2 = 3.75 along (0.707, 0.707, 0), about 2.65 on x and
        // y.
        Vec3 dir = glm::normalize(c.position - (centre - Vec3(0, upwards, 0)));
        ExpectNear(v, dir * (force * (1 - d / radius) / 2.f), 1e-4f, c.name);
        EXPECT_GT(v.y, 0) << c.name << ": the upwards modifier lifts";
    }
    Vec3 before = bodies[4]->transform().position();
    eng.StepSeconds(0.5, 0.02);
    EXPECT_EQ(bodies[4]->transform().position(), before) << "a kinematic body is not moved";
    EXPECT_GT(bodies[0]->transform().position().x, 1.2f) << "the pushed body moved away";
    EXPECT_EQ(bodies[2]->transform().position(), cases[2].position);
}

TEST_F(PhysicsBodyTest, ExplosionForceModesScaleAsDocumented) {
    struct Case {
        ForceMode mode;
        float expectedSpeed;  // after one 0.02 s step, mass 4, falloff 0.5, force 8
    };
    // Distance 2 in radius 4 gives the falloff of 0.5, and the speeds come to 0.02, 0.08, 1 and 4.
    // Force and Acceleration act over the step's 0.02 s; Force and Impulse are divided by the
    // mass.
    const Case cases[] = {
        {ForceMode::Force, 8 * 0.5f / 4 * 0.02f},
        {ForceMode::Acceleration, 8 * 0.5f * 0.02f},
        {ForceMode::Impulse, 8 * 0.5f / 4},
        {ForceMode::VelocityChange, 8 * 0.5f},
    };
    for (const Case& c : cases) {
        Rigidbody* rb = Body("b", {2, 0, 0}, false);
        rb->mass = 4;
        rb->angularDrag = 0;
        rb->AddExplosionForce(8, Vec3(0), 4, 0, c.mode);
        eng.Step(0.02);
        EXPECT_NEAR(rb->velocity().x, c.expectedSpeed, 1e-4f) << int(c.mode);
        EXPECT_NEAR(rb->velocity().y, 0, 1e-6f);
        // The body is removed, and a step run to carry that out, because the next case puts its
        // own body in the same place.
        Destroy(&rb->gameObject());
        eng.Step(0.02);
    }
}

TEST_F(PhysicsBodyTest, KinematicBodyFollowsItsTweenedTransformAndPushesOthers) {
    StaticBox("floor", {0, -0.5f, 0}, {20, 1, 20});
    Rigidbody* pusher = Body("pusher", {-3, 0.2f, 0}, false);
    // The scaled hull is 0.8 m high and centred at y = 0.2, so it reaches 0.2 m into the floor.
    // That is no obstacle, since static geometry does not push a kinematic body.
    pusher->gameObject().transform.localScale = Vec3(4, 4, 4);
    pusher->isKinematic = true;
    Rigidbody* ball = scene->CreateGameObject("ball")->AddComponent<Rigidbody>();
    ball->gameObject().transform.localPosition = Vec3(0, 0.25f, 0);
    // The collider is added after the Rigidbody, the reverse of Body(), and the ball must still
    // rest on the floor and be pushed.
    ball->gameObject().AddComponent<SphereCollider>()->radius = 0.25f;

    eng.StepSeconds(0.5, 0.02);  // the ball settles on the floor
    eng.tweens().Move(pusher->gameObject(), Vec3(3, 0.2f, 0), 1.0f);
    // The tween lasts 50 frames; the last ten check that the body stays at its target.
    for (int frame = 0; frame < 60; ++frame) {
        eng.Step(0.02);
        Vec3 now = pusher->transform().position();
        // Queries see the body where the tween put it this frame.
        RaycastHit hit;
        // The ray comes from above and meets the pusher's top before the floor, so a physics pose
        // lagging behind the transform would fail here or in the centre check below.
        ASSERT_TRUE(Physics::Raycast(now + Vec3(0, 5, 0), Vec3(0, -1, 0), 10, Physics::AllLayers, hit)) << frame;
        EXPECT_EQ(hit.rigidbody, pusher) << frame;
        ExpectNear(pusher->worldCenterOfMass(), now, 1e-5f, "frame " + std::to_string(frame));
    }
    ExpectNear(pusher->worldCenterOfMass(), Vec3(3, 0.2f, 0), 1e-5f, "the tween's end");
    EXPECT_GT(ball->transform().position().x, 1.5f) << "the kinematic body shoved the ball along";
}

TEST_F(PhysicsBodyTest, FiftyConvexItemsDroppedIntoABoxComeToRestInsideAndSleep) {
    const float w = 1.6f, h = 1.2f;
    Container(w, h);
    std::vector<Rigidbody*> items;
    for (int i = 0; i < 50; ++i) {
        // Nine items fill a 3 x 3 layer: i = 13 is layer 1, slot 4, placed at (0, 0.75, 0). The
        // upper layers start above the box's rim and fall in.
        int layer = i / 9, slot = i % 9;
        Vec3 pos((slot % 3 - 1) * 0.45f, 0.4f + layer * 0.35f, (slot / 3 - 1) * 0.45f);
        Rigidbody* rb = Body("item" + std::to_string(i), pos);
        // Fixed multipliers give the items varied rotations that are the same on each run.
        rb->transform().localRotation = QuatFromEuler(Vec3(float(i * 37 % 360), float(i * 73 % 360), float(i * 11 % 360)));
        items.push_back(rb);
    }
    // Stays negative until a frame finds the whole set asleep, which also ends the loop.
    double asleepAt = -1;
    for (int frame = 0; frame < 500 && asleepAt < 0; ++frame) {  // 10 s at 50 frames a second
        eng.Step(0.02);
        bool all = std::all_of(items.begin(), items.end(), [](Rigidbody* rb) { return rb->IsSleeping(); });
        if (all) asleepAt = eng.time().time;
    }
    ASSERT_GT(asleepAt, 0) << "not every item fell asleep within 10 s; awake: "
                           << scene->System<PhysicsWorld>().awakeBodyCount();
    for (Rigidbody* rb : items) {
        Vec3 p = rb->transform().position();
        SCOPED_TRACE(rb->gameObject().name);
        EXPECT_LT(std::fabs(p.x), w / 2);
        EXPECT_LT(std::fabs(p.z), w / 2);
        EXPECT_GT(p.y, 0);
        EXPECT_LT(p.y, h);
        // Exact zero is expected, because a sleeping body has no leftover drift.
        EXPECT_EQ(rb->velocity(), Vec3(0));
    }
    // Asleep means still: more steps move nothing.
    Vec3 before = items[0]->transform().position();
    eng.StepSeconds(1, 0.02);
    EXPECT_EQ(items[0]->transform().position(), before);
}

TEST_F(PhysicsBodyTest, DisabledColliderStillReportsItsBounds) {
    struct Case {
        const char* kind;
        Vec3 position, euler, scale;
        Vec3 center, extents;  // expected world bounds
    };
    // Turning the 2 x 1 x 1 box by 90 degrees about y swaps its x and z extents. At 45 degrees
    // about z a unit box reaches 0.5 x 1.4142 = 0.7071. The sphere takes its largest scale, 3, on
    // each axis and ignores rotation. The mesh doubles its half height of 0.1 to 0.2.
    const Case cases[] = {
        {"box", {1, 2, 3}, {0, 0, 0}, {2, 1, 1}, {1, 2, 3}, {1, 0.5f, 0.5f}},
        {"box", {0, 0, 0}, {0, 90, 0}, {2, 1, 1}, {0, 0, 0}, {0.5f, 0.5f, 1}},
        {"box", {0, 0, 0}, {0, 0, 45}, {1, 1, 1}, {0, 0, 0}, {0.7071f, 0.7071f, 0.5f}},
        {"sphere", {0, 5, 0}, {10, 20, 30}, {1, 3, 2}, {0, 5, 0}, {1.5f, 1.5f, 1.5f}},
        {"mesh", {-1, 0, 0}, {0, 0, 0}, {1, 2, 1}, {-1, 0, 0}, {0.15f, 0.2f, 0.12f}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.kind) + " at " + std::to_string(c.position.x));
        GameObject* go = scene->CreateGameObject(c.kind);
        go->transform.localPosition = c.position;
        go->transform.localRotation = QuatFromEuler(c.euler);
        go->transform.localScale = c.scale;
        Collider* col;
        if (std::string(c.kind) == "box") col = go->AddComponent<BoxCollider>();
        else if (std::string(c.kind) == "sphere") col = go->AddComponent<SphereCollider>();
        else {
            auto* m = go->AddComponent<MeshCollider>();
            m->SetConvexPoints(ItemPoints(Vec3(0.15f, 0.1f, 0.12f)));
            col = m;
        }
        // Read before any step, so the bounds have to come from the transform as it was just set.
        Bounds live = col->bounds();
        ExpectNear(live.center, c.center, 1e-4f, "centre");
        ExpectNear(live.extents, c.extents, 1e-4f, "extents");
        col->SetEnabled(false);
        Bounds off = col->bounds();
        ExpectNear(off.center, live.center, 1e-6f, "centre when disabled");
        ExpectNear(off.extents, live.extents, 1e-6f, "extents when disabled");
        ExpectNear(off.min(), c.center - c.extents, 1e-4f, "min");
        ExpectNear(off.size(), c.extents * 2.f, 1e-4f, "size");
        // Moved with neither a step nor a re-enable, so bounds remembered from the moment of
        // disabling would fail the next check.
        go->transform.localPosition += Vec3(0, 10, 0);
        ExpectNear(col->bounds().center, c.center + Vec3(0, 10, 0), 1e-4f, "follows its object while disabled");
        // The small sphere sits at the collider's centre, where an enabled collider would be
        // found.
        EXPECT_TRUE(Physics::OverlapSphere(col->bounds().center, 0.05f).empty()) << "and is in no query";
        Destroy(go);
        eng.Step();
    }
}

TEST_F(PhysicsBodyTest, SwitchingOffTheSupportLetsSleepingItemsFall) {
    GameObject* floor = StaticBox("floor", {0, -0.5f, 0}, {4, 1, 4});
    Rigidbody* rb = Body("item", {0, 0.3f, 0});
    eng.StepSeconds(5, 0.02);
    ASSERT_TRUE(rb->IsSleeping());
    float restY = rb->transform().position().y;
    // A sleeping body is not simulated, so removing its support has to wake it, or it would hang
    // in the air.
    floor->GetComponent<Collider>()->SetEnabled(false);
    eng.StepSeconds(0.5, 0.02);
    EXPECT_FALSE(rb->IsSleeping());
    // Half a second of free fall is about 1.2 m, which leaves a wide margin over the 0.5 asked
    // for.
    EXPECT_LT(rb->transform().position().y, restY - 0.5f);
    ExpectNear(floor->GetComponent<Collider>()->bounds().center, Vec3(0, -0.5f, 0), 1e-5f, "the spawn area still knows where it is");
}

TEST_F(PhysicsBodyTest, ItemsWakeWithWhatTheyTouchNotWithWhatLiesNear) {
    StaticBox("floor", {0, -0.5f, 0}, {6, 1, 6});
    Rigidbody* bottom = Body("bottom", {0, 0.1f, 0});
    // Starts 1 cm above the bottom item, whose top face is at 0.2, and settles onto it.
    Rigidbody* top = Body("top", {0, 0.31f, 0});
    Rigidbody* near = Body("near", {0.35f, 0.1f, 0});  // 5 cm to the side of the bottom one
    eng.StepSeconds(4, 0.02);
    for (Rigidbody* rb : {bottom, top, near}) ASSERT_TRUE(rb->IsSleeping()) << rb->gameObject().name;
    // The hulls are 0.3 m wide, so centres more than 0.32 apart leave a gap of at least 2 cm and
    // no contact.
    ASSERT_GT(near->transform().position().x - bottom->transform().position().x, 0.32f) << "still apart";
    bottom->WakeUp();
    // A single step must be enough for the wake-up to pass through the contact.
    eng.Step(0.02);
    EXPECT_FALSE(top->IsSleeping()) << "resting on the woken item";
    EXPECT_TRUE(near->IsSleeping()) << "only near it";
    // Shoved into the near one, it wakes that one too.
    bottom->SetVelocity(Vec3(2, 0, 0));
    eng.StepSeconds(0.2, 0.02);
    EXPECT_FALSE(near->IsSleeping());
    // It started at x = 0.35, so this shows it was really pushed and not just woken.
    EXPECT_GT(near->transform().position().x, 0.36f);
}

TEST_F(PhysicsBodyTest, KinematicSwitchAtRunTime) {
    Rigidbody* rb = Body("item", {0, 10, 0});
    eng.StepSeconds(0.5, 0.02);
    rb->isKinematic = true;
    // The flag takes effect with a step, so the height to hold is read after this one.
    eng.Step(0.02);
    float heldY = rb->transform().position().y;
    eng.StepSeconds(0.5, 0.02);
    EXPECT_EQ(rb->transform().position().y, heldY) << "kinematic: gravity no longer moves it";
    EXPECT_FALSE(rb->IsSleeping());
    rb->isKinematic = false;
    eng.StepSeconds(0.5, 0.02);
    EXPECT_LT(rb->transform().position().y, heldY - 0.5f) << "dynamic again, from rest";
}

TEST_F(PhysicsBodyTest, MovingADynamicBodysTransformTeleportsIt) {
    Rigidbody* rb = Body("item", {0, 0, 0}, false);
    rb->SetVelocity(Vec3(1, 0, 0));
    eng.StepSeconds(0.2, 0.02);
    rb->transform().localPosition = Vec3(0, 50, 0);
    // The write put x back to 0, and one step at 1 m/s adds 0.02. A body that lost its velocity
    // would stay at 0.
    eng.Step(0.02);
    EXPECT_NEAR(rb->transform().position().y, 50, 1e-4f);
    EXPECT_NEAR(rb->transform().position().x, 0.02f, 1e-4f) << "keeps its velocity";
}

TEST_F(PhysicsBodyTest, ClonedBodiesAreSimulatedOnTheirOwn) {
    Rigidbody* original = Body("item", {0, 5, 0});
    // The quaternion takes w first, so this is the identity rotation.
    GameObject* clone = Instantiate(original->gameObject(), nullptr, Vec3(3, 5, 0), Quat(1, 0, 0, 0));
    ASSERT_NE(clone->GetComponent<Rigidbody>(), nullptr);
    eng.StepSeconds(0.5, 0.02);
    EXPECT_LT(clone->transform.position().y, 4.f);
    EXPECT_NEAR(clone->transform.position().x, 3, 1e-4f);
    // One entry for each body: the clone is registered by itself and does not share the
    // original's.
    EXPECT_EQ(scene->System<PhysicsWorld>().entryCount(), 2u);
    RaycastHit hit;
    ASSERT_TRUE(Physics::Raycast(Vec3(3, 10, 0), Vec3(0, -1, 0), 100, Physics::AllLayers, hit));
    EXPECT_EQ(hit.gameObject, clone);
}

TEST_F(PhysicsBodyTest, WorldMatchesABareBulletStepForStep) {
    // The engine adds no forces of its own: a body in the engine and one in plain Bullet agree.
    Rigidbody* rb = Body("item", {0, 3, 0});
    // Spin about the vertical axis must not alter the fall. The bodies touch nothing, so it does
    // not matter that one is a hull and the other a sphere.
    rb->SetAngularVelocity(Vec3(0, 2, 0));
    btDefaultCollisionConfiguration config;
    btCollisionDispatcher dispatcher(&config);
    btDbvtBroadphase broadphase;
    btSequentialImpulseConstraintSolver solver;
    btDiscreteDynamicsWorld world(&dispatcher, &broadphase, &solver, &config);
    world.setGravity(btVector3(0, -9.81f, 0));
    btSphereShape shape(0.1f);
    btRigidBody body(btRigidBody::btRigidBodyConstructionInfo(1, nullptr, &shape));
    body.setWorldTransform(btTransform(btQuaternion::getIdentity(), btVector3(0, 3, 0)));
    world.addRigidBody(&body);
    for (int i = 0; i < 25; ++i) {
        eng.Step(0.02);
        // Zero substeps makes Bullet advance by exactly the time given, with no accumulated
        // remainder or interpolation, so both worlds take the same 25 steps.
        world.stepSimulation(0.02f, 0, 0.02f);
    }
    EXPECT_NEAR(rb->transform().position().y, body.getWorldTransform().getOrigin().y(), 1e-5f);
    // The world does not own the body, which is destroyed first as the later local, so it has to
    // be taken out beforehand.
    world.removeRigidBody(&body);
}

TEST_F(PhysicsBodyTest, ItemsOfOneKindShareTheirHull) {
    Container(2, 1);
    Rigidbody* a = Body("a", {-0.5f, 0.3f, 0});
    Rigidbody* b = Body("b", {0.5f, 0.3f, 0});
    Rigidbody* big = Body("big", {0, 0.5f, 0.5f});
    big->transform().localScale = Vec3(2);
    PhysicsWorld& world = scene->System<PhysicsWorld>();
    // Brings shapes up to date without simulating, so the pointers can be compared while the
    // bodies are where they were put.
    world.SyncTransforms();
    auto hull = [](Rigidbody* rb) { return rb->gameObject().GetComponent<MeshCollider>()->shape(); };
    ASSERT_NE(hull(a), nullptr);
    EXPECT_EQ(hull(a), hull(b));
    // The points are the same but the scale is 2, so a hull is shared only between items of equal
    // scale.
    EXPECT_NE(hull(a), hull(big));

    // The hull stays with the item still using it, and the next item of the kind gets it.
    btCollisionShape* shared = hull(a);
    Destroy(&a->gameObject());
    eng.StepSeconds(2.0, 0.02);
    EXPECT_NEAR(b->transform().position().y, 0.1f, 0.01f) << "b rests on the floor";
    Rigidbody* c = Body("c", {0.5f, 0.3f, -0.5f});
    world.SyncTransforms();
    EXPECT_EQ(hull(c), shared);

    // Once no item holds it, a new one builds its own hull that collides as well.
    Destroy(&b->gameObject());
    Destroy(&c->gameObject());
    // The queued destroys are carried out here, which leaves the small hull without a user.
    eng.StepSeconds(0.1, 0.02);
    Rigidbody* d = Body("d", {-0.5f, 0.3f, 0.5f});
    eng.StepSeconds(2.0, 0.02);
    // Not compared with the old pointer, since a new hull may be given the same address; landing
    // on the floor is the proof that it works.
    ASSERT_NE(hull(d), nullptr);
    EXPECT_NEAR(d->transform().position().y, 0.1f, 0.01f) << "d rests on the floor";
}
