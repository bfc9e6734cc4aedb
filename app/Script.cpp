/*
 * Turns script text into a list of commands, one line at a time, and stops at the first line it
 * cannot accept. Each line loses its comment, is split into words, and is checked for argument
 * count and number ranges before its command is stored. The session later converts these numbers
 * to float and int and looks up key names without checking again, so the checks here are what it
 * relies on.
 */
#include "Script.h"

#include "engine/input/KeyCode.h"

#include <charconv>
#include <climits>
#include <cmath>
#include <sstream>

namespace trayfulapp {

namespace {
// Finite numbers only: "nan" and "inf" parse, but a wait that never ends or a tap at infinity
// is not a script anyone meant.
bool ParseNumber(const std::string& s, double& out) {
    const char* b = s.data();
    const char* e = b + s.size();
    // from_chars ignores the locale and takes no leading plus sign; p == e then rejects trailing
    // text, so "12px" is not a number.
    auto [p, ec] = std::from_chars(b, e, out);
    return ec == std::errc() && p == e && std::isfinite(out);
}

// Pixel positions and frame counts end up in float and int: anything past these bounds would
// overflow the conversion.
constexpr double kMaxPixel = 1e6;
// A double holds INT_MAX exactly, so 2147483647 passes and 2147483648 is refused.
constexpr double kMaxFrames = INT_MAX;
}  // namespace

engine::Result<std::vector<ScriptCommand>> ParseScript(const std::string& text, const std::string& fileName) {
    std::vector<ScriptCommand> out;
    std::istringstream in(text);
    std::string line;
    int number = 0;
    // Captures number by reference, so the message names the line being parsed at the time of the
    // call.
    auto fail = [&](const std::string& why) { return engine::Failure{fileName + ":" + std::to_string(number) + ": " + why}; };
    while (std::getline(in, line)) {
        // Counted before blank and comment lines are skipped, so reported numbers match the file.
        ++number;
        // A '#' cuts the line wherever it stands, even inside a word: "click A#1" becomes "click
        // A".
        if (auto hash = line.find('#'); hash != std::string::npos) line.erase(hash);
        // Splitting on whitespace also drops the carriage return of a CRLF file. There is no
        // quoting, so a name with a space counts as two arguments.
        std::istringstream words(line);
        std::vector<std::string> w;
        for (std::string word; words >> word;) w.push_back(word);
        if (w.empty()) continue;
        // Kind has no default, so Quit only fills the place until the matching branch sets the
        // real one.
        ScriptCommand c{ScriptCommand::Kind::Quit};
        c.line = number;
        const std::string& cmd = w[0];
        auto args = [&](size_t n) { return w.size() == n + 1; };
        if (cmd == "tap") {
            // The count is tested first because w[1] and w[2] exist only if it holds.
            if (!args(2) || !ParseNumber(w[1], c.x) || !ParseNumber(w[2], c.y))
                return fail("'tap' takes two numbers, X and Y in pixels");
            if (std::fabs(c.x) > kMaxPixel || std::fabs(c.y) > kMaxPixel)
                return fail("'tap' position " + w[1] + " " + w[2] + " is out of range (at most 1000000 pixels each way)");
            c.kind = ScriptCommand::Kind::Tap;
        } else if (cmd == "tap-item") {
            // Only the count is checked; whether such an item exists shows when the session runs
            // the command.
            if (!args(1)) return fail("'tap-item' takes one item kind name");
            c.kind = ScriptCommand::Kind::TapItem;
            c.text = w[1];
        } else if (cmd == "click") {
            if (!args(1)) return fail("'click' takes one button name");
            c.kind = ScriptCommand::Kind::Click;
            c.text = w[1];
        } else if (cmd == "answer") {
            if (!args(2)) return fail("'answer' takes a popup name and a button name");
            c.kind = ScriptCommand::Kind::Answer;
            c.text = w[1];
            c.text2 = w[2];
        } else if (cmd == "wait") {
            // "wait 0" is accepted and still lets one frame pass, because the session clears a
            // wait only after a step.
            if (!args(1) || !ParseNumber(w[1], c.x) || c.x < 0) return fail("'wait' takes a number of seconds (0 or more)");
            c.kind = ScriptCommand::Kind::Wait;
        } else if (cmd == "frames") {
            // Wholeness without converting: 1e10 frames would overflow the int it is tested in.
            if (!args(1) || !ParseNumber(w[1], c.x) || c.x < 0 || c.x != std::floor(c.x))
                return fail("'frames' takes a whole number of frames");
            if (c.x > kMaxFrames) return fail("'frames' " + w[1] + " is out of range (at most 2147483647)");
            c.kind = ScriptCommand::Kind::Frames;
        } else if (cmd == "key") {
            if (!args(1)) return fail("'key' takes one key name");
            // RunScriptCommands dereferences KeyFromName's result directly, so an unknown name has
            // to stop here.
            if (!engine::KeyFromName(w[1])) return fail("unknown key '" + w[1] + "'");
            c.kind = ScriptCommand::Kind::Key;
            c.text = w[1];
        } else if (cmd == "pause" || cmd == "resume" || cmd == "quit") {
            if (!args(0)) return fail("'" + cmd + "' takes no arguments");
            c.kind = cmd == "pause" ? ScriptCommand::Kind::Pause
                     : cmd == "resume" ? ScriptCommand::Kind::Resume
                                       : ScriptCommand::Kind::Quit;
        } else if (cmd == "screenshot") {
            if (!args(1)) return fail("'screenshot' takes one file name");
            // LoadScript looks for this kind to decide whether a headless run needs a window.
            c.kind = ScriptCommand::Kind::Screenshot;
            c.text = w[1];
        } else {
            return fail("unknown command '" + cmd + "'");
        }
        out.push_back(std::move(c));
    }
    // A script of blank lines and comments gives an empty list, which the session treats like
    // having no script.
    return out;
}

}  // namespace trayfulapp
