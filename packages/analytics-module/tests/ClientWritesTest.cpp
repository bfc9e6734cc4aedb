// The module on a file store and the real product-analytics client, whose outbox is written on a
// thread of its own: a queued event's row leaves the pending-event file only once the client has
// the event in its file, an event sent straight out is in the client's file when the tracker's
// call returns, and a pause returns with everything handed over stored. Another connection holds
// the outbox's write lock to keep the client's writer from committing.
#include "AnalyticsTestSupport.h"
#include "ModuleTestAccess.h"
#include "engine/resources/Resources.h"
#include "packages/analytics-module/Runtime/Core/Adapters/AmplitudeAdapterEnabled.h"
#include "packages/analytics-module/Runtime/Core/Adapters/FacebookAdapterDisabled.h"
#include "packages/analytics-module/Runtime/Core/Adapters/FirebaseAdapterDisabled.h"
#include "packages/analytics-module/Runtime/Core/AnalyticsModule.h"
#include "packages/analytics-module/Runtime/Core/AnalyticsModuleSettings.h"
#include "packages/analytics-module/Runtime/Core/EventTrackers/NoUserDataScriptableTracker.h"
#include "packages/analytics-module/Runtime/Core/InstallParameters.h"
#include "packages/analytics-module/Runtime/Core/TrackEventCacheDataQueue.h"
#include "sdk/amplitude/AmplitudeClient.h"
#include "sdk/outbox/tests/OutboxTestSupport.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>
#include <sqlite3.h>

#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <thread>

namespace {

namespace fs = std::filesystem;
using namespace TModules::Analytics;
using outboxtest::WriteLockHolder;
using ::testing::ElementsAre;
using ::testing::IsEmpty;

class DurableTracker : public NoUserDataScriptableTracker {
public:
    void Raise(int n) {
        const engine::ValueDictionary data{{"n", n}};
        TrackEvent("DURABLE", &data);
    }
    void Revenue() { TrackRevenue("gems", 1, 0.99f); }
};

// Sending held back until the test releases it.
class GateAdjust : public IAdjustAdapter {
public:
    InstallParameters* parameters = nullptr;
    void Initialize(InstallParameters& p) override { parameters = &p; }
    void TrackEvent(std::string_view, engine::ValueDictionary*) override {}
};

// The first column of every row, read through a connection of its own.
std::vector<std::string> Column(const fs::path& file, const char* sql) {
    std::vector<std::string> out;
    sqlite3* db = nullptr;
    if (sqlite3_open_v2(file.c_str(), &db, SQLITE_OPEN_READONLY, nullptr) == SQLITE_OK) {
        sqlite3_stmt* st = nullptr;
        if (sqlite3_prepare_v2(db, sql, -1, &st, nullptr) == SQLITE_OK)
            while (sqlite3_step(st) == SQLITE_ROW) {
                const unsigned char* text = sqlite3_column_text(st, 0);
                out.emplace_back(text ? reinterpret_cast<const char*>(text) : "");
            }
        sqlite3_finalize(st);
    }
    sqlite3_close(db);
    return out;
}

struct ClientWritesTest : analyticstest::AnalyticsFixture {
    fs::path dir = fs::temp_directory_path() / ("trayful-client-writes-" + std::to_string(getpid()) + "-" +
                                                ::testing::UnitTest::GetInstance()->current_test_info()->name());
    std::unique_ptr<engine::KeyValueStore> fileStore;
    std::unique_ptr<sdk::amplitude::AmplitudeClient> client;
    std::unique_ptr<engine::Resources> resources;
    GateAdjust* gate = nullptr;
    DurableTracker tracker;
    engine::Task<> startUp;

    void SetUp() override {
        AnalyticsFixture::SetUp();
        fs::remove_all(dir);
        fs::create_directories(dir);
        fileStore = engine::KeyValueStore::OpenFile(dir / "prefs.sqlite");
        AScriptableTracker<>::SetKeyValueStore(fileStore.get());
        client = std::make_unique<sdk::amplitude::AmplitudeClient>(Outbox());
        resources = std::make_unique<engine::Resources>(fs::path(TRAYFUL_SOURCE_DIR) / "game" / "Assets");
        AnalyticsModuleSettings::RegisterAssetTypes(*resources);
        AnalyticsModuleSettings* settings = AnalyticsModuleSettings::Load(*resources);
        ASSERT_NE(settings, nullptr);
        AnalyticsModuleServices services;
        services.store = fileStore.get();
        services.resources = resources.get();
        services.settings = settings;
        services.amplitude = std::make_unique<AmplitudeAdapterEnabled>(*settings, std::nullopt, client.get());
        services.firebase = std::make_unique<FirebaseAdapterDisabled>();
        services.facebook = std::make_unique<FacebookAdapterDisabled>();
        auto adjust = std::make_unique<GateAdjust>();
        gate = adjust.get();
        services.adjust = std::move(adjust);
        services.getAdvertisingIdentifier = []() -> engine::Task<std::optional<std::string>> { co_return std::nullopt; };
        services.isTrackingAllowed = [] { return false; };
        AnalyticsModule::Configure(std::move(services));
        startUp = AnalyticsModule::Initialize();
        ASSERT_TRUE(AnalyticsModule::isInitialized());
    }
    void TearDown() override {
        AnalyticsModuleTestAccess::Reset();
        startUp = {};
        client.reset();
        resources.reset();
        AScriptableTracker<>::SetKeyValueStore(nullptr);
        fileStore.reset();
        fs::remove_all(dir);
        AnalyticsFixture::TearDown();
    }

