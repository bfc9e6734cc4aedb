// The game's tracker and its record: what each report sends, the record's storage and validity,
// and names that every service takes as they are.
#include "Analytics/Trackers/GameAnalyticsTracker.h"
#include "Analytics/Trackers/GameUserData.h"

#include "Game.h"

#include "engine/app/Engine.h"
#include "engine/services/Services.h"
#include "engine/log/Log.h"
#include "packages/analytics-module/Runtime/Core/AnalyticsModuleSettings.h"
#include "packages/analytics-module/Runtime/Core/EventTrackers/AnalyticsModuleTracker.h"
#include "packages/user-consent-module/Runtime/Scripts/AnalyticsTracker/UserConsentTracker.h"
#include "packages/user-consent-module/Runtime/Scripts/UserConsentSettings.h"
#include "engine/storage/KeyValueStore.h"
#include "packages/analytics-module/Runtime/Core/Adapters/FirebaseAdapterEnabled.h"
#include "packages/analytics-module/Runtime/Core/UserData/UserDataLoader.h"
#include "packages/analytics-module/tests/AnalyticsTestSupport.h"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

namespace {

using TModules::Analytics::ETrackingEndpoint;
using trayful::GameAnalyticsTracker;
using trayful::GameUserData;
using trayful::LevelOutcome;
using trayful::LevelResult;

// Opens the hooks the module calls.
struct Tracker : GameAnalyticsTracker {
    using GameAnalyticsTracker::Initialize;
};

// Each test gets its own tracker, built before the test body runs, so a test that needs a record
// already in the store has to fill the store and then make a second tracker. The recorder collects
// what the tracker sends, in order, and the tests index into that list.
struct GameTrackerTest : analyticstest::AnalyticsFixture {
    Tracker tracker;
    analyticstest::EventRecorder recorder;

