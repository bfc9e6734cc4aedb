// The shipped catalogues and records: everything loads, keys are unique, and every level is
// playable as authored.
#include "Core/Data/BcScriptableObject.h"
#include "Core/Data/BoosterList.h"
#include "Core/Data/DataAssetTypes.h"
#include "Core/Data/LevelList.h"
#include "Core/Data/ObjectList.h"
#include "Core/Data/TagList.h"
#include "engine/log/Log.h"
#include "engine/resources/Resources.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <numeric>
#include <set>
#include <string>
#include <vector>

namespace {

using namespace trayful;
using engine::LogLevel;
using ::testing::ElementsAre;
using ::testing::IsEmpty;

// Booster behaviours are gameplay classes; loading the shipped files only needs their type names.
template <int N>
struct PlaceholderBehaviour : BoosterBehaviour {};

class CatalogueContentTest : public ::testing::Test {
protected:
    // The types must be registered before a catalogue is fetched, because loading looks them up by
    // name. A fatal failure here keeps the test body from running.
    void SetUp() override {
        ASSERT_TRUE(RegisterDataAssetTypes(db));
        // The template number makes four distinct types out of one empty struct, one for each
        // registered name.
        db.Register<PlaceholderBehaviour<0>>("BoosterFan");
        db.Register<PlaceholderBehaviour<1>>("BoosterFreeze");
        db.Register<PlaceholderBehaviour<2>>("BoosterMagnet");
        db.Register<PlaceholderBehaviour<3>>("BoosterUndo");
        BcScriptableObject<>::SetResources(&db);
    }
    // Uninstalls the database while it still exists, since it is a member of this fixture. The log
    // check then fails a test that logged an error even if its own expectations all held.
    void TearDown() override {
        BcScriptableObject<>::SetResources(nullptr);
        EXPECT_THAT(cap.Messages(LogLevel::Error), IsEmpty());
    }

    // Loads the references in order and reports each one that fails, but leaves it out of the
    // result. Callers can therefore dereference every pointer, and those that need completeness
    // compare the sizes.
    template <class T>
    std::vector<T*> Resolve(const std::vector<engine::AssetRef<T>>& refs) {
        std::vector<T*> out;
        for (const auto& ref : refs) {
            T* record = ref.Get();
            EXPECT_NE(record, nullptr) << ref.Path();
            if (record) out.push_back(record);
        }
        return out;
    }

