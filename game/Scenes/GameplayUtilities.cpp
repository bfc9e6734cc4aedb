#include "Core/Presenter/Boundrycubeposition.h"
#include "Core/Presenter/CanvasDeviceAdjust.h"
#include "Core/Presenter/DebugController.h"
#include "Core/Presenter/DebugOptions.h"
#include "Core/Presenter/GameplayController.h"
#include "Core/Presenter/KeyToButton.h"
#include "Core/Presenter/MouseFollow.h"
#include "Core/Presenter/MouseTrigger.h"
#include "Core/Presenter/RotatingCursor.h"
#include "Core/Presenter/VideoRecorder.h"
#include "Scenes/GameplayScene.h"
#include "Scenes/SceneHooks.h"

#include "engine/app/Engine.h"
#include "engine/camera/Camera.h"
#include "engine/core/Scene.h"
#include "engine/log/Log.h"
#include "engine/render/Material.h"
#include "engine/render/MeshRenderer.h"
#include "engine/render/Meshes.h"
#include "engine/ui/Button.h"
#include "engine/ui/Popup.h"
#include "engine/ui/RectTransform.h"
#include "engine/ui/UIManager.h"
#include "engine/ui/UiWidgets.h"

#include <string>
#include <vector>

namespace trayful {

using engine::GameObject;
using L = GameplayLayout;

namespace {

struct KeyBinding {
    const char* button;
    engine::KeyCode key;
};

/// The HUD's keys: 1 to 4 for the booster buttons (named after their boosters), M for the menu,
/// P for the settings.
constexpr KeyBinding kHudKeys[] = {
    {"Fan", engine::KeyCode::Alpha1},   {"Freeze", engine::KeyCode::Alpha2},
    {"Magnet", engine::KeyCode::Alpha3}, {"Undo", engine::KeyCode::Alpha4},
    {"MenuButton", engine::KeyCode::M}, {"Settings button", engine::KeyCode::P},
};

engine::Camera* SceneCamera(engine::Scene& scene) {
    for (auto& root : scene.roots())
        if (root->CompareTag("MainCamera"))
            if (auto* camera = root->GetComponent<engine::Camera>()) return camera;
    return engine::Camera::main();
}

engine::Button* FindButton(GameObject& root, const std::string& name) {
    std::vector<engine::Button*> buttons;
    root.GetComponentsInChildren<engine::Button>(buttons, true);
    for (engine::Button* b : buttons)
        if (b->gameObject().name == name) return b;
    return nullptr;
}

/// Puts a KeyToButton on every HUD button of kHudKeys found and not bound yet; returns the names
/// still missing.
std::vector<std::string> BindHudKeys(GameObject& hud) {
    std::vector<std::string> missing;
    for (const KeyBinding& binding : kHudKeys) {
        engine::Button* button = FindButton(hud, binding.button);
        if (!button) {
            missing.push_back(binding.button);
            continue;
        }
        GameObject& go = button->gameObject();
        if (go.GetComponent<KeyToButton>()) continue;
        go.AddComponent<KeyToButton>()->keycode = binding.key;
    }
    return missing;
}

/// The box is as wide as the camera's view: a "Box fit" frame at the box's front top edge (the
/// part nearest the camera, which must stay in view whole) holds the box scaled to one unit of
/// width, and Boundrycubeposition sets the frame's x scale to the view's width there.
void FitBox(engine::Scene& scene, GameObject& box, engine::Camera* camera) {
    GameObject* fit = scene.CreateGameObject("Box fit");
    fit->transform.localPosition = {0, L::kBoxHeight, -L::kBoxHalfZ};
    box.SetParent(fit, true);
    const float innerWidth = 2 * L::kBoxHalfX;
    box.transform.localScale.x /= innerWidth;
    fit->transform.localScale.x = innerWidth;  // the authored width until the fit runs
    auto* fitter = fit->AddComponent<Boundrycubeposition>();
    fitter->mainCamera = camera;
    fitter->cube = fit;
}

void AddMenuButton(GameObject& safeArea, GameplayController& controller) {
    engine::Button* menu = engine::UiWidgets::CreateButton(safeArea, "MenuButton", "Menu", {0.22f, 0.3f, 0.5f, 1},
                                                           {1, 1, 1, 1}, 44);
    // Under the top bar's left end, clear of the objectives, the timer and the settings.
    engine::UiWidgets::RectOf(menu->gameObject()).Place({0, 1}, {30, -290}, {170, 110});
    engine::Ref<GameplayController> gc(&controller);
    menu->onClick.AddListener([gc] {
        if (gc) gc->GoToMainMenu();
    });
}

#ifndef NDEBUG
/// The recording aids: a background panel far behind the box (plain sky colour, or green for
/// keying), the debug controller, and the debug options popup behind the settings popup.
void AddDebugTools(engine::Scene& scene, engine::Camera* camera) {
    const engine::Vec4 sky = camera ? camera->backgroundColor : engine::Vec4(0.55f, 0.72f, 0.93f, 1);
    GameObject* panel = scene.CreateGameObject("BackgroundPanel");
    panel->tag = DebugController::kBackgroundPanelTag;
    if (camera) {
        const engine::Transform& eye = camera->transform();
        panel->transform.localPosition = eye.position() + glm::normalize(eye.forward()) * 80.f;
        panel->transform.localRotation = eye.rotation();
    }
    panel->transform.localScale = {400, 400, 0.1f};
    auto normal = engine::Material::Unlit(sky, "Background");
    panel->AddComponent<engine::MeshRenderer>(engine::Meshes::Cube(), normal);

    GameObject* tools = scene.CreateGameObject("Debug tools");
    auto* debug = tools->AddComponent<DebugController>();
    debug->normalMaterial = normal;
    debug->cromaMaterial = engine::Material::Unlit({0, 1, 0, 1}, "Green screen");
    auto* options = tools->AddComponent<DebugOptions>();

    engine::UIManager* ui = engine::UIManager::current();
    if (!ui) return;
    if (!ui->HasPopup(DebugOptions::kPopupName)) ui->RegisterPopup(DebugOptions::kPopupName, &DebugOptions::BuildPopup);
    // Built now, in this scene, so its debug button can be bound before the player opens it.
    if (engine::Popup* settings = ui->GetPopup("PopupSettings")) {
        engine::Ref<DebugOptions> opts(options);
        if (settings->FindButton("Debug")) settings->SetButtonAction("Debug", [opts] {
            if (opts) opts->ShowDebugPanel();
        });
    }
}
#endif

/// The pointer's trail in recordings: a faint dot that eases after the pointer.
void AddPointerTrail(engine::Scene& scene, engine::Camera* camera) {
    GameObject* trail = scene.CreateGameObject("Pointer trail");
    auto* follow = trail->AddComponent<MouseFollow>();
    follow->moveSpeed = 0.3f;
    trail->AddComponent<MouseTrigger>();
    if (!camera) return;
    follow->pointerDepth = camera->nearClipPlane + 0.1f;
    trail->transform.localPosition = camera->transform().position();
    trail->transform.localRotation = camera->transform().rotation();
    float size = 0.012f * follow->pointerDepth;
    GameObject* dot = trail->CreateChild("Marker");
    dot->transform.localScale = {size, size, size};
    dot->AddComponent<engine::MeshRenderer>(engine::Meshes::Sphere(),
                                            engine::Material::Transparent({1, 1, 1, 0.45f}, "Pointer trail"));
}

}  // namespace

void AddGameplayUtilities(engine::Scene& scene, GameObject& hud, GameObject& box, GameplayController& controller,
                          const GameContext& context) {
    engine::Camera* camera = SceneCamera(scene);
    FitBox(scene, box, camera);

    GameObject& safeArea = CanvasDeviceAdjust::WrapContent(hud);
    AddMenuButton(safeArea, controller);

    // The booster bar is filled before this runs; buttons made later (in their own Start) are
    // bound on the first frame.
    if (!BindHudKeys(hud).empty()) {
        engine::Ref<GameObject> hudRef(&hud);
        scene.engine().tweens().DelayedCall(0, [hudRef] {
            GameObject* h = hudRef.Get();
            if (!h) return;
            for (const std::string& name : BindHudKeys(*h))
                engine::Log::Info("gameplay HUD: no button named '" + name + "', so its key is not bound");
        }, true);
    }

#ifndef NDEBUG
    AddDebugTools(scene, camera);
#endif
    if (context.rotatingCursor) RotatingCursor::Create(scene);
    if (!context.recordFolder.empty()) {
        VideoRecorder::Create(scene, context.recordFolder);
        AddPointerTrail(scene, camera);
    }
}

}  // namespace trayful
