/*
 * Runs AdjustClient against an outbox file in a scratch folder and checks both what it stores and
 * what its listener hears. Reports come from the client's own threads, so the tests that read
 * Heard call WaitForAttributions first. Short or zero delays keep the runs quick. The last test
 * checks FromEnvironment alone, through a lookup backed by a map instead of the process
 * environment.
 */
#include "sdk/adjust/Adjust.h"

#include "engine/app/Engine.h"
#include "engine/core/GameObject.h"
#include "engine/core/Scene.h"
#include "engine/log/Log.h"
#include "sdk/outbox/tests/OutboxTestSupport.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <mutex>
#include <thread>

namespace {

using sdk::adjust::AdjustAttribution;
using sdk::adjust::AdjustClient;
using sdk::adjust::AdjustConfig;
using sdk::adjust::AdjustEvent;

// Collects what the listener is given. Add locks because reports may come from several threads;
// the tests read the vectors without the lock once no report is running.
struct Heard {
    std::mutex mutex;
    std::vector<AdjustAttribution> attributions;
    std::vector<std::thread::id> threads;
    void Add(const AdjustAttribution& a) {
        std::lock_guard lock(mutex);
        attributions.push_back(a);
        threads.push_back(std::this_thread::get_id());
    }
};

struct AdjustClientTest : ::testing::Test {
    outboxtest::ScratchFolder folder{"adjust"};
    std::filesystem::path File() const { return folder.Path() / "adjust.sqlite"; }

