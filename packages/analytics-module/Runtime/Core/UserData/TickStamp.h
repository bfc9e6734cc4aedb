#pragma once
// The 64-bit form of every instant the analytics module stores: bits 0..61 count 100-nanosecond
// ticks since 0001-01-01T00:00:00, bits 62..63 hold the instant's kind (01 for UTC). Every stamp
// the module writes is UTC; 0 stands for "never".
#include "engine/core/Clock.h"

#include <chrono>
#include <cstdint>
#include <ratio>
#include <string>

namespace TModules::Analytics {

class TickStamp {
public:
    using Ticks = std::chrono::duration<int64_t, std::ratio<1, 10'000'000>>;

    static constexpr int64_t kKindMask = int64_t(3) << 62;
    static constexpr int64_t kUtcKind = int64_t(1) << 62;
    static constexpr int64_t kTicksPerDay = int64_t(864'000'000'000);
    /// Ticks from 0001-01-01 to 1970-01-01.
    static constexpr int64_t kUnixEpochTicks = int64_t(621'355'968'000'000'000);

    /// The UTC stamp of an instant (sub-tick precision is dropped toward the past).
    static int64_t FromUtc(engine::UtcTime time);
    /// Ticks since 0001-01-01, the kind bits dropped.
    static int64_t TicksOf(int64_t stamp) { return stamp & ~kKindMask; }
    /// The instant of a stamp. A stamp beyond what UtcTime can hold (0, "never", is one: the
    /// clock's range is about 1678..2262) gives the nearest instant it can hold.
    static engine::UtcTime ToUtc(int64_t stamp);
    /// `time` minus the stamp's instant, computed on ticks so every stamp gives an exact answer.
    static Ticks Between(int64_t stamp, engine::UtcTime time);

    /// The stamp's UTC calendar date and time; valid for every stamp, 0 included.
    static engine::CalendarDate Calendar(int64_t stamp);
    /// "yyyy-MM-dd" with ASCII digits.
    static std::string DateText(int64_t stamp);
    /// "yyyy-MM-dd HH:mm:ss UTC" with ASCII digits.
    static std::string DateTimeText(int64_t stamp);
};

}  // namespace TModules::Analytics
