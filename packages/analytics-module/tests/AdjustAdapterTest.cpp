/*
 * Runs the enabled and disabled Adjust adapters against a client that only records what it is
 * told. The fixture holds the settings, the tracker, the client and the install parameters, and
 * Make() joins them into an adapter whose listener notes each attribution and its thread. Event
 * tests call TrackEvent and compare the recorded lines and the stored progression list.
 * Attribution tests call Initialize first, because that hands the client its callback, then report
 * from a second thread and move the engine's time forward with eng.Step until the listener or a
 * time-out releases the install parameters.
 */
#include "packages/analytics-module/Runtime/Core/Adapters/AdjustAdapterDisabled.h"
#include "packages/analytics-module/Runtime/Core/Adapters/AdjustAdapterEnabled.h"

#include "AnalyticsTestSupport.h"
#include "packages/analytics-module/Runtime/Core/AnalyticsInspector.h"
#include "ModuleTestAccess.h"
#include "engine/core/GameObject.h"
#include "engine/core/SceneManager.h"
#include "packages/analytics-module/Runtime/Core/AnalyticsModuleSettings.h"
#include "packages/analytics-module/Runtime/Core/EventTrackers/AnalyticsModuleTracker.h"
#include "packages/analytics-module/Runtime/Core/InstallParameters.h"
#include "packages/analytics-module/Runtime/Core/UserData/UserDataLoader.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace {

using analyticstest::Bodies;
using engine::LogLevel;
using engine::Value;
using engine::ValueDictionary;
using TModules::Analytics::AdjustAdapterDisabled;
using TModules::Analytics::AdjustAdapterEnabled;
using TModules::Analytics::AdjustAttribution;
using TModules::Analytics::AnalyticsModuleSettings;
using TModules::Analytics::AnalyticsModuleTestAccess;
using TModules::Analytics::AnalyticsModuleTracker;
using TModules::Analytics::InstallParameters;
using TModules::Analytics::UserDataLoader;

// Tests seed and read the stored progression list under this key, and build the names of its
// set-aside copies by adding ".unreadable" to it.
constexpr std::string_view kKey = AdjustAdapterEnabled::PROGRESSION_EVENTS_TRACKED_KEY;

// The attribution client as the adapter sees it: every call written down as one line of text.
struct FakeAdjustClient : sdk::adjust::IAdjustClient {
    // Empty until Start is called. ReportFromAnotherThread dereferences it without a check, so a
    // test has to call Initialize on its adapter first.
    std::optional<sdk::adjust::AdjustConfig> started;
    std::vector<std::string> calls;

    void Start(const sdk::adjust::AdjustConfig& config) override {
        started = config;
        calls.push_back("Start");
    }
    // The parts come in a fixed order: token, revenue with currency, transaction, then the
    // callback parameters in their own order, as in "purchase revenue=4.99 USD tx=t1 level=3". A
    // revenue without a currency reads "(none)", while a currency without a revenue is not written
    // at all.
    bool TrackEvent(const sdk::adjust::AdjustEvent& e) override {
        std::string text = e.eventToken;
        if (e.revenue) text += " revenue=" + engine::ToText(Value(*e.revenue)) + " " + e.currency.value_or("(none)");
        if (e.transactionId) text += " tx=" + *e.transactionId;
        for (const auto& [k, v] : e.callbackParameters) text += " " + k + "=" + v;
        calls.push_back(text);
        return true;
    }
    // What the client's own thread does when the service reports an attribution.
    void ReportFromAnotherThread(const sdk::adjust::AdjustAttribution& a) {
        // Joining at once means the callback has returned before the test goes on, which keeps the
        // captured reference valid and makes the outcome depend on the engine steps that follow,
        // not on thread timing.
        std::thread([&] { started->attributionChanged(a); }).join();
    }
};

// The module's tracker with its days since install set by the test.
struct DayTracker : AnalyticsModuleTracker {
    // Writes the day count straight into the tracker's user data, so a case can stand on day 40
    // without any clock or install date being moved.
    void SetDays(int days) { userData()->daysAfterInstall = days; }
};

