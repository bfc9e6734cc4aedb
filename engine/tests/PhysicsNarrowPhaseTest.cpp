// The engine's own narrow phase for hulls and boxes: the hull's support query, the core distance
// and penetration (against Bullet's GJK and EPA on the same shapes), and contacts that put resting items where their
// points say.
#include "engine/core/GameObject.h"
#include "engine/physics/CoreDistance.h"
#include "engine/physics/HullShape.h"
#include "engine/physics/Physics.h"
#include "TestScene.h"

#include <btBulletDynamicsCommon.h>
#include <BulletCollision/NarrowPhaseCollision/btGjkEpa2.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <string>
#include <vector>

using namespace engine;

namespace {

// A box with its corners cut off: 24 points, with faces of four points (ties for support queries
// along the axes).
std::vector<btVector3> Crate(btVector3 half) {
    std::vector<btVector3> pts;
    for (int i = 0; i < 8; ++i) {
        btVector3 s(i & 1 ? 1 : -1, i & 2 ? 1 : -1, i & 4 ? 1 : -1);
        for (int axis = 0; axis < 3; ++axis) {
            btVector3 p = s * half;
            p[axis] *= 0.7f;
            pts.push_back(p);
        }
    }
    return pts;
}

// 13 points, not a multiple of four.
std::vector<btVector3> Gem(float r) {
    std::vector<btVector3> pts = {{r, 0, 0}, {-r, 0, 0}, {0, r * 0.8f, 0}, {0, -r * 0.8f, 0}, {0, 0, r}};
    for (int i = 0; i < 8; ++i) pts.push_back(btVector3(i & 1 ? 0.5f : -0.5f, i & 2 ? 0.4f : -0.4f, i & 4 ? 0.5f : -0.5f) * r);
    return pts;
}

// How far apart two shapes' cores are along the unit axis n (B's points less A's): no pair of
// points is nearer, so a distance that matches it is the least there is.
btScalar GapAlong(const btConvexShape* a, const btTransform& ta, const btConvexShape* b, const btTransform& tb, const btVector3& n) {
    btVector3 farA = ta(a->localGetSupportVertexWithoutMarginNonVirtual(n * ta.getBasis()));
    btVector3 nearB = tb(b->localGetSupportVertexWithoutMarginNonVirtual(-n * tb.getBasis()));
    return (nearB - farA).dot(n);
}

btTransform RandomPose(std::mt19937& rng, float spread) {
    std::uniform_real_distribution<float> u(-1, 1);
    // One draw a statement: the order of a call's arguments is the compiler's, and every compiler
    // must test the same poses.
    float ax = u(rng), ay = u(rng), az = u(rng);
    btVector3 axis(ax, ay, az);
    if (axis.length2() < 1e-4f) axis = btVector3(0, 1, 0);
    float angle = u(rng);
    float ox = u(rng), oy = u(rng), oz = u(rng);
    return btTransform(btQuaternion(axis.normalized(), angle * 3.14159f), btVector3(ox, oy, oz) * spread);
}

}  // namespace

TEST(HullShapeTest, SupportIsTheStockHullsFirstFarthestPoint) {
    for (const auto& pts : {Crate(btVector3(0.15f, 0.1f, 0.12f)), Gem(0.13f)}) {
        HullShape hull(&pts[0].x(), int(pts.size()), sizeof(btVector3));
        btConvexHullShape stock(&pts[0].x(), int(pts.size()), sizeof(btVector3));
        std::vector<btVector3> dirs = {{1, 0, 0}, {-1, 0, 0}, {0, 1, 0}, {0, -1, 0}, {0, 0, 1}, {0, 0, -1}, {1, 1, 0}, {0, 0, 0}};
        std::mt19937 rng(7);
        std::uniform_real_distribution<float> u(-1, 1);
        for (int i = 0; i < 200; ++i) dirs.push_back(btVector3(u(rng), u(rng), u(rng)));
        for (const btVector3& d : dirs) {
            SCOPED_TRACE("points " + std::to_string(pts.size()) + " dir " + std::to_string(d.x()) + "," + std::to_string(d.y()) + "," +
                    std::to_string(d.z()));
            EXPECT_EQ(hull.localGetSupportingVertexWithoutMargin(d), stock.localGetSupportingVertexWithoutMargin(d));
        }
    }
}

namespace {

// The shapes the distance and penetration tests pair up: two hulls and a box.
struct TestShapes {
    std::vector<btVector3> cratePoints = Crate(btVector3(0.15f, 0.1f, 0.12f));
    std::vector<btVector3> gemPoints = Gem(0.13f);
    HullShape crate{&cratePoints[0].x(), int(cratePoints.size()), sizeof(btVector3)};
    HullShape gem{&gemPoints[0].x(), int(gemPoints.size()), sizeof(btVector3)};
    btBoxShape box{btVector3(0.5f, 0.1f, 0.5f)};
};

}  // namespace

