/*
 * Picks the data folder from the first setting that applies, remembers which one it was for the
 * messages, then makes the path absolute and creates the folder. A chosen folder that turns out
 * unusable is not skipped for the next setting: the call reports the reason and returns an empty
 * path.
 */
#include "engine/storage/DataFolder.h"

#include "engine/log/Log.h"

#include <cstdlib>
#include <system_error>

namespace engine {

namespace {

namespace fs = std::filesystem;

// An empty variable counts as unset, as shells and XDG both treat it.
std::string Env(const char* name) {
    const char* value = std::getenv(name);
    return value ? value : "";
}

}  // namespace

fs::path ResolveDataFolder(const std::string& cliDataDir, std::string* error) {
    auto fail = [&](const std::string& message) {
        if (error) *error = message;
        else Log::Error(message);
        return fs::path();
    };

    fs::path folder;
    std::string source;
    if (!cliDataDir.empty()) {
        folder = cliDataDir;
        source = "--data-dir";
    } else if (std::string dir = Env("TRAYFUL_DATA_DIR"); !dir.empty()) {
        folder = dir;
        source = "TRAYFUL_DATA_DIR";
    } else if (std::string xdg = Env("XDG_DATA_HOME"); !xdg.empty() && fs::path(xdg).is_absolute()) {
        folder = fs::path(xdg) / "trayful";
        source = "XDG_DATA_HOME";
    } else if (std::string home = Env("HOME"); !home.empty()) {
        folder = fs::path(home) / ".local" / "share" / "trayful";
        source = "HOME";
    } else {
        return fail("data folder: none of --data-dir, TRAYFUL_DATA_DIR, XDG_DATA_HOME or HOME is set");
    }

    std::error_code ec;
    fs::path absolute = fs::absolute(folder, ec);
    // Purely textual: "/a/b/../c" becomes "/a/c" without following links. If absolute() failed,
    // the folder stays as given.
    if (!ec) folder = absolute.lexically_normal();
    const std::string where = "data folder '" + folder.string() + "' (from " + source + ")";
    if (fs::exists(folder, ec) && !fs::is_directory(folder, ec)) return fail(where + " exists but is not a folder");
    // An existing folder is no error here, and the call sets `ec` afresh, so nothing left from the
    // checks above is misread.
    fs::create_directories(folder, ec);
    if (ec) return fail(where + " cannot be created: " + ec.message());
    return folder;
}

}  // namespace engine
