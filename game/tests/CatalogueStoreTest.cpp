// Catalogues: fetching by class name and the caches, the lookups of each catalogue with their
// failure paths, and the picker lists.
#include "Core/Data/BcScriptableObject.h"
#include "Core/Data/BoosterList.h"
#include "Core/Data/DataAssetTypes.h"
#include "Core/Data/Items.h"
#include "Core/Data/LevelList.h"
#include "Core/Data/ObjectList.h"
#include "Core/Data/TagList.h"
#include "engine/log/Log.h"
#include "engine/resources/Resources.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <limits>
#include <optional>
#include <string>
#include <vector>

namespace {

using namespace trayful;
using engine::LogLevel;
using ::testing::ElementsAre;
using ::testing::Pair;

// Fixture data of its own, so these tests do not depend on the shipped catalogues. The same path
// also forms part of the expected "not found" messages.
const std::filesystem::path kFixtureRoot = std::filesystem::path(TRAYFUL_SOURCE_DIR) / "game/tests/assets/data";

struct CountingBehaviour : BoosterBehaviour {};

// A second catalogue class over the same record type, to tell cached assets apart by exact type.
class OtherTagList : public BcScriptableObject<TagData> {
public:
    // Get turns this name into the path of the asset, here Resources/OtherTagList.
    static constexpr const char* kClassName = "OtherTagList";
};

// A catalogue class derived from a concrete one: the cache must not hand it out as its base.
class DerivedTagList : public TagList {
public:
    // Hides the name inherited from TagList. Without it, fetching this class would ask for the
    // TagList asset.
    static constexpr const char* kClassName = "DerivedTagList";
};

// A catalogue class whose asset is not shipped.
class MissingList : public BcScriptableObject<TagData> {
public:
    static constexpr const char* kClassName = "MissingList";
};

// Opens the generic lookup; with skipInit its Init builds nothing.
class ProbeList : public BcScriptableObject<TagData> {
public:
    [[maybe_unused]] static constexpr const char* kClassName = "ProbeList";
    using BcScriptableObject::LoadItemById;
    bool skipInit = false;

protected:
    // The lookup calls this hook to build the index. Skipping the base version leaves
    // ItemsDictionary without a value, a state the lookup has to survive.
    void Init() override {
        if (!skipInit) BcScriptableObject::Init();
    }
};

// Derives from the base without a record type, so it is a single settings asset rather than a
// list, and exercises the cache of that base.
class TestSettings : public BcScriptableObject<> {
public:
    static constexpr const char* kClassName = "TestSettings";
    int volume = 0;
    // Binds the key "volume" to the member for whichever visitor is passed in. The fixture asset
    // stores 7, which differs from the initial 0 and so proves that the field was read.
    template <class V>
    void Fields(V& v) {
        v("volume", volume);
    }
};

// Registration belongs to one database, so a test that creates a second one must call this for it
// too. MissingList and ProbeList are left out because no asset of either class is loaded.
void RegisterFixtureTypes(engine::Resources& db) {
    RegisterDataAssetTypes(db);
    db.Register<CountingBehaviour>("CountingBehaviour");
    db.Register<OtherTagList>("OtherTagList");
    db.Register<DerivedTagList>("DerivedTagList");
    db.Register<TestSettings>("TestSettings");
}

class CatalogueStoreTest : public ::testing::Test {
protected:
    // Runs before each test with a fresh database, so tests share no loaded assets. Registration
    // comes first so that the types are known by the time Get can load something.
    void SetUp() override {
        RegisterFixtureTypes(db);
        BcScriptableObject<>::SetResources(&db);
    }
    // Leaves no catalogue class pointing at db, which is destroyed right after this.
    void TearDown() override { BcScriptableObject<>::SetResources(nullptr); }

    std::vector<std::string> Errors() const { return cap.Messages(LogLevel::Error); }

    // Loads straight from the database by path, without going through Get and its caches. A
    // failure is reported but not fatal here, so callers assert on the result before they use it.
    template <class T>
    T* Load(const std::string& path) {
        T* asset = db.LoadPath<T>(path);
        EXPECT_NE(asset, nullptr) << path;
        return asset;
    }

