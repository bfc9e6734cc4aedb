/*
 * Gives a 3D button its events and checks on waking that a pointer ray can find it; raising the
 * events is left to the listeners.
 */
#include "packages/ExtendedButtons/Assets/Scripts/Buttons/Button3D.h"

#include "engine/core/GameObject.h"
#include "engine/log/Log.h"
#include "engine/physics/Collider.h"

namespace ExtendedButtons {

void Button3D::Init() {
    if (isInit) return;
    isInit = true;
    CreateIfAbsent(onEnter);
    CreateIfAbsent(onDown);
    CreateIfAbsent(onUp);
    CreateIfAbsent(onClick);
    CreateIfAbsent(onExit);
    CreateIfAbsent(onBeginDrag);
    CreateIfAbsent(onDrag);
    CreateIfAbsent(onEndDrag);
}

void Button3D::Awake() {
    Init();
    // A missing collider is only logged: Init has already run, so code that adds listeners still
    // finds the events.
    if (!gameObject().GetComponent<engine::Collider>())
        engine::Log::Error("Button3D on '" + gameObject().name +
                           "' has no Collider on its object, so no pointer ray can reach it; add a collider before the Button3D");
}

}  // namespace ExtendedButtons
