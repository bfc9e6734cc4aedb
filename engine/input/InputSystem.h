#pragma once
// The engine's input service: owns the current input source (swappable) and the frame's state,
// and polls the source in the engine's input phase.
#include "engine/input/InputSource.h"
#include "engine/input/InputState.h"

#include <memory>

namespace engine {

class Engine;

class InputSystem {
public:
    /// The engine's input service, made and hooked into the input phase on first call.
    static InputSystem& Install(Engine& engine);
    /// The live engine's input service, or nullptr when there is none.
    static InputSystem* Find();

    explicit InputSystem(Engine& engine);
    ~InputSystem();
    InputSystem(const InputSystem&) = delete;

    /// Replaces the source (nullptr: no input). What is held stays held until a source reports
    /// otherwise.
    void SetSource(std::unique_ptr<InputSource> source);
    /// Makes a source of type T, installs it and returns it (owned by the system).
    template <class T, class... Args>
    T& UseSource(Args&&... args) {
        auto s = std::make_unique<T>(std::forward<Args>(args)...);
        T& ref = *s;
        SetSource(std::move(s));
        return ref;
    }
    InputSource* source() const { return m_source.get(); }
    InputState& state() { return m_state; }
    const InputState& state() const { return m_state; }

    /// One input phase: begins the state's frame and polls the source (the engine hook calls it).
    void Poll();

private:
    Engine& m_engine;
    int m_hook = 0;
    std::unique_ptr<InputSource> m_source;
    InputState m_state;
};

}  // namespace engine
