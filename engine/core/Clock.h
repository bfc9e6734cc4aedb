#pragma once
// The one source of time: a monotonic clock in seconds and the UTC calendar instant. The app
// uses the real clock; tests and scripted runs use the manual one, so waits are exact.
#include <chrono>
#include <cstdint>

namespace engine {

using UtcTime = std::chrono::system_clock::time_point;

class Clock {
public:
    virtual ~Clock() = default;
    /// Monotonic seconds since an arbitrary origin.
    virtual double Now() const = 0;
    /// The current UTC instant.
    virtual UtcTime UtcNow() const = 0;
};

class RealClock final : public Clock {
public:
    double Now() const override {
        using namespace std::chrono;
        return duration<double>(steady_clock::now().time_since_epoch()).count();
    }
    UtcTime UtcNow() const override { return std::chrono::system_clock::now(); }
};

/// Moves only when told. Advance moves the monotonic and the UTC time together.
class ManualClock final : public Clock {
public:
    explicit ManualClock(UtcTime utc = UtcTime{} + std::chrono::hours(24 * 365 * 56)) : m_utc(utc) {}
    double Now() const override { return m_now; }
    UtcTime UtcNow() const override { return m_utc; }
    void Advance(double seconds) {
        m_now += seconds;
        m_utc += std::chrono::duration_cast<UtcTime::duration>(std::chrono::duration<double>(seconds));
    }
    void SetUtc(UtcTime utc) { m_utc = utc; }

private:
    double m_now = 0;
    UtcTime m_utc;
};

/// UTC instant of a calendar date and time (proleptic Gregorian).
UtcTime MakeUtc(int year, int month, int day, int hour = 0, int minute = 0, int second = 0);

struct CalendarDate {
    int year, month, day, hour, minute, second;
    int dayOfWeek;  ///< 0 = Sunday .. 6 = Saturday
    int dayOfYear;  ///< 1..366
};
CalendarDate ToCalendar(UtcTime t);

}  // namespace engine
