// The enabled adapters on the real service clients, each with an outbox in a scratch folder: what
// the module hands an adapter ends up as rows a person can read, and the clients' own threads come
// back to the main thread.
#include "packages/analytics-module/Runtime/Core/Adapters/AdjustAdapterEnabled.h"
#include "packages/analytics-module/Runtime/Core/Adapters/AmplitudeAdapterEnabled.h"
#include "packages/analytics-module/Runtime/Core/Adapters/FirebaseAdapterEnabled.h"
#include "sdk/facebook/FacebookClient.h"

#include "AnalyticsTestSupport.h"
#include "ModuleTestAccess.h"
#include "packages/analytics-module/Runtime/Core/AnalyticsModuleSettings.h"
#include "packages/analytics-module/Runtime/Core/EventTrackers/AnalyticsModuleTracker.h"
#include "packages/analytics-module/Runtime/Core/InstallParameters.h"
#include "packages/analytics-module/Runtime/Core/UserData/UserDataLoader.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <thread>

namespace TModules::Analytics {
// The answer of the dependency check sits in a static member, so without a reset one test's answer
// would still be there for the next adapter.
struct FirebaseAdapterTestAccess {
    static void Reset() { FirebaseAdapterEnabled::m_hasDependenciesOk.reset(); }
};
}  // namespace TModules::Analytics

namespace {

namespace fs = std::filesystem;
using namespace TModules::Analytics;

struct AdaptersOnClientsTest : analyticstest::AnalyticsFixture {
    // The process id keeps test processes that run side by side out of each other's databases.
    fs::path folder = fs::temp_directory_path() / ("trayful-adapters-" + std::to_string(getpid()));
    AnalyticsModuleSettings settings;

