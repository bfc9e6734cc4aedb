// Small helpers of the data layer: asset folder constants, the null-entry cleaner and the
// dictionary stored as two lists.
#include "Core/Attributes/UnitySerializedDictionary.h"
#include "Core/Constants/RootConstants.h"
#include "Core/Data/BoosterData.h"
#include "Core/Data/LevelData.h"
#include "Core/Data/ListTools.h"
#include "Core/Data/ObjectData.h"
#include "Core/Data/PrefabRef.h"
#include "Core/Data/SpriteRef.h"
#include "Core/Data/TagData.h"
#include "engine/log/Log.h"
#include "engine/resources/Resources.h"
#include "engine/serial/JsonSerializer.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <typeindex>
#include <vector>

namespace {

using namespace trayful;
using ::testing::ElementsAre;
using ::testing::Pair;

// The dictionary is used as a map in code. Its lists keyData and valueData are the stored form,
// rebuilt from the map on writing, so entries must be changed through the map and not through the
// lists.
struct CountByName : UnitySerializedDictionary<std::string, int> {};
using CountMap = std::map<std::string, int>;

// Views the dictionary as its plain map base, so comparisons look at the entries and leave the two
// lists out.
const CountMap& Entries(const CountByName& d) { return d; }

// Puts the dictionary one level down, which lets the tests check member paths such as
// counts.valueData[0] in error messages.
struct Holder {
    std::string title;
    CountByName counts;
    template <class V>
    void Fields(V& v) {
        v("title", title);
        v("counts", counts);
    }
};

// A record type that has no folder of its own.
class ScoreData : public BaseData {};

TEST(DataHelpersTest, GetPathMapsEachRecordTypeToItsFolder) {
    const struct {
        std::type_index type;
        std::optional<std::string_view> folder;
    } cases[] = {
        {typeid(LevelData), "Data/Levels/"},  {typeid(ObjectData), "Data/Items/"},
        {typeid(SpriteRef), "Art/ItemsIcon/"}, {typeid(TagData), "Data/Tags/"},
        {typeid(BoosterData), "Data/Boosters/"}, {typeid(PrefabRef), "Prefabs/"},
        {typeid(BaseData), std::nullopt},     {typeid(ScoreData), std::nullopt},
        {typeid(std::string), std::nullopt},
    };
    // The lookup goes by exact type: a record class without an entry gives nullopt and does not
    // fall back on its base class.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.type.name());
        EXPECT_EQ(RootConstants::GetPath(c.type), c.folder);
    }
    EXPECT_EQ(RootConstants::GetPath<LevelData>(), RootConstants::LevelPath);
}

TEST(DataHelpersTest, GetNameIsTheRecordsOwnClassName) {
    LevelData level;
    ObjectData kind;
    ScoreData score;
    // Passed as its base to show that the name follows the object's real class, not the type of
    // the reference.
    const BaseData& asBase = level;
    EXPECT_EQ(RootConstants::GetName(asBase), "LevelData");
    EXPECT_EQ(RootConstants::GetName(kind), "ObjectData");
    EXPECT_EQ(RootConstants::GetName(score), "ScoreData");
}

TEST(DataHelpersTest, FoldersFindTheShippedRecords) {
    engine::CaptureLog cap;
    engine::Resources db{TRAYFUL_GAME_ASSETS};
    // Record types must be registered under their names before a record of that type is loaded.
    db.Register<ObjectData>("ObjectData");
    db.Register<TagData>("TagData");
    // The folder constants end in a slash, so a record's name is simply appended: "Data/Items/"
    // and "Apple" give "Data/Items/Apple".
    ObjectData* apple = db.LoadPath<ObjectData>(std::string(RootConstants::ItemsPath) + "Apple");
    ASSERT_NE(apple, nullptr);
    EXPECT_EQ(apple->dataName, "Apple");
    EXPECT_NE(db.LoadPath<TagData>(std::string(RootConstants::TagsPath) + "Red"), nullptr);
    EXPECT_TRUE(cap.Messages(engine::LogLevel::Error).empty());
}

TEST(DataHelpersTest, RemoveNullItemsKeepsTheRestInOrder) {
    int a = 1, b = 2, c = 3;
    // Besides nulls in various places, the table covers an empty list, a list that must not be
    // sorted and a repeated pointer that must stay twice.
    const struct {
        std::vector<int*> in;
        std::vector<int*> out;
    } cases[] = {
        {{&a, nullptr, &b, nullptr}, {&a, &b}},
        {{nullptr, nullptr}, {}},
        {{}, {}},
        {{&c, &a, &b}, {&c, &a, &b}},
        {{nullptr, &b, &b}, {&b, &b}},
    };
    for (const auto& t : cases) {
        // Works on a copy, because the helper edits the list in place and the table is const.
        std::vector<int*> list = t.in;
        ListTools::RemoveNullItems(list);
        EXPECT_EQ(list, t.out);
    }

    // An empty optional counts as null just as a null pointer does.
    std::vector<std::optional<std::string>> names{"x", std::nullopt, "y"};
    ListTools::RemoveNullItems(names);
    EXPECT_THAT(names, ElementsAre("x", "y"));

    // A unique_ptr cannot be copied, so the helper has to move the elements it keeps.
    std::vector<std::unique_ptr<int>> owned;
    owned.push_back(nullptr);
    owned.push_back(std::make_unique<int>(5));
    ListTools::RemoveNullItems(owned);
    ASSERT_EQ(owned.size(), 1u);
    EXPECT_EQ(*owned[0], 5);
}

