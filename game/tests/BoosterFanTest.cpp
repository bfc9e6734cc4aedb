#include "GameFixture.h"

#include "Core/Data/BoosterData.h"
#include "Core/Data/BoosterFan.h"

#include "engine/core/Scene.h"
#include "engine/physics/Physics.h"

#include <glm/glm.hpp>

#include <cmath>
#include <cstdio>
#include <vector>

using namespace trayful;
using engine::Vec3;
using trayfultest::GameFixture;

namespace {

struct FanTest : GameFixture {
    GameplayController* gc = nullptr;
    engine::Scene* scene = nullptr;
    void SetUp() override {
        SetUpGame();
        gc = PlayPlan({Defined("Apple", 3, false)});
        ASSERT_NE(gc, nullptr);
        scene = eng->scenes().active();
    }
    // Far from the box, so the level's own items stay out of every blast.
    static constexpr Vec3 kFar{100, 0, 0};
    engine::GameObject* Point(Vec3 at) {
        engine::GameObject* g = scene->CreateGameObject("Explosion point");
        g->transform.localPosition = at;
        return g;
    }
    engine::Rigidbody* Body(Vec3 at, bool kinematic = false) {
        engine::GameObject* g = scene->CreateGameObject("Body");
        g->transform.localPosition = at;
        g->AddComponent<engine::SphereCollider>()->radius = 0.25f;
        auto* rb = g->AddComponent<engine::Rigidbody>();
        rb->useGravity = false;
        rb->angularDrag = 0;
        rb->isKinematic = kinematic;
        return rb;
    }
};

}  // namespace

TEST_F(FanTest, PushesEveryBodyWithinTheRadiusOfEachPointWithTheDefaultSettings) {
    struct Case {
        const char* name;
        int point;      // which explosion point it stands near
        Vec3 offset;    // from that point
        bool kinematic;
        bool pushed;
    };
    const Case cases[] = {
        {"near the first point", 0, {1, 0, 0}, false, true},
        {"inside, behind and below", 0, {0, -1, -3.5f}, false, true},
        {"near the second point", 1, {0, 0, 2}, false, true},
        {"beyond the radius", 0, {-7, 0, 0}, false, false},
        {"touching the sphere, centre outside", 1, {5.2f, 0, 0}, false, false},
        {"kinematic, like a tray item", 0, {0, 2, 0}, true, false},
    };
    const Vec3 points[] = {kFar, kFar + Vec3(0, 0, 30)};
    gc->explosionTransform = {Point(points[0]), Point(points[1])};
    std::vector<engine::Rigidbody*> bodies;
    for (const Case& c : cases) bodies.push_back(Body(points[c.point] + c.offset, c.kinematic));
    eng->Step(0.02);  // the bodies join the world
    BoosterFan fan;  // a new asset: power 10, radius 5, upward modifier 3
    fan.Play();
    for (engine::Rigidbody* rb : bodies) { EXPECT_EQ(rb->velocity(), Vec3(0)) << "a plain force acts over the next step, not at once"; }
    eng->Step(0.02);  // one physics step
    for (size_t i = 0; i < bodies.size(); ++i) {
        const Case& c = cases[i];
        Vec3 v = bodies[i]->velocity();
        if (!c.pushed) {
            EXPECT_NEAR(glm::length(v), 0, 1e-6f) << c.name;
            continue;
        }
        // F (1 - d / r) over one 0.02 s step on 1 kg, away from a centre 3 units below the point.
        float d = glm::length(c.offset);
        Vec3 dir = glm::normalize(c.offset + Vec3(0, BoosterFan::kUpwardsModifier, 0));
        Vec3 expected = dir * (10.f * (1 - d / 5.f) * 0.02f);
        EXPECT_NEAR(v.x, expected.x, 1e-3f) << c.name;
        EXPECT_NEAR(v.y, expected.y, 1e-3f) << c.name;
        EXPECT_NEAR(v.z, expected.z, 1e-3f) << c.name;
    }
    auto lines = TraceOf("booster");
    ASSERT_FALSE(lines.empty());
    EXPECT_EQ(lines.back()["booster"], "Fan");
    EXPECT_EQ(lines.back()["points"], 2);
}

