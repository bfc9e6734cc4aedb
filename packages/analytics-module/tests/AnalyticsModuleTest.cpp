/*
 * Runs the module from its static Initialize to the adapters, with a harness whose adapters and
 * trackers record the calls they receive. An event raised on a tracker is held until the session
 * of this run opens, then queued until the install parameters settle, or sent on at once when
 * nothing stands in its way. The tests set up such things as the tracker list and identifier
 * answer first, because the start-up uses them. They then start the module, move frames or the
 * clock by hand and compare the recorded lists. Restart stands for a new run over what the
 * previous one saved.
 */
#include "packages/analytics-module/Runtime/Core/AnalyticsModule.h"

#include "ModuleHarness.h"
#include "packages/analytics-module/Runtime/Core/AdjustAttribution.h"
#include "packages/analytics-module/Runtime/Core/EventTrackers/AnalyticsModuleTracker.h"
#include "packages/analytics-module/Runtime/Core/TrackEventCacheDataQueue.h"
#include "packages/analytics-module/Runtime/Core/UserData/AnalyticsUserData.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <set>

namespace {

using analyticstest::Bodies;
using analyticstest::GameTrackerAsset;
using analyticstest::ModuleTrackerAsset;
using analyticstest::TrackerCalls;
using engine::LogLevel;
using TModules::Analytics::AnalyticsModule;
using TModules::Analytics::AnalyticsModuleTracker;
using TModules::Analytics::AnalyticsUserData;
using TModules::Analytics::ETrackingEndpoint;
using ::testing::Contains;
using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::IsEmpty;
using ::testing::Not;

const std::string kStarted = "LAUNCH_SESSION_STARTED";
const std::string kFirst = "LAUNCH_FIRST_TIME";
const std::string kCompleted = "LAUNCH_SESSION_COMPLETED";

struct ModuleTest : analyticstest::ModuleFixture {
    // Loads the module tracker by its asset path on each call, so the tests see the live record
    // and not the saved text. The cast is unchecked and relies on this tracker's user data being
    // an AnalyticsUserData. Ask again after a Restart rather than keeping the reference.
    AnalyticsUserData& moduleRecord() {
        auto* t = resources->LoadPath<AnalyticsModuleTracker>("Data/Analytics/Module");
        return static_cast<AnalyticsUserData&>(t->GetUserData());
    }
};

TEST_F(ModuleTest, StartUpRunsItsStepsInOrderAndWaitsForTheInstallParameters) {
    engine::CaptureLog cap;
    // Has to come before Start: the refusal is passed to Facebook as the first adapter call of the
    // start-up, ahead of the Initialize calls, which is why the expected list opens with the False
    // entry.
    trackingAllowed = false;
    Start();
    EXPECT_TRUE(AnalyticsModule::isInitialized());
    ASSERT_NE(AnalyticsModule::instance(), nullptr);
    EXPECT_EQ(module().gameObject().name, AnalyticsModule::GAME_OBJECT_NAME);
    EXPECT_EQ(&module().gameObject().scene(), &eng.scenes().persistent()) << "kept across scene loads";
    EXPECT_THAT(adapters.calls, ElementsAre("facebook:SetCollectAdvertiserID(False)", "amplitude:Initialize",
                                            "firebase:Initialize", "facebook:Initialize", "adjust:Initialize"));
    // The trackers start after the session, in execution order (the module's own has nothing to log).
    EXPECT_THAT(TrackerCalls(), Contains("early:init"));
    // The call list also records the hooks that run for events, so the init entries are filtered
    // out by suffix before their order is compared. The module's own tracker writes no entry,
    // which leaves two.
    std::vector<std::string> inits;
    for (const std::string& c : TrackerCalls())
        if (c.ends_with(":init")) inits.push_back(c);
    EXPECT_THAT(inits, ElementsAre("early:init", "late:init"));
    EXPECT_EQ(moduleRecord().idfa_gaid, "adid-1");

    const auto infos = Bodies(cap, LogLevel::Info);
    EXPECT_THAT(infos, Contains("Pending events? 0\nhave install parameters been received? False"));
    EXPECT_THAT(infos, Contains("Getting Trackers"));

    // The launch events wait: the install parameters may not be sent yet, and no frame work runs.
    EXPECT_FALSE(module().perFrameEnabled());
    // The two queued events are the first-launch event and the session start. Three frames change
    // nothing, because the queue is drained by per-frame work and that is still switched off; only
    // Release completes the start-up task and turns it on.
    EXPECT_THAT(adapters.amplitude, IsEmpty());
    EXPECT_EQ(module().pendingEvents()->Count(), 2);
    eng.StepFrames(3);
    EXPECT_THAT(adapters.amplitude, IsEmpty());
    EXPECT_FALSE(startUp.IsCompleted());

    Release();
    EXPECT_TRUE(startUp.IsCompleted());
    EXPECT_TRUE(module().perFrameEnabled());
}

TEST_F(ModuleTest, WithSendingAllowedAtOnceThePerFrameWorkStartsWithTheStartUp) {
    // With the release given up front there is no wait for install parameters, so the task is
    // already complete when Start returns and both launch events bypass the queue.
    Start(/*release=*/true);
    EXPECT_TRUE(startUp.IsCompleted());
    EXPECT_TRUE(module().perFrameEnabled());
    EXPECT_THAT(adapters.Names(adapters.amplitude), ElementsAre(kFirst, kStarted)) << "sent at once, nothing queued";
    EXPECT_EQ(module().pendingEvents()->Count(), 0);
    EXPECT_TRUE(moduleRecord().timeSpentInGame == 0);
    // Play time is counted in whole seconds of frame time, so the check after two seconds asks for
    // at least 1 and leaves room for a fraction that has not yet made up a full second.
    eng.StepSeconds(2.0);
    EXPECT_GE(moduleRecord().timeSpentInGame, 1) << "every frame counts play time once running";
}

TEST_F(ModuleTest, EachTrackerInOrderIsAskedBeforeAddsDataAndGivesItsUserData) {
    Start(true);
    // Drops what the start-up recorded, so that the list below holds the hooks of this one event
    // alone. For each tracker the order is: the before hook, the extra data, then the user data,
    // and only then the next tracker.
    TrackerCalls().clear();
    engine::ValueDictionary data{{"level", 3}};
    tracker("late").Raise("LEVEL_START", &data);
    EXPECT_THAT(TrackerCalls(), ElementsAre("early:before:LEVEL_START", "early:extra:LEVEL_START", "early:user",
                                            "late:before:LEVEL_START", "late:extra:LEVEL_START", "late:user"));
    // Two launch events plus LEVEL_START make three, and the newest is at the back. Its data is
    // the caller's entry followed by what each tracker added, merged into a separate dictionary:
    // the last check finds the caller's still holding just the level.
    ASSERT_EQ(adapters.amplitude.size(), 3u);
    const auto& sent = adapters.amplitude.back();
    EXPECT_EQ(sent.data, (engine::ValueDictionary{{"level", 3}, {"early_extra", -5}, {"late_extra", 5}}));
    ASSERT_TRUE(sent.userData);
    // The module tracker's record comes first, then the game trackers' in order.
    EXPECT_TRUE(sent.userData->Contains("uuid"));
    // The dictionary keeps insertion order, so key positions show the order in which the records
    // were merged. The module's record supplies the first key, \"app\", and early_user has to
    // stand before late_user.
    std::vector<std::string> keys;
    for (const auto& e : *sent.userData) keys.push_back(e.key);
    auto early = std::find(keys.begin(), keys.end(), "early_user");
    auto late = std::find(keys.begin(), keys.end(), "late_user");
    ASSERT_NE(early, keys.end());
    ASSERT_NE(late, keys.end());
    EXPECT_LT(early, late);
    EXPECT_EQ(keys.front(), "app");
    EXPECT_EQ(data, (engine::ValueDictionary{{"level", 3}})) << "the tracker's own dictionary is left alone";
}

TEST_F(ModuleTest, EventsBeforeTheSessionOfThisRunWaitAndLeaveInArrivalOrderAheadOfTheEventThatReleasesThem) {
    // A first run opens a session and is killed: the saved record still says a session is open.
    Start(true);
    // Restart without a quit leaves the flag set in the saved record. The module therefore cannot
    // use that flag to decide whether this run has opened its session, and the rest of the test
    // depends on the flag still being true.
    ASSERT_TRUE(moduleRecord().hasOpenSession);
    Restart();

    // Both switches must be set before BeginStart. The unanswered identifier keeps the start-up
    // ahead of the session, and the release on initialize keeps the later queue out of the
    // picture, so that only the hold before the session delays these events.
    answerIdentifier = false;  // the start-up waits for the identifier, before the session opens
    adapters.releaseOnInitialize = true;
    BeginStart();
    ASSERT_TRUE(moduleRecord().hasOpenSession) << "the killed run's flag";
    tracker("late").Raise("EARLY_ONE");
    tracker("early").Raise("EARLY_TWO", nullptr, ETrackingEndpoint::FIREBASE);
    EXPECT_THAT(adapters.amplitude, IsEmpty()) << "the saved flag does not let events through";
    ASSERT_EQ(module().eventsBeforeSession().size(), 2u);
    EXPECT_EQ(module().eventsBeforeSession()[0].eventName, "EARLY_ONE");

    // Six seconds pass the default limit of five. The identifier then becomes the all-zero one,
    // the killed run's session is closed, and the new session start lets the held events out.
    // There is no first-launch event, since the saved record is no longer that of a new user.
    eng.StepSeconds(6.0);  // the identifier never answers: the wait ends after 5 s
    ASSERT_TRUE(AnalyticsModule::isInitialized());
    // The old session was closed (held too), then the new one opened and let them all out in order.
    EXPECT_THAT(adapters.Names(adapters.amplitude), ElementsAre("EARLY_ONE", kCompleted, kStarted));
    EXPECT_THAT(adapters.Names(adapters.firebase), ElementsAre("EARLY_TWO"));
    EXPECT_THAT(module().eventsBeforeSession(), IsEmpty());
    EXPECT_EQ(moduleRecord().idfa_gaid, "00000000-0000-0000-0000-000000000000");
}

TEST_F(ModuleTest, TheAdvertisingIdentifierWaitTimesOutWithOneWarning) {
    engine::CaptureLog cap;
    answerIdentifier = false;
    // A fragment of settings JSON with its own trailing comma. With a limit of 2 s, the first step
    // ends at 1.5 s and is still waiting; the second ends at 2.5 s and has gone on without the
    // identifier.
    extraSettings = R"("maxWaitForAdvertisingIdentifier":2.0,)";
    adapters.releaseOnInitialize = true;
    BeginStart();
    eng.StepSeconds(1.5);
    EXPECT_FALSE(AnalyticsModule::isInitialized());
    eng.StepSeconds(1.0);
    EXPECT_TRUE(AnalyticsModule::isInitialized());
    EXPECT_THAT(Bodies(cap, LogLevel::Warning),
                ElementsAre("No advertising identifier after 2 s: going on with the invalid identifier"));
    EXPECT_EQ(moduleRecord().idfa_gaid, "00000000-0000-0000-0000-000000000000");
}

TEST_F(ModuleTest, QueuedEventsDrainOnePerFrameOldestFirstAndNewOnesGoBehindThem) {
    // Started without a release, so the queue holds the two launch events before A and B join it.
    Start();
    tracker("late").Raise("A");
    tracker("late").Raise("B");
    EXPECT_EQ(module().pendingEvents()->Count(), 4);  // the two launch events, A and B
    engine::CaptureLog cap;
    // A timeout of the install parameters opens the queue just as their arrival would. The next
    // frame sends one of the four events, which gives the \"Remaining: 3\" in the log.
    adapters.installParameters->Timeout();
    eng.Step();
    EXPECT_THAT(adapters.Names(adapters.amplitude), ElementsAre(kFirst)) << "one per frame";
    // Sending is already allowed here, but the queue still holds three events, so C has to join it
    // to keep arrival order. Three more frames send the session start, A and B, and a fourth sends
    // C. D then finds the queue empty and goes out without a frame.
    tracker("late").Raise("C");
    EXPECT_THAT(adapters.Names(adapters.amplitude), ElementsAre(kFirst)) << "C waits behind the others";
    eng.StepFrames(3);
    EXPECT_THAT(adapters.Names(adapters.amplitude), ElementsAre(kFirst, kStarted, "A", "B"));
    eng.Step();
    EXPECT_THAT(adapters.Names(adapters.amplitude), ElementsAre(kFirst, kStarted, "A", "B", "C"));
    EXPECT_EQ(module().pendingEvents()->Count(), 0);
    tracker("late").Raise("D");
    EXPECT_EQ(adapters.amplitude.back().name, "D") << "an empty queue sends at once";
    EXPECT_THAT(Bodies(cap, LogLevel::Info), Contains("Track Pending Event: LAUNCH_FIRST_TIME :: Remaining: 3"));
    // The queue reused its records.
    EXPECT_LE(module().pendingEvents()->PoolSize(), 5u);
}

TEST_F(ModuleTest, QueuedEventsSurviveARestartAndKeepTheirValueTypes) {
    Start();
    // One value of each kind, including an entry without a value, because the queue is saved and
    // read back as text between the runs. The integer, the double, the flag and the empty entry
    // must come back as the same types, or the comparison after the restart fails.
    engine::ValueDictionary data{{"count", 5}, {"none", engine::Value()}, {"price", 0.99}, {"flag", true}, {"name", "x"}};
    tracker("late").Raise("TYPED", &data, ETrackingEndpoint::FIREBASE);
    Restart();
    Start(true);
    // The first run's three and this run's two launch events, less the one the start-up frame sent.
    EXPECT_EQ(module().pendingEvents()->Count(), 3 + 2 - 1);
    // Four events are left and one leaves per frame, so five frames are enough. The Amplitude list
    // shows the order across runs: the first run's two launch events, then the closing of its
    // session and the new session start.
    eng.StepFrames(5);
    ASSERT_EQ(adapters.firebase.size(), 1u);
    const auto& sent = adapters.firebase[0];
    EXPECT_EQ(sent.name, "TYPED");
    EXPECT_EQ(sent.data, (engine::ValueDictionary{{"count", 5}, {"none", engine::Value()}, {"price", 0.99}, {"flag", true},
                                                  {"name", "x"}, {"early_extra", -5}, {"late_extra", 5}}));
    EXPECT_FALSE(sent.userData) << "Firebase gets the event data only";
    EXPECT_THAT(adapters.Names(adapters.amplitude), ElementsAre(kFirst, kStarted, kCompleted, kStarted));
}

TEST_F(ModuleTest, EndpointsGetTheirShareAndAmplitudeTheInstallParametersOfTheMomentItIsSent) {
    Start();
    engine::ValueDictionary data{{"k", "v"}};
    tracker("late").Raise("TO_AMPLITUDE", &data, ETrackingEndpoint::AMPLITUDE);
    tracker("late").Raise("TO_ADJUST", &data, ETrackingEndpoint::ADJUST);
    // The value 1 selects none of the three services. The event is raised like the others and
    // appears in none of their lists.
    tracker("late").Raise("TO_NOWHERE", &data, static_cast<ETrackingEndpoint>(1));
    // The attribution arrives while they wait; they leave with it.
    TModules::Analytics::AdjustAttribution attribution;
    // This report also ends the wait for install parameters, so the queue can drain afterwards. It
    // raises one event for Amplitude and one for Adjust, which go behind those already waiting;
    // ten frames are more than the queue needs.
    attribution.network = "Organic";
    module().OnAdjustAttributionChanged(attribution);
    eng.StepFrames(10);
    ASSERT_EQ(adapters.adjust.size(), 2u) << "TO_ADJUST and the attribution report";
    EXPECT_EQ(adapters.adjust[0].name, "TO_ADJUST");
    EXPECT_FALSE(adapters.adjust[0].userData);
    EXPECT_EQ(adapters.adjust[1].name, "INSTALL_PARAMETERS_RECEIVED");
    auto amplitude = adapters.Names(adapters.amplitude);
    EXPECT_THAT(amplitude, ElementsAre(kFirst, kStarted, "TO_AMPLITUDE", "INSTALL_PARAMETERS_RECEIVED"));
    // Even the launch events, raised before the attribution was known, carry the network. User
    // data is thus gathered when an event leaves and not when it is raised; Adjust gets the event
    // data without it.
    for (const auto& sent : adapters.amplitude) {
        ASSERT_TRUE(sent.userData);
        const engine::Value* network = sent.userData->TryGet("adjust_network_init");
        ASSERT_NE(network, nullptr) << sent.name;
        EXPECT_EQ(network->Text(), "Organic");
    }
    EXPECT_THAT(adapters.Names(adapters.firebase), IsEmpty()) << "endpoint 1 is dropped";
}

TEST_F(ModuleTest, EveryEventCarriesItsOwnPipelineIdToTheAdapters) {
    Start();
    // A and B go through the queue while C is sent directly, so both paths have to supply an id. A
    // repeated id would make the set smaller than the sum of the two lists, and an empty one is
    // checked for separately.
    tracker("late").Raise("A");
    tracker("late").Raise("B", nullptr, ETrackingEndpoint::ADJUST);
    Release();
    eng.StepFrames(5);
    tracker("late").Raise("C");
    std::set<std::string> ids;
    for (const auto& s : adapters.amplitude) ids.insert(s.eventId);
    for (const auto& s : adapters.adjust) ids.insert(s.eventId);
    EXPECT_EQ(ids.size(), adapters.amplitude.size() + adapters.adjust.size());
    EXPECT_FALSE(ids.count(""));
    EXPECT_TRUE(sdk::OutboxEventIdScope::Current().empty()) << "the id is only set while an event is handed on";
}

TEST_F(ModuleTest, ADuplicateKeyIsLoggedKeepsTheFirstValueAndTheEventIsStillSent) {
    // The first two trackers both supply the key \"shared\", and the third throws from a hook. The
    // numbers are execution orders, so \"first\" adds its value first and keeps it.
    trackers = {ModuleTrackerAsset(), GameTrackerAsset("first", 1, true), GameTrackerAsset("second", 2, true),
                GameTrackerAsset("broken", 3, false, true)};
    Start(true);
    engine::CaptureLog cap;
    tracker("first").Raise("DUP");
    ASSERT_EQ(adapters.amplitude.back().name, "DUP");
    const engine::ValueDictionary& data = adapters.amplitude.back().data;
    EXPECT_EQ(data.TryGet("shared")->Text(), "first");
    EXPECT_TRUE(data.Contains("second_extra")) << "the trackers after the failing ones still ran";
    EXPECT_TRUE(adapters.amplitude.back().userData->Contains("broken_user"));
    // The failing tracker is logged at Exception level, so it does not count here and the single
    // Error is the duplicate key. The clash costs one entry only: the event still goes out with
    // second_extra and with the failing tracker's user data.
    EXPECT_EQ(cap.Messages(LogLevel::Error).size(), 1u) << "the duplicate, once";
    EXPECT_TRUE(cap.Contains(LogLevel::Error, "shared"));
    EXPECT_TRUE(cap.Contains(LogLevel::Exception, "broken failed"));
}

TEST_F(ModuleTest, RevenueGoesStraightToAmplitudeWhateverTheQueue) {
    Start();
    engine::CaptureLog cap;
    // The install parameters are still awaited, so an ordinary event would be queued here. Revenue
    // reaches the adapter anyway, and the two launch events stay where they were.
    tracker("late").Revenue("coins_100", 2, 1.99f);
    EXPECT_THAT(adapters.revenue, ElementsAre("coins_100 2 1.99"));
    EXPECT_EQ(module().pendingEvents()->Count(), 2) << "the queue is not involved";
    EXPECT_THAT(Bodies(cap, LogLevel::Info), Contains("TrackRevenue [coins_100]:\nQuantity: 2\nPrice in USD: 1.99"));
}

TEST_F(ModuleTest, PauseAndResumeFollowTheSessionUnlessATrackerAnnouncedTheInterruption) {
    Start(true);
    engine::CaptureLog cap;
    TrackerCalls().clear();
    module().OnApplicationPause(false);  // not paused already: ignored
    EXPECT_THAT(TrackerCalls(), IsEmpty());
    // Pausing twice counts once: one upload and one pause call per tracker. A repeated pause must
    // not move the pause time either, since the length of the interruption is measured from it.
    eng.SetPaused(true);
    eng.SetPaused(true);
    EXPECT_EQ(adapters.uploads, 1);
    EXPECT_THAT(TrackerCalls(), ElementsAre("early:pause:True", "late:pause:True"));
    Advance(600);  // longer than the pause limit: the resume closes the session and opens one
    eng.SetPaused(false);
    EXPECT_THAT(adapters.Names(adapters.amplitude), ElementsAre(kFirst, kStarted, kCompleted, kStarted));
    EXPECT_THAT(Bodies(cap, LogLevel::Info), Contains("OnApplicationPause(True): isControlledInterruption = False"));

    // A controlled interruption: the token is dropped before the resume, which still counts as part of it.
    tracker("late").interruptionToken.isActive = true;
    // Whether an interruption is controlled is decided at the pause and remembered for its resume.
    // The token is already inactive when the resume comes, yet 600 s away neither close the
    // session nor add an upload, and the four earlier events remain the only ones.
    eng.SetPaused(true);
    tracker("late").interruptionToken.isActive = false;
    Advance(600);
    eng.SetPaused(false);
    EXPECT_EQ(adapters.uploads, 1) << "no upload for a controlled pause";
    EXPECT_EQ(adapters.amplitude.size(), 4u) << "the session is neither paused nor resumed";
    EXPECT_THAT(Bodies(cap, LogLevel::Info), Contains("OnApplicationPause(False): isControlledInterruption = True"));
}

TEST_F(ModuleTest, AQuitAfterALongPauseEndsTheSessionAtThePause) {
    Start(true);
    Advance(100);
    eng.SetPaused(true);
    // The quit arrives 3700 s after the start, but the session is closed at the pause, 100 s in.
    // Counting up to the quit would report the hour in the background as play time.
    Advance(3600);
    eng.NotifyQuit();
    ASSERT_EQ(adapters.amplitude.back().name, kCompleted);
    EXPECT_NEAR(adapters.amplitude.back().data.TryGet("session_time")->Double(), 100.0, 0.1) << "the hour away is not play";
    EXPECT_EQ(adapters.uploads, 2) << "pause and quit";
    EXPECT_FALSE(moduleRecord().hasOpenSession);
    eng.NotifyQuit();
    module().OnApplicationQuit();
    EXPECT_EQ(adapters.uploads, 2) << "one quit only";
}

TEST_F(ModuleTest, PauseAndQuitBeforeTheSessionAreIgnored) {
    // Without an identifier the start-up has not reached the session, so there is nothing to pause
    // or close: no tracker is called and nothing is uploaded.
    answerIdentifier = false;
    BeginStart();
    eng.SetPaused(true);
    eng.NotifyQuit();
    EXPECT_EQ(adapters.uploads, 0);
    EXPECT_THAT(TrackerCalls(), IsEmpty());
}

TEST_F(ModuleTest, ASecondInitializeIsRefusedWhileStartingAndOnceInitialized) {
    engine::CaptureLog cap;
    answerIdentifier = false;
    BeginStart();
    ASSERT_TRUE(AnalyticsModule::isStarting());
    // The refusal returns a task that is already complete, so a caller awaiting it does not hang,
    // and it creates no second module object. The first start-up is left undisturbed and finishes
    // once its identifier wait ends.
    engine::Task<> second = AnalyticsModule::Initialize();
    EXPECT_TRUE(second.IsCompleted());
    EXPECT_THAT(Bodies(cap, LogLevel::Error),
                ElementsAre("Analytics Module is still initializing: the second Initialize was refused!"));
    EXPECT_EQ(eng.FindObjectsOfType<AnalyticsModule>().size(), 1u);
    eng.StepSeconds(6.0);
    ASSERT_TRUE(AnalyticsModule::isInitialized());
    engine::Task<> third = AnalyticsModule::Initialize();
    EXPECT_THAT(Bodies(cap, LogLevel::Error), Contains("Analytics Module was already initialized!"));
    EXPECT_EQ(eng.FindObjectsOfType<AnalyticsModule>().size(), 1u);
}

TEST_F(ModuleTest, AFailedStartUpLogsItsReasonAndLeavesNothingListening) {
    // Failure here means a logged exception, not a faulted task, so callers have to check
    // isInitialized rather than the task's state.
    trackers = {GameTrackerAsset("late", 5)};  // no module tracker
    engine::CaptureLog cap;
    Start(true);
    EXPECT_TRUE(startUp.IsCompleted()) << "the task ends normally";
    EXPECT_FALSE(startUp.IsFaulted());
    EXPECT_FALSE(AnalyticsModule::isInitialized());
    EXPECT_FALSE(AnalyticsModule::isStarting());
    EXPECT_EQ(AnalyticsModule::instance(), nullptr);
    EXPECT_TRUE(cap.Contains(LogLevel::Exception, "no AnalyticsModuleTracker"));
    // Runs a frame before looking for the module object, so that its removal has taken effect.
    // Raise returns false when nobody is subscribed, which shows that the failed start-up unhooked
    // itself from the tracker.
    eng.Step();
    EXPECT_TRUE(eng.FindObjectsOfType<AnalyticsModule>().empty());
    EXPECT_FALSE(tracker("late").Raise("NOBODY")) << "no listener is left";

    // Fixed settings start normally afterwards.
    Restart();
    trackers = {ModuleTrackerAsset(), GameTrackerAsset("late", 5)};
    Start(true);
    EXPECT_TRUE(AnalyticsModule::isInitialized());
}

TEST_F(ModuleTest, MissingOrDamagedSettingsEndTheStartUpWithOneClearError) {
    engine::CaptureLog cap;
    // Writes a full set of valid assets first, then damages only the settings, so no other asset
    // can be the cause. The temporary stream closes at the end of its statement, before the new
    // Resources reads the folder.
    WriteAssets();
    std::ofstream(root / "Resources" / "Analytics" / "Settings.json") << "{ not json";
    resources = std::make_unique<engine::Resources>(root);
    TModules::Analytics::AnalyticsModuleSettings::RegisterAssetTypes(*resources);
    TModules::Analytics::AnalyticsModuleServices services;
    // The services take plain pointers, so the fixture keeps ownership of the store and the
    // resources and must keep both alive while the module uses them.
    services.store = store.get();
    services.resources = resources.get();
    AnalyticsModule::Configure(std::move(services));
    engine::Task<> start = AnalyticsModule::Initialize();
    EXPECT_TRUE(start.IsCompleted());
    EXPECT_FALSE(AnalyticsModule::isInitialized());
    EXPECT_TRUE(cap.Contains(LogLevel::Exception, "\"Analytics/Settings\" are missing or unreadable"));
    // The database names the asset and the fault, once.
    EXPECT_THAT(cap.Messages(LogLevel::Error), ElementsAre(HasSubstr("'Resources/Analytics/Settings': malformed JSON")));
}

TEST_F(ModuleTest, UserDataQueriesAnswerFromEveryRecordOnceInitialized) {
    engine::CaptureLog cap;
    // Asked too early, the query logs an error and answers with an empty dictionary instead of
    // failing. After the start, a key that no record has gives an empty result and just an info
    // line.
    EXPECT_TRUE(AnalyticsModule::GetAllUserData().Empty());
    EXPECT_THAT(cap.Messages(LogLevel::Error), ElementsAre("Analytics Module needs to be initialized!"));
    Start(true);
    EXPECT_EQ(AnalyticsModule::GetUserData("uuid")->Text(), moduleRecord().deviceId);
    EXPECT_EQ(AnalyticsModule::GetUserData("late_user")->Text(), "late");
    EXPECT_FALSE(AnalyticsModule::GetUserData("nothing"));
    EXPECT_THAT(Bodies(cap, LogLevel::Info), Contains("Not found value for key: nothing"));
}

TEST(AnalyticsModuleLog, LogDictionaryWritesOneLinePerEntry) {
    // Each entry ends with a line break, the last one too, so an empty dictionary gives an empty
    // text. An entry without a value keeps its key and the separator.
    EXPECT_EQ(AnalyticsModule::LogDictionary({}), "");
    EXPECT_EQ(AnalyticsModule::LogDictionary({{"a", 1}, {"b", engine::Value()}, {"c", true}, {"d", 0.5}}),
              "a: 1\nb: \nc: True\nd: 0.5\n");
}

}  // namespace
