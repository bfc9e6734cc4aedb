/*
 * Checks how key and pointer events turn into held, down and up answers for each frame. Events are
 * put on a source between frames and become visible to the static Input calls with the next
 * eng.Step(), so the order is always inject, step, ask. The scripted source is also tried alone
 * with a clock set by hand, and the last tests cover a missing input service and key names.
 */
#include "engine/input/Input.h"
#include "TestScene.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace engine;
using enginetest::SceneFixture;

namespace {

struct InputTest : SceneFixture {
    InjectedInput* injected = nullptr;
    void SetUp() override {
        SceneFixture::SetUp();
        injected = &InputSystem::Install(eng).UseSource<InjectedInput>();
    }
};

// What the pointer looked like in one frame.
struct PointerFrame {
    bool held, down, up;
};

// Steps first and samples afterwards, so entry i shows the pointer as game code would see it after
// the i-th step.
std::vector<PointerFrame> Record(Engine& eng, int frames) {
    std::vector<PointerFrame> out;
    for (int i = 0; i < frames; ++i) {
        eng.Step();
        out.push_back({Input::GetMouseButton(0), Input::GetMouseButtonDown(0), Input::GetMouseButtonUp(0)});
    }
    return out;
}

}  // namespace

TEST_F(InputTest, PointerIsReleasedThisFrameInExactlyOneFrame) {
    struct Case {
        const char* name;
        int holdFrames;  // frames between the press and the release being reported; 0 = same Poll
    };
    const Case cases[] = {{"tap shorter than a frame", 0}, {"one-frame hold", 1}, {"long hold", 4}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Drops what the previous case left behind, so that each case counts its own edges.
        InputSystem::Find()->state().Clear();
        std::vector<PointerFrame> frames;
        injected->PointerDown(Vec2(100, 200));
        // Press and release are both queued before the first step, so one Poll sees the whole tap.
        if (c.holdFrames == 0) injected->PointerUp(Vec2(100, 200));
        auto first = Record(eng, 1);
        frames.insert(frames.end(), first.begin(), first.end());
        if (c.holdFrames > 0) {
            // Together with the first frame this makes holdFrames frames before the release. For a
            // one-frame hold it records nothing more.
            auto held = Record(eng, c.holdFrames - 1);
            frames.insert(frames.end(), held.begin(), held.end());
            // Releases without a position; the pointer must stay at 100, 200, as checked at the
            // end.
            injected->PointerUp();
        }
        // The extra frames would reveal a late or repeated release.
        auto rest = Record(eng, 4);
        frames.insert(frames.end(), rest.begin(), rest.end());

        int downs = 0, ups = 0, downAt = -1, upAt = -1;
        for (int i = 0; i < int(frames.size()); ++i) {
            if (frames[size_t(i)].down) ++downs, downAt = i;
            if (frames[size_t(i)].up) ++ups, upAt = i;
        }
        EXPECT_EQ(downs, 1);
        EXPECT_EQ(ups, 1);
        EXPECT_EQ(downAt, 0);
        // A tap within one Poll shows its release one frame late, in frame 1, so that down and up
        // do not share a frame. Holds of 1 and 4 frames release in frames 1 and 4.
        EXPECT_EQ(upAt, std::max(1, c.holdFrames));
        // The frame that reports the release no longer counts as held.
        for (int i = 0; i < int(frames.size()); ++i)
            EXPECT_EQ(frames[size_t(i)].held, i < upAt) << "frame " << i;
        EXPECT_EQ(Input::mousePosition(), Vec3(100, 200, 0));
    }
}

TEST_F(InputTest, KeyDownOnlyInTheFirstFrameOfAHold) {
    injected->Press(KeyCode::Space);
    for (int frame = 0; frame < 5; ++frame) {
        eng.Step();
        EXPECT_TRUE(Input::GetKey(KeyCode::Space)) << frame;
        EXPECT_EQ(Input::GetKeyDown(KeyCode::Space), frame == 0) << frame;
        EXPECT_FALSE(Input::GetKeyUp(KeyCode::Space)) << frame;
        EXPECT_FALSE(Input::GetKeyDown(KeyCode::R)) << "other keys stay quiet";
    }
    injected->Release(KeyCode::Space);
    eng.Step();
    EXPECT_FALSE(Input::GetKey(KeyCode::Space));
    EXPECT_TRUE(Input::GetKeyUp(KeyCode::Space));
    eng.Step();
    EXPECT_FALSE(Input::GetKeyUp(KeyCode::Space));
}

TEST_F(InputTest, ReleaseAndPressWithinOneFrameShowAsUpThenDown) {
    injected->Press(KeyCode::A);
    eng.Step();
    injected->Release(KeyCode::A);
    injected->Press(KeyCode::A);
    // Only the release shows in this frame, and the key reads as not held. The new press is kept
    // back for the next frame, so code watching either edge misses neither.
    eng.Step();
    EXPECT_TRUE(Input::GetKeyUp(KeyCode::A));
    EXPECT_FALSE(Input::GetKey(KeyCode::A));
    // No new input was injected: this is the press kept back from the frame before.
    eng.Step();
    EXPECT_TRUE(Input::GetKeyDown(KeyCode::A));
    EXPECT_TRUE(Input::GetKey(KeyCode::A));
    eng.Step();
    EXPECT_FALSE(Input::GetKeyDown(KeyCode::A));
    EXPECT_TRUE(Input::GetKey(KeyCode::A));
}

