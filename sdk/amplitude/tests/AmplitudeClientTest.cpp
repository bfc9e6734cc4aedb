/*
 * Runs the client on an outbox file in a scratch folder and reads the rows back, so the checks are
 * on the stored kinds and JSON payloads. No upload address is set here, so UploadEvents only
 * changes the state of rows. Because it works on the client's own thread, each test calls
 * WaitForUploads before it counts states or ends.
 */
#include "sdk/amplitude/AmplitudeClient.h"

#include "engine/log/Log.h"
#include "engine/log/Trace.h"
#include "sdk/outbox/tests/OutboxTestSupport.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

namespace {

using sdk::amplitude::AmplitudeClient;

struct AmplitudeClientTest : ::testing::Test {
    // Declared before the client because the client's path is built from it. Members are destroyed
    // in reverse order, so the client is gone before its folder is.
    outboxtest::ScratchFolder folder{"amplitude"};
    std::unique_ptr<AmplitudeClient> client = std::make_unique<AmplitudeClient>(folder.Path() / "amplitude.sqlite");

    std::vector<std::pair<std::string, nlohmann::ordered_json>> Rows() {
        std::vector<std::pair<std::string, nlohmann::ordered_json>> out;
        // ordered_json keeps the keys in stored order, which lets the tests compare dump() with an
        // exact string. A payload that is not JSON throws here and fails the test.
        for (const auto& row : client->outbox().All()) out.emplace_back(row.kind, nlohmann::ordered_json::parse(row.payload));
        return out;
    }
};

TEST_F(AmplitudeClientTest, EachCallIsOneRowWithWhatTheServiceWouldReceive) {
    // Given before Init, the options become part of the init row and get no row of their own,
    // hence 4 rows below and not 5.
    client->SetTrackingOptions({{"disableCity", true}, {"disableIPAddress", false}});
    client->Init("secret-key");
    client->SetUserId("player-7");
    engine::ValueDictionary set{{"level", 3}, {"cohort", "A"}};
    client->Identify(set, {"old"});
    engine::ValueDictionary data{{"result", "win"}, {"time", 12.5}};
    client->LogEvent("game_level_won", &data);
    client->LogRevenue("coins_100", 2, 0.99);

    auto rows = Rows();
    ASSERT_EQ(rows.size(), 4u);
    EXPECT_EQ(rows[0].first, "init");
    EXPECT_EQ(rows[0].second["tracking_options"].dump(), R"({"disableCity":true,"disableIPAddress":false})");
    EXPECT_EQ(rows[0].second.dump().find("secret-key"), std::string::npos) << "the API key is not stored";
    EXPECT_EQ(rows[1].first, "identify");
    EXPECT_EQ(rows[1].second["user_properties"].dump(), R"({"$set":{"level":3,"cohort":"A"},"$unset":{"old":"-"}})");
    EXPECT_EQ(rows[1].second["user_id"], "player-7");
    EXPECT_EQ(rows[2].first, "event");
    EXPECT_EQ(rows[2].second["event_type"], "game_level_won");
    EXPECT_EQ(rows[2].second["event_properties"].dump(), R"({"result":"win","time":12.5})");
    EXPECT_EQ(rows[3].first, "revenue");
    // The revenue is quantity times price: 2 * 0.99 = 1.98. Doubling is exact in binary floating
    // point, so the text shows no rounding tail.
    EXPECT_EQ(rows[3].second["event_properties"].dump(),
              R"({"$productId":"coins_100","$quantity":2,"$price":0.99,"$revenue":1.98})");
    for (const auto& row : client->outbox().All())
        EXPECT_EQ(nlohmann::ordered_json::parse(row.payload)["insert_id"], row.eventId) << "the id the server dedupes by is the row's";
}

TEST_F(AmplitudeClientTest, EveryStoredCallIsInTheRunsTrace) {
    // Capture is static state shared by the whole process: it is emptied before the calls, then
    // switched off and emptied again so later tests start without these lines.
    engine::Trace::SetCapture(true);
    engine::Trace::ClearCaptured();
    client->Init("k");
    client->LogEvent("game_level_won", nullptr);
    client->LogRevenue("coins", 1, 1.0);
    std::vector<std::string> lines;
    for (const auto& line : engine::Trace::Captured())
        if (line["kind"] == "service_call")
            lines.push_back(line["service"].get<std::string>() + " " + line["call"].get<std::string>() + " " +
                            line["name"].get<std::string>());
    engine::Trace::SetCapture(false);
    engine::Trace::ClearCaptured();
    // Init has an empty name, so its line ends in a space. The revenue line carries the fixed name
    // revenue_amount, not the product id.
    EXPECT_EQ(lines, (std::vector<std::string>{"amplitude init ", "amplitude event game_level_won", "amplitude revenue revenue_amount"}));
}

TEST_F(AmplitudeClientTest, CallsBeforeInitAreRefusedAndLateTrackingOptionsApplyFromTheNextRow) {
    engine::CaptureLog log;
    EXPECT_FALSE(client->LogEvent("early", nullptr));
    EXPECT_FALSE(client->LogEvent("early again", nullptr));
    EXPECT_EQ(log.Messages(engine::LogLevel::Warning).size(), 1u) << "one line, not one per call";
    client->Init("k");
    client->SetTrackingOptions({{"disableADID", true}});
    client->SetTrackingOptions({{"disableADID", true}});  // no change: no row
    EXPECT_TRUE(client->LogEvent("later", nullptr));
    auto rows = Rows();
    // Init, one options row and the event make 3: the refused calls and the repeated options left
    // nothing.
    ASSERT_EQ(rows.size(), 3u);
    EXPECT_EQ(rows[0].second["tracking_options"].dump(), "{}") << "the start had none";
    EXPECT_EQ(rows[1].second["tracking_options"].dump(), R"({"disableADID":true})");
    client->UploadEvents();
    client->WaitForUploads();
    EXPECT_EQ(client->outbox().Count("uploaded"), 3) << "the options row is the client's own, marked like the start row";
}

TEST_F(AmplitudeClientTest, WithoutAnAddressAnUploadMarksEveryStoredRowUploaded) {
    client->Init("k");
    // With the init row this makes 251 rows, more than two batches of the default 100 can hold, so
    // the upload has to go on past its first batches.
    for (int i = 0; i < 250; ++i) client->LogEvent("e" + std::to_string(i), nullptr);
    client->UploadEvents();
    client->WaitForUploads();
    EXPECT_EQ(client->outbox().Count("uploaded"), 251);
    EXPECT_EQ(client->outbox().Count("stored"), 0);
    EXPECT_EQ(client->AcceptedBatches(), 0) << "nothing was posted";
}

TEST_F(AmplitudeClientTest, AnUnavailableOutboxRefusesCallsAndTheClientStillWorks) {
    // A plain file stands where the outbox's folder should be, so nothing can be opened or created
    // beneath it.
    outboxtest::WriteBytes(folder.Path() / "plain", "x");
    engine::CaptureLog log;
    AmplitudeClient broken(folder.Path() / "plain" / "amplitude.sqlite");
    EXPECT_EQ(log.Messages(engine::LogLevel::Error).size(), 1u);
    broken.Init("k");
    EXPECT_FALSE(broken.LogEvent("lost", nullptr)) << "the caller learns the event was not kept";
    broken.UploadEvents();
    // Must return even though there is no usable outbox; an upload that was never counted as
    // finished would hang the test here.
    broken.WaitForUploads();
}

}  // namespace