    void SetUp() override {
        AnalyticsFixture::SetUp();
        // Clears what an aborted run with the same process id may have left, since old rows would
        // upset the row counts.
        fs::remove_all(folder);
        fs::create_directories(folder);
        // The module gets a pointer to this fixture's member, so TearDown has to take it back
        // before the fixture is destroyed.
        AnalyticsModuleTestAccess::SetSettings(&settings);
        FirebaseAdapterTestAccess::Reset();
    }
    // Undoes SetUp in reverse order. The clients are locals of the test bodies, so they are
    // already destroyed when the folder with their files is removed.
    void TearDown() override {
        FirebaseAdapterTestAccess::Reset();
        AnalyticsModuleTestAccess::SetSettings(nullptr);
        fs::remove_all(folder);
        AnalyticsFixture::TearDown();
    }
};

// Follows an attribution from the client's thread to the callback, then checks how tracked events
// are written as rows.
TEST_F(AdaptersOnClientsTest, TheAttributionClientsThreadReachesTheModuleAndEventsReachTheOutbox) {
    sdk::adjust::AdjustClient client(folder / "adjust.sqlite", {.attributionDelaySeconds = 0.02});
    AnalyticsModuleTracker tracker;
    auto installParameters = UserDataLoader::Load<InstallParameters>(*store, InstallParameters::PLAYER_PREFS_KEY);
    std::vector<std::thread::id> heardOn;
    // The callback captures locals by reference, and the adapter holds a pointer to the client;
    // all of them are declared before the adapter and so outlive it.
    AdjustAdapterEnabled adapter(settings, tracker,
                                 [&](const AdjustAttribution& a) {
                                     heardOn.push_back(std::this_thread::get_id());
                                     installParameters->UpdateWithAdjustAttribution(a);
                                 },
                                 &client);
    adapter.Initialize(*installParameters);
    // Waiting only lets the client's thread finish; the callback itself runs in the Step that
    // follows, which is why both calls are needed in this order.
    client.WaitForAttributions();
    eng.Step(0.0);  // the main thread takes what the client's thread completed
    // Asserted, not just expected, because the next line reads element 0.
    ASSERT_EQ(heardOn.size(), 1u);
    EXPECT_EQ(heardOn[0], std::this_thread::get_id());
    EXPECT_TRUE(installParameters->haveBeenReceived());

    // price, currency and transactionId become fields of their own in the payload, with the text
    // "4.99" turned into the number 4.99; level is left over and goes into callback_params as the
    // text "3".
    engine::ValueDictionary purchase{{"price", "4.99"}, {"currency", "USD"}, {"transactionId", "t1"}, {"level", 3}};
    adapter.TrackEvent("purchase", &purchase);
    // Sent twice on purpose: the expected rows hold this event once, while nothing is dropped from
    // the purchase.
    adapter.TrackEvent("D3PROGRESSION_TOP_5", nullptr);
    adapter.TrackEvent("D3PROGRESSION_TOP_5", nullptr);
    std::vector<std::string> rows;
    for (const auto& row : client.outbox().All()) rows.push_back(row.kind + " " + row.name);
    // Rows are joined as kind, space, name, so the nameless session row reads "session " with a
    // trailing space.
    EXPECT_EQ(rows, (std::vector<std::string>{"session ", "attribution Organic", "event purchase", "event D3PROGRESSION_TOP_5"}));
    // Index 2 is the purchase, after the session and attribution rows.
    EXPECT_EQ(client.outbox().All()[2].payload,
              R"({"event_token":"purchase","revenue":4.99,"currency":"USD","transaction_id":"t1","callback_params":{"level":"3"}})");
}

// The event is tracked while the check is still pending, so it has to wait in the adapter until
// Step delivers the answer.
TEST_F(AdaptersOnClientsTest, FirebaseEventsCachedBeforeTheCheckAreStoredWhenItAnswers) {
    sdk::firebase::FirebaseClient client(folder / "firebase.sqlite", {.delaySeconds = 0.02});
    FirebaseAdapterEnabled adapter(&client);
    adapter.Initialize();
    engine::ValueDictionary data{{"level", 3}, {"result", "win"}};
    adapter.TrackEvent("game_level_won", &data);
    client.WaitForChecks();
    eng.Step(0.0);
    EXPECT_EQ(FirebaseAdapterEnabled::hasDependenciesOk(), true);
    ASSERT_EQ(client.outbox().Count(), 1);
    // The integer level 3 is expected as 3.0, while the text value stays text.
    EXPECT_EQ(client.outbox().All()[0].payload, R"({"name":"game_level_won","params":{"level":3.0,"result":"win"}})");
}

// An identify row is expected only when the user properties differ from those last sent: a and b
// share level 1 and need one, and the change to level 2 puts a second one before c.
TEST_F(AdaptersOnClientsTest, AmplitudeKeepsOneIdentifyPerChangeAndUploadsOnRequest) {
    settings.amplitudeApiKey = "k";
    sdk::amplitude::AmplitudeClient client(folder / "amplitude.sqlite");
    AmplitudeAdapterEnabled adapter(settings, "player-1", &client);
    adapter.Initialize();
    engine::ValueDictionary user{{"level", 1}};
    adapter.TrackEvent("a", nullptr, &user);
    adapter.TrackEvent("b", nullptr, &user);
    user.Set("level", 2);
    adapter.TrackEvent("c", nullptr, &user);
    adapter.TrackRevenue("coins", 1, 0.99f);
    std::vector<std::string> rows;
    for (const auto& row : client.outbox().All()) rows.push_back(row.kind + " " + row.name);
    EXPECT_EQ(rows, (std::vector<std::string>{"init ", "identify $identify", "event a", "event b", "identify $identify", "event c",
                                              "revenue revenue_amount"}));
    adapter.UploadEvents();
    client.WaitForUploads();
    // All seven rows listed above count as uploaded, the init and identify rows included.
    EXPECT_EQ(client.outbox().Count("uploaded"), 7);
}

// Hands the same events on twice under one id and expects a single row from each client, then
// shows that a new id or no id does give another row.
TEST_F(AdaptersOnClientsTest, AnEventHandedOnTwiceUnderItsPipelineIdIsStoredOnceByEveryClient) {
    settings.amplitudeApiKey = "k";
    sdk::amplitude::AmplitudeClient amplitudeClient(folder / "amplitude.sqlite");
    AmplitudeAdapterEnabled amplitude(settings, std::nullopt, &amplitudeClient);
    amplitude.Initialize();
    sdk::firebase::FirebaseClient firebaseClient(folder / "firebase.sqlite", {.delaySeconds = 0.02});
    FirebaseAdapterEnabled firebase(&firebaseClient);
    firebase.Initialize();
    sdk::adjust::AdjustClient adjustClient(folder / "adjust.sqlite", {.attributionDelaySeconds = 0.0});
    sdk::facebook::FacebookClient facebookClient(folder / "facebook.sqlite");
    // Facebook is driven through its client directly, without an adapter, so the test initialises
    // it itself.
    facebookClient.Init({});
    AnalyticsModuleTracker tracker;
    auto installParameters = UserDataLoader::Load<InstallParameters>(*store, InstallParameters::PLAYER_PREFS_KEY);
    AdjustAdapterEnabled adjust(settings, tracker, [](const AdjustAttribution&) {}, &adjustClient);
    adjust.Initialize(*installParameters);

    engine::ValueDictionary user{{"level", 1}};
    // The module hands a replayed event on again under the id it had; Firebase still caches it.
    for (int run = 0; run < 2; ++run) {
        // Both passes open a scope with the same id, which is what marks the second pass as a
        // repeat; the scope ends with each pass.
        const sdk::OutboxEventIdScope scope("event-1");
        amplitude.TrackEvent("a", nullptr, &user);
        firebase.TrackEvent("f", nullptr);
        engine::ValueDictionary data{{"level", 3}};
        adjust.TrackEvent("tok", &data);
        facebookClient.LogAppEvent("fb", &data);
    }
    {
        // Same name and properties as before, so only the id sets this event apart from the first.
        const sdk::OutboxEventIdScope scope("event-2");
        amplitude.TrackEvent("a", nullptr, &user);
    }
    amplitude.TrackEvent("a", nullptr, &user);  // no pipeline id: a row of its own
    // Both Firebase calls were made before this wait and the Step after it, so the repeat is
    // exercised on cached events.
    firebaseClient.WaitForChecks();
    eng.Step(0.0);

    // The level stays 1 throughout, so no second identify is due: 1 init, 2 for the identify and
    // event-1, 2 for event-2 and the event without an id, 5 in all.
    EXPECT_EQ(amplitudeClient.outbox().Count("stored"), 1 + 2 + 2) << "init, one identify and event-1, event-2, the last";
    std::vector<std::string> ids;
    for (const auto& row : amplitudeClient.outbox().All())
        if (row.kind != "init") ids.push_back(row.eventId.substr(0, 16));
    EXPECT_EQ(ids[0], "event-1:identify");
    ASSERT_EQ(firebaseClient.outbox().Count(), 1);
    EXPECT_EQ(firebaseClient.outbox().All()[0].eventId, "event-1:event");
    int adjustEvents = 0;
    // The comparison adds 1 or 0; filtering by kind leaves out the session and attribution rows
    // this client also writes.
    for (const auto& row : adjustClient.outbox().All()) adjustEvents += row.kind == "event";
    EXPECT_EQ(adjustEvents, 1);
    int facebookEvents = 0;
    // The name is checked as well, so other event rows the client might store are not counted.
    for (const auto& row : facebookClient.outbox().All()) facebookEvents += row.kind == "event" && row.name == "fb";
    EXPECT_EQ(facebookEvents, 1);
}

}  // namespace
