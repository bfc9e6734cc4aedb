/*
 * Drives the level select and the saved progress behind it in the running game. A test installs a
 * store, writes the highest level won, reloads the menu so that the buttons read it, then taps
 * buttons or plays a level to its win and checks the scene, the level controller and the store.
 * The store has to be in place before the reload, or the buttons show other progress. Level
 * indices and the stored value count from 0 while button names count from 1: index 5 is the button
 * Level6. Tests that need a second launch or other assets reset the game and the engine and set
 * them up again.
 */
#include "GameFixture.h"

#include "Consent/ConsentGate.h"
#include "Core/Presenter/LevelButton.h"
#include "Core/Presenter/Progression.h"
#include "Scenes/MenuScene.h"

#include "engine/app/StoreService.h"
#include "engine/core/Scene.h"
#include "engine/log/Log.h"
#include "engine/storage/KeyValueStore.h"
#include "engine/ui/Button.h"
#include "engine/ui/Popup.h"
#include "engine/ui/RectTransform.h"
#include "engine/ui/Text.h"
#include "engine/ui/UIManager.h"
#include "engine/ui/UiWidgets.h"
#include "packages/user-consent-module/Runtime/Scripts/LegalTerms.h"
#include "packages/user-consent-module/Runtime/Scripts/PersonalizedAds.h"

#include <climits>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <unistd.h>

using namespace trayful;
using engine::GameObject;
using trayfultest::GameFixture;

namespace {

// Searches depth first, the root included, and returns the first match, so of two objects with one
// name the earlier in the hierarchy wins. Null means that none was found.
GameObject* FindIn(GameObject& root, const std::string& name) {
    if (root.name == name) return &root;
    for (size_t i = 0; i < root.childCount(); ++i)
        if (GameObject* found = FindIn(*root.GetChild(i), name)) return found;
    return nullptr;
}

// A missing element and one without a Text both give "<no text>", so a failed lookup shows up as a
// failed comparison and not as a crash.
std::string TextOf(GameObject* element) {
    auto* text = element ? element->GetComponent<engine::Text>() : nullptr;
    return text ? text->text : "<no text>";
}

struct LevelSelectTest : GameFixture {
    void SetUp() override { SetUpGame(); }

    /// Puts a store in (in memory unless a file is given) in which the consent questions were
    /// answered on an earlier launch, so the level select takes taps at once. Once per engine.
    engine::KeyValueStore& UseStore(std::unique_ptr<engine::KeyValueStore> store = engine::KeyValueStore::InMemory()) {
        // The store is moved into the engine, so the returned reference must not be used after eng
        // is reset.
        engine::KeyValueStore& s = engine::InstallStore(*eng, std::move(store));
        s.SetInt(TModules::UserConsent::LegalTerms::PLAYER_PREFS_KEY, 1);
        s.SetInt(TModules::UserConsent::PersonalizedAds::PLAYER_PREFS_KEY, 0);
        s.SetInt(ConsentGate::kPersonalizedAdsAskedKey, 1);
        return s;
    }
    // A failed ASSERT returns from this helper only; the calling test goes on. Buttons found
    // before a reload belong to the old scene and have to be looked up again.
    void ReloadMenu() {
        ASSERT_TRUE(eng->scenes().LoadSceneNow(kMenuScene));
        eng->Step();  // the buttons start
    }
    /// Any object of the active scene, inactive ones included.
    GameObject* Find(const std::string& name) const {
        for (auto& root : eng->scenes().active()->roots())
            if (GameObject* found = FindIn(*root, name)) return found;
        return nullptr;
    }
    engine::Button* ButtonNamed(const std::string& name) const {
        GameObject* go = Find(name);
        return go ? go->GetComponent<engine::Button>() : nullptr;
    }
    // Takes the number shown to the player: Level(3) is the button whose levelIndex is 2.
    LevelButton* Level(int number) const {
        GameObject* go = Find("Level" + std::to_string(number));
        return go ? go->GetComponent<LevelButton>() : nullptr;
    }
    /// A tap through the pointer on the button's centre, and the frames for its click to land.
    void Tap(const engine::Button& button) {
        // The rect starts at a corner, so half its size is added: x 100 and width 60 put the tap
        // at 130.
        engine::Rect r = button.gameObject().GetComponent<engine::RectTransform>()->WorldRect();
        input->Tap({r.x + r.width / 2, r.y + r.height / 2});
        eng->StepFrames(3);
    }
    std::string ActiveScene() const { return eng->scenes().active()->name(); }
    /// Gives the level a plan of three goal apples and plays it to the win popup.
    void WinLevel(int index) {
        // Changes the level asset in memory, not its file, and has to come before PlayLevel, which
        // builds the level from it. The changed plan stays in place for as long as this engine
        // lives.
        LevelData* level = LevelList::Get()->Items[index].Get();
        // Three apples are exactly one match, and that match meets the only objective.
        level->items = {Defined("Apple", 3, true)};
        level->seconds = 60;
        GameplayController* gc = PlayLevel(index);
        ASSERT_NE(gc, nullptr);
        eng->StepSeconds(2.1);
        for (int i = 0; i < 3; ++i) PickAndSettle(*gc, "Apple");
        // The win popup comes 2 s after the win, so this wait ends just after it has opened.
        eng->StepSeconds(2.1);
        // Both halves are needed: a level that ended with objectives left was not won.
        ASSERT_TRUE(gc->levelEnded() && gc->objectives().empty()) << "level " << index << " won";
    }
};

}  // namespace

