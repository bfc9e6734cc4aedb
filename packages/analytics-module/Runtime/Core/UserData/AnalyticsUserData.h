#pragma once
// The analytics module's own record: who the player is (device, cohort) and how they play
// (sessions, days, time in game). Saved under "AnalyticsModule_User_Data"; the session tracker
// changes the session fields.
#include "engine/serial/JsonSerializer.h"
#include "packages/analytics-module/Runtime/Core/UserData/AUserData.h"

#include <cstdint>
#include <string>

namespace TModules::Analytics {

class AnalyticsUserData : public AUserData {
public:
    // Persisted, in this order (after the base's playerPrefsKey). Instants are tick stamps.
    std::string appName;
    std::string deviceId;
    std::string deviceType;  ///< "tab" or "phone"
    std::string idfa_gaid;
    int64_t cohortDateTime = 0;  ///< install instant
    std::string cohortDay;       ///< install date, "yyyy-MM-dd" UTC
    int cohortDayNumber = 0;     ///< day of the year, 1..366
    int cohortYearNumber = 0;
    int cohortWeekday = 0;     ///< Monday 1 .. Sunday 7
    int cohortWeekNumber = 0;  ///< 1..54, week 1 holds 1 January, weeks begin on Monday
    std::string startVersion;
    std::string appVersion;
    int sessionCount = 0;
    int sessionDuringDayCount = 0;
    int daysAfterInstall = 0;
    int activeDaysAfterInstall = 0;
    int timeSpentInGame = 0;  ///< seconds
    std::string installParamChanged;  ///< "yyyy-MM-dd" UTC of the last attribution
    bool isNewUser = false;
    int64_t lastSessionDateTime = 0;
    int64_t pauseSessionDateTime = 0;
    bool hasOpenSession = false;
    int64_t lastSeen = 0;
    bool hasPausedTime = false;

    /// Stamps every date field from one reading of the current UTC instant and takes the
    /// application and device facts (product name, version, device id, screen size and dpi).
    void InitializeUserData() override;
    /// The ten checks, in order; the first that fails is logged as an error.
    bool IsValid() const override;
    /// The 17 user properties of UserData_AnalyticsModule, in that order.
    bool Populate(engine::ValueDictionary& dictionary) const override;
    std::string ToJson() const override { return engine::Json::ToJson(*this); }
    /// Three summary lines, a blank line, then the persisted form.
    std::string ToString() const override;

    /// Monday 1 .. Sunday 7 for an engine weekday (0 = Sunday .. 6 = Saturday).
    static int WeekdayNumber(int dayOfWeek);
    /// Week of the year in which week 1 holds 1 January and weeks begin on Monday.
    static int WeekNumber(int dayOfYear, int dayOfWeek);
    /// "tab" when the diagonal (in inches, single precision) is above 7, else "phone".
    static std::string DeviceType(int widthPixels, int heightPixels, float dpi);

    template <class V>
    void Fields(V& v) {
        AUserData::Fields(v);
        v("appName", appName);
        v("deviceId", deviceId);
        v("deviceType", deviceType);
        v("idfa_gaid", idfa_gaid);
        v("cohortDateTime", cohortDateTime);
        v("cohortDay", cohortDay);
        v("cohortDayNumber", cohortDayNumber);
        v("cohortYearNumber", cohortYearNumber);
        v("cohortWeekday", cohortWeekday);
        v("cohortWeekNumber", cohortWeekNumber);
        v("startVersion", startVersion);
        v("appVersion", appVersion);
        v("sessionCount", sessionCount);
        v("sessionDuringDayCount", sessionDuringDayCount);
        v("daysAfterInstall", daysAfterInstall);
        v("activeDaysAfterInstall", activeDaysAfterInstall);
        v("timeSpentInGame", timeSpentInGame);
        v("installParamChanged", installParamChanged);
        v("isNewUser", isNewUser);
        v("lastSessionDateTime", lastSessionDateTime);
        v("pauseSessionDateTime", pauseSessionDateTime);
        v("hasOpenSession", hasOpenSession);
        v("lastSeen", lastSeen);
        v("hasPausedTime", hasPausedTime);
    }
};

}  // namespace TModules::Analytics
