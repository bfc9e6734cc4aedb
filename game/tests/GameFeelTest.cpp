/*
 * Plays small levels in a stepped engine and checks what the player sees and hears: sounds, combo
 * texts, the clock, booster uses, popups, settings and level select. The fixtures build on one
 * another: one starts a level from a plan of items, one adds an allowance of booster uses, and one
 * relaunches the game on a store file. Taps go through the input at a button's centre, and results
 * are read from the scene or from the captured trace. The trace keeps growing until it is cleared,
 * so counts depend on where a test clears it. Time moves only when a test steps the engine, and a
 * level's clock starts about two seconds in.
 */
#include "GameFixture.h"

#include "Core/Presenter/BoosterCharges.h"
#include "Core/Presenter/GameFeel.h"
#include "Core/Presenter/GameSettings.h"
#include "Core/Presenter/GameSounds.h"
#include "Core/Presenter/LevelIntro.h"
#include "Core/Presenter/Progression.h"
#include "Core/Data/DataAssetTypes.h"
#include "GameplayTestAccess.h"

#include "engine/audio/AudioMixer.h"
#include "engine/core/Scene.h"
#include "engine/log/Log.h"
#include "engine/resources/Resources.h"
#include "engine/serial/JsonSerializer.h"
#include "engine/ui/Button.h"
#include "engine/ui/Contrast.h"
#include "engine/ui/Image.h"
#include "engine/ui/Popup.h"
#include "engine/ui/RectTransform.h"
#include "engine/ui/Text.h"
#include "engine/ui/UIManager.h"

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <unistd.h>
#include <limits>
#include <map>
#include <optional>

using namespace trayful;
using trayfultest::GameFixture;

namespace {

struct GameFeelTest : GameFixture {
    GameplayController* gc = nullptr;
    void SetUp() override { SetUpGame(); }
    // Starts a level with the given items and steps past the delay before the clock runs, so the
    // seconds a test steps afterwards come off the clock. The controller is handed over through gc
    // because ASSERT can be used only in a function returning void.
    void Play(std::vector<Items> plan, int seconds = 60) {
        gc = PlayPlan(std::move(plan), seconds);
        ASSERT_NE(gc, nullptr);
        eng->StepSeconds(2.1);  // the clock starts
    }
    // The names of the captured sounds, oldest first, so back() is the latest. An entry without a
    // name gives an empty string and keeps its place.
    static std::vector<std::string> Sounds() {
        std::vector<std::string> out;
        for (auto& line : TraceOf("sound")) out.push_back(line.value("sound", ""));
        return out;
    }
    static int Count(const std::vector<std::string>& list, std::string_view what) {
        return static_cast<int>(std::count(list.begin(), list.end(), what));
    }
    // Gives null when the object is not found, so a test that expects the text to be showing can
    // use it directly.
    engine::Text* TextNamed(const std::string& name) const {
        engine::GameObject* g = eng->Find(name);
        return g ? g->GetComponent<engine::Text>() : nullptr;
    }
    // Searches only below the given root, since the same button name can occur elsewhere. A null
    // root gives null, so the result of Find can be passed straight in.
    engine::Button* ButtonIn(engine::GameObject* root, const std::string& name) const {
        std::vector<engine::Button*> buttons;
        if (root) root->GetComponentsInChildren<engine::Button>(buttons);
        for (auto* b : buttons)
            if (b->gameObject().name == name) return b;
        return nullptr;
    }
    // Taps the middle of the button's rectangle on screen instead of calling its handler, so a
    // button that is covered or misplaced would not respond. The two frames let the tap be handled
    // before the test looks at the result, and they also move game time on a little.
    void Tap(engine::Button& b) {
        engine::Rect r = b.gameObject().GetComponent<engine::RectTransform>()->WorldRect();
        input->Tap({r.x + r.width / 2, r.y + r.height / 2});
        eng->StepFrames(2);
    }
    static std::string Label(engine::Button& b) {
        engine::GameObject* label = b.gameObject().FindChild("Label");
        return label ? label->GetComponent<engine::Text>()->text : "";
    }
};

}  // namespace

TEST(GameFeelClock, ReadsMinutesAndTwoDigitSecondsRoundedUp) {
    struct Case {
        float left;
        const char* shown;
    };
    // Part seconds count up to the next whole one, so 0:00 shows only when no time is left: 52.3
    // becomes 53, and 179.99 becomes 180, shown as 3:00. There are no hours, so 3599.5 gives
    // 60:00. Negative and NaN values read as 0:00.
    const Case cases[] = {
        {180, "3:00"}, {179.99f, "3:00"}, {179, "2:59"}, {60, "1:00"}, {59.5f, "1:00"}, {52.3f, "0:53"},
        {10, "0:10"},  {9.01f, "0:10"},   {5, "0:05"},   {0.01f, "0:01"}, {0, "0:00"},  {-0.5f, "0:00"},
        {600, "10:00"}, {3599.5f, "60:00"}, {std::numeric_limits<float>::quiet_NaN(), "0:00"},
    };
    for (const Case& c : cases) EXPECT_EQ(GameFeel::ClockText(c.left), c.shown) << c.left;
}

