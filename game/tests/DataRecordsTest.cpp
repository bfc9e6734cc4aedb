// Data records: defaults of new records, the authoring hook of plan entries, tag identity,
// booster play and the stored member order.
#include "Core/Data/BoosterData.h"
#include "Core/Data/DataAssetTypes.h"
#include "Core/Data/Items.h"
#include "Core/Data/LevelData.h"
#include "Core/Data/ObjectData.h"
#include "Core/Data/TagData.h"
#include "engine/log/Log.h"
#include "engine/resources/Resources.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

namespace {

using namespace trayful;
using engine::AssetRef;
using engine::LogLevel;
using ::testing::ElementsAre;

// The tests' own small set of records, kept apart from the shipped ones because it includes
// deliberately incomplete entries.
const std::filesystem::path kFixtureRoot = std::filesystem::path(TRAYFUL_SOURCE_DIR) / "game/tests/assets/data";

// Counts plays in a static member, because the database creates the instance and the test never
// holds it. The count outlives a test, so SetUp has to reset it.
struct CountingBehaviour : BoosterBehaviour {
    static inline int plays = 0;
    void Play() override { ++plays; }
};

class DataRecordsTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The types must be known to the database before a test loads a record, including the
        // test's own behaviour, which an asset file can name.
        RegisterDataAssetTypes(db);
        db.Register<CountingBehaviour>("CountingBehaviour");
        CountingBehaviour::plays = 0;
    }

    template <class T>
    AssetRef<T> Ref(const std::string& path) {
        return AssetRef<T>(path, &db);
    }

    // Declared before the database, so it is already listening when the database is built and
    // still listening when it is destroyed.
    engine::CaptureLog cap;
    engine::Resources db{kFixtureRoot};
};

TEST_F(DataRecordsTest, NewEntryIsARandomWhiteNonGoalWithTheAuthoringCounts) {
    Items entry;
    EXPECT_EQ(entry.selectionType, ObjectSelectionType::RANDOM);
    EXPECT_FALSE(entry.isGameGoal);
    EXPECT_FALSE(entry.isColorable);
    EXPECT_EQ(entry.color, (Color{1, 1, 1, 1}));
    EXPECT_TRUE(entry.objectData.IsEmpty());
    EXPECT_TRUE(entry.icon.IsEmpty());
    // These defaults are what an author gets for members left unset, so changing one changes the
    // meaning of records that omit it.
    EXPECT_EQ(entry.numberOfObjects, 3);
    EXPECT_EQ(entry.goalObjects, 1);
    EXPECT_EQ(entry.noGoalsObjects, 3);
    EXPECT_EQ(entry.numberOfGoalsObjectsToSpawn, (Vector2Int{3, 33}));
    EXPECT_EQ(entry.numberOfObjectsToSpawn, (Vector2Int{3, 33}));
    EXPECT_TRUE(entry.tags.empty());
}

TEST_F(DataRecordsTest, NewLevelHasNoTotalObjectsAndNoPlan) {
    LevelData level;
    EXPECT_EQ(level.TotalObjects, (Vector2{0, 0}));
    EXPECT_EQ(level.Index, 0);
    EXPECT_EQ(level.seconds, 0);
    EXPECT_TRUE(level.items.empty());
}

TEST_F(DataRecordsTest, SelectionTypesKeepTheirStoredValues) {
    // Level files may hold the bare number, so renumbering the enum would silently change the
    // selection type of stored levels.
    EXPECT_EQ(static_cast<int32_t>(ObjectSelectionType::RANDOM), 0);
    EXPECT_EQ(static_cast<int32_t>(ObjectSelectionType::RANDOM_BY_COLLECTION), 1);
    EXPECT_EQ(static_cast<int32_t>(ObjectSelectionType::DEFINED), 2);
    EXPECT_EQ(static_cast<int32_t>(sUBObjectSelectionType::RANDOM_BY_COLLECTION), 1);

    // An unnamed value survives a round trip so the level builder, not the loader, rejects it.
    Items entry;
    // A stored type can be a number or a name. The 7 matches no enumerator and is still kept as it
    // is.
    ASSERT_TRUE(engine::Json::FromJson(R"({"selectionType": 7})", entry));
    EXPECT_EQ(static_cast<int32_t>(entry.selectionType), 7);
    ASSERT_TRUE(engine::Json::FromJson(R"({"selectionType": "DEFINED"})", entry));
    EXPECT_EQ(entry.selectionType, ObjectSelectionType::DEFINED);
}

