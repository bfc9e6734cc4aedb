/*
 * Tells the shared log code which levels this library was built with, since a level's case is
 * compiled in only when its switch is defined.
 */
#include "packages/analytics-debug/AnalyticsDebug.h"

namespace TModules::Analytics {

bool AnalyticsDebug::LevelEnabled(engine::LogLevel level) {
    switch (level) {
#if defined(ANALYTICS_LOG)
        case engine::LogLevel::Info: return true;
#endif
#if defined(ANALYTICS_WARNING)
        case engine::LogLevel::Warning: return true;
#endif
#if defined(ANALYTICS_ERROR)
        case engine::LogLevel::Error: return true;
#endif
#if defined(ANALYTICS_EXCEPTION)
        case engine::LogLevel::Exception: return true;
#endif
        // A level whose switch is undefined has no case above and ends here.
        default: return false;
    }
}

}  // namespace TModules::Analytics