    // The listener keeps a reference to heard, so heard must live until the client's last report.
    // An empty target means no callback object is needed.
    static AdjustConfig Config(Heard& heard, std::string target = "") {
        AdjustConfig config("app-token", sdk::adjust::AdjustEnvironment::Sandbox, true);
        config.setUrlStrategy("india");
        config.setAttributionChangedDelegate([&heard](const AdjustAttribution& a) { heard.Add(a); }, std::move(target));
        return config;
    }
};

TEST_F(AdjustClientTest, StartKeepsASessionAndEventsKeepRevenueAndCallbackParameters) {
    // With no attribution reported, the outbox holds only what the calls below put there.
    AdjustClient client(File(), {.reportAttribution = false});
    Heard heard;
    EXPECT_FALSE(client.TrackEvent(AdjustEvent("early"))) << "an event before Start is refused";
    client.Start(Config(heard));
    AdjustEvent purchase("purchase");
    purchase.setRevenue(4.99, "USD");
    purchase.setTransactionId("t1");
    purchase.addCallbackParameter("level", "3");
    EXPECT_TRUE(client.TrackEvent(purchase));
    EXPECT_TRUE(client.TrackEvent(purchase)) << "a repeated transaction counts as delivered";
    AdjustEvent plain("game_level_started");
    // No currency and no transaction id: the payload below shows null for the first and leaves out
    // the second.
    plain.setRevenue(1.5, std::nullopt);
    EXPECT_TRUE(client.TrackEvent(plain));

    const auto rows = client.outbox().All();
    ASSERT_EQ(rows.size(), 3u) << "session, the purchase once, the plain event";
    EXPECT_EQ(rows[0].kind, "session");
    EXPECT_EQ(nlohmann::ordered_json::parse(rows[0].payload)["url_strategy"], "india");
    EXPECT_EQ(rows[1].payload,
              R"({"event_token":"purchase","revenue":4.99,"currency":"USD","transaction_id":"t1","callback_params":{"level":"3"}})");
    EXPECT_EQ(rows[1].eventId, "transaction:t1");
    EXPECT_EQ(rows[2].payload, R"({"event_token":"game_level_started","revenue":1.5,"currency":null,"callback_params":{}})");
}

TEST_F(AdjustClientTest, TheAttributionArrivesFromAThreadOfItsOwnOncePerInstallAndOnEveryChange) {
    // Starts from the organic values, so the tracker name and token stay as they were and only two
    // fields differ.
    AdjustAttribution campaign = AdjustClient::Organic();
    campaign.network = "Facebook Ads";
    campaign.campaign = "winter";
    Heard heard;
    {
        // This scope ends the first client before the second opens the same file.
        AdjustClient client(File(), {.attributionDelaySeconds = 0.05});
        client.Start(Config(heard));
        client.WaitForAttributions();
        ASSERT_EQ(heard.attributions.size(), 1u);
        EXPECT_EQ(heard.attributions[0], AdjustClient::Organic());
        EXPECT_NE(heard.threads[0], std::this_thread::get_id());

        client.RequestAttributionChange(campaign);
        client.WaitForAttributions();
        ASSERT_EQ(heard.attributions.size(), 2u);
        EXPECT_EQ(heard.attributions[1], campaign);
    }
    {
        // A later run of the same install: the service already told it this attribution.
        AdjustClient again(File(), {.attributionDelaySeconds = 0, .attribution = campaign});
        // The last recorded row equals the configured attribution, so Start adds a session row and
        // reports nothing. With one session and two attributions from the first run, that makes
        // four rows.
        again.Start(Config(heard));
        again.WaitForAttributions();
        EXPECT_EQ(heard.attributions.size(), 2u);
        EXPECT_EQ(again.outbox().Count(), 4) << "two sessions and two attributions, no third";
    }
}

TEST_F(AdjustClientTest, AnAttributionForAMissingCallbackObjectIsDropped) {
    engine::Engine eng;
    Heard heard;
    AdjustClient client(File(), {.attributionDelaySeconds = 0});
    engine::CaptureLog log;
    client.Start(Config(heard, "Adjust"));
    // No target exists yet, so the report warns and returns before it reaches the listener.
    client.WaitForAttributions();
    EXPECT_TRUE(heard.attributions.empty());
    EXPECT_TRUE(log.Contains(engine::LogLevel::Warning, "callback object \"Adjust\" is gone"));

    engine::GameObject* target = eng.scenes().persistent().CreateGameObject("Adjust");
    target->AddComponent<sdk::adjust::AdjustCallbackTarget>();
    // Organic is already the last recorded attribution, but a requested change is not compared
    // with it, so this one is reported.
    client.RequestAttributionChange(AdjustClient::Organic());
    client.WaitForAttributions();
    EXPECT_EQ(heard.attributions.size(), 1u) << "delivered while the object lives";
}

TEST_F(AdjustClientTest, TheEnvironmentSetsTheAnswer) {
    // error is a part of the expected message, or null when no error may be logged.
    struct Case {
        std::map<std::string, std::string> env;
        bool report;
        double delay;
        std::string network;
        const char* error;
    };
    const Case cases[] = {
        {{}, true, 1.0, "Organic", nullptr},
        {{{"TRAYFUL_ADJUST_ATTRIBUTION_DELAY_MS", "250"}, {"TRAYFUL_ADJUST_NETWORK", "Twitter"}}, true, 0.25, "Twitter", nullptr},
        {{{"TRAYFUL_ADJUST_ATTRIBUTION", "0"}}, false, 1.0, "Organic", nullptr},
        {{{"TRAYFUL_ADJUST_ATTRIBUTION_DELAY_MS", "soon"}}, true, 1.0, "Organic", "TRAYFUL_ADJUST_ATTRIBUTION_DELAY_MS='soon'"},
        {{{"TRAYFUL_ADJUST_ATTRIBUTION", "yes"}}, true, 1.0, "Organic", "TRAYFUL_ADJUST_ATTRIBUTION='yes'"},
    };
    for (const Case& c : cases) {
        // A fresh capture for each case, so an error from one cannot satisfy or spoil the next.
        engine::CaptureLog log;
        auto b = AdjustClient::FromEnvironment([&](const char* name) -> const char* {
            auto it = c.env.find(name);
            // The pointer leads into the case's own map, which outlives the call.
            return it == c.env.end() ? nullptr : it->second.c_str();
        });
        EXPECT_EQ(b.reportAttribution, c.report);
        EXPECT_DOUBLE_EQ(b.attributionDelaySeconds, c.delay);
        EXPECT_EQ(b.attribution.network, c.network);
        if (c.error) EXPECT_TRUE(log.Contains(engine::LogLevel::Error, c.error));
        else EXPECT_TRUE(log.Messages(engine::LogLevel::Error).empty());
    }
}

}  // namespace