TEST_F(GameFeelTest, TheClockShowsMinutesAndSecondsWhileTheControllerKeepsItsOwnText) {
    // PlayPlan is called directly because Play would step past the moment before the clock starts,
    // which is checked first.
    gc = PlayPlan({Defined("Apple", 3, true)}, 60);
    ASSERT_NE(gc, nullptr);
    EXPECT_EQ(TextNamed("Timer text")->text, "1:00") << "before the clock starts";
    EXPECT_EQ(gc->_timerText->text, "1:01") << "the controller's text is its own";
    // About 2 seconds go to the start delay and 7.5 to the clock. That leaves roughly 52.5, which
    // rounds up to 0:53.
    eng->StepSeconds(2.1 + 7.5);
    EXPECT_EQ(TextNamed("Timer text")->text, "0:53");
}

TEST_F(GameFeelTest, EachMomentPlaysItsSound) {
    Play({Defined("Apple", 6, true), Defined("Pear", 3, false)});
    // Drops the sounds of the level's start, so index 0 is the sound of the pick.
    engine::Trace::ClearCaptured();
    PickAndSettle(*gc, "Pear");
    auto sounds = Sounds();
    ASSERT_GE(sounds.size(), 2u);
    EXPECT_EQ(sounds[0], GameSounds::kTap) << "at the pick";
    EXPECT_EQ(sounds[1], GameSounds::kLand) << "when the item settles in its slot";
    PickAndSettle(*gc, "Pear");
    PickAndSettle(*gc, "Pear");
    sounds = Sounds();
    EXPECT_EQ(Count(sounds, GameSounds::kMatch), 1);
    EXPECT_EQ(Count(sounds, GameSounds::kCombo), 0) << "a first match is no combo";
    // Six apples are planned and three are picked, so this match leaves apples over and does not
    // finish the level. It must follow the pears without a pause, or the chain would have ended.
    for (int i = 0; i < 3; ++i) PickAndSettle(*gc, "Apple");
    sounds = Sounds();
    EXPECT_EQ(Count(sounds, GameSounds::kMatch), 2);
    EXPECT_EQ(Count(sounds, GameSounds::kCombo), 1) << "a second match within the window";
    ASSERT_FALSE(TraceOf("combo").empty());
    EXPECT_EQ(TraceOf("combo").back()["text"], "Great!");
    // One feedback entry for each match, in order, naming the kind that was matched.
    auto matches = TraceOf("feedback");
    ASSERT_EQ(matches.size(), 2u);
    EXPECT_EQ(matches[0]["item"], "Pear") << "the burst takes the matched kind";
    EXPECT_EQ(matches[1]["item"], "Apple");

    engine::Button* fan = ButtonIn(eng->Find("Boosters"), "Fan");
    ASSERT_NE(fan, nullptr);
    Tap(*fan);
    EXPECT_EQ(Sounds().back(), GameSounds::kBooster);
}

TEST_F(GameFeelTest, ComboTextsFollowTheChain) {
    // The text depends on the length of the chain: none for 1, a word for 2, and from 3 on the
    // number itself.
    EXPECT_EQ(GameFeel::ComboText(1), "");
    EXPECT_EQ(GameFeel::ComboText(2), "Great!");
    EXPECT_EQ(GameFeel::ComboText(3), "Combo x3");
    EXPECT_EQ(GameFeel::ComboText(7), "Combo x7");
    Play({Defined("Apple", 3, false), Defined("Pear", 3, false), Defined("Star", 3, false)});
    for (int i = 0; i < 3; ++i) PickAndSettle(*gc, "Apple");
    eng->StepSeconds(4);  // longer than the chain's window
    for (int i = 0; i < 3; ++i) PickAndSettle(*gc, "Pear");
    EXPECT_TRUE(TraceOf("combo").empty()) << "a slow second match starts a new chain";
    // The stars follow the pears at once, so the chain counts 2 and reads "Great!". Had the slow
    // pear match counted as well, this would be "Combo x3".
    for (int i = 0; i < 3; ++i) PickAndSettle(*gc, "Star");
    ASSERT_EQ(TraceOf("combo").size(), 1u);
    EXPECT_EQ(TextNamed("Combo")->text, "Great!");
    EXPECT_TRUE(TextNamed("Combo")->gameObject().activeSelf());
    eng->StepSeconds(1.5);
    // Find returning nothing is the sign that the text is hidden, whereas it was found and active
    // just above.
    EXPECT_FALSE(eng->Find("Combo")) << "the text fades out and hides";
}

