/*
 * Converts between the clock's UTC instants, tick stamps, calendar dates and text. Stamps are
 * masked through TicksOf before any arithmetic, because the kind bits would otherwise count as
 * ticks. Both text methods go through Calendar.
 */
#include "packages/analytics-module/Runtime/Core/UserData/TickStamp.h"

#include <cstdio>

namespace TModules::Analytics {

namespace {

// Must agree with kUnixEpochTicks: 719'162 days x 864'000'000'000 ticks = 621'355'968'000'000'000.
constexpr int64_t kDaysFromYearOneToUnixEpoch = 719'162;

}  // namespace

int64_t TickStamp::FromUtc(engine::UtcTime time) {
    // floor, unlike duration_cast, also rounds down before 1970: half a tick before the epoch
    // gives -1, not 0.
    const int64_t sinceEpoch = std::chrono::floor<Ticks>(time.time_since_epoch()).count();
    return ((sinceEpoch + kUnixEpochTicks) & ~kKindMask) | kUtcKind;
}

engine::UtcTime TickStamp::ToUtc(int64_t stamp) {
    using Duration = engine::UtcTime::duration;
    const int64_t sinceEpoch = TicksOf(stamp) - kUnixEpochTicks;
    // The limits are rounded inward and compared in ticks, since converting a far stamp to the
    // clock's finer unit first would overflow.
    const int64_t lowest = std::chrono::ceil<Ticks>(Duration::min()).count();
    const int64_t highest = std::chrono::floor<Ticks>(Duration::max()).count();
    if (sinceEpoch <= lowest) return engine::UtcTime(std::chrono::ceil<Duration>(Ticks(lowest)));
    if (sinceEpoch >= highest) return engine::UtcTime(std::chrono::floor<Duration>(Ticks(highest)));
    return engine::UtcTime(std::chrono::duration_cast<Duration>(Ticks(sinceEpoch)));
}

TickStamp::Ticks TickStamp::Between(int64_t stamp, engine::UtcTime time) {
    return Ticks(TicksOf(FromUtc(time)) - TicksOf(stamp));
}

engine::CalendarDate TickStamp::Calendar(int64_t stamp) {
    using namespace std::chrono;
    const int64_t ticks = TicksOf(stamp);
    // Masked ticks are never negative, so plain division and remainder split day and time
    // correctly. Stamp 0 gives day 0, which is 1 January of year 1.
    const int64_t dayNumber = ticks / kTicksPerDay;
    const int64_t secondOfDay = (ticks % kTicksPerDay) / 10'000'000;
    const sys_days day{days(dayNumber - kDaysFromYearOneToUnixEpoch)};
    const year_month_day ymd{day};
    const sys_days jan1 = year_month_day{ymd.year(), January, std::chrono::day(1)};
    return {int(ymd.year()),
            int(unsigned(ymd.month())),
            int(unsigned(ymd.day())),
            int(secondOfDay / 3600),
            int(secondOfDay / 60 % 60),
            int(secondOfDay % 60),
            int(weekday(day).c_encoding()),
            int((day - jan1).count()) + 1};
}

std::string TickStamp::DateText(int64_t stamp) {
    const engine::CalendarDate c = Calendar(stamp);
    // 62 bits of ticks reach beyond the year 14600, so a year can take five digits; 11 characters
    // and the terminator still fit.
    char text[16];
    std::snprintf(text, sizeof text, "%04d-%02d-%02d", c.year, c.month, c.day);
    return text;
}

std::string TickStamp::DateTimeText(int64_t stamp) {
    const engine::CalendarDate c = Calendar(stamp);
    char text[32];
    std::snprintf(text, sizeof text, "%04d-%02d-%02d %02d:%02d:%02d UTC", c.year, c.month, c.day, c.hour, c.minute,
                  c.second);
    return text;
}

}  // namespace TModules::Analytics
