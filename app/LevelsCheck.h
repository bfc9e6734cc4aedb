#pragma once
// The level designer's check: the bot plays every shipped level at several seeds and reports,
// per level, its win rate and the median seconds left.
#include <string>

namespace trayfulapp {

struct LevelsCheckOptions {
    int seeds = 5;
    int onlyLevel = -1;
    std::string assetsRoot;  ///< the game's assets folder (empty: the shipped one)
};

/// Prints one JSON line per level and a closing line; 0 when every level was won at least once
/// and no session failed. A failed session (the run could not start, or the level could not be
/// built whole) is listed in its level's line under "failed" with its seed and reason. Each run
/// gets a fresh data folder of its own, so checks may run side by side.
int RunLevelsCheck(const LevelsCheckOptions& options);

}  // namespace trayfulapp
