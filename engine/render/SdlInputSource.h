#pragma once
// Input from the game window: keys, and mouse button 0 or the first touch as the primary
// pointer (pixels, origin bottom-left). Pumps the window's events each time it is polled.
#include "engine/input/InputSource.h"

#include <memory>

namespace engine {

class Window;

class SdlInputSource : public InputSource {
public:
    explicit SdlInputSource(std::shared_ptr<Window> window) : m_window(std::move(window)) {}
    void Poll(InputState& state) override;

private:
    std::shared_ptr<Window> m_window;
};

}  // namespace engine
