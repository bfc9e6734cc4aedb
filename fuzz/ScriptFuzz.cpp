// The headless runs' script parser on any text. Seeds: the shipped scripts.
#include "FuzzSupport.h"

#include "Script.h"

#include <cmath>
#include <climits>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    auto script = trayfulapp::ParseScript(std::string(trayfulfuzz::Text(data, size)), "fuzzed.txt");
    if (!script) {
        if (script.error().rfind("fuzzed.txt:", 0) != 0) __builtin_trap();  // every refusal names the file and line
        return 0;
    }
    // What the session does with the numbers it was given must stay defined.
    for (const trayfulapp::ScriptCommand& c : *script) {
        if (!std::isfinite(c.x) || !std::isfinite(c.y)) __builtin_trap();
        if (c.kind == trayfulapp::ScriptCommand::Kind::Frames && (c.x < 0 || c.x > INT_MAX)) __builtin_trap();
        volatile float x = static_cast<float>(c.x), y = static_cast<float>(c.y);
        static_cast<void>(x);
        static_cast<void>(y);
    }
    return 0;
}