TEST(CoreDistanceTest, FindsTheLeastDistanceColdAndWarmStarted) {
    TestShapes shapes;
    const HullShape& a = shapes.crate;
    struct Case {
        const char* name;
        const btConvexShape* b;
    } cases[] = {{"hull-hull", &a}, {"hull-gem", &shapes.gem}, {"hull-box", &shapes.box}};
    std::mt19937 rng(11);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ConvexCore ca, cb;
        ASSERT_TRUE(ConvexCore::From(&a, ca));
        ASSERT_TRUE(ConvexCore::From(c.b, cb));
        int apart = 0, overlapping = 0;
        for (int k = 0; k < 2000; ++k) {
            btTransform ta = RandomPose(rng, 0.1f), tb = RandomPose(rng, 0.45f);
            btGjkEpaSolver2::sResults ref;
            bool separated = btGjkEpaSolver2::Distance(&a, ta, c.b, tb, btVector3(1, 0, 0), ref);
            CoreSimplex warm;
            CoreDistanceResult r;
            CoreDistance(ca, ta, cb, tb, btVector3(1, 0, 0), 10, warm, r);
            if (!separated) {
                ++overlapping;
                EXPECT_EQ(r.kind, CoreDistanceResult::Overlap) << "pose " << k;
                continue;
            }
            if (ref.distance < 2e-3f) continue;  // within a millimetre or two: either answer is right
            ++apart;
            ASSERT_EQ(r.kind, CoreDistanceResult::Apart) << "pose " << k << ", Bullet: " << ref.distance;
            // Real points this far apart, no farther than Bullet's answer, and the shapes
            // separated along the normal by nearly as much (float GJK stops within a fraction of
            // a millimetre): the least distance there is, give or take that.
            EXPECT_NEAR((r.pointA - r.pointB).length(), r.distance, 1e-5f);
            EXPECT_LE(r.distance, ref.distance + 1e-4f) << "pose " << k;
            EXPECT_NEAR(GapAlong(&a, ta, c.b, tb, -r.normal), r.distance, 1e-3f) << "pose " << k;
            EXPECT_NEAR(r.normal.dot((r.pointA - r.pointB).normalized()), 1, 1e-4f) << "the normal points from B to A";

            // A little later: B moved 4 mm and turned 2 degrees; the warm start gives the same answer.
            btTransform moved(tb.getRotation() * btQuaternion(btVector3(0, 1, 0), 0.035f), tb.getOrigin() + btVector3(0.004f, 0, 0));
            if (!btGjkEpaSolver2::Distance(&a, ta, c.b, moved, btVector3(1, 0, 0), ref) || ref.distance < 2e-3f) continue;
            CoreDistanceResult again;
            CoreDistance(ca, ta, cb, moved, r.axis, 10, warm, again);
            ASSERT_EQ(again.kind, CoreDistanceResult::Apart) << "pose " << k << ", Bullet: " << ref.distance;
            EXPECT_LE(again.distance, ref.distance + 1e-4f) << "pose " << k << " warm";
            EXPECT_NEAR(GapAlong(&a, ta, c.b, moved, -again.normal), again.distance, 1e-3f) << "pose " << k << " warm";

            // Beyond a reach shorter than the distance: a lower bound at most the distance.
            CoreSimplex none;
            CoreDistanceResult beyond;
            CoreDistance(ca, ta, cb, moved, btVector3(1, 0, 0), again.distance * 0.5f, none, beyond);
            ASSERT_NE(beyond.kind, CoreDistanceResult::Overlap);
            EXPECT_LE(beyond.distance, again.distance + 1e-5f);
            EXPECT_GT(beyond.distance, again.distance * 0.5f - 1e-5f);
        }
        EXPECT_GT(apart, 200);
        EXPECT_GT(overlapping, 50);
    }
}

