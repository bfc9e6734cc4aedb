// What a level file may ask for: plans past the item bound are refused at load, naming the file
// and the member; plans no play can complete load with a warning.
#include "Core/Data/DataAssetTypes.h"
#include "Core/Data/LevelData.h"

#include "engine/log/Log.h"
#include "engine/resources/Resources.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <unistd.h>
#include <vector>

using namespace trayful;

namespace {

namespace fs = std::filesystem;

// Each test works in an asset root of its own process: the pid in the folder name keeps test
// programs running side by side from deleting each other's files. Within one process the tests
// share the path, so SetUp empties it and TearDown removes it.
struct LevelLimitsTest : ::testing::Test {
    fs::path root = fs::temp_directory_path() / ("trayful-level-limits-" + std::to_string(::getpid()));

    void SetUp() override {
        fs::remove_all(root);
        fs::create_directories(root / "Data/Levels");
    }
    void TearDown() override { fs::remove_all(root); }

    /// Writes "Data/Levels/<name>" with these seconds and plan entries (JSON object texts).
    std::string WriteLevel(const std::string& name, int seconds, const std::vector<std::string>& entries) {
        // The comma goes in front of each entry but the first, so no entries give a valid empty
        // array. The temporary stream closes at the end of its statement, so the file is complete
        // before its path is returned.
        std::string items;
        for (const std::string& e : entries) items += (items.empty() ? "" : ",") + e;
        std::ofstream(root / "Data/Levels" / (name + ".json"))
            << R"({"type": "LevelData", "fields": {"dataName": ")" << name << R"(", "Index": 0, "seconds": )" << seconds
            << R"(, "items": [)" << items << "]}}";
        // The asset path is relative to the root and has no ".json"; messages quote it in this
        // form.
        return "Data/Levels/" + name;
    }
};

// The kind is pasted in as raw JSON, so a name must bring its own quotes; that is how a case can
// pass a bare null.
std::string Defined(long long count, bool goal = true, const char* kind = "\"Data/Items/Apple\"") {
    return std::string(R"({"selectionType": "DEFINED", "isGameGoal": )") + (goal ? "true" : "false") +
           R"(, "objectData": )" + kind + R"(, "numberOfObjects": )" + std::to_string(count) + "}";
}

// Both ranges get the same x and y. The y is exclusive and counts round down to a multiple of
// three: {3, 33} reaches 32 at most, which makes 30 items a pick.
std::string Random(int goalPicks, int noGoalPicks, int rangeX = 3, int rangeY = 33) {
    const std::string range = R"({"x": )" + std::to_string(rangeX) + R"(, "y": )" + std::to_string(rangeY) + "}";
    return R"({"selectionType": "RANDOM", "isGameGoal": true, "goalObjects": )" + std::to_string(goalPicks) +
           R"(, "numberOfGoalsObjectsToSpawn": )" + range + R"(, "noGoalsObjects": )" + std::to_string(noGoalPicks) +
           R"(, "numberOfObjectsToSpawn": )" + range + "}";
}

}  // namespace