TEST_F(GameFeelTest, TheLastTenSecondsTurnTheClockRedAndTickOncePerSecond) {
    // A 14 second level reaches the warning quickly: 3.5 seconds of play leave about 10.5, just
    // above the limit, and 4 more leave about 6.5.
    Play({Defined("Apple", 3, true)}, 14);
    engine::Image* bg = eng->Find("Timer background")->GetComponent<engine::Image>();
    engine::Text* text = TextNamed("Timer text");
    // The colour is kept while there is no warning yet, so the later check can tell "unchanged"
    // from "red".
    const engine::Vec4 normal = bg->color;
    eng->StepSeconds(3.5);  // 10.5 s left
    EXPECT_EQ(Count(Sounds(), GameSounds::kTick), 0) << "no warning above 10 s";
    EXPECT_EQ(bg->color, normal);
    eng->StepSeconds(4);
    auto* feel = eng->FindObjectOfType<GameFeel>();
    ASSERT_NE(feel, nullptr);
    EXPECT_TRUE(feel->warning());
    EXPECT_EQ(bg->color, feel->warningBackground);
    const int ticks = Count(Sounds(), GameSounds::kTick);
    // Going from 10.5 to 6.5 passes about four whole seconds. The range allows one either way,
    // because the exact frame on which the clock started is not fixed.
    EXPECT_GE(ticks, 3);
    EXPECT_LE(ticks, 5);
    EXPECT_GE(engine::ContrastRatio(text->color, bg->color), 4.5f) << "white on the warning red stays readable";
    eng->StepSeconds(1);
    // One more second must add exactly one tick. A tick on every frame would add many.
    EXPECT_EQ(Count(Sounds(), GameSounds::kTick), ticks + 1) << "one tick a second, not one a frame";
}

TEST_F(GameFeelTest, FrostKeepsTheClockReadable) {
    Play({Defined("Apple", 3, true)});
    engine::GameObject* background = eng->Find("Timer background");
    engine::Text* text = TextNamed("Timer text");
    // The signal is sent straight to the UI, so the frost can be checked without tapping the
    // booster or spending a use of it.
    engine::UIManager::current()->SendSignal("Boosters", "FreezeOn");
    engine::GameObject* frost = background->FindChild("Frost");
    ASSERT_TRUE(frost->activeSelf());
    // The frost lies over the clock's background and lets it show through, so what the player sees
    // behind the text is the blend of the two. The contrast is measured against that, not against
    // either colour alone.
    const engine::Vec4 seen = engine::BlendOver(background->GetComponent<engine::Image>()->color, frost->GetComponent<engine::Image>()->color);
    const float ratio = engine::ContrastRatio(text->color, seen);
    std::printf("frost: clock text contrast %.2f:1\n", ratio);
    EXPECT_GE(ratio, 4.5f);
    engine::UIManager::current()->SendSignal("Boosters", "FreezeOff");
    EXPECT_EQ(text->color, engine::Vec4(1, 1, 1, 1)) << "the clock's own colours come back";
}

TEST_F(GameFeelTest, TheLosePopupSaysWhyAndOffersTryAgainAndHome) {
    struct Case {
        const char* name;
        LoseReason reason;
        const char* title;
    };
    const Case cases[] = {{"clock", LoseReason::TimeUp, "Time's up"}, {"tray", LoseReason::TrayFull, "The tray is full"}};
    for (const Case& c : cases) {
        // The clock case gets 3 seconds so that time runs out soon. The tray case gets 60, so the
        // clock cannot end the level before the tray is full.
        gc = PlayPlan({Defined("Apple", 3, true), Defined("Pear", 3, false), Defined("Star", 3, false), Defined("Banana", 3, false)},
                      c.reason == LoseReason::TimeUp ? 3 : 60);
        ASSERT_NE(gc, nullptr) << c.name;
        // Cleared for each case; otherwise the lose sound of the first would be counted again in
        // the second.
        engine::Trace::ClearCaptured();
        if (c.reason == LoseReason::TimeUp) {
            // About 2 seconds of delay and 3 on the clock make 5, so 7 is past the end with some
            // to spare.
            eng->StepSeconds(7);
        } else {
            // Seven items, no three alike: the last one fills the tray without a match.
            for (const char* k : {"Pear", "Pear", "Star", "Star", "Apple", "Apple", "Banana"}) PickAndSettle(*gc, k);
        }
        ASSERT_TRUE(gc->levelEnded()) << c.name;
        EXPECT_EQ(gc->loseReason(), c.reason) << c.name;
        ASSERT_FALSE(TraceOf("level_lost").empty()) << c.name;
        EXPECT_EQ(TraceOf("level_lost").back()["reason"], c.reason == LoseReason::TimeUp ? "time up" : "tray full") << c.name;
        engine::Popup* popup = engine::UIManager::current()->GetPopup("GameOverPopup");
        ASSERT_NE(popup, nullptr);
        EXPECT_TRUE(popup->IsVisible()) << c.name;
        EXPECT_EQ(TextNamed("Title")->text, c.title) << c.name;
        ASSERT_NE(popup->FindButton("Retry"), nullptr);
        EXPECT_EQ(Label(*popup->FindButton("Retry")), "Try again");
        EXPECT_EQ(Count(Sounds(), GameSounds::kLose), 1) << c.name;
        eng->Step();
    }
    // The popup of the last case is still open here, so Home is tapped on a lost level. The scene
    // changes on a later step, not within the tap.
    Tap(*engine::UIManager::current()->GetPopup("GameOverPopup")->FindButton("Home"));
    eng->Step();
    EXPECT_EQ(eng->scenes().active()->name(), kMenuScene);
}