TEST(DataHelpersTest, RemoveNullItemsDropsAssetReferencesThatDoNotResolve) {
    engine::CaptureLog cap;
    engine::Resources db{std::filesystem::path(TRAYFUL_SOURCE_DIR) / "game/tests/assets/data"};
    db.Register<TagData>("TagData");
    // The second reference is empty and the third names a record that does not exist. Both are
    // dropped, which leaves Red and Crimson in their order.
    std::vector<engine::AssetRef<TagData>> tags{{"Data/Tags/Red", &db}, {}, {"Data/Tags/Gone", &db},
                                                {"Data/Tags/Crimson", &db}};
    ListTools::RemoveNullItems(tags);
    ASSERT_EQ(tags.size(), 2u);
    EXPECT_EQ(tags[0].Path(), "Data/Tags/Red");
    EXPECT_EQ(tags[1].Path(), "Data/Tags/Crimson");
}

TEST(DataHelpersTest, SerializedDictionaryStartsEmpty) {
    CountByName counts;
    EXPECT_TRUE(counts.empty());
    EXPECT_TRUE(counts.keyData.empty());
    EXPECT_TRUE(counts.valueData.empty());
}

TEST(DataHelpersTest, SerializedDictionaryStoresTwoListsAndReadsBackTheSame) {
    Holder stored;
    stored.title = "scores";
    stored.counts["pear"] = 2;
    stored.counts["apple"] = 1;
    stored.counts.keyData = {"stale"};  // refreshed by storing

    const std::string text = engine::Json::ToJson(stored);
    // The map sorts by key, so apple comes before pear although it was added later. The position
    // in the lists pairs each key with its value.
    EXPECT_EQ(text, R"({"title":"scores","counts":{"keyData":["apple","pear"],"valueData":[1,2]}})");
    EXPECT_THAT(stored.counts.keyData, ElementsAre("apple", "pear"));
    EXPECT_THAT(stored.counts.valueData, ElementsAre(1, 2));

    Holder loaded;
    // An entry from before the load, which must be gone afterwards: reading replaces the contents
    // and does not merge.
    loaded.counts["old"] = 9;
    std::string error;
    ASSERT_TRUE(engine::Json::FromJson(text, loaded, &error)) << error;
    EXPECT_EQ(loaded.title, "scores");
    EXPECT_EQ(Entries(loaded.counts), Entries(stored.counts));
}

TEST(DataHelpersTest, SerializedDictionaryReadBackPairsTheListsUpToTheShorter) {
    // Pairs are inserted in list order and a later one overwrites: k1=1, k2=2, k1=3 ends as k1=3,
    // k2=2. With a single value only the first k1 gets a pair. A missing list counts as empty.
    const struct {
        const char* json;
        CountMap expected;
    } cases[] = {
        {R"({"keyData": ["k1", "k2", "k1"], "valueData": [1, 2, 3]})", {{"k1", 3}, {"k2", 2}}},
        {R"({"keyData": ["k1", "k2", "k1"], "valueData": [1]})", {{"k1", 1}}},
        {R"({"keyData": [], "valueData": [1, 2]})", {}},
        {R"({"keyData": ["a", "b"]})", {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.json);
        CountByName counts;
        // Must disappear in each case, even where the stored lists yield no pairs at all.
        counts["left over"] = 1;
        ASSERT_TRUE(engine::Json::FromJson(c.json, counts));
        EXPECT_EQ(Entries(counts), c.expected);
    }
}

TEST(DataHelpersTest, SerializedDictionaryReportsWhereItsListsAreWrong) {
    Holder holder;
    std::string error;
    // The error names the full path with the index of the bad element, so a mistake in a long list
    // can be found.
    EXPECT_FALSE(engine::Json::FromJson(R"({"counts": {"keyData": ["a"], "valueData": ["x"]}})", holder, &error));
    EXPECT_EQ(error, "member 'counts.valueData[0]': expected integer, got string");
    EXPECT_FALSE(engine::Json::FromJson(R"({"counts": [1]})", holder, &error));
    EXPECT_EQ(error, "member 'counts': expected object, got array");
}

}  // namespace
