/*
 * Exercises the client against real outbox files in scratch folders. The cases cover the thread
 * and status of a dependency check, the exact JSON stored for events, and the reading of status
 * names and environment variables. Environment cases pass a map through the lookup function, so
 * the process environment is left alone, and a log capture shows which variable was complained
 * about.
 */
#include "sdk/firebase/Firebase.h"

#include "engine/log/Log.h"
#include "sdk/outbox/tests/OutboxTestSupport.h"

#include <gtest/gtest.h>

#include <atomic>
#include <map>
#include <thread>

namespace {

using sdk::firebase::DependencyStatus;
using sdk::firebase::FirebaseClient;
using sdk::firebase::Parameter;

TEST(FirebaseClient, TheDependencyCheckAnswersTheConfiguredStatusFromAnotherThread) {
    outboxtest::ScratchFolder folder{"firebase"};
    for (DependencyStatus status : {DependencyStatus::Available, DependencyStatus::UnavailableMissing}) {
        // Both rounds use the same file; the client of the first round is destroyed, and its
        // outbox closed, before the second one opens it.
        FirebaseClient client(folder.Path() / "firebase.sqlite", {.status = status, .delaySeconds = 0.02});
        std::atomic<int> calls{0};
        // Starts at a status neither round configures, so a callback that did not run cannot look
        // like a correct answer.
        DependencyStatus heard = DependencyStatus::UnavailableOther;
        std::thread::id on;
        client.CheckAndFixDependenciesAsync([&](DependencyStatus s) {
            heard = s;
            on = std::this_thread::get_id();
            ++calls;
        });
        // Joining the answer thread makes the plain variables heard and on readable here without a
        // lock. It also has to come before the scope ends, because the captured locals are
        // destroyed before the client.
        client.WaitForChecks();
        EXPECT_EQ(calls.load(), 1);
        EXPECT_EQ(heard, status);
        EXPECT_NE(on, std::this_thread::get_id());
    }
}

TEST(FirebaseClient, EventsAreStoredWithTypedParameters) {
    outboxtest::ScratchFolder folder{"firebase"};
    FirebaseClient client(folder.Path() / "firebase.sqlite");
    const std::vector<Parameter> params = {{"level", 3.0}, {"result", std::string("win")}};
    EXPECT_TRUE(client.LogEvent("game_level_won", params));
    EXPECT_TRUE(client.LogEvent("empty", {}));
    // All() waits for the handed-over rows itself, so no Flush is needed between logging and
    // reading.
    const auto rows = client.outbox().All();
    ASSERT_EQ(rows.size(), 2u);
    // The whole text is compared, which pins the key order and the number format: the double 3.0
    // is written as 3.0, not 3.
    EXPECT_EQ(rows[0].payload, R"({"name":"game_level_won","params":{"level":3.0,"result":"win"}})");
    EXPECT_EQ(rows[1].payload, R"({"name":"empty","params":{}})");
}

TEST(FirebaseClient, StatusNamesReadBackAndTheEnvironmentSetsTheAnswer) {
    // Lists every status by hand; a new member has to be added here to be covered by the round
    // trip.
    for (DependencyStatus s : {DependencyStatus::Available, DependencyStatus::UnavailableDisabled, DependencyStatus::UnavailableInvalid,
                               DependencyStatus::UnavailableMissing, DependencyStatus::UnavailablePermission,
                               DependencyStatus::UnavailableUpdaterequired, DependencyStatus::UnavailableUpdating,
                               DependencyStatus::UnavailableOther})
        EXPECT_EQ(sdk::firebase::ParseDependencyStatus(sdk::firebase::DependencyStatusName(s)), s);
    EXPECT_FALSE(sdk::firebase::ParseDependencyStatus("available"));

    struct Case {
        std::map<std::string, std::string> env;
        DependencyStatus status;
        double delay;
        // Text the error log must contain, or null when nothing may be logged as an error.
        const char* error;
    };
    const Case cases[] = {
        {{}, DependencyStatus::Available, 0, nullptr},
        {{{"TRAYFUL_FIREBASE_DEPENDENCIES", "UnavailableMissing"}, {"TRAYFUL_FIREBASE_CHECK_DELAY_MS", "40"}},
         DependencyStatus::UnavailableMissing, 0.04, nullptr},
        {{{"TRAYFUL_FIREBASE_DEPENDENCIES", "broken"}}, DependencyStatus::Available, 0, "TRAYFUL_FIREBASE_DEPENDENCIES='broken'"},
        {{{"TRAYFUL_FIREBASE_CHECK_DELAY_MS", "-1"}}, DependencyStatus::Available, 0, "TRAYFUL_FIREBASE_CHECK_DELAY_MS='-1'"},
    };
    for (const Case& c : cases) {
        // A fresh capture for each case keeps an error of one case from satisfying or failing the
        // next.
        engine::CaptureLog log;
        // The returned pointer refers to the string inside the case's map, which outlives the
        // call. Null stands for an unset variable, as with getenv.
        auto b = FirebaseClient::FromEnvironment([&](const char* name) -> const char* {
            auto it = c.env.find(name);
            return it == c.env.end() ? nullptr : it->second.c_str();
        });
        EXPECT_EQ(b.status, c.status);
        EXPECT_DOUBLE_EQ(b.delaySeconds, c.delay);
        if (c.error) EXPECT_TRUE(log.Contains(engine::LogLevel::Error, c.error));
        else EXPECT_TRUE(log.Messages(engine::LogLevel::Error).empty());
    }
}

}  // namespace
