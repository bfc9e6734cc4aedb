/*
 * Turns a click into a level choice held by the level controller. Start judges the level once, to
 * set whether the button is interactable, and then hooks up the click. LoadLevel tests the lock
 * and the problem again on its own, since it is public and can be called without a click.
 */
#include "Core/Presenter/LevelButton.h"

#include "Core/Data/LevelList.h"
#include "Core/Presenter/LevelController.h"

#include "engine/core/GameObject.h"
#include "engine/log/Log.h"

#include <string>

namespace trayful {

namespace {

// A missing catalogue counts as zero levels, which makes every index unselectable.
int LevelCount() {
    LevelList* levels = LevelList::Get();
    return levels ? static_cast<int>(levels->Items.size()) : 0;
}

}  // namespace

// With 10 levels, indexes 0 to 9 pass, while -1 and 10 fail.
bool LevelButton::selectable() const {
    return !locked && problem.empty() && levelIndex >= 0 && levelIndex < LevelCount();
}

void LevelButton::Start() {
    _button = gameObject().GetComponent<engine::Button>();
    if (!_button) {
        engine::Log::Error("LevelButton on '" + gameObject().name + "': the object has no Button, so level " +
                           std::to_string(levelIndex) + " cannot be selected");
        return;
    }
    // A negative index names no level either: it would open an empty gameplay scene.
    if (!selectable()) _button->SetInteractable(false);
    // The listener tests this reference before use, so a click does nothing once the component is
    // gone.
    engine::Ref<LevelButton> self(this);
    _button->onClick.AddListener([self] {
        if (self) self->LoadLevel();
    });
}

void LevelButton::LoadLevel() {
    if (locked) {
        engine::Log::Info("LevelButton: level " + std::to_string(levelIndex) + " is locked");
        return;
    }
    if (!problem.empty()) {
        engine::Log::Info("LevelButton: level " + std::to_string(levelIndex) + " cannot be played: " + problem);
        return;
    }
    LevelController* controller = LevelController::Instance();
    if (!controller) {
        engine::Log::Error("LevelButton: no LevelController is loaded, so level " + std::to_string(levelIndex) +
                           " cannot be selected");
        return;
    }
    controller->_currentLevelIndex = levelIndex;
}

}  // namespace trayful
