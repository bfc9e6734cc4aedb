/*
 * Checks how the module tracker opens, closes and counts sessions, without the module around it.
 * Events go to a recorder that first calls the tracker's before hook, as the module would, so the
 * tracker's record is up to date with each event. The tests move a pinned clock, call the session
 * methods directly and compare the events, the record in memory and the text saved in the store.
 * Settings are injected through a test access class and have to be withdrawn after each test.
 */
#include "packages/analytics-module/Runtime/Core/EventTrackers/AnalyticsModuleTracker.h"

#include "AnalyticsTestSupport.h"
#include "ModuleTestAccess.h"
#include "packages/analytics-module/Runtime/Core/AnalyticsModuleSettings.h"
#include "packages/analytics-module/Runtime/Core/EventTrackers/NoUserDataScriptableTracker.h"
#include "packages/analytics-module/Runtime/Core/UserData/TickStamp.h"
#include "packages/analytics-module/Runtime/Core/UserData/UserDataLoader.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <limits>
#include <memory>
#include <string>
#include <vector>

namespace {

using analyticstest::Bodies;
using analyticstest::EventRecorder;
using engine::LogLevel;
using TModules::Analytics::AnalyticsModuleSettings;
using TModules::Analytics::AnalyticsModuleTestAccess;
using TModules::Analytics::AnalyticsModuleTracker;
using TModules::Analytics::AnalyticsUserData;
using TModules::Analytics::ETrackingEndpoint;
using TModules::Analytics::NoUserDataScriptableTracker;
using TModules::Analytics::TickStamp;
using TModules::Analytics::UserDataLoader;
using ::testing::ElementsAre;
using ::testing::ElementsAreArray;

/// Another tracker of the game, raising an ordinary event.
class GameTracker : public NoUserDataScriptableTracker {
public:
    void Raise(std::string_view name) { TrackEvent(name); }
};

struct SessionTest : analyticstest::AnalyticsFixture {
    AnalyticsModuleSettings settings;
    // Replaced by Restart while the recorder stays. The recorder's callback reads this pointer at
    // each event, so after a restart the hook reaches the new tracker without subscribing again.
    std::unique_ptr<AnalyticsModuleTracker> tracker = std::make_unique<AnalyticsModuleTracker>();
    GameTracker game;
    // Stands in for the module, which calls the module tracker's hook first for every event.
    EventRecorder pipeline{[this](std::string_view name) { tracker->OnBeforeTrackEvent(name); }};

    void SetUp() override {
        AnalyticsFixture::SetUp();
        AnalyticsModuleTestAccess::SetSettings(&settings);
    }
    // The settings are a member of this fixture, so the shared pointer to them is cleared before
    // the fixture goes away; otherwise the next user would read a destroyed object.
    void TearDown() override {
        AnalyticsModuleTestAccess::SetSettings(nullptr);
        AnalyticsFixture::TearDown();
    }