TEST_F(FanTest, SkipsCollidersWithoutABodyOfTheirOwn) {
    gc->explosionTransform = {Point(kFar)};
    // A child collider inside the blast whose parent's body stands outside it: the collider is not
    // part of that body, so the body must stay put.
    engine::Rigidbody* parent = Body(kFar + Vec3(8, 0, 0));
    engine::GameObject* child = parent->gameObject().CreateChild("Child collider");
    child->transform.SetPosition(kFar + Vec3(1, 0, 0));
    child->AddComponent<engine::SphereCollider>()->radius = 0.25f;
    engine::GameObject* wall = scene->CreateGameObject("Static wall");
    wall->transform.localPosition = kFar + Vec3(0, 1, 0);
    wall->AddComponent<engine::BoxCollider>();
    eng->Step(0.02);
    ASSERT_EQ(engine::Physics::OverlapSphere(kFar, 5).size(), 2u) << "the child collider and the wall are found";
    BoosterFan fan;
    fan.Play();
    eng->Step(0.02);
    EXPECT_EQ(parent->velocity(), Vec3(0));
    EXPECT_EQ(TraceOf("booster").back()["pushes"], 0);
}

TEST_F(FanTest, WithoutExplosionPointsNothingMoves) {
    gc->explosionTransform.clear();
    engine::Rigidbody* rb = Body(kFar);
    eng->Step(0.02);
    BoosterFan fan;
    fan.explosionRadius = 1000;  // would reach the body from anywhere
    fan.Play();
    eng->Step(0.02);
    EXPECT_EQ(rb->velocity(), Vec3(0));
}

namespace {

struct FanHeapTest : GameFixture {};

/// Where every item of the level stands now.
std::vector<Vec3> Positions(const GameplayController& gc) {
    std::vector<Vec3> out;
    for (auto& ref : gc._levelObjects) out.push_back(ref ? ref->transform().position() : Vec3(0));
    return out;
}

}  // namespace

TEST_F(FanHeapTest, TheShippedFanScattersASettledHeapOfThirtySixAndKeepsItInTheBox) {
    SetUpGame();  // seeded: the same heap every run
    GameplayController* gc = PlayPlan({Defined("Apple", 12, false), Defined("Pear", 12, false), Defined("Star", 12, false)});
    ASSERT_NE(gc, nullptr);
    ASSERT_EQ(gc->_levelObjects.size(), 36u);
    eng->StepSeconds(6);  // the drop settles
    const std::vector<Vec3> before = Positions(*gc);
    auto* fan = game->resources().LoadPath<trayful::BoosterData>("Data/Boosters/Fan");
    ASSERT_NE(fan, nullptr);
    fan->Play();
    eng->StepSeconds(4);  // blown about, and settled again
    const std::vector<Vec3> after = Positions(*gc);
    // The box is fitted to the view's width: its walls stand where the fit put them.
    const float left = eng->Find("Left")->transform.position().x, right = eng->Find("Right")->transform.position().x;
    const float front = eng->Find("Front")->transform.position().z, back = eng->Find("Back")->transform.position().z;
    float total = 0, size = 0;
    for (size_t i = 0; i < before.size(); ++i) {
        total += glm::length(after[i] - before[i]);
        size += gc->_levelObjects[i]->restScale().x;
        // Inside the box: over its floor, within its walls.
        EXPECT_GT(after[i].x, left) << "item " << i;
        EXPECT_LT(after[i].x, right) << "item " << i;
        EXPECT_GT(after[i].z, front) << "item " << i;
        EXPECT_LT(after[i].z, back) << "item " << i;
        EXPECT_GE(after[i].y, -0.05f) << "item " << i;
    }
    const float meanMove = total / static_cast<float>(before.size());
    const float meanSize = size / static_cast<float>(before.size());
    std::printf("fan: mean displacement %.3f, mean item size %.3f\n", meanMove, meanSize);
    EXPECT_GE(meanMove, 0.5f * meanSize) << "the heap must visibly scatter";
}
