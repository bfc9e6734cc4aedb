/*
 * Ties an input source and an InputState to the engine through a hook that calls Poll, removed in
 * the destructor because it captures this.
 */
#include "engine/input/InputSystem.h"

#include "engine/app/Engine.h"

namespace engine {

InputSystem& InputSystem::Install(Engine& engine) {
    if (InputSystem* existing = engine.FindService<InputSystem>()) return *existing;
    return engine.SetService(std::make_unique<InputSystem>(engine));
}

InputSystem* InputSystem::Find() {
    Engine* e = Engine::TryCurrent();
    return e ? e->FindService<InputSystem>() : nullptr;
}

InputSystem::InputSystem(Engine& engine) : m_engine(engine) {
    m_hook = m_engine.AddInputHook([this] { Poll(); });
}

InputSystem::~InputSystem() { m_engine.RemoveHook(m_hook); }

void InputSystem::SetSource(std::unique_ptr<InputSource> source) { m_source = std::move(source); }

void InputSystem::Poll() {
    // Polling first would let BeginFrame copy a new press into before, and GetKeyDown would miss
    // it.
    m_state.BeginFrame();
    if (m_source) m_source->Poll(m_state);
}

}  // namespace engine
