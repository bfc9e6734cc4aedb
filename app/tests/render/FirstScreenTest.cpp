// The game in a real window: the first screen's picture and pointer line up from the first
// frames, whatever resolution the game asks for.
#include "Game.h"

#include "engine/tests/render/KeepPlatformLibraries.h"

#include "engine/app/Engine.h"
#include "engine/services/Services.h"
#include "engine/app/StoreService.h"
#include "engine/camera/Screen.h"
#include "engine/input/InputSystem.h"
#include "engine/log/Trace.h"
#include "engine/render/GlRenderer.h"
#include "engine/render/SdlInputSource.h"
#include "engine/render/Window.h"
#include "engine/storage/KeyValueStore.h"
#include "engine/ui/Button.h"
#include "engine/ui/RectTransform.h"

#include <SDL2/SDL.h>
#include <gtest/gtest.h>

namespace {

/// Sends a left click to the window at a point in window coordinates (points, origin top-left).
void Click(SDL_Window* window, int x, int y, bool down) {
    SDL_Event e{};
    e.type = down ? SDL_MOUSEBUTTONDOWN : SDL_MOUSEBUTTONUP;
    e.button.windowID = SDL_GetWindowID(window);
    e.button.button = SDL_BUTTON_LEFT;
    e.button.state = down ? SDL_PRESSED : SDL_RELEASED;
    e.button.clicks = 1;
    e.button.x = x;
    e.button.y = y;
    SDL_PushEvent(&e);
}

void Move(SDL_Window* window, int x, int y) {
    SDL_Event e{};
    e.type = SDL_MOUSEMOTION;
    e.motion.windowID = SDL_GetWindowID(window);
    e.motion.x = x;
    e.motion.y = y;
    SDL_PushEvent(&e);
}

}  // namespace

TEST(FirstScreen, AClickOnTheWindowPressesTheButtonDrawnThere) {
    std::string error;
    auto window = engine::Window::Open(540, 960, "Trayful", &error, {.vsync = false});
    if (!window) GTEST_SKIP() << error;
    auto gl = engine::GlRenderer::Create(window, &error);
    ASSERT_TRUE(gl) << error;
    engine::Trace::SetCapture(true);
    engine::Trace::ClearCaptured();
    {
        engine::EngineConfig config;
        config.headless = false;
        engine::Engine eng(config);
        engine::Renderer* renderer = gl.get();
        engine::InstallServices(eng, std::move(gl));
        engine::InputSystem::Find()->SetSource(std::make_unique<engine::SdlInputSource>(window));
        engine::InstallStore(eng, engine::KeyValueStore::InMemory());  // a new player: the legal terms show
        trayful::GameSetup setup;
        setup.renderer = renderer;
        trayful::Game game(eng, setup);
        ASSERT_TRUE(game.Start());
        eng.StepFrames(5);

        // The game asks for a 1080x1920 full screen: it gets a window of that shape on the
        // display, and the screen the game lays out for is that window.
        SDL_Window* sdl = SDL_GL_GetCurrentWindow();
        ASSERT_NE(sdl, nullptr);
        EXPECT_EQ(engine::Screen::width(), window->width());
        EXPECT_EQ(engine::Screen::height(), window->height());
        EXPECT_NEAR(float(window->width()) / float(window->height()), 1080.f / 1920.f, 0.01f);
        SDL_Rect usable{};
        ASSERT_EQ(SDL_GetDisplayUsableBounds(SDL_GetWindowDisplayIndex(sdl), &usable), 0) << SDL_GetError();
        int ww = 0, wh = 0;
        SDL_GetWindowSize(sdl, &ww, &wh);
        EXPECT_LE(ww, usable.w);
        EXPECT_LE(wh, usable.h);

        engine::GameObject* popup = eng.Find("LegalTerms");
        ASSERT_NE(popup, nullptr) << "the legal terms are the first screen";
        std::vector<engine::Button*> buttons;
        popup->GetComponentsInChildren<engine::Button>(buttons);
        engine::Button* accept = nullptr;
        for (engine::Button* b : buttons)
            if (b->gameObject().name == "ACCEPT") accept = b;
        ASSERT_NE(accept, nullptr);
        engine::Rect r = accept->gameObject().GetComponent<engine::RectTransform>()->WorldRect();
        // Pixels (origin bottom-left) to window points (origin top-left).
        const float px = r.x + r.width / 2, py = r.y + r.height / 2;
        const int x = int(px * float(ww) / float(window->width()));
        const int y = int((float(window->height()) - 1 - py) * float(wh) / float(window->height()));
        Move(sdl, x, y);
        eng.StepFrames(2);
        Click(sdl, x, y, true);
        eng.StepFrames(2);
        Click(sdl, x, y, false);
        eng.StepFrames(3);
    }
    rendertest::KeepPlatformLibrariesLoaded();
    window.reset();
    bool pressed = false;
    for (auto& line : engine::Trace::Captured())
        if (line["kind"] == "popup_button" && line["popup"] == "LegalTerms" && line["button"] == "ACCEPT") pressed = true;
    EXPECT_TRUE(pressed) << "the click at the button's place pressed it";
    engine::Trace::SetCapture(false);
    engine::Trace::ClearCaptured();
}
