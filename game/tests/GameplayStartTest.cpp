/*
 * Starts levels in a headless engine and checks what the start leaves behind: objectives, spawn
 * list, placed items, timer and log lines. Most tests write a plan into level 0 and then load the
 * gameplay scene, so data must be edited before the load. The controller they get back has already
 * run its Start. Its prefabList holds the kinds in spawn order and _levelObjects the items made
 * from them, which lets tests match the two by index. The timer starts about two seconds after
 * spawning, so tests that expect it running step the engine further.
 */
#include "GameFixture.h"

#include "Core/Data/ObjectList.h"
#include "Core/Data/TagData.h"
#include "Core/Presenter/PrefabLibrary.h"
#include "Scenes/GameplayScene.h"

#include "engine/core/Scene.h"
#include "engine/log/Log.h"
#include "engine/physics/Collider.h"
#include "engine/physics/MeshCollider.h"
#include "engine/render/Texture.h"
#include "engine/resources/Resources.h"

#include <map>

using namespace trayful;
using trayfultest::GameFixture;

namespace {

// Starts the game with its default setup before each test. Kind gives access to the loaded data
// object that spawning reads, so a change made through it affects levels loaded afterwards.
struct LevelStartTest : GameFixture {
    void SetUp() override { SetUpGame(); }
    ObjectData* Kind(const std::string& name) { return ObjectList::Get()->LoadItemDataById(name); }
    TagData* Tag(const std::string& name) { return game->resources().LoadPath<TagData>("Data/Tags/" + name); }
    static std::map<std::string, int> CountByKind(const GameplayController& gc) {
        std::map<std::string, int> out;
        for (auto* k : gc.prefabList()) out[k->dataName]++;
        return out;
    }
};

}  // namespace

TEST_F(LevelStartTest, SpawnedItemsCarryTheirKindInsideTheSpawnArea) {
    GameplayController* gc = PlayLevel(0);
    ASSERT_NE(gc, nullptr);
    ASSERT_NE(gc->currentLevel, nullptr);
    EXPECT_EQ(gc->currentLevel->Index, 0);
    // Equal sizes are asserted, not just expected, because the loop indexes both lists with the
    // same i.
    ASSERT_EQ(gc->_levelObjects.size(), gc->prefabList().size());
    for (size_t i = 0; i < gc->_levelObjects.size(); ++i) {
        SelectItemTest* item = gc->_levelObjects[i].Get();
        ASSERT_NE(item, nullptr);
        EXPECT_EQ(item->gameObject().name, gc->prefabList()[i]->dataName) << "no (Clone) suffix";
        EXPECT_EQ(item->objectData, gc->prefabList()[i]);
        EXPECT_EQ(item->gameObject().parent(), gc->spawnpoint.Get());
    }
    // A completed spawn ends with this collider disabled.
    // KindWithoutTemplateStopsSpawningAndKeepsTheSpawnArea checks the opposite after a failed one.
    EXPECT_FALSE(gc->spawnpoint->GetComponent<engine::Collider>()->enabled()) << "the spawn area is switched off";
    for (auto& slot : gc->objectInPanel) { EXPECT_TRUE(slot.isFree); }
    EXPECT_TRUE(gc->matchDictionary.empty());
    // The timer already holds the level's full time but hasn't begun to count down in these first
    // frames.
    EXPECT_FLOAT_EQ(gc->timer(), static_cast<float>(gc->currentLevel->seconds));
    EXPECT_EQ(gc->objectivesList().size(), gc->objectives().size());
}

