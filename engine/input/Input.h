#pragma once
// Static facade over the live engine's input service, as gameplay code reads input. With no
// engine or no input service installed every query answers false / zero.
// Including this header brings the whole input module (state, sources, system).
#include "engine/core/Math.h"
#include "engine/input/InjectedInput.h"
#include "engine/input/InputSource.h"
#include "engine/input/InputState.h"
#include "engine/input/InputSystem.h"
#include "engine/input/KeyCode.h"
#include "engine/input/ScriptedInput.h"

namespace engine {

class Input {
public:
    static bool GetKey(KeyCode key);      ///< held this frame
    static bool GetKeyDown(KeyCode key);  ///< pressed this frame
    static bool GetKeyUp(KeyCode key);    ///< released this frame
    /// Only button 0 exists: the primary pointer (mouse button 0 or the first touch); other
    /// buttons answer false.
    static bool GetMouseButton(int button);
    static bool GetMouseButtonDown(int button);
    static bool GetMouseButtonUp(int button);
    /// Pointer position in pixels, origin bottom-left, z = 0.
    static Vec3 mousePosition();
    /// Any key or the pointer held.
    static bool anyKey();
    /// Any key or the pointer pressed this frame.
    static bool anyKeyDown();
};

}  // namespace engine
