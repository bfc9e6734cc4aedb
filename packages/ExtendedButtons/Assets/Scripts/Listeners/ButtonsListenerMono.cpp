/*
 * Runs the derived listener on each engine update and answers its two questions: which button the
 * pointer ray finds, and whether the pointer is over the interface.
 */
#include "packages/ExtendedButtons/Assets/Scripts/Listeners/ButtonsListenerMono.h"

#include "packages/ExtendedButtons/Assets/Scripts/Buttons/Button3D.h"

#include "engine/app/Engine.h"
#include "engine/camera/Camera.h"
#include "engine/core/GameObject.h"
#include "engine/physics/Physics.h"
#include "engine/ui/EventSystem.h"

namespace ExtendedButtons {

void ButtonsListenerMono::Update() { Listener(); }

Button3D* ButtonsListenerMono::PickButton(engine::Camera* camera, const engine::Vec3& pointer, float maxDistance,
                                          uint32_t layerMask) {
    if (!camera) return nullptr;
    engine::RaycastHit hit;
    // Only the object the ray reports is examined, so a collider without a button hides a button
    // behind it.
    if (!engine::Physics::Raycast(camera->ScreenPointToRay(pointer), maxDistance, layerMask, hit) || !hit.gameObject)
        return nullptr;
    Button3D* button = hit.gameObject->GetComponent<Button3D>();
    // A switched-off button looks like a miss, which makes the listeners end its hover with
    // onExit.
    return button && button->Interactable() ? button : nullptr;
}

bool ButtonsListenerMono::PointerOverInterface() const {
    // With no event system the answer is false, so 3D buttons also work without a UI.
    const engine::EventSystem* events = engine().FindService<engine::EventSystem>();
    return events && events->IsPointerOverGameObject();
}

}  // namespace ExtendedButtons
