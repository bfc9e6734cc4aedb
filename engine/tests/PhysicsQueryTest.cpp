/*
 * Checks that ray casts and sphere overlaps report the right colliders, distances and normals.
 * Each test places objects in the fixture's scene and then calls the static query functions, which
 * take no scene argument. Most queries run straight after the setup with no engine step between,
 * so they also require that transform, enable and activation changes are visible at once. A step
 * comes first only where an object is destroyed or another scene has been loaded. Expected values
 * follow from the placed shapes, such as a unit box centred at z = 5 having its near face at 4.5.
 */
#include "engine/physics/Physics.h"
#include "engine/core/GameObject.h"
#include "TestScene.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>

using namespace engine;

namespace {

struct PhysicsQueryTest : enginetest::SceneFixture {
    // With the default size the box reaches 0.5 to either side of its position, which the expected
    // distances below rely on.
    GameObject* Box(const std::string& name, Vec3 pos, Vec3 size = Vec3(1), int layer = 0) {
        GameObject* go = scene->CreateGameObject(name);
        go->transform.localPosition = pos;
        go->SetLayer(layer);
        go->AddComponent<BoxCollider>()->size = size;
        return go;
    }
    GameObject* Ball(const std::string& name, Vec3 pos, float radius) {
        GameObject* go = scene->CreateGameObject(name);
        go->transform.localPosition = pos;
        go->AddComponent<SphereCollider>()->radius = radius;
        return go;
    }
    // Builds a cube as a convex point set, so that queries meet a hull rather than a box shape.
    // Bits 0, 1 and 2 of the index pick the sign of x, y and z: index 5 gives (half, -half, half).
    GameObject* Hull(const std::string& name, Vec3 pos, float half) {
        GameObject* go = scene->CreateGameObject(name);
        go->transform.localPosition = pos;
        std::vector<Vec3> pts;
        for (int i = 0; i < 8; ++i) pts.push_back(Vec3(i & 1 ? half : -half, i & 2 ? half : -half, i & 4 ? half : -half));
        go->AddComponent<MeshCollider>()->SetConvexPoints(pts);
        return go;
    }
    // A hit without an object becomes a readable name, so a failed comparison prints text instead
    // of dereferencing null.
    static std::string NameOf(const RaycastHit& h) { return h.gameObject ? h.gameObject->name : "(none)"; }
};

}  // namespace

TEST_F(PhysicsQueryTest, RayHitsTheNearestOfTwoColliders) {
    Box("near", {0, 0, 5});
    Ball("far", {0, 0, 10}, 0.5f);
    struct Case {
        Vec3 origin, direction;
        const char* expected;
        float distance;
        Vec3 normal;
    };
    // The ball's surface facing z = 20 is at 10.5, hence 9.5. The direction of length 3 must give
    // the same 9.5, since distance is in world units and not in multiples of the direction.
    const Case cases[] = {
        {{0, 0, 0}, {0, 0, 1}, "near", 4.5f, {0, 0, -1}},
        {{0, 0, 20}, {0, 0, -1}, "far", 9.5f, {0, 0, 1}},
        {{0, 0, 20}, {0, 0, -3}, "far", 9.5f, {0, 0, 1}},  // direction need not be unit length
        {{0, 3, 5}, {0, -1, 0}, "near", 2.5f, {0, 1, 0}},
    };
    for (const Case& c : cases) {
        RaycastHit hit;
        // Asserted rather than expected, because the checks below dereference the hit object.
        ASSERT_TRUE(Physics::Raycast(c.origin, c.direction, 100, Physics::AllLayers, hit)) << c.expected;
        EXPECT_EQ(NameOf(hit), c.expected);
        EXPECT_NEAR(hit.distance, c.distance, 1e-3f);
        EXPECT_NEAR(glm::length(hit.point - (c.origin + glm::normalize(c.direction) * c.distance)), 0, 1e-3f);
        // A dot product near 1 accepts small rounding in the normal while still demanding its
        // direction.
        EXPECT_NEAR(glm::dot(hit.normal, c.normal), 1, 1e-3f);
        EXPECT_EQ(hit.collider, hit.gameObject->GetComponent<Collider>());
        EXPECT_EQ(hit.rigidbody, nullptr) << "static colliders have no body";
    }
}

