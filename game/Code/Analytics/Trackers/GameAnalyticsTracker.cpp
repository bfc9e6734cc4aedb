/*
 * Turns what happens in the game into analytics events and hands them to TrackEvent. The level
 * reports without arguments read the gameplay controller and pass plain values to the overloads
 * that build the event. Reports with data fill the one shared eventData dictionary, so each clears
 * it before adding its own entries. Pause and level events go to m_endPoint, which
 * SwitchEndPoint() can change, while the start-up event and those from TrackAdjustEvent() have
 * fixed endpoints.
 */
#include "Analytics/Trackers/GameAnalyticsTracker.h"

#include "Core/Presenter/GameplayController.h"

#include "engine/log/Log.h"
#include "packages/analytics-module/Runtime/Core/EventTrackers/AnalyticsEvents.h"

#include <algorithm>
#include <cmath>

namespace trayful {

using TModules::Analytics::AnalyticsEvents;
using TModules::Analytics::ETrackingEndpoint;

namespace {

constexpr size_t kMaxNameLength = 40;

}  // namespace

void GameAnalyticsTracker::Initialize() { TrackEvent(TRACKER_INITIALIZED, nullptr, ETrackingEndpoint::AMPLITUDE); }

void GameAnalyticsTracker::OnApplicationPause(bool paused) {
    eventData.Clear();
    eventData.Add("paused", paused);
    TrackEvent(APPLICATION_PAUSE, &eventData, m_endPoint);
}

void GameAnalyticsTracker::PopulateExtraEventData(std::string_view eventName, engine::ValueDictionary& data) {
    if (eventName == AnalyticsEvents::LAUNCH_SESSION_STARTED)
        data.Add("game_extra", "adding extra stuff");
    else if (eventName == AnalyticsEvents::LAUNCH_SESSION_COMPLETED)
        data.Add("game_extra", "more stuff to add here");
}

void GameAnalyticsTracker::TrackLevelStart() {
    GameplayController* gc = GameplayController::Instance();
    if (!gc || !gc->currentLevel) {
        engine::Log::Warning("GameAnalyticsTracker: no level is loaded, so no level start was reported");
        return;
    }
    // Index counts from 0 and reports count from 1, so index 0 is sent as level 1.
    TrackLevelStart(gc->currentLevel->Index + 1);
}

void GameAnalyticsTracker::TrackLevelEnd() {
    GameplayController* gc = GameplayController::Instance();
    if (!gc || !gc->currentLevel || !gc->levelEnded()) {
        engine::Log::Warning("GameAnalyticsTracker: no level has ended, so no level end was reported");
        return;
    }
    LevelOutcome outcome;
    outcome.level = gc->currentLevel->Index + 1;
    // A win is tested first, and every loss other than a full tray counts as lost by time.
    outcome.result = gc->levelWon()                               ? LevelResult::Won
                     : gc->loseReason() == LoseReason::TrayFull ? LevelResult::LostByFullTray
                                                                 : LevelResult::LostByTime;
    // Clamped at 0 before the played time is derived from it: in a 60-second level a timer of 12.5
    // gives 47.5 played, and one of -0.02 gives 0 left and 60 played.
    outcome.secondsLeft = std::max(0.f, gc->timer());
    outcome.secondsPlayed = std::max(0.f, static_cast<float>(gc->currentLevel->seconds) - outcome.secondsLeft);
    TrackLevelEnd(outcome);
}

void GameAnalyticsTracker::TrackLevelStart(int32_t level) {
    GameUserData& data = record();
    ++data.gamesPlayed;
    data.Save();
    m_currentLevel = level;
    eventData.Clear();
    eventData.Add("level", level);
    TrackEvent(LEVEL_STARTED, &eventData, m_endPoint);
}

void GameAnalyticsTracker::TrackLevelEnd(const LevelOutcome& outcome) {
    eventData.Clear();
    eventData.Add("level", outcome.level);
    eventData.Add("result", outcome.result == LevelResult::Won ? "win" : "lose");
    if (outcome.result != LevelResult::Won)
        eventData.Add("lose_reason", outcome.result == LevelResult::LostByTime ? "time_up" : "tray_full");
    // Hundredths: the clock's own steps are finer than anyone reads them.
    eventData.Add("seconds_played", std::round(outcome.secondsPlayed * 100.f) / 100.f);
    eventData.Add("seconds_left", std::round(outcome.secondsLeft * 100.f) / 100.f);
    TrackEvent(LEVEL_COMPLETED, &eventData, m_endPoint);
}

void GameAnalyticsTracker::SwitchBlockEvents() {
    interruptionToken.isActive = !interruptionToken.isActive;
    engine::Log::Info(interruptionToken.isActive ? "Blocking events!" : "Unblocking events!");
}

std::string GameAnalyticsTracker::SwitchEndPoint() {
    // One else-if chain, since two separate tests would swap ADJUST to FIREBASE and straight back.
    if (m_endPoint == ETrackingEndpoint::ADJUST)
        m_endPoint = ETrackingEndpoint::FIREBASE;
    else if (m_endPoint == ETrackingEndpoint::FIREBASE)
        m_endPoint = ETrackingEndpoint::ADJUST;
    return TModules::Analytics::ToString(m_endPoint);
}

// The data passed in must not be eventData itself, which is emptied before the entries are read.
void GameAnalyticsTracker::TrackAdjustEvent(std::string_view eventName, const engine::ValueDictionary* data) {
    const std::string name = ServiceName(eventName);
    if (name != eventName) engine::Log::Warning("GameAnalyticsTracker: event \"" + std::string(eventName) + "\" is sent as \"" + name + "\"");
    if (!data) {
        TrackEvent(name, nullptr, ETrackingEndpoint::ADJUST);
        return;
    }
    // Parameter names too, so the event arrives with every entry it was given.
    eventData.Clear();
    for (const auto& entry : *data) {
        std::string key = ServiceName(entry.key);
        // Two names can reduce to the same key: "Level" and "level" become "level" and "level_2".
        // The stem is cut to 37 characters, which leaves room for an underscore and two digits
        // within the 40.
        for (int n = 2; eventData.Contains(key); ++n) key = ServiceName(entry.key).substr(0, kMaxNameLength - 3) + "_" + std::to_string(n);
        eventData.Add(key, entry.value);
    }
    TrackEvent(name, &eventData, ETrackingEndpoint::ADJUST);
}

// Works byte by byte on ASCII, so the bytes of an accented UTF-8 letter count as a gap. "Level
// Up!" becomes "level_up".
std::string GameAnalyticsTracker::ServiceName(std::string_view name) {
    std::string out;
    out.reserve(name.size());
    bool gap = false;
    for (char c : name) {
        const char lower = (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
        const bool keep = (lower >= 'a' && lower <= 'z') || (lower >= '0' && lower <= '9');
        if (keep) {
            // The underscore waits for the next kept character, so separators at either end add
            // nothing.
            if (gap && !out.empty()) out += '_';
            out += lower;
            gap = false;
        } else {
            gap = true;
        }
    }
    // The prefix goes on before the cut so that it counts towards the limit: "2x bonus" becomes
    // "game_2x_bonus".
    if (out.empty() || (out.front() >= '0' && out.front() <= '9')) out.insert(0, out.empty() ? "game" : "game_");
    // The cut can land just after an underscore, so trailing ones are removed afterwards.
    if (out.size() > kMaxNameLength) out.resize(kMaxNameLength);
    while (!out.empty() && out.back() == '_') out.pop_back();
    return out;
}

}  // namespace trayful
