/*
 * Holds the one live controller in a static reference that Instance and Awake can each fill,
 * whichever runs first.
 */
#include "Core/Presenter/LevelController.h"

#include "engine/app/Engine.h"
#include "engine/camera/Screen.h"
#include "engine/core/Scene.h"

namespace trayful {

LevelController* LevelController::Instance() {
    if (LevelController* live = _instance.Get()) return live;
    engine::Engine* e = engine::Engine::TryCurrent();
    _instance = e ? e->FindObjectOfType<LevelController>() : nullptr;
    return _instance.Get();
}

void LevelController::Awake() {
    LevelController* live = _instance.Get();
    if (live && live != this) {
        engine::Destroy(&gameObject());
    } else {
        _instance = this;
        engine::DontDestroyOnLoad(&gameObject());
    }
    // Reached by a duplicate as well, so each Awake requests the resolution with its own width and
    // height.
    engine::Screen::SetResolution(widthScreen, heightScreen, true);
}

}  // namespace trayful
