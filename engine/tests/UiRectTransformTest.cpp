/*
 * Checks how a canvas scale and a RectTransform's anchors, pivot, position and size turn into a
 * rectangle in screen pixels, with y running upwards. The first test exercises the scale formula
 * alone. The rest build a canvas and elements in the fixture's scene, set the transform's fields
 * and read WorldRect back without stepping a frame in between. The screen size is static state
 * shared by the tests, so the fixture resets it afterwards.
 */
#include "engine/camera/Screen.h"
#include "engine/core/Scene.h"
#include "engine/ui/Canvas.h"
#include "engine/ui/RectTransform.h"
#include "engine/ui/UiWidgets.h"
#include "TestScene.h"

#include <gtest/gtest.h>

#include <cmath>
#include <ostream>

using namespace engine;

namespace {

struct UiRectFixture : enginetest::SceneFixture {
    // SetVirtual changes the static screen size, which would otherwise carry over into the next
    // test and alter its canvas scale.
    void TearDown() override { Screen::Reset(); }
};

// Compares edge by edge, so a failure names the case and the edge that is off. The tolerance is
// absolute, in pixels, because scales such as the square root of 1.25 are not exact in float.
void ExpectRect(const Rect& got, const Rect& want, const char* what) {
    EXPECT_NEAR(got.x, want.x, 1e-3) << what;
    EXPECT_NEAR(got.y, want.y, 1e-3) << what;
    EXPECT_NEAR(got.width, want.width, 1e-3) << what;
    EXPECT_NEAR(got.height, want.height, 1e-3) << what;
}

// With match 0.5 the scale is the geometric mean of the two ratios. For 1920 x 1080 these are
// 1.778 and 0.5625, whose product is 1, so the scale is 1; a plain average would give about 1.17.
TEST(UiCanvasScale, BlendsWidthAndHeightRatiosInLogSpace) {
    struct Case {
        Vec2 screen;
        float match;
        float want;
    };
    const Case cases[] = {
        {{1080, 1920}, 0.5f, 1.f},
        {{540, 960}, 0.5f, 0.5f},
        {{2160, 3840}, 0.5f, 2.f},
        {{1920, 1080}, 0.5f, 1.f},               // landscape: the ratios cancel
        {{1080, 2400}, 0.5f, std::sqrt(1.25f)},  // a taller phone
        {{1080, 2400}, 0.f, 1.f},                // match width
        {{1080, 2400}, 1.f, 1.25f},              // match height
        {{1920, 1080}, 0.f, 1920.f / 1080.f},
    };
    for (const Case& c : cases)
        EXPECT_NEAR(Canvas::ScaleFor(c.screen, {1080, 1920}, c.match), c.want, 1e-4)
                << c.screen.x << "x" << c.screen.y << " match " << c.match;
}

TEST_F(UiRectFixture, AnchorsAndOffsetsGiveTheirScreenRectangles) {
    struct Case {
        const char* name;
        Vec2 screen;
        Vec2 anchorMin, anchorMax, pivot, anchoredPosition, sizeDelta;
        Rect want;
    };
    // The ratios to the 1080 x 1920 reference are 2.222 and 0.5625; their product is 1.25, and an
    // even match takes its root, about 1.118.
    const float k = std::sqrt(1.25f);  // 2400 x 1080 landscape
    // Offsets and sizes are in canvas units, while anchors are fractions of the parent. In "half
    // size centre" the scale is 0.5: the anchor is at (270, 480), the position adds 50 pixels, and
    // half of the 150 x 100 size is taken off for the pivot, which gives (245, 430).
    const Case cases[] = {
        {"stretch", {1080, 1920}, {0, 0}, {1, 1}, {0.5f, 0.5f}, {0, 0}, {0, 0}, {0, 0, 1080, 1920}},
        // offsetMin (10, 20), offsetMax (-30, -40)
        {"stretch inset", {1080, 1920}, {0, 0}, {1, 1}, {0.5f, 0.5f}, {-10, -10}, {-40, -60}, {10, 20, 1040, 1860}},
        {"bottom-left corner", {1080, 1920}, {0, 0}, {0, 0}, {0, 0}, {50, 60}, {200, 100}, {50, 60, 200, 100}},
        {"top-right corner", {1080, 1920}, {1, 1}, {1, 1}, {1, 1}, {-50, -60}, {200, 100}, {830, 1760, 200, 100}},
        {"centre", {1080, 1920}, {0.5f, 0.5f}, {0.5f, 0.5f}, {0.5f, 0.5f}, {0, 0}, {300, 200}, {390, 860, 300, 200}},
        {"centre, pivot top-left", {1080, 1920}, {0.5f, 0.5f}, {0.5f, 0.5f}, {0, 1}, {0, 0}, {300, 200}, {540, 760, 300, 200}},
        {"bottom strip", {1080, 1920}, {0, 0}, {1, 0}, {0.5f, 0}, {0, 40}, {-80, 150}, {40, 40, 1000, 150}},
        {"half size centre", {540, 960}, {0.5f, 0.5f}, {0.5f, 0.5f}, {0.5f, 0.5f}, {100, 0}, {300, 200}, {245, 430, 150, 100}},
        {"half size stretch inset", {540, 960}, {0, 0}, {1, 1}, {0.5f, 0.5f}, {-10, -10}, {-40, -60}, {5, 10, 520, 930}},
        {"half size top-right", {540, 960}, {1, 1}, {1, 1}, {1, 1}, {-50, -60}, {200, 100}, {415, 880, 100, 50}},
        {"landscape top-right", {1920, 1080}, {1, 1}, {1, 1}, {1, 1}, {-50, -60}, {200, 100}, {1670, 920, 200, 100}},
        {"wide landscape corner", {2400, 1080}, {0, 0}, {0, 0}, {0, 0}, {100, 100}, {200, 100}, {100 * k, 100 * k, 200 * k, 100 * k}},
        {"wide landscape stretch", {2400, 1080}, {0, 0}, {1, 1}, {0.5f, 0.5f}, {0, 0}, {0, 0}, {0, 0, 2400, 1080}},
    };
    GameObject* canvas = UiWidgets::CreateCanvas(*scene, "Canvas");
    GameObject* element = UiWidgets::CreateElement(*canvas, "Element");
    RectTransform& rt = *element->GetComponent<RectTransform>();
    // One element serves every case, so each case has to set all five layout fields or it would
    // inherit values from the one before.
    for (const Case& c : cases) {
        Screen::SetVirtual(static_cast<int>(c.screen.x), static_cast<int>(c.screen.y), 420);
        rt.anchorMin = c.anchorMin;
        rt.anchorMax = c.anchorMax;
        rt.pivot = c.pivot;
        rt.anchoredPosition = c.anchoredPosition;
        rt.sizeDelta = c.sizeDelta;
        ExpectRect(rt.WorldRect(), c.want, c.name);
    }
}

TEST_F(UiRectFixture, ChildrenLayOutInsideTheirParentAtTheCanvasScale) {
    Screen::SetVirtual(540, 960, 420);
    GameObject* canvas = UiWidgets::CreateCanvas(*scene, "Canvas");
    GameObject* parent = UiWidgets::CreateElement(*canvas, "Parent");
    parent->GetComponent<RectTransform>()->Place({0.5f, 0.5f}, {0, 0}, {400, 400});  // 200 px square at the centre
    GameObject* child = UiWidgets::CreateElement(*parent, "Child");
    RectTransform& c = *child->GetComponent<RectTransform>();
    // The parent covers 170..370 by 380..580, so these anchors span 270..370 by 380..480 before
    // the offsets move the corners in. The child ends up at (275, 390), sized 80 x 70.
    c.SetAnchors({0.5f, 0}, {1, 0.5f});
    c.SetOffsets({10, 20}, {-30, -40});  // units: 5, 10, -15, -20 pixels
    ExpectRect(parent->GetComponent<RectTransform>()->WorldRect(), {170, 380, 200, 200}, "parent");
    ExpectRect(c.WorldRect(), {270 + 5, 380 + 10, 100 - 5 - 15, 100 - 10 - 20}, "child");
}

TEST_F(UiRectFixture, OffsetsAndPositionSizeViewsStayConsistent) {
    GameObject* canvas = UiWidgets::CreateCanvas(*scene, "Canvas");
    RectTransform& rt = *UiWidgets::CreateElement(*canvas, "E")->GetComponent<RectTransform>();
    rt.SetAnchors({0.2f, 0.2f}, {0.8f, 0.4f});
    // The pivot has to be set before the offsets, since SetOffsets works out anchoredPosition from
    // it.
    rt.pivot = {0.25f, 0.75f};
    rt.SetOffsets({10, 20}, {-30, 40});
    // The size delta is the maximum offset less the minimum: (-30 - 10, 40 - 20). The position is
    // the minimum offset plus the pivot's share of that delta, here (0, 35).
    EXPECT_EQ(rt.sizeDelta, Vec2(-40, 20));
    EXPECT_EQ(rt.anchoredPosition, Vec2(10 - 40 * 0.25f, 20 + 20 * 0.75f));
    Rect before = rt.WorldRect();

    // Keeping the other corner still means that both stored fields must change: the size delta
    // becomes (-30, 40) and the position (-7.5, 30).
    rt.SetOffsetMin({0, 0});  // moves one corner only
    EXPECT_EQ(rt.offsetMin(), Vec2(0, 0));
    EXPECT_EQ(rt.offsetMax(), Vec2(-30, 40));
    Rect after = rt.WorldRect();
    EXPECT_FLOAT_EQ(after.x + after.width, before.x + before.width);
    EXPECT_FLOAT_EQ(after.y + after.height, before.y + before.height);
    EXPECT_FLOAT_EQ(after.x, before.x - 10);

    rt.anchoredPosition += Vec2(5, -5);  // moves both corners
    EXPECT_EQ(rt.offsetMin(), Vec2(5, -5));
    EXPECT_EQ(rt.offsetMax(), Vec2(-25, 35));
}

TEST_F(UiRectFixture, TransformScaleAndPositionMoveTheElementAndItsChildren) {
    GameObject* canvas = UiWidgets::CreateCanvas(*scene, "Canvas");
    GameObject* box = UiWidgets::CreateElement(*canvas, "Box");
    box->GetComponent<RectTransform>()->Place({0, 0}, {100, 100}, {200, 100});
    // Assigning the pivot directly leaves anchoredPosition as it was, so the box shifts to put its
    // new pivot on that point.
    box->GetComponent<RectTransform>()->pivot = {0.5f, 0.5f};  // centre of (0,50)..(200,150) is (100,100)
    GameObject* child = UiWidgets::CreateElement(*box, "Child");  // fills the box
    ExpectRect(child->GetComponent<RectTransform>()->WorldRect(), {0, 50, 200, 100}, "unscaled");

    // Scaling works about the pivot at (100, 100): 200 x 100 becomes 400 x 50, and half of that on
    // each side gives (-100, 75).
    box->transform.localScale = {2, 0.5f, 1};
    ExpectRect(box->GetComponent<RectTransform>()->WorldRect(), {-100, 75, 400, 50}, "scaled about the pivot");
    ExpectRect(child->GetComponent<RectTransform>()->WorldRect(), {-100, 75, 400, 50}, "child follows");

    box->transform.localScale = {1, 1, 1};
    // The local position is added to the laid-out place, so (0, 50) moves to (30, 30). The scale
    // was put back to 1 first to test the shift by itself.
    box->transform.localPosition = {30, -20, 0};
    ExpectRect(child->GetComponent<RectTransform>()->WorldRect(), {30, 30, 200, 100}, "displaced");
}

}  // namespace