TEST_F(GameFeelTest, AWinPlaysTheChimeAndTheConfetti) {
    // The three apples are the whole plan, so the third pick both makes the match and wins the
    // level.
    Play({Defined("Apple", 3, true)});
    for (int i = 0; i < 3; ++i) PickAndSettle(*gc, "Apple");
    EXPECT_EQ(Count(Sounds(), GameSounds::kWin), 1);
    auto* feel = eng->FindObjectOfType<GameFeel>();
    ASSERT_NE(feel, nullptr);
    ASSERT_EQ(feel->confetti.size(), 4u);
    for (auto& c : feel->confetti) EXPECT_TRUE(c->IsPlaying());
}

namespace {

struct ChargesTest : GameFeelTest {
    BoosterCharges* charges = nullptr;
    /// Plays a small level with the allowance given (nullopt: the record has none).
    void PlayWith(std::optional<std::map<std::string, int32_t>> allowance) {
        // The allowance is written into the first level's record before Play, because the charges
        // are read when the level starts. Setting it afterwards would leave the badges as they
        // were.
        LevelList::Get()->Items[0].Get()->boosterCharges = std::move(allowance);
        Play({Defined("Apple", 6, true), Defined("Pear", 6, false)});
        charges = eng->FindObjectOfType<BoosterCharges>();
        ASSERT_NE(charges, nullptr);
    }
    engine::Button* Booster(const std::string& name) const { return ButtonIn(eng->Find("Boosters"), name); }
    // Tells three states apart: "hidden" for an unlimited booster, "0" for one used up or not
    // granted, and otherwise the uses left. The count is not read while the badge is hidden.
    std::string Badge(const std::string& name) const {
        engine::GameObject* badge = Booster(name)->gameObject().FindChild("Charges");
        if (!badge->activeSelf()) return "hidden";
        return badge->FindChild("Count")->GetComponent<engine::Text>()->text;
    }
};

}  // namespace

TEST_F(ChargesTest, EachTapSpendsOneUseAndAtZeroTheButtonGreysAndExplains) {
    // Covers the different allowances in one level: several uses, one use, none from the start,
    // and Undo left out of the list.
    PlayWith(std::map<std::string, int32_t>{{"Fan", 2}, {"Freeze", 1}, {"Magnet", 0}});
    EXPECT_EQ(Badge("Fan"), "2");
    EXPECT_EQ(Badge("Freeze"), "1");
    EXPECT_EQ(Badge("Magnet"), "0");
    EXPECT_EQ(Badge("Undo"), "hidden") << "a booster the record does not list is unlimited";
    engine::Image* face = Booster("Fan")->gameObject().GetComponent<engine::Image>();
    // Taken while uses remain, to compare with the greyed face at 0.
    const engine::Vec4 lively = face->color;

    engine::Trace::ClearCaptured();
    Tap(*Booster("Fan"));
    EXPECT_EQ(Badge("Fan"), "1");
    EXPECT_EQ(TraceOf("booster").size(), 1u) << "the fan blew";
    Tap(*Booster("Fan"));
    EXPECT_EQ(Badge("Fan"), "0");
    EXPECT_NE(face->color, lively) << "greyed at 0";
    Tap(*Booster("Fan"));
    // The count stays at 2 while booster_refused gets its first entry, so a tap is either played
    // or refused, not both.
    EXPECT_EQ(TraceOf("booster").size(), 2u) << "the third tap plays nothing";
    ASSERT_EQ(TraceOf("booster_refused").size(), 1u);
    EXPECT_EQ(TraceOf("booster_refused")[0]["booster"], "Fan");
    engine::GameObject* notice = eng->Find("Booster notice");
    ASSERT_NE(notice, nullptr) << "the refusal shows";
    EXPECT_EQ(notice->FindChild("Text")->GetComponent<engine::Text>()->text, "No more fans in this level");
    EXPECT_EQ(Sounds().back(), GameSounds::kDenied);
    // Two seconds are enough for the notice to go away by itself, without another tap.
    eng->StepSeconds(2);
    EXPECT_EQ(eng->Find("Booster notice"), nullptr) << "and goes";

    Tap(*Booster("Magnet"));
    EXPECT_TRUE(TraceOf("pick").empty()) << "a magnet granted 0 times never pulls";
    // Four taps on an unlimited booster with an empty tray: there is nothing to undo, but that is
    // no refusal, so the total below stays at 2.
    for (int i = 0; i < 4; ++i) Tap(*Booster("Undo"));
    EXPECT_EQ(Badge("Undo"), "hidden");
    EXPECT_EQ(TraceOf("booster_refused").size(), 2u) << "only the fan and the magnet were refused";
}

TEST_F(ChargesTest, WithoutAnAllowanceEveryBoosterIsUnlimited) {
    PlayWith(std::nullopt);
    for (const char* name : {"Fan", "Freeze", "Magnet", "Undo"}) EXPECT_EQ(Badge(name), "hidden") << name;
    for (int i = 0; i < 5; ++i) Tap(*Booster("Fan"));
    EXPECT_EQ(TraceOf("booster").size(), 5u);
    EXPECT_TRUE(TraceOf("booster_refused").empty());
    // Unlimited is a value of its own, so callers must compare with kUnlimited before treating the
    // result as a number of uses.
    EXPECT_EQ(charges->Remaining("Fan"), BoosterCharges::kUnlimited);
}

