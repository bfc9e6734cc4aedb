#include "engine/log/Trace.h"

#include <cstdio>
#include <cmath>
#include <cstring>
#include <mutex>

namespace engine {

namespace {
struct TraceState {
    std::mutex mutex;
    std::FILE* file = nullptr;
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
        auto [t, frame] = s.stamp();
        line["t"] = std::round(t * 1000.0) / 1000.0;
        line["frame"] = frame;
    }
    line["kind"] = std::string(kind);
    if (fields.is_object())
        for (auto& [k, v] : fields.items()) line[k] = v;
    if (s.file) {
        std::string text = line.dump(-1, ' ', false, nlohmann::ordered_json::error_handler_t::replace);
        std::fputs(text.c_str(), s.file);
        std::fputc('\n', s.file);
        std::fflush(s.file);
    }
    if (s.capture) s.captured.push_back(std::move(line));
}

bool Trace::OpenFile(const std::string& path, std::string* error) {
    TraceState& s = State();
    std::lock_guard lock(s.mutex);
    if (s.file) std::fclose(s.file);
    s.file = std::fopen(path.c_str(), "w");
    if (!s.file && error) *error = "cannot write trace file '" + path + "': " + std::strerror(errno);
    return s.file != nullptr;
}

void Trace::CloseFile() {
    TraceState& s = State();
    std::lock_guard lock(s.mutex);
    if (s.file) std::fclose(s.file);
    s.file = nullptr;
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
