#pragma once
// Process-wide facts of the screen the game draws on: the window in windowed runs, a virtual
// screen in headless runs and tests. Pixels, origin at the bottom-left corner. Main thread only.
#include "engine/core/Math.h"

#include <optional>

namespace engine {

class Screen {
public:
    static int width();   ///< pixels
    static int height();  ///< pixels
    static float dpi();   ///< dots per inch
    /// The area not covered by notches and rounded corners; pixels, origin bottom-left.
    static Rect safeArea();
    static bool fullScreen();

    /// Records a resolution request for the window layer; in headless runs (or with no engine)
    /// it is applied to the virtual screen at once. Sizes below 1 are refused with a logged error.
    static void SetResolution(int width, int height, bool fullscreen);
    static bool HasResolutionRequest();
    /// The last requested size (0,0 when none was made).
    static Vec2 RequestedResolution();
    static bool RequestedFullScreen();
    /// Forgets the pending request (the window layer calls this once it has applied it).
    static void ClearResolutionRequest();
    /// While set, resolution requests are dropped: the screen's size belongs to its owner (a
    /// picture of a given size, a window whose size the user chose). Reset clears it.
    static void IgnoreResolutionRequests(bool ignore);

    /// Sets the screen's facts: headless runs, tests, and the window layer on resize. The safe
    /// area defaults to the whole screen and is clipped to it. Sizes below 1 or a dpi not above 0
    /// are refused with a logged error (nothing changes).
    static void SetVirtual(int width, int height, float dpi, std::optional<Rect> safeArea = {});
    /// Back to the defaults: 1080x1920, 420 dpi, the whole screen safe, no request pending.
    static void Reset();
};

}  // namespace engine
