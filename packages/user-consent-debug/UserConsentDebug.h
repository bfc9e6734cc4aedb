#pragma once
// The consent module's log. Every message reaches the engine's log behind the salmon
// "[User Consent] " header, at one of four levels. Each level exists only in builds that define
// its switch: USER_CONSENT_LOG, USER_CONSENT_WARNING, USER_CONSENT_ERROR, USER_CONSENT_EXCEPTION
// (set from the CMake options TRAYFUL_USER_CONSENT_LOG and so on, all on by default).
//
// Log through the macros at the end of this header. With a level's switch undefined, its macro
// calls compile to nothing: the arguments are type-checked but never evaluated, so a switched-off
// message costs no text building at all. The functions behind the macros also stay silent in a
// library built without the switch, but a direct call evaluates its arguments first.
#include "engine/log/Log.h"
#include "engine/serial/NumberText.h"
#include "engine/serial/ValueDictionary.h"

#include <concepts>
#include <cstdint>
#include <exception>
#include <optional>
#include <ostream>
#include <sstream>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

namespace engine {
class Object;
}

namespace TModules::UserConsent {

class UserConsentDebug {
public:
    static constexpr std::string_view HEADER = "<color=#DB8C83>[User Consent] </color>";
    static constexpr std::string_view PREFIX = "USER_CONSENT";
    static constexpr std::string_view LOG = "USER_CONSENT_LOG";
    static constexpr std::string_view WARNING = "USER_CONSENT_WARNING";
    static constexpr std::string_view ERROR = "USER_CONSENT_ERROR";
    static constexpr std::string_view EXCEPTION = "USER_CONSENT_EXCEPTION";
    /// Named for completeness; no operation stands behind it.
    static constexpr std::string_view ASSERT = "USER_CONSENT_ASSERT";

    // `context` names the object a message is about. The engine's log has no slot for it, so it
    // changes nothing in the text; the overloads keep call sites uniform.

    /// HEADER + the message's text, info level.
    template <class M>
    static void Log(const M& message, const engine::Object* context = nullptr) {
        (void)context;
        Write(engine::LogLevel::Info, ToText(message));
    }
    /// HEADER + format, then formatted with the arguments (see Format), info level.
    template <class... A>
    static void LogFormat(std::string_view format, const A&... args) {
        WriteFormatted(engine::LogLevel::Info, format, {ToText(args)...});
    }
    template <class... A>
    static void LogFormat(const engine::Object* context, std::string_view format, const A&... args) {
        (void)context;
        WriteFormatted(engine::LogLevel::Info, format, {ToText(args)...});
    }

    template <class M>
    static void LogWarning(const M& message, const engine::Object* context = nullptr) {
        (void)context;
        Write(engine::LogLevel::Warning, ToText(message));
    }
    template <class... A>
    static void LogWarningFormat(std::string_view format, const A&... args) {
        WriteFormatted(engine::LogLevel::Warning, format, {ToText(args)...});
    }
    template <class... A>
    static void LogWarningFormat(const engine::Object* context, std::string_view format, const A&... args) {
        (void)context;
        WriteFormatted(engine::LogLevel::Warning, format, {ToText(args)...});
    }

    template <class M>
    static void LogError(const M& message, const engine::Object* context = nullptr) {
        (void)context;
        Write(engine::LogLevel::Error, ToText(message));
    }
    template <class... A>
    static void LogErrorFormat(std::string_view format, const A&... args) {
        WriteFormatted(engine::LogLevel::Error, format, {ToText(args)...});
    }
    template <class... A>
    static void LogErrorFormat(const engine::Object* context, std::string_view format, const A&... args) {
        (void)context;
        WriteFormatted(engine::LogLevel::Error, format, {ToText(args)...});
    }

    /// The exception itself at the exception level, without header.
    static void LogException(const std::exception& exception, const engine::Object* context = nullptr);
    /// The same for a captured failure; a null pointer logs nothing.
    static void LogException(const std::exception_ptr& exception, const engine::Object* context = nullptr);

    /// Text of a message or argument: text as it is, booleans "True" / "False", integers in
    /// decimal, floating-point numbers in their shortest round-trip form, engine values by their
    /// text form, enums by their number, exceptions by what(), anything else through operator<<.
    /// An absent value (null pointer, empty optional) is the empty text.
    template <class T>
    static std::string ToText(const T& value);