    engine::CaptureLog cap;
    engine::Resources db{kFixtureRoot};
};

// ---- Get and the caches ------------------------------------------------------------------------

TEST_F(CatalogueStoreTest, GetLoadsByClassNameOnceAndCaches) {
    LevelList* first = LevelList::Get();
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(first->path, "Resources/LevelList");
    // Taken after the first Get, which may load more than the catalogue itself. An unchanged count
    // later proves that the repeated calls loaded nothing.
    const size_t loaded = db.LoadedCount();

    EXPECT_EQ(LevelList::Get(), first);
    // Naming the base and the class explicitly must reach the same cache entry as the short form.
    EXPECT_EQ((BcScriptableObject<LevelData>::Get<LevelList>()), first);
    EXPECT_EQ(db.LoadedCount(), loaded);
    EXPECT_THAT(BcScriptableObject<LevelData>::Scriptables, ElementsAre(first));
    EXPECT_TRUE(Errors().empty());
}

TEST_F(CatalogueStoreTest, CacheHandsOutOnlyAssetsOfTheExactClass) {
    // The derived catalogue is fetched first on purpose. It is also a TagList, so a cache that
    // accepted any convertible asset would return it for the TagList::Get call that follows.
    DerivedTagList* derived = BcScriptableObject<TagData>::Get<DerivedTagList>();
    ASSERT_NE(derived, nullptr);
    TagList* tags = TagList::Get();
    OtherTagList* other = BcScriptableObject<TagData>::Get<OtherTagList>();
    ASSERT_NE(tags, nullptr);
    ASSERT_NE(other, nullptr);
    // The two classes are siblings and their pointers cannot be compared directly, so both are
    // cast to the base they share.
    EXPECT_NE(static_cast<BcScriptableObject<TagData>*>(tags), static_cast<BcScriptableObject<TagData>*>(other));
    EXPECT_NE(tags, derived);
    EXPECT_EQ(tags->path, "Resources/TagList");
    EXPECT_EQ(BcScriptableObject<TagData>::Get<OtherTagList>(), other);
    EXPECT_EQ(TagList::Get(), tags);
    EXPECT_EQ(BcScriptableObject<TagData>::Get<DerivedTagList>(), derived);
    // One entry for each of the three classes. The repeated calls above must not have added more.
    EXPECT_EQ(BcScriptableObject<TagData>::Scriptables.size(), 3u);
    // Each record type has its own cache.
    EXPECT_TRUE(BcScriptableObject<ObjectData>::Scriptables.empty());
}

TEST_F(CatalogueStoreTest, FailedGetCachesNothingAndTriesAgain) {
    const std::string error = "asset 'Resources/MissingList' not found under " + kFixtureRoot.string();
    EXPECT_EQ(BcScriptableObject<TagData>::Get<MissingList>(), nullptr);
    EXPECT_EQ(BcScriptableObject<TagData>::Get<MissingList>(), nullptr);
    // Two calls give two identical errors, which shows that the second one searched again and did
    // not reuse a remembered failure.
    EXPECT_THAT(Errors(), ElementsAre(error, error));
    EXPECT_TRUE(BcScriptableObject<TagData>::Scriptables.empty());
}

// Removes the database that SetUp installed. Both kinds of base, with and without a record type,
// must return null and log an error naming the requested class.
TEST_F(CatalogueStoreTest, GetWithoutDatabaseSaysHowToInstallOne) {
    BcScriptableObject<>::SetResources(nullptr);
    EXPECT_EQ(LevelList::Get(), nullptr);
    EXPECT_EQ(BcScriptableObject<>::Get<TestSettings>(), nullptr);
    EXPECT_THAT(Errors(),
                ElementsAre("catalogue 'LevelList': no resource database installed (call "
                            "BcScriptableObject<>::SetResources first)",
                            "catalogue 'TestSettings': no resource database installed (call "
                            "BcScriptableObject<>::SetResources first)"));
}

TEST_F(CatalogueStoreTest, InstallingAnotherDatabaseEmptiesEveryCache) {
    LevelList* fromFirst = LevelList::Get();
    TestSettings* settingsFromFirst = BcScriptableObject<>::Get<TestSettings>();
    ASSERT_NE(fromFirst, nullptr);
    ASSERT_NE(settingsFromFirst, nullptr);

    engine::Resources second{kFixtureRoot};
    RegisterFixtureTypes(second);
    // Installing must clear the caches at once, before any Get. Otherwise the next call would
    // return assets that belong to the first database.
    BcScriptableObject<>::SetResources(&second);
    EXPECT_TRUE(BcScriptableObject<LevelData>::Scriptables.empty());
    EXPECT_TRUE(BcScriptableObject<>::Scriptables.empty());

    LevelList* fromSecond = LevelList::Get();
    ASSERT_NE(fromSecond, nullptr);
    // The first database is still alive here, so the old pointer is valid and the two addresses
    // can be compared.
    EXPECT_NE(fromSecond, fromFirst);
    // Loading again from the second database returns the object it already holds, so equal
    // pointers prove where the catalogue came from.
    EXPECT_EQ(fromSecond, second.Load<LevelList>("LevelList"));
    EXPECT_EQ(BcScriptableObject<>::Get<TestSettings>(), second.Load<TestSettings>("TestSettings"));
    // The second database is a local and dies at the end of this test, before TearDown runs, so
    // the fixture's own is put back first.
    BcScriptableObject<>::SetResources(&db);
}

TEST_F(CatalogueStoreTest, NonGenericBaseKeepsItsOwnCache) {
    // Repeats the caching check for the base without a record type, then confirms that its asset
    // did not appear in the caches of the typed bases.
    TestSettings* settings = BcScriptableObject<>::Get<TestSettings>();
    ASSERT_NE(settings, nullptr);
    EXPECT_EQ(settings->volume, 7);
    const size_t loaded = db.LoadedCount();
    EXPECT_EQ(BcScriptableObject<>::Get<TestSettings>(), settings);
    EXPECT_EQ(db.LoadedCount(), loaded);
    EXPECT_THAT(BcScriptableObject<>::Scriptables, ElementsAre(settings));
    EXPECT_TRUE(BcScriptableObject<TagData>::Scriptables.empty());
    EXPECT_TRUE(BcScriptableObject<LevelData>::Scriptables.empty());
}

// ---- Level catalogue ----------------------------------------------------------------------------

struct Answer {
    // Counts the calls so that a callback that never runs and one that runs twice are both
    // noticed. The other members keep the last result.
    int calls = 0;
    bool success = false;
    std::string path;  // of the answered record
};

// The callback keeps a reference to the answer, so the answer must outlive the lookup. A result
// without a record clears the path, which lets one answer serve several lookups.
LevelList::LevelCallback Into(Answer& answer) {
    return [&answer](LoadLevelCallback result) {
        ++answer.calls;
        answer.success = result.IsSuccess;
        answer.path = result.levelData ? result.levelData->path : "";
    };
}

// Same recorder for the booster catalogue, whose callback takes a different result type.
BoosterList::BoosterCallback IntoBooster(Answer& answer) {
    return [&answer](LoadBoosterCallback result) {
        ++answer.calls;
        answer.success = result.IsSuccess;
        answer.path = result.BoosterData ? result.BoosterData->path : "";
    };
}

TEST_F(CatalogueStoreTest, LevelLookupsClampToTheCountAndNothingElse) {
    // The fixture's levels have Index 0, 1, -1 and 4: four levels, so the clamp is 4.
    struct Case {
        int32_t number;
        bool clamped;  // LoadLevelData (true) or LoadItemDataById (false)
        const char* found;  // nullptr: not found
    };
    // LoadLevelData lowers numbers above the count to the count itself, not to the count minus
    // one. So 5 and 99 both become 4 and find Fifth. Negative numbers pass unchanged, which lets
    // -1 find Minus while -2 finds nothing. The number 2 is within the count, but no level has
    // that Index. LoadItemDataById does not clamp, so 99 fails there.
    const Case cases[] = {
        {0, true, "Data/Levels/First"},
        {1, true, "Data/Levels/Second"},
        {2, true, nullptr},
        {4, true, "Data/Levels/Fifth"},
        {5, true, "Data/Levels/Fifth"},
        {99, true, "Data/Levels/Fifth"},
        {std::numeric_limits<int32_t>::max(), true, "Data/Levels/Fifth"},
        {-1, true, "Data/Levels/Minus"},
        {-2, true, nullptr},
        {std::numeric_limits<int32_t>::min(), true, nullptr},
        {4, false, "Data/Levels/Fifth"},
        {99, false, nullptr},
        {-1, false, "Data/Levels/Minus"},
    };
    LevelList* levels = LevelList::Get();
    ASSERT_NE(levels, nullptr);
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.number) + (c.clamped ? " LoadLevelData" : " LoadItemDataById"));
        // A new answer for each case keeps the expected call count at exactly one.
        Answer answer;
        if (c.clamped)
            levels->LoadLevelData(c.number, Into(answer));
        else
            levels->LoadItemDataById(c.number, Into(answer));
        EXPECT_EQ(answer.calls, 1);
        EXPECT_EQ(answer.success, c.found != nullptr);
        EXPECT_EQ(answer.path, c.found ? c.found : "");
    }
    // A level that is not found is reported through the callback only, so the log stays empty.
    EXPECT_TRUE(cap.Entries().empty());
}

