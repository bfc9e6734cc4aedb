// Headless runs of the executable on fresh data folders, as a player's first launches: what the
// service clients' outboxes hold afterwards, and the summary's analytics object.
#include "ChildProcess.h"

#include "sdk/outbox/Outbox.h"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

namespace fs = std::filesystem;

// Gives each test its own folder, named after the process id and the test, so test programs
// running side by side do not share data. Run() starts the executable on root/data, and Rows() and
// EventNames() read what it left there. Two Run() calls in one test therefore act as two launches
// of one installation.
struct AnalyticsRunsTest : ::testing::Test {
    fs::path root;
    void SetUp() override {
        root = fs::temp_directory_path() / ("trayful-analytics-runs-" + std::to_string(::getpid()) + "-" +
                                            ::testing::UnitTest::GetInstance()->current_test_info()->name());
        // Process ids are reused, so a folder left by an interrupted run could carry this name;
        // its old outboxes would make a first launch look like a later one.
        fs::remove_all(root);
        fs::create_directories(root);
    }
    void TearDown() override { fs::remove_all(root); }

    /// Runs `trayful run --headless` with the arguments on root/data; the summary it printed.
    nlohmann::json Run(std::vector<std::string> args) {
        const std::string out = (root / "summary.json").string();
        // These go in front because the subcommand has to come first; the test's own options
        // follow the data folder.
        args.insert(args.begin(), {"run", "--headless", "--data-dir", (root / "data").string()});
        pid_t pid = trayfultest::SpawnTrayful(args, out);
        // Waiting for the exit before reading means the summary is complete and the child no
        // longer writes to its outboxes. A child ended by a signal gives 128 plus the signal
        // number, so a crash fails here too.
        EXPECT_EQ(trayfultest::WaitFor(pid), 0);
        std::ifstream in(out);
        std::stringstream text;
        text << in.rdbuf();
        // With exceptions turned off, text that is not JSON gives a discarded value instead of a
        // throw. That is why the tests assert is_object() before they look at fields.
        return nlohmann::json::parse(text.str(), nullptr, false);
    }
    // A missing file counts as no rows, since a service that recorded nothing may not have one. A
    // file that exists but cannot be read fails the test and then also yields no rows.
    std::vector<sdk::OutboxRow> Rows(const std::string& service) {
        const fs::path file = root / "data" / (service + ".sqlite");
        if (!fs::exists(file)) return {};
        std::string error;
        auto rows = sdk::Outbox::ReadFile(file, &error);
        EXPECT_TRUE(rows.has_value()) << error;
        return rows.value_or(std::vector<sdk::OutboxRow>{});
    }
    // Repeated names are kept, so Count() can tell an event sent once from one sent twice.
    std::vector<std::string> EventNames(const std::string& service) {
        std::vector<std::string> out;
        for (auto& row : Rows(service))
            if (row.kind == "event") out.push_back(row.name);
        return out;
    }
    static int Count(const std::vector<std::string>& names, const std::string& name) {
        return static_cast<int>(std::count(names.begin(), names.end(), name));
    }
};

