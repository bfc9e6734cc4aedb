// Runs and level checks on damaged content and shared folders: a bad level costs that level, a
// broken one is never reported as won, and two runs on one folder do not overwrite each other.
#include "ChildProcess.h"
#include "LevelsCheck.h"
#include "Session.h"

#include "Game.h"
#include "engine/storage/DataFolderLock.h"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

using namespace trayfulapp;

namespace {

namespace fs = std::filesystem;

/// A copy of the shipped assets with three levels spoiled: level 0's first entry has no kind,
/// level 5's file is empty and level 7 asks for more items than a level may spawn.
struct SpoiledAssets {
    // Named after the process id alone, so two of these must not exist at once in one process. The
    // tests create one each, and the destructor frees the name for the next.
    fs::path root = fs::temp_directory_path() / ("trayful-spoiled-" + std::to_string(::getpid()));

    SpoiledAssets() {
        fs::remove_all(root);
        // The spoiling is done on a copy, so the shipped assets that other tests read stay as they
        // are. The target was removed just before, and copying creates it again.
        fs::copy(trayful::GameSetup{}.assetsRoot, root, fs::copy_options::recursive);
        // The file stays valid JSON and still loads, so the fault shows when the level is built.
        // Levels 5 and 7 are turned down earlier, while loading.
        Edit("Level 00", [](nlohmann::ordered_json& fields) { fields["items"][0]["objectData"] = nullptr; });
        // Opening with trunc and writing nothing leaves a file of zero bytes.
        std::ofstream(Level("Level 05"), std::ios::trunc).flush();
        // The largest 32-bit signed integer: it still fits an int, so the level is refused for
        // passing the limit of 500 and not for an unreadable number.
        Edit("Level 07", [](nlohmann::ordered_json& fields) { fields["items"][0]["numberOfObjects"] = 2147483647; });
    }
    ~SpoiledAssets() { fs::remove_all(root); }

    fs::path Level(const std::string& name) const { return root / "Data/Levels" / (name + ".json"); }
    template <class F>
    void Edit(const std::string& name, F change) {
        // The ordered type keeps the keys in the order of the file, so nothing but the changed
        // field differs in content.
        nlohmann::ordered_json doc;
        // The reading stream is a temporary that closes at the end of this statement, before the
        // same file is truncated for writing below.
        std::ifstream(Level(name)) >> doc;
        change(doc["fields"]);
        std::ofstream(Level(name), std::ios::trunc) << doc.dump(2);
    }
};

// Returns an existing, empty folder. The tag keeps the tests of one process apart, and the caller
// removes the folder when done.
fs::path FreshFolder(const std::string& tag) {
    fs::path dir = fs::temp_directory_path() / ("trayful-" + tag + "-" + std::to_string(::getpid()));
    fs::remove_all(dir);
    fs::create_directories(dir);
    return dir;
}

// A quiet headless run that plays the level by itself, on the given data and assets folders. Tests
// call RunSession with it directly and so stay in their own process.
SessionOptions Autoplay(int level, const fs::path& data, const fs::path& assets) {
    SessionOptions o;
    o.headless = true;
    o.autoplay = true;
    o.level = level;
    o.dataDir = data.string();
    o.assetsRoot = assets.string();
    o.quiet = true;
    return o;
}

std::vector<nlohmann::json> JsonLines(const std::string& text) {
    std::vector<nlohmann::json> out;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);)
        if (!line.empty()) out.push_back(nlohmann::json::parse(line));
    return out;
}

}  // namespace

TEST(SessionSafetyTest, ALevelThatCannotBeBuiltWholeIsLostAndSaysWhy) {
    SpoiledAssets assets;
    const fs::path data = FreshFolder("unbuilt");
    SessionResult r;
    // The session itself worked, so it returns 0; the broken level shows in the result and in
    // buildErrors. A caller that looks at the return value alone would miss it.
    ASSERT_EQ(RunSession(Autoplay(0, data, assets.root), &r), 0);
    EXPECT_EQ(r.result, "lost") << "no objective was made, which is not a win";
    EXPECT_EQ(r.buildErrors, std::vector<std::string>{"GetObjectsToSpawn: a DEFINED entry has no objectData"});
    fs::remove_all(data);
}