TEST_F(LevelLimitsTest, PlansPastTheItemBoundAreRefusedNamingFileAndMember) {
    struct Case {
        const char* name;
        std::vector<std::string> entries;
        const char* error;  // after "asset 'Data/Levels/<name>': "
    };
    // Each case breaks the bound differently. ManyPicks has a goal part of 1 x 30 that fits, so
    // the message must name noGoalsObjects. ManyGoals multiplies to about 4.6e18, which needs
    // 64-bit arithmetic. In ManyEntries 300 fits alone, and the message stops at the second entry,
    // where the running sum 600 first passes 500.
    const Case cases[] = {
        {"Huge", {Defined(2147483647)},
         "items[0].numberOfObjects 2147483647 can spawn 2147483647 items, more than the 500 a level may spawn"},
        {"ManyPicks", {Random(1, 1000)},
         "items[0].noGoalsObjects 1000 with up to 30 items each (numberOfObjectsToSpawn) can spawn 30000 items, more "
         "than the 500 a level may spawn"},
        {"ManyGoals", {Random(2147483647, 0, 2147483647, 2147483647)},
         "items[0].goalObjects 2147483647 with up to 2147483646 items each (numberOfGoalsObjectsToSpawn) can spawn "
         "4611686011984936962 items, more than the 500 a level may spawn"},
        {"ManyEntries", std::vector<std::string>(10, Defined(300)),
         "items[0] to items[1] together can spawn 600 items, more than the 500 a level may spawn"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path = WriteLevel(c.name, 60, c.entries);
        engine::Resources resources(root);
        RegisterDataAssetTypes(resources);
        engine::CaptureLog log;
        EXPECT_EQ(resources.LoadPath<LevelData>(path), nullptr);
        // The whole list is compared, so a second error for the same file fails too.
        EXPECT_EQ(log.Messages(engine::LogLevel::Error), std::vector<std::string>{"asset '" + path + "': " + c.error});
    }
}

TEST_F(LevelLimitsTest, PlansAtTheBoundLoadAndImpossibleCountsAreWarnedAbout) {
    struct Case {
        const char* name;
        int seconds;
        std::vector<std::string> entries;
        std::vector<std::string> warnings;  // after "level 'Data/Levels/<name>': "
    };
    // WithinTheBound comes to 498: the range {3, 26} reaches 25, rounded down to 24 for each of
    // its two picks. The other cases are small plans that load with the listed warnings. BadRange
    // expects three from one entry, in this order, because the full lists are compared.
    const Case cases[] = {
        {"WithinTheBound", 60, {Defined(300), Defined(150, false), Random(1, 1, 3, 26)}, {}},  // 300 + 150 + 2 x 24
        {"NoTime", 0, {Defined(3)}, {"seconds is 0: the clock runs out as the level starts"}},
        {"Negative", 60, {Defined(-3)}, {"items[0].numberOfObjects is -3: nothing is spawned"}},
        {"EmptyGoal", 60, {Defined(0)}, {"items[0].numberOfObjects is 0 on a goal: the objective can never be met"}},
        {"Leftover", 60, {Defined(4, false)},
         {"items[0].numberOfObjects is 4, not a multiple of three: some items can never be matched"}},
        {"NoKind", 60, {Defined(3, true, "null")}, {"items[0].objectData is null: a DEFINED entry needs an item kind"}},
        {"BadRange", 30, {Random(1, -2, 9, 9)},
         {"items[0].numberOfGoalsObjectsToSpawn is {9, 9}: an empty range (y is exclusive), every pick spawns 9 items",
          "items[0].noGoalsObjects is -2: no kind is picked",
          "items[0].numberOfObjectsToSpawn is {9, 9}: an empty range (y is exclusive), every pick spawns 9 items"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path = WriteLevel(c.name, c.seconds, c.entries);
        engine::Resources resources(root);
        RegisterDataAssetTypes(resources);
        engine::CaptureLog log;
        LevelData* level = resources.LoadPath<LevelData>(path);
        ASSERT_NE(level, nullptr);
        // An entry that draws a warning stays in the plan; it is not dropped.
        EXPECT_EQ(level->items.size(), c.entries.size());
        std::vector<std::string> expected;
        for (const std::string& w : c.warnings) expected.push_back("level '" + path + "': " + w);
        EXPECT_EQ(log.Messages(engine::LogLevel::Warning), expected);
        EXPECT_TRUE(log.Messages(engine::LogLevel::Error).empty());
    }
}

TEST(ShippedLevels, StayWithinTheBoundsWithoutWarnings) {
    engine::Resources resources(TRAYFUL_GAME_ASSETS);
    RegisterDataAssetTypes(resources);
    engine::CaptureLog log;
    std::vector<LevelData*> levels = resources.LoadAll<LevelData>("Data/Levels");
    // The count guards the next check: a wrong folder with no levels in it would log nothing and
    // pass.
    EXPECT_EQ(levels.size(), 36u);
    // The message is built only on failure, so front() is not called on an empty list.
    EXPECT_TRUE(log.Entries().empty()) << log.Entries().front().message;
}
