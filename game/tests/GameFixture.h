#pragma once
// A headless engine with the standard services, scripted pointer input and the game on its
// shipped assets (or a fixture folder), with the trace captured.
#include "Core/Presenter/GameplayController.h"
#include "Core/Presenter/LevelController.h"
#include "Game.h"
#include "Scenes/GameContext.h"

#include "engine/app/Engine.h"
#include "engine/app/Services.h"
#include "engine/camera/Screen.h"
#include "engine/input/InjectedInput.h"
#include "engine/input/InputSystem.h"
#include "engine/log/Trace.h"
#include "engine/platform/Random.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace trayfultest {

struct GameFixture : ::testing::Test {
    std::unique_ptr<engine::Engine> eng;
    engine::InjectedInput* input = nullptr;
    std::unique_ptr<trayful::Game> game;

    void SetUpGame(trayful::GameSetup setup = {}) {
        engine::Screen::Reset();
        engine::Random::Seed(12345);
        engine::Trace::SetCapture(true);
        engine::Trace::ClearCaptured();
        eng = std::make_unique<engine::Engine>();
        engine::InstallServices(*eng);
        auto source = std::make_unique<engine::InjectedInput>();
        input = source.get();
        engine::InputSystem::Find()->SetSource(std::move(source));
        game = std::make_unique<trayful::Game>(*eng, setup);
        ASSERT_TRUE(game->Start());
    }
    void TearDown() override {
        game.reset();
        eng.reset();
        engine::Trace::SetCapture(false);
        engine::Trace::ClearCaptured();
    }
    /// Sets the level index and loads the gameplay scene; returns its controller.
    trayful::GameplayController* PlayLevel(int index) {
        trayful::LevelController::Instance()->_currentLevelIndex = index;
        eng->scenes().LoadScene(trayful::kGameplayScene);
        eng->Step();  // the load applies at this frame's end
        eng->Step();  // the scene's Start runs in the next frame
        return trayful::GameplayController::Instance();
    }
    /// Trace lines of one kind, in order.
    static std::vector<nlohmann::ordered_json> TraceOf(const std::string& kind) {
        std::vector<nlohmann::ordered_json> out;
        for (auto& line : engine::Trace::Captured())
            if (line["kind"] == kind) out.push_back(line);
        return out;
    }
    /// Names of the signals sent so far, in order.
    static std::vector<std::string> Signals() {
        std::vector<std::string> out;
        for (auto& line : TraceOf("signal")) out.push_back(line.value("name", ""));
        return out;
    }
};

}  // namespace trayfultest
