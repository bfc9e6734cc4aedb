/*
 * Stands in when Amplitude is off: start-up leaves one log line and nothing else.
 */
#include "packages/analytics-module/Runtime/Core/Adapters/AmplitudeAdapterDisabled.h"

#include "packages/analytics-debug/AnalyticsDebug.h"

namespace TModules::Analytics {

void AmplitudeAdapterDisabled::Initialize() { ANALYTICS_DEBUG_LOG("Skipping Amplitude Initialization"); }

}  // namespace TModules::Analytics
