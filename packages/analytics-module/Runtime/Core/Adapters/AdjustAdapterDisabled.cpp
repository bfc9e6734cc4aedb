/*
 * Reports the install parameters as timed out straight away, so that whatever waits for an
 * attribution goes on without one.
 */
#include "packages/analytics-module/Runtime/Core/Adapters/AdjustAdapterDisabled.h"

#include "packages/analytics-debug/AnalyticsDebug.h"
#include "packages/analytics-module/Runtime/Core/InstallParameters.h"

namespace TModules::Analytics {

void AdjustAdapterDisabled::Initialize(InstallParameters& installParameters) {
    ANALYTICS_DEBUG_LOG("Skipping Adjust Initialization");
    installParameters.Timeout();
}

}  // namespace TModules::Analytics
