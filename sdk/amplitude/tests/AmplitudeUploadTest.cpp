// Uploads against a server on 127.0.0.1 that the test starts; no other address is contacted.
#include "sdk/amplitude/AmplitudeClient.h"

#include "engine/log/Log.h"
#include "sdk/amplitude/tests/LoopbackServer.h"
#include "sdk/outbox/tests/OutboxTestSupport.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <set>

namespace {

using sdk::amplitude::AmplitudeClient;
using sdk::amplitude::UploadConfig;
using uploadtest::Answer;
using uploadtest::LoopbackServer;

// One server behaviour, the client limits it is met with and the outcome. The script's last entry
// repeats, so a lone 500 refuses for good, while a final 200 accepts every later request.
struct UploadCase {
    const char* name;
    std::vector<Answer> script;
    int maxAttempts;
    long timeoutMilliseconds;
    bool uploaded;      // every row ends uploaded
    // The 4 rows make two batches, so two requests are the least a full upload needs. Two 500s
    // before that give 2 + 2 = 4, one timeout gives 1 + 2 = 3, and a server that always refuses
    // sees the first batch 3 times.
    int minRequests;    // requests the server saw at least (more only if a loaded machine times out twice)
};

// Retries wait 10 ms, then 20, ... so the cases stay short; the timeout for the slow case is
// far below its delay, and the later answers come at once.
const UploadCase kCases[] = {
    {"accepting", {{200, 0}}, 3, 10000, true, 2},
    {"refusing with 500, then accepting", {{500, 0}, {500, 0}, {200, 0}}, 5, 10000, true, 4},
    {"slow beyond the timeout, then accepting", {{200, 8000}, {200, 0}}, 5, 1000, true, 3},
    {"refusing every time", {{500, 0}}, 3, 10000, false, 3},
};

TEST(AmplitudeUpload, BatchesArePostedAndRowsKeptUntilTheServerAccepts) {
    for (const UploadCase& c : kCases) {
        SCOPED_TRACE(c.name);
        outboxtest::ScratchFolder folder{"amplitude-upload"};
        // The client is declared after the folder, server and log, so it is destroyed first and
        // its upload thread has stopped before they go away.
        LoopbackServer server(c.script);
        engine::CaptureLog log;
        // With these settings the waits are 10, 20 and 40 ms, then 50 ms, where the cap cuts the
        // doubling short. Five attempts have four waits between them, 120 ms at most per batch.
        AmplitudeClient client(folder.Path() / "amplitude.sqlite",
                               UploadConfig{.url = server.Url(),
                                            .batchSize = 2,
                                            .maxAttempts = c.maxAttempts,
                                            .firstRetrySeconds = 0.01,
                                            .maxRetrySeconds = 0.05,
                                            .timeoutMilliseconds = c.timeoutMilliseconds});
        client.Init("key-123");
        engine::ValueDictionary data{{"level", 3}};
        client.LogEvent("game_level_started", &data);
        client.LogEvent("game_level_won", nullptr);
        client.LogRevenue("coins_100", 1, 0.99);
        const int64_t rows = client.outbox().Count();  // init + 2 events + revenue
        ASSERT_EQ(rows, 4);
        client.UploadEvents();
        client.WaitForUploads();

        // The server records a body before it delays its answer, so a request the client gave up
        // on is counted too. That is why this is a lower bound.
        EXPECT_GE(server.Requests(), c.minRequests);
        if (c.uploaded) {
            EXPECT_EQ(client.outbox().Count("uploaded"), rows);
            // Counts accepted batches, not requests: one refused twice and then taken adds 1.
            EXPECT_EQ(client.AcceptedBatches(), 2) << "4 rows in batches of 2";
            // Whatever the server got twice (a retry after a timeout) carries the same ids.
            std::set<std::string> ids;
            for (const std::string& body : server.Bodies()) {
                // The false argument makes a parse error return a discarded value instead of
                // throwing, so the next line can print the offending body.
                auto json = nlohmann::json::parse(body, nullptr, false);
                ASSERT_FALSE(json.is_discarded()) << body;
                EXPECT_EQ(json["api_key"], "key-123");
                for (const auto& event : json["events"]) ids.insert(event["insert_id"].get<std::string>());
            }
            std::set<std::string> stored;
            // The init row takes a place in a batch of 2 but is not posted, so the two batches
            // carry three events between them.
            for (const auto& row : client.outbox().All())
                if (row.kind != "init") stored.insert(row.eventId);
            EXPECT_EQ(ids, stored) << "every event, identify and revenue row went; the start row stays local";
        } else {
            // An exact count works here because each 500 comes at once, far inside the 10 s
            // timeout. It also shows that the second batch is not tried after the first has
            // failed: 3 requests, not 6.
            EXPECT_EQ(server.Requests(), c.maxAttempts) << "one batch, tried maxAttempts times, then left";
            EXPECT_EQ(client.outbox().Count("stored"), rows) << "nothing is marked uploaded that was not accepted";
            EXPECT_TRUE(log.Contains(engine::LogLevel::Warning, "the rows stay stored")) << "the failure is reported";
        }
    }
}

TEST(AmplitudeUpload, AnAddressThatIsNotHttpIsRefusedAndNothingLeaves) {
    outboxtest::ScratchFolder folder{"amplitude-upload-bad"};
    engine::CaptureLog log;
    // The log capture must already exist, since the address is refused during construction.
    AmplitudeClient client(folder.Path() / "amplitude.sqlite", UploadConfig{.url = "file:///etc/passwd"});
    EXPECT_TRUE(log.Contains(engine::LogLevel::Error, "file:///etc/passwd"));
    client.Init("k");
    client.LogEvent("e", nullptr);
    client.UploadEvents();
    client.WaitForUploads();
    // The init row and the event both stay stored. A refused address must not act like an empty
    // one, which would mark them uploaded.
    EXPECT_EQ(client.outbox().Count("stored"), 2);
}

TEST(AmplitudeUpload, TheAddressComesFromTheEnvironmentAndIsUnsetByDefault) {
    EXPECT_EQ(AmplitudeClient::UploadConfigFromEnvironment([](const char*) -> const char* { return nullptr; }).url, "");
    // Answers to this one name only, so reading any other variable would leave the address empty.
    // The string_view compares the characters, not the pointers.
    EXPECT_EQ(AmplitudeClient::UploadConfigFromEnvironment([](const char* name) -> const char* {
                  return std::string_view(name) == "TRAYFUL_AMPLITUDE_UPLOAD_URL" ? "http://127.0.0.1:9/x" : nullptr;
              }).url,
              "http://127.0.0.1:9/x");
}

}  // namespace