TEST_F(LevelStartTest, SpawnPositionsAreInsideTheAreaAtTheSpawnHeight) {
    // The scene's Start spawns after that frame's physics phase, so the positions read right
    // after the frame are the ones the clones were given.
    GameplayController* gc = PlayPlan({Defined("Apple", 30, false)});
    ASSERT_NE(gc, nullptr);
    engine::Bounds area = gc->spawnpoint->GetComponent<engine::Collider>()->bounds();
    // The height comes from the spawn point's own position, not from the bounds of the area, which
    // limit only x and z. The small slack covers float rounding.
    float height = gc->spawnpoint->transform.position().y;
    ASSERT_EQ(gc->_levelObjects.size(), 30u);
    for (auto& ref : gc->_levelObjects) {
        engine::Vec3 p = ref->transform().position();
        EXPECT_GE(p.x, area.min().x - 1e-4f);
        EXPECT_LE(p.x, area.max().x + 1e-4f);
        EXPECT_GE(p.z, area.min().z - 1e-4f);
        EXPECT_LE(p.z, area.max().z + 1e-4f);
        EXPECT_NEAR(p.y, height, 1e-4f);
    }
}

// Ranges exclude their upper end, so {n, n + 1} pins a random draw to n and lets the test expect
// exact counts whichever kinds are picked.
TEST_F(LevelStartTest, EachEntryTypeMakesItsObjectivesAndSpawnListInOrder) {
    Items random;
    random.selectionType = ObjectSelectionType::RANDOM;
    random.isGameGoal = true;
    random.goalObjects = 1;
    random.numberOfGoalsObjectsToSpawn = {3, 4};  // always 3
    random.noGoalsObjects = 1;
    random.numberOfObjectsToSpawn = {5, 6};  // 5 rounds down to 3
    Items byTag;
    byTag.selectionType = ObjectSelectionType::RANDOM_BY_COLLECTION;
    byTag.isGameGoal = true;
    byTag.goalObjects = 1;
    byTag.numberOfGoalsObjectsToSpawn = {32, 33};  // 32 rounds down to 30
    // Without distractors, the entry adds nothing to the spawn list except its goal items.
    byTag.noGoalsObjects = 0;
    byTag.tags = {engine::AssetRef<TagData>("Data/Tags/Gem", &game->resources())};
    GameplayController* gc = PlayPlan({Defined("Apple", 4, true), random, byTag});
    ASSERT_NE(gc, nullptr);
    ASSERT_EQ(gc->objectives().size(), 3u);
    // The walk relies on objectives keeping the order of the plan. A container sorted by name
    // would mix up the counts whenever a randomly picked name sorted elsewhere.
    auto it = gc->objectives().begin();
    EXPECT_EQ(it->first, "Apple");
    // Counts of DEFINED entries are taken as they are: 4 stays 4 although it isn't a multiple of
    // three, unlike the drawn counts below.
    EXPECT_EQ(it->second, 4) << "a DEFINED goal of 4 shows 4";
    ++it;
    EXPECT_EQ(it->second, 3) << "goal range (3, 4) always gives 3";
    // The picked kind is known only at run time, so its name is kept for checking the spawn list
    // after the iterator moves on.
    std::string randomGoal = it->first;
    ++it;
    EXPECT_EQ(it->second, 30) << "32 rounds down to 30";
    ObjectData* gem = Kind(it->first);
    EXPECT_TRUE(gem->HasTag(Tag("Gem"))) << it->first << " came from the Gem pool";
    // Widgets follow the objectives, in the same order.
    ASSERT_EQ(gc->objectivesList().size(), 3u);
    // Widgets are matched to objectives by position, so a widget list in another order fails even
    // if it holds the same kinds.
    size_t i = 0;
    for (auto& [name, q] : gc->objectives()) {
        EXPECT_EQ(gc->objectivesList()[i]->dataName, name);
        EXPECT_EQ(gc->objectivesList()[i]->quantityText->text, std::to_string(q));
        EXPECT_TRUE(gc->objectivesList()[i]->gameObject().activeSelf());
        ++i;
    }
    // The spawn list: 4 Apples first, then the random goal's 3, the distractor's 3, the Gem's 30.
    ASSERT_EQ(gc->prefabList().size(), 4u + 3 + 3 + 30);
    // The 40 entries fall into blocks: 0 to 3 Apples, 4 to 6 the random goal, 7 to 9 the
    // distractor, 10 to 39 the Gem goal. Goals come before distractors within an entry.
    for (int k = 0; k < 4; ++k) { EXPECT_EQ(gc->prefabList()[k]->dataName, "Apple"); }
    for (int k = 4; k < 7; ++k) { EXPECT_EQ(gc->prefabList()[k]->dataName, randomGoal); }
    EXPECT_NE(gc->prefabList()[7]->dataName, randomGoal) << "picks of one level are distinct kinds";
}