TEST_F(LevelSelectTest, ButtonsNamingNoLevelOfTheCatalogueAreNotClickable) {
    // Twelve levels make 0 to 11 the valid indices, so the cases sit on the last one, one past it
    // and one below the first.
    LevelList::Get()->Items.resize(12);
    struct Case {
        int levelIndex;
        bool clickable;
    };
    const Case cases[] = {{11, true}, {12, false}, {-1, false}};
    GameObject* canvas = engine::UiWidgets::CreateCanvas(*eng->scenes().active(), "Test buttons");
    std::vector<engine::Button*> buttons;
    for (const Case& c : cases) {
        engine::Button* b = engine::UiWidgets::CreateButton(*canvas, "Level " + std::to_string(c.levelIndex), "");
        // The index has to be set before the step below, in which the button starts and decides
        // whether it can be clicked.
        b->gameObject().AddComponent<LevelButton>()->levelIndex = c.levelIndex;
        buttons.push_back(b);
    }
    eng->Step();
    for (size_t i = 0; i < buttons.size(); ++i)
        EXPECT_EQ(buttons[i]->interactable(), cases[i].clickable) << "levelIndex " << cases[i].levelIndex;
}

TEST_F(LevelSelectTest, TappingAnOpenLevelPlaysIt) {
    // The level after the highest won is open: stored 1 opens index 2, which is button 3.
    UseStore().SetInt(Progression::kHighestLevelWonKey, 1);
    ReloadMenu();
    LevelButton* third = Level(3);
    ASSERT_NE(third, nullptr);
    ASSERT_FALSE(third->locked);
    Tap(*third->button());
    ASSERT_EQ(ActiveScene(), kGameplayScene);
    eng->Step();
    GameplayController* gc = GameplayController::Instance();
    ASSERT_NE(gc, nullptr);
    ASSERT_NE(gc->currentLevel, nullptr);
    EXPECT_EQ(gc->currentLevel->Index, 2);
    EXPECT_EQ(LevelController::Instance()->_currentLevelIndex, 2);
}

// The two presses test two barriers. A tap meets the button's own interactable state, while
// invoking onClick goes past it, so the click handler has to refuse a locked level itself.
TEST_F(LevelSelectTest, ALockedLevelCannotBeStarted) {
    struct Case {
        const char* how;
        std::function<void(LevelSelectTest&, engine::Button&)> press;
    };
    const Case cases[] = {
        {"tapped", [](LevelSelectTest& t, engine::Button& b) { t.Tap(b); }},
        {"clicked in code", [](LevelSelectTest& t, engine::Button& b) {
             b.onClick.Invoke();
             t.eng->StepFrames(2);
         }},
    };
    // Winning index 0 opens index 1, so button 2 is open and button 3 is the first locked one.
    UseStore().SetInt(Progression::kHighestLevelWonKey, 0);
    for (const Case& c : cases) {
        ReloadMenu();
        LevelButton* locked = Level(3);
        ASSERT_NE(locked, nullptr);
        EXPECT_TRUE(locked->locked);
        EXPECT_FALSE(locked->button()->interactable());
        EXPECT_NE(FindIn(locked->gameObject(), "Lock"), nullptr) << "it shows a lock";
        EXPECT_EQ(FindIn(Level(2)->gameObject(), "Lock"), nullptr) << "the next level to play is open";
        c.press(*this, *locked->button());
        EXPECT_EQ(ActiveScene(), kMenuScene) << c.how;
        // The controller's index is checked as well as the scene: a refused press must not leave
        // the locked level selected for the next play.
        EXPECT_EQ(LevelController::Instance()->_currentLevelIndex, 0) << c.how;
    }
    // This is the control for the tapped case: it proves that Tap reaches these buttons, so the
    // locked one did not stay put merely because the tap missed.
    Tap(*Level(2)->button());
    EXPECT_EQ(ActiveScene(), kGameplayScene) << "the same tap starts an open level";
}

