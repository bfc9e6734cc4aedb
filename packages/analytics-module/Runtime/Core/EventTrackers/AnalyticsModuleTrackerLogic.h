#pragma once
// The time arithmetic of one analytics session over the module's user-data record.
#include "packages/analytics-module/Runtime/Core/EventTrackers/ITimeProvider.h"
#include "packages/analytics-module/Runtime/Core/UserData/AnalyticsUserData.h"
#include "packages/analytics-module/Runtime/Core/UserData/TickStamp.h"

#include <cstdint>
#include <memory>

namespace TModules::Analytics {

class AnalyticsModuleTrackerLogic {
public:
    using TimeSpan = TickStamp::Ticks;

    /// Works on `userData` (shared with the tracker); the play-time count starts at 0.
    explicit AnalyticsModuleTrackerLogic(std::shared_ptr<AnalyticsUserData> userData);

    /// Opens a session at the provider's instant: counts the session, the session of the day or a
    /// new active day, and the whole days since install.
    void StartSession(const ITimeProvider& timeProvider);
    /// Records a pause at the provider's instant; the session stays open.
    void PauseSession(const ITimeProvider& timeProvider);
    /// Marks the session closed (the tracker reports and saves).
    void EndSession();
    /// Counts play time of a frame (seconds) into the record's whole seconds in game.
    void UpdateTimeSpentInGame(float deltaTime);
    /// Saves the record (no write to disk).
    void Save();

    /// The provider's instant minus the session's start.
    TimeSpan CalculateSessionTime(const ITimeProvider& timeProvider) const;
    /// The provider's instant minus GetLastPausedTime().
    TimeSpan CalculatePauseTime(const ITimeProvider& timeProvider) const;
    /// The last instant the session is known to have been alive: the later of the last tracked
    /// event and, once a pause has been recorded, that pause.
    int64_t GetLastPausedTime() const;
    /// The provider's instant minus the stamp's instant.
    static TimeSpan CalculateTimeSpan(const ITimeProvider& timeProvider, int64_t lastBinaryTime);

private:
    std::shared_ptr<AnalyticsUserData> m_userData;
    // Double: a float sum of per-frame steps drifts once a session runs for hours.
    double m_internalTimeSpentInGame = 0;
    int m_timeSpentInGameOnSessionStart = 0;
};

}  // namespace TModules::Analytics