TEST(CorePenetrationTest, FindsTheLeastDepthOfOverlappingCores) {
    TestShapes s;
    struct Case {
        const char* name;
        const btConvexShape* a;
        const btConvexShape* b;
    } cases[] = {
            {"hull-hull", &s.crate, &s.crate}, {"hull-gem", &s.crate, &s.gem}, {"hull-box", &s.crate, &s.box}, {"box-gem", &s.box, &s.gem}};
    std::mt19937 rng(13);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ConvexCore ca, cb;
        ASSERT_TRUE(ConvexCore::From(c.a, ca));
        ASSERT_TRUE(ConvexCore::From(c.b, cb));
        int enclosed = 0, answered = 0, compared = 0, refused = 0;
        for (int k = 0; k < 3000; ++k) {
            btTransform ta = RandomPose(rng, 0.05f), tb = RandomPose(rng, 0.2f);
            CoreSimplex warm;
            CoreDistanceResult r;
            CoreDistance(ca, ta, cb, tb, btVector3(1, 0, 0), 10, warm, r);
            if (r.kind != CoreDistanceResult::Overlap || r.enclosing.n != 4) continue;
            ++enclosed;
            CorePenetrationResult p;
            if (!CorePenetration(ca, ta, cb, tb, r.enclosing, p)) continue;
            ++answered;
            // The shapes overlap along the normal by just the depth, and the points lie that far
            // apart along it.
            EXPECT_NEAR(GapAlong(c.a, ta, c.b, tb, -p.normal), -p.depth, 2e-4f) << "pose " << k;
            EXPECT_NEAR(p.normal.length(), 1, 1e-5f);
            EXPECT_LT(((p.pointB - p.pointA) - p.normal * p.depth).length(), 2e-4f) << "pose " << k;
            // No direction separates them with less: as deep as Bullet's EPA finds them, where
            // Bullet's answer holds (along its own normal the shapes overlap by its depth; now
            // and then, in a deep overlap, they overlap by much more, and its depth is no bound).
            btGjkEpaSolver2::sResults ref;
            if (!btGjkEpaSolver2::Penetration(c.a, ta, c.b, tb, btVector3(1, 0, 0), ref, false)) {
                ++refused;  // Bullet's EPA gives up now and then (a shallow overlap its GJK still sees)
                continue;
            }
            const btVector3 refGap = ref.witnesses[1] - ref.witnesses[0];
            if (btFabs(GapAlong(c.a, ta, c.b, tb, -refGap.normalized()) + refGap.length()) > 2e-4f) continue;
            ++compared;
            EXPECT_NEAR(p.depth, refGap.length(), 2e-4f) << "pose " << k;
        }
        EXPECT_GT(enclosed, 300);
        EXPECT_GE(answered, enclosed * 99 / 100) << "only slivers and lost precision are left to Bullet";
        EXPECT_LE(refused, answered / 100) << "Bullet's EPA, the reference, answers nearly always";
        EXPECT_GE(compared, answered * 95 / 100);
    }
}

namespace {

struct RestingTest : enginetest::SceneFixture {
    void SetUp() override {
        SceneFixture::SetUp();
        Physics::Install(eng);
    }
    Rigidbody* Crate(const std::string& name, Vec3 pos, Vec3 half) {
        GameObject* go = scene->CreateGameObject(name);
        go->transform.localPosition = pos;
        std::vector<Vec3> pts;
        for (const btVector3& p : ::Crate(btVector3(half.x, half.y, half.z))) pts.push_back(Vec3(p.x(), p.y(), p.z()));
        go->AddComponent<MeshCollider>()->SetConvexPoints(pts);
        return go->AddComponent<Rigidbody>();
    }
    /// A floor whose top is y = 0.
    void Floor() {
        GameObject* floor = scene->CreateGameObject("floor");
        floor->transform.localPosition = Vec3(0, -0.1f, 0);
        floor->AddComponent<BoxCollider>()->size = Vec3(2, 0.2f, 2);
    }
};

}  // namespace

TEST_F(RestingTest, ItemsRestWhereTheirPointsTouch) {
    // A crate on the floor and a second crate on the first, both turned about the vertical so no
    // edges line up.
    Floor();
    const Vec3 half(0.15f, 0.1f, 0.12f);
    Rigidbody* low = Crate("low", Vec3(0, 0.12f, 0), half);
    Rigidbody* high = Crate("high", Vec3(0.02f, 0.36f, 0.01f), half);
    high->transform().localRotation = QuatFromEuler(Vec3(0, 30, 0));
    eng.StepSeconds(4, 0.02);
    EXPECT_NEAR(low->transform().position().y, half.y, 0.004f);
    EXPECT_NEAR(high->transform().position().y, 3 * half.y, 0.008f);
    EXPECT_TRUE(low->IsSleeping());
    EXPECT_TRUE(high->IsSleeping());
}

TEST_F(RestingTest, AnItemTurnedByHandIsMeasuredInItsNewPose) {
    Floor();
    const Vec3 half(0.15f, 0.1f, 0.12f);
    Rigidbody* crate = Crate("crate", Vec3(0, 0.1f, 0), half);
    eng.StepSeconds(1, 0.02);
    ASSERT_NEAR(crate->transform().position().y, half.y, 0.004f);
    // Stood on its end where it lies: it now reaches 5 cm into the floor, and the next step's
    // contacts must say so (not the ones it had lying flat, which a pair that has not moved
    // keeps).
    crate->transform().localRotation = QuatFromEuler(Vec3(0, 0, 90));
    eng.StepSeconds(0.02, 0.02);
    btDispatcher* d = scene->System<PhysicsWorld>().bulletWorld().getDispatcher();
    float deepest = 0;
    for (int i = 0; i < d->getNumManifolds(); ++i)
        for (int j = 0; j < d->getManifoldByIndexInternal(i)->getNumContacts(); ++j)
            deepest = std::min(deepest, float(d->getManifoldByIndexInternal(i)->getContactPoint(j).getDistance()));
    EXPECT_NEAR(deepest, -(half.x - half.y), 0.005f);
}
