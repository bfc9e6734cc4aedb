/*
 * Builds the player's device and cohort record, checks it after loading and exports it as user
 * properties. InitializeUserData derives the cohort fields from one tick stamp, so date, week and
 * year cannot disagree when the clock passes midnight between two reads. UserDataLoader calls it
 * for a new record and IsValid for a stored one; a false result there makes the loader replace the
 * record. Populate hands the fields to the dictionary shared with other records, while ToString
 * serves the loader's log messages, including those about records that failed IsValid.
 */
#include "packages/analytics-module/Runtime/Core/UserData/AnalyticsUserData.h"

#include "engine/camera/Screen.h"
#include "engine/platform/ApplicationInfo.h"
#include "packages/analytics-debug/AnalyticsDebug.h"
#include "packages/analytics-module/Runtime/Core/EventTrackers/UtcNowProvider.h"
#include "packages/analytics-module/Runtime/Core/UserData/TickStamp.h"
#include "packages/analytics-module/Runtime/Core/UserData/UserData_AnalyticsModule.h"

#include <cmath>

namespace TModules::Analytics {

namespace {

// Empty text counts as blank too, since the search then finds nothing and returns npos.
bool IsBlank(const std::string& text) {
    return text.find_first_not_of(" \t\n\v\f\r") == std::string::npos;
}

}  // namespace

int AnalyticsUserData::WeekdayNumber(int dayOfWeek) {
    static constexpr int kMondayFirst[7] = {7, 1, 2, 3, 4, 5, 6};
    // The double modulo folds negative input into 0..6 before it indexes the table: -1 becomes 6,
    // Saturday.
    return kMondayFirst[((dayOfWeek % 7) + 7) % 7];
}

// Walks back from the given day to the weekday of 1 January, then counts Mondays. Day 10 on a
// Wednesday (3): 3 - 9 = -6, folded to 1, so the year began on a Monday and the result is 9 / 7 +
// 1 = 2.
int AnalyticsUserData::WeekNumber(int dayOfYear, int dayOfWeek) {
    // Days between the Monday that begins week 1 and 1 January.
    const int jan1DayOfWeek = ((dayOfWeek - (dayOfYear - 1)) % 7 + 7) % 7;
    // Sunday (0) gives 6, so in a year that begins on a Sunday week 1 is a single day and 2
    // January is already in week 2. In such a leap year day 366 gives (365 + 6) / 7 + 1 = 54, the
    // highest result.
    const int daysSinceMonday = (jan1DayOfWeek + 6) % 7;
    return (dayOfYear - 1 + daysSinceMonday) / 7 + 1;
}

std::string AnalyticsUserData::DeviceType(int widthPixels, int heightPixels, float dpi) {
    const float width = static_cast<float>(widthPixels) / dpi;
    const float height = static_cast<float>(heightPixels) / dpi;
    // 1600 x 2560 pixels at 320 dpi is 5 x 8 inches, a diagonal of about 9.4, so "tab"; 1080 x
    // 1920 at 400 dpi gives about 5.5, so "phone". Exactly 7 is still "phone".
    const float diagonal = std::sqrt(width * width + height * height);
    return diagonal > 7.0f ? "tab" : "phone";
}

void AnalyticsUserData::InitializeUserData() {
    const engine::UtcTime now = UtcNowProvider::instance().time();
    const int64_t stamp = TickStamp::FromUtc(now);
    const engine::CalendarDate date = TickStamp::Calendar(stamp);

    lastSessionDateTime = stamp;
    appName = std::string(engine::Application::ProductName());
    cohortDateTime = stamp;
    cohortDay = TickStamp::DateText(stamp);

    cohortDayNumber = date.dayOfYear;
    cohortYearNumber = date.year;
    cohortWeekday = WeekdayNumber(date.dayOfWeek);
    cohortWeekNumber = WeekNumber(date.dayOfYear, date.dayOfWeek);

    startVersion = std::string(engine::Application::Version());
    deviceId = engine::Application::DeviceUniqueIdentifier();
    deviceType = DeviceType(engine::Screen::width(), engine::Screen::height(), engine::Screen::dpi());
    appVersion = std::string(engine::Application::Version());

    // sessionCount, daysAfterInstall and the pause fields are not assigned here; they rely on
    // their member defaults, so this must run on a freshly constructed object.
    activeDaysAfterInstall = 0;
    timeSpentInGame = 0;
    isNewUser = true;
    installParamChanged.clear();
}

bool AnalyticsUserData::IsValid() const {
    // Logs and yields false in one expression, so each check below can return its result directly.
    auto fail = [](const std::string& message) {
        ANALYTICS_DEBUG_LOG_ERROR(message);
        return false;
    };
    if (IsBlank(appName)) return fail("appName is invalid");
    if (IsBlank(deviceId)) return fail("deviceId is invalid");
    if (IsBlank(cohortDay)) return fail("cohortDay is invalid");
    if (IsBlank(startVersion)) return fail("startVersion is invalid");
    // Zero, the field's default, is rejected here, whereas the counters below accept it because a
    // new record starts with them at zero.
    if (cohortDayNumber <= 0) return fail("cohortDayNumber is invalid");
    if (cohortYearNumber <= 0) return fail("cohortYearNumber is invalid");
    if (IsBlank(appVersion)) return fail("appVersion is invalid");
    if (IsBlank(deviceType)) return fail("deviceType is invalid");
    if (sessionCount < 0) return fail("session is invalid :: " + std::to_string(sessionCount));
    if (timeSpentInGame < 0) return fail("timeSpentInGame is invalid :: " + std::to_string(timeSpentInGame));
    return true;
}

bool AnalyticsUserData::Populate(engine::ValueDictionary& d) const {
    using K = UserData_AnalyticsModule;
    // Every key is offered: one that another record added already keeps its first value (the
    // dictionary logs it), and the keys after it still go in.
    bool all = true;
    // Add must stand left of &&: with the operands swapped, the first refused key would make all
    // false and short-circuit the remaining calls, so later properties would be lost.
    auto add = [&](std::string_view key, const auto& value) { all = d.Add(key, value) && all; };
    add(K::APP_NAME, appName);
    add(K::DEVICE_ID, deviceId);
    add(K::IDFA_GAID, idfa_gaid);
    add(K::COHORT_DAY, cohortDay);
    add(K::COHORT_DAY_NUMBER, cohortDayNumber);
    add(K::COHORT_YEAR_NUMBER, cohortYearNumber);
    add(K::COHORT_WEEKDAY, cohortWeekday);
    add(K::COHORT_WEEK_NUMBER, cohortWeekNumber);
    add(K::START_VERSION, startVersion);
    add(K::DEVICE_TYPE, deviceType);
    add(K::APP_VERSION, appVersion);
    add(K::SESSION_COUNT, sessionCount);
    add(K::DAYS_AFTER_INSTALL, daysAfterInstall);
    add(K::ACTIVE_DAYS_AFTER_INSTALL, activeDaysAfterInstall);
    add(K::TIME_SPENT_IN_GAME, timeSpentInGame);
    add(K::INSTALL_PARAMETERS_UPDATED, installParamChanged);
    // Taken from the constant and not from a persisted field, so a record saved by an older module
    // still reports the version that is running.
    add(K::ANALYTICS_MODULE_VERSION, K::MODULE_VERSION);
    return all;
}

std::string AnalyticsUserData::ToString() const {
    using D = AnalyticsDebug;
    // A stamp of 0 prints as 0001-01-01 00:00:00 UTC.
    std::string text = D::Format("[UserData] lastLoginDateTime:{0}\n", {TickStamp::DateTimeText(lastSessionDateTime)});
    text += D::Format("appName:{0} | deviceId:{1} | cohortDay:{2} | cohortDayNumber:{3} | cohortYearNumber:{4} | "
                      "startVersion:{5}\n",
                      {appName, deviceId, cohortDay, D::ToText(cohortDayNumber), D::ToText(cohortYearNumber),
                       startVersion});
    text += D::Format("appVersion:{0} | deviceType:{1} | session:{2} | daysAfterInstall:{3} | timeSpentInGame:{4}\n\n",
                      {appVersion, deviceType, D::ToText(sessionCount), D::ToText(daysAfterInstall),
                       D::ToText(timeSpentInGame)});
    text += ToJson();
    return text;
}

}  // namespace TModules::Analytics