TEST_F(LevelStartTest, RoundingTable) {
    struct Case {
        int lo, hi, expected;
    };
    // Drawn counts go down to a multiple of three: 5 gives 3, 32 gives 30 and 6 stays 6. A draw of
    // 2 gives 0, which leaves an empty level that must still load.
    const Case cases[] = {{5, 6, 3}, {32, 33, 30}, {2, 3, 0}, {3, 4, 3}, {6, 7, 6}};
    for (const Case& c : cases) {
        Items e;
        e.selectionType = ObjectSelectionType::RANDOM;
        e.noGoalsObjects = 1;
        e.numberOfObjectsToSpawn = {c.lo, c.hi};
        // Each round replaces the plan and loads the scene again, so the controller has to be
        // fetched anew.
        GameplayController* gc = PlayPlan({e});
        ASSERT_NE(gc, nullptr);
        EXPECT_EQ(gc->prefabList().size(), static_cast<size_t>(c.expected)) << "raw " << c.lo;
    }
}

TEST_F(LevelStartTest, GoalPickOfZeroRegistersNoObjective) {
    Items e;
    e.selectionType = ObjectSelectionType::RANDOM;
    e.isGameGoal = true;
    e.goalObjects = 1;
    // The draw is 1 or 2 and both round down to 0, so the result doesn't depend on the random
    // sequence. The Apple entry after it shows that an empty goal doesn't stop the rest of the
    // plan.
    e.numberOfGoalsObjectsToSpawn = {1, 3};
    e.noGoalsObjects = 0;
    GameplayController* gc = PlayPlan({e, Defined("Apple", 3, true)});
    ASSERT_NE(gc, nullptr);
    ASSERT_EQ(gc->objectives().size(), 1u) << "an objective of 0 could never be completed";
    EXPECT_EQ(gc->objectives().begin()->first, "Apple");
}

TEST_F(LevelStartTest, UsedUpPoolNeverLoopsAndGoalKindsStayDistinct) {
    // The capture has to exist before the level loads, since the messages are written during the
    // load.
    engine::CaptureLog log;
    Items e;
    e.selectionType = ObjectSelectionType::RANDOM_BY_COLLECTION;
    e.tags = {engine::AssetRef<TagData>("Data/Tags/Gem", &game->resources())};
    e.isGameGoal = true;
    e.goalObjects = 20;  // more goals than the pool has kinds
    e.numberOfGoalsObjectsToSpawn = {3, 4};
    e.noGoalsObjects = 2;
    e.numberOfObjectsToSpawn = {3, 4};
    GameplayController* gc = PlayPlan({e});
    ASSERT_NE(gc, nullptr);
    // A set drops repeated names, so equal sizes prove that no kind is a goal twice.
    std::set<std::string> goals;
    for (auto& [name, q] : gc->objectives()) goals.insert(name);
    EXPECT_EQ(goals.size(), gc->objectives().size());
    // The pool runs out before 20 goals are found. The load must then end with the goals it has
    // and log the shortage, without the failure line that the last check rules out.
    EXPECT_LT(gc->objectives().size(), 20u);
    EXPECT_TRUE(log.Contains("already in use"));
    EXPECT_FALSE(log.Contains(engine::LogLevel::Info, "GetObjectsToSpawn: An item"));
}

// Test mode ignores the level's plan: the spawn list is the whole catalogue in its own order,
// compared by pointer, with one entry per kind.
TEST_F(LevelStartTest, TestModeSpawnsEveryKindOnceWithoutObjectives) {
    GameSetup setup;
    // SetUp has already built a game with the default setup, and the flag is passed at
    // construction, so everything is built again. The game goes first because it was created on
    // this engine, the same order as in TearDown.
    game.reset();
    eng.reset();
    setup.testObjects = true;
    SetUpGame(setup);
    GameplayController* gc = PlayLevel(0);
    ASSERT_NE(gc, nullptr);
    EXPECT_TRUE(gc->objectives().empty());
    auto& items = ObjectList::Get()->Items;
    ASSERT_EQ(gc->prefabList().size(), items.size());
    for (size_t i = 0; i < items.size(); ++i) { EXPECT_EQ(gc->prefabList()[i], items[i].Get()); }
}