TEST_F(CatalogueStoreTest, LevelLookupWithoutCallbackBuildsTheIndexSilently) {
    LevelList* levels = LevelList::Get();
    ASSERT_NE(levels, nullptr);
    // The index is built by the first lookup and not when the catalogue loads.
    EXPECT_FALSE(levels->ItemsDictionary.has_value());
    // A null callback is allowed: the lookup still builds the index and has nobody to answer.
    levels->LoadLevelData(1, nullptr);
    ASSERT_TRUE(levels->ItemsDictionary.has_value());
    EXPECT_EQ(levels->ItemsDictionary->size(), 4u);
    // Keys are the decimal text of Index, so the level with Index -1 is stored under "-1".
    EXPECT_EQ(levels->ItemsDictionary->at("-1"), db.LoadPath<LevelData>("Data/Levels/Minus"));
    EXPECT_TRUE(cap.Entries().empty());
}

TEST_F(CatalogueStoreTest, LevelsSharingAnIndexFailTheFirstLookupAndFindNothingAfter) {
    // Loaded by path, because Get can only reach the one asset named after the class.
    auto* levels = Load<LevelList>("Broken/LevelsSameIndex");
    ASSERT_NE(levels, nullptr);
    Answer answer;
    try {
        // Asks for Index 0, which is not the repeated one. The duplicate still makes the lookup
        // throw, since the whole index is built first, and the callback is not reached.
        levels->LoadLevelData(0, Into(answer));
        ADD_FAILURE() << "expected a CatalogueError";
    } catch (const CatalogueError& e) {
        EXPECT_STREQ(e.what(),
                     "catalogue 'Broken/LevelsSameIndex': Items[2] 'Data/Levels/SecondAgain' repeats Index 1 of "
                     "'Data/Levels/Second'");
    }
    EXPECT_EQ(answer.calls, 0);
    // The failed build leaves an index that exists but is empty. Later lookups therefore do not
    // build or throw again, and even Index 0 is answered as not found.
    ASSERT_TRUE(levels->ItemsDictionary.has_value());
    EXPECT_TRUE(levels->ItemsDictionary->empty());

    levels->LoadLevelData(0, Into(answer));
    EXPECT_EQ(answer.calls, 1);
    EXPECT_FALSE(answer.success);
    EXPECT_EQ(answer.path, "");
}

