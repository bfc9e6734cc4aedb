#pragma once
// A headless world for driving 3D buttons through real frames: a manual-clock engine with input
// injected, physics, one scene, a 1080 x 1920 screen and a camera at the origin looking along +Z.
#include "packages/ExtendedButtons/Assets/Scripts/Buttons/Button3D.h"

#include "engine/app/Engine.h"
#include "engine/camera/Camera.h"
#include "engine/camera/Screen.h"
#include "engine/core/GameObject.h"
#include "engine/core/Scene.h"
#include "engine/input/Input.h"
#include "engine/physics/Physics.h"

#include <cctype>
#include <string>
#include <vector>

namespace buttonstest {

enum class Act { Down, Move, Hold, Up };

/// One frame of a gesture: what the pointer does, at an offset in pixels from the target button's
/// centre on screen. switchOff makes the target non-interactable just before the frame.
struct Step {
    Act act;
    engine::Vec2 offset{0, 0};
    bool switchOff = false;
};

/// A test-name-safe form of a case description (gtest names allow letters, digits and '_').
inline std::string CaseName(const char* description) {
    std::string n;
    for (const char* c = description; *c; ++c) n += std::isalnum(static_cast<unsigned char>(*c)) ? *c : '_';
    return n;
}

/// Pixels that put the pointer well off a button made with the default size.
inline constexpr engine::Vec2 kOff{0, 600};

struct World {
    // The log outlives the engine: destroying the scene must not touch a freed log.
    std::vector<std::string> log;
    int step = 0;
    engine::Engine eng;
    engine::Scene* scene = nullptr;
    engine::InjectedInput* input = nullptr;
    engine::Camera* camera = nullptr;

    explicit World(bool tagCameraAsMain = true) {
        engine::Screen::SetVirtual(1080, 1920, 420);
        input = &engine::InputSystem::Install(eng).UseSource<engine::InjectedInput>();
        engine::Physics::Install(eng);
        eng.scenes().Register("Test", [](engine::Scene&) {});
        eng.scenes().LoadSceneNow("Test");
        scene = eng.scenes().active();
        engine::GameObject* cam = scene->CreateGameObject("Camera");
        if (tagCameraAsMain) cam->tag = "MainCamera";
        camera = cam->AddComponent<engine::Camera>();
    }
    ~World() { engine::Screen::Reset(); }

    /// A cube with its collider, then its Button3D, whose events are logged under label.
    ExtendedButtons::Button3D* AddButton(const std::string& name, engine::Vec3 position, std::string label = "",
                                         int layer = 0, engine::Vec3 size = engine::Vec3(2)) {
        engine::GameObject* go = scene->CreateGameObject(name);
        go->transform.localPosition = position;
        go->SetLayer(layer);
        go->AddComponent<engine::BoxCollider>()->size = size;
        auto* button = go->AddComponent<ExtendedButtons::Button3D>();
        Watch(*button, std::move(label));
        return button;
    }

    /// Logs every event of the button as "<label>.<step>:<event>" ("<step>:<event>" unlabelled).
    void Watch(ExtendedButtons::Button3D& b, std::string label) {
        auto note = [this, label](const char* what) {
            return [this, label, what] {
                log.push_back((label.empty() ? "" : label + ".") + std::to_string(step) + ":" + what);
            };
        };
        b.onEnter->AddListener(note("enter"));
        b.onDown->AddListener(note("down"));
        b.onUp->AddListener(note("up"));
        b.onClick->AddListener(note("click"));
        b.onExit->AddListener(note("exit"));
        b.onBeginDrag->AddListener(note("beginDrag"));
        b.onDrag->AddListener(note("drag"));
        b.onEndDrag->AddListener(note("endDrag"));
    }

    /// Screen pixels of the object's centre.
    engine::Vec2 PixelOf(const engine::GameObject& go) const {
        engine::Vec3 p = camera->WorldToScreenPoint(go.transform.position());
        return {p.x, p.y};
    }

    /// Runs one frame per step, offsets measured from target's centre on screen.
    void Run(const std::vector<Step>& steps, ExtendedButtons::Button3D& target) {
        const engine::Vec2 base = PixelOf(target.gameObject());
        for (size_t i = 0; i < steps.size(); ++i) {
            step = static_cast<int>(i);
            const Step& s = steps[i];
            if (s.switchOff) target.SetInteractable(false);
            const engine::Vec2 p = base + s.offset;
            switch (s.act) {
                case Act::Down: input->PointerDown(p); break;
                case Act::Move: input->SetPointer(p); break;
                case Act::Hold: break;
                case Act::Up: input->PointerUp(p); break;
            }
            eng.Step();
        }
    }
};

}  // namespace buttonstest
