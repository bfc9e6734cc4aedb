/*
 * Converts UTC instants to calendar fields and back with the chrono calendar types; the two
 * functions share no state.
 */
#include "engine/core/Clock.h"

namespace engine {

UtcTime MakeUtc(int year, int month, int day, int hour, int minute, int second) {
    using namespace std::chrono;
    sys_days d = year_month_day{std::chrono::year(year), std::chrono::month(static_cast<unsigned>(month)),
                                std::chrono::day(static_cast<unsigned>(day))};
    return time_point_cast<UtcTime::duration>(d + hours(hour) + minutes(minute) + seconds(second));
}

CalendarDate ToCalendar(UtcTime t) {
    using namespace std::chrono;
    // floor rounds toward the past, so an instant before 1970 still gets its own day and a time of
    // day that is not negative.
    sys_days d = floor<days>(t);
    year_month_day ymd{d};
    auto tod = t - time_point_cast<UtcTime::duration>(d);
    hh_mm_ss<UtcTime::duration> hms{duration_cast<UtcTime::duration>(tod)};
    weekday wd{d};
    // Days since January 1 count from 0, hence the + 1 below: February 1 gives 31 + 1 = 32.
    sys_days jan1 = year_month_day{ymd.year(), January, std::chrono::day(1)};
    return {int(ymd.year()), int(unsigned(ymd.month())), int(unsigned(ymd.day())), int(hms.hours().count()),
            int(hms.minutes().count()), int(hms.seconds().count()), int(wd.c_encoding()),
            int((d - jan1).count()) + 1};
}

}  // namespace engine
