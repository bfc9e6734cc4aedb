/*
 * Checks the command that prints the service clients' outboxes, by calling RunOutbox directly with
 * temporary files in place of stdout and stderr. The fixture writes three rows into two outbox
 * files, with pauses between them so their time order is known. Each test then runs the command on
 * that folder through RunCommand and splits the captured text into lines. The cases cover JSON
 * output merged by time, a table for one service, and a missing folder or damaged file.
 */
#include "OutboxCommand.h"

#include "sdk/outbox/Outbox.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

#include <unistd.h>

using namespace trayfulapp;
namespace fs = std::filesystem;

namespace {

struct Captured {
    int status;
    std::string out;
    std::string err;
};

// The command leaves the position at the end of what it wrote, so the file is rewound first.
// Closing it also deletes it, as it comes from tmpfile(); the handle must not be used afterwards.
std::string ReadAll(std::FILE* f) {
    std::rewind(f);
    std::string text;
    char buffer[4096];
    size_t n;
    while ((n = std::fread(buffer, 1, sizeof buffer, f)) > 0) text.append(buffer, n);
    std::fclose(f);
    return text;
}

Captured RunCommand(const OutboxOptions& options) {
    std::FILE* out = std::tmpfile();
    std::FILE* err = std::tmpfile();
    const int status = RunOutbox(options, out, err);
    return {status, ReadAll(out), ReadAll(err)};
}

std::vector<std::string> Lines(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
}

// Writes a1 to adjust, m1 to amplitude and a2 to adjust again, in that order. Each block ends the
// life of its outbox handle, so adjust.sqlite is reopened for a2 and no handle of the fixture is
// left when a test runs the command.
struct OutboxCommandTest : ::testing::Test {
    fs::path folder = fs::temp_directory_path() / ("trayful-outbox-cmd-" + std::to_string(getpid()));
    void SetUp() override {
        fs::remove_all(folder);
        fs::create_directories(folder);
        {
            auto adjust = sdk::Outbox::Open(folder / "adjust.sqlite");
            adjust->Append("session", "", R"({"app_token":"t"})", "a1");
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(5));  // distinct millisecond stamps
        {
            auto amplitude = sdk::Outbox::Open(folder / "amplitude.sqlite");
            amplitude->Append("event", "game_level_won", R"({"event_type":"game_level_won"})", "m1");
        }
        // Puts a2 in a later millisecond than m1, so that the amplitude row falls between the two
        // adjust rows.
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
        {
            auto adjust = sdk::Outbox::Open(folder / "adjust.sqlite");
            adjust->Append("event", "purchase", R"({"event_token":"purchase"})", "a2");
        }
    }
    void TearDown() override { fs::remove_all(folder); }
};

}  // namespace

TEST_F(OutboxCommandTest, JsonLinesListEveryServiceNewestLast) {
    Captured c = RunCommand({.dataDir = folder.string(), .json = true});
    EXPECT_EQ(c.status, 0) << c.err;
    const auto lines = Lines(c.out);
    ASSERT_EQ(lines.size(), 3u);
    std::vector<std::string> order;
    for (const auto& line : lines) {
        auto json = nlohmann::ordered_json::parse(line);
        order.push_back(json["service"].get<std::string>() + ":" + json["event_id"].get<std::string>());
        EXPECT_TRUE(json["payload"].is_object()) << "the payload is JSON, not a string of it";
        EXPECT_EQ(json["state"], "stored");
    }
    // Listing file by file would give a1, a2, m1. Having m1 in the middle shows that rows of
    // different services are merged by time.
    EXPECT_EQ(order, (std::vector<std::string>{"adjust:a1", "amplitude:m1", "adjust:a2"}));
}

TEST_F(OutboxCommandTest, TheTableCanBeLimitedToOneService) {
    Captured c = RunCommand({.dataDir = folder.string(), .service = "adjust"});
    EXPECT_EQ(c.status, 0);
    const auto lines = Lines(c.out);
    // The heading and the two adjust rows.
    ASSERT_EQ(lines.size(), 3u) << c.out;
    // rfind with position 0 matches at the start of the line and nowhere else, so this is a
    // "starts with" test.
    EXPECT_EQ(lines[0].rfind("TIME", 0), 0u);
    EXPECT_NE(lines[1].find("session"), std::string::npos);
    EXPECT_NE(lines[2].find("purchase"), std::string::npos);
    EXPECT_EQ(c.out.find("amplitude"), std::string::npos);
}

TEST_F(OutboxCommandTest, BadFoldersAndFilesGetOneLineAndTheRestIsStillShown) {
    Captured missing = RunCommand({.dataDir = (folder / "nope").string()});
    EXPECT_EQ(missing.status, 2);
    EXPECT_EQ(missing.err, "trayful: data folder '" + (folder / "nope").string() + "' does not exist\n");
    EXPECT_FALSE(fs::exists(folder / "nope")) << "the inspector creates nothing";

    { std::ofstream(folder / "firebase.sqlite") << "garbage"; }
    // The damaged file sits beside the two good ones. The status is 2 although output was
    // produced, so a caller has to read the status and the printed rows separately.
    Captured damaged = RunCommand({.dataDir = folder.string(), .json = true});
    EXPECT_EQ(damaged.status, 2);
    EXPECT_EQ(Lines(damaged.err).size(), 1u) << damaged.err;
    EXPECT_NE(damaged.err.find("firebase.sqlite"), std::string::npos);
    EXPECT_EQ(Lines(damaged.out).size(), 3u) << "the readable outboxes are still printed";
}
