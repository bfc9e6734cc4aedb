#pragma once
// The analytics module's log. Every message reaches the engine's log behind the light-blue
// "[Analytics Module] " header, at one of four levels. Each level exists only in builds that
// define its switch: ANALYTICS_LOG, ANALYTICS_WARNING, ANALYTICS_ERROR, ANALYTICS_EXCEPTION (set
// from the CMake options TRAYFUL_ANALYTICS_LOG and so on, all on by default).
//
// Log through the macros at the end of this header. With a level's switch undefined, its macro
// calls compile to nothing: the arguments are type-checked but never evaluated, so a switched-off
// message costs no text building at all. The functions behind the macros (engine::ModuleLog) also
// stay silent in a library built without the switch, but a direct call evaluates its arguments first.
#include "engine/log/ModuleLog.h"
#include "engine/serial/ValueText.h"

#include <string>
#include <string_view>

namespace TModules::Analytics {

class AnalyticsDebug : public engine::ModuleLog<AnalyticsDebug> {
public:
    static constexpr std::string_view HEADER = "<color=#00B6FF>[Analytics Module] </color>";
    static constexpr std::string_view PREFIX = "ANALYTICS";
    static constexpr std::string_view LOG = "ANALYTICS_LOG";
    static constexpr std::string_view WARNING = "ANALYTICS_WARNING";
    static constexpr std::string_view ERROR = "ANALYTICS_ERROR";
    static constexpr std::string_view EXCEPTION = "ANALYTICS_EXCEPTION";
    /// Named for completeness; no operation stands behind it.
    static constexpr std::string_view ASSERT = "ANALYTICS_ASSERT";

    /// Text of a message or argument (engine::ValueText): text as it is, booleans "True" /
    /// "False", integers in decimal, floating-point numbers in their shortest round-trip form,
    /// engine values by their text form, enums by their number, exceptions by what(), anything else
    /// through operator<<. An absent value (null pointer, empty optional) is the empty text.
    template <class T>
    static std::string ToText(const T& value) {
        return engine::ValueText(value);
    }

private:
    friend class engine::ModuleLog<AnalyticsDebug>;
    /// Whether this library was built with the level's switch.
    static bool LevelEnabled(engine::LogLevel level);
};

}  // namespace TModules::Analytics

// Keeps a switched-off call compiled (so it cannot rot) but never evaluated.
#define ANALYTICS_DEBUG_DISCARD_(call)                                   \
    do {                                                                 \
        if constexpr (false) { ::TModules::Analytics::AnalyticsDebug::call; } \
    } while (0)

#if defined(ANALYTICS_LOG)
#define ANALYTICS_DEBUG_LOG(...) ::TModules::Analytics::AnalyticsDebug::Log(__VA_ARGS__)
#define ANALYTICS_DEBUG_LOG_FORMAT(...) ::TModules::Analytics::AnalyticsDebug::LogFormat(__VA_ARGS__)
#else
#define ANALYTICS_DEBUG_LOG(...) ANALYTICS_DEBUG_DISCARD_(Log(__VA_ARGS__))
#define ANALYTICS_DEBUG_LOG_FORMAT(...) ANALYTICS_DEBUG_DISCARD_(LogFormat(__VA_ARGS__))
#endif

#if defined(ANALYTICS_WARNING)
#define ANALYTICS_DEBUG_LOG_WARNING(...) ::TModules::Analytics::AnalyticsDebug::LogWarning(__VA_ARGS__)
#define ANALYTICS_DEBUG_LOG_WARNING_FORMAT(...) ::TModules::Analytics::AnalyticsDebug::LogWarningFormat(__VA_ARGS__)
#else
#define ANALYTICS_DEBUG_LOG_WARNING(...) ANALYTICS_DEBUG_DISCARD_(LogWarning(__VA_ARGS__))
#define ANALYTICS_DEBUG_LOG_WARNING_FORMAT(...) ANALYTICS_DEBUG_DISCARD_(LogWarningFormat(__VA_ARGS__))
#endif

#if defined(ANALYTICS_ERROR)
#define ANALYTICS_DEBUG_LOG_ERROR(...) ::TModules::Analytics::AnalyticsDebug::LogError(__VA_ARGS__)
#define ANALYTICS_DEBUG_LOG_ERROR_FORMAT(...) ::TModules::Analytics::AnalyticsDebug::LogErrorFormat(__VA_ARGS__)
#else
#define ANALYTICS_DEBUG_LOG_ERROR(...) ANALYTICS_DEBUG_DISCARD_(LogError(__VA_ARGS__))
#define ANALYTICS_DEBUG_LOG_ERROR_FORMAT(...) ANALYTICS_DEBUG_DISCARD_(LogErrorFormat(__VA_ARGS__))
#endif

#if defined(ANALYTICS_EXCEPTION)
#define ANALYTICS_DEBUG_LOG_EXCEPTION(...) ::TModules::Analytics::AnalyticsDebug::LogException(__VA_ARGS__)
#else
#define ANALYTICS_DEBUG_LOG_EXCEPTION(...) ANALYTICS_DEBUG_DISCARD_(LogException(__VA_ARGS__))
#endif
