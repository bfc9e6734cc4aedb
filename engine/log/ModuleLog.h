#pragma once
// The log of a module (analytics, user consent): every message reaches the engine's log behind the
// module's header, at one of four levels; the exception level logs the exception itself, without
// header. Each level exists only where the module's library was built with its switch.
//
// A module derives its log class from ModuleLog<ItsClass> and supplies, as static members:
//   HEADER                          the rich text put before every message;
//   bool LevelEnabled(LogLevel)     defined in the module's library, so its switches decide;
//   std::string ToText(const T&)    the text of a message or argument.
// The class reaches these only when a call is instantiated, so the module's class is complete then.
#include "engine/log/Log.h"

#include <exception>
#include <string>
#include <string_view>
#include <vector>

namespace engine {

class Object;

/// Composite formatting: "{0}".."{n}" are replaced by the argument with that index, "{{" and "}}"
/// give single braces. A placeholder whose index has no argument, or that is not a plain index, is
/// kept as written.
std::string FormatComposite(std::string_view format, const std::vector<std::string>& args);

template <class Module>
class ModuleLog {
public:
    // `context` names the object a message is about. The engine's log has no slot for it, so it
    // changes nothing in the text; the overloads keep call sites uniform.

    /// HEADER + the message's text, info level.
    template <class M>
    static void Log(const M& message, const Object* context = nullptr) {
        (void)context;
        Write(LogLevel::Info, Module::ToText(message));
    }
    /// HEADER + format, then formatted with the arguments (see Format), info level.
    template <class... A>
    static void LogFormat(std::string_view format, const A&... args) {
        WriteFormatted(LogLevel::Info, format, {Module::ToText(args)...});
    }
    template <class... A>
    static void LogFormat(const Object* context, std::string_view format, const A&... args) {
        (void)context;
        WriteFormatted(LogLevel::Info, format, {Module::ToText(args)...});
    }

    template <class M>
    static void LogWarning(const M& message, const Object* context = nullptr) {
        (void)context;
        Write(LogLevel::Warning, Module::ToText(message));
    }
    template <class... A>
    static void LogWarningFormat(std::string_view format, const A&... args) {
        WriteFormatted(LogLevel::Warning, format, {Module::ToText(args)...});
    }
    template <class... A>
    static void LogWarningFormat(const Object* context, std::string_view format, const A&... args) {
        (void)context;
        WriteFormatted(LogLevel::Warning, format, {Module::ToText(args)...});
    }

    template <class M>
    static void LogError(const M& message, const Object* context = nullptr) {
        (void)context;
        Write(LogLevel::Error, Module::ToText(message));
    }
    template <class... A>
    static void LogErrorFormat(std::string_view format, const A&... args) {
        WriteFormatted(LogLevel::Error, format, {Module::ToText(args)...});
    }
    template <class... A>
    static void LogErrorFormat(const Object* context, std::string_view format, const A&... args) {
        (void)context;
        WriteFormatted(LogLevel::Error, format, {Module::ToText(args)...});
    }

    /// The exception itself at the exception level, without header.
    static void LogException(const std::exception& exception, const Object* context = nullptr) {
        (void)context;
        if (!Module::LevelEnabled(LogLevel::Exception)) return;
        ::engine::Log::Exception(exception);
    }
    /// The same for a captured failure; a null pointer logs nothing.
    static void LogException(const std::exception_ptr& exception, const Object* context = nullptr) {
        (void)context;
        if (!exception || !Module::LevelEnabled(LogLevel::Exception)) return;
        try {
            std::rethrow_exception(exception);
        } catch (const std::exception& e) {
            ::engine::Log::Exception(e);
        } catch (...) {
            ::engine::Log::Exception(std::string_view("unknown exception (not derived from std::exception)"));
        }
    }

    /// Composite formatting (FormatComposite).
    static std::string Format(std::string_view format, const std::vector<std::string>& args) {
        return FormatComposite(format, args);
    }

private:
    static void Write(LogLevel level, std::string_view message) {
        if (!Module::LevelEnabled(level)) return;
        std::string text;
        text.reserve(Module::HEADER.size() + message.size());
        text.append(Module::HEADER);
        text.append(message);
        ::engine::Log::Write(level, text);
    }
    static void WriteFormatted(LogLevel level, std::string_view format, const std::vector<std::string>& args) {
        if (!Module::LevelEnabled(level)) return;
        // The header joins the format before formatting, so braces in it would count as
        // placeholders; a module's header has none.
        std::string joined;
        joined.reserve(Module::HEADER.size() + format.size());
        joined.append(Module::HEADER);
        joined.append(format);
        ::engine::Log::Write(level, FormatComposite(joined, args));
    }
};

}  // namespace engine
