#pragma once
// The keys the engine knows, and their names as scripts and settings write them.
#include <optional>
#include <string_view>

namespace engine {

enum class KeyCode {
    None,
    A, B, C, D, E, F, G, H, I, J, K, L, M, N, O, P, Q, R, S, T, U, V, W, X, Y, Z,
    Alpha0, Alpha1, Alpha2, Alpha3, Alpha4, Alpha5, Alpha6, Alpha7, Alpha8, Alpha9,
    Escape, Space, Return, Backspace, Tab,
    UpArrow, DownArrow, LeftArrow, RightArrow,
    LeftShift, LeftControl,
    F1, F2, F3, F4, F5, F6, F7, F8, F9, F10, F11, F12,
    Count  ///< number of key codes; not a key
};

inline constexpr int kKeyCodeCount = static_cast<int>(KeyCode::Count);

/// The key a name stands for, case-insensitive: "R", "r", "1" or "Alpha1", "Escape"/"Esc",
/// "Space", "Return"/"Enter", "Backspace", "Tab", "Up"/"UpArrow" (and Down, Left, Right),
/// "LeftShift"/"Shift", "LeftControl"/"Ctrl"/"Control", "F1".."F12". Unknown names: nullopt.
std::optional<KeyCode> KeyFromName(std::string_view name);
/// The canonical name ("A", "Alpha1", "Escape", "UpArrow", "F5"); "None" for None and Count.
std::string_view KeyName(KeyCode key);

}  // namespace engine
