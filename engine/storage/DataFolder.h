#pragma once
// Where the player's files live (the store, the outboxes, logs).
#include <filesystem>
#include <string>

namespace engine {

/// The data folder, created if missing: `cliDataDir` when non-empty, else $TRAYFUL_DATA_DIR, else
/// $XDG_DATA_HOME/trayful (only when XDG_DATA_HOME is absolute), else $HOME/.local/share/trayful.
/// Relative choices are made absolute against the current folder. Returns an empty path when no
/// folder can be chosen or created; the one-line reason goes to `*error`, or to Log::Error when
/// `error` is null.
std::filesystem::path ResolveDataFolder(const std::string& cliDataDir, std::string* error = nullptr);

}  // namespace engine
