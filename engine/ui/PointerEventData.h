#pragma once
// What a pointer handler is told about the primary pointer.
#include "engine/core/GameObject.h"
#include "engine/core/Math.h"
#include "engine/core/Object.h"

namespace engine {

struct PointerEventData {
    Vec2 position{0, 0};       ///< pixels, origin bottom-left
    Vec2 delta{0, 0};          ///< pixels moved since the previous frame
    Vec2 pressPosition{0, 0};  ///< where the current press began
    int button = 0;            ///< always the primary pointer
    bool dragging = false;
    bool eligibleForClick = false;
    Ref<GameObject> pointerCurrentRaycast;  ///< topmost element under the pointer
    Ref<GameObject> pointerEnter;           ///< that element while hovered
    Ref<GameObject> pointerPress;           ///< object handling the current press
    Ref<GameObject> rawPointerPress;        ///< element first hit by the current press
    Ref<GameObject> pointerDrag;            ///< object handling drags of the current press
};

}  // namespace engine