TEST_F(LevelStartTest, FailuresLogTheirStageAndTheLevelStillStarts) {
    struct Case {
        const char* name;
        // The plan is built by a function because Defined needs the resources of the running game,
        // which the table reaches through the fixture passed in.
        std::function<std::vector<Items>(LevelStartTest&)> plan;
        const char* logged;
        size_t spawned;
    };
    // A failure keeps what was listed before it and drops the rest. In the first case the 3 Apples
    // stay and the 3 Pears after the bad entry are missing, so 3 items appear, not 6. In the last,
    // the second Apple entry adds nothing to the first one's 3.
    const Case cases[] = {
        {"bad selection type",
         [](LevelStartTest& t) {
             Items bad;
             bad.selectionType = static_cast<ObjectSelectionType>(7);
             return std::vector<Items>{t.Defined("Apple", 3, false), bad, t.Defined("Pear", 3, false)};
         },
         "GetObjectsToSpawn: ", 3},
        {"empty tag pool",
         [](LevelStartTest& t) {
             Items e;
             e.selectionType = ObjectSelectionType::RANDOM_BY_COLLECTION;
             e.noGoalsObjects = 1;
             return std::vector<Items>{t.Defined("Pear", 3, false), e};
         },
         "GetObjectsToSpawn: ", 3},
        {"goal kind twice",
         [](LevelStartTest& t) {
             return std::vector<Items>{t.Defined("Apple", 3, true), t.Defined("Apple", 3, true)};
         },
         "GetObjectsToSpawn: ", 3},
    };
    for (const Case& c : cases) {
        // A new capture per case keeps a message from an earlier case from satisfying this one.
        engine::CaptureLog log;
        engine::Trace::ClearCaptured();
        GameplayController* gc = PlayPlan(c.plan(*this));
        ASSERT_NE(gc, nullptr) << c.name;
        EXPECT_TRUE(log.Contains(engine::LogLevel::Info, c.logged)) << c.name;
        EXPECT_EQ(gc->_levelObjects.size(), c.spawned) << c.name;
        // Just past the two-second wait between spawning and the start of the timer.
        eng->StepSeconds(2.1);
        EXPECT_TRUE(gc->timerIsRunning()) << c.name << ": the level still starts";
    }
}

TEST_F(LevelStartTest, KindWithoutTemplateStopsSpawningAndKeepsTheSpawnArea) {
    engine::CaptureLog log;
    // The name is changed before the load, so the template lookup fails at the second entry. The 3
    // Apples are already placed by then, while Pear and Star items never appear.
    Kind("Pear")->prefab.name = "No such template";
    GameplayController* gc = PlayPlan({Defined("Apple", 3, false), Defined("Pear", 3, false), Defined("Star", 3, false)});
    ASSERT_NE(gc, nullptr);
    EXPECT_TRUE(log.Contains(engine::LogLevel::Info, "SpawnObjects: "));
    EXPECT_EQ(gc->_levelObjects.size(), 3u) << "the entries after the failure are not spawned";
    // A full spawn switches the area off at its end; finding it still on shows that spawning
    // stopped before that step. The timer starts all the same.
    EXPECT_TRUE(gc->spawnpoint->GetComponent<engine::Collider>()->enabled());
    eng->StepSeconds(2.1);
    EXPECT_TRUE(gc->timerIsRunning());
}

