/*
 * Plain static forwarders that add no logic, so a test runs the same tray, loss and clock code as
 * the level itself and can reach states that picks alone would not give.
 */
#pragma once
// Reaches the controller's private tray operations from the tests.
#include "Core/Presenter/GameplayController.h"

namespace trayful {

struct GameplayControllerTestAccess {
    static void MoveAllObjectsToLeft(GameplayController& gc) { gc.MoveAllObjectsToLeft(); }
    static void MoveItemToPosition(GameplayController& gc, size_t slot, engine::Vec3 p, float t, bool disable,
                                   std::function<void()> cb) {
        gc.MoveItemToPosition(slot, p, t, disable, std::move(cb));
    }
    static void GameOver(GameplayController& gc) { gc.GameOver(); }
    static void DisplayTime(GameplayController& gc, float t) { gc.DisplayTime(t); }
    static void SetTimer(GameplayController& gc, float t) { gc._timer = t; }
    // Returns the live map by reference, so a test's write changes what the next pick counts down
    // from.
    static nlohmann::ordered_map<std::string, int32_t>& Objectives(GameplayController& gc) { return gc._objectives; }
};

}  // namespace trayful