    /// Composite formatting: "{0}".."{n}" are replaced by the argument with that index, "{{" and
    /// "}}" give single braces. A placeholder whose index has no argument, or that is not a plain
    /// index, is kept as written.
    static std::string Format(std::string_view format, const std::vector<std::string>& args);

private:
    static void Write(engine::LogLevel level, std::string_view message);
    static void WriteFormatted(engine::LogLevel level, std::string_view format, const std::vector<std::string>& args);
    static bool LevelEnabled(engine::LogLevel level);
};

namespace debug_detail {
template <class T>
struct IsOptional : std::false_type {};
template <class T>
struct IsOptional<std::optional<T>> : std::true_type {};
template <class T>
concept Streamable = requires(std::ostream& os, const T& v) { os << v; };
}  // namespace debug_detail

template <class T>
std::string UserConsentDebug::ToText(const T& value) {
    if constexpr (std::same_as<T, bool>) {
        return value ? "True" : "False";
    } else if constexpr (std::same_as<T, std::nullptr_t>) {
        return {};
    } else if constexpr (std::is_pointer_v<T> && std::is_convertible_v<T, std::string_view>) {
        return value ? std::string(value) : std::string();
    } else if constexpr (std::is_convertible_v<const T&, std::string_view>) {
        return std::string(std::string_view(value));
    } else if constexpr (std::same_as<T, char>) {
        return std::string(1, value);
    } else if constexpr (std::is_integral_v<T>) {
        return std::to_string(value);
    } else if constexpr (std::same_as<T, float> || std::same_as<T, double>) {
        return engine::ShortestText(value);
    } else if constexpr (std::is_floating_point_v<T>) {
        return engine::ShortestText(static_cast<double>(value));
    } else if constexpr (std::same_as<T, engine::Value>) {
        return engine::ToText(value);
    } else if constexpr (std::is_enum_v<T>) {
        return std::to_string(static_cast<std::underlying_type_t<T>>(value));
    } else if constexpr (debug_detail::IsOptional<T>::value) {
        return value ? ToText(*value) : std::string();
    } else if constexpr (std::is_base_of_v<std::exception, T>) {
        return value.what();
    } else if constexpr (debug_detail::Streamable<T>) {
        std::ostringstream out;
        out << value;
        return out.str();
    } else {
        static_assert(!sizeof(T), "this value has no text form for the consent log");
    }
}

}  // namespace TModules::UserConsent

// Keeps a switched-off call compiled (so it cannot rot) but never evaluated.
#define USER_CONSENT_DEBUG_DISCARD_(call)                                          \
    do {                                                                           \
        if constexpr (false) { ::TModules::UserConsent::UserConsentDebug::call; } \
    } while (0)

#if defined(USER_CONSENT_LOG)
#define USER_CONSENT_DEBUG_LOG(...) ::TModules::UserConsent::UserConsentDebug::Log(__VA_ARGS__)
#define USER_CONSENT_DEBUG_LOG_FORMAT(...) ::TModules::UserConsent::UserConsentDebug::LogFormat(__VA_ARGS__)
#else
#define USER_CONSENT_DEBUG_LOG(...) USER_CONSENT_DEBUG_DISCARD_(Log(__VA_ARGS__))
#define USER_CONSENT_DEBUG_LOG_FORMAT(...) USER_CONSENT_DEBUG_DISCARD_(LogFormat(__VA_ARGS__))
#endif

#if defined(USER_CONSENT_WARNING)
#define USER_CONSENT_DEBUG_LOG_WARNING(...) ::TModules::UserConsent::UserConsentDebug::LogWarning(__VA_ARGS__)
#define USER_CONSENT_DEBUG_LOG_WARNING_FORMAT(...) \
    ::TModules::UserConsent::UserConsentDebug::LogWarningFormat(__VA_ARGS__)
#else
#define USER_CONSENT_DEBUG_LOG_WARNING(...) USER_CONSENT_DEBUG_DISCARD_(LogWarning(__VA_ARGS__))
#define USER_CONSENT_DEBUG_LOG_WARNING_FORMAT(...) USER_CONSENT_DEBUG_DISCARD_(LogWarningFormat(__VA_ARGS__))
#endif

#if defined(USER_CONSENT_ERROR)
#define USER_CONSENT_DEBUG_LOG_ERROR(...) ::TModules::UserConsent::UserConsentDebug::LogError(__VA_ARGS__)
#define USER_CONSENT_DEBUG_LOG_ERROR_FORMAT(...) ::TModules::UserConsent::UserConsentDebug::LogErrorFormat(__VA_ARGS__)
#else
#define USER_CONSENT_DEBUG_LOG_ERROR(...) USER_CONSENT_DEBUG_DISCARD_(LogError(__VA_ARGS__))
#define USER_CONSENT_DEBUG_LOG_ERROR_FORMAT(...) USER_CONSENT_DEBUG_DISCARD_(LogErrorFormat(__VA_ARGS__))
#endif

#if defined(USER_CONSENT_EXCEPTION)
#define USER_CONSENT_DEBUG_LOG_EXCEPTION(...) ::TModules::UserConsent::UserConsentDebug::LogException(__VA_ARGS__)
#else
#define USER_CONSENT_DEBUG_LOG_EXCEPTION(...) USER_CONSENT_DEBUG_DISCARD_(LogException(__VA_ARGS__))
#endif