TEST_F(LevelStartTest, MissingLevelIsReportedAndNothingStarts) {
    engine::CaptureLog log;
    // The level stays at position 0 of the list and only its Index changes, which shows that
    // levels are looked up by that field and not by position.
    LevelList::Get()->Items[0].Get()->Index = 99;  // no level answers index 0 any more
    GameplayController* gc = PlayLevel(0);
    ASSERT_NE(gc, nullptr);
    EXPECT_TRUE(log.Contains(engine::LogLevel::Info, "Level not found"));
    EXPECT_TRUE(gc->_levelObjects.empty());
    // Longer than the usual two-second wait, so a timer that was merely late would be caught
    // running.
    eng->StepSeconds(3);
    EXPECT_FALSE(gc->timerIsRunning());
}

TEST_F(LevelStartTest, SpawnedNotificationComesBeforeHideLoadingViewAndTheTimer) {
    std::vector<std::string> order;
    LevelController::Instance()->_currentLevelIndex = 0;
    eng->scenes().LoadScene(kGameplayScene);
    // The two frames of PlayLevel are taken apart here. After this one the scene is loaded but its
    // Start hasn't run, the only moment when listeners can be added in time for the spawn
    // notification.
    eng->Step();
    GameplayController* gc = GameplayController::Instance();
    ASSERT_NE(gc, nullptr);
    gc->onLevelSpawned.AddListener([&] { order.push_back("event"); });
    gc->onLevelSpawnedEvent.AddListener([&] { order.push_back("scene callback"); });
    eng->Step();
    EXPECT_EQ(order, (std::vector<std::string>{"event", "scene callback"}));
    // The wait is measured from the frame in which the items spawned. The three-second limit on
    // the loop ends the test with a failure, not a hang, if the timer never starts.
    double spawnedAt = eng->time().unscaledTime;
    while (!gc->timerIsRunning() && eng->time().unscaledTime < spawnedAt + 3) eng->Step();
    // The timer is looked at only between frames, so the measured wait may be off by one frame of
    // a sixtieth of a second.
    EXPECT_NEAR(eng->time().unscaledTime - spawnedAt, 2.0, 1.0 / 60 + 1e-6);
    // Comparing the whole list also proves that the signal was sent once and that no other went
    // out.
    EXPECT_EQ(Signals(), std::vector<std::string>{"HideLoadingView"});
}

TEST_F(LevelStartTest, LevelAboveTheCatalogueAsksForTheLastIndex) {
    int count = static_cast<int>(LevelList::Get()->Items.size());
    // The controller exists even though no level was found, so a non-null controller doesn't
    // promise a non-null currentLevel.
    GameplayController* gc = PlayLevel(count + 5);
    ASSERT_NE(gc, nullptr);
    // No level has Index == count, so the clamp reports it missing.
    EXPECT_EQ(gc->currentLevel, nullptr);
}

TEST_F(GameFixture, SecondLevelControllerLeavesOneKeepingItsIndex) {
    SetUpGame();
    LevelController* first = LevelController::Instance();
    ASSERT_NE(first, nullptr);
    // Two steps up and one down take the index from 0 to 1. A value other than the starting one is
    // needed to tell a kept controller from a fresh one.
    first->LoadNextLevel();
    first->LoadNextLevel();
    first->LoadPreviousLevel();
    // Clears the request left by the first controller, so that the one found later can only come
    // from after this point.
    engine::Screen::ClearResolutionRequest();
    eng->scenes().LoadScene(kMenuScene);  // its LevelController copy must destroy itself
    // The load applies at the end of the first frame; the second gives the new scene's objects
    // time to start and the surplus controller time to go.
    eng->StepFrames(2);
    EXPECT_EQ(eng->FindObjectsOfType<LevelController>().size(), 1u);
    EXPECT_EQ(LevelController::Instance(), first);
    EXPECT_EQ(first->GetCurrentLevel(), 1);
    EXPECT_TRUE(engine::Screen::HasResolutionRequest()) << "the copy asks for the resolution too";
    first->LoadLevel(0);
    first->LoadPreviousLevel();
    EXPECT_EQ(first->GetCurrentLevel(), -1);
}

