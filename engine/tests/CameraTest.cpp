/*
 * Checks the camera's conversions between screen pixels, world points, matrices and rays against
 * each other, then the lookup of the main camera and the aspect ratio. The conversion tests loop
 * over one shared list of poses: make a camera, compare, destroy it, step the engine. The screen
 * size is global state, so the fixture sets a virtual screen before a test and resets it
 * afterwards.
 */
#include "engine/camera/Camera.h"
#include "engine/camera/Screen.h"
#include "engine/core/GameObject.h"
#include "TestScene.h"

#include <gtest/gtest.h>

using namespace engine;

namespace {

struct CameraTest : enginetest::SceneFixture {
    void SetUp() override {
        SceneFixture::SetUp();
        // The pixel numbers in the tests, such as the centre at 540, 960, hold only for this size.
        Screen::SetVirtual(1080, 1920, 420);
    }
    void TearDown() override { Screen::Reset(); }

    // Sets both the orthographic size and the field of view whatever the projection, so a pose
    // only has to choose the flag. The default tag makes the camera a candidate for
    // Camera::main().
    Camera* MakeCamera(bool ortho, Vec3 pos, Vec3 euler, const char* tag = "MainCamera") {
        GameObject* go = scene->CreateGameObject("Camera");
        go->tag = tag;
        go->transform.localPosition = pos;
        go->transform.localRotation = QuatFromEuler(euler);
        auto* cam = go->AddComponent<Camera>();
        cam->orthographic = ortho;
        cam->orthographicSize = 4;
        cam->fieldOfView = 50;
        return cam;
    }
};

void ExpectNear(const Vec3& a, const Vec3& b, float tol, const char* what) {
    EXPECT_NEAR(a.x, b.x, tol) << what;
    EXPECT_NEAR(a.y, b.y, tol) << what;
    EXPECT_NEAR(a.z, b.z, tol) << what;
}

struct Pose {
    const char* name;
    bool ortho;
    Vec3 position;
    Vec3 euler;
};
// Pitch, yaw and roll are mixed with both projections, so that a wrong sign or rotation order that
// cancels out in a level pose still shows.
const Pose kPoses[] = {
    {"perspective, level", false, {0, 0, -10}, {0, 0, 0}},
    {"perspective, looking down at a tray", false, {0, 12, -6}, {60, 0, 0}},
    {"perspective, yawed and rolled", false, {3, -2, 5}, {-20, 135, 15}},
    {"orthographic, level", true, {0, 0, -10}, {0, 0, 0}},
    {"orthographic, tilted", true, {1, 8, -4}, {45, 30, 0}},
};

}  // namespace

TEST_F(CameraTest, ScreenToWorldToScreenRoundTrips) {
    const Vec3 screenPoints[] = {{540, 960, 5}, {0, 0, 0.5f}, {1080, 1920, 20}, {200, 1500, 3}, {900, 100, 100}};
    for (const Pose& p : kPoses) {
        SCOPED_TRACE(p.name);
        Camera* cam = MakeCamera(p.ortho, p.position, p.euler);
        for (const Vec3& s : screenPoints) {
            Vec3 world = cam->ScreenToWorldPoint(s);
            // The tolerance grows with depth: 0.002 up to a depth of 1, 0.01 at 5 and 0.2 at 100.
            ExpectNear(cam->WorldToScreenPoint(world), s, 2e-3f * std::max(1.f, s.z), "round trip");
            // z is the distance along the camera's forward axis.
            EXPECT_NEAR(glm::dot(world - cam->transform().position(), cam->transform().forward()), s.z, 1e-3f * std::max(1.f, s.z));
        }
        Destroy(&cam->gameObject());
        // Gives the engine a frame to drop the destroyed camera before the next pose makes its
        // own.
        eng.Step();
    }
}

TEST_F(CameraTest, MatricesAgreeWithWorldToScreenPoint) {
    const Vec3 worldPoints[] = {{0, 0, 0}, {1.5f, -0.5f, 2}, {-3, 2, 6}};
    for (const Pose& p : kPoses) {
        SCOPED_TRACE(p.name);
        Camera* cam = MakeCamera(p.ortho, p.position, p.euler);
        for (const Vec3& w : worldPoints) {
            Vec4 clip = cam->ProjectionMatrix() * cam->ViewMatrix() * Vec4(w, 1);
            // The divide by w brings the point to -1..1 on each axis inside the view.
            Vec3 ndc = Vec3(clip) / clip.w;
            Vec3 s = cam->WorldToScreenPoint(w);
            if (s.z <= cam->nearClipPlane) continue;  // behind the near plane the projection mirrors
            // Maps -1..1 to pixels: 0 gives 540 and 1 gives 1080. The y line has no flip, so
            // screen y grows upwards.
            EXPECT_NEAR((ndc.x + 1) * 0.5f * 1080, s.x, 0.05f);
            EXPECT_NEAR((ndc.y + 1) * 0.5f * 1920, s.y, 0.05f);
            // Depth grows with distance and the view space looks down -Z.
            Vec4 view = cam->ViewMatrix() * Vec4(w, 1);
            EXPECT_NEAR(-view.z, s.z, 1e-3f);
        }
        Destroy(&cam->gameObject());
        eng.Step();
    }
}

