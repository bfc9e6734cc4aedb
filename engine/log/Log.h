#pragma once
// The engine's log: four levels, pluggable sinks. Messages may carry rich-text colour tags
// (<color=#RRGGBB>...</color>); sinks decide how to show them.
#include <exception>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

namespace engine {

enum class LogLevel { Info, Warning, Error, Exception };

/// Text of a level as it appears in plain sinks ("info", "warning", "error", "exception").
std::string_view LogLevelName(LogLevel level);

class LogSink {
public:
    virtual ~LogSink() = default;
    virtual void Write(LogLevel level, std::string_view message) = 0;
};

/// Process-wide log. Thread-safe; sinks are called under the log's lock, in the order added.
class Log {
public:
    static void Info(std::string_view message) { Write(LogLevel::Info, message); }
    static void Warning(std::string_view message) { Write(LogLevel::Warning, message); }
    static void Error(std::string_view message) { Write(LogLevel::Error, message); }
    /// Logs an exception's type-independent text at the exception level.
    static void Exception(const std::exception& e);
    static void Exception(std::string_view message) { Write(LogLevel::Exception, message); }
    static void Write(LogLevel level, std::string_view message);

    /// Adds a sink; returns an id for RemoveSink. The log shares ownership.
    static int AddSink(std::shared_ptr<LogSink> sink);
    static void RemoveSink(int id);
    /// Switches the default console sink (on at start) on or off.
    static void SetConsoleEnabled(bool enabled);
};

/// Replaces <color=#RRGGBB>..</color> with 24-bit terminal colours (colour=true) or strips them.
std::string RenderColorTags(std::string_view message, bool colour);

/// Writes to stderr; colours when stderr is a terminal, strips the tags otherwise.
class ConsoleSink : public LogSink {
public:
    ConsoleSink();
    void Write(LogLevel level, std::string_view message) override;
private:
    bool m_colour;
};

/// Appends plain lines ("[level] message", tags stripped) to a file.
class FileSink : public LogSink {
public:
    explicit FileSink(const std::string& path);
    ~FileSink() override;
    bool IsOpen() const { return m_file != nullptr; }
    void Write(LogLevel level, std::string_view message) override;
private:
    std::FILE* m_file = nullptr;
};

/// Keeps every message for tests. Installs itself on construction and removes itself on
/// destruction; while it lives the console sink is silenced unless keepConsole is true.
class CaptureLog {
public:
    struct Entry { LogLevel level; std::string message; };
    explicit CaptureLog(bool keepConsole = false);
    ~CaptureLog();
    CaptureLog(const CaptureLog&) = delete;
    CaptureLog& operator=(const CaptureLog&) = delete;

    std::vector<Entry> Entries() const;
    std::vector<std::string> Messages(LogLevel level) const;
    /// True when any message contains the text.
    bool Contains(std::string_view text) const;
    bool Contains(LogLevel level, std::string_view text) const;
    void Clear();
private:
    struct Sink;
    std::shared_ptr<Sink> m_sink;
    int m_id;
    bool m_restoreConsole;
};

}  // namespace engine