TEST_F(LevelStartTest, TemplatesAreFoundInTheLoadedSceneOnlyAndLevelsStartAlikeAfterAReload) {
    // The templates' lookups and the hulls, hull points and contact pools kept across loads:
    // a reloaded level finds the new scene's templates (the old ones are gone with their scene),
    // and its items get the same colliders as on the first load.
    game->PrepareLevels();
    GameplayController* gc = PlayPlan({Defined("Apple", 3, false), Defined("Star", 3, false)});
    ASSERT_NE(gc, nullptr);
    engine::GameObject* first = PrefabLibrary::FindTemplate("Star");
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(&first->scene(), eng->scenes().active());
    EXPECT_EQ(PrefabLibrary::FindTemplate("No such template"), nullptr);
    // Items of one kind overwrite each other's entry, so the map holds one hull per kind, that of
    // its last item.
    auto hullOf = [](GameplayController& c) {
        std::map<std::string, std::vector<engine::Vec3>> out;  // kind -> its items' hull points
        for (auto& ref : c._levelObjects)
            out[ref->gameObject().name] = ref->gameObject().GetComponent<engine::MeshCollider>()->convexPoints();
        return out;
    };
    // The points are copied out before the reload, because the items they come from are destroyed
    // with their scene.
    auto before = hullOf(*gc);
    // The Ref turns false when its object is destroyed. The plain pointer `first` can't tell and
    // mustn't be used after the reload.
    engine::Ref<engine::GameObject> oldTemplate(first);
    gc = PlayPlan({Defined("Apple", 3, false), Defined("Star", 3, false)});
    ASSERT_NE(gc, nullptr);
    EXPECT_FALSE(oldTemplate) << "the first scene's template went with it";
    engine::GameObject* second = PrefabLibrary::FindTemplate("Star");
    ASSERT_NE(second, nullptr);
    EXPECT_EQ(&second->scene(), eng->scenes().active());
    // The points are compared exactly, with no tolerance: the reload has to give the very same
    // hulls, not merely similar ones.
    EXPECT_EQ(hullOf(*gc), before);
    // Matching hulls alone don't prove that contacts still work, so the items get three seconds to
    // drop and must end up on the floor.
    eng->StepSeconds(3);
    for (auto& ref : gc->_levelObjects)
        EXPECT_GT(ref->gameObject().transform.position().y, -0.5f) << "an item fell through the floor";
}

TEST_F(LevelStartTest, IconsAreMadeWhenFirstAskedForAndOnce) {
    // A kind's icon is drawn only when a widget first asks for it, and once; a maker that gives
    // nothing is not asked again, and a library that is gone is not asked at all.
    engine::GameObject* holder = eng->scenes().active()->CreateGameObject("Icons");
    auto* library = holder->AddComponent<PrefabLibrary>();
    // Counts the calls of all three makers together, so each check below shows whether the lookup
    // just before it ran a maker.
    int made = 0;
    auto texture = engine::Texture::Solid(2, 2, engine::Vec4(1));
    library->AddIcon("Lazy", [&] { ++made; return texture; });
    library->AddIcon("Nothing", [&]() -> std::shared_ptr<engine::Texture> { ++made; return nullptr; });
    EXPECT_EQ(made, 0);
    EXPECT_EQ(PrefabLibrary::FindIcon("Lazy"), texture);
    EXPECT_EQ(PrefabLibrary::FindIcon("Lazy"), texture);
    // The second lookup was answered from the stored texture; otherwise the count would be 2.
    EXPECT_EQ(made, 1);
    EXPECT_EQ(PrefabLibrary::FindIcon("Nothing"), nullptr);
    EXPECT_EQ(PrefabLibrary::FindIcon("Nothing"), nullptr);
    // One more call, not two: an empty result is remembered just like a texture.
    EXPECT_EQ(made, 2);
    library->AddIcon("Later", [&] { ++made; return texture; });
    // Destroying the holder takes the library with it at once, without waiting for a frame.
    // "Later" was never looked up before, so an unchanged count of 2 shows that its maker wasn't
    // run for a library already gone.
    eng->DestroyImmediate(*holder);
    EXPECT_EQ(PrefabLibrary::FindIcon("Later"), nullptr);
    EXPECT_EQ(made, 2);
}
