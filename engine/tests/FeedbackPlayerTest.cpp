/*
 * Runs feedback players through stepped engine time and checks what they do to scale, position,
 * colour, text and particles. A test adds feedbacks to the player, sets their fields, calls Play,
 * then steps by chosen amounts to look at the target near the peak and after the end. Scale,
 * position and colour must come back to exactly their rest values. The last two tests also install
 * the UI and read the draw list of the frame.
 */
#include "engine/camera/Screen.h"
#include "engine/core/Scene.h"
#include "engine/feedback/ColorFlashFeedback.h"
#include "engine/feedback/FeedbackPlayer.h"
#include "engine/feedback/ParticleBurstFeedback.h"
#include "engine/feedback/ParticleEffect.h"
#include "engine/feedback/PositionFeedback.h"
#include "engine/feedback/ScalePunchFeedback.h"
#include "engine/feedback/TextFeedback.h"
#include "engine/ui/Image.h"
#include "engine/ui/RectTransform.h"
#include "engine/ui/Text.h"
#include "engine/ui/UiSystem.h"
#include "engine/ui/UiWidgets.h"
#include "TestScene.h"

#include <gtest/gtest.h>

using namespace engine;

namespace {

// Feedbacks added to this player act on the Item object itself unless a test gives them another
// target.
struct FeedbackFixture : enginetest::SceneFixture {
    GameObject* go = nullptr;
    FeedbackPlayer* player = nullptr;
    void SetUp() override {
        SceneFixture::SetUp();
        go = scene->CreateGameObject("Item");
        player = go->AddComponent<FeedbackPlayer>();
    }
};

TEST_F(FeedbackFixture, ScalePunchGrowsAndReturnsToTheOriginalScale) {
    go->transform.localScale = {2, 2, 2};
    auto* punch = player->Add<ScalePunchFeedback>();
    punch->amount = 0.5f;
    punch->duration = 0.4f;
    player->Play();
    EXPECT_TRUE(player->IsPlaying());
    eng.StepSeconds(0.2);
    EXPECT_NEAR(go->transform.localScale.x, 3, 1e-3);  // the peak: 2 * (1 + 0.5)
    // 0.3 s into a 0.4 s punch: on the way back, strictly between the rest scale 2 and the peak 3.
    eng.StepSeconds(0.1);
    EXPECT_GT(go->transform.localScale.x, 2.01f);
    EXPECT_LT(go->transform.localScale.x, 2.99f);
    eng.StepSeconds(0.15);
    // 0.45 s in all, past the end. The comparison is exact because the rest value must be put
    // back, not merely approached.
    EXPECT_EQ(go->transform.localScale, Vec3(2, 2, 2));
    EXPECT_FALSE(player->IsPlaying());
}

TEST_F(FeedbackFixture, PlayingAgainMidPunchDoesNotDrift) {
    auto* punch = player->Add<ScalePunchFeedback>();
    punch->duration = 0.4f;
    for (int i = 0; i < 5; ++i) {
        // Each replay comes 0.15 s into a 0.4 s punch, while the scale is off its rest value.
        // Taking the current scale as the new rest would make the object grow with every round.
        player->Play();
        eng.StepSeconds(0.15);
    }
    eng.StepSeconds(0.5);
    EXPECT_EQ(go->transform.localScale, Vec3(1, 1, 1));
}

TEST_F(FeedbackFixture, GetFeedbackFindsByType) {
    auto* move = player->Add<PositionFeedback>();
    auto* punch = player->Add<ScalePunchFeedback>();
    auto* text = player->Add<TextFeedback>();
    auto* secondPunch = player->Add<ScalePunchFeedback>();
    EXPECT_EQ(player->GetFeedback<PositionFeedback>(), move);
    // With two of the same type, the one added first is returned.
    EXPECT_EQ(player->GetFeedback<ScalePunchFeedback>(), punch);
    EXPECT_EQ(player->GetFeedback<TextFeedback>(), text);
    EXPECT_EQ(player->GetFeedback<ColorFlashFeedback>(), nullptr);
    EXPECT_EQ(player->GetFeedbacks<ScalePunchFeedback>(), (std::vector<ScalePunchFeedback*>{punch, secondPunch}));
    // The base type matches each feedback, so this gives the first one added.
    EXPECT_EQ(player->GetFeedback<Feedback>(), move);
}

TEST_F(FeedbackFixture, EachFeedbackWaitsForItsInitialDelayAndEndsAtRest) {
    GameObject* label = scene->CreateGameObject("Timer");
    auto* text = label->AddComponent<Text>();
    text->text = "0:30";
    text->color = {1, 1, 1, 1};
    auto* move = player->Add<PositionFeedback>();
    move->offset = {0, 10, 0};
    move->duration = 0.2f;
    move->initialDelay = 0.5f;
    auto* flash = player->Add<ColorFlashFeedback>();
    flash->target = label;
    flash->flashColor = {1, 0, 0, 1};
    flash->duration = 0.2f;
    flash->initialDelay = 0.5f;
    auto* write = player->Add<TextFeedback>();
    write->target = label;
    write->newText = "0:29";
    write->initialDelay = 0.5f;

    player->Play();
    // Still 0.1 s short of the delay, so nothing may have changed yet.
    eng.StepSeconds(0.4);
    EXPECT_EQ(go->transform.localPosition, Vec3(0, 0, 0));
    EXPECT_EQ(text->text, "0:30");
    EXPECT_TRUE(player->IsPlaying());  // pending starts count as playing
    eng.StepSeconds(0.2);              // 0.1 s into the effects: near their peaks
    EXPECT_GT(go->transform.localPosition.y, 5);
    // Going from white to red takes green from 1 towards 0, which makes it the channel to watch.
    EXPECT_LT(text->color.y, 0.5f);
    EXPECT_EQ(text->text, "0:29");
    // 0.8 s in all, past the end at 0.5 + 0.2 = 0.7 s.
    eng.StepSeconds(0.2);
    EXPECT_EQ(go->transform.localPosition, Vec3(0, 0, 0));
    EXPECT_EQ(text->color, (Vec4{1, 1, 1, 1}));
    EXPECT_FALSE(player->IsPlaying());
}

TEST_F(FeedbackFixture, StopPutsTheTargetBackAtRest) {
    auto* punch = player->Add<ScalePunchFeedback>();
    punch->duration = 1;
    player->Play();
    eng.StepSeconds(0.3);
    // Makes sure the punch is under way; otherwise the checks after Stop would prove nothing.
    ASSERT_GT(go->transform.localScale.x, 1.05f);
    player->Stop();
    // Stop restores the scale at once, without another engine step.
    EXPECT_EQ(go->transform.localScale, Vec3(1, 1, 1));
    EXPECT_FALSE(player->IsPlaying());
}

TEST_F(FeedbackFixture, AClonedPlayerTargetsTheClonesOwnObjects) {
    GameObject* child = go->CreateChild("Icon");
    auto* punch = player->Add<ScalePunchFeedback>();
    punch->target = child;
    punch->duration = 0.2f;
    GameObject* copy = Instantiate(*go);
    auto* copyPlayer = copy->GetComponent<FeedbackPlayer>();
    ASSERT_NE(copyPlayer, nullptr);
    auto* copyPunch = copyPlayer->GetFeedback<ScalePunchFeedback>();
    ASSERT_NE(copyPunch, nullptr);
    EXPECT_NE(copyPunch, punch);
    // A target inside the cloned hierarchy is redirected to the matching object in the copy, so
    // playing the copy leaves the original's icon alone.
    EXPECT_EQ(copyPunch->target.Get(), copy->FindChild("Icon"));
    EXPECT_FLOAT_EQ(copyPunch->duration, 0.2f);
    copyPlayer->Play();
    eng.StepSeconds(0.1);
    EXPECT_GT(copy->FindChild("Icon")->transform.localScale.x, 1.1f);
    EXPECT_EQ(child->transform.localScale, Vec3(1, 1, 1));
}

TEST_F(FeedbackFixture, DestroyingThePlayerCancelsAPendingStart) {
    auto* punch = player->Add<ScalePunchFeedback>();
    GameObject* other = scene->CreateGameObject("Other");
    // The target is an object that outlives the player, so a start that still fired would show on
    // it.
    punch->target = other;
    punch->initialDelay = 0.3f;
    player->Play();
    Destroy(go);
    eng.StepSeconds(0.6);
    EXPECT_EQ(other->transform.localScale, Vec3(1, 1, 1));
}

TEST_F(FeedbackFixture, AParticleBurstEmitsWhereItIsPlayedAndDrawsUntilItsParticlesDie) {
    Screen::SetVirtual(1080, 1920, 420);
    UiSystem::Install(eng);
    auto* effect = scene->CreateGameObject("Burst")->AddComponent<ParticleEffect>();
    effect->emissionCount = 12;
    effect->lifetime = 0.5f;
    // Without variation the particles all die at 0.5 s, so the 0.6 s step below outlasts every
    // one.
    effect->lifetimeVariation = 0;
    auto* burst = player->Add<ParticleBurstFeedback>();
    burst->effect = effect;

    player->Play(Vec3(300, 400, 0));
    // The burst is emitted inside Play, before any engine step.
    ASSERT_EQ(effect->particles().size(), 12u);
    for (auto& p : effect->particles()) EXPECT_EQ(p.position, Vec2(300, 400));
    eng.Step();
    // One draw command for each particle.
    EXPECT_EQ(eng.FindService<UiFrame>()->list().commands().size(), 12u);
    EXPECT_TRUE(player->IsPlaying());
    eng.StepSeconds(0.6);
    EXPECT_FALSE(effect->IsPlaying());
    EXPECT_FALSE(player->IsPlaying());
    EXPECT_TRUE(eng.FindService<UiFrame>()->list().commands().empty());
    // The fixture does not touch the screen size, so the test puts it back itself.
    Screen::Reset();
}

TEST_F(FeedbackFixture, APunchOnAUiTextGrowsWhatIsDrawnAndRestoresIt) {
    Screen::SetVirtual(1080, 1920, 420);
    UiSystem::Install(eng);
    GameObject* canvas = UiWidgets::CreateCanvas(*scene, "Hud");
    Text* timer = UiWidgets::CreateText(*canvas, "Timer", "0:30", 50);
    timer->gameObject().GetComponent<RectTransform>()->Place({0.5f, 1}, {0, -100}, {300, 120});
    auto* pulse = timer->gameObject().AddComponent<FeedbackPlayer>()->Add<ScalePunchFeedback>();
    pulse->amount = 0.4f;
    pulse->duration = 0.4f;
    // Returns a copy, so the command kept as rest does not change with later frames. The timer is
    // the only thing on the canvas, hence index 0.
    auto drawn = [&] { return eng.FindService<UiFrame>()->list().commands().at(0); };
    eng.Step();
    const UiDrawCommand rest = drawn();
    EXPECT_FLOAT_EQ(rest.fontSize, 50);
    timer->gameObject().GetComponent<FeedbackPlayer>()->Play();
    eng.StepSeconds(0.2);
    // Half way through is the peak: 50 * 1.4 = 70 for the font and 300 * 1.4 = 420 for the width.
    EXPECT_NEAR(drawn().fontSize, 70, 0.5);
    EXPECT_NEAR(drawn().rect.width, 420, 1);
    EXPECT_NEAR(drawn().rect.y + drawn().rect.height, rest.rect.y + rest.rect.height, 1e-3);  // pivot on the top edge
    eng.StepSeconds(0.3);
    EXPECT_EQ(drawn().rect, rest.rect);
    EXPECT_FLOAT_EQ(drawn().fontSize, 50);
    Screen::Reset();
}

}  // namespace
