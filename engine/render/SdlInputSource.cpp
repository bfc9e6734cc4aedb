/*
 * Pumps the window's events and replays the collected input onto the engine's InputState, in the
 * order it arrived.
 */
#include "engine/render/SdlInputSource.h"

#include "engine/input/InputState.h"
#include "engine/render/Window.h"

namespace engine {

void SdlInputSource::Poll(InputState& state) {
    if (!m_window) return;
    // Must come before TakeInputEvents, which only hands over what polling has queued; without a
    // window the state stays as it was.
    m_window->PollEvents();
    for (const WindowInputEvent& e : m_window->TakeInputEvents()) {
        switch (e.kind) {
            case WindowInputEvent::Kind::Key: state.SetKey(e.key, e.down); break;
            case WindowInputEvent::Kind::Pointer: state.SetPointer(e.position, e.down); break;
            case WindowInputEvent::Kind::PointerMove: state.SetPointerPosition(e.position); break;
            case WindowInputEvent::Kind::ReleaseAll: state.ReleaseAll(); break;
        }
    }
}

}  // namespace engine
