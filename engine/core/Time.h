#pragma once
// Frame timing as components read it. Written by the frame loop only.
#include <cstdint>

namespace engine {

struct Time {
    double deltaTime = 0;          ///< scaled seconds of this frame
    double unscaledDeltaTime = 0;  ///< real seconds of this frame
    double timeScale = 1;
    double time = 0;               ///< scaled seconds since the engine started
    double unscaledTime = 0;       ///< real seconds since the engine started
    double fixedDeltaTime = 0.02;  ///< physics step
    double maximumDeltaTime = 0.25;  ///< longer frames are cut to this (for the scaled clock)
    int64_t frameCount = 0;
};

}  // namespace engine