    fs::path Outbox() const { return dir / "amplitude.sqlite"; }
    TrackEventCacheDataQueue& queue() { return *AnalyticsModule::instance()->pendingEvents(); }
    // The "n" of every DURABLE event in the client's file, oldest first.
    std::vector<int> Sent() {
        std::vector<int> out;
        for (const std::string& payload :
             Column(Outbox(), "SELECT payload FROM outbox WHERE kind = 'event' AND name = 'DURABLE' ORDER BY seq"))
            out.push_back(nlohmann::json::parse(payload).at("event_properties").at("n").get<int>());
        return out;
    }
    // DURABLE events whose rows are in the pending-event file.
    size_t PendingRows() {
        size_t n = 0;
        for (const std::string& record : Column(dir / "prefs.analytics-events.sqlite", "SELECT record FROM analytics_pending_events"))
            n += nlohmann::json::parse(record).at("eventName") == "DURABLE";
        return n;
    }
    // Sending allowed; frames until the queue is empty (each drains one).
    void DrainQueue() {
        gate->parameters->Timeout();
        for (int guard = 0; guard < 50 && queue().Count() > 0; ++guard) eng.Step();
        ASSERT_EQ(queue().Count(), 0);
    }
    // Runs `call` while the outbox's write lock is held, letting the lock go from another thread a
    // moment later: a call that waits for the client's writer returns only after that.
    void WithCommitsHeldBriefly(const std::function<void()>& call) {
        WriteLockHolder lock(Outbox());
        ASSERT_TRUE(lock.Locked());
        std::thread release([&] {
            std::this_thread::sleep_for(std::chrono::milliseconds(300));
            lock.Release();
        });
        call();
        release.join();
    }
};

TEST_F(ClientWritesTest, AQueuedEventsRowGoesOnlyOnceTheClientHasTheEventInItsFile) {
    for (int n = 0; n < 3; ++n) tracker.Raise(n);
    ASSERT_EQ(PendingRows(), 3u);
    engine::CaptureLog log;
    {
        // Held past the client's busy timeout: its writes fail.
        WriteLockHolder lock(Outbox());
        ASSERT_TRUE(lock.Locked());
        DrainQueue();
        eng.Step();  // the queue ran empty: its removals would go now
        EXPECT_THAT(Sent(), IsEmpty());
        EXPECT_EQ(PendingRows(), 3u) << "the client has not stored them: their rows stay";
        EXPECT_GT(queue().WaitingRemovals(), 0u);
    }
    const auto errors = log.Messages(engine::LogLevel::Error);
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_NE(errors[0].find("amplitude.sqlite"), std::string::npos) << errors[0];

    eng.Step();
    EXPECT_EQ(PendingRows(), 3u) << "refused once, the removals wait for a pause, a quit or more of them";
    AnalyticsModule::instance()->OnApplicationPause(true);
    EXPECT_THAT(Sent(), ElementsAre(0, 1, 2)) << "stored by the client's next try";
    EXPECT_EQ(PendingRows(), 0u);
    EXPECT_EQ(queue().WaitingRemovals(), 0u);
}

TEST_F(ClientWritesTest, AnEventSentStraightOutIsInTheClientsFileWhenTheTrackerCallReturns) {
    DrainQueue();
    ASSERT_TRUE(AnalyticsModule::instance()->canSendEvents());
    WithCommitsHeldBriefly([&] { tracker.Raise(7); });
    EXPECT_THAT(Sent(), ElementsAre(7));
    EXPECT_EQ(PendingRows(), 0u) << "sent, not queued";
    WithCommitsHeldBriefly([&] { tracker.Revenue(); });
    EXPECT_EQ(Column(Outbox(), "SELECT name FROM outbox WHERE kind = 'revenue'"), std::vector<std::string>{"revenue_amount"});
}

TEST_F(ClientWritesTest, APauseReturnsWithEverythingHandedOverStoredAndTheQueueFileUpToDate) {
    for (int n = 0; n < 3; ++n) tracker.Raise(n);
    WithCommitsHeldBriefly([&] {
        gate->parameters->Timeout();
        eng.StepFrames(4);  // the two launch events, then the first of these
        // Not a frame's own write: a changed permission gives the client an options row.
        AnalyticsModule::instance()->SetAdvertisingTracking(true, "adid-2");
        AnalyticsModule::instance()->OnApplicationPause(true);
        // The lock went while the pause waited.
        EXPECT_FALSE(Sent().empty());
        EXPECT_EQ(PendingRows() + Sent().size(), 3u) << "each event in one file or the other";
        EXPECT_EQ(queue().WaitingRemovals(), 0u);
        EXPECT_EQ(Column(Outbox(), "SELECT count(*) FROM outbox WHERE kind = 'options'"), std::vector<std::string>{"1"});
    });
    AnalyticsModule::instance()->OnApplicationPause(false);
    for (int guard = 0; guard < 50 && queue().Count() > 0; ++guard) eng.Step();
    eng.Step();
    EXPECT_THAT(Sent(), ElementsAre(0, 1, 2));
    EXPECT_EQ(PendingRows(), 0u);
}

}  // namespace
