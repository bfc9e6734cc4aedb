/*
 * Fixes the key texts that AnalyticsUserData::Populate pairs with the record's fields and the
 * module version; they must stay distinct, because the dictionary refuses a key it already holds.
 */
#pragma once
// The user-property keys under which the module's own record adds its entries.
#include <string_view>

namespace TModules::Analytics {

struct UserData_AnalyticsModule {
    // Some key texts differ from the field they carry: appName goes out as "app", deviceId as
    // "uuid" and sessionCount as "session".
    static constexpr std::string_view APP_NAME = "app";
    static constexpr std::string_view DEVICE_ID = "uuid";
    static constexpr std::string_view IDFA_GAID = "idfa_gaid";
    static constexpr std::string_view COHORT_DAY = "cohort_day";
    static constexpr std::string_view COHORT_DAY_NUMBER = "cohort_day_number";
    static constexpr std::string_view COHORT_YEAR_NUMBER = "cohort_year_number";
    static constexpr std::string_view COHORT_WEEKDAY = "cohort_weekday";
    // Counts from the week that holds 1 January, so it can differ from the ISO 8601 week.
    static constexpr std::string_view COHORT_WEEK_NUMBER = "cohort_week_number";
    static constexpr std::string_view START_VERSION = "start_version";
    static constexpr std::string_view DEVICE_TYPE = "device_type";
    static constexpr std::string_view APP_VERSION = "app_version";
    static constexpr std::string_view SESSION_COUNT = "session";
    static constexpr std::string_view DAYS_AFTER_INSTALL = "days_after_install";
    static constexpr std::string_view ACTIVE_DAYS_AFTER_INSTALL = "active_days_after_install";
    static constexpr std::string_view TIME_SPENT_IN_GAME = "time_spent_in_game";
    // Carries installParamChanged, which is a date text and not a flag; it is empty in a new
    // record.
    static constexpr std::string_view INSTALL_PARAMETERS_UPDATED = "install_parameters_updated";
    static constexpr std::string_view ANALYTICS_MODULE_VERSION = "analytics_module_version";

    /// The module's version as reported under ANALYTICS_MODULE_VERSION.
    static constexpr std::string_view MODULE_VERSION = "2.7.7";
};

}  // namespace TModules::Analytics