// Adapters are locals of the test bodies, so they are gone before the settings, tracker and client
// they were given.
struct AdjustAdapterTest : analyticstest::AnalyticsFixture {
    AnalyticsModuleSettings settings;
    DayTracker tracker;
    FakeAdjustClient client;
    // The record that holds events back until canBeSent() is true. The listener built in Make()
    // updates it with each attribution, as a test of the release needs.
    std::shared_ptr<InstallParameters> installParameters;
    std::vector<AdjustAttribution> heard;
    // Filled in step with heard: entry i is the thread on which heard[i] was delivered.
    std::vector<std::thread::id> heardOn;

    void SetUp() override {
        AnalyticsFixture::SetUp();
        AnalyticsModuleTestAccess::SetSettings(&settings);
        settings.adjustAndroidAppToken = "android-token";
        settings.adjustIosAppToken = "ios-token";
        installParameters = UserDataLoader::Load<InstallParameters>(*store, InstallParameters::PLAYER_PREFS_KEY);
    }
    void TearDown() override {
        // The settings are a member of this fixture, so the pointer handed out in SetUp must be
        // withdrawn before the fixture dies.
        AnalyticsModuleTestAccess::SetSettings(nullptr);
        AnalyticsFixture::TearDown();
    }

    // The listener captures this fixture, so an adapter must not outlive it. It records the
    // attribution and the calling thread before it updates the install parameters, which is why a
    // test can check both the delivery and the release that follows from it.
    std::unique_ptr<AdjustAdapterEnabled> Make() {
        return std::make_unique<AdjustAdapterEnabled>(settings, tracker,
                                                      [this](const AdjustAttribution& a) {
                                                          heard.push_back(a);
                                                          heardOn.push_back(std::this_thread::get_id());
                                                          installParameters->UpdateWithAdjustAttribution(a);
                                                      },
                                                      &client);
    }
};

// Puts the same text in the network and the tracker name and leaves the other fields at their
// defaults, which is enough to tell one report from another.
sdk::adjust::AdjustAttribution Network(const char* name) {
    sdk::adjust::AdjustAttribution a;
    a.network = name;
    a.trackerName = name;
    return a;
}

// One run of a fresh adapter on a given day. An event whose data is nullopt is sent with a null
// pointer rather than an empty dictionary.
struct EventCase {
    const char* name;
    int days;
    std::vector<std::pair<std::string, std::optional<ValueDictionary>>> events;  // sent in order
    std::vector<std::string> calls;                                              // what reaches the client
    // A null here is stricter than an empty list: the key must not exist in the store at all.
    const char* stored;                                                          // the progression list after
};

// The window covers days 0 to 3: day 3 still sends and records, day 4 sends nothing and leaves the
// store without the key. Within it a member goes out once, so TOP_5, TOP_50, TOP_5 gives two calls
// and a list of two. Names must match exactly, so a leading space or lower case makes an ordinary
// event that ignores both the day and the list.
const EventCase kEventCases[] = {
    {"a progression event on day 0 reaches the client once",
     0,
     {{"D3PROGRESSION_TOP_5", std::nullopt}, {"D3PROGRESSION_TOP_5", std::nullopt}},
     {"D3PROGRESSION_TOP_5"},
     R"({"list":["D3PROGRESSION_TOP_5"]})"},
    {"day 3 is the last day", 3, {{"D3PROGRESSION_TOP_20", std::nullopt}}, {"D3PROGRESSION_TOP_20"},
     R"({"list":["D3PROGRESSION_TOP_20"]})"},
    {"day 4 drops it and records nothing", 4, {{"D3PROGRESSION_TOP_5", std::nullopt}}, {}, nullptr},
    {"the game's events go out whatever the day",
     40,
     {{"game_level_started", ValueDictionary{{"level", 3}}}, {"game_level_started", ValueDictionary{{"level", 3}}}},
     {"game_level_started level=3", "game_level_started level=3"},
     nullptr},
    // Only member names count: a number or a padded name is an ordinary event, sent every time.
    {"a number is not a progression event",
     9,
     {{"123", std::nullopt}, {"3005", std::nullopt}, {"3005", std::nullopt}},
     {"123", "3005", "3005"},
     nullptr},
    {"a padded or differently cased name is not one",
     9,
     {{" D3PROGRESSION_TOP_5", std::nullopt}, {"d3progression_top_5", std::nullopt}},
     {" D3PROGRESSION_TOP_5", "d3progression_top_5"},
     nullptr},
    {"each member is its own once", 1,
     {{"D3PROGRESSION_TOP_5", std::nullopt}, {"D3PROGRESSION_TOP_50", std::nullopt}, {"D3PROGRESSION_TOP_5", std::nullopt}},
     {"D3PROGRESSION_TOP_5", "D3PROGRESSION_TOP_50"},
     R"({"list":["D3PROGRESSION_TOP_5","D3PROGRESSION_TOP_50"]})"},
};

