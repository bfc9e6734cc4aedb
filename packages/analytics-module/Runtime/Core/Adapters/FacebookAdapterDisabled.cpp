/*
 * Stands in when Facebook is off: start-up leaves one log line and nothing else.
 */
#include "packages/analytics-module/Runtime/Core/Adapters/FacebookAdapterDisabled.h"

#include "packages/analytics-debug/AnalyticsDebug.h"

namespace TModules::Analytics {

void FacebookAdapterDisabled::Initialize() { ANALYTICS_DEBUG_LOG("Skipping Facebook Initialization"); }

}  // namespace TModules::Analytics
