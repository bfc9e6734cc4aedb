/*
 * Passes each message, under one mutex, to the console sink while that is enabled and then to the
 * added sinks in order. Colour tags reach the sinks untouched; the console and file sinks turn
 * them into terminal codes or strip them through RenderColorTags. CaptureLog builds on the same
 * calls: it adds a sink of its own, silences the console unless told otherwise, and undoes both
 * when destroyed.
 */
#include "engine/log/Log.h"

#include <cstdio>
#include <unistd.h>

namespace engine {

namespace {
struct LogState {
    std::mutex mutex;
    std::vector<std::pair<int, std::shared_ptr<LogSink>>> sinks;
    std::shared_ptr<ConsoleSink> console = std::make_shared<ConsoleSink>();
    bool consoleEnabled = true;
    int nextId = 1;
};
// Built on first use, so logging works even from the initialisers of other static objects.
LogState& State() {
    static LogState state;
    return state;
}
}  // namespace

std::string_view LogLevelName(LogLevel level) {
    switch (level) {
        case LogLevel::Info: return "info";
        case LogLevel::Warning: return "warning";
        case LogLevel::Error: return "error";
        case LogLevel::Exception: return "exception";
    }
    return "info";
}

void Log::Exception(const std::exception& e) { Write(LogLevel::Exception, e.what()); }

// The mutex is not recursive and stays held while the sinks run, so a sink that logs from its own
// Write would deadlock.
void Log::Write(LogLevel level, std::string_view message) {
    LogState& s = State();
    std::lock_guard lock(s.mutex);
    if (s.consoleEnabled) s.console->Write(level, message);
    for (auto& [id, sink] : s.sinks) sink->Write(level, message);
}

int Log::AddSink(std::shared_ptr<LogSink> sink) {
    LogState& s = State();
    std::lock_guard lock(s.mutex);
    int id = s.nextId++;
    s.sinks.emplace_back(id, std::move(sink));
    return id;
}

// Waits for a Write in progress, so the sink gets no message from the log once this returns. An
// unknown id removes nothing.
void Log::RemoveSink(int id) {
    LogState& s = State();
    std::lock_guard lock(s.mutex);
    std::erase_if(s.sinks, [id](const auto& p) { return p.first == id; });
}

void Log::SetConsoleEnabled(bool enabled) {
    LogState& s = State();
    std::lock_guard lock(s.mutex);
    s.consoleEnabled = enabled;
}

// Takes no lock itself: the caller must hold the state's mutex.
static bool ConsoleEnabledUnlocked() { return State().consoleEnabled; }

std::string RenderColorTags(std::string_view m, bool colour) {
    std::string out;
    out.reserve(m.size());
    size_t i = 0;
    while (i < m.size()) {
        // An opening tag is 15 characters: 8 up to and including the #, 6 hex digits, then > at
        // offset 14. The length test must come before that read. A tag that fails here or has a
        // bad digit is copied as plain text.
        if (m.compare(i, 8, "<color=#") == 0 && i + 15 <= m.size() && m[i + 14] == '>') {
            std::string_view hex = m.substr(i + 8, 6);
            bool ok = hex.find_first_not_of("0123456789abcdefABCDEF") == std::string_view::npos;
            if (ok) {
                if (colour) {
                    // For example, ff8000 splits into 255, 128 and 0.
                    unsigned v = static_cast<unsigned>(std::stoul(std::string(hex), nullptr, 16));
                    out += "\x1b[38;2;" + std::to_string((v >> 16) & 255) + ";" + std::to_string((v >> 8) & 255) +
                           ";" + std::to_string(v & 255) + "m";
                }
                i += 15;
                continue;
            }
        }
        if (m.compare(i, 8, "</color>") == 0) {
            if (colour) out += "\x1b[0m";
            i += 8;
            continue;
        }
        out += m[i++];
    }
    return out;
}

ConsoleSink::ConsoleSink() : m_colour(isatty(STDERR_FILENO) != 0) {}

void ConsoleSink::Write(LogLevel level, std::string_view message) {
    std::string text = RenderColorTags(message, m_colour);
    const char* prefix = "";
    if (level == LogLevel::Warning) prefix = m_colour ? "\x1b[33mwarning:\x1b[0m " : "warning: ";
    if (level == LogLevel::Error) prefix = m_colour ? "\x1b[31merror:\x1b[0m " : "error: ";
    if (level == LogLevel::Exception) prefix = m_colour ? "\x1b[31mexception:\x1b[0m " : "exception: ";
    std::fprintf(stderr, "%s%s\n", prefix, text.c_str());
}

FileSink::FileSink(const std::string& path) : m_file(std::fopen(path.c_str(), "a")) {}
FileSink::~FileSink() {
    if (m_file) std::fclose(m_file);
}
void FileSink::Write(LogLevel level, std::string_view message) {
    // A file that failed to open leaves m_file null, and messages to this sink are dropped.
    if (!m_file) return;
    std::string text = RenderColorTags(message, false);
    std::fprintf(m_file, "[%s] %s\n", std::string(LogLevelName(level)).c_str(), text.c_str());
    // Flushed per line, so lines already logged survive a crash of the process.
    std::fflush(m_file);
}

// Has its own mutex because readers go to the sink directly, without the log's lock.
struct CaptureLog::Sink : LogSink {
    mutable std::mutex mutex;
    std::vector<Entry> entries;
    void Write(LogLevel level, std::string_view message) override {
        std::lock_guard lock(mutex);
        entries.push_back({level, std::string(message)});
    }
};

CaptureLog::CaptureLog(bool keepConsole) : m_sink(std::make_shared<Sink>()) {
    m_id = Log::AddSink(m_sink);
    {
        // Held only within these braces, because SetConsoleEnabled below locks the same mutex.
        std::lock_guard lock(State().mutex);
        m_restoreConsole = ConsoleEnabledUnlocked();
    }
    if (!keepConsole) Log::SetConsoleEnabled(false);
}
// Puts back the console state found at construction, so nested captures must end in reverse order:
// the inner one restores off, then the outer one restores on.
CaptureLog::~CaptureLog() {
    Log::RemoveSink(m_id);
    Log::SetConsoleEnabled(m_restoreConsole);
}
std::vector<CaptureLog::Entry> CaptureLog::Entries() const {
    std::lock_guard lock(m_sink->mutex);
    return m_sink->entries;
}
std::vector<std::string> CaptureLog::Messages(LogLevel level) const {
    std::vector<std::string> out;
    for (auto& e : Entries())
        if (e.level == level) out.push_back(e.message);
    return out;
}
bool CaptureLog::Contains(std::string_view text) const {
    for (auto& e : Entries())
        if (e.message.find(text) != std::string::npos) return true;
    return false;
}
bool CaptureLog::Contains(LogLevel level, std::string_view text) const {
    for (auto& e : Entries())
        if (e.level == level && e.message.find(text) != std::string::npos) return true;
    return false;
}
void CaptureLog::Clear() {
    std::lock_guard lock(m_sink->mutex);
    m_sink->entries.clear();
}

}  // namespace engine
