#pragma once
// The game's analytics tracker: it reports the start and the end of every level, the game's own
// pause and resume, and adds its record (GameUserData, "MyGame_User_Data") to every event. It is
// an asset listed in the analytics settings; the module calls the hooks below, the game's scenes
// call the level reports.
//
// Every event and parameter name it sends is lower snake case of at most 40 characters, so each
// service takes it as it is: nothing is renamed or dropped downstream.
//
// Main thread only.
#include "Analytics/Trackers/GameUserData.h"

#include "packages/analytics-module/Runtime/Core/EventTrackers/AScriptableTracker.h"

#include <cstdint>
#include <string>
#include <string_view>

namespace trayful {

/// How a level ended.
enum class LevelResult { Won, LostByTime, LostByFullTray };

/// One level as it was played.
struct LevelOutcome {
    int32_t level = 0;           ///< the level's number as the player sees it (1 for the first)
    LevelResult result = LevelResult::Won;
    float secondsPlayed = 0;     ///< seconds of the level's clock used (freezes and pauses excluded)
    float secondsLeft = 0;       ///< seconds on the clock when it ended
};

class GameAnalyticsTracker : public TModules::Analytics::AScriptableTracker<GameUserData> {
public:
    static constexpr std::string_view PLAYER_PREFS_KEY = "MyGame_User_Data";
    /// Where the shipped asset lives in the game's resource database.
    static constexpr std::string_view ASSET_PATH = "Data/Analytics/GameAnalyticsTracker";

    static constexpr std::string_view TRACKER_INITIALIZED = "game_tracker_initialized";
    static constexpr std::string_view APPLICATION_PAUSE = "game_application_pause";
    static constexpr std::string_view LEVEL_STARTED = "game_level_started";
    static constexpr std::string_view LEVEL_COMPLETED = "game_level_completed";

    std::string playerPrefsKey() const override { return std::string(PLAYER_PREFS_KEY); }
    /// "game_application_pause" {"paused": paused} to the tracker's endpoint.
    void OnApplicationPause(bool paused) override;
    /// Adds "game_extra" to the module's session start and end events.
    void PopulateExtraEventData(std::string_view eventName, engine::ValueDictionary& eventData) override;

    /// The level the gameplay scene plays now; nothing (logged) when no level is loaded.
    void TrackLevelStart();
    /// How the gameplay scene's level ended; nothing (logged) while it has not ended.
    void TrackLevelEnd();
    /// Counts a level start in the record (saved at once) and sends "game_level_started"
    /// {"level"} to the tracker's endpoint.
    void TrackLevelStart(int32_t level);
    /// "game_level_completed" {"level", "result" ("win" or "lose"), "lose_reason" ("time_up" or
    /// "tray_full", losses only), "seconds_played", "seconds_left"} to the tracker's endpoint.
    void TrackLevelEnd(const LevelOutcome& outcome);

    /// Flips the interruption token: while it is active the module leaves the session alone on
    /// pause and resume. Logs "Blocking events!" or "Unblocking events!".
    void SwitchBlockEvents();
    /// ADJUST and FIREBASE swap, AMPLITUDE stays; the name of the endpoint now in use.
    std::string SwitchEndPoint();
    /// An event of the game's own through the module's pipeline to the attribution service
    /// (queued, held and persisted like every other event). `eventName` is given a valid name
    /// first (see ServiceName).
    void TrackAdjustEvent(std::string_view eventName, const engine::ValueDictionary* data);

    TModules::Analytics::ETrackingEndpoint endPoint() const { return m_endPoint; }
    /// The level of the last level start; 0 before any.
    int32_t currentLevel() const { return m_currentLevel; }
    /// The record, loaded on first use.
    GameUserData& record() { return *userData(); }

    /// `name` in a form every service takes: letters in lower case, each run of characters other
    /// than letters and digits one "_" (none at either end), "game_" before a leading digit
    /// ("game" for a name with no letter or digit), at most 40 characters.
    static std::string ServiceName(std::string_view name);

protected:
    /// "game_tracker_initialized" without data to AMPLITUDE.
    void Initialize() override;

private:
    TModules::Analytics::ETrackingEndpoint m_endPoint = TModules::Analytics::ETrackingEndpoint::ADJUST;
    int32_t m_currentLevel = 0;
};

}  // namespace trayful
