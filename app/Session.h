#pragma once
// One run of the game: in a window, or headless with the bot or a script.
#include <cstdint>
#include <string>
#include <vector>

namespace trayfulapp {

struct SessionOptions {
    bool headless = false;
    int level = -1;            ///< -1: the window opens on the first scene; headless runs play level 0
    uint64_t seed = 1;
    bool seedGiven = false;
    bool autoplay = false;
    bool storm = false;        ///< with autoplay: hurried taps, boosters, and the tray checked every frame
    std::string scriptFile;
    std::string traceFile;
    std::string dataDir;
    bool printStartup = false;
    int width = 540, height = 960;  ///< window size, pixels
    bool sizeGiven = false;         ///< the window keeps width x height whatever the game asks for
    double maxSeconds = 0;          ///< headless: stop after this much game time from the start (0: the level's time + 15 s)
    std::string screenshotFile;     ///< screenshot mode: write this PNG and stop
    bool menu = false;              ///< headless: stay on the first scene (no level)
    double screenshotAfter = 6;     ///< screenshot mode: seconds of play (autoplay) before the shot
    bool quiet = false;             ///< no summary line
    int botPauseFrames = 6;         ///< frames the bot waits between taps
    bool profile = false;           ///< add frame-time and memory figures to the summary
    bool rotatingCursor = false;    ///< draw the turning cursor (recordings)
    std::string recordFolder;       ///< record frames into this folder
    std::string captureFile;        ///< window: write the last frame's draw data here when the window closes
    std::string assetsRoot;         ///< the game's assets folder (empty: the shipped one)
    bool analytics = false;         ///< start the analytics module once the terms are accepted (one run per process)
};

struct SessionResult {
    int level = -1;
    std::string result;  ///< "won", "lost" or "unfinished"
    std::string ended;   ///< why the run stopped: "level ended", "script done", "quit", "time limit", ...
    int trayFaults = 0;  ///< storm runs: frames in which the tray broke a rule
    double seconds = 0, timeLeft = 0;
    int taps = 0, matches = 0;
    std::vector<std::string> buildErrors;  ///< what went wrong while the level was built (empty: nothing)
};

/// Runs the session; returns the process exit code (0 when the run completed, whatever the
/// level's result; 2 for bad input and 1 when the trace or the summary could not be written
/// whole, each with a one-line error on stderr).
int RunSession(const SessionOptions& options, SessionResult* result = nullptr);

/// The one-line error of the last RunSession that failed on this thread's process ("" after a
/// run that completed).
const std::string& LastSessionFailure();

}  // namespace trayfulapp
