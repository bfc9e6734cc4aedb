#pragma once
// The consent module's log. Every message reaches the engine's log behind the salmon
// "[User Consent] " header, at one of four levels. Each level exists only in builds that define
// its switch: USER_CONSENT_LOG, USER_CONSENT_WARNING, USER_CONSENT_ERROR, USER_CONSENT_EXCEPTION
// (set from the CMake options TRAYFUL_USER_CONSENT_LOG and so on, all on by default).
//
// Log through the macros at the end of this header. With a level's switch undefined, its macro
// calls compile to nothing: the arguments are type-checked but never evaluated, so a switched-off
// message costs no text building at all. The functions behind the macros (engine::ModuleLog) also
// stay silent in a library built without the switch, but a direct call evaluates its arguments first.
#include "engine/log/ModuleLog.h"
#include "engine/serial/ValueText.h"

#include <string>
#include <string_view>

namespace TModules::UserConsent {

class UserConsentDebug : public engine::ModuleLog<UserConsentDebug> {
public:
    static constexpr std::string_view HEADER = "<color=#DB8C83>[User Consent] </color>";
    static constexpr std::string_view PREFIX = "USER_CONSENT";
    static constexpr std::string_view LOG = "USER_CONSENT_LOG";
    static constexpr std::string_view WARNING = "USER_CONSENT_WARNING";
    static constexpr std::string_view ERROR = "USER_CONSENT_ERROR";
    static constexpr std::string_view EXCEPTION = "USER_CONSENT_EXCEPTION";
    /// Named for completeness; no operation stands behind it.
    static constexpr std::string_view ASSERT = "USER_CONSENT_ASSERT";

    /// Text of a message or argument (engine::ValueText): text as it is, booleans "True" /
    /// "False", integers in decimal, floating-point numbers in their shortest round-trip form,
    /// engine values by their text form, enums by their number, exceptions by what(), anything else
    /// through operator<<. An absent value (null pointer, empty optional) is the empty text.
    template <class T>
    static std::string ToText(const T& value) {
        return engine::ValueText(value);
    }

private:
    friend class engine::ModuleLog<UserConsentDebug>;
    /// Whether this library was built with the level's switch.
    static bool LevelEnabled(engine::LogLevel level);
};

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