// ---- Item and tag catalogues --------------------------------------------------------------------

TEST_F(CatalogueStoreTest, ItemLookupFallsBackToDefault) {
    ObjectList* objects = ObjectList::Get();
    ASSERT_NE(objects, nullptr);
    // Covers exact matches by dataName and the fallback. A name that is not indexed, such as
    // "apple" with a small a, must return the Default record and not null.
    const struct {
        const char* name;
        const char* path;
    } cases[] = {
        {"Apple", "Data/Items/Apple"},
        {"Pear", "Data/Items/Item Pear"},      // by dataName, not by file name
        {"Item Pear", "Data/Items/Default"},
        {"apple", "Data/Items/Default"},       // names are case-sensitive
        {"", "Data/Items/Default"},
        {"Default", "Data/Items/Default"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ObjectData* kind = objects->LoadItemDataById(c.name);
        ASSERT_NE(kind, nullptr);
        EXPECT_EQ(kind->path, c.path);
    }
}

TEST_F(CatalogueStoreTest, TagLookupFallsBackToDefaultAndFailsWithoutIt) {
    TagList* tags = TagList::Get();
    ASSERT_NE(tags, nullptr);
    EXPECT_EQ(tags->LoadItemDataById("Crimson")->path, "Data/Tags/Crimson");
    EXPECT_EQ(tags->LoadItemDataById("Blue")->path, "Data/Tags/Default");

    // In a catalogue without a Default record, names that are present still resolve. Only a miss
    // needs the fallback and therefore throws.
    auto* bare = Load<TagList>("Broken/TagsWithoutDefault");
    ASSERT_NE(bare, nullptr);
    EXPECT_EQ(bare->LoadItemDataById("Red")->path, "Data/Tags/Red");
    try {
        bare->LoadItemDataById("Blue");
        ADD_FAILURE() << "expected a CatalogueError";
    } catch (const CatalogueError& e) {
        EXPECT_STREQ(e.what(), "catalogue 'Broken/TagsWithoutDefault': no record 'Blue' and no \"Default\" record");
    }
}

TEST_F(CatalogueStoreTest, BrokenItemCatalogueFailsItsFirstLookupAndKeepsWhatWasIndexed) {
    struct Case {
        const char* asset;
        std::string message;
        std::vector<std::string> logged;  // error lines besides the thrown message
    };
    // All three catalogues break at Items[1], by a repeated name, an empty entry and a file that
    // is not there. Items[0] is Apple each time, so exactly one record is indexed before the build
    // stops.
    const Case cases[] = {
        {"Broken/ObjectsSameName",
         "catalogue 'Broken/ObjectsSameName': Items[1] 'Data/Items/AppleTwin' repeats dataName 'Apple' of "
         "'Data/Items/Apple'",
         {}},
        {"Broken/ObjectsWithGap", "catalogue 'Broken/ObjectsWithGap': Items[1] is empty", {}},
        {"Broken/ObjectsMissing", "catalogue 'Broken/ObjectsMissing': Items[1] 'Data/Items/Gone' cannot be loaded",
         {"asset 'Data/Items/Gone' not found under " + kFixtureRoot.string()}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.asset);
        // Drops what earlier cases logged, so the comparison below sees the errors of this
        // catalogue alone.
        cap.Clear();
        auto* objects = Load<ObjectList>(c.asset);
        ASSERT_NE(objects, nullptr);
        try {
            objects->LoadItemDataById("Pear");
            ADD_FAILURE() << "expected a CatalogueError";
        } catch (const CatalogueError& e) {
            EXPECT_EQ(e.what(), c.message);
        }
        // The thrown message is not logged as well. Only the missing file adds a line, written
        // when the loader fails to find it.
        EXPECT_EQ(Errors(), c.logged);

        // The index stays as far as it got and is not rebuilt: Apple is found, Pear never is.
        ASSERT_TRUE(objects->ItemsDictionary.has_value());
        EXPECT_EQ(objects->ItemsDictionary->size(), 1u);
        EXPECT_EQ(objects->LoadItemDataById("Apple")->path, "Data/Items/Apple");
        // Only Apple is indexed, so there is no Default to fall back on and the lookup throws
        // again.
        EXPECT_THROW(objects->LoadItemDataById("Pear"), CatalogueError);
    }
}

TEST_F(CatalogueStoreTest, GenericLookupBuildsTheIndexOnceAndAnswersNoneWithoutOne) {
    TagList* tags = TagList::Get();
    ASSERT_NE(tags, nullptr);
    ProbeList probe;
    // Copies the list of references, so clearing it later leaves the real catalogue untouched.
    probe.Items = tags->Items;
    EXPECT_EQ(probe.LoadItemById("Crimson"), db.LoadPath<TagData>("Data/Tags/Crimson"));
    EXPECT_EQ(probe.LoadItemById("Blue"), nullptr) << "no Default fallback in the generic lookup";
    // Red was not asked for before the list is emptied. Finding it afterwards shows that the first
    // lookup indexed every entry and that later ones no longer read Items.
    probe.Items.clear();
    EXPECT_EQ(probe.LoadItemById("Red"), db.LoadPath<TagData>("Data/Tags/Red")) << "the index is never rebuilt";

    ProbeList empty;
    empty.Items = tags->Items;
    // With Init doing nothing there is no index to search. The lookup must answer null, and must
    // not build an index by another way.
    empty.skipInit = true;
    EXPECT_EQ(empty.LoadItemById("Red"), nullptr);
    EXPECT_FALSE(empty.ItemsDictionary.has_value());
}

// ---- Booster catalogue --------------------------------------------------------------------------

TEST_F(CatalogueStoreTest, BoosterLookupsUseTheNumberAsDataName) {
    // Boosters named "0", "2" and "3": three of them, so the clamp is 3.
    struct Case {
        int32_t number;
        bool clamped;
        const char* found;
    };
    // The number is turned into text and compared with dataName. With three boosters, 7 is lowered
    // to 3 and finds Three, while 1 is in range but has no booster of that name. Numbers below
    // zero are not raised, so -3 finds nothing. Without the clamp, 7 is not found.
    const Case cases[] = {
        {0, true, "Data/Boosters/Zero"},
        {1, true, nullptr},
        {2, true, "Data/Boosters/Two"},
        {3, true, "Data/Boosters/Three"},
        {7, true, "Data/Boosters/Three"},
        {-3, true, nullptr},
        {7, false, nullptr},
        {2, false, "Data/Boosters/Two"},
    };
    BoosterList* boosters = BoosterList::Get();
    ASSERT_NE(boosters, nullptr);
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.number) + (c.clamped ? " LoadLevelData" : " LoadItemDataById"));
        Answer answer;
        if (c.clamped)
            boosters->LoadLevelData(c.number, IntoBooster(answer));
        else
            boosters->LoadItemDataById(c.number, IntoBooster(answer));
        EXPECT_EQ(answer.calls, 1);
        EXPECT_EQ(answer.success, c.found != nullptr);
        EXPECT_EQ(answer.path, c.found ? c.found : "");
    }

    // The catalogue used above already has its index. A second one with the same entries starts
    // without, which shows that a lookup with a null callback builds it.
    BoosterList fresh;
    fresh.Items = boosters->Items;
    fresh.LoadLevelData(0, nullptr);
    ASSERT_TRUE(fresh.ItemsDictionary.has_value());
    EXPECT_EQ(fresh.ItemsDictionary->size(), 3u);
}