TEST_F(PhysicsQueryTest, RayRespectsTheLayerMaskAndTheMaximumLength) {
    Box("layer0", {0, 0, 5}, Vec3(1), 0);
    Box("layer3", {0, 0, 10}, Vec3(1), 3);
    Box("layer31", {0, 0, 15}, Vec3(1), 31);
    // The near faces lie at 4.5, 9.5 and 14.5. Layer 31 exercises the top bit of the mask, and ~1u
    // leaves out layer 0 alone.
    struct Case {
        uint32_t mask;
        float maxDistance;
        const char* expected;  // nullptr: no hit
    };
    const Case cases[] = {
        {Physics::AllLayers, 100, "layer0"},
        {~1u, 100, "layer3"},
        {1u << 31, 100, "layer31"},
        {(1u << 3) | (1u << 31), 100, "layer3"},
        {1u << 7, 100, nullptr},
        {0, 100, nullptr},
        {Physics::AllLayers, 4.49f, nullptr},  // stops just short of the first face
        {Physics::AllLayers, 4.51f, "layer0"},
        {1u << 31, 14.4f, nullptr},
        {1u << 31, Physics::Infinity, "layer31"},
    };
    for (const Case& c : cases) {
        RaycastHit hit;
        bool got = Physics::Raycast(Vec3(0), Vec3(0, 0, 1), c.maxDistance, c.mask, hit);
        EXPECT_EQ(got, c.expected != nullptr) << "mask " << c.mask << " length " << c.maxDistance;
        // The name is compared only when one is expected, as a null expected pointer cannot be
        // compared with a string.
        if (got && c.expected) {
            EXPECT_EQ(NameOf(hit), c.expected);
        }
    }
}

TEST_F(PhysicsQueryTest, RayMissesDisabledAndInactiveColliders) {
    GameObject* front = Box("front", {0, 0, 5});
    Box("back", {0, 0, 10});
    RaycastHit hit;
    // The box behind shows that the ray passes through a disabled collider to the next one, rather
    // than ending there.
    front->GetComponent<Collider>()->SetEnabled(false);
    ASSERT_TRUE(Physics::Raycast(Vec3(0), Vec3(0, 0, 1), 100, Physics::AllLayers, hit));
    EXPECT_EQ(NameOf(hit), "back");

    front->GetComponent<Collider>()->SetEnabled(true);
    ASSERT_TRUE(Physics::Raycast(Vec3(0), Vec3(0, 0, 1), 100, Physics::AllLayers, hit));
    EXPECT_EQ(NameOf(hit), "front");

    front->SetActive(false);
    ASSERT_TRUE(Physics::Raycast(Vec3(0), Vec3(0, 0, 1), 100, Physics::AllLayers, hit));
    EXPECT_EQ(NameOf(hit), "back");

    // Made active again first, so that the miss below can come only from the destruction. The step
    // runs before the query to let the destruction take effect.
    front->SetActive(true);
    Destroy(front);
    eng.Step();
    ASSERT_TRUE(Physics::Raycast(Vec3(0), Vec3(0, 0, 1), 100, Physics::AllLayers, hit));
    EXPECT_EQ(NameOf(hit), "back");
}

TEST_F(PhysicsQueryTest, RaySeesStaticCollidersWhereTheirObjectsNowAre) {
    GameObject* wall = Box("wall", {0, 0, 5});
    // Moved after the collider was added and with no step before the ray: the face is now at 8 -
    // 0.5 = 7.5. The later scale of 4 along z makes the half depth 2, so the face comes to 6.
    wall->transform.localPosition = Vec3(0, 0, 8);
    RaycastHit hit;
    ASSERT_TRUE(Physics::Raycast(Vec3(0), Vec3(0, 0, 1), 100, Physics::AllLayers, hit));
    EXPECT_NEAR(hit.distance, 7.5f, 1e-3f);
    wall->transform.localScale = Vec3(1, 1, 4);  // scale applies to the shape
    ASSERT_TRUE(Physics::Raycast(Vec3(0), Vec3(0, 0, 1), 100, Physics::AllLayers, hit));
    EXPECT_NEAR(hit.distance, 6.f, 1e-3f);
}

// Both colliders share one object and one body, so the object's name cannot tell them apart and
// the collider pointers are compared instead. Their centres lie 2 apart in x, so each ray meets
// just one.
TEST_F(PhysicsQueryTest, RayNamesTheColliderHitOnABodyWithSeveral) {
    GameObject* go = scene->CreateGameObject("pair");
    go->transform.localPosition = Vec3(0, 0, 5);
    auto* rb = go->AddComponent<Rigidbody>();
    rb->useGravity = false;
    auto* left = go->AddComponent<BoxCollider>();
    left->center = Vec3(-1, 0, 0);
    auto* right = go->AddComponent<SphereCollider>();
    right->center = Vec3(1, 0, 0);
    RaycastHit hit;
    ASSERT_TRUE(Physics::Raycast(Vec3(-1, 0, 0), Vec3(0, 0, 1), 100, Physics::AllLayers, hit));
    EXPECT_EQ(hit.collider, left);
    EXPECT_EQ(hit.rigidbody, rb);
    ASSERT_TRUE(Physics::Raycast(Vec3(1, 0, 0), Vec3(0, 0, 1), 100, Physics::AllLayers, hit));
    EXPECT_EQ(hit.collider, right);
    EXPECT_NEAR(hit.distance, 4.5f, 1e-3f);
}

