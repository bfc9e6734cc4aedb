/*
 * Drives a real SDL window with made-up events and checks what the engine makes of them. Helpers
 * push events into SDL's queue, a Step of the engine or a direct PollEvents call drains it, and
 * the tests then read Input, Application or the window itself. The quit request and the screen
 * size are global to the process, so tests that touch them put them back. Where no window can be
 * opened, the tests that need one are skipped.
 */
#include "RenderFixture.h"

#include "engine/camera/Screen.h"
#include "engine/input/Input.h"
#include "engine/platform/ApplicationInfo.h"
#include "engine/render/SdlInputSource.h"

#include <SDL2/SDL.h>
#include <gtest/gtest.h>

namespace rendertest {
namespace {
using namespace engine;

struct WindowInput : RenderFixture {
    void SetUp() override {
        RenderFixture::SetUp();
        // A skip inside the base SetUp only returns from that function, so it has to be checked
        // here before the window is used.
        if (IsSkipped()) return;
        InputSystem::Install(*eng).SetSource(std::make_unique<SdlInputSource>(window));
        window->PollEvents();  // drop whatever the display sent when the window appeared
        // PollEvents empties SDL's queue into the window, and this empties what the window
        // collected; both are needed for a test to start with no input pending.
        window->TakeInputEvents();
        Application::ClearQuitRequest();
    }
    void TearDown() override {
        // The quit test leaves the request set, and it would otherwise outlive the fixture.
        Application::ClearQuitRequest();
        RenderFixture::TearDown();
    }
    static void Push(SDL_Event e) {
        e.common.timestamp = SDL_GetTicks();
        // SDL_PushEvent returns 1 when queued, 0 when filtered out and a negative value on error.
        // A failed ASSERT leaves only this helper, and the calling test carries on.
        ASSERT_EQ(SDL_PushEvent(&e), 1) << SDL_GetError();
    }
    static void Key(SDL_Keycode k, bool down) {
        SDL_Event e{};
        e.type = down ? SDL_KEYDOWN : SDL_KEYUP;
        e.key.state = down ? SDL_PRESSED : SDL_RELEASED;
        e.key.keysym.sym = k;
        Push(e);
    }
    // The which argument is SDL's mouse id, which lets a test pose as the mouse that SDL derives
    // from touches.
    static void Button(int x, int y, bool down, Uint32 which = 0, Uint8 button = SDL_BUTTON_LEFT) {
        SDL_Event e{};
        e.type = down ? SDL_MOUSEBUTTONDOWN : SDL_MOUSEBUTTONUP;
        e.button.which = which;
        e.button.button = button;
        e.button.state = down ? SDL_PRESSED : SDL_RELEASED;
        e.button.x = x;
        e.button.y = y;
        Push(e);
    }
};

TEST_F(WindowInput, KeysReachTheInputStateAsHeldPressedAndReleased) {
    struct Case { SDL_Keycode sdl; KeyCode key; };
    const Case cases[] = {{SDLK_a, KeyCode::A},         {SDLK_z, KeyCode::Z},           {SDLK_7, KeyCode::Alpha7},
                          {SDLK_ESCAPE, KeyCode::Escape}, {SDLK_SPACE, KeyCode::Space},   {SDLK_RETURN, KeyCode::Return},
                          {SDLK_LEFT, KeyCode::LeftArrow}, {SDLK_F5, KeyCode::F5},         {SDLK_LSHIFT, KeyCode::LeftShift}};
    for (const Case& c : cases) {
        Key(c.sdl, true);
        // Press and release each get their own Step, so that the one-frame down and up states can
        // be seen separately.
        eng->Step();
        EXPECT_TRUE(Input::GetKeyDown(c.key)) << KeyName(c.key);
        EXPECT_TRUE(Input::GetKey(c.key)) << KeyName(c.key);
        Key(c.sdl, false);
        eng->Step();
        EXPECT_TRUE(Input::GetKeyUp(c.key)) << KeyName(c.key);
        EXPECT_FALSE(Input::GetKey(c.key)) << KeyName(c.key);
    }
}

TEST_F(WindowInput, LeftButtonIsThePrimaryPointerInPixelsFromTheBottomLeft) {
    Button(10, 20, true);
    eng->Step();
    EXPECT_TRUE(Input::GetMouseButtonDown(0));
    Vec3 p = Input::mousePosition();
    EXPECT_FLOAT_EQ(p.x, 10.0f);
    // SDL counts y down from the top, while Input counts up from the bottom row, so 20 becomes
    // kHeight - 1 - 20.
    EXPECT_FLOAT_EQ(p.y, float(kHeight - 1 - 20));
    Button(12, 30, false);
    eng->Step();
    EXPECT_TRUE(Input::GetMouseButtonUp(0));
    EXPECT_FLOAT_EQ(Input::mousePosition().y, float(kHeight - 1 - 30));

    // Other buttons and the mouse events SDL makes up from touches are not the pointer.
    Button(5, 5, true, 0, SDL_BUTTON_RIGHT);
    Button(5, 5, true, SDL_TOUCH_MOUSEID);
    eng->Step();
    EXPECT_FALSE(Input::GetMouseButton(0));
}

TEST_F(WindowInput, FirstFingerDrivesThePointerAndLaterFingersAreIgnored) {
    // SDL gives finger positions as fractions of the window from its top left, so y = 0.25 is
    // expected at three quarters of the height.
    auto finger = [](Uint32 type, SDL_FingerID id, float x, float y) {
        SDL_Event e{};
        e.type = type;
        e.tfinger.fingerId = id;
        e.tfinger.x = x;
        e.tfinger.y = y;
        Push(e);
    };
    finger(SDL_FINGERDOWN, 7, 0.25f, 0.25f);
    // Both fingers land before the same Step; if the second were followed, x would come out near
    // 0.9 of the width.
    finger(SDL_FINGERDOWN, 8, 0.9f, 0.9f);
    eng->Step();
    EXPECT_TRUE(Input::GetMouseButtonDown(0));
    EXPECT_NEAR(Input::mousePosition().x, kWidth * 0.25f, 0.5f);
    EXPECT_NEAR(Input::mousePosition().y, kHeight * 0.75f, 0.5f);
    finger(SDL_FINGERUP, 8, 0.9f, 0.9f);
    eng->Step();
    EXPECT_TRUE(Input::GetMouseButton(0)) << "lifting the second finger does not release the pointer";
    finger(SDL_FINGERUP, 7, 0.5f, 0.5f);
    eng->Step();
    EXPECT_TRUE(Input::GetMouseButtonUp(0));
}

TEST_F(WindowInput, ClosingTheWindowAsksTheApplicationToQuit) {
    EXPECT_FALSE(Application::QuitRequested());
    SDL_Event e{};
    e.type = SDL_QUIT;
    Push(e);
    eng->Step();
    // One SDL_QUIT has to set both the application's request and the window's own flag.
    EXPECT_TRUE(Application::QuitRequested());
    EXPECT_TRUE(window->closeRequested());
}

TEST(Window, RefusesABadSizeWithAReason) {
    std::string error;
    EXPECT_EQ(Window::Open(0, 100, "bad", &error), nullptr);
    EXPECT_NE(error.find("0x100"), std::string::npos) << error;
}

TEST(Window, ReportsTheScreenAndAGlThreeThreeContext) {
    std::string why;
    auto w = SharedWindow(&why);
    // A machine without a usable display skips with the reason instead of failing.
    if (!w) GTEST_SKIP() << why;
    EXPECT_EQ(w->width(), kWidth);
    EXPECT_EQ(w->height(), kHeight);
    EXPECT_GT(w->dpi(), 0);
    EXPECT_FALSE(w->glDescription().empty());
    // The top left window point lies in the highest pixel row, as pixels count from the bottom.
    EXPECT_EQ(w->WindowPointToPixels(0, 0), Vec2(0, kHeight - 1));
}

TEST_F(WindowInput, LosingFocusOrBeingMinimisedPutsTheWindowInTheBackgroundUntilItIsBack) {
    auto windowEvent = [](Uint8 what) {
        SDL_Event e{};
        e.type = SDL_WINDOWEVENT;
        e.window.event = what;
        Push(e);
    };
    struct Step {
        Uint8 event;
        bool foreground;
    };
    EXPECT_TRUE(window->inForeground());
    // The rows build on each other, each starting from the state the last one left. Focus and
    // minimising count separately, and the window is in front only when it has focus and is not
    // minimised: focus gained while minimised is not enough, nor is a restore without focus. The
    // last row leaves the window in the foreground.
    for (const Step& step : {Step{SDL_WINDOWEVENT_FOCUS_LOST, false}, Step{SDL_WINDOWEVENT_FOCUS_GAINED, true},
                             Step{SDL_WINDOWEVENT_MINIMIZED, false}, Step{SDL_WINDOWEVENT_FOCUS_GAINED, false},
                             Step{SDL_WINDOWEVENT_RESTORED, true}, Step{SDL_WINDOWEVENT_FOCUS_LOST, false},
                             Step{SDL_WINDOWEVENT_RESTORED, false}, Step{SDL_WINDOWEVENT_FOCUS_GAINED, true}}) {
        windowEvent(step.event);
        window->PollEvents();
        EXPECT_EQ(window->inForeground(), step.foreground) << "after window event " << int(step.event);
    }
    window->TakeInputEvents();
}

TEST(Window, AppliesResolutionRequestsAndReportsTheNewSizeToTheScreen) {
    std::string why;
    if (!SharedWindow(&why)) GTEST_SKIP() << why;
    // A separate window is resized here, because other tests rely on the shared one staying kWidth
    // by kHeight.
    auto w = Window::Open(120, 90, "resize", &why, {.hidden = true});
    ASSERT_TRUE(w) << why;
    EXPECT_EQ(Screen::width(), 120);
    Screen::SetResolution(260, 200, false);
    // The request only waits in Screen until the window polls, which applies it and clears it.
    w->PollEvents();
    EXPECT_FALSE(Screen::HasResolutionRequest());
    EXPECT_EQ(w->width(), 260);
    EXPECT_EQ(w->height(), 200);
    EXPECT_EQ(Screen::width(), 260);
    EXPECT_EQ(Screen::height(), 200);
    // Opening and resizing this window changed the global Screen, so the fixture's size is put
    // back for later tests.
    Screen::SetVirtual(kWidth, kHeight, 96);
}

}  // namespace
}  // namespace rendertest
