#pragma once
// Marks the object that stands for the pointer in the scene (the pointer trail of recordings).
// It has no settings and no behaviour of its own.
#include "engine/core/Component.h"

namespace trayful {

class MouseTrigger : public engine::Component {
    ENGINE_COMPONENT(MouseTrigger)
};

}  // namespace trayful