// Each case wipes the store and makes a new adapter, as otherwise a member sent in one case would
// be refused in the next. The day is set before the adapter is made.
TEST_F(AdjustAdapterTest, TheProgressionRuleLetsEachMemberThroughOncePerInstallInItsFirstFourDays) {
    for (const EventCase& c : kEventCases) {
        SCOPED_TRACE(c.name);
        store->DeleteAll();
        client.calls.clear();
        tracker.SetDays(c.days);
        auto adapter = Make();
        // The bindings are copies, so the adapter gets a dictionary it may change while the
        // constant table stays as written.
        for (auto [name, data] : c.events) adapter->TrackEvent(name, data ? &*data : nullptr);
        EXPECT_EQ(client.calls, c.calls);
        if (c.stored) {
            EXPECT_EQ(store->GetString(kKey), c.stored);
            EXPECT_FALSE(store->HasUnsavedChanges()) << "the list is saved at once";
        } else {
            EXPECT_FALSE(store->HasKey(kKey));
        }
    }
}

// The list is put in the store before the adapter is made, standing for what an earlier run left
// behind. TOP_5 is then refused and only TOP_20 reaches the client, although this adapter has sent
// neither.
TEST_F(AdjustAdapterTest, TheStoredListIsReadBackByTheNextRun) {
    store->SetString(kKey, R"({"list":["D3PROGRESSION_TOP_5"]})");
    auto adapter = Make();
    EXPECT_EQ(adapter->progressionEventsTracked(), std::vector<std::string>{"D3PROGRESSION_TOP_5"});
    // The refusal count is shared by the whole process, so it is cleared to start from zero here
    // and cleared again at the end for the tests that follow.
    TModules::Analytics::AnalyticsInspector::Clear();
    adapter->TrackEvent("D3PROGRESSION_TOP_5", nullptr);
    adapter->TrackEvent("D3PROGRESSION_TOP_20", nullptr);
    EXPECT_EQ(client.calls, std::vector<std::string>{"D3PROGRESSION_TOP_20"});
    EXPECT_EQ(TModules::Analytics::AnalyticsInspector::refused(), 1) << "the refused repeat is counted";
    TModules::Analytics::AnalyticsInspector::Clear();
}

// The plain ".unreadable" name is already taken, so the bad text has to go to ".unreadable-2" and
// leave the older copy as it was.
TEST_F(AdjustAdapterTest, AnUnreadableStoredListIsKeptAsideOnceAndTheListStartsEmpty) {
    store->SetString(kKey, "{not json");
    store->SetString(std::string(kKey) + ".unreadable", "an earlier one");
    engine::CaptureLog log;
    auto adapter = Make();
    EXPECT_TRUE(adapter->progressionEventsTracked().empty());
    const auto errors = Bodies(log, LogLevel::Error);
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_NE(errors[0].find("PROGRESSION_EVENTS_TRACKED_KEY.unreadable-2"), std::string::npos) << errors[0];
    EXPECT_EQ(store->GetString(std::string(kKey) + ".unreadable-2"), "{not json");
    EXPECT_EQ(store->GetString(std::string(kKey) + ".unreadable"), "an earlier one") << "nothing stored earlier is lost";
    // Tracking an event writes a readable list over the bad text. That is why the second adapter
    // below adds no error and the count stays at one.
    adapter->TrackEvent("D3PROGRESSION_TOP_5", nullptr);
    EXPECT_EQ(store->GetString(kKey), R"({"list":["D3PROGRESSION_TOP_5"]})");
    auto again = Make();
    EXPECT_EQ(Bodies(log, LogLevel::Error).size(), 1u) << "the next run reads the fresh list without a word";
}

