/*
 * Runs the player's session life cycle and reports it as launch events. Start, pause, resume and
 * quit calls change one saved record, while a logic object sharing that record does the time
 * arithmetic. A session left open is closed before a new one opens, because both use the same
 * start time and counters. Events are sent while the session is marked open, since
 * OnBeforeTrackEvent logs an error otherwise.
 */
#include "packages/analytics-module/Runtime/Core/EventTrackers/AnalyticsModuleTracker.h"

#include "engine/platform/ApplicationInfo.h"
#include "packages/analytics-debug/AnalyticsDebug.h"
#include "packages/analytics-module/Runtime/Core/AnalyticsModule.h"
#include "packages/analytics-module/Runtime/Core/AnalyticsModuleSettings.h"
#include "packages/analytics-module/Runtime/Core/EventTrackers/AnalyticsEvents.h"
#include "packages/analytics-module/Runtime/Core/EventTrackers/CustomTimeProvider.h"
#include "packages/analytics-module/Runtime/Core/EventTrackers/UtcNowProvider.h"
#include "packages/analytics-module/Runtime/Core/UserData/TickStamp.h"

#include <chrono>

namespace TModules::Analytics {

AnalyticsModuleTrackerLogic& AnalyticsModuleTracker::Logic() {
    if (!m_logic) m_logic = std::make_unique<AnalyticsModuleTrackerLogic>(userData());
    return *m_logic;
}

double AnalyticsModuleTracker::MaxSessionPauseTime() {
    if (const AnalyticsModuleSettings* settings = AnalyticsModule::settings()) return settings->maxSessionPauseTime;
    ANALYTICS_DEBUG_LOG_ERROR("Session pause limit: no analytics settings are loaded; using the default of " +
                              AnalyticsDebug::ToText(AnalyticsModuleSettings::kDefaultMaxSessionPauseTime) + " s");
    return AnalyticsModuleSettings::kDefaultMaxSessionPauseTime;
}

void AnalyticsModuleTracker::StartSession() {
    // A new logic object starts its play-time sum at zero with the stored total as base, so
    // seconds already in the record are not added twice.
    m_logic = std::make_unique<AnalyticsModuleTrackerLogic>(userData());
    // Has to come before the new session opens: that step overwrites the start time and the day
    // count which the old session's completion event reports.
    EndPreviousSessionIfAppropriate(true);
    m_logic->StartSession(UtcNowProvider::instance());
    m_sessionStartedInThisRun = true;
    AnalyticsUserData& d = *userData();
    d.appVersion = std::string(engine::Application::Version());
    if (d.isNewUser) {
        // Sent after the session is marked open and before the flag is cleared, so the record
        // still says new user while this event is handled.
        TrackEvent(AnalyticsEvents::LAUNCH_FIRST_TIME, nullptr, ETrackingEndpoint::AMPLITUDE);
        d.isNewUser = false;
    }
    // The dictionary is reused between events, and a key left from the last one would collide with
    // the same key added again.
    eventData.Clear();
    eventData.Add("session_during_day", d.sessionDuringDayCount);
    TrackEvent(AnalyticsEvents::LAUNCH_SESSION_STARTED, &eventData, ETrackingEndpoint::AMPLITUDE);
    d.Save();
}

void AnalyticsModuleTracker::EndPreviousSessionIfAppropriate(bool bypassPauseThreshold) {
    if (!userData()->hasOpenSession) return;
    AnalyticsModuleTrackerLogic& logic = Logic();
    const double pause = std::chrono::duration<double>(logic.CalculatePauseTime(UtcNowProvider::instance())).count();
    // The limit itself is still allowed: with a limit of 60 s, a pause of exactly 60 s keeps the
    // session and 61 s closes it.
    if (pause <= MaxSessionPauseTime() && !bypassPauseThreshold) return;
    // Time away is not counted as play: a session started at 10:00, last alive at 10:20 and
    // resumed at 11:00 reports a session_time of 1200 s, not 3600.
    EndSession(CustomTimeProvider(TickStamp::ToUtc(logic.GetLastPausedTime())));
}

void AnalyticsModuleTracker::EndSession(const ITimeProvider& timeProvider) {
    AnalyticsModuleTrackerLogic& logic = Logic();
    const auto span = logic.CalculateSessionTime(timeProvider);
    eventData.Clear();
    eventData.Add("session_time", std::chrono::duration<double>(span).count());
    eventData.Add("session_during_day", userData()->sessionDuringDayCount);
    TrackEvent(AnalyticsEvents::LAUNCH_SESSION_COMPLETED, &eventData, ETrackingEndpoint::AMPLITUDE);
    // The session is marked closed only after its completion event went out; the other way round,
    // that event would count as one outside a session.
    logic.EndSession();
    logic.Save();
}

void AnalyticsModuleTracker::PauseSession() {
    AnalyticsModuleTrackerLogic& logic = Logic();
    logic.PauseSession(UtcNowProvider::instance());
    logic.Save();
}

void AnalyticsModuleTracker::ResumeSession() {
    // After a short pause the session is still open and nothing more happens. After a long one it
    // is closed here, so the check below starts a new one.
    EndPreviousSessionIfAppropriate(false);
    if (!userData()->hasOpenSession) StartSession();
}

void AnalyticsModuleTracker::OnApplicationQuit() {
    const bool open = userData()->hasOpenSession;
    ANALYTICS_DEBUG_LOG_FORMAT("{0} :: {1} = {2}", "OnApplicationQuit", "hasOpenSession", open);
    // A second completion for a session that is already closed would report a session that
    // never ran.
    if (open) EndSession(UtcNowProvider::instance());
}

void AnalyticsModuleTracker::OnBeforeTrackEvent(std::string_view eventName) {
    AnalyticsUserData& d = *userData();
    if (!d.hasOpenSession) {
        ANALYTICS_DEBUG_LOG_ERROR("The event '" + std::string(eventName) +
                                  "' happened BEFORE Session Start! Please report this to the Core Team and try to "
                                  "find reproduction steps.");
    }
    // Updated on each event because a run that ends without a quit call leaves this as the
    // evidence of when its session was last alive.
    d.lastSeen = TickStamp::FromUtc(UtcNowProvider::instance().time());
    d.Save();
}

void AnalyticsModuleTracker::UpdateTimeSpentInGame(float deltaTime) {
    // Frames before the first session of this run count nothing: the session start takes the
    // stored total as its base.
    if (m_logic) m_logic->UpdateTimeSpentInGame(deltaTime);
}

void AnalyticsModuleTracker::SetIDFA_GAID(std::string id) { userData()->idfa_gaid = std::move(id); }

void AnalyticsModuleTracker::OnInstallParametersReceived() {
    AnalyticsUserData& d = *userData();
    // The date is stored before the two events go out, so a record read while they are handled
    // already carries it.
    d.installParamChanged = TickStamp::DateText(TickStamp::FromUtc(UtcNowProvider::instance().time()));
    d.Save();
    TrackEvent(AnalyticsEvents::INSTALL_PARAMETERS_RECEIVED, nullptr, ETrackingEndpoint::AMPLITUDE);
    TrackEvent(AnalyticsEvents::INSTALL_PARAMETERS_RECEIVED, nullptr, ETrackingEndpoint::ADJUST);
}

}  // namespace TModules::Analytics