TEST_F(InputTest, AnyKeyCoversKeysAndThePointer) {
    eng.Step();
    EXPECT_FALSE(Input::anyKey());
    injected->PointerDown(Vec2(5, 5));
    eng.Step();
    EXPECT_TRUE(Input::anyKey());
    EXPECT_TRUE(Input::anyKeyDown());
    injected->PointerUp();
    injected->Press(KeyCode::F5);
    // The pointer goes up and F5 goes down in the same frame, so the answers here rest on the key.
    eng.Step();
    EXPECT_TRUE(Input::anyKey());
    EXPECT_TRUE(Input::anyKeyDown()) << "F5 went down this frame";
    EXPECT_FALSE(Input::GetMouseButton(1)) << "only the primary pointer exists";
}

TEST_F(InputTest, SwappedSourceTakesOverAndHeldStateStays) {
    injected->Press(KeyCode::W);
    eng.Step();
    auto& scripted = InputSystem::Find()->UseSource<ScriptedInput>();
    // Scripted times are on the engine's unscaled clock, so the release is due 0.05 s from now.
    scripted.KeyUp(eng.time().unscaledTime + 0.05, KeyCode::W);
    eng.Step();
    EXPECT_TRUE(Input::GetKey(KeyCode::W)) << "still held until the new source says otherwise";
    // One step was too short to reach the release; these three carry the clock past it.
    eng.StepFrames(3);
    EXPECT_FALSE(Input::GetKey(KeyCode::W));
}

TEST(InputScriptedTest, ActionsApplyAtTheirTimesInOrder) {
    double now = 0;
    // The script asks this function for the time, so the test moves it by setting now.
    ScriptedInput script([&] { return now; });
    InputState state;
    script.Tap(0.5, Vec2(10, 20));
    // Held for 0.3 s from 0.2, so the release falls at 0.5 together with the tap. It is added
    // after the tap although it comes earlier, so order of adding must not matter.
    script.KeyPress(0.2, KeyCode::Escape, 0.3);
    // The tap and the key press each queue a press and a release.
    EXPECT_EQ(script.pending(), 4u);

    struct Expect {
        double time;
        bool escape, escapeDown, pointer, pointerDown, pointerUp;
    };
    const Expect frames[] = {
        {0.1, false, false, false, false, false},
        {0.2, true, true, false, false, false},
        {0.4, true, false, false, false, false},
        {0.5, false, false, true, true, false},  // Escape released, pointer tapped in the same Poll
        {0.6, false, false, false, false, true},  // the tap's release shows one frame later
        {0.7, false, false, false, false, false},
    };
    for (const Expect& f : frames) {
        now = f.time;
        // Must come before Poll, so that the down and up marks of the last frame end before new
        // actions are applied.
        state.BeginFrame();
        script.Poll(state);
        SCOPED_TRACE(f.time);
        EXPECT_EQ(state.GetKey(KeyCode::Escape), f.escape);
        EXPECT_EQ(state.GetKeyDown(KeyCode::Escape), f.escapeDown);
        EXPECT_EQ(state.pointerHeld(), f.pointer);
        EXPECT_EQ(state.pointerDown(), f.pointerDown);
        EXPECT_EQ(state.pointerUp(), f.pointerUp);
    }
    EXPECT_TRUE(script.done());
    EXPECT_EQ(state.pointerPosition(), Vec2(10, 20));
}

TEST(InputFacadeTest, AnswersNothingWithoutAnInputService) {
    // No input system is installed on this engine, so the calls must answer with false and zero
    // instead of failing.
    Engine eng;
    eng.Step();
    EXPECT_FALSE(Input::GetKey(KeyCode::A));
    EXPECT_FALSE(Input::GetMouseButtonDown(0));
    EXPECT_EQ(Input::mousePosition(), Vec3(0));
}

TEST(InputKeyCodeTest, NamesFromScriptsResolve) {
    struct Case {
        const char* name;
        std::optional<KeyCode> key;
    };
    // Case does not matter and short forms are accepted. Empty, unknown and "None" give no key at
    // all.
    const Case cases[] = {
        {"R", KeyCode::R},           {"r", KeyCode::R},           {"1", KeyCode::Alpha1},
        {"Alpha9", KeyCode::Alpha9}, {"Escape", KeyCode::Escape}, {"esc", KeyCode::Escape},
        {"Space", KeyCode::Space},   {"Up", KeyCode::UpArrow},    {"LeftArrow", KeyCode::LeftArrow},
        {"Enter", KeyCode::Return},  {"F12", KeyCode::F12},       {"ctrl", KeyCode::LeftControl},
        {"", std::nullopt},          {"F13", std::nullopt},       {"None", std::nullopt},
    };
    for (const Case& c : cases) EXPECT_EQ(KeyFromName(c.name), c.key) << "'" << c.name << "'";
    // Every code from 1 up must survive the trip to its name and back, so a new key needs a name
    // that KeyFromName accepts.
    for (int k = 1; k < kKeyCodeCount; ++k)
        EXPECT_EQ(KeyFromName(KeyName(KeyCode(k))), KeyCode(k)) << KeyName(KeyCode(k));
}