// ---- Picker lists -------------------------------------------------------------------------------

TEST_F(CatalogueStoreTest, PickerListsFollowCatalogueOrder) {
    TagList* tags = TagList::Get();
    ASSERT_NE(tags, nullptr);
    // Compares pairs in order, since a picker shows the records as the catalogue lists them and
    // does not sort them by name.
    EXPECT_THAT(tags->GetEnumerable(), ElementsAre(Pair("Red", db.LoadPath<TagData>("Data/Tags/Red")),
                                                   Pair("Crimson", db.LoadPath<TagData>("Data/Tags/Crimson")),
                                                   Pair("Default", db.LoadPath<TagData>("Data/Tags/Default"))));

    // Items::GetObjects labels by asset name, the catalogue's own list by dataName.
    ObjectData* pear = db.LoadPath<ObjectData>("Data/Items/Item Pear");
    // The second record separates the two labels: its asset is called "Item Pear" while its
    // dataName is "Pear".
    EXPECT_THAT(Items::GetObjects(), ElementsAre(Pair("Apple", db.LoadPath<ObjectData>("Data/Items/Apple")),
                                                 Pair("Item Pear", pear),
                                                 Pair("Default", db.LoadPath<ObjectData>("Data/Items/Default"))));
    ObjectList* objects = ObjectList::Get();
    ASSERT_NE(objects, nullptr);
    EXPECT_EQ(objects->GetEnumerable()[1], std::make_pair(std::string("Pear"), pear));

    // Unresolvable entries are left out rather than offered.
    auto* gappy = Load<ObjectList>("Broken/ObjectsWithGap");
    ASSERT_NE(gappy, nullptr);
    // The gap at Items[1] makes a lookup in this catalogue throw, but the picker list skips it, so
    // Pear moves up to second place.
    EXPECT_THAT(gappy->GetEnumerable(), ElementsAre(Pair("Apple", ::testing::_), Pair("Pear", pear)));

    BcScriptableObject<>::SetResources(nullptr);
    // Forgets earlier messages, so the single error counted below comes from the call made without
    // a database. The list itself is then empty.
    cap.Clear();
    EXPECT_TRUE(Items::GetObjects().empty());
    EXPECT_EQ(Errors().size(), 1u);
}

}  // namespace