// Parameters of one "purchase" event, with the line the client should record for it. A null
// warning means that no warning of any kind may be logged.
struct RevenueCase {
    const char* name;
    ValueDictionary parameters;
    std::string call;
    const char* warning;  // nullptr: none
};

// A price turns into revenue and takes the currency and transaction with it. Text prices are
// parsed whole, so " 1.5e1 " gives 15, but "4,99" is rejected with a warning: the revenue is left
// out, the transaction stays, and the currency does not come back as a parameter. With no price
// key at all, the currency is an ordinary parameter. The last case fixes the text forms: booleans
// as True and False, an absent value as null, and 1 << 40 as 1099511627776, which needs 64 bits.
const RevenueCase kRevenueCases[] = {
    {"price, currency, transaction and a level",
     {{"price", 4.99}, {"currency", "USD"}, {"transactionId", "t1"}, {"level", 3}},
     "purchase revenue=4.99 USD tx=t1 level=3",
     nullptr},
    {"a price replayed from the queue as text", {{"price", "4.99"}, {"currency", "EUR"}, {"transactionId", "t2"}},
     "purchase revenue=4.99 EUR tx=t2", nullptr},
    {"a text price with spaces and an exponent", {{"price", " 1.5e1 "}, {"currency", "USD"}, {"transactionId", "t3"}},
     "purchase revenue=15 USD tx=t3", nullptr},
    {"a price in a comma form is no number", {{"price", "4,99"}, {"currency", "USD"}, {"transactionId", "t4"}},
     "purchase tx=t4", "'4,99' is not a number"},
    {"no currency and no transaction", {{"price", 2}}, "purchase revenue=2 (none)", nullptr},
    {"absent currency and transaction", {{"price", 1.25f}, {"currency", Value()}, {"transactionId", Value()}},
     "purchase revenue=1.25 (none)", nullptr},
    {"no price: the other keys stay parameters", {{"currency", "USD"}, {"level", 2}}, "purchase currency=USD level=2", nullptr},
    {"every kind in its fixed text form",
     {{"none", Value()}, {"flag", true}, {"off", false}, {"float", 0.1f}, {"double", 2.5}, {"long", int64_t{1} << 40}, {"text", "a b"}},
     "purchase none=null flag=True off=False float=0.1 double=2.5 long=1099511627776 text=a b",
     nullptr},
};

// One adapter serves every case, so nothing from one purchase may carry over into the next.
TEST_F(AdjustAdapterTest, RevenueAndCallbackParametersComeFromTheEventData) {
    auto adapter = Make();
    for (const RevenueCase& c : kRevenueCases) {
        SCOPED_TRACE(c.name);
        client.calls.clear();
        // TrackEvent takes keys out of the dictionary it is given, so each case passes a copy.
        // Only price and transactionId are checked for removal, since currency may stay when there
        // is no price.
        ValueDictionary working = c.parameters;
        engine::CaptureLog log;
        adapter->TrackEvent("purchase", &working);
        ASSERT_EQ(client.calls.size(), 1u);
        EXPECT_EQ(client.calls[0], c.call);
        EXPECT_FALSE(working.Contains("price") || working.Contains("transactionId")) << "revenue keys leave the working copy";
        if (c.warning) EXPECT_TRUE(log.Contains(LogLevel::Warning, c.warning));
        else EXPECT_TRUE(log.Messages(LogLevel::Warning).empty());
    }
}

