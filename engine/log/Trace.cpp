/*
 * Turns each event into one JSON object and sends it to the open file, the in-memory list, or
 * both, with one mutex guarding the shared state. Emit does nothing until OpenFile or SetCapture
 * has given it somewhere to write. The first write failure is kept and stops further file output,
 * while capture goes on; CloseFile reports it, and the next OpenFile clears it.
 */
#include "engine/log/Trace.h"

#include <cerrno>
#include <cstdio>
#include <cmath>
#include <cstring>
#include <mutex>

namespace engine {

namespace {
struct TraceState {
    std::mutex mutex;
    std::FILE* file = nullptr;
    std::string path;
    std::string writeError;  // the first failed write since OpenFile; later lines are dropped
    bool capture = false;
    std::vector<nlohmann::ordered_json> captured;
    std::function<std::pair<double, long long>()> stamp;
};
TraceState& State() {
    static TraceState s;
    return s;
}
}  // namespace

void Trace::Emit(std::string_view kind, nlohmann::ordered_json fields) {
    TraceState& s = State();
    std::lock_guard lock(s.mutex);
    if (!s.file && !s.capture) return;
    nlohmann::ordered_json line = nlohmann::ordered_json::object();
    if (s.stamp) {
        // Runs under the trace's mutex, so the stamp function must not call back into Trace.
        auto [t, frame] = s.stamp();
        // Rounded to milliseconds: 1.23456 becomes 1235 / 1000 = 1.235.
        line["t"] = std::round(t * 1000.0) / 1000.0;
        line["frame"] = frame;
    }
    line["kind"] = std::string(kind);
    // A field named t, frame or kind overwrites the value set above. Fields that are not an object
    // add nothing.
    if (fields.is_object())
        for (auto& [k, v] : fields.items()) line[k] = v;
    if (s.file && s.writeError.empty()) {
        // Invalid UTF-8 is replaced; the default handler would throw out of Emit.
        std::string text = line.dump(-1, ' ', false, nlohmann::ordered_json::error_handler_t::replace);
        text += '\n';
        // Cleared so that an older error is not reported; a failure that sets no errno is shown as
        // EIO.
        errno = 0;
        // A line that did not reach the file whole (a full disk) ends the file there: the trace
        // is reported broken rather than continued with a gap.
        if (std::fwrite(text.data(), 1, text.size(), s.file) != text.size() || std::fflush(s.file) != 0)
            s.writeError = "cannot write trace file '" + s.path + "': " + std::strerror(errno ? errno : EIO);
    }
    if (s.capture) s.captured.push_back(std::move(line));
}

bool Trace::OpenFile(const std::string& path, std::string* error) {
    TraceState& s = State();
    std::lock_guard lock(s.mutex);
    if (s.file) std::fclose(s.file);
    s.file = std::fopen(path.c_str(), "w");
    s.path = path;
    s.writeError.clear();
    if (!s.file && error) *error = "cannot write trace file '" + path + "': " + std::strerror(errno);
    return s.file != nullptr;
}

bool Trace::CloseFile(std::string* error) {
    TraceState& s = State();
    std::lock_guard lock(s.mutex);
    if (!s.file) return true;
    errno = 0;
    // fclose flushes what is left and can itself fail; an earlier write error takes precedence.
    if (std::fclose(s.file) != 0 && s.writeError.empty())
        s.writeError = "cannot write trace file '" + s.path + "': " + std::strerror(errno ? errno : EIO);
    s.file = nullptr;
    if (s.writeError.empty()) return true;
    if (error) *error = s.writeError;
    return false;
}

std::string Trace::WriteError() {
    TraceState& s = State();
    std::lock_guard lock(s.mutex);
    return s.writeError;
}

void Trace::SetCapture(bool on) {
    TraceState& s = State();
    std::lock_guard lock(s.mutex);
    s.capture = on;
}

std::vector<nlohmann::ordered_json> Trace::Captured() {
    TraceState& s = State();
    std::lock_guard lock(s.mutex);
    return s.captured;
}

void Trace::ClearCaptured() {
    TraceState& s = State();
    std::lock_guard lock(s.mutex);
    s.captured.clear();
}

void Trace::SetStamp(std::function<std::pair<double, long long>()> stamp) {
    TraceState& s = State();
    std::lock_guard lock(s.mutex);
    s.stamp = std::move(stamp);
}

}  // namespace engine