TEST_F(LevelSelectTest, EveryLevelIsOnAPageAndTheSelectOpensOnTheNextToPlay) {
    // The new store holds no progress, so the select has to open on the first page.
    engine::KeyValueStore& store = UseStore();
    ReloadMenu();
    const int count = static_cast<int>(LevelList::Get()->Items.size());
    ASSERT_EQ(count, 36);
    for (int n = 1; n <= count; ++n) {
        LevelButton* b = Level(n);
        ASSERT_NE(b, nullptr) << "Level" << n;
        EXPECT_EQ(b->levelIndex, n - 1);
        EXPECT_EQ(TextOf(b->levelText.Get() ? &b->levelText->gameObject() : nullptr), std::to_string(n));
        // Taking 1 off first keeps the last level of a page on it: n = kPerPage gives 0 + 1 = page
        // 1, and n = kPerPage + 1 gives page 2.
        const int page = (n - 1) / LevelSelectLayout::kPerPage + 1;
        // Buttons on the hidden page are found too, because the search does not look at the active
        // state.
        EXPECT_EQ(b->gameObject().parent()->name, "Page" + std::to_string(page)) << "Level" << n;
    }
    EXPECT_TRUE(Find("Page1")->activeSelf());
    EXPECT_FALSE(Find("Page2")->activeSelf());
    EXPECT_FALSE(ButtonNamed("PreviousPage")->interactable());
    Tap(*ButtonNamed("NextPage"));
    EXPECT_FALSE(Find("Page1")->activeSelf());
    EXPECT_TRUE(Find("Page2")->activeSelf());
    EXPECT_EQ(TextOf(Find("PageLabel")), "Page 2 of 2");
    EXPECT_FALSE(ButtonNamed("NextPage")->interactable());

    // With 24 stored, index 25 is the next to play: button 26 is open, 27 is locked, and the
    // select has to turn to page 2 without a tap.
    store.SetInt(Progression::kHighestLevelWonKey, 24);
    ReloadMenu();
    EXPECT_TRUE(Find("Page2")->activeSelf()) << "level 26 is on the second page";
    EXPECT_FALSE(Level(26)->locked);
    EXPECT_TRUE(Level(27)->locked);
}

TEST_F(LevelSelectTest, ProgressIsKeptAcrossTwoLaunchesOnOneDataFolder) {
    std::filesystem::path folder = std::filesystem::temp_directory_path() / "trayful-progress-test";
    // The folder name is the same on every run, so progress left by an interrupted run would
    // otherwise be read as this one's.
    std::filesystem::remove_all(folder);
    const std::filesystem::path file = folder / "trayful.sqlite";

    UseStore(engine::KeyValueStore::OpenFile(file));
    WinLevel(0);
    // The first launch ends without a quit, as when the process is killed: the win was saved.
    game.reset();
    // The first engine has to be gone before its file is opened again, so that the second launch
    // reads what is on disk and not what was in memory.
    eng.reset();

    SetUpGame();
    // UseStore writes the consent answers again but no progress, so a level found won below can
    // only come from the first launch.
    UseStore(engine::KeyValueStore::OpenFile(file));
    ReloadMenu();
    EXPECT_EQ(Progression::HighestLevelWon(), 0);
    ASSERT_NE(Level(2), nullptr);
    EXPECT_FALSE(Level(2)->locked);
    EXPECT_TRUE(Level(2)->button()->interactable());
    EXPECT_TRUE(Level(3)->locked);
    game.reset();
    eng.reset();
    std::filesystem::remove_all(folder);
}

