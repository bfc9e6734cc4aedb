/*
 * Tests the asset database on JSON fixtures and on files written while a test runs. An asset path
 * is the file's path under the root without ".json"; Load puts "Resources/" in front of the name,
 * while LoadPath and LoadAsset take the path as given. A loaded asset is cached, so later loads
 * and references to the same path yield the same pointer. A reference keeps only a path until
 * Get() looks it up in its database. Failures come back as null or as a skipped entry, with the
 * reason in the captured log.
 */
#include "engine/resources/Resources.h"

#include "engine/log/Log.h"
#include "engine/resources/AssetRef.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

namespace fs = std::filesystem;
using engine::AssetRef;
using engine::LogLevel;
using ::testing::ElementsAre;
using ::testing::StartsWith;

// Fields hands each member to a visitor under its JSON key. The same function serves reading and
// writing, so a renamed key changes both the files that can be read and the text that is written.
struct TestItem : engine::Asset {
    std::string title;
    int price = 0;
    template <class V>
    void Fields(V& v) {
        v("title", title);
        v("price", price);
    }
};

// Covers a single reference and a list of them. Neither loads its target when the level is read.
struct TestLevel : engine::Asset {
    int timeLeft = 0;
    AssetRef<TestItem> reward;
    std::vector<AssetRef<TestItem>> items;
    template <class V>
    void Fields(V& v) {
        v("timeLeft", timeLeft);
        v("reward", reward);
        v("items", items);
    }
};

struct TestLevelList : engine::Asset {
    std::vector<AssetRef<TestLevel>> levels;
    template <class V>
    void Fields(V& v) {
        v("levels", levels);
    }
};

struct TestSettings : engine::Asset {
    bool enabled = false;
    std::string key;
    template <class V>
    void Fields(V& v) {
        v("enabled", enabled);
        v("key", key);
    }
};

// Starts from a macro the build has to define, so the fixtures are found without relying on the
// working directory.
const fs::path kFixtureRoot = fs::path(TRAYFUL_SOURCE_DIR) / "engine/tests/assets/resources";

// The strings are what a file's "type" member must say. They have to be registered before the
// first load, because a file with an unregistered type is refused.
void RegisterTestTypes(engine::Resources& db) {
    db.Register<TestItem>("TestItem");
    db.Register<TestLevel>("TestLevel");
    db.Register<TestLevelList>("TestLevelList");
    db.Register<TestSettings>("TestSettings");
}

// Takes a list of pointers to any asset type and keeps its order, so callers can check the sorting
// as well as the contents.
std::vector<std::string> PathsOf(const auto& assets) {
    std::vector<std::string> paths;
    for (const auto* a : assets) paths.push_back(a->path);
    return paths;
}

class ResourcesTest : public ::testing::Test {
protected:
    void SetUp() override { RegisterTestTypes(db); }

    std::vector<std::string> Errors() const { return cap.Messages(LogLevel::Error); }

    // Declared before db, so the capture already exists while db is constructed and outlives it.
    engine::CaptureLog cap;
    engine::Resources db{kFixtureRoot};
};

TEST_F(ResourcesTest, LoadsByNameUnderResources) {
    TestLevelList* list = db.Load<TestLevelList>("LevelList");
    ASSERT_NE(list, nullptr);
    EXPECT_EQ(list->name, "LevelList");
    EXPECT_EQ(list->path, "Resources/LevelList");
    ASSERT_EQ(list->levels.size(), 2u);
    // The path of a reference can be read without loading its target.
    EXPECT_EQ(list->levels[0].Path(), "Data/Levels/Level 2");

    TestSettings* settings = db.Load<TestSettings>("Analytics/Settings");
    ASSERT_NE(settings, nullptr);
    // The name is just the last segment of the path.
    EXPECT_EQ(settings->name, "Settings");
    EXPECT_EQ(settings->path, "Resources/Analytics/Settings");
    EXPECT_TRUE(settings->enabled);
    EXPECT_EQ(settings->key, "abc123");
    EXPECT_TRUE(Errors().empty());
}