TEST_F(ChargesTest, AnUndoOfAnEmptyTraySpendsNothing) {
    PlayWith(std::map<std::string, int32_t>{{"Undo", 1}});
    // A use is spent when the undo has an effect, not when the button is tapped. With 1 use
    // granted, two taps on an empty tray leave it at 1.
    Tap(*Booster("Undo"));
    Tap(*Booster("Undo"));
    EXPECT_EQ(Badge("Undo"), "1") << "nothing in the tray, nothing spent";
    PickAndSettle(*gc, "Pear");
    Tap(*Booster("Undo"));
    EXPECT_EQ(Badge("Undo"), "0");
    // The item needs a moment to travel back, so the tray is read after a second and not straight
    // after the tap.
    eng->StepSeconds(1);
    EXPECT_EQ(Tray(*gc)[0], "") << "the pear went back";
    PickAndSettle(*gc, "Pear");
    Tap(*Booster("Undo"));
    EXPECT_EQ(Tray(*gc)[0], "Pear") << "no use left";
    // Only the last tap was refused. The two on the empty tray had a use available and did
    // nothing, which is not the same.
    EXPECT_EQ(TraceOf("booster_refused").size(), 1u);
}

TEST_F(ChargesTest, ANegativeAllowanceIsReportedAndCountsAsUnlimited) {
    // The log has to be captured before the level starts, because the allowance is checked then.
    engine::CaptureLog log;
    PlayWith(std::map<std::string, int32_t>{{"Fan", -2}, {"Freeze", 1}});
    auto errors = log.Messages(engine::LogLevel::Error);
    // Exactly one error: the valid Freeze entry is not reported along with the bad one and, as the
    // last line shows, keeps its own count.
    ASSERT_EQ(errors.size(), 1u);
    // The message must give the field, the value and the level, so that the bad record can be
    // found among all the levels.
    EXPECT_NE(errors[0].find("boosterCharges.Fan is -2"), std::string::npos) << errors[0];
    EXPECT_NE(errors[0].find("Level 00"), std::string::npos) << errors[0];
    EXPECT_EQ(charges->Remaining("Fan"), BoosterCharges::kUnlimited);
    EXPECT_EQ(charges->Remaining("Freeze"), 1);
}

TEST(ChargesRecords, TheShippedLevelsGrantOneOrTwoOfEachAndOlderRecordsReadAsUnlimited) {
    // The records are loaded straight from the game's assets without an engine. Their types must
    // be registered first, so that LoadPath can create LevelData.
    engine::Resources db(TRAYFUL_GAME_ASSETS);
    ASSERT_TRUE(RegisterDataAssetTypes(db));
    // Files are numbered from 0 with two digits, so this covers "Level 00" to "Level 35".
    for (int i = 0; i < 36; ++i) {
        char path[64];
        std::snprintf(path, sizeof path, "Data/Levels/Level %02d", i);
        auto* level = db.LoadPath<LevelData>(path);
        ASSERT_NE(level, nullptr) << path;
        ASSERT_TRUE(level->boosterCharges.has_value()) << path;
        for (const char* b : {"Fan", "Freeze", "Magnet", "Undo"}) {
            // Checked before at(), which throws on a missing key and would end the test without
            // saying which level and booster were at fault.
            ASSERT_TRUE(level->boosterCharges->count(b)) << path << " " << b;
            EXPECT_GE(level->boosterCharges->at(b), 1) << path << " " << b;
            EXPECT_LE(level->boosterCharges->at(b), 2) << path << " " << b;
        }
    }
    // A record without the key leaves the optional empty, and that is what "unlimited" is read
    // from. A default of zero uses would have locked every booster in such levels.
    LevelData older;
    ASSERT_TRUE(engine::Json::FromJson(R"({"Index": 3, "seconds": 60, "items": []})", older));
    EXPECT_FALSE(older.boosterCharges.has_value());
}

namespace {

/// Two launches of the game on one store file: what the first switches, the second finds.
struct SettingsRunsTest : GameFeelTest {
    std::filesystem::path folder;
    // Does not call the base SetUp, so no game is running until the test calls Launch. The process
    // id keeps runs going on at the same time in separate folders, and the removal clears anything
    // left by an earlier process that had the same id.
    void SetUp() override {
        folder = std::filesystem::temp_directory_path() / ("trayful-settings-" + std::to_string(::getpid()));
        std::filesystem::remove_all(folder);
        std::filesystem::create_directories(folder);
    }
    void TearDown() override {
        // The base goes first, so its clean-up still finds the store file in place. The folder is
        // removed last.
        GameFeelTest::TearDown();
        std::filesystem::remove_all(folder);
    }
    void Launch() {
        // The game holds on to the engine it was built with, so it is destroyed first. Both are
        // gone before the same file is opened again, as they would be after a real exit.
        game.reset();
        eng.reset();
        engine::KeyValueStore& store = StartEngine(engine::KeyValueStore::OpenFile(folder / "trayful.sqlite"));
        // Both answers are stored before Start, so the game finds them there and the test can go
        // straight to a level.
        store.SetInt("TOS_AND_PP_1_ACCEPTED", 1);
        store.SetInt("Trayful_PersonalizedAdsAsked", 1);
        game = std::make_unique<trayful::Game>(*eng);
        ASSERT_TRUE(game->Start());
        gc = PlayLevel(0);
        ASSERT_NE(gc, nullptr);
    }
    // Opens the popup by a real tap on the HUD. EXPECT is used because ASSERT cannot appear in a
    // function that returns a value.
    engine::Popup* OpenSettings() {
        Tap(*ButtonIn(eng->Find("HUD"), "Settings button"));
        engine::Popup* popup = engine::UIManager::current()->GetPopup("PopupSettings");
        EXPECT_TRUE(popup && popup->IsVisible());
        return popup;
    }
};

}  // namespace

