#pragma once
// The level designer's check: the bot plays every shipped level at several seeds and reports,
// per level, its win rate and the median seconds left.
namespace trayfulapp {

struct LevelsCheckOptions {
    int seeds = 5;
    int onlyLevel = -1;
};

/// Prints one JSON line per level and a closing line; 0 when every level was won at least once.
int RunLevelsCheck(const LevelsCheckOptions& options);

}  // namespace trayfulapp
