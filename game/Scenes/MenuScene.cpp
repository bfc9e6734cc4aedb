#include "Scenes/MenuScene.h"

#include "Core/Presenter/LevelController.h"

#include "engine/app/Engine.h"
#include "engine/camera/Camera.h"
#include "engine/core/Scene.h"
#include "engine/ui/Button.h"
#include "engine/ui/RectTransform.h"
#include "engine/ui/Text.h"
#include "engine/ui/UiWidgets.h"

namespace trayful {

void BuildMenuScene(engine::Scene& scene, const GameContext&) {
    scene.CreateGameObject("LevelController")->AddComponent<LevelController>();
    engine::GameObject* camGo = scene.CreateGameObject("Main Camera");
    camGo->tag = "MainCamera";
    camGo->AddComponent<engine::Camera>()->backgroundColor = {0.55f, 0.72f, 0.93f, 1};

    engine::GameObject* canvas = engine::UiWidgets::CreateCanvas(scene, "Menu", 0);
    engine::Text* title = engine::UiWidgets::CreateText(*canvas, "Title", "Trayful", 150, {1, 1, 1, 1});
    engine::UiWidgets::RectOf(title->gameObject()).Place({0.5f, 1}, {0, -420}, {1000, 220});
    engine::Button* play = engine::UiWidgets::CreateButton(*canvas, "Play", "Play", {0.28f, 0.72f, 0.38f, 1},
                                                           {1, 1, 1, 1}, 80);
    engine::UiWidgets::RectOf(play->gameObject()).Place({0.5f, 0.5f}, {0, 0}, {560, 200});
    engine::Engine* e = &scene.engine();
    play->onClick.AddListener([e] { e->scenes().LoadScene(kGameplayScene); });
}

}  // namespace trayful