TEST_F(SettingsRunsTest, SoundMusicAndRelaxedAreSavedAcrossLaunches) {
    Launch();
    auto* mixer = engine::AudioMixer::current();
    EXPECT_TRUE(mixer->effectsEnabled());
    EXPECT_TRUE(mixer->musicEnabled());
    EXPECT_EQ(mixer->music(), GameSounds::kMusic) << "the loop plays from the start";
    engine::Popup* popup = OpenSettings();
    ASSERT_NE(popup, nullptr);
    EXPECT_EQ(TextNamed("Title")->text, "Paused");
    for (const char* b : {"Close", "Restart", "Home", "Sound", "Music", "Relaxed", "Ads"}) EXPECT_NE(popup->FindButton(b), nullptr) << b;
    EXPECT_EQ(Label(*popup->FindButton("Close")), "Resume");
    EXPECT_EQ(Label(*popup->FindButton("Sound")), "Sound: On");
    EXPECT_EQ(Label(*popup->FindButton("Ads")), "Ad choices: personalised");
    // Cleared so that the list holds the sounds of this one tap. The click is still heard because
    // effects are on at the moment the button is pressed.
    engine::Trace::ClearCaptured();
    Tap(*popup->FindButton("Sound"));
    EXPECT_EQ(Sounds(), (std::vector<std::string>{std::string(GameSounds::kButton)})) << "the click sounds before the switch";
    Tap(*popup->FindButton("Music"));
    Tap(*popup->FindButton("Relaxed"));
    EXPECT_TRUE(popup->IsVisible()) << "the switches keep the popup open";
    EXPECT_EQ(Label(*popup->FindButton("Sound")), "Sound: Off");
    EXPECT_EQ(Label(*popup->FindButton("Music")), "Music: Off");
    EXPECT_EQ(Label(*popup->FindButton("Relaxed")), "Relaxed mode (no clock): On");
    EXPECT_FALSE(mixer->effectsEnabled());
    EXPECT_FALSE(mixer->musicEnabled());
    // The same button press as before, now with effects off, must leave no sound entry at all.
    engine::Trace::ClearCaptured();
    Tap(*popup->FindButton("Close"));
    EXPECT_FALSE(popup->IsVisible());
    EXPECT_TRUE(TraceOf("sound").empty()) << "switched off, the button is silent";

    Launch();  // the first launch's engine went without a save of its own: the switches saved at once
    // The first mixer went with its engine, so the pointer is fetched again. The same holds for
    // the popup further down.
    mixer = engine::AudioMixer::current();
    EXPECT_FALSE(mixer->effectsEnabled());
    EXPECT_FALSE(mixer->musicEnabled());
    EXPECT_TRUE(TraceOf("music").empty()) << "the music waits for its switch";
    // Well past the usual delay of about two seconds, so a clock that was merely late would be
    // running by now.
    eng->StepSeconds(5);
    EXPECT_FALSE(gc->timerIsRunning()) << "relaxed: the clock never runs";
    // The clock still holds the level's full time, and the display shows an infinity sign in place
    // of minutes and seconds.
    EXPECT_FLOAT_EQ(gc->timer(), static_cast<float>(gc->currentLevel->seconds));
    EXPECT_EQ(TextNamed("Timer text")->text, "\u221E");
    popup = OpenSettings();
    EXPECT_EQ(Label(*popup->FindButton("Sound")), "Sound: Off");
    // Relaxed was on, so this tap switches it off. The change must reach the level being played,
    // without a restart.
    Tap(*popup->FindButton("Relaxed"));
    Tap(*popup->FindButton("Close"));
    eng->StepSeconds(1.5);
    EXPECT_TRUE(gc->timerIsRunning()) << "switched off in a level, the clock runs on";
    EXPECT_LT(gc->timer(), static_cast<float>(gc->currentLevel->seconds));
}

