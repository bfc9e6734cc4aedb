// The inspector's record of the pipeline: each event's state as it goes (held, queued, sent), a
// bounded list per endpoint, and the count of calls a client had stored already.
#include "ModuleHarness.h"
#include "packages/analytics-module/Runtime/Core/TrackEventCacheDataQueue.h"
#include "packages/analytics-module/Runtime/Core/AnalyticsInspector.h"
#include "sdk/outbox/Outbox.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

using TModules::Analytics::AnalyticsInspector;
using TModules::Analytics::ETrackingEndpoint;
using State = AnalyticsInspector::EventState;

// Gives each event as "name:state", for example "early_event:queued", in the order in which the
// inspector holds them.
std::vector<std::string> Shown(ETrackingEndpoint endPoint) {
    std::vector<std::string> out;
    for (const auto& e : AnalyticsInspector::LastEvents(endPoint)) out.push_back(e.name + ":" + std::string(AnalyticsInspector::ToString(e.state)));
    return out;
}

struct InspectorTest : analyticstest::ModuleFixture {};

TEST_F(InspectorTest, EachEventShowsTheStateItReached) {
    Start();  // the session is open, sending is held back
    // Raised while sending is held back, so the event has to be shown as queued rather than sent.
    tracker("late").Raise("early_event", nullptr, ETrackingEndpoint::ADJUST);
    EXPECT_EQ(Shown(ETrackingEndpoint::ADJUST), (std::vector<std::string>{"early_event:queued"}));
    const std::vector<std::string> waiting = Shown(ETrackingEndpoint::AMPLITUDE);
    // An empty list would let the loop below pass without checking anything.
    ASSERT_FALSE(waiting.empty());
    for (const std::string& e : waiting) EXPECT_TRUE(e.ends_with(":queued")) << e;

    Release();
    // Steps until the queue has drained, but at most 20 times, so that a stuck queue fails the
    // checks below and does not hang the test.
    for (int i = 0; i < 20 && module().pendingEvents()->Count() > 0; ++i) eng.Step();
    EXPECT_EQ(Shown(ETrackingEndpoint::ADJUST), (std::vector<std::string>{"early_event:sent"}));
    for (const std::string& e : Shown(ETrackingEndpoint::AMPLITUDE)) EXPECT_TRUE(e.ends_with(":sent")) << e;
    EXPECT_TRUE(Shown(ETrackingEndpoint::FIREBASE).empty());
}

// Ten events go in and the first one left is e4, so e4 to e9 remain and the oldest are dropped
// first.
TEST(Inspector, KeepsTheNewestEventsOfEachEndpointAndARefusalStays) {
    AnalyticsInspector::Clear();
    for (int i = 0; i < 10; ++i)
        AnalyticsInspector::Note("id-" + std::to_string(i), "e" + std::to_string(i), ETrackingEndpoint::FIREBASE, State::Held);
    ASSERT_EQ(AnalyticsInspector::LastEvents(ETrackingEndpoint::FIREBASE).size(), AnalyticsInspector::kEventsPerEndpoint);
    EXPECT_EQ(AnalyticsInspector::LastEvents(ETrackingEndpoint::FIREBASE).front().name, "e4");

    // Noting a known id again moves that event to its new state, and it remains the last in the
    // list.
    AnalyticsInspector::Note("id-9", "e9", ETrackingEndpoint::FIREBASE, State::Sent);
    {
        // NoteRefused takes no id and finds its event through this scope, so the scope must be
        // open around the call. The second call meets an event already refused and must not raise
        // the count.
        const sdk::OutboxEventIdScope scope("id-9");
        AnalyticsInspector::NoteRefused();
        AnalyticsInspector::NoteRefused();  // one event, counted once
    }
    // A later Sent for the same id must not hide the refusal.
    AnalyticsInspector::Note("id-9", "e9", ETrackingEndpoint::FIREBASE, State::Sent);
    EXPECT_EQ(AnalyticsInspector::LastEvents(ETrackingEndpoint::FIREBASE).back().state, State::Refused);
    EXPECT_EQ(AnalyticsInspector::refused(), 1);
    EXPECT_TRUE(AnalyticsInspector::LastEvents(ETrackingEndpoint::ADJUST).empty());
    AnalyticsInspector::Clear();
    EXPECT_TRUE(AnalyticsInspector::LastEvents(ETrackingEndpoint::FIREBASE).empty());
    EXPECT_EQ(AnalyticsInspector::refused(), 0);
}

// Append accepts the repeated id like any other, and the duplicate is only dropped when the
// waiting entries are committed. The count is therefore read after the inner block has closed the
// outbox.
TEST(Inspector, CountsCallsAClientHadStoredAlready) {
    // The process id in the name keeps test runs that overlap from sharing a database.
    const auto file = std::filesystem::temp_directory_path() / ("trayful-inspector-" + std::to_string(getpid()) + ".sqlite");
    std::filesystem::remove(file);
    AnalyticsInspector::Clear();
    {
        auto outbox = sdk::Outbox::Open(file);
        EXPECT_EQ(outbox->Append("event", "a", "{}", "same-id"), sdk::AppendResult::Accepted);
        EXPECT_EQ(outbox->Append("event", "a", "{}", "same-id"), sdk::AppendResult::Accepted);
        EXPECT_EQ(outbox->Append("event", "b", "{}", "other-id"), sdk::AppendResult::Accepted);
    }  // closing commits what waits, the repeated id dropped
    EXPECT_EQ(AnalyticsInspector::deduplicated(), 1);
    AnalyticsInspector::Clear();
    EXPECT_EQ(AnalyticsInspector::deduplicated(), 0);
    std::filesystem::remove(file);
    // SQLite can keep these two files beside a database in write-ahead mode, so they are removed
    // along with it.
    std::filesystem::remove(file.string() + "-wal");
    std::filesystem::remove(file.string() + "-shm");
}

}  // namespace
