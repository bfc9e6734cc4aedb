#pragma once
// The trace: JSON lines of what a run did that a player or tester can observe (scenes loaded,
// signals, popups, taps, matches, a level's end, events handed to outside services).
#include <nlohmann/json.hpp>

#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace engine {

class Trace {
public:
    /// Records one event: {"t": <unscaled seconds>, "frame": N, "kind": kind, ...fields}.
    static void Emit(std::string_view kind, nlohmann::ordered_json fields = nlohmann::ordered_json::object());
    /// Starts writing to a file (truncated). Returns false, with the reason in error, when it can't.
    static bool OpenFile(const std::string& path, std::string* error = nullptr);
    /// Ends the file. False, with the reason in error, when a line could not be written whole
    /// (a full disk, an I/O error) since OpenFile; the file then ends before that line.
    static bool CloseFile(std::string* error = nullptr);
    /// The first write failure of the open file ("" while every line was written).
    static std::string WriteError();
    /// Keeps events in memory as well (for tests and the run summary); off by default.
    static void SetCapture(bool on);
    static std::vector<nlohmann::ordered_json> Captured();
    static void ClearCaptured();
    /// Supplies the time and frame stamps; the engine installs one while it runs.
    static void SetStamp(std::function<std::pair<double, long long>()> stamp);
};

}  // namespace engine
