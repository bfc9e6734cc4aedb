#pragma once
// A headless engine with the standard services, scripted pointer input and the game on its
// shipped assets (or a fixture folder), with the trace captured.
#include "Core/Data/LevelList.h"
#include "Core/Data/ObjectList.h"
#include "Core/Presenter/GameplayController.h"
#include "Core/Presenter/LevelController.h"
#include "Game.h"
#include "Scenes/GameContext.h"

#include "engine/app/Engine.h"
#include "engine/services/Services.h"
#include "engine/app/StoreService.h"
#include "engine/audio/AudioMixer.h"
#include "engine/camera/Screen.h"
#include "engine/input/InjectedInput.h"
#include "engine/input/InputSystem.h"
#include "engine/log/Trace.h"
#include "engine/platform/Random.h"
#include "engine/physics/Collider.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace trayfultest {

struct GameFixture : ::testing::Test {
    std::unique_ptr<engine::Engine> eng;
    engine::InjectedInput* input = nullptr;
    std::unique_ptr<trayful::Game> game;

    /// A fresh engine with the standard services, no audio device, scripted input and `store` as
    /// its key-value store (in memory when none is given); the trace captured from here on.
    engine::KeyValueStore& StartEngine(std::unique_ptr<engine::KeyValueStore> store = nullptr) {
        engine::Screen::Reset();
        engine::Random::Seed(12345);
        engine::Trace::SetCapture(true);
        engine::Trace::ClearCaptured();
        eng = std::make_unique<engine::Engine>();
        engine::InstallServices(*eng);
        // No device: the sounds are traced, not heard.
        engine::AudioMixer::Install(*eng, {.openDevice = false});
        auto source = std::make_unique<engine::InjectedInput>();
        input = source.get();
        engine::InputSystem::Find()->SetSource(std::move(source));
        return engine::InstallStore(*eng, store ? std::move(store) : engine::KeyValueStore::InMemory());
    }

    void SetUpGame(trayful::GameSetup setup = {}) {
        // A store in which the consent questions were answered on an earlier launch, so the first
        // scene takes taps at once (the consent tests make their own).
        engine::KeyValueStore& store = StartEngine();
        store.SetInt("TOS_AND_PP_1_ACCEPTED", 1);
        store.SetInt("ALLOW_PERSONALIZED_ADS_1", 0);
        store.SetInt("Trayful_PersonalizedAdsAsked", 1);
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
    /// Replaces the plan of shipped level 0 (the database is this test's own) and plays it.
    trayful::GameplayController* PlayPlan(std::vector<trayful::Items> plan, int seconds = 60) {
        trayful::LevelData* level = trayful::LevelList::Get()->Items[0].Get();
        level->items = std::move(plan);
        level->seconds = seconds;
        return PlayLevel(0);
    }
    /// A DEFINED entry of `count` items of a shipped kind.
    trayful::Items Defined(const std::string& kind, int count, bool goal) {
        trayful::Items e;
        e.selectionType = trayful::ObjectSelectionType::DEFINED;
        e.objectData = engine::AssetRef<trayful::ObjectData>("Data/Items/" + kind, &game->resources());
        e.numberOfObjects = count;
        e.isGameGoal = goal;
        return e;
    }
    /// An item of that kind still in the heap (selectable), or null.
    static trayful::SelectItemTest* HeapItem(trayful::GameplayController& gc, const std::string& kind, int skip = 0) {
        for (auto& ref : gc._levelObjects) {
            trayful::SelectItemTest* item = ref.Get();
            if (!item || item->gameObject().name != kind || !item->gameObject().activeInHierarchy()) continue;
            auto* col = item->gameObject().GetComponent<engine::Collider>();
            if (!col || !col->enabled()) continue;
            if (skip-- > 0) continue;
            return item;
        }
        return nullptr;
    }
    /// Kinds in the tray slots, left to right ("" for a free slot).
    static std::vector<std::string> Tray(const trayful::GameplayController& gc) {
        std::vector<std::string> out;
        for (auto& slot : gc.objectInPanel) {
            trayful::SelectItemTest* item = slot.selectedItem.Get();
            out.push_back(slot.isFree || !item ? "" : item->gameObject().name);
        }
        return out;
    }
    /// Picks one heap item of the kind and lets it land (and any match finish).
    void PickAndSettle(trayful::GameplayController& gc, const std::string& kind) {
        trayful::SelectItemTest* item = HeapItem(gc, kind);
        ASSERT_NE(item, nullptr) << "no " << kind << " left in the heap";
        gc.SelectItem(*item);
        Settle(gc);
    }
    void Settle(trayful::GameplayController& gc) {
        for (int i = 0; i < 600 && gc.movesInProgress() > 0; ++i) eng->Step();
        eng->Step();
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
