// The colour-blind setting: kept in the store, a pattern of its own per kind that reads in
// grayscale, switched from the settings popup onto a level in play and onto the next level's
// templates.
#include "GameFixture.h"

#include "Core/Presenter/SelectItemTest.h"
#include "Scenes/ColourBlindMarks.h"

#include "engine/core/Scene.h"
#include "engine/log/Log.h"
#include "engine/render/Material.h"
#include "engine/render/Texture.h"
#include "engine/ui/Button.h"
#include "engine/ui/Popup.h"
#include "engine/ui/Text.h"
#include "engine/ui/UIManager.h"

#include <algorithm>
#include <string>
#include <unordered_set>

namespace trayfultest {
namespace {

using trayful::ColourBlindMarks;

// Each test gets a whole game of its own. The setting is read and changed through the game's
// persistent store and popup, so the tests see the same state the game does.
struct ColourBlindMarksTest : GameFixture {
    void SetUp() override { SetUpGame(); }
    engine::KeyValueStore& Store() { return *engine::PersistentStore(); }

    // The kinds of the level in play, templates and spawned items alike.
    std::vector<trayful::SelectItemTest*> Items() {
        return eng->FindObjectsOfType<trayful::SelectItemTest>();
    }
    // Calls the button's click handler directly, without a tap, so the popup need not be shown
    // first. A failed ASSERT leaves this helper only; the calling test goes on and fails again at
    // its next check of the setting.
    void PressMarks() {
        engine::Popup* popup = engine::UIManager::current()->GetPopup("PopupSettings");
        ASSERT_NE(popup, nullptr);
        engine::Button* marks = popup->FindButton("ColourBlind");
        ASSERT_NE(marks, nullptr);
        marks->onClick.Invoke();
    }
    // Returns a value, so gtest's ASSERT macros cannot be used in here: the popup, the button and
    // its "Label" child must exist before the call.
    std::string MarksLabel() {
        engine::Button* marks = engine::UIManager::current()->GetPopup("PopupSettings")->FindButton("ColourBlind");
        return marks->gameObject().FindChild("Label")->GetComponent<engine::Text>()->text;
    }
};

TEST_F(ColourBlindMarksTest, TheSettingIsKeptInTheStoreAndUnusableValuesReadAsOff) {
    EXPECT_FALSE(ColourBlindMarks::IsOn()) << "off for a new player";
    ColourBlindMarks::Set(true);
    EXPECT_TRUE(ColourBlindMarks::IsOn());
    // The fallback -1 tells a missing key from a stored 0. Switching off writes 0 and does not
    // remove the key.
    EXPECT_EQ(Store().GetInt(ColourBlindMarks::kStoreKey, -1), 1);
    ColourBlindMarks::Set(false);
    EXPECT_FALSE(ColourBlindMarks::IsOn());
    EXPECT_EQ(Store().GetInt(ColourBlindMarks::kStoreKey, -1), 0);

    struct Case {
        const char* name;
        std::function<void(engine::KeyValueStore&)> write;
    };
    // One value of the wrong type and one integer that is neither 0 nor 1. The 7 must not pass as
    // "on" just because it is non-zero.
    const Case cases[] = {
        {"text", [](engine::KeyValueStore& s) { s.SetString(ColourBlindMarks::kStoreKey, "yes"); }},
        {"another number", [](engine::KeyValueStore& s) { s.SetInt(ColourBlindMarks::kStoreKey, 7); }},
    };
    for (const Case& c : cases) {
        c.write(Store());
        // Opened after the write and anew for each case, so the single error counted below comes
        // from IsOn reading the value.
        engine::CaptureLog log;
        EXPECT_FALSE(ColourBlindMarks::IsOn()) << c.name;
        auto errors = log.Messages(engine::LogLevel::Error);
        ASSERT_EQ(errors.size(), 1u) << c.name;
        EXPECT_NE(errors[0].find("'Trayful_ColourBlindMarks' in the in-memory store"), std::string::npos) << errors[0];
        EXPECT_TRUE(Store().HasKey(ColourBlindMarks::kStoreKey)) << c.name << ": the stored value is left as it is";
    }
}

TEST(ColourBlindPatterns, EveryKindGetsItsOwnPatternOfDarkMarksOnWhite) {
    std::unordered_set<std::string> seen;
    // The raw pixel bytes serve as the set's key, so two kinds with identical images make the
    // insert fail.
    for (int32_t id = 1; id <= 36; ++id) {
        auto tex = ColourBlindMarks::Pattern(id);
        ASSERT_NE(tex, nullptr);
        // Compares pointers, not pixels. The level test below relies on this when it checks an
        // item's texture against a fresh call to Pattern.
        EXPECT_EQ(ColourBlindMarks::Pattern(id), tex) << "shared per kind";
        const auto& px = tex->pixels();
        EXPECT_TRUE(seen.insert(std::string(px.begin(), px.end())).second) << "kind " << id << " repeats another kind's pattern";
        // Grey (r = g = b), white ground and marks dark enough to read on any colour.
        int dark = 0, total = 0;
        uint8_t lo = 255, hi = 0;
        // Four bytes per pixel. The fourth is not checked, and the loop bound skips an incomplete
        // last pixel.
        for (size_t i = 0; i + 3 < px.size(); i += 4) {
            ASSERT_TRUE(px[i] == px[i + 1] && px[i] == px[i + 2]) << "kind " << id;
            lo = std::min(lo, px[i]);
            hi = std::max(hi, px[i]);
            dark += px[i] < 128;
            ++total;
        }
        EXPECT_EQ(hi, 255) << "kind " << id;
        EXPECT_LE(lo, 90) << "kind " << id;
        // Integer arithmetic sets the limits: with 1000 pixels, between 101 and 749 of them must
        // be darker than 128.
        EXPECT_GT(dark, total / 10) << "kind " << id << ": marks too sparse to see";
        EXPECT_LT(dark, total * 3 / 4) << "kind " << id << ": the colour no longer shows";
    }
}

TEST_F(ColourBlindMarksTest, TheSettingsSwitchMarksTheLevelInPlayAndTheNextOne) {
    ASSERT_NE(PlayLevel(0), nullptr);
    ASSERT_FALSE(Items().empty());
    for (auto* item : Items()) EXPECT_EQ(item->normalMaterial->texture, nullptr) << "no marks while the setting is off";
    EXPECT_EQ(MarksLabel(), "Colour-blind marks: Off");

    PressMarks();
    EXPECT_TRUE(ColourBlindMarks::IsOn());
    EXPECT_EQ(MarksLabel(), "Colour-blind marks: On");
    // These items were built while the setting was off, so the switch has to change their
    // materials in place, the highlighted one included.
    for (auto* item : Items()) {
        EXPECT_EQ(item->normalMaterial->texture, ColourBlindMarks::Pattern(item->id)) << item->gameObject().name;
        EXPECT_EQ(item->selectedMaterial->texture, ColourBlindMarks::Pattern(item->id)) << "the highlight keeps the marks";
    }

    // Nothing is pressed between the levels, so these items can have their marks only from being
    // built with the setting on.
    ASSERT_NE(PlayLevel(1), nullptr);
    ASSERT_FALSE(Items().empty());
    for (auto* item : Items()) EXPECT_EQ(item->normalMaterial->texture, ColourBlindMarks::Pattern(item->id)) << "built with the marks";

    PressMarks();
    EXPECT_FALSE(ColourBlindMarks::IsOn());
    for (auto* item : Items()) EXPECT_EQ(item->normalMaterial->texture, nullptr) << "marks taken off again";
}

}  // namespace
}  // namespace trayfultest