TEST_F(CameraTest, RayThroughScreenCentrePointsAlongForward) {
    for (const Pose& p : kPoses) {
        SCOPED_TRACE(p.name);
        Camera* cam = MakeCamera(p.ortho, p.position, p.euler);
        Ray ray = cam->ScreenPointToRay(Vec3(540, 960, 0));
        ExpectNear(ray.direction, cam->transform().forward(), 1e-5f, "direction");
        EXPECT_NEAR(glm::length(ray.direction), 1, 1e-6f);
        // Rays start on the near plane, not at the camera's position.
        ExpectNear(ray.origin, cam->transform().position() + cam->transform().forward() * cam->nearClipPlane, 1e-4f, "origin");
        // Off-centre rays pass through the point the screen shows there.
        Vec3 target = cam->ScreenToWorldPoint(Vec3(100, 1700, 7));
        Ray off = cam->ScreenPointToRay(Vec3(100, 1700, 0));
        Vec3 toTarget = target - off.origin;
        // With a unit direction, the length of the cross product is the distance from the target
        // to the ray's line, so the tolerance is in world units.
        EXPECT_NEAR(glm::length(glm::cross(toTarget, off.direction)), 0, 1e-3f);
        Destroy(&cam->gameObject());
        eng.Step();
    }
}

TEST_F(CameraTest, CameraRightAndUpAreScreenRightAndUp) {
    Camera* cam = MakeCamera(false, {0, 5, -5}, {30, 20, 0});
    const Transform& t = cam->transform();
    Vec3 ahead = t.position() + t.forward() * 6.f;
    Vec3 centre = cam->WorldToScreenPoint(ahead);
    // At depth 6 one unit covers about 960 / (6 * tan 25°) = 343 pixels, so the margin of 10 tests
    // the direction and not the exact scale.
    EXPECT_GT(cam->WorldToScreenPoint(ahead + t.right()).x, centre.x + 10);
    EXPECT_GT(cam->WorldToScreenPoint(ahead + t.up()).y, centre.y + 10);
    EXPECT_NEAR(centre.x, 540, 1e-2f);
    EXPECT_NEAR(centre.y, 960, 1e-2f);
}

TEST_F(CameraTest, MainIsTheTaggedActiveCameraAndAllCamerasGoByDepth) {
    Camera* hud = MakeCamera(true, {}, {}, "Untagged");
    hud->depth = 5;
    Camera* first = MakeCamera(false, {}, {});
    first->depth = 1;
    Camera* second = MakeCamera(false, {}, {});
    second->depth = -2;
    EXPECT_EQ(Camera::main(), second) << "lowest depth among the tagged";
    EXPECT_EQ(Camera::allCameras(), (std::vector<Camera*>{second, first, hud}));

    // A disabled component and an inactive object both leave the list. The hud stays listed but is
    // never main, as it lacks the tag.
    second->SetEnabled(false);
    EXPECT_EQ(Camera::main(), first);
    first->gameObject().SetActive(false);
    EXPECT_EQ(Camera::main(), nullptr);
    EXPECT_EQ(Camera::allCameras(), (std::vector<Camera*>{hud}));

    // Made active again first, so that its absence afterwards comes from the destroy.
    first->gameObject().SetActive(true);
    Destroy(&first->gameObject());
    eng.Step();
    EXPECT_EQ(Camera::main(), nullptr) << "a destroyed camera is gone from the list";
}

TEST_F(CameraTest, AspectFollowsTheScreen) {
    Camera* cam = MakeCamera(false, {}, {});
    EXPECT_NEAR(cam->aspect(), 1080.f / 1920.f, 1e-6f);
    Screen::SetVirtual(1920, 1080, 96);
    EXPECT_NEAR(cam->aspect(), 1920.f / 1080.f, 1e-6f);
    // A wider screen widens the view, not its height.
    Vec3 top = cam->ScreenToWorldPoint(Vec3(960, 1080, 10));
    // The top edge lies half of the 50 degree field of view above the axis: tan 25° * 10 is about
    // 4.66.
    EXPECT_NEAR(top.y, std::tan(glm::radians(25.f)) * 10, 1e-3f);
}