// A win has to save its index and already move the controller to the next level by the time the
// popup shows, before Next is pressed.
TEST_F(LevelSelectTest, AWinIsSavedAndTheNextLevelStopsAtTheLast) {
    struct Case {
        int won;
        int next;
        const char* label;
        bool saysLast;
    };
    // Index 35 is the last of 36 levels: 36 does not exist, so next stays at 35 and the popup
    // offers to play again. The wins run in rising order, so the stored value goes from 0 to 35.
    const Case cases[] = {{0, 1, "Next level", false}, {35, 35, "Play again", true}};
    engine::KeyValueStore& store = UseStore();
    for (const Case& c : cases) {
        WinLevel(c.won);
        EXPECT_EQ(store.GetInt(Progression::kHighestLevelWonKey, -1), c.won);
        EXPECT_EQ(LevelController::Instance()->_currentLevelIndex, c.next);
        engine::Popup* popup = engine::UIManager::current()->GetPopup("GameWInPopup");
        ASSERT_NE(popup, nullptr);
        ASSERT_TRUE(popup->IsVisible());
        std::string body = TextOf(FindIn(popup->gameObject(), "Body"));
        EXPECT_EQ(body.find("last level") != std::string::npos, c.saysLast) << body;
        EXPECT_EQ(TextOf(FindIn(*FindIn(popup->gameObject(), "Next"), "Label")), c.label);
        popup->main()->onClick.Invoke();
        eng->StepFrames(2);
        ASSERT_NE(GameplayController::Instance(), nullptr);
        ASSERT_NE(GameplayController::Instance()->currentLevel, nullptr);
        EXPECT_EQ(GameplayController::Instance()->currentLevel->Index, c.next) << "Next plays level " << c.next;
    }
}

TEST_F(LevelSelectTest, UnusableStoredProgressIsReportedAndLeftAsItIs) {
    struct Case {
        const char* name;
        std::function<void(engine::KeyValueStore&)> write;
        std::function<bool(const engine::KeyValueStore&)> unchanged;
    };
    // One value has the wrong type and one is below -1, the value that stands for no level won.
    // Each case reads its value back by the type it was written with.
    const Case cases[] = {
        {"text", [](engine::KeyValueStore& s) { s.SetString(Progression::kHighestLevelWonKey, "lots"); },
         [](const engine::KeyValueStore& s) { return s.GetString(Progression::kHighestLevelWonKey) == "lots"; }},
        {"below -1", [](engine::KeyValueStore& s) { s.SetInt(Progression::kHighestLevelWonKey, -5); },
         [](const engine::KeyValueStore& s) { return s.GetInt(Progression::kHighestLevelWonKey) == -5; }},
    };
    engine::KeyValueStore& store = UseStore();
    for (const Case& c : cases) {
        c.write(store);
        // The capture starts after the write, so it holds what the reload logs and nothing
        // earlier.
        engine::CaptureLog log;
        ReloadMenu();
        auto errors = log.Messages(engine::LogLevel::Error);
        // One reload gives one error, however many buttons ask for the progress.
        ASSERT_EQ(errors.size(), 1u) << c.name;
        EXPECT_NE(errors[0].find("'Trayful_HighestLevelWon' in the in-memory store"), std::string::npos) << errors[0];
        // Unusable progress counts as none: the first level stays open and the second locked.
        EXPECT_FALSE(Level(1)->locked) << c.name;
        EXPECT_TRUE(Level(2)->locked) << c.name;
        EXPECT_TRUE(c.unchanged(store)) << c.name;
    }
}

TEST_F(LevelSelectTest, SettingsShowTheLevelsWon) {
    UseStore().SetInt(Progression::kHighestLevelWonKey, 1);
    ReloadMenu();
    Tap(*ButtonNamed("Settings"));
    engine::Popup* popup = engine::UIManager::current()->GetPopup("PopupSettings");
    ASSERT_NE(popup, nullptr);
    EXPECT_TRUE(popup->IsVisible());
    // The stored value is an index, so the count is one higher: index 1 means levels 0 and 1, two
    // won.
    EXPECT_EQ(TextOf(FindIn(popup->gameObject(), "Body")), "Levels won: 2 of 36");
    EXPECT_EQ(popup->FindButton("Debug"), nullptr) << "the debug options belong to the gameplay scene";
}

