/*
 * Tells the shared log code which levels this library was built with: a level whose switch was
 * undefined when this file was compiled falls to the default and stays silent.
 */
#include "packages/user-consent-debug/UserConsentDebug.h"

namespace TModules::UserConsent {

bool UserConsentDebug::LevelEnabled(engine::LogLevel level) {
    switch (level) {
#if defined(USER_CONSENT_LOG)
        case engine::LogLevel::Info: return true;
#endif
#if defined(USER_CONSENT_WARNING)
        case engine::LogLevel::Warning: return true;
#endif
#if defined(USER_CONSENT_ERROR)
        case engine::LogLevel::Error: return true;
#endif
#if defined(USER_CONSENT_EXCEPTION)
        case engine::LogLevel::Exception: return true;
#endif
        default: return false;
    }
}

}  // namespace TModules::UserConsent
