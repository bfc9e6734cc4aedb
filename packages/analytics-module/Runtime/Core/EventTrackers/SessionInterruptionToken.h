#pragma once

namespace TModules::Analytics {

/// Set by a tracker around an action of its own that sends the application to the background
/// (a store page, a share sheet). While any tracker's token is active, the module treats pause
/// and resume as a controlled interruption and leaves the session alone.
struct SessionInterruptionToken {
    bool isActive = false;
};

}  // namespace TModules::Analytics
