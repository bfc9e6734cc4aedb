/*
 * Logs a notice at start-up and turns each event into a warning that carries its name; the event
 * data is ignored and nothing is kept for later.
 */
#include "packages/analytics-module/Runtime/Core/Adapters/FirebaseAdapterDisabled.h"

#include "packages/analytics-debug/AnalyticsDebug.h"

#include <string>

namespace TModules::Analytics {

void FirebaseAdapterDisabled::Initialize() { ANALYTICS_DEBUG_LOG("Skipping Firebase Initialization"); }

void FirebaseAdapterDisabled::TrackEvent(std::string_view eventName, const engine::ValueDictionary*) {
    ANALYTICS_DEBUG_LOG_WARNING("Trying to log events to Firebase, but Firebase is disabled! :: Event: " + std::string(eventName));
}

}  // namespace TModules::Analytics
