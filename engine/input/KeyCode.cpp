/*
 * Converts between KeyCode values and names using one table indexed by the enum value. KeyFromName
 * tries a single digit, then the canonical names, then the aliases, so any real key's name from
 * KeyName converts back to the same key.
 */
#include "engine/input/KeyCode.h"

#include <array>
#include <cctype>
#include <string>

namespace engine {

namespace {
// The order must match the enum. Too few names would still compile and leave empty ones at the
// end.
constexpr std::array<std::string_view, kKeyCodeCount> kNames = {
    "None",
    "A", "B", "C", "D", "E", "F", "G", "H", "I", "J", "K", "L", "M", "N", "O", "P", "Q", "R", "S", "T", "U", "V",
    "W", "X", "Y", "Z",
    "Alpha0", "Alpha1", "Alpha2", "Alpha3", "Alpha4", "Alpha5", "Alpha6", "Alpha7", "Alpha8", "Alpha9",
    "Escape", "Space", "Return", "Backspace", "Tab",
    "UpArrow", "DownArrow", "LeftArrow", "RightArrow",
    "LeftShift", "LeftControl",
    "F1", "F2", "F3", "F4", "F5", "F6", "F7", "F8", "F9", "F10", "F11", "F12",
};

struct Alias {
    std::string_view name;
    KeyCode key;
};
// Names here must be lower case, as only the input is lowered before the comparison.
constexpr Alias kAliases[] = {
    {"esc", KeyCode::Escape},       {"enter", KeyCode::Return},      {"up", KeyCode::UpArrow},
    {"down", KeyCode::DownArrow},   {"left", KeyCode::LeftArrow},    {"right", KeyCode::RightArrow},
    {"shift", KeyCode::LeftShift},  {"ctrl", KeyCode::LeftControl},  {"control", KeyCode::LeftControl},
    {"lshift", KeyCode::LeftShift}, {"lctrl", KeyCode::LeftControl}, {"spacebar", KeyCode::Space},
};

std::string Lower(std::string_view s) {
    std::string out(s);
    // The cast matters because tolower is undefined for negative char values.
    for (char& c : out) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return out;
}
}  // namespace

std::optional<KeyCode> KeyFromName(std::string_view name) {
    // "7" becomes Alpha0 + 7, which relies on the Alpha codes being consecutive.
    if (name.size() == 1 && std::isdigit(static_cast<unsigned char>(name[0])))
        return static_cast<KeyCode>(static_cast<int>(KeyCode::Alpha0) + (name[0] - '0'));
    std::string lower = Lower(name);
    // Starting at 1 makes "None" an unknown name.
    for (int i = 1; i < kKeyCodeCount; ++i)
        if (Lower(kNames[static_cast<size_t>(i)]) == lower) return static_cast<KeyCode>(i);
    for (const Alias& a : kAliases)
        if (a.name == lower) return a.key;
    return std::nullopt;
}

std::string_view KeyName(KeyCode key) {
    int i = static_cast<int>(key);
    if (i <= 0 || i >= kKeyCodeCount) return "None";
    return kNames[static_cast<size_t>(i)];
}

}  // namespace engine