    /// The application ended: the next run has a new tracker over the same store.
    void Restart() { tracker = std::make_unique<AnalyticsModuleTracker>(); }
    // Gives the current tracker's record in memory, which can be ahead of StoredText between
    // saves. Fetch it again after Restart, because an earlier reference came from the tracker that
    // was replaced.
    AnalyticsUserData& record() { return static_cast<AnalyticsUserData&>(tracker->GetUserData()); }
    std::string StoredText() { return store->GetString(AnalyticsModuleTracker::PLAYER_PREFS_KEY); }
};

// Quit is an orderly end that closes the session. Restart alone is a process that was killed:
// nothing is called on the old tracker, and the next Start has to work from what was saved.
enum class Do { Start, Pause, Resume, Quit, GameEvent, Restart };
struct Step {
    double after;  ///< seconds the clock moves before the step
    Do what;
};
// The events are the whole sequence over all runs of a case, while the counters and the open flag
// describe the record after the last step.
struct SessionCase {
    const char* name;
    std::vector<Step> steps;
    std::vector<std::string> events;
    int sessionCount, sessionDuringDayCount, activeDaysAfterInstall, daysAfterInstall;
    bool open;
};

const std::string kFirst = "LAUNCH_FIRST_TIME";
std::string Started(int ofDay) { return "LAUNCH_SESSION_STARTED session_during_day=" + std::to_string(ofDay); }
std::string Completed(const char* seconds, int ofDay) {
    return std::string("LAUNCH_SESSION_COMPLETED session_time=") + seconds +
           " session_during_day=" + std::to_string(ofDay);
}

TEST_F(SessionTest, SessionsOpenCloseAndCountAsThePlayerComesAndGoes) {
    // At 23 hours the calendar day has changed but no full 24 hours have passed, so
    // activeDaysAfterInstall is 1 and daysAfterInstall 0. In the case with two kills, the second
    // session starts at 120 s and its last event comes at 220 s; the pause at 10 s lies before
    // that start and is ignored, giving 100. The first session's 60 s include its short 20 s
    // pause.
    const SessionCase cases[] = {
        {"first start", {{0, Do::Start}}, {kFirst, Started(1)}, 1, 1, 0, 0, true},
        {"same day after a clean quit",
         {{0, Do::Start}, {600, Do::Quit}, {0, Do::Restart}, {600, Do::Start}},
         {kFirst, Started(1), Completed("600", 1), Started(2)},
         2, 2, 0, 0, true},
        {"next day, a full day after install",
         {{0, Do::Start}, {60, Do::Quit}, {0, Do::Restart}, {86400 - 60, Do::Start}},
         {kFirst, Started(1), Completed("60", 1), Started(1)},
         2, 1, 1, 1, true},
        {"next day, 23 hours after install",
         {{0, Do::Start}, {60, Do::Quit}, {0, Do::Restart}, {23 * 3600 - 60, Do::Start}},
         {kFirst, Started(1), Completed("60", 1), Started(1)},
         2, 1, 1, 0, true},
        {"a pause of exactly 300 s keeps the session",
         {{0, Do::Start}, {10, Do::Pause}, {300, Do::Resume}},
         {kFirst, Started(1)},
         1, 1, 0, 0, true},
        {"a pause of 300.5 s ends it at the pause",
         {{0, Do::Start}, {10, Do::Pause}, {300.5, Do::Resume}},
         {kFirst, Started(1), Completed("10", 1), Started(2)},
         2, 2, 0, 0, true},
        {"closed from the background after a pause",
         {{0, Do::Start}, {60, Do::Pause}, {0, Do::Restart}, {3600, Do::Start}},
         {kFirst, Started(1), Completed("60", 1), Started(2)},
         2, 2, 0, 0, true},
        {"ended without any pause: closed at its last event",
         {{0, Do::Start}, {100, Do::GameEvent}, {0, Do::Restart}, {3600, Do::Start}},
         {kFirst, Started(1), "GAME_EVENT", Completed("100", 1), Started(2)},
         2, 2, 0, 0, true},
        {"a pause left from an earlier session does not end a later one before it began",
         {{0, Do::Start}, {10, Do::Pause}, {20, Do::Resume}, {30, Do::Quit}, {0, Do::Restart}, {60, Do::Start},
          {100, Do::GameEvent}, {0, Do::Restart}, {3600, Do::Start}},
         {kFirst, Started(1), Completed("60", 1), Started(2), "GAME_EVENT", Completed("100", 2), Started(3)},
         3, 3, 0, 0, true},
        {"a second quit closes nothing",
         {{0, Do::Start}, {50, Do::Quit}, {10, Do::Quit}},
         {kFirst, Started(1), Completed("50", 1)},
         1, 1, 0, 0, false},
    };
    for (const SessionCase& c : cases) {
        SCOPED_TRACE(c.name);
        // Clears the store before Restart, so the new tracker cannot pick up the record of the
        // previous case. The clock goes back to the pinned time because the day counts depend on
        // it.
        store->DeleteAll();
        clock().SetUtc(analyticstest::PinnedNow());
        Restart();
        pipeline.events.clear();
        for (const Step& step : c.steps) {
            // The clock moves before the step, so each number is the gap since the step before it.
            // In the 300.5 s case the pause falls at 10 s and the resume at 310.5 s, yet the
            // session is reported as 10 s long.
            Advance(step.after);
            switch (step.what) {
                case Do::Start: tracker->StartSession(); break;
                case Do::Pause: tracker->PauseSession(); break;
                case Do::Resume: tracker->ResumeSession(); break;
                case Do::Quit: tracker->OnApplicationQuit(); break;
                case Do::GameEvent: game.Raise("GAME_EVENT"); break;
                case Do::Restart: Restart(); break;
            }
        }
        EXPECT_THAT(pipeline.Texts(), ElementsAreArray(c.events));
        for (const auto& e : pipeline.events) {
            if (e.name != "GAME_EVENT") {
                EXPECT_EQ(e.endPoint, ETrackingEndpoint::AMPLITUDE) << e.name;
            }
        }
        const AnalyticsUserData& d = record();
        EXPECT_EQ(d.sessionCount, c.sessionCount);
        EXPECT_EQ(d.sessionDuringDayCount, c.sessionDuringDayCount);
        EXPECT_EQ(d.activeDaysAfterInstall, c.activeDaysAfterInstall);
        EXPECT_EQ(d.daysAfterInstall, c.daysAfterInstall);
        EXPECT_EQ(d.hasOpenSession, c.open);
        EXPECT_FALSE(d.isNewUser);
        EXPECT_EQ(StoredText(), d.ToJson()) << "every step ends with the record saved";
    }
}

TEST_F(SessionTest, AFirstStartSavesARecordOfOneSessionThatIsNoLongerNew) {
    tracker->SetIDFA_GAID("gaid-42");
    // Setting the identifier changes only the record in memory; StartSession is what writes it
    // out. The checks below load a separate copy from the store, so they cover what was really
    // saved.
    EXPECT_EQ(StoredText().find("gaid-42"), std::string::npos) << "kept for the next save";
    tracker->StartSession();

    auto saved = UserDataLoader::Load<AnalyticsUserData>(*store, AnalyticsModuleTracker::PLAYER_PREFS_KEY);
    EXPECT_EQ(saved->sessionCount, 1);
    EXPECT_FALSE(saved->isNewUser);
    EXPECT_TRUE(saved->hasOpenSession);
    EXPECT_EQ(saved->idfa_gaid, "gaid-42");
    EXPECT_EQ(saved->lastSessionDateTime, TickStamp::FromUtc(analyticstest::PinnedNow()));
    EXPECT_EQ(saved->lastSeen, saved->lastSessionDateTime);
    EXPECT_TRUE(tracker->hasOpenSession());
    // The lowest possible order puts this tracker ahead of the game's trackers, so its record is
    // updated before they are asked about an event.
    EXPECT_EQ(tracker->executionOrder(), std::numeric_limits<int>::min());
}

TEST_F(SessionTest, PlayTimeCountsWholeSecondsOfFramesAndIsSavedWithTheNextSave) {
    tracker->StartSession();
    // Two frames of 0.9 s make 1.8 s, which counts as 1. The fraction is kept between frames, or
    // frames shorter than a second would add up to nothing.
    tracker->UpdateTimeSpentInGame(0.9f);
    EXPECT_EQ(record().timeSpentInGame, 0);
    tracker->UpdateTimeSpentInGame(0.9f);
    EXPECT_EQ(record().timeSpentInGame, 1);
    EXPECT_NE(StoredText(), record().ToJson()) << "frames write the record but do not save it";
    tracker->PauseSession();
    EXPECT_EQ(StoredText(), record().ToJson());

    // The next session counts on from the stored total.
    Advance(400);
    tracker->ResumeSession();
    tracker->UpdateTimeSpentInGame(0.9f);
    tracker->UpdateTimeSpentInGame(0.9f);
    EXPECT_EQ(record().timeSpentInGame, 2);
}

TEST_F(SessionTest, AnEventBeforeTheSessionIsReportedAndStillMarksTheLastSignOfLife) {
    engine::CaptureLog cap;
    // No session has been started, so the hook logs an error. It still stamps lastSeen and saves,
    // which matters because a session that ended without a pause is closed at its last event.
    game.Raise("EARLY_EVENT");
    EXPECT_THAT(Bodies(cap, LogLevel::Error),
                ElementsAre("The event 'EARLY_EVENT' happened BEFORE Session Start! Please report this to the Core "
                            "Team and try to find reproduction steps."));
    EXPECT_EQ(record().lastSeen, TickStamp::FromUtc(analyticstest::PinnedNow()));
    EXPECT_EQ(StoredText(), record().ToJson());
}

TEST_F(SessionTest, AQuitLogsTheSessionFlag) {
    tracker->StartSession();
    engine::CaptureLog cap;
    tracker->OnApplicationQuit();
    // The line shows the flag as it was before the quit closed the session, hence True the first
    // time and False the second.
    EXPECT_TRUE(cap.Contains(LogLevel::Info, "OnApplicationQuit :: hasOpenSession = True"));
    tracker->OnApplicationQuit();
    EXPECT_TRUE(cap.Contains(LogLevel::Info, "OnApplicationQuit :: hasOpenSession = False"));
}

TEST_F(SessionTest, AnAttributionStampsTodayAndIsReportedToBothServices) {
    tracker->StartSession();
    Advance(86400 * 2);
    // Removes the launch events, so that the two reports are the only entries: Amplitude first,
    // then Adjust. The stamp holds the day alone, taken from the clock two days after the start.
    pipeline.events.clear();
    tracker->OnInstallParametersReceived();
    EXPECT_EQ(record().installParamChanged, "2024-03-12");
    ASSERT_EQ(pipeline.events.size(), 2u);
    EXPECT_EQ(pipeline.events[0].Text(), "INSTALL_PARAMETERS_RECEIVED");
    EXPECT_EQ(pipeline.events[0].endPoint, ETrackingEndpoint::AMPLITUDE);
    EXPECT_EQ(pipeline.events[1].Text(), "INSTALL_PARAMETERS_RECEIVED");
    EXPECT_EQ(pipeline.events[1].endPoint, ETrackingEndpoint::ADJUST);
    EXPECT_EQ(StoredText(), record().ToJson());
}

TEST_F(SessionTest, TheAuthoredPauseLimitDecidesAndWithoutSettingsTheDefaultIsUsed) {
    settings.maxSessionPauseTime = 60;
    tracker->StartSession();
    tracker->PauseSession();
    // One second over the authored limit of 60, though well under the default, so the second
    // session shows that the setting is used.
    Advance(61);
    tracker->ResumeSession();
    EXPECT_EQ(record().sessionCount, 2);

    AnalyticsModuleTestAccess::SetSettings(nullptr);
    tracker->PauseSession();
    // 299 s would end the session under the limit of 60 but not under the default. The count
    // staying at 2 shows that the limit is looked up at the time of the resume and that missing
    // settings are logged without stopping it.
    Advance(299);
    engine::CaptureLog cap;
    tracker->ResumeSession();
    EXPECT_EQ(record().sessionCount, 2);
    EXPECT_TRUE(cap.Contains(LogLevel::Error, "no analytics settings are loaded"));
}

}  // namespace