TEST_F(GameFeelTest, ABadStoredSwitchIsReportedAndReadsAsTheDefault) {
    engine::CaptureLog log;
    // Two kinds of bad value: text where a number belongs, and a number that is neither 0 nor 1.
    // Both read as on, the default, with one error apiece.
    engine::PersistentStore()->SetString(GameSettings::kSoundKey, "loud");
    engine::PersistentStore()->SetInt(GameSettings::kMusicKey, 7);
    EXPECT_TRUE(GameSettings::Sound());
    EXPECT_TRUE(GameSettings::Music());
    auto errors = log.Messages(engine::LogLevel::Error);
    ASSERT_EQ(errors.size(), 2u);
    EXPECT_NE(errors[0].find("'Trayful_Sound' in the in-memory store is not 0 or 1"), std::string::npos) << errors[0];
    // Reading does not repair the entry. The bad text stays in the store until something writes
    // the setting.
    EXPECT_EQ(engine::PersistentStore()->GetString(GameSettings::kSoundKey), "loud") << "left as it is";
}

TEST(LevelIntroText, NamesEachObjectiveWithItsQuantityInPlainWords) {
    // The last two names are joined by "and", earlier ones by commas, and an empty list gives an
    // empty text. A quantity of 1 keeps the singular.
    EXPECT_EQ(LevelIntro::CardText({{"Apple", 9}, {"Pear", 9}}), "Collect 9 Apples and 9 Pears");
    EXPECT_EQ(LevelIntro::CardText({{"Cherry", 6}, {"Leaf", 3}, {"Topaz", 12}}), "Collect 6 Cherries, 3 Leaves and 12 Topazes");
    EXPECT_EQ(LevelIntro::CardText({{"Dice", 3}}), "Collect 3 Dice");
    EXPECT_EQ(LevelIntro::CardText({{"Star", 1}}), "Collect 1 Star");
    EXPECT_EQ(LevelIntro::CardText({}), "");
    // A "y" after a consonant becomes "ies", as in Rubies, but after a vowel it just takes an "s",
    // as in Keys. Leaf and Dice, above, show an irregular plural and a word that does not change.
    EXPECT_EQ(LevelIntro::Plural("Ruby", 2), "Rubies");
    EXPECT_EQ(LevelIntro::Plural("Key", 2), "Keys");
}

TEST_F(GameFeelTest, TheStartCardShowsTheObjectivesForAMomentAndTheFirstLevelPointsAtATap) {
    // The shipped first level is used instead of a plan, because both the objectives on the card
    // and the hand belong to it.
    gc = PlayLevel(0);
    ASSERT_NE(gc, nullptr);
    eng->Step();
    ASSERT_EQ(TraceOf("start_card").size(), 1u);
    EXPECT_EQ(TraceOf("start_card")[0]["text"], "Collect 9 Apples and 9 Pears");
    engine::GameObject* card = eng->Find("Start card");
    ASSERT_NE(card, nullptr);
    EXPECT_TRUE(eng->Find("Icon 0") && eng->Find("Icon 1"));
    EXPECT_EQ(eng->Find("Icon 2"), nullptr) << "two objectives, two icons";
    auto* intro = eng->FindObjectOfType<LevelIntro>();
    ASSERT_NE(intro, nullptr);
    EXPECT_FALSE(intro->handShown()) << "not over the card";
    eng->StepSeconds(1.6);
    EXPECT_EQ(eng->Find("Start card"), nullptr) << "gone after 1.5 s";
    // Together with the step above this makes about 2.2 seconds, past the start of the clock. The
    // hand appears only then, after the card has gone.
    eng->StepSeconds(0.6);  // the clock starts
    EXPECT_TRUE(intro->handShown());
    PickAndSettle(*gc, "Apple");
    EXPECT_FALSE(intro->handShown()) << "the first pick ends the lesson";
    // One entry for showing the hand and one for hiding it, so it did not come back after the
    // pick.
    EXPECT_EQ(TraceOf("hand").size(), 2u);

    gc = PlayLevel(1);
    // Long enough for the card to go and the clock to start, so the hand would be showing by now
    // if this level had one.
    eng->StepSeconds(3);
    EXPECT_FALSE(eng->FindObjectOfType<LevelIntro>()->handShown()) << "only the first level shows the hand";
}