TEST_F(LevelSelectTest, OutOfRangeProgressReadsAsNoneAndAWinSetsItAside) {
    // The largest int once overflowed "highest won + 1" and locked every level.
    for (int stored : {INT_MAX, Progression::kMaxLevelIndex + 1}) {
        SCOPED_TRACE(stored);
        // A store may be installed once per engine, so each value gets a new one, which also drops
        // the plan that WinLevel changed.
        game.reset();
        eng.reset();
        SetUpGame();
        engine::KeyValueStore& store = UseStore();
        store.SetInt(Progression::kHighestLevelWonKey, stored);
        engine::CaptureLog log;
        ReloadMenu();
        auto errors = log.Messages(engine::LogLevel::Error);
        ASSERT_EQ(errors.size(), 1u);
        EXPECT_NE(errors[0].find("holds " + std::to_string(stored) + ", not a level index"), std::string::npos) << errors[0];
        EXPECT_FALSE(Level(1)->locked);
        EXPECT_TRUE(Level(1)->button()->interactable());
        EXPECT_TRUE(Level(2)->locked);
        EXPECT_EQ(store.GetInt(Progression::kHighestLevelWonKey), stored) << "reading changes nothing";

        WinLevel(0);
        // The default -9 is neither a stored value nor the -1 for none, so a missing key cannot
        // pass for a result. The win has to replace the larger bad number: keeping the maximum of
        // the two would leave it there.
        EXPECT_EQ(store.GetInt(Progression::kHighestLevelWonKey, -9), 0);
        // The bad value is kept under the key with ".damaged" added, so the win does not destroy
        // it.
        EXPECT_EQ(store.GetInt(std::string(Progression::kHighestLevelWonKey) + ".damaged", -9), stored);
    }
    // The ends of the int range: INT_MAX - 1 won opens INT_MAX, the last sum that still fits,
    // while INT_MAX won is held to the last index, 35 of 36 levels.
    EXPECT_FALSE(Progression::IsUnlocked(1, INT_MIN));
    EXPECT_TRUE(Progression::IsUnlocked(INT_MAX, INT_MAX - 1));
    EXPECT_EQ(Progression::FirstOpenLevel(INT_MAX, 36), 35);
    EXPECT_EQ(Progression::NextLevel(INT_MAX, 36), 35);
}

TEST_F(LevelSelectTest, AWinIsOnDiskWhenItIsAnnounced) {
    std::filesystem::path folder = std::filesystem::temp_directory_path() / ("trayful-win-" + std::to_string(::getpid()));
    std::filesystem::remove_all(folder);
    const std::filesystem::path file = folder / "trayful.sqlite";
    // With an autosave interval of 1e9 s the timer cannot fire during the test, so only a save
    // made by the win itself can put the value on disk.
    UseStore(engine::KeyValueStore::OpenFile(file, {.autoSaveSeconds = 1e9}));

    LevelData* level = LevelList::Get()->Items[2].Get();
    level->items = {Defined("Apple", 3, true)};
    level->seconds = 60;
    GameplayController* gc = PlayLevel(2);
    ASSERT_NE(gc, nullptr);
    eng->StepSeconds(2.1);
    // Stops as soon as the win is traced, so the checks below run before the popup's 2 s are over.
    for (int i = 0; i < 3 && TraceOf("level_won").empty(); ++i) PickAndSettle(*gc, "Apple");
    ASSERT_EQ(TraceOf("level_won").size(), 1u);
    EXPECT_FALSE(engine::UIManager::current()->GetPopup("GameWInPopup")->IsVisible()) << "the popup comes 2 s later";
    // A second connection sees what a process started after a kill would.
    auto other = engine::KeyValueStore::OpenFile(file);
    EXPECT_EQ(other->GetInt(Progression::kHighestLevelWonKey, -9), 2);
    // The second connection is closed before the folder is removed.
    other.reset();
    game.reset();
    eng.reset();
    std::filesystem::remove_all(folder);
}