TEST_F(DataRecordsTest, CheckObjectDataFollowsTheSelectionType) {
    struct Case {
        const char* name;
        ObjectSelectionType type;
        const char* kind;  // objectData path before the hook
        const char* icon;  // icon before the hook
        const char* expectKind;
        const char* expectIcon;
        size_t expectTags;
    };
    // A defined kind with an icon passes that icon to the entry and clears the tags. If the kind
    // or its icon is missing, the entry stays as it was, "Old" icon included. The random types
    // drop kind and icon and keep the tags, which a choice by collection needs.
    const Case cases[] = {
        {"defined kind with icon", ObjectSelectionType::DEFINED, "Data/Items/Apple", "", "Data/Items/Apple", "Apple", 0},
        {"defined without kind", ObjectSelectionType::DEFINED, "", "Old", "", "Old", 1},
        {"defined kind without icon", ObjectSelectionType::DEFINED, "Data/Items/Blank", "Old", "Data/Items/Blank", "Old", 1},
        {"collection", ObjectSelectionType::RANDOM_BY_COLLECTION, "Data/Items/Apple", "Apple", "", "", 1},
        {"random", ObjectSelectionType::RANDOM, "Data/Items/Apple", "Apple", "", "", 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A new entry per case, since the hook changes the entry in place.
        Items entry;
        entry.selectionType = c.type;
        entry.objectData = Ref<ObjectData>(c.kind);
        entry.icon = SpriteRef{c.icon};
        entry.tags = {Ref<TagData>("Data/Tags/Red")};

        entry.CheckObjectData();

        EXPECT_EQ(entry.objectData.Path(), c.expectKind);
        EXPECT_EQ(entry.icon.key, c.expectIcon);
        ASSERT_EQ(entry.tags.size(), c.expectTags);
        if (c.expectTags) {
            EXPECT_EQ(entry.tags[0].Path(), "Data/Tags/Red");
        }
    }
    // A missing kind or icon is a normal state while a level is being authored, so the hook logs
    // nothing for it.
    EXPECT_TRUE(cap.Entries().empty());
}

TEST_F(DataRecordsTest, TagsAreToldApartByIdentityNotText) {
    TagData* red = db.LoadPath<TagData>("Data/Tags/Red");
    TagData* crimson = db.LoadPath<TagData>("Data/Tags/Crimson");
    ASSERT_NE(red, nullptr);
    ASSERT_NE(crimson, nullptr);
    // The texts must be equal here, otherwise the checks below would also pass for a comparison by
    // text.
    ASSERT_EQ(red->tag, crimson->tag);
    EXPECT_NE(red, crimson);

    ObjectData* apple = db.LoadPath<ObjectData>("Data/Items/Apple");
    ObjectData* pear = db.LoadPath<ObjectData>("Data/Items/Item Pear");
    ASSERT_NE(apple, nullptr);
    ASSERT_NE(pear, nullptr);
    EXPECT_TRUE(apple->HasTag(red));
    EXPECT_FALSE(apple->HasTag(crimson));
    EXPECT_TRUE(pear->HasTag(crimson));
    EXPECT_FALSE(pear->HasTag(red));
    // A null tag matches no record and must not crash the search.
    EXPECT_FALSE(apple->HasTag(nullptr));

    // A tag record built outside the database, with the same text, is yet another tag.
    TagData lookalike;
    // Same name and same text, but another address, and the address is what HasTag compares.
    lookalike.dataName = "Red";
    lookalike.tag = "Red";
    EXPECT_FALSE(apple->HasTag(&lookalike));
}

TEST_F(DataRecordsTest, RecordsLoadTheirFieldsFromTheAssetFiles) {
    ObjectData* pear = db.LoadPath<ObjectData>("Data/Items/Item Pear");
    ASSERT_NE(pear, nullptr);
    EXPECT_EQ(pear->name, "Item Pear");
    EXPECT_EQ(pear->dataName, "Pear");
    EXPECT_EQ(pear->icon.key, "Pear");
    EXPECT_EQ(pear->prefab.name, "Pear");
    EXPECT_EQ(pear->position, (Vector3{0, 0.1f, 0}));
    EXPECT_EQ(pear->rotation, (Vector3{0, 0, 180}));
    EXPECT_EQ(pear->scale, (Vector3{0.8f, 0.8f, 0.8f}));

    LevelData* level = db.LoadPath<LevelData>("Data/Levels/Minus");
    ASSERT_NE(level, nullptr);
    // A negative index is read as written, neither rejected nor clamped to zero.
    EXPECT_EQ(level->Index, -1);
    EXPECT_EQ(level->seconds, 59);
    ASSERT_EQ(level->items.size(), 1u);
    const Items& entry = level->items[0];
    EXPECT_EQ(entry.selectionType, ObjectSelectionType::DEFINED);
    EXPECT_TRUE(entry.isGameGoal);
    EXPECT_EQ(entry.numberOfObjects, 6);
    // The reference and a direct load give the same object. Comparing tags by address depends on
    // this sharing of one instance per path.
    EXPECT_EQ(entry.objectData.Get(), db.LoadPath<ObjectData>("Data/Items/Apple"));
    EXPECT_TRUE(cap.Messages(LogLevel::Error).empty());
}

// Returns a record's member names in the order they are written. The ordered JSON type matters,
// since one that sorts its keys would hide a changed order.
template <class T>
std::vector<std::string> StoredKeys(const T& record) {
    const engine::OrderedJson stored = engine::Json::ToValue(record);
    std::vector<std::string> keys;
    for (const auto& [key, value] : stored.items()) keys.push_back(key);
    return keys;
}

// The lists fix both the names and the order of the stored members, so adding, renaming or moving
// one must be done here too. Records begin with id and dataName, while a plan entry has neither
// because it is stored inside its level.
TEST_F(DataRecordsTest, StoredFormListsMembersInDeclarationOrder) {
    EXPECT_THAT(StoredKeys(Items{}),
                ElementsAre("selectionType", "isGameGoal", "isColorable", "color", "objectData", "icon",
                            "numberOfObjects", "goalObjects", "numberOfGoalsObjectsToSpawn", "tags", "noGoalsObjects",
                            "numberOfObjectsToSpawn"));
    EXPECT_THAT(StoredKeys(ObjectData{}),
                ElementsAre("id", "dataName", "icon", "prefab", "tags", "position", "rotation", "scale"));
    EXPECT_THAT(StoredKeys(LevelData{}), ElementsAre("id", "dataName", "Index", "seconds", "TotalObjects", "items", "boosterCharges"));
    EXPECT_THAT(StoredKeys(TagData{}), ElementsAre("id", "dataName", "tag"));
    EXPECT_THAT(StoredKeys(BoosterData{}), ElementsAre("id", "dataName", "behaviour"));
}

TEST_F(DataRecordsTest, BoosterPlaysItsBehaviourOrSaysWhyNot) {
    BoosterData* zero = db.LoadPath<BoosterData>("Data/Boosters/Zero");
    ASSERT_NE(zero, nullptr);
    // Two calls give a count of 2: the behaviour runs once per call and can be played again.
    zero->Play();
    zero->Play();
    EXPECT_EQ(CountingBehaviour::plays, 2);
    EXPECT_TRUE(cap.Messages(LogLevel::Error).empty());

    BoosterData* two = db.LoadPath<BoosterData>("Data/Boosters/Two");
    ASSERT_NE(two, nullptr);
    // This record names no behaviour, so Play reports that and returns without playing.
    two->Play();
    EXPECT_THAT(cap.Messages(LogLevel::Error), ElementsAre("booster 'Data/Boosters/Two' has no behaviour; nothing played"));

    // Clears the message about the previous booster, because the next check expects an exact list
    // of errors.
    cap.Clear();
    BoosterData* three = db.LoadPath<BoosterData>("Data/Boosters/Three");
    ASSERT_NE(three, nullptr);
    // The behaviour is named but its file is missing, which gives two errors in order: first the
    // database names the asset it could not find, then the booster says what that means for it.
    three->Play();
    EXPECT_THAT(cap.Messages(LogLevel::Error),
                ElementsAre("asset 'Data/Boosters/Behaviours/Gone' not found under " + kFixtureRoot.string(),
                            "booster 'Data/Boosters/Three': behaviour 'Data/Boosters/Behaviours/Gone' cannot be "
                            "loaded; nothing played"));
    // Still the two plays of the first booster, so neither failed call reached a behaviour.
    EXPECT_EQ(CountingBehaviour::plays, 2);
}

}  // namespace