TEST_F(AnalyticsRunsTest, AWonLevelReachesTheOutboxesAndTheNextRunContinuesTheSessions) {
    nlohmann::json first = Run({"--level", "0", "--seed", "1", "--autoplay"});
    ASSERT_TRUE(first.is_object());
    ASSERT_EQ(first["result"], "won");
    ASSERT_TRUE(first.contains("analytics"));
    EXPECT_EQ(first["analytics"]["session"], 1);
    EXPECT_EQ(first["analytics"]["started"], true);
    EXPECT_EQ(first["analytics"]["pending"], 0);
    for (const char* key : {"refused", "renamed", "deduplicated"}) EXPECT_EQ(first["analytics"][key], 0) << key;

    auto amplitude = EventNames("amplitude");
    for (const char* name : {"LAUNCH_FIRST_TIME", "LAUNCH_SESSION_STARTED", "LAUNCH_SESSION_COMPLETED", "POPUP_SCREEN_SHOWN",
                             "POPUP_SCREEN_CLICKED", "game_tracker_initialized"})
        EXPECT_EQ(Count(amplitude, name), 1) << name;
    std::vector<nlohmann::json> levels;
    // The level's own events; the attribution's "INSTALL_PARAMETERS_RECEIVED" may come at any moment of the run.
    for (auto& row : Rows("adjust"))
        if (row.kind == "event" && row.name.rfind("game_level_", 0) == 0)
            levels.push_back({{"name", row.name}, {"params", nlohmann::json::parse(row.payload)["callback_params"]}});
    // An assertion rather than an expectation, because the lines below index both entries.
    ASSERT_EQ(levels.size(), 2u);
    EXPECT_EQ(levels[0]["name"], "game_level_started");
    // The run was started with --level 0, but the event counts levels from 1 and carries the
    // number as a string.
    EXPECT_EQ(levels[0]["params"]["level"], "1");
    EXPECT_EQ(levels[1]["name"], "game_level_completed");
    EXPECT_EQ(levels[1]["params"]["level"], "1");
    EXPECT_EQ(levels[1]["params"]["result"], "win");
    EXPECT_FALSE(Rows("facebook").empty());

    // The same root/data folder as the first run, so this is a returning player and the outbox
    // files already hold the first run's rows.
    nlohmann::json second = Run({"--level", "0", "--seed", "1", "--autoplay"});
    ASSERT_EQ(second["result"], "won");
    EXPECT_EQ(second["analytics"]["session"], 2);
    // These counts cover both runs together: a total of 1 for LAUNCH_FIRST_TIME means the second
    // run added none, while LAUNCH_SESSION_STARTED grows from 1 to 2.
    amplitude = EventNames("amplitude");
    EXPECT_EQ(Count(amplitude, "LAUNCH_FIRST_TIME"), 1) << "a returning player";
    EXPECT_EQ(Count(amplitude, "LAUNCH_SESSION_STARTED"), 2);
    EXPECT_EQ(Count(amplitude, "POPUP_SCREEN_SHOWN"), 1) << "the question is not asked again";
    // The game's record survived the restart: the last identify of the run says two games.
    int gamesPlayed = -1;
    // Each identify that carries gamesPlayed overwrites the value before it, so the last one
    // decides. If none carries it, -1 remains and the check fails.
    for (auto& row : Rows("amplitude"))
        if (row.kind == "identify") {
            auto set = nlohmann::json::parse(row.payload)["user_properties"]["$set"];
            if (set.contains("gamesPlayed")) gamesPlayed = set["gamesPlayed"];
        }
    EXPECT_EQ(gamesPlayed, 2);
}

TEST_F(AnalyticsRunsTest, DeclinedTermsLeaveEveryOutboxEmpty) {
    // The temporary stream closes at the end of this statement, so the script is complete on disk
    // before the child opens it.
    std::ofstream(root / "decline.txt") << "answer LegalTerms DECLINE\nwait 12\nquit\n";
    nlohmann::json summary = Run({"--level", "0", "--script", (root / "decline.txt").string()});
    ASSERT_TRUE(summary.is_object());
    EXPECT_EQ(summary["analytics"]["started"], false);
    // Rows() gives an empty list for an outbox that was never created as well as for one without
    // rows; either is fine here.
    for (const char* service : {"adjust", "amplitude", "facebook", "firebase"}) EXPECT_TRUE(Rows(service).empty()) << service;
}

TEST_F(AnalyticsRunsTest, ARunWithoutAScriptEndsByItself) {
    // With neither a script nor autoplay nothing answers the consent question, so the run has to
    // stop at its 20 seconds. Run() also expects exit code 0, so reaching the limit counts as a
    // normal end.
    nlohmann::json summary = Run({"--level", "0", "--max-seconds", "20"});
    ASSERT_TRUE(summary.is_object());
    EXPECT_EQ(summary["ended"], "time limit");
    EXPECT_EQ(summary["analytics"]["started"], false) << "nobody accepted the terms";
}

}  // namespace