    // Reads the raw JSON from the store instead of asking the tracker, so a count held only in
    // memory would not pass. A missing key reads as "{}" and gives -1, which keeps "nothing was
    // ever saved" apart from a saved 0.
    int StoredGamesPlayed() {
        return nlohmann::json::parse(store->GetString("MyGame_User_Data", "{}")).value("gamesPlayed", -1);
    }
};

// The count goes up with each start, whichever level it is: levels 3 and 7 give 2. The current
// level is simply the last one started.
TEST_F(GameTrackerTest, LevelStartsCountInTheStoredRecordAndTheEndCarriesTheLevelPlayed) {
    tracker.TrackLevelStart(3);
    tracker.TrackLevelStart(7);
    EXPECT_EQ(StoredGamesPlayed(), 2);
    EXPECT_EQ(tracker.currentLevel(), 7);

    // The values have three decimals to show the rounding to two: 41.254 is sent as 41.25 and
    // 18.746 as 18.75.
    tracker.TrackLevelEnd({.level = 7, .result = LevelResult::Won, .secondsPlayed = 41.254f, .secondsLeft = 18.746f});
    ASSERT_EQ(recorder.events.size(), 3u);
    EXPECT_EQ(recorder.Texts()[0], "game_level_started level=3");
    EXPECT_EQ(recorder.Texts()[1], "game_level_started level=7");
    EXPECT_EQ(recorder.Texts()[2], "game_level_completed level=7 result=win seconds_played=41.25 seconds_left=18.75");
    for (const auto& e : recorder.events) EXPECT_EQ(e.endPoint, ETrackingEndpoint::ADJUST);
    // The text "level=7" would look the same for a string, so the kind of the value is checked as
    // well. The null check comes first because the next line dereferences the pointer.
    const engine::Value* level = recorder.events[2].data->TryGet("level");
    ASSERT_NE(level, nullptr);
    EXPECT_EQ(level->Kind(), engine::ValueKind::Int32);
}

TEST_F(GameTrackerTest, LevelEndSaysHowTheLevelWasLost) {
    struct Case {
        LevelResult result;
        const char* text;
    };
    // A win must leave the lose_reason key out altogether, not send it empty. Both losses share
    // result=lose and differ only in the reason.
    for (const Case& c : {Case{LevelResult::Won, "game_level_completed level=2 result=win seconds_played=10 seconds_left=50"},
                          Case{LevelResult::LostByTime, "game_level_completed level=2 result=lose lose_reason=time_up seconds_played=10 seconds_left=50"},
                          Case{LevelResult::LostByFullTray, "game_level_completed level=2 result=lose lose_reason=tray_full seconds_played=10 seconds_left=50"}}) {
        // Without the clear, the events of earlier cases would stay in the list and index 0 would
        // still be the win.
        recorder.events.clear();
        tracker.TrackLevelEnd({.level = 2, .result = c.result, .secondsPlayed = 10, .secondsLeft = 50});
        ASSERT_EQ(recorder.events.size(), 1u);
        EXPECT_EQ(recorder.Texts()[0], c.text);
    }
}

TEST_F(GameTrackerTest, EndpointSwitchesBetweenAttributionAndMobileAnalyticsAndTheReportsFollow) {
    // The switch returns the name of the endpoint now in force, not the one it left. The tracker
    // starts on ADJUST, so the first call gives FIREBASE and the second goes back.
    EXPECT_EQ(tracker.SwitchEndPoint(), "FIREBASE");
    tracker.TrackLevelStart(1);
    // A pause report is included to show that the switch covers more than the level events.
    tracker.OnApplicationPause(true);
    EXPECT_EQ(tracker.SwitchEndPoint(), "ADJUST");
    tracker.TrackLevelStart(1);
    ASSERT_EQ(recorder.events.size(), 3u);
    EXPECT_EQ(recorder.events[0].endPoint, ETrackingEndpoint::FIREBASE);
    EXPECT_EQ(recorder.events[1].endPoint, ETrackingEndpoint::FIREBASE);
    EXPECT_EQ(recorder.events[2].endPoint, ETrackingEndpoint::ADJUST);
}

TEST_F(GameTrackerTest, HooksTheModuleCalls) {
    tracker.SwitchEndPoint();  // the initialization event goes to AMPLITUDE whatever the endpoint
    tracker.Initialize();
    tracker.OnApplicationPause(true);
    tracker.OnApplicationPause(false);
    // Booleans are written with a capital, True and False, and the one pause event serves both
    // directions through its parameter.
    EXPECT_EQ(recorder.Texts(), (std::vector<std::string>{"game_tracker_initialized", "game_application_pause paused=True",
                                                         "game_application_pause paused=False"}));
    EXPECT_EQ(recorder.events[0].endPoint, ETrackingEndpoint::AMPLITUDE);
    // The event carries no dictionary at all, which is different from carrying an empty one.
    EXPECT_FALSE(recorder.events[0].data.has_value());
    EXPECT_EQ(recorder.events[1].endPoint, ETrackingEndpoint::FIREBASE);

    struct Case {
        const char* event;
        const char* added;  // nullptr: nothing
    };
    // Two launch events get an extra text. The other two, one from the launch and one of the
    // tracker's own, must pass through with their data untouched.
    for (const Case& c : {Case{"LAUNCH_SESSION_STARTED", "adding extra stuff"}, Case{"LAUNCH_SESSION_COMPLETED", "more stuff to add here"},
                          Case{"LAUNCH_FIRST_TIME", nullptr}, Case{"game_level_started", nullptr}}) {
        // A new dictionary for each case, so the count shows what a single call added.
        engine::ValueDictionary data;
        tracker.PopulateExtraEventData(c.event, data);
        if (!c.added) {
            EXPECT_EQ(data.Count(), 0u) << c.event;
            continue;
        }
        ASSERT_EQ(data.Count(), 1u) << c.event;
        EXPECT_EQ(data.TryGet("game_extra")->Text(), c.added);
    }
}

TEST_F(GameTrackerTest, BlockingEventsFlipsTheInterruptionToken) {
    engine::CaptureLog log;
    // The flip starts from an inactive token. Were it active already, the first switch would
    // unblock and the two log messages would come in the other order.
    ASSERT_FALSE(tracker.interruptionToken.isActive);
    tracker.SwitchBlockEvents();
    EXPECT_TRUE(tracker.interruptionToken.isActive);
    tracker.SwitchBlockEvents();
    EXPECT_FALSE(tracker.interruptionToken.isActive);
    EXPECT_EQ(log.Messages(engine::LogLevel::Info), (std::vector<std::string>{"Blocking events!", "Unblocking events!"}));
}

TEST_F(GameTrackerTest, WithoutALevelInPlayNothingIsReported) {
    engine::CaptureLog log;
    // The overloads without arguments depend on a level being in play. With none, each logs one
    // warning and sends nothing, and the start must not raise the stored count either.
    tracker.TrackLevelStart();
    tracker.TrackLevelEnd();
    EXPECT_TRUE(recorder.events.empty());
    EXPECT_EQ(log.Messages(engine::LogLevel::Warning).size(), 2u);
    EXPECT_EQ(StoredGamesPlayed(), -1) << "nothing counted, nothing stored";
}

TEST_F(GameTrackerTest, EveryNameTheTrackerSendsIsOneEveryServiceTakesAsItIs) {
    engine::CaptureLog log;
    tracker.Initialize();
    tracker.OnApplicationPause(true);
    tracker.TrackLevelStart(1);
    // A loss is used because lose_reason is sent only then; a win would leave that name unchecked.
    tracker.TrackLevelEnd({.level = 1, .result = LevelResult::LostByTime});
    engine::ValueDictionary extra;
    tracker.PopulateExtraEventData("LAUNCH_SESSION_STARTED", extra);
    GameUserData record;
    record.InitializeUserData();
    engine::ValueDictionary user;
    ASSERT_TRUE(record.Populate(user));

    // Event names, their parameter keys, the extra key and the user data keys all go into one
    // list, since the same naming rule is applied to them all.
    std::vector<std::string> names;
    for (const auto& e : recorder.events) {
        names.push_back(e.name);
        if (e.data)
            for (const auto& entry : *e.data) names.push_back(entry.key);
    }
    for (const auto& entry : extra) names.push_back(entry.key);
    for (const auto& entry : user) names.push_back(entry.key);
    for (const std::string& name : names) {
        // The strictest of the services: letters, digits and "_", a letter first, 40 at most.
        EXPECT_TRUE(TModules::Analytics::FirebaseAdapterEnabled::ValidateFirebaseParamName(name)) << name;
        // These two keys contain a capital, which ServiceName would change, yet the validator
        // accepts them. They are therefore left out of the stricter check that cleaning a name
        // returns it unchanged.
        if (name != "gamesPlayed" && name != "deepLink") {
            EXPECT_EQ(GameAnalyticsTracker::ServiceName(name), name);
        }
    }
    EXPECT_TRUE(log.Messages(engine::LogLevel::Error).empty());
}

TEST(GameTrackerServiceName, NamesAServiceWouldRefuseAreMadeValid) {
    struct Case {
        const char* given;
        const char* sent;
    };
    // Letters become lower case, a run of other characters becomes one "_", and none is left at
    // either end. The first case is cut at 40 characters, which is why it stops at the "t" of
    // "true". A leading digit gets "game_" in front, and a name with nothing usable left becomes
    // "game".
    const Case cases[] = {
        {"On Application Pause Game event :: paused? True", "on_application_pause_game_event_paused_t"},
        {"Initializing my awesome game tracker!", "initializing_my_awesome_game_tracker"},
        {"bad value", "bad_value"},
        {"Level::Start", "level_start"},
        {"__trailing__", "trailing"},
        {"9 lives", "game_9_lives"},
        {"???", "game"},
        {"", "game"},
        {"already_fine_2", "already_fine_2"},
    };
    for (const Case& c : cases) {
        const std::string sent = GameAnalyticsTracker::ServiceName(c.given);
        EXPECT_EQ(sent, c.sent) << c.given;
        // The expected text alone could itself be invalid, so the result also goes through the
        // adapter's own check.
        EXPECT_TRUE(TModules::Analytics::FirebaseAdapterEnabled::ValidateFirebaseParamName(sent)) << sent;
    }
}

TEST_F(GameTrackerTest, AnEventOfTheGamesOwnGoesToTheAttributionServiceUnderValidNames) {
    engine::ValueDictionary data;
    // "bad value" is cleaned to "bad_value", which collides with the next key. The later one gets
    // the suffix "_2", so both values arrive: 1 under the first name and 2 under the second.
    data.Add("bad value", 1);
    data.Add("bad_value", 2);
    data.Add("price?", 4.99f);
    tracker.TrackAdjustEvent("Shop :: opened?", &data);
    // A null dictionary is allowed and yields an event without data.
    tracker.TrackAdjustEvent("tutorial_done", nullptr);
    ASSERT_EQ(recorder.events.size(), 2u);
    EXPECT_EQ(recorder.Texts()[0], "shop_opened bad_value=1 bad_value_2=2 price=4.99");
    EXPECT_EQ(recorder.events[0].endPoint, ETrackingEndpoint::ADJUST);
    EXPECT_EQ(recorder.Texts()[1], "tutorial_done");
    EXPECT_FALSE(recorder.events[1].data.has_value());
}

// The record.

TEST_F(GameTrackerTest, AFreshRecordHasNoGamesAndNoDeepLink) {
    GameUserData record;
    // The fields are filled first, so the test shows that InitializeUserData resets them and not
    // merely that a new object starts out empty.
    record.gamesPlayed = 12;
    record.deeplink = "x";
    record.InitializeUserData();
    EXPECT_EQ(record.ToString(), "[MyCustomUserData] gamesPlayed:0");
    engine::ValueDictionary user;
    ASSERT_TRUE(record.Populate(user));
    ASSERT_EQ(user.Count(), 2u);
    EXPECT_EQ(user.TryGet("gamesPlayed")->Int32(-1), 0);
    // The missing deep link is still sent as a key with no value, which is why the count above is
    // 2. The key is "deepLink" here but "deeplink" in the stored JSON below.
    EXPECT_TRUE(user.TryGet("deepLink")->IsNone());
    record.playerPrefsKey = "MyGame_User_Data";
    // The whole string is compared, so field names, their order and the null are all fixed.
    // Records saved earlier have this same form.
    EXPECT_EQ(record.ToJson(), R"({"playerPrefsKey":"MyGame_User_Data","gamesPlayed":0,"playerName":"","deeplink":null})");
}

TEST_F(GameTrackerTest, AStoredRecordOutlivesARestartWithoutAPlayerName) {
    // What an earlier run saved: nothing in the game ever sets playerName.
    store->SetString("MyGame_User_Data", R"({"playerPrefsKey":"MyGame_User_Data","gamesPlayed":4,"playerName":"","deeplink":"trayful://level/3"})");
    // This second tracker plays the restarted game. The fixture's own tracker was made before the
    // record was put in the store.
    Tracker next;
    EXPECT_EQ(next.record().gamesPlayed, 4);
    next.TrackLevelStart(1);
    // Counting goes on from the stored 4 to 5. Had the empty player name made the record invalid,
    // the count would have begun again at 1.
    EXPECT_EQ(StoredGamesPlayed(), 5);
    engine::ValueDictionary user;
    ASSERT_TRUE(next.record().Populate(user));
    EXPECT_EQ(user.TryGet("deepLink")->Text(), "trayful://level/3");
}

TEST_F(GameTrackerTest, AStoredRecordWithNegativeGamesIsReplacedAndKeptAside) {
    const std::string damaged = R"({"playerPrefsKey":"MyGame_User_Data","gamesPlayed":-3,"playerName":"","deeplink":null})";
    store->SetString("MyGame_User_Data", damaged);
    engine::CaptureLog log;
    // Load hands back a fresh record in place of the bad one. The old text is copied unchanged to
    // a key of its own, and the logged error gives the reason.
    auto record = TModules::Analytics::UserDataLoader::Load<GameUserData>(*store, "MyGame_User_Data");
    EXPECT_EQ(record->gamesPlayed, 0);
    EXPECT_EQ(store->GetString(TModules::Analytics::UserDataLoader::DamagedKey("MyGame_User_Data")), damaged);
    EXPECT_TRUE(log.Contains(engine::LogLevel::Error, "gamesPlayed is negative"));
}

}  // namespace

namespace {

TEST(ShippedAnalyticsSettings, ListTheModulesTheConsentAndTheGamesTrackers) {
    engine::Engine eng;
    engine::InstallServices(eng);
    trayful::Game game(eng);
    // Capturing begins after the game is built, so the final check for errors covers the loading
    // of the settings and what follows.
    engine::CaptureLog log;
    auto* settings = TModules::Analytics::AnalyticsModuleSettings::Load(game.resources());
    ASSERT_NE(settings, nullptr);
    ASSERT_EQ(settings->trackers.size(), 3u);
    // The position in the list matters as well as the type: the module's tracker first, then the
    // consent tracker, then the game's.
    EXPECT_NE(dynamic_cast<TModules::Analytics::AnalyticsModuleTracker*>(settings->trackers[0].Get()), nullptr);
    auto* consent = dynamic_cast<TModules::UserConsent::UserConsentTracker*>(settings->trackers[1].Get());
    ASSERT_NE(consent, nullptr);
    // The consent module reports through the very tracker the analytics module gathers user data from.
    auto* consentSettings = game.resources().Load<TModules::UserConsent::UserConsentSettings>("User Consent/Settings");
    ASSERT_NE(consentSettings, nullptr);
    // Addresses are compared, not types. A second UserConsentTracker of the same type would pass a
    // cast but would not be the object in the list.
    EXPECT_EQ(&consentSettings->tracker(), consent);
    EXPECT_NE(dynamic_cast<GameAnalyticsTracker*>(settings->trackers[2].Get()), nullptr);
    EXPECT_EQ(settings->maxWaitForAdvertisingIdentifier, 5.f);
    for (bool enabled : {settings->isAmplitudeEnabled(), settings->isFacebookEnabled(), settings->isFirebaseEnabled(), settings->isAdjustEnabled()})
        EXPECT_TRUE(enabled);
    EXPECT_TRUE(log.Messages(engine::LogLevel::Error).empty());
}

}  // namespace
