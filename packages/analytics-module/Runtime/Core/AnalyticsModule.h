#pragma once
// The analytics module object. For now it holds the two class-wide members every part of the
// module reads: the loaded settings and the marker text of an absent value.
#include <string_view>

namespace TModules::Analytics {

class AnalyticsModuleSettings;

class AnalyticsModule {
public:
    /// Stands for a missing value in persisted string lists and converted parameters.
    static constexpr std::string_view STRING_NULL_VALUE = "__ANALYTICS_MODULE_NULL_VALUE";

    /// The settings the module's start-up loaded; nullptr before. Owned by the resource database.
    static const AnalyticsModuleSettings* settings() { return m_settings; }

private:
    static inline const AnalyticsModuleSettings* m_settings = nullptr;
    friend struct AnalyticsModuleTestAccess;
};

}  // namespace TModules::Analytics
