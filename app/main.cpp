// The trayful executable: the game in a window, headless runs for tests and automation,
// screenshots, the level designer's check, and the outside services' outboxes.
#include "LevelsCheck.h"
#include "OutboxCommand.h"
#include "Session.h"
#include "StopSignals.h"

#include <CLI/CLI.hpp>

#if defined(__GLIBC__)
#include <malloc.h>
#endif

#include <cmath>
#include <cstdio>
#include <iterator>
#include <string>
#include <vector>

namespace {

// A level index: 0 or more; the session checks it against the catalogue's size.
const CLI::Validator kLevelIndex(
    [](std::string& value) -> std::string {
        int n = 0;
        try {
            size_t used = 0;
            // stoi stops quietly at the first character it can't use, so the count of characters
            // read decides: "3x" gives n = 3 with used = 1 against a size of 2 and is refused,
            // while "12" gives used = 2 and passes.
            n = std::stoi(value, &used);
            if (used != value.size()) return "'" + value + "' is not a level number (levels are numbered from 0)";
        } catch (const std::exception&) {
            // Text with no leading number ("abc") and numbers too large for an int ("99999999999")
            // arrive here as exceptions from stoi, and both get the same message as trailing junk.
            return "'" + value + "' is not a level number (levels are numbered from 0)";
        }
        // CLI11 takes an empty string as "valid" and any other text as the error to report. "-1"
        // parses cleanly but is refused here, so a level of -1 in the options can only mean that
        // none was given.
        return n < 0 ? "levels are numbered from 0; " + value + " is not one" : std::string();
    },
    "LEVEL");

// A number of seconds: finite and above 0 ("nan" and "inf" parse as numbers but bound nothing).
const CLI::Validator kSeconds(
    [](std::string& value) -> std::string {
        try {
            size_t used = 0;
            double d = std::stod(value, &used);
            // Refusing 0 keeps it free for its meaning in maxSeconds, where 0 selects the default
            // limit. "1.5" passes; "1.5s" fails on the length, "nan" on isfinite.
            if (used == value.size() && std::isfinite(d) && d > 0) return std::string();
        } catch (const std::exception&) {
        }
        // Shared exit for every refusal: the failed test above falls through to it, and so does an
        // exception from stod, such as for "abc" or "1e999".
        return "'" + value + "' is not a number of seconds above 0";
    },
    "SECONDS");

}  // namespace