    // Declared before db so that it is built first and destroyed last, and captures what the
    // database logs over its whole life.
    engine::CaptureLog cap;
    engine::Resources db{TRAYFUL_GAME_ASSETS};
};

// Compares the records found in each folder with the entries of its catalogue. A record file that
// nobody listed makes the left side larger, and an entry listed twice makes the right side larger.
TEST_F(CatalogueContentTest, EveryRecordFileLoads) {
    EXPECT_EQ(db.LoadAll<LevelData>("Data/Levels").size(), LevelList::Get()->Items.size());
    EXPECT_EQ(db.LoadAll<ObjectData>("Data/Items").size(), ObjectList::Get()->Items.size());
    EXPECT_EQ(db.LoadAll<TagData>("Data/Tags").size(), TagList::Get()->Items.size());
    EXPECT_EQ(db.LoadAll<BoosterData>("Data/Boosters").size(), BoosterList::Get()->Items.size());
    // One behaviour asset is expected for each of the four placeholder types registered in SetUp.
    EXPECT_EQ(db.LoadAll<BoosterBehaviour>("Data/Boosters/Behaviours").size(), 4u);
}

TEST_F(CatalogueContentTest, ItemKindsAreUniqueAndCompleteWithDefault) {
    ObjectList* objects = ObjectList::Get();
    ASSERT_NE(objects, nullptr);
    TagList* tags = TagList::Get();
    ASSERT_NE(tags, nullptr);
    std::vector<ObjectData*> kinds = Resolve(objects->Items);
    // Resolve drops what it cannot load, so equal sizes prove that every entry gave a record.
    ASSERT_EQ(kinds.size(), objects->Items.size());
    EXPECT_GE(kinds.size(), 25u) << "at least 24 kinds and Default";

    std::set<std::string> names;
    for (ObjectData* kind : kinds) {
        SCOPED_TRACE(kind->path);
        EXPECT_TRUE(names.insert(kind->dataName).second) << "dataName repeats: " << kind->dataName;
        EXPECT_EQ(kind->prefab.name, kind->dataName) << "spawned items carry the template's name";
        EXPECT_FALSE(kind->icon.IsEmpty());
        EXPECT_GT(kind->scale.x, 0.0f);
        // Compares pointers because the tag lookup answers an unknown name with the Default
        // record. A non-null result alone would not show that the tag is in the catalogue.
        for (TagData* tag : Resolve(kind->tags)) EXPECT_EQ(tags->LoadItemDataById(tag->dataName), tag);
        if (kind->dataName != "Default") {
            EXPECT_GE(kind->tags.size(), 2u) << "a colour and a shape";
        }
    }
    EXPECT_TRUE(names.count("Default"));
    // The lookup throws CatalogueError when the index cannot be built, which is reported here as a
    // failure. It also builds ItemsDictionary, so it has to come before the size check below.
    EXPECT_NO_THROW(EXPECT_EQ(objects->LoadItemDataById("Default")->dataName, "Default"));
    EXPECT_EQ(objects->ItemsDictionary->size(), kinds.size());
    EXPECT_TRUE(Resolve(objects->filterItems).size() == objects->filterItems.size());
}

TEST_F(CatalogueContentTest, TagsAndBoostersAreComplete) {
    TagList* tags = TagList::Get();
    ASSERT_NE(tags, nullptr);
    std::set<std::string> tagNames;
    for (TagData* tag : Resolve(tags->Items)) EXPECT_TRUE(tagNames.insert(tag->dataName).second) << tag->dataName;
    // This is a minimum set, so further tags may be added without changing the test. Duplicates
    // are caught by the loop above.
    for (const char* expected : {"Red", "Blue", "Green", "Yellow", "Purple", "Round", "Angular", "Prism", "Default"})
        EXPECT_TRUE(tagNames.count(expected)) << expected;

    BoosterList* boosters = BoosterList::Get();
    ASSERT_NE(boosters, nullptr);
    std::vector<std::string> names;
    for (BoosterData* booster : Resolve(boosters->Items)) {
        names.push_back(booster->dataName);
        EXPECT_NE(booster->behaviour.Get(), nullptr) << booster->path;
    }
    // Unlike the tags, boosters must match exactly, in both number and catalogue order.
    EXPECT_THAT(names, ElementsAre("Fan", "Freeze", "Magnet", "Undo"));
}

TEST_F(CatalogueContentTest, LevelsAreNumberedFromZeroAndEachIsFound) {
    LevelList* levels = LevelList::Get();
    ASSERT_NE(levels, nullptr);
    std::vector<int32_t> indexes;
    for (LevelData* level : Resolve(levels->Items)) indexes.push_back(level->Index);
    ASSERT_GE(indexes.size(), 30u);
    // Sorting makes the catalogue order irrelevant, and comparing with 0, 1, 2 and so on catches
    // gaps and repeats together. Indexes 0, 1, 1, 3 would differ from 0, 1, 2, 3 at the third
    // place.
    std::vector<int32_t> expected(indexes.size());
    std::iota(expected.begin(), expected.end(), 0);
    std::sort(indexes.begin(), indexes.end());
    EXPECT_EQ(indexes, expected);

    for (int32_t i = 0; i < static_cast<int32_t>(indexes.size()); ++i) {
        bool found = false;
        // The flag is read right after the call, so the callback must run before LoadLevelData
        // returns. If it never runs, found stays false and the level fails.
        levels->LoadLevelData(i, [&](LoadLevelCallback answer) {
            found = answer.IsSuccess && answer.levelData->Index == i;
        });
        EXPECT_TRUE(found) << "level " << i;
    }
}

// Rounded counts as the level builder makes them: raw counts in [x, y) rounded down to threes.
int Smallest(const Vector2Int& range) { return range.x / 3 * 3; }
// The upper end is exclusive, hence the minus one. For a range of 4 to 12 the raw counts run from
// 4 to 11, so Smallest gives 3 and Largest gives 9.
int Largest(const Vector2Int& range) { return (range.y - 1) / 3 * 3; }

// Adds up the largest heap each level can produce and the number of its goals, checking every
// entry on the way. Random entries count with their largest rounded size, so the limits at the end
// hold for any draw.
TEST_F(CatalogueContentTest, EveryLevelIsFair) {
    LevelList* levels = LevelList::Get();
    ObjectList* objects = ObjectList::Get();
    ASSERT_NE(levels, nullptr);
    ASSERT_NE(objects, nullptr);
    for (LevelData* level : Resolve(levels->Items)) {
        SCOPED_TRACE(level->path);
        EXPECT_GT(level->seconds, 0);
        int heap = 0;
        int goals = 0;
        for (const Items& entry : level->items) {
            switch (entry.selectionType) {
                case ObjectSelectionType::DEFINED: {
                    ObjectData* kind = entry.objectData.Get();
                    ASSERT_NE(kind, nullptr);
                    // The same record must come back, which shows that the kind is listed in the
                    // catalogue and was not replaced by the Default fallback.
                    EXPECT_EQ(objects->LoadItemDataById(kind->dataName), kind);
                    EXPECT_GT(entry.numberOfObjects, 0);
                    // Items leave the tray in threes, so any other count would leave some that can
                    // never be matched.
                    EXPECT_EQ(entry.numberOfObjects % 3, 0) << kind->dataName;
                    heap += entry.numberOfObjects;
                    goals += entry.isGameGoal;
                    break;
                }
                // Counts the catalogue kinds that carry at least one of the entry's tags. There
                // must be enough for every filler kind plus one for a goal, so 4 fillers with a
                // goal need 5 kinds. The range checks of RANDOM then apply as well.
                case ObjectSelectionType::RANDOM_BY_COLLECTION: {
                    std::vector<TagData*> pool = Resolve(entry.tags);
                    ASSERT_FALSE(pool.empty());
                    size_t kinds = 0;
                    for (const auto& kind : objects->Items)
                        kinds += std::any_of(pool.begin(), pool.end(), [&](TagData* t) { return kind.Get()->HasTag(t); });
                    EXPECT_GE(kinds, static_cast<size_t>(entry.noGoalsObjects + (entry.isGameGoal ? 1 : 0)));
                    [[fallthrough]];
                }
                case ObjectSelectionType::RANDOM:
                    // A smallest raw count of 2 would round down to 0 and the kind would not
                    // appear at all.
                    EXPECT_GE(Smallest(entry.numberOfObjectsToSpawn), 3);
                    EXPECT_GT(entry.numberOfObjectsToSpawn.y, entry.numberOfObjectsToSpawn.x);
                    // Each filler kind is taken at its largest, so 4 kinds with a range of 3 to 10
                    // add 4 times 9, or 36.
                    heap += entry.noGoalsObjects * Largest(entry.numberOfObjectsToSpawn);
                    if (entry.isGameGoal) {
                        EXPECT_EQ(entry.goalObjects, 1) << "several picks from one pool may repeat a goal kind";
                        EXPECT_GE(Smallest(entry.numberOfGoalsObjectsToSpawn), 3);
                        EXPECT_GT(entry.numberOfGoalsObjectsToSpawn.y, entry.numberOfGoalsObjectsToSpawn.x);
                        // Added once, without a factor, because goalObjects has just been checked
                        // to be 1.
                        heap += Largest(entry.numberOfGoalsObjectsToSpawn);
                        ++goals;
                    }
                    break;
            }
        }
        EXPECT_GT(goals, 0);
        EXPECT_LE(heap, 150);
        // The upper total stated by the level must cover the worst case computed here.
        EXPECT_GE(level->TotalObjects.y, static_cast<float>(heap));
    }
}

}  // namespace