// The callback object is created while the "Consent" scene is loaded and must still be found after
// "Gameplay" has replaced it.
TEST_F(AdjustAdapterTest, InitializeConfiguresTheClientAndKeepsItsCallbackObjectAcrossSceneLoads) {
    eng.scenes().Register("Consent", [](engine::Scene&) {});
    eng.scenes().Register("Gameplay", [](engine::Scene&) {});
    ASSERT_TRUE(eng.scenes().LoadSceneNow("Consent"));
    settings.adjustEnvironment = TModules::Analytics::AdjustEnvironment::Production;
    settings.adjustLogLevel = TModules::Analytics::AdjustLogLevel::Warn;
    auto adapter = Make();
    engine::CaptureLog log;
    adapter->Initialize(*installParameters);

    EXPECT_EQ(Bodies(log, LogLevel::Info), std::vector<std::string>{"Initialize Adjust"});
    // Stops the test here if Start was never called, since the next line dereferences the
    // optional.
    ASSERT_TRUE(client.started);
    const sdk::adjust::AdjustConfig& c = *client.started;
    // Both tokens are set in SetUp with different texts, so picking the one of the wrong platform
    // would show.
    EXPECT_EQ(c.appToken, TRAYFUL_PLATFORM_ANDROID ? "android-token" : "ios-token");
    EXPECT_EQ(c.environment, sdk::adjust::AdjustEnvironment::Production);
    EXPECT_TRUE(c.allowSuppressLogLevel);
    EXPECT_EQ(c.logLevel, sdk::adjust::AdjustLogLevel::Warn);
    EXPECT_TRUE(c.sendInBackground);
    EXPECT_TRUE(c.eventBuffering);
    EXPECT_EQ(c.urlStrategy, "india");
    EXPECT_TRUE(c.needsCost);
    EXPECT_EQ(c.callbackObject, "Adjust");
    ASSERT_TRUE(c.attributionChanged);

    ASSERT_NE(eng.Find("Adjust"), nullptr);
    ASSERT_TRUE(eng.scenes().LoadSceneNow("Gameplay"));
    // Looked up again after the load, because a pointer taken before it might refer to a destroyed
    // object.
    engine::GameObject* kept = eng.Find("Adjust");
    ASSERT_NE(kept, nullptr) << "the game leaves its first scene right after consent";
    EXPECT_NE(kept->GetComponent<sdk::adjust::AdjustCallbackTarget>(), nullptr);
}

// The delay is cut to whole milliseconds: 0.5999 s becomes 599 ms. After 0.598 s nothing has been
// heard, and the next step to 0.600 s passes the limit and delivers.
TEST_F(AdjustAdapterTest, AnAttributionFromTheClientsThreadReachesTheModuleOnTheMainThreadAfterTheSimulatedDelay) {
    settings.simulateDelayForInstallParameters = 0.5999f;  // whole milliseconds: 599
    // Far longer than the test's simulated time, so a release seen here comes from the attribution
    // and not from the time-out.
    settings.maxWaitForInstallParameters = 100;
    auto adapter = Make();
    adapter->Initialize(*installParameters);
    client.ReportFromAnotherThread(Network("Facebook Ads"));
    // A step of zero length lets the main thread pick up the report and begin the delay without
    // using up any of it.
    eng.Step(0.0);
    eng.Step(0.598);
    EXPECT_TRUE(heard.empty()) << "held for the simulated delay";
    eng.Step(0.002);
    ASSERT_EQ(heard.size(), 1u);
    EXPECT_EQ(heard[0].network, "Facebook Ads");
    EXPECT_EQ(heardOn[0], std::this_thread::get_id());
    EXPECT_TRUE(installParameters->canBeSent());
}

// Two more reports arrive while the first is still waiting out its delay. None may be lost,
// replace another or overtake it.
TEST_F(AdjustAdapterTest, ASecondChangeDuringTheHandOverIsQueuedAndDeliveredAfterTheFirst) {
    settings.simulateDelayForInstallParameters = 1;
    auto adapter = Make();
    adapter->Initialize(*installParameters);
    client.ReportFromAnotherThread(Network("first"));
    eng.Step(0.0);  // the hand-over of "first" has begun
    client.ReportFromAnotherThread(Network("second"));
    client.ReportFromAnotherThread(Network("third"));
    // Five seconds in steps of a tenth leave room for three one-second hand-overs run one after
    // another.
    eng.StepSeconds(5.0, 0.1);
    ASSERT_EQ(heard.size(), 3u);
    EXPECT_EQ(heard[0].network, "first");
    EXPECT_EQ(heard[1].network, "second");
    EXPECT_EQ(heard[2].network, "third");
}