TEST_F(LevelSelectTest, ADamagedLevelFileCostsThatLevelOnly) {
    // A copy of the shipped assets with one level file emptied.
    const std::filesystem::path assets =
        std::filesystem::temp_directory_path() / ("trayful-damaged-level-" + std::to_string(::getpid()));
    std::filesystem::remove_all(assets);
    std::filesystem::copy(TRAYFUL_GAME_ASSETS, assets, std::filesystem::copy_options::recursive);
    // Empties the file in the copy only; the shipped assets stay as they are.
    std::ofstream(assets / "Data/Levels/Level 05.json", std::ios::trunc).flush();
    game.reset();
    eng.reset();
    trayful::GameSetup setup;
    setup.assetsRoot = assets;
    // The capture has to start before the game is set up, so that errors logged while the levels
    // load are in it too.
    engine::CaptureLog log;
    SetUpGame(setup);
    engine::KeyValueStore& store = UseStore();
    // With index 10 won, everything up to index 11 is unlocked, so button 6 can be refused only
    // for its damaged file and not for a lock.
    store.SetInt(Progression::kHighestLevelWonKey, 10);
    ReloadMenu();

    std::string problem = LevelList::Get()->LevelProblem(5);
    // Only the start of the message is compared; what the parser says after "malformed JSON" is
    // left open.
    EXPECT_NE(problem.find("'Data/Levels/Level 05' cannot be loaded (asset 'Data/Levels/Level 05': malformed JSON"),
              std::string::npos)
        << problem;
    bool logged = false;
    for (const std::string& e : log.Messages(engine::LogLevel::Error))
        logged |= e.find("Data/Levels/Level 05") != std::string::npos;
    EXPECT_TRUE(logged) << "the file is named in the log";
    LevelButton* broken = Level(6);
    ASSERT_NE(broken, nullptr);
    EXPECT_EQ(broken->problem, problem);
    EXPECT_FALSE(broken->selectable());
    EXPECT_FALSE(broken->button()->interactable());
    EXPECT_EQ(TextOf(FindIn(broken->gameObject(), "Unplayable")), "Damaged");
    EXPECT_EQ(TextOf(FindIn(broken->gameObject(), "Error")), problem);
    // Both neighbours of the damaged level, the first level and the last unlocked one have to stay
    // selectable.
    for (int number : {1, 5, 7, 12}) {
        EXPECT_TRUE(Level(number)->problem.empty()) << number;
        EXPECT_TRUE(Level(number)->selectable()) << number;
    }

    // Every other level plays: its clock, its plan and its items.
    for (int index : {4, 6}) {
        GameplayController* gc = PlayLevel(index);
        ASSERT_NE(gc, nullptr);
        ASSERT_NE(gc->currentLevel, nullptr) << index;
        EXPECT_EQ(gc->currentLevel->Index, index);
        EXPECT_GT(gc->timer(), 0) << index;
        EXPECT_FALSE(gc->prefabList().empty()) << index;
        EXPECT_TRUE(gc->levelBuildErrors().empty()) << index;
        ASSERT_TRUE(eng->scenes().LoadSceneNow(kMenuScene));
    }
    game.reset();
    eng.reset();
    // Removed last, when no engine works from these assets any more.
    std::filesystem::remove_all(assets);
}

TEST_F(LevelSelectTest, NextAfterAWinStepsOverADamagedLevel) {
    const std::filesystem::path assets =
        std::filesystem::temp_directory_path() / ("trayful-next-damaged-" + std::to_string(::getpid()));
    std::filesystem::remove_all(assets);
    std::filesystem::copy(TRAYFUL_GAME_ASSETS, assets, std::filesystem::copy_options::recursive);
    // This text is valid JSON, but its fields are an array where a level has an object, so the
    // file fails after parsing and not during it.
    std::ofstream(assets / "Data/Levels/Level 05.json", std::ios::trunc) << "{\"type\": \"LevelData\", \"fields\": []}";
    game.reset();
    eng.reset();
    trayful::GameSetup setup;
    setup.assetsRoot = assets;
    SetUpGame(setup);
    UseStore();
    WinLevel(4);
    // Index 4 is won and 5 is damaged, so next has to be 6. The controller holds it before the
    // popup's button is pressed.
    EXPECT_EQ(LevelController::Instance()->_currentLevelIndex, 6);
    engine::UIManager::current()->GetPopup("GameWInPopup")->main()->onClick.Invoke();
    eng->StepFrames(2);
    ASSERT_NE(GameplayController::Instance(), nullptr);
    ASSERT_NE(GameplayController::Instance()->currentLevel, nullptr);
    EXPECT_EQ(GameplayController::Instance()->currentLevel->Index, 6);
    game.reset();
    eng.reset();
    std::filesystem::remove_all(assets);
}
