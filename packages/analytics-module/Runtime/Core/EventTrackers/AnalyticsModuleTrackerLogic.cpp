/*
 * Computes session counts, day counts, play time and time spans on a record it shares with the
 * tracker. Starting a session fixes the play-time base and the start stamp; frame updates then add
 * to that base, and the span methods measure from the stored stamps. One object serves one
 * session, as its running play-time sum is never reset. Apart from Save, the methods change the
 * record in memory only.
 */
#include "packages/analytics-module/Runtime/Core/EventTrackers/AnalyticsModuleTrackerLogic.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <limits>

namespace TModules::Analytics {

// Reads the total through m_userData, which is declared first and so already initialized; the
// parameter has been moved from by then. The record must not be null.
AnalyticsModuleTrackerLogic::AnalyticsModuleTrackerLogic(std::shared_ptr<AnalyticsUserData> userData)
    : m_userData(std::move(userData)), m_timeSpentInGameOnSessionStart(m_userData->timeSpentInGame) {}

void AnalyticsModuleTrackerLogic::StartSession(const ITimeProvider& timeProvider) {
    AnalyticsUserData& d = *m_userData;
    d.hasOpenSession = true;
    const int64_t now = TickStamp::FromUtc(timeProvider.time());
    m_timeSpentInGameOnSessionStart = d.timeSpentInGame;
    d.sessionCount += 1;

    const engine::CalendarDate today = TickStamp::Calendar(now);
    // Read before the last line of this method replaces the stamp with the current start.
    const engine::CalendarDate last = TickStamp::Calendar(d.lastSessionDateTime);
    // Compares calendar days, not elapsed hours: sessions at 23:50 and 00:10 fall on two days, so
    // the day count restarts at 1 and the active days grow by one. The year check keeps the same
    // day of another year from matching.
    if (today.dayOfYear == last.dayOfYear && today.year == last.year) {
        d.sessionDuringDayCount += 1;
    } else {
        d.sessionDuringDayCount = 1;
        d.activeDaysAfterInstall += 1;
    }

    // With no install date recorded there is nothing to subtract from, so the count stays 0.
    if (d.cohortDateTime <= 0) {
        d.daysAfterInstall = 0;
    } else {
        const int64_t ticks = TickStamp::TicksOf(now) - TickStamp::TicksOf(d.cohortDateTime);
        // Whole 24-hour periods, unlike the calendar test above: 47 hours after install gives 1,
        // 48 hours gives 2.
        d.daysAfterInstall = static_cast<int>(ticks / TickStamp::kTicksPerDay);  // toward zero
    }
    d.lastSessionDateTime = now;
}

void AnalyticsModuleTrackerLogic::PauseSession(const ITimeProvider& timeProvider) {
    m_userData->pauseSessionDateTime = TickStamp::FromUtc(timeProvider.time());
    m_userData->hasPausedTime = true;
}

void AnalyticsModuleTrackerLogic::EndSession() { m_userData->hasOpenSession = false; }

void AnalyticsModuleTrackerLogic::UpdateTimeSpentInGame(float deltaTime) {
    m_internalTimeSpentInGame += deltaTime;
    // Only the sum is truncated, so fractions carry over between frames: with a base of 100, a sum
    // of 2.9 s stores 102, and another 0.2 s stores 103.
    const double total = m_timeSpentInGameOnSessionStart + std::trunc(m_internalTimeSpentInGame);
    // Clamped first because converting a double outside the range of int is undefined.
    m_userData->timeSpentInGame = static_cast<int>(
        std::clamp(total, double(std::numeric_limits<int>::min()), double(std::numeric_limits<int>::max())));
}

void AnalyticsModuleTrackerLogic::Save() { m_userData->Save(); }

AnalyticsModuleTrackerLogic::TimeSpan AnalyticsModuleTrackerLogic::CalculateSessionTime(
    const ITimeProvider& timeProvider) const {
    return CalculateTimeSpan(timeProvider, m_userData->lastSessionDateTime);
}

AnalyticsModuleTrackerLogic::TimeSpan AnalyticsModuleTrackerLogic::CalculatePauseTime(
    const ITimeProvider& timeProvider) const {
    return CalculateTimeSpan(timeProvider, GetLastPausedTime());
}

int64_t AnalyticsModuleTrackerLogic::GetLastPausedTime() const {
    // The pause flag is never cleared, so a pause can be left over from an earlier session; a
    // later tracked event then shows the session was alive after it.
    const AnalyticsUserData& d = *m_userData;
    if (!d.hasPausedTime) return d.lastSeen;
    // The later stamp wins: a pause at 10:00 followed by an event at 10:05 gives 10:05.
    return TickStamp::TicksOf(d.pauseSessionDateTime) >= TickStamp::TicksOf(d.lastSeen) ? d.pauseSessionDateTime
                                                                                        : d.lastSeen;
}

AnalyticsModuleTrackerLogic::TimeSpan AnalyticsModuleTrackerLogic::CalculateTimeSpan(const ITimeProvider& timeProvider,
                                                                                      int64_t lastBinaryTime) {
    return TickStamp::Between(lastBinaryTime, timeProvider.time());
}

}  // namespace TModules::Analytics
