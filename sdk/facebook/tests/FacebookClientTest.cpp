/*
 * Drives a client on a scratch outbox and checks the rows it leaves, so the order and number of
 * rows show which calls were recorded and which were refused or ignored.
 */
#include "sdk/facebook/FacebookClient.h"

#include "engine/log/Log.h"
#include "sdk/outbox/tests/OutboxTestSupport.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

namespace {

using sdk::facebook::FacebookClient;

TEST(FacebookClient, InitRecordsItsOptionsAndTheActivationWithTheAdvertiserIdFlag) {
    struct Case {
        bool autoLog;
        bool collect;
        size_t rows;
    };
    // Init leaves one row and automatic logging adds the activation, hence 2 and 1. The second
    // case spells out the client's defaults and the first reverses both flags, so a setter that
    // did nothing would be noticed.
    for (const Case c : {Case{true, false, 2}, Case{false, true, 1}}) {
        outboxtest::ScratchFolder folder{"facebook"};
        FacebookClient client(folder.Path() / "facebook.sqlite");
        // Both setters come before Init, which copies the flags into the rows it writes.
        client.SetAutoLogAppEventsEnabled(c.autoLog);
        client.SetAdvertiserIDCollectionEnabled(c.collect);
        bool completed = false;
        sdk::facebook::InitOptions options{.appId = "1234", .clientToken = "secret-token"};
        // Capturing the local by reference works because Init runs the callback before it returns.
        options.onInitComplete = [&] { completed = true; };
        client.Init(options);
        EXPECT_TRUE(completed);
        const auto rows = client.outbox().All();
        ASSERT_EQ(rows.size(), c.rows);
        const auto init = nlohmann::ordered_json::parse(rows[0].payload);
        EXPECT_EQ(init["app_id"], "1234");
        EXPECT_EQ(init["advertiser_id_collection"], c.collect);
        // Not set above, so this is the default from InitOptions.
        EXPECT_EQ(init["locale"], "en_US");
        EXPECT_EQ(rows[0].payload.find("secret-token"), std::string::npos) << "the client token is not stored";
        if (c.autoLog) {
            EXPECT_EQ(rows[1].name, "fb_mobile_activate_app");
            EXPECT_EQ(nlohmann::ordered_json::parse(rows[1].payload)["advertiser_id_collection"], c.collect);
        }
    }
}

TEST(FacebookClient, AppEventsNeedInitAndASecondInitIsIgnored) {
    outboxtest::ScratchFolder folder{"facebook"};
    FacebookClient client(folder.Path() / "facebook.sqlite");
    engine::CaptureLog log;
    EXPECT_FALSE(client.LogAppEvent("early", nullptr));
    client.Init({.appId = "1"});
    client.Init({.appId = "2"});
    EXPECT_TRUE(log.Contains(engine::LogLevel::Warning, "second Init"));
    engine::ValueDictionary params{{"level", 2}};
    EXPECT_TRUE(client.LogAppEvent("level_up", &params));
    const auto rows = client.outbox().All();
    // Four calls leave two rows: the first Init and level_up. The early event and the second Init
    // add none.
    ASSERT_EQ(rows.size(), 2u);
    // Compares the raw text, so the key order counts as well. The flag is true because no setter
    // was called.
    EXPECT_EQ(rows[1].payload, R"({"event_name":"level_up","params":{"level":2},"advertiser_id_collection":true})");
}

}  // namespace