int main(int argc, char** argv) {
#if defined(__GLIBC__)
    // A software GL driver allocates and frees large buffers in every frame. By default the freed
    // top of the heap goes back to the system each time and the next frame faults every page of it
    // in again: a quarter of a frame on llvmpipe. Freed memory up to 64 MB stays in the heap.
    mallopt(M_TRIM_THRESHOLD, 64 << 20);
#endif
    // Done before parsing, so the handlers are in place whichever command is chosen below.
    trayfulapp::InstallStopSignals();
    CLI::App app{"Trayful: a casual 3D matching puzzle"};
    // Zero or one subcommand: with none, the program goes on to the windowed session at the end of
    // main.
    app.require_subcommand(0, 1);
    // CLI11 holds references to these fields and fills them in during parse, so this struct and
    // the ones below must stay alive in main until then. A field whose option isn't given keeps
    // the value it had before.
    trayfulapp::SessionOptions play;
    app.add_option("--level", play.level, "Level index to open (default: the level select)")->check(kLevelIndex);
    app.add_option("--data-dir", play.dataDir, "Folder of the saved progress and settings");
    app.add_option("--seed", play.seed, "Seed of the random source (default: from the clock)");
    app.add_option("--trace", play.traceFile, "Write the run's trace (JSON lines) to this file");
    app.add_option("--width", play.width, "Window width in pixels")->check(CLI::Range(200, 8192));
    app.add_option("--height", play.height, "Window height in pixels")->check(CLI::Range(200, 8192));
    app.add_flag("--print-startup", play.printStartup, "Print the time to the first presented frame");
    app.add_flag("--profile", play.profile, "Print frame-time and memory figures when the window closes");
    app.add_flag("--rotating-cursor", play.rotatingCursor, "Draw the turning cursor (for recordings)");
    app.add_option("--record", play.recordFolder, "Record frames as PNG files into this folder");
    app.add_option("--capture-frame", play.captureFile,
                   "When the window closes, write its last frame's draw data to this file (bench/window.sh)");

    // Play and runs report to the analytics module (its clients keep their outboxes in the data folder).
    play.analytics = true;
    // A struct apart from play, because the top-level options are separate from the subcommand's:
    // in "trayful --level 3 run" the 3 goes to play.level, and the run still starts with level -1,
    // which plays level 0.
    trayfulapp::SessionOptions run;
    run.headless = true;
    run.analytics = true;
    CLI::App* runCmd = app.add_subcommand("run", "Run a level");
    runCmd->add_flag("--headless", run.headless, "Run without a window (the default for run)");
    runCmd->add_option("--level", run.level, "Level index (default 0)")->check(kLevelIndex);
    runCmd->add_option("--seed", run.seed, "Seed of the random source");
    runCmd->add_flag("--autoplay", run.autoplay, "Let the bot play through the pointer");
    runCmd->add_flag("--storm", run.storm,
                     "With --autoplay: tap like a hurried player (every 1-40 frames, boosters too) and check the "
                     "tray after every frame");
    // The file's existence is checked while parsing, so a wrong path ends with exit code 2 before
    // any session starts.
    runCmd->add_option("--script", run.scriptFile, "Script of taps, waits and keys")->check(CLI::ExistingFile);
    runCmd->add_option("--trace", run.traceFile, "Write the run's trace (JSON lines) to this file");
    runCmd->add_option("--data-dir", run.dataDir, "Folder of the saved progress and settings");
    runCmd->add_option("--bot-pause", run.botPauseFrames, "Frames the bot waits between taps")->check(CLI::Range(0, 600));
    runCmd->add_flag("--profile", run.profile, "Add frame-time and memory figures to the summary");
    runCmd->add_flag("--rotating-cursor", run.rotatingCursor, "Draw the turning cursor (for recordings)");
    runCmd->add_option("--record", run.recordFolder, "Record frames as PNG files into this folder");
    runCmd->add_option("--max-seconds", run.maxSeconds, "Stop after this much game time (default: the level's time + 15 s)")
        ->check(kSeconds);

    // Analytics keeps its default of false here, unlike in play and run.
    trayfulapp::SessionOptions shot;
    shot.headless = true;
    CLI::App* shotCmd = app.add_subcommand("screenshot", "Render a level in progress to a PNG");
    shotCmd->add_option("file", shot.screenshotFile, "PNG file to write")->required();
    shotCmd->add_option("--level", shot.level, "Level index (default 0)")->check(kLevelIndex);
    shotCmd->add_flag("--menu", shot.menu, "Shoot the level select instead of a level");
    shotCmd->add_option("--seed", shot.seed, "Seed of the random source");
    // 0 is accepted here, unlike for --max-seconds, and asks for no bot play before the shot.
    shotCmd->add_option("--after", shot.screenshotAfter, "Seconds of bot play before the shot")->check(CLI::NonNegativeNumber);
    shotCmd->add_option("--width", shot.width, "Image width in pixels")->check(CLI::Range(200, 8192));
    shotCmd->add_option("--height", shot.height, "Image height in pixels")->check(CLI::Range(200, 8192));
    shotCmd->add_option("--data-dir", shot.dataDir, "Folder of the saved progress and settings");

    trayfulapp::LevelsCheckOptions check;
    CLI::App* levelsCmd = app.add_subcommand("levels", "Level designer's tools");
    CLI::App* checkCmd = levelsCmd->add_subcommand("check", "Let the bot play every level at several seeds");
    // "trayful levels" alone is a parse error, so the dispatch below needs to test only checkCmd.
    levelsCmd->require_subcommand(1);
    checkCmd->add_option("--seeds", check.seeds, "Seeds per level")->check(CLI::Range(1, 100));
    checkCmd->add_option("--level", check.onlyLevel, "Check only this level")->check(kLevelIndex);

    trayfulapp::OutboxOptions outbox;
    CLI::App* outboxCmd = app.add_subcommand("outbox", "Print what each outside service's client received, newest last");
    outboxCmd->add_option("--data-dir", outbox.dataDir, "Folder of the saved progress and settings");
    outboxCmd->add_option("--service", outbox.service, "Only this service")
        ->check(CLI::IsMember(std::vector<std::string>(std::begin(trayfulapp::kOutboxServices), std::end(trayfulapp::kOutboxServices))));
    outboxCmd->add_flag("--json", outbox.json, "One JSON object per line instead of a table");

    try {
        app.parse(argc, argv);
    } catch (const CLI::ParseError& e) {
        // --help also leaves parse as an exception, with exit code 0; app.exit prints the help
        // text and returns that 0.
        if (e.get_exit_code() == 0) return app.exit(e);
        // Real errors bypass app.exit to keep them to this program's own prefix and exit code 2,
        // the code RunSession also uses for bad input.
        std::fprintf(stderr, "trayful: %s\n", e.what());
        return 2;
    }
    // Counted after parse, since the value alone can't tell: "--seed 1" leaves the same seed as
    // the default.
    play.seedGiven = app.count("--seed") > 0;
    // Either option is enough: "--width 800" alone fixes the window at 800 x 960, the height
    // coming from the default.
    play.sizeGiven = app.count("--width") + app.count("--height") > 0;
    run.seedGiven = runCmd->count("--seed") > 0;
    // --storm works without --autoplay on the command line, since it switches the bot on itself.
    if (run.storm) run.autoplay = true;
    // An App converts to true when its subcommand was on the command line. At most one of these
    // tests can hold, so their order doesn't matter.
    if (*runCmd) return trayfulapp::RunSession(run);
    if (*shotCmd) return trayfulapp::RunSession(shot);
    if (*checkCmd) return trayfulapp::RunLevelsCheck(check);
    if (*outboxCmd) return trayfulapp::RunOutbox(outbox);
    return trayfulapp::RunSession(play);
}
