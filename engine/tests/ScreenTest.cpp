/*
 * Tests the static screen state: its defaults, a virtual screen with a safe area, and resolution
 * requests with and without a window. Since that state outlives a test, the fixture resets it both
 * before and after each one.
 */
#include "engine/camera/Screen.h"
#include "engine/app/Engine.h"
#include "engine/log/Log.h"

#include <gtest/gtest.h>

using namespace engine;

namespace {
struct ScreenTest : ::testing::Test {
    void SetUp() override { Screen::Reset(); }
    void TearDown() override { Screen::Reset(); }
};
}  // namespace

TEST_F(ScreenTest, DefaultsArePortraitPhone) {
    EXPECT_EQ(Screen::width(), 1080);
    EXPECT_EQ(Screen::height(), 1920);
    EXPECT_FLOAT_EQ(Screen::dpi(), 420);
    EXPECT_EQ(Screen::safeArea(), (Rect{0, 0, 1080, 1920}));
    EXPECT_FALSE(Screen::HasResolutionRequest());
}

TEST_F(ScreenTest, VirtualScreenClipsItsSafeArea) {
    struct Case {
        std::optional<Rect> given;
        Rect expected;
    };
    // No safe area means the whole screen, one that fits is kept, and one that reaches past the
    // edges is cut to 800 by 600.
    const Case cases[] = {
        {std::nullopt, Rect{0, 0, 800, 600}},
        {Rect{0, 40, 800, 500}, Rect{0, 40, 800, 500}},
        {Rect{-10, 0, 900, 700}, Rect{0, 0, 800, 600}},
    };
    for (const Case& c : cases) {
        Screen::SetVirtual(800, 600, 160, c.given);
        EXPECT_EQ(Screen::width(), 800);
        EXPECT_EQ(Screen::height(), 600);
        EXPECT_EQ(Screen::safeArea(), c.expected);
    }
}

TEST_F(ScreenTest, BadSizesAreRefusedAndLogged) {
    CaptureLog cap;
    Screen::SetVirtual(0, 600, 160);
    Screen::SetVirtual(800, 600, 0);
    Screen::SetResolution(-1, 5, false);
    // Refused calls change nothing, so the defaults set by the reset are still in place.
    EXPECT_EQ(Screen::width(), 1080);
    EXPECT_FLOAT_EQ(Screen::dpi(), 420);
    EXPECT_FALSE(Screen::HasResolutionRequest());
    EXPECT_TRUE(cap.Contains("SetVirtual"));
    EXPECT_TRUE(cap.Contains("SetResolution"));
}

TEST_F(ScreenTest, ResolutionRequestIsRecordedAndAppliedWhenHeadless) {
    // The engine is created before the request, since its headless setting decides whether the new
    // size takes effect at once.
    Engine eng;  // headless
    Screen::SetResolution(720, 1280, false);
    EXPECT_TRUE(Screen::HasResolutionRequest());
    EXPECT_EQ(Screen::RequestedResolution(), Vec2(720, 1280));
    EXPECT_EQ(Screen::width(), 720);
    EXPECT_EQ(Screen::height(), 1280);
    Screen::ClearResolutionRequest();
    EXPECT_FALSE(Screen::HasResolutionRequest());
    EXPECT_EQ(Screen::width(), 720) << "clearing the request keeps the screen";
}

TEST_F(ScreenTest, ResolutionRequestWaitsForTheWindowWhenNotHeadless) {
    EngineConfig cfg;
    cfg.headless = false;
    Engine eng(cfg);
    Screen::SetResolution(720, 1280, true);
    EXPECT_TRUE(Screen::HasResolutionRequest());
    EXPECT_TRUE(Screen::RequestedFullScreen());
    // With a window the request is only recorded, so the width is still the default.
    EXPECT_EQ(Screen::width(), 1080) << "the window layer applies it";
}