TEST_F(GameFeelTest, TheLevelSelectShowsBestTimesAndSaysWhatOpensALockedLevel) {
    Play({Defined("Apple", 3, true)}, 60);
    eng->StepSeconds(10);
    for (int i = 0; i < 3; ++i) PickAndSettle(*gc, "Apple");
    eng->StepSeconds(2.5);  // the win popup
    const int best = Progression::BestTimeLeft(0);
    // Ten of the 60 seconds are stepped, so at most 50 can be left. The picks take some time too,
    // and the lower bound of 40 leaves room for that.
    EXPECT_GE(best, 40);
    EXPECT_LE(best, 50);
    // The time recorded is the time left, so more is better: 3.2 must not replace the best. 58.1
    // does, and is rounded up to 59 just as the clock would show it.
    Progression::RecordTimeLeft(0, 3.2f);
    EXPECT_EQ(Progression::BestTimeLeft(0), best) << "a slower win keeps the best";
    Progression::RecordTimeLeft(0, 58.1f);
    EXPECT_EQ(Progression::BestTimeLeft(0), 59);

    eng->scenes().LoadScene(kMenuScene);
    eng->StepFrames(2);
    // Progress counts levels from 0 while the buttons count from 1, so the best time of level 0
    // appears on "Level1".
    engine::GameObject* level1 = eng->Find("Level1");
    ASSERT_NE(level1, nullptr);
    ASSERT_NE(level1->FindChild("Best"), nullptr);
    EXPECT_EQ(level1->FindChild("Best")->GetComponent<engine::Text>()->text, "0:59 left");
    EXPECT_EQ(eng->Find("Level2")->FindChild("Best"), nullptr) << "not won yet";

    engine::GameObject* level3 = eng->Find("Level3");
    // The resting position is noted before the tap, to show both that the button moves and that it
    // returns to exactly the same place.
    const engine::Vec2 rest = level3->GetComponent<engine::RectTransform>()->anchoredPosition;
    engine::Button* cover = ButtonIn(level3, "Locked");
    ASSERT_NE(cover, nullptr);
    Tap(*cover);
    // With the two frames inside Tap this is still early in the shake, while the button is away
    // from its place.
    eng->StepFrames(3);
    EXPECT_NE(level3->GetComponent<engine::RectTransform>()->anchoredPosition, rest) << "it shakes";
    ASSERT_EQ(TraceOf("level_locked").size(), 1u);
    // Only the first level has been won, so level 2 is open and level 3 waits for it. The notice
    // names the level just before the locked one.
    EXPECT_EQ(TextNamed("LockNotice")->text, "Win level 2 to open level 3");
    EXPECT_EQ(eng->scenes().active()->name(), kMenuScene) << "a locked level does not start";
    eng->StepSeconds(2.1);
    EXPECT_EQ(level3->GetComponent<engine::RectTransform>()->anchoredPosition, rest) << "and comes to rest";
    EXPECT_EQ(eng->Find("LockNotice"), nullptr);
}

TEST_F(GameFeelTest, ARelaxedWinCountsForProgressButSetsNoBestTime) {
    // Set before the level starts, so the clock does not run at any point in it.
    GameSettings::SetRelaxed(true);
    Play({Defined("Apple", 3, true)}, 60);
    eng->StepSeconds(3);
    EXPECT_FALSE(gc->timerIsRunning());
    for (int i = 0; i < 3; ++i) PickAndSettle(*gc, "Apple");
    eng->StepSeconds(2.5);
    // Levels count from 0, so 0 means that the first level is won. The best time stays at -1,
    // which means none, because with the clock stopped the full 60 seconds would always be left.
    EXPECT_EQ(Progression::HighestLevelWon(), 0);
    EXPECT_EQ(Progression::BestTimeLeft(0), -1);
}

TEST(GameSoundsBank, EverySoundIsMadeAudibleInRangeAndTheMusicLoopsWithoutAClick) {
    engine::Engine eng;
    // No audio device is opened, so the test also runs on a machine without sound. The clips are
    // made at the mixer's sample rate, which the loop checks.
    engine::AudioMixer& mixer = engine::AudioMixer::Install(eng, {.openDevice = false, .sampleRate = 22050});
    GameSounds::RegisterAll(mixer);
    for (std::string_view name : {GameSounds::kTap, GameSounds::kLand, GameSounds::kMatch, GameSounds::kCombo, GameSounds::kBooster,
                                  GameSounds::kDenied, GameSounds::kTick, GameSounds::kWin, GameSounds::kLose, GameSounds::kButton,
                                  GameSounds::kMusic}) {
        const engine::SoundClip* clip = mixer.Find(name);
        ASSERT_NE(clip, nullptr) << name;
        EXPECT_EQ(clip->sampleRate, 22050) << name;
        float peak = 0;
        // The largest swing in either direction, hence the absolute value. A clip that only went
        // negative would otherwise count as silent.
        for (float v : clip->samples) peak = std::max(peak, std::fabs(v));
        EXPECT_GT(peak, 0.2f) << name << " is audible";
        EXPECT_LE(peak, 0.7f) << name << " leaves headroom for the others";
        // A clip that stopped away from zero would end in a jump, heard as a click.
        EXPECT_LT(std::fabs(clip->samples.back()), 0.02f) << name << " ends at rest";
    }
    EXPECT_LT(mixer.Find(GameSounds::kTick)->seconds(), 0.1) << "a tick is short";
    const engine::SoundClip* music = mixer.Find(GameSounds::kMusic);
    EXPECT_GT(music->seconds(), 5.0);
    // When the loop repeats, the last sample is followed by the first, so the two have to be
    // nearly equal.
    EXPECT_LT(std::fabs(music->samples.front() - music->samples.back()), 0.02f) << "the seam of the loop";
    // Rendering the same name at the same rate must give identical samples, so nothing random may
    // enter that differs between calls.
    auto again = GameSounds::Render(GameSounds::kMatch, 22050);
    EXPECT_EQ(again->samples, mixer.Find(GameSounds::kMatch)->samples) << "the same every time";
    // An unknown name gives null, not a silent clip, so a misspelt name can be noticed.
    EXPECT_EQ(GameSounds::Render("no such sound", 22050), nullptr);
}