TEST_F(ResourcesTest, LoadingTwiceReturnsTheCachedAsset) {
    TestLevelList* first = db.Load<TestLevelList>("LevelList");
    ASSERT_NE(first, nullptr);
    size_t loaded = db.LoadedCount();
    EXPECT_EQ(db.Load<TestLevelList>("LevelList"), first);
    // The short name, the full path and the untyped load must all lead to one cache entry, so the
    // count stays as it was.
    EXPECT_EQ(db.LoadPath<TestLevelList>("Resources/LevelList"), first);
    EXPECT_EQ(db.LoadAsset("Resources/LevelList"), first);
    EXPECT_EQ(db.LoadedCount(), loaded);
}

TEST_F(ResourcesTest, AssetReferencesResolveAcrossFilesThroughTheCache) {
    TestLevelList* list = db.Load<TestLevelList>("LevelList");
    ASSERT_NE(list, nullptr);
    EXPECT_EQ(db.LoadedCount(), 1u) << "references are resolved when used, not when read";

    TestLevel* level2 = list->levels[0].Get();
    ASSERT_NE(level2, nullptr);
    EXPECT_EQ(level2->name, "Level 2");
    EXPECT_EQ(level2->timeLeft, 60);
    // The same pointer from a direct load shows that Get() went through the cache and did not
    // build a second copy.
    EXPECT_EQ(level2, db.LoadPath<TestLevel>("Data/Levels/Level 2"));

    TestItem* pear = level2->reward.Get();
    ASSERT_NE(pear, nullptr);
    EXPECT_EQ(pear->title, "Pear");
    ASSERT_EQ(level2->items.size(), 2u);
    TestItem* apple = level2->items[0].Get();
    ASSERT_NE(apple, nullptr);
    EXPECT_EQ(apple->price, 3);
    EXPECT_EQ(level2->items[1].Get(), pear);

    TestLevel* level1 = list->levels[1].Get();
    ASSERT_NE(level1, nullptr);
    // Two levels that refer to one item share a single object, so a change made through one is
    // seen through the other.
    EXPECT_EQ(level1->reward.Get(), apple);
    EXPECT_TRUE(Errors().empty());
}

TEST_F(ResourcesTest, NullReferenceIsEmptyWithoutAnError) {
    TestLevel* level10 = db.LoadPath<TestLevel>("Data/Levels/Level 10");
    ASSERT_NE(level10, nullptr);
    EXPECT_TRUE(level10->reward.IsEmpty());
    EXPECT_EQ(level10->reward.Get(), nullptr);
    EXPECT_TRUE(Errors().empty());
}

TEST_F(ResourcesTest, LoadAllIsSortedByPathAndFiltersByType) {
    // The order is that of plain strings, not of numbers: "Level 10" comes before "Level 2"
    // because '1' sorts before '2'.
    EXPECT_THAT(PathsOf(db.LoadAll<TestLevel>("Data/Levels")),
                ElementsAre("Data/Levels/Level 1", "Data/Levels/Level 10", "Data/Levels/Level 2"));
    // Subfolders are searched too, and the items found there are left out without an error.
    EXPECT_THAT(PathsOf(db.LoadAll<TestLevel>("Data")),
                ElementsAre("Data/Levels/Level 1", "Data/Levels/Level 10", "Data/Levels/Level 2"));
    EXPECT_THAT(PathsOf(db.LoadAll<TestItem>("Data")), ElementsAre("Data/Items/Apple", "Data/Items/Pear"));
    // Asking for the base class matches assets of each type in the folder.
    EXPECT_THAT(PathsOf(db.LoadAll<engine::Asset>("Data/Items")), ElementsAre("Data/Items/Apple", "Data/Items/Pear"));
    // Same objects as single loads.
    EXPECT_EQ(db.LoadAll<TestItem>("Data/Items").front(), db.LoadPath<TestItem>("Data/Items/Apple"));
    // Checked before the next call, which adds an error of its own to the same log.
    EXPECT_TRUE(Errors().empty());

    EXPECT_TRUE(db.LoadAll<TestLevel>("Data/Nowhere").empty());
    EXPECT_THAT(Errors(), ElementsAre("asset folder 'Data/Nowhere' not found under " + kFixtureRoot.string()));
}

TEST_F(ResourcesTest, LoadAllLogsAndSkipsBrokenFiles) {
    std::vector<TestLevel*> levels = db.LoadAll<TestLevel>("Broken");
    // Files whose references are broken still load, because a reference is not looked up until it
    // is used.
    EXPECT_THAT(PathsOf(levels), ElementsAre("Broken/Dangling", "Broken/WrongRef"));
    EXPECT_EQ(Errors().size(), 4u);  // Malformed, NotAsset, Unknown, WrongField
}

