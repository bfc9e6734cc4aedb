#pragma once
// The module object's start-up sets its class-wide settings; tests set them here instead.
#include "packages/analytics-module/Runtime/Core/AnalyticsModule.h"

namespace TModules::Analytics {

struct AnalyticsModuleTestAccess {
    static void SetSettings(const AnalyticsModuleSettings* settings) { AnalyticsModule::m_settings = settings; }
};

}  // namespace TModules::Analytics
