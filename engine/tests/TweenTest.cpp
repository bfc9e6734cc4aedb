/*
 * Checks the easing curves against their closed formulas, then runs tweens and delayed calls in a
 * headless scene whose clock is stepped by hand. The scene tests start their tweens through the
 * engine's tween service and compare transforms and callback counts with what the stepped time, an
 * early kill or a destroyed target should give. Since the frame length is passed in where timing
 * matters, the expected values can be worked out in advance.
 */
#include "engine/core/Scene.h"
#include "engine/tween/Easing.h"
#include "TestScene.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace engine;
using enginetest::SceneFixture;

TEST(EasingTest, CurvesMatchTheirFormulas) {
    struct Case {
        Ease ease;
        float (*formula)(float);
    };
    const Case cases[] = {
        {Ease::Linear, [](float t) { return t; }},
        {Ease::OutQuad, [](float t) { return 1 - (1 - t) * (1 - t); }},
        {Ease::InQuad, [](float t) { return t * t; }},
        {Ease::OutQuint, [](float t) { return 1 - std::pow(1 - t, 5.f); }},
        {Ease::InCubic, [](float t) { return t * t * t; }},
        {Ease::OutSine, [](float t) { return std::sin(t * 3.14159265f / 2); }},
        {Ease::InOutQuad, [](float t) { return t < 0.5f ? 2 * t * t : 1 - std::pow(-2 * t + 2, 2.f) / 2; }},
    };
    for (const Case& c : cases) {
        for (float t : {0.f, 0.1f, 0.25f, 0.5f, 0.75f, 0.9f, 1.f})
            EXPECT_NEAR(Evaluate(c.ease, t), c.formula(t), 1e-5) << EaseName(c.ease) << " at " << t;
    }
    // Walks the enumerators by value, so it relies on them being contiguous from 0; an ease
    // declared after InOutBounce would not be visited. Curves without a formula above are still
    // held to their end points here.
    for (int e = 0; e <= static_cast<int>(Ease::InOutBounce); ++e) {
        EXPECT_NEAR(Evaluate(static_cast<Ease>(e), 0), 0, 1e-6) << EaseName(static_cast<Ease>(e));
        EXPECT_NEAR(Evaluate(static_cast<Ease>(e), 1), 1, 1e-6) << EaseName(static_cast<Ease>(e));
        EXPECT_NEAR(Evaluate(static_cast<Ease>(e), 2), 1, 1e-6) << "clamped";
    }
}

TEST_F(SceneFixture, MoveReachesTargetWithDefaultOutQuadAndCompletesOnce) {
    GameObject* go = scene->CreateGameObject("A");
    int completions = 0;
    eng.tweens().Move(*go, Vec3(10, 0, 0), 1.0f).OnComplete([&] { ++completions; });
    eng.StepFrames(25, 0.02);  // 0.5 s
    // OutQuad at half time gives 1 - 0.5 * 0.5 = 0.75, so x is 7.5.
    EXPECT_NEAR(go->transform.position().x, 10 * (1 - 0.25f), 1e-3);
    eng.StepFrames(40, 0.02);
    EXPECT_NEAR(go->transform.position().x, 10, 1e-5);
    EXPECT_EQ(completions, 1);
}

TEST_F(SceneFixture, RotateTakesTheShortWay) {
    GameObject* go = scene->CreateGameObject("A");
    go->transform.SetEulerAngles({0, 350, 0});
    eng.tweens().Rotate(*go, Vec3(0, 10, 0), 1.0f).SetEase(Ease::Linear);
    eng.StepFrames(25, 0.02);
    Vec3 e = go->transform.eulerAngles();
    // Folds the angle to the range around zero, so a reading of 359.99 counts as -0.01 and passes
    // the tolerance.
    float y = e.y > 180 ? e.y - 360 : e.y;
    EXPECT_NEAR(y, 0, 0.05) << "halfway from 350 to 10 through 0, not 180";
    eng.StepFrames(30, 0.02);
    EXPECT_NEAR(go->transform.eulerAngles().y, 10, 0.05);
}

TEST_F(SceneFixture, SequenceJoinsAndCompletesOnce) {
    GameObject* a = scene->CreateGameObject("A");
    GameObject* b = scene->CreateGameObject("B");
    std::vector<std::string> events;
    auto seq = eng.tweens().Sequence();
    seq.Append(eng.tweens().Move(*a, Vec3(1, 0, 0), 0.5f).OnComplete([&] { events.push_back("a"); }))
        .Join(eng.tweens().LocalScale(*b, Vec3(3), 0.5f))
        .Append(eng.tweens().Move(*a, Vec3(1, 1, 0), 0.5f))
        .AppendCallback([&] { events.push_back("cb"); })
        .OnComplete([&] { events.push_back("done"); });
    // 0.5 s for the first move with the scale beside it, plus 0.5 s for the second move; the
    // callback adds nothing.
    EXPECT_FLOAT_EQ(seq.handle().Duration(), 1.0f);
    // 0.6 s in: the first pair has ended and the second move is 0.1 s under way, so y is still
    // short of 1.
    eng.StepFrames(30, 0.02);
    EXPECT_EQ(b->transform.localScale, Vec3(3)) << "the joined tween ran alongside the first";
    EXPECT_NEAR(a->transform.position().x, 1, 1e-5);
    EXPECT_LT(a->transform.position().y, 1);
    eng.StepFrames(30, 0.02);
    EXPECT_NEAR(a->transform.position().y, 1, 1e-5);
    EXPECT_EQ(events, (std::vector<std::string>{"a", "cb", "done"}));
    EXPECT_FALSE(seq.handle().IsActive());
}

TEST_F(SceneFixture, TweenOfDestroyedTargetEndsSilently) {
    GameObject* go = scene->CreateGameObject("A");
    bool completed = false;
    TweenHandle h = eng.tweens().Move(*go, Vec3(5, 0, 0), 1.0f).OnComplete([&] { completed = true; });
    eng.Step();
    Destroy(go);
    eng.StepFrames(100);
    EXPECT_FALSE(completed);
    EXPECT_FALSE(h.IsActive());
    EXPECT_EQ(eng.tweens().ActiveCount(), 0u);
}

TEST_F(SceneFixture, DelayedCallsInScaledAndUnscaledTime) {
    int scaled = 0, unscaled = 0;
    eng.tweens().DelayedCall(1.0f, [&] { ++scaled; });
    eng.tweens().DelayedCall(1.0f, [&] { ++unscaled; }, true);
    eng.SetTimeScale(0.5);
    eng.StepFrames(60, 1.0 / 60);
    EXPECT_EQ(scaled, 0);
    EXPECT_EQ(unscaled, 1);
    // The first 60 frames made 1 s of real time but 0.5 s of scaled time. 61 more bring scaled
    // time to 121 / 120 s, just over the 1 s delay, so rounding cannot leave it a hair short.
    eng.StepFrames(61, 1.0 / 60);
    EXPECT_EQ(scaled, 1);
    EXPECT_EQ(unscaled, 1);
}

TEST_F(SceneFixture, KillWithCompleteJumpsToEnd) {
    GameObject* go = scene->CreateGameObject("A");
    int done = 0;
    TweenHandle h = eng.tweens().LocalScale(*go, Vec3(2), 1.f).OnComplete([&] { ++done; });
    h.Kill(true);
    EXPECT_EQ(go->transform.localScale, Vec3(2));
    EXPECT_EQ(done, 1);
    // The tween has already ended, so a second kill must not run the completion again.
    h.Kill(true);
    EXPECT_EQ(done, 1);
}
