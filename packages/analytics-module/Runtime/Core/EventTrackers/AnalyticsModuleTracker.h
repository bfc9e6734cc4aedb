#pragma once
// The analytics module's own tracker. It runs before every other tracker and keeps the player's
// sessions: it opens one at start-up and after a long pause, closes it when a pause lasted too
// long, at quit, or at the next start when the application ended without closing it, and it
// reports the launch events. Its record lives under "AnalyticsModule_User_Data".
#include "packages/analytics-module/Runtime/Core/EventTrackers/AScriptableTracker.h"
#include "packages/analytics-module/Runtime/Core/EventTrackers/AnalyticsModuleTrackerLogic.h"
#include "packages/analytics-module/Runtime/Core/EventTrackers/ITimeProvider.h"
#include "packages/analytics-module/Runtime/Core/UserData/AnalyticsUserData.h"

#include <limits>
#include <memory>
#include <string>
#include <string_view>

namespace TModules::Analytics {

class AnalyticsModuleTracker : public AScriptableTracker<AnalyticsUserData> {
public:
    static constexpr std::string_view PLAYER_PREFS_KEY = "AnalyticsModule_User_Data";

    std::string playerPrefsKey() const override { return std::string(PLAYER_PREFS_KEY); }
    /// The smallest int: first in every tracker loop.
    int executionOrder() const override { return std::numeric_limits<int>::min(); }
    /// Notes the event as the last sign of life and saves the record; an event before the session
    /// started is logged as an error (and still processed by the module).
    void OnBeforeTrackEvent(std::string_view eventName) override;

    /// Closes a session an earlier run left open, opens a new one, reports "LAUNCH_FIRST_TIME" for
    /// a new player and "LAUNCH_SESSION_STARTED", saves.
    void StartSession();
    /// Records the pause instant and saves; the session stays open.
    void PauseSession();
    /// Closes the session at its pause when the pause exceeded the settings' limit, then opens a
    /// new one if none is open.
    void ResumeSession();
    /// Closes the open session at the current instant (a quit with no open session closes nothing).
    void OnApplicationQuit();
    /// Reports "LAUNCH_SESSION_COMPLETED" timed at the provider's instant, closes and saves.
    void EndSession(const ITimeProvider& timeProvider);
    /// Closes a session left open by a pause longer than the settings' maxSessionPauseTime, or
    /// whatever the pause when bypassPauseThreshold, at the session's last sign of life.
    void EndPreviousSessionIfAppropriate(bool bypassPauseThreshold);
    /// Counts a frame's game-clock step (seconds); the record is saved with its next save.
    void UpdateTimeSpentInGame(float deltaTime);
    /// Keeps the advertising identifier in the record; saved with the record's next save.
    void SetIDFA_GAID(std::string id);
    /// Stamps today's date as the last attribution, saves, and reports
    /// "INSTALL_PARAMETERS_RECEIVED" to AMPLITUDE, then to ADJUST.
    void OnInstallParametersReceived();

    /// The saved flag: also set when an earlier run ended without closing its session.
    bool hasOpenSession() { return userData()->hasOpenSession; }
    /// A session that StartSession opened in this run is open.
    bool hasSessionOpenInThisRun() { return m_sessionStartedInThisRun && userData()->hasOpenSession; }
    int daysAfterInstall() { return userData()->daysAfterInstall; }

protected:
    void Initialize() override {}

private:
    /// The current session's logic; made on first need when no session was started in this run.
    AnalyticsModuleTrackerLogic& Logic();
    static double MaxSessionPauseTime();

    std::unique_ptr<AnalyticsModuleTrackerLogic> m_logic;
    bool m_sessionStartedInThisRun = false;
};

}  // namespace TModules::Analytics