TEST_F(PhysicsQueryTest, SphereOverlapFindsExactlyTheCollidersWithinTheRadius) {
    // Query sphere: centre at the origin, radius 2.
    struct Case {
        const char* name;
        bool inside;
    };
    // The balls' nearest points are at 1.9 and 2.1, on either side of the radius of 2; the hulls
    // below straddle it by the same amounts.
    Ball("ball touching", {2.4f, 0, 0}, 0.5f);
    Ball("ball just out", {0, 2.6f, 0}, 0.5f);
    Box("box containing the centre", {0.2f, 0, 0}, Vec3(0.5f));
    Box("box face in reach", {0, 0, -2.4f}, Vec3(1));
    // The corner of this box's bounding box is in reach of the sphere, the box itself is not.
    GameObject* turned = Box("turned box out of reach", {1.9f, 1.9f, 0}, Vec3(1));
    // Turned by 45 degrees, the box shows a face to the origin: its centre is about 2.69 away,
    // less 0.5 gives 2.19, out of reach. Its bounding box has a corner near (1.19, 1.19), only
    // 1.69 away, so a test of bounds alone would wrongly include it.
    turned->transform.localRotation = QuatFromEuler(Vec3(0, 0, 45));
    Box("box corner out of reach", {2.0f, 2.0f, 2.0f}, Vec3(1));  // nearest corner at 1.5,1.5,1.5: 2.6 away
    Hull("hull in reach", {-2.3f, 0, 0}, 0.4f);
    Hull("hull out of reach", {-2.5f, 0, 0}, 0.4f);
    const Case cases[] = {
        {"ball touching", true},
        {"ball just out", false},
        {"box containing the centre", true},
        {"box face in reach", true},
        {"turned box out of reach", false},
        {"box corner out of reach", false},
        {"hull in reach", true},
        {"hull out of reach", false},
    };
    auto found = Physics::OverlapSphere(Vec3(0), 2.f);
    for (const Case& c : cases) {
        bool got = std::any_of(found.begin(), found.end(), [&](Collider* col) { return col->gameObject().name == c.name; });
        EXPECT_EQ(got, c.inside) << c.name;
    }
    // The count also catches a collider listed twice, which the search by name would not notice.
    EXPECT_EQ(found.size(), 4u);
}

TEST_F(PhysicsQueryTest, SphereOverlapIsOrderedByInstanceIdAndHonoursMaskAndEnable) {
    std::vector<GameObject*> gos;
    // The x positions run -2, 0, 2, -1, 1 and repeat, so creation order differs from order in
    // space. Layers alternate between 0 and 1, six boxes each.
    for (int i = 0; i < 12; ++i) gos.push_back(Box("b" + std::to_string(i), {float((i * 7) % 5) - 2, 0, float(i % 3)}, Vec3(0.5f), i % 2));
    // Box 4 is on layer 0, so the full query drops to 11 while the one for layer 1 still finds 6.
    gos[4]->GetComponent<Collider>()->SetEnabled(false);
    auto all = Physics::OverlapSphere(Vec3(0), 10.f);
    ASSERT_EQ(all.size(), 11u);
    EXPECT_TRUE(std::is_sorted(all.begin(), all.end(), [](Collider* a, Collider* b) { return a->InstanceId() < b->InstanceId(); }));
    auto odd = Physics::OverlapSphere(Vec3(0), 10.f, 1u << 1);
    EXPECT_EQ(odd.size(), 6u);
    for (Collider* c : odd) EXPECT_EQ(c->gameObject().layer(), 1);
}

TEST_F(PhysicsQueryTest, QueriesCoverThePersistentScene) {
    GameObject* kept = Box("kept", {0, 0, 5});
    DontDestroyOnLoad(kept);
    eng.scenes().Register("Other", [](Scene&) {});
    eng.scenes().LoadSceneNow("Other");
    eng.Step();
    RaycastHit hit;
    ASSERT_TRUE(Physics::Raycast(Vec3(0), Vec3(0, 0, 1), 100, Physics::AllLayers, hit));
    EXPECT_EQ(NameOf(hit), "kept");
    // The small sphere lies wholly inside the box, so it must be found without touching a face,
    // and only once.
    EXPECT_EQ(Physics::OverlapSphere(Vec3(0, 0, 5), 0.1f).size(), 1u);
}