TEST_F(ResourcesTest, EachFailedLoadLogsOneClearLine) {
    struct Case {
        const char* path;
        std::string message;
        bool prefixOnly;
    };
    // Cases marked prefixOnly compare just the start of the message and leave its remaining detail
    // open.
    const Case cases[] = {
        {"Resources/Missing", "asset 'Resources/Missing' not found under " + kFixtureRoot.string(), false},
        {"Broken/Unknown", "asset 'Broken/Unknown': unknown type 'Foo'", false},
        {"Broken/Malformed", "asset 'Broken/Malformed': malformed JSON at line 3, column ", true},
        {"Broken/WrongField", "asset 'Broken/WrongField': member 'timeLeft': expected integer, got string", false},
        {"Broken/NotAsset",
         "asset 'Broken/NotAsset': expected an object {\"type\": \"<type name>\", \"fields\": {...}}", false},
        {"../resources/Data/Items/Apple",
         "asset '../resources/Data/Items/Apple': not a path inside the asset root (use '/'-separated names without "
         "'.' or '..')",
         false},
        {"/Data/Items/Apple", "asset '/Data/Items/Apple': not a path inside the asset root", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        // Without this, errors of earlier cases would add up and the count of one below would
        // fail.
        cap.Clear();
        EXPECT_EQ(db.LoadAsset(c.path), nullptr);
        std::vector<std::string> errors = Errors();
        ASSERT_EQ(errors.size(), 1u);
        if (c.prefixOnly)
            EXPECT_THAT(errors[0], StartsWith(c.message));
        else
            EXPECT_EQ(errors[0], c.message);
        // Malformed input must not bring a line break into the log either.
        EXPECT_EQ(errors[0].find('\n'), std::string::npos);
        // A failed load leaves nothing in the cache, and this holds across all the cases since
        // they share one db.
        EXPECT_EQ(db.LoadedCount(), 0u);
    }
    cap.Clear();
    EXPECT_EQ(db.Load<TestItem>("Missing"), nullptr);
    // The message shows the full path with its "Resources/" prefix, not the short name that was
    // passed in.
    EXPECT_THAT(Errors(), ElementsAre("asset 'Resources/Missing' not found under " + kFixtureRoot.string()));
}

TEST_F(ResourcesTest, AskingForTheWrongTypeFailsButKeepsTheAsset) {
    // The file itself is fine, so it is loaded and cached as a TestLevel; only the request for a
    // TestItem is refused. The later load finds that entry, which keeps the count at 1.
    EXPECT_EQ(db.LoadPath<TestItem>("Data/Levels/Level 1"), nullptr);
    EXPECT_THAT(Errors(), ElementsAre("asset 'Data/Levels/Level 1' is a 'TestLevel', not a 'TestItem'"));
    TestLevel* level = db.LoadPath<TestLevel>("Data/Levels/Level 1");
    ASSERT_NE(level, nullptr);
    EXPECT_EQ(level->timeLeft, 90);
    EXPECT_EQ(db.LoadedCount(), 1u);
}

TEST_F(ResourcesTest, BrokenReferencesResolveToNullWithAnError) {
    struct Case {
        const char* path;
        std::string message;
    };
    const Case cases[] = {
        {"Broken/Dangling", "asset 'Data/Items/Banana' not found under " + kFixtureRoot.string()},
        {"Broken/WrongRef", "asset 'Data/Levels/Level 1' is a 'TestLevel', not a 'TestItem'"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        cap.Clear();
        TestLevel* level = db.LoadPath<TestLevel>(c.path);
        ASSERT_NE(level, nullptr);
        EXPECT_EQ(level->timeLeft, 10);
        // The error appears here and not at the load, and it names the target of the reference,
        // not the level that holds it.
        EXPECT_EQ(level->reward.Get(), nullptr);
        EXPECT_THAT(Errors(), ElementsAre(c.message));
    }
}

TEST_F(ResourcesTest, RegisteringATypeNameTwiceKeepsTheFirst) {
    EXPECT_FALSE(db.Register<TestSettings>("TestItem"));
    EXPECT_THAT(Errors(), ElementsAre("Resources: asset type 'TestItem' is already registered; the first stays"));
    // The first registration still has to work after the refused one, so an item loads as a
    // TestItem.
    EXPECT_NE(db.LoadPath<TestItem>("Data/Items/Apple"), nullptr);
}

TEST_F(ResourcesTest, ReferencesReadOutsideADatabaseCanBeBoundLater) {
    TestLevel level;
    std::string error;
    // Parsed without a database, the reference has its path but nowhere to look it up, so Get()
    // gives null and logs until Bind supplies a database.
    ASSERT_TRUE(engine::Json::FromJson(R"({"timeLeft":5,"reward":"Data/Items/Pear"})", level, &error)) << error;
    EXPECT_EQ(level.reward.Get(), nullptr);
    EXPECT_THAT(Errors(), ElementsAre("asset reference 'Data/Items/Pear' is not bound to a resource database"));
    level.reward.Bind(&db);
    ASSERT_NE(level.reward.Get(), nullptr);
    EXPECT_EQ(level.reward.Get()->title, "Pear");

    // A reference is written back as its path even after it was resolved, and an empty list is
    // written as [] rather than left out.
    EXPECT_EQ(engine::Json::ToJson(level), R"({"timeLeft":5,"reward":"Data/Items/Pear","items":[]})");
    EXPECT_FALSE(engine::Json::FromJson(R"({"reward":7})", level, &error));
    EXPECT_EQ(error, "member 'reward': expected asset path or null, got number");
}

// A database over a scratch folder the test writes into.
class ResourcesScratchTest : public ::testing::Test {
protected:
    // The process id and test name keep parallel runs out of each other's folders. It is static
    // because it initializes a member while the fixture is still being constructed.
    static fs::path ScratchRoot() {
        const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
        return fs::temp_directory_path() / ("trayful-resources-" + std::to_string(getpid()) + "-" + info->name());
    }
    void SetUp() override {
        // Clears what an interrupted run with the same process id may have left behind.
        fs::remove_all(root);
        fs::create_directories(root / "Resources");
        RegisterTestTypes(db);
    }
    void TearDown() override {
        std::error_code ec;
        // The error_code overload reports a failed cleanup without throwing out of the teardown.
        fs::remove_all(root, ec);
    }
    void Write(const std::string& path, const std::string& text) {
        // The temporary stream closes at the end of the statement, so the text is on disk before
        // the next load. The parent folder must exist; SetUp creates only "Resources".
        std::ofstream(root / (path + ".json"), std::ios::binary | std::ios::trunc) << text;
    }

    // Must stay above db, whose initializer reads root; members are initialized in the order of
    // declaration.
    fs::path root = ScratchRoot();
    engine::CaptureLog cap;
    engine::Resources db{root};
};

// One name fails in three ways and then loads once its file is good. A remembered failure would
// make the last load return null.
TEST_F(ResourcesScratchTest, AFailedLoadIsNotCached) {
    EXPECT_EQ(db.Load<TestItem>("Late"), nullptr);  // missing
    Write("Resources/Late", R"({"type": "TestItem", "fields": {"price": "cheap"}})");
    EXPECT_EQ(db.Load<TestItem>("Late"), nullptr);  // wrong field type
    Write("Resources/Late", R"({"type": "TestItem", "fields": {"price": )");
    EXPECT_EQ(db.Load<TestItem>("Late"), nullptr);  // malformed
    EXPECT_EQ(cap.Messages(LogLevel::Error).size(), 3u);
    EXPECT_EQ(db.LoadedCount(), 0u);

    Write("Resources/Late", R"({"type": "TestItem", "fields": {"price": 8}})");
    TestItem* item = db.Load<TestItem>("Late");
    ASSERT_NE(item, nullptr);
    EXPECT_EQ(item->price, 8);
    // A field the file leaves out keeps the default from the struct.
    EXPECT_EQ(item->title, "");
    EXPECT_EQ(db.Load<TestItem>("Late"), item);
}

TEST_F(ResourcesScratchTest, FieldsMayBeOmittedButMustBeAnObject) {
    Write("Resources/Bare", R"({"type": "TestItem"})");
    Write("Resources/Odd", R"({"type": "TestItem", "fields": [1]})");
    TestItem* bare = db.Load<TestItem>("Bare");
    ASSERT_NE(bare, nullptr);
    EXPECT_EQ(bare->price, 0);
    EXPECT_EQ(db.Load<TestItem>("Odd"), nullptr);
    EXPECT_THAT(cap.Messages(LogLevel::Error),
                ElementsAre("asset 'Resources/Odd': 'fields' must be an object, got array"));
}

}  // namespace
