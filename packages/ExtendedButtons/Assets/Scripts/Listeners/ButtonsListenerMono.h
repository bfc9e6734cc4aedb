#pragma once
// Base of the scene listeners: a component whose per-frame update runs Listener(). Each listener
// raises its own events, so two listeners in one scene make every 3D button hear everything twice.
#include "packages/ExtendedButtons/Assets/Scripts/Listeners/IButtonsListener.h"

#include "engine/core/Component.h"
#include "engine/core/Math.h"

#include <cstdint>

namespace engine {
class Camera;
}

namespace ExtendedButtons {

class Button3D;

class ButtonsListenerMono : public engine::Component, public IButtonsListener {
public:
    void Listener() override = 0;
    /// The engine's per-frame step: calls Listener().
    void Update() override;

protected:
    /// The interactable Button3D on the object the ray from camera through the pointer (screen
    /// pixels) hits first within maxDistance world units on the layers of layerMask; nullptr
    /// when there is no camera, no hit, or the hit object's button is absent or not interactable.
    static Button3D* PickButton(engine::Camera* camera, const engine::Vec3& pointer, float maxDistance, uint32_t layerMask);
    /// True when the engine has a UI event system and the pointer is over one of its elements.
    bool PointerOverInterface() const;
};

}  // namespace ExtendedButtons
