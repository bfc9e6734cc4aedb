#pragma once
// The module object's start-up sets its class-wide settings; tests set them here instead, and
// end a module as a killed process would (no quit, nothing saved beyond what already was).
#include "engine/app/Engine.h"
#include "engine/core/GameObject.h"
#include "packages/analytics-module/Runtime/Core/AnalyticsModule.h"

namespace TModules::Analytics {

struct AnalyticsModuleTestAccess {
    static void SetSettings(const AnalyticsModuleSettings* settings) { AnalyticsModule::m_settings = settings; }

    /// Destroys the module object at once and forgets every class-wide state of the module.
    static void Reset() {
        if (AnalyticsModule* module = AnalyticsModule::instance()) {
            if (engine::Engine* eng = engine::Engine::TryCurrent()) eng->DestroyImmediate(module->gameObject());
        }
        AnalyticsModule::m_instance = nullptr;
        AnalyticsModule::s_isInitialized = false;
        AnalyticsModule::s_isStarting = false;
        AnalyticsModule::m_settings = nullptr;
        AnalyticsModule::Configure({});
    }
};

}  // namespace TModules::Analytics