TEST(SessionSafetyTest, ARefusedOrDamagedLevelFailsTheRunWithItsReason) {
    SpoiledAssets assets;
    const fs::path data = FreshFolder("refused");
    struct Case {
        int level;
        const char* reason;
    };
    // Both reasons name the option, the catalogue entry and the asset, followed by the cause: an
    // empty file for level 5, and 2147483647 items against a limit of 500 for level 7.
    const Case cases[] = {
        {5, "--level 5 cannot be played: catalogue 'Resources/LevelList': Items[5] 'Data/Levels/Level 05' cannot be loaded "
            "(asset 'Data/Levels/Level 05': malformed JSON at line 1, column 1: syntax error while parsing value - "
            "unexpected end of input; expected '[', '{', or a literal)"},
        {7, "--level 7 cannot be played: catalogue 'Resources/LevelList': Items[7] 'Data/Levels/Level 07' cannot be loaded "
            "(asset 'Data/Levels/Level 07': items[0].numberOfObjects 2147483647 can spawn 2147483647 items, more than "
            "the 500 a level may spawn)"},
    };
    for (const Case& c : cases) {
        testing::internal::CaptureStderr();
        EXPECT_EQ(RunSession(Autoplay(c.level, data, assets.root)), 2) << c.level;
        const std::string err = testing::internal::GetCapturedStderr();
        // LastSessionFailure() holds the bare reason, while the line on stderr has "trayful: " in
        // front of it.
        EXPECT_EQ(LastSessionFailure(), c.reason);
        EXPECT_NE(err.find(std::string("trayful: ") + c.reason), std::string::npos) << err;
    }
    SessionResult r;
    // Level 6 lies between the two refused ones and uses the same catalogue and data folder, so a
    // bad entry must neither stop the catalogue from loading nor leave the folder locked.
    ASSERT_EQ(RunSession(Autoplay(6, data, assets.root), &r), 0) << "the level after a damaged one plays";
    EXPECT_EQ(r.level, 6);
    EXPECT_EQ(r.result, "won");
    EXPECT_TRUE(r.buildErrors.empty());
    fs::remove_all(data);
}

TEST(SessionSafetyTest, LevelsCheckReportsEveryFailedSessionAndChecksTheRest) {
    SpoiledAssets assets;
    LevelsCheckOptions o;
    // One seed means one session per level, so a spoiled level has exactly one entry in its
    // "failed" list, with seed 1.
    o.seeds = 1;
    o.assetsRoot = assets.root.string();
    testing::internal::CaptureStdout();
    testing::internal::CaptureStderr();
    const int code = RunLevelsCheck(o);
    const std::string out = testing::internal::GetCapturedStdout();
    const std::string err = testing::internal::GetCapturedStderr();
    // Failed sessions give 1, unlike the 2 that a refused single run returns.
    EXPECT_EQ(code, 1);
    const std::vector<nlohmann::json> lines = JsonLines(out);
    // One line for each of the 36 levels and one with the totals.
    ASSERT_EQ(lines.size(), 37u) << out;
    for (int level = 0; level < 36; ++level) {
        const nlohmann::json& line = lines[static_cast<size_t>(level)];
        EXPECT_EQ(line["level"], level);
        const bool spoiled = level == 0 || level == 5 || level == 7;
        // Compared in both directions: a spoiled level must have the key and a good one must not.
        ASSERT_EQ(line.contains("failed"), spoiled) << line.dump();
        if (!spoiled) continue;
        ASSERT_EQ(line["failed"].size(), 1u) << line.dump();
        EXPECT_EQ(line["failed"][0]["seed"], 1);
        const std::string why = line["failed"][0]["error"];
        // Level 0 counts as a failed session here, though a single run of it returns 0 with the
        // result "lost". Levels 5 and 7 never started.
        EXPECT_NE(why.find(level == 0 ? "the level was not built whole: GetObjectsToSpawn: a DEFINED entry has no objectData"
                                      : "cannot be played"),
                  std::string::npos)
            << why;
    }
    // The three spoiled levels appear under "failed" and not under "neverWon", so a broken level
    // is not mistaken for one that is too hard. Parsing both sides makes the order of the keys
    // irrelevant.
    EXPECT_EQ(lines.back(), nlohmann::json::parse(R"({"levels":36,"neverWon":0,"failed":3})"));
    // The runs' warnings and errors are not silenced: they say which level and seed they came from.
    EXPECT_NE(err.find("level 7 seed 1: error: asset 'Data/Levels/Level 07'"), std::string::npos) << err;
}