// The wait is cut to whole seconds, so 2.9 releases after 2 s and 0.5 releases at the first step.
// In the third case the time-out falls due at 1 s, but the attribution is in a 3 s hand-over, so
// the release comes at 3 s and the record counts as received.
TEST_F(AdjustAdapterTest, TheTimeOutCountsWholeSecondsAndSparesAnAttributionBeingHandedOver) {
    struct Case {
        const char* name;
        float maxWait;
        float simulatedDelay;
        bool attribution;      // one arrives at once
        double releasedAfter;  // seconds until events may be sent
    };
    const Case cases[] = {
        {"2.9 waits 2000 ms", 2.9f, 0, false, 2.0},
        {"0.5 waits nothing", 0.5f, 0, false, 0.0},
        // The time-out finds the record still in its 3 s hand-over and leaves it to release.
        {"an attribution in hand-over", 1.0f, 3.0f, true, 3.0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        store->DeleteAll();
        // The previous case has released its record, so a new one is loaded from the emptied
        // store. It is loaded before Make() and Initialize so that both work on the new object.
        installParameters = UserDataLoader::Load<InstallParameters>(*store, InstallParameters::PLAYER_PREFS_KEY);
        settings.maxWaitForInstallParameters = c.maxWait;
        settings.simulateDelayForInstallParameters = c.simulatedDelay;
        heard.clear();
        auto adapter = Make();
        adapter->Initialize(*installParameters);
        if (c.attribution) client.ReportFromAnotherThread(Network("Organic"));
        eng.Step(0.0);
        // Looks at both sides of the limit: for 2 s the record is still held at 1.99 s and free at
        // 2.00 s. A limit of zero needs no more than the empty step above.
        if (c.releasedAfter > 0) {
            eng.Step(c.releasedAfter - 0.01);
            EXPECT_FALSE(installParameters->canBeSent());
            eng.Step(0.01);
        }
        EXPECT_TRUE(installParameters->canBeSent());
        // A release by time-out lets events go but must not claim that an attribution came in.
        EXPECT_EQ(installParameters->haveBeenReceived(), c.attribution);
    }
}

TEST_F(AdjustAdapterTest, ADestroyedAdapterPassesNothingOn) {
    auto adapter = Make();
    adapter->Initialize(*installParameters);
    // A copy of the configuration keeps the callback callable after the adapter is destroyed, as a
    // client still holding it would.
    sdk::adjust::AdjustConfig config = *client.started;
    adapter.reset();
    std::thread([&] { config.attributionChanged(Network("late")); }).join();
    // Steps are needed for the check to mean something, since deliveries happen while the engine
    // runs.
    eng.StepSeconds(1.0, 0.1);
    EXPECT_TRUE(heard.empty());
}

// With no client there is no attribution to wait for, so Initialize itself has to release the
// record or events would stay held.
TEST_F(AdjustAdapterTest, TheDisabledAdapterReleasesTheInstallParametersAtOnceAndSendsNothing) {
    AdjustAdapterDisabled adapter;
    engine::CaptureLog log;
    EXPECT_FALSE(installParameters->canBeSent());
    adapter.Initialize(*installParameters);
    EXPECT_TRUE(installParameters->canBeSent());
    EXPECT_EQ(Bodies(log, LogLevel::Info), std::vector<std::string>{"Skipping Adjust Initialization"});
    ValueDictionary data{{"price", 1.0}};
    adapter.TrackEvent("purchase", &data);
    // The enabled adapter would have taken the price out of the dictionary, while this one leaves
    // the caller's data untouched.
    EXPECT_TRUE(data.Contains("price"));
}

}  // namespace
