#pragma once
// Scripts for headless runs: one command a line, '#' starts a comment.
//   tap X Y          press and release the pointer at pixel (X, Y), origin bottom-left
//   tap-item KIND    tap the first visible item of that kind
//   wait SECONDS     let the game run
//   frames N         run N frames
//   key K            press and release a key (R, Escape, 1, Space...)
//   pause | resume   pause or resume the application
//   click NAME       tap the centre of the active UI button named NAME
//   answer POPUP BUTTON  tap the button named BUTTON inside the active object named POPUP
//   screenshot FILE  write the current frame to a PNG (needs a display)
//   quit             end the run
#include "engine/log/Result.h"

#include <string>
#include <vector>

namespace trayfulapp {

struct ScriptCommand {
    enum class Kind { Tap, TapItem, Click, Answer, Wait, Frames, Key, Pause, Resume, Screenshot, Quit } kind;
    double x = 0, y = 0;  ///< tap position; wait seconds; frame count in x
    std::string text;     ///< item kind, key name, button or popup name, or file
    std::string text2;    ///< the button of an answer
    int line = 0;
};

/// Parses a script; a bad line fails with "FILE:LINE: reason".
engine::Result<std::vector<ScriptCommand>> ParseScript(const std::string& text, const std::string& fileName);

}  // namespace trayfulapp