TEST(SessionSafetyTest, ASecondRunOnABusyDataFolderIsRefused) {
    const fs::path data = FreshFolder("busy");
    // The test process holds the lock itself, so the session is refused even though it runs in the
    // same process as the holder.
    auto held = engine::DataFolderLock::Acquire(data);
    ASSERT_TRUE(held) << held.error();
    testing::internal::CaptureStderr();
    EXPECT_EQ(RunSession(Autoplay(1, data, {})), 2);
    testing::internal::GetCapturedStderr();
    EXPECT_NE(LastSessionFailure().find("data folder '" + data.string() + "' is in use by another trayful"),
              std::string::npos)
        << LastSessionFailure();
    // The lock has to be taken before the store is opened; otherwise a refused run would already
    // have created this file in a folder that belongs to another run.
    EXPECT_FALSE(fs::exists(data / "trayful.sqlite")) << "the refused run opened nothing";
    // Destroys the lock object and so frees the folder. The same run then succeeds, which shows
    // that the lock was the reason for the refusal.
    held->reset();
    SessionResult r;
    EXPECT_EQ(RunSession(Autoplay(1, data, {}), &r), 0);
    EXPECT_EQ(r.result, "won");
    fs::remove_all(data);
}

TEST(SessionSafetyTest, LevelChecksSideBySideDoNotInterfere) {
    const fs::path dir = FreshFolder("side-by-side");
    // All three children are started before the first wait, so that they overlap. Each writes to
    // an output file of its own.
    std::vector<pid_t> checks;
    for (int i = 0; i < 3; ++i)
        checks.push_back(trayfultest::SpawnTrayful({"levels", "check", "--level", "2", "--seeds", "3"},
                                                   (dir / ("out" + std::to_string(i))).string()));
    for (size_t i = 0; i < checks.size(); ++i) {
        ASSERT_GT(checks[i], 0);
        // Once the child has ended its output file is complete, so it can be read without further
        // care.
        EXPECT_EQ(trayfultest::WaitFor(checks[i]), 0) << "check " << i;
        std::ifstream in(dir / ("out" + std::to_string(i)));
        std::string text((std::istreambuf_iterator<char>(in)), {});
        const std::vector<nlohmann::json> lines = JsonLines(text);
        // One line for level 2, with all three seeds counted in its "runs", and one with the
        // totals.
        ASSERT_EQ(lines.size(), 2u) << text;
        EXPECT_EQ(lines[0]["runs"], 3) << text;
        EXPECT_FALSE(lines[0].contains("failed")) << text;
    }
    fs::remove_all(dir);
}

TEST(SessionSafetyTest, BadNumbersOnTheCommandLineGetOneLineAndExitTwo) {
    struct Case {
        const char* args;
        const char* says;
    };
    const Case cases[] = {
        {"run --max-seconds nan", "--max-seconds: 'nan' is not a number of seconds above 0"},
        {"run --max-seconds inf", "--max-seconds: 'inf' is not a number of seconds above 0"},
        {"run --level -1", "--level: levels are numbered from 0; -1 is not one"},
        {"levels check --level 40", "--level 40: there are 36 levels, numbered 0 to 35"},
    };
    for (const Case& c : cases) {
        // The order of the redirections matters: stderr is pointed at the pipe first, and then
        // stdout goes to /dev/null. The other way round, both would end in /dev/null and err would
        // stay empty.
        std::string command = std::string(TRAYFUL_BINARY) + " " + c.args + " 2>&1 >/dev/null";
        FILE* pipe = ::popen(command.c_str(), "r");
        ASSERT_NE(pipe, nullptr);
        std::string err;
        char buffer[512];
        while (size_t n = std::fread(buffer, 1, sizeof buffer, pipe)) err.append(buffer, n);
        // The pipe has been read to its end by now, so the child cannot be stuck on a full pipe.
        // pclose returns a wait status and not the exit code, hence the macros below.
        int status = ::pclose(pipe);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 2) << c.args;
        EXPECT_NE(err.find(c.says), std::string::npos) << c.args << ": " << err;
        // A single newline in all of stderr means the message comes alone, without a usage text or
        // a second error after it.
        EXPECT_EQ(std::count(err.begin(), err.end(), '\n'), 1) << c.args << ": one line, " << err;
    }
}
