/*
 * Answers gameplay moments with sound, motion and colour. Signals bring picks, matches and timer
 * warnings, while Update watches the tray and the level's end, and LateUpdate writes the clock.
 * Each answer is kept from repeating by remembered state: item ids, the last ticked second, a
 * combo serial and an end flag.
 */
#include "Core/Presenter/GameFeel.h"

#include "Core/Presenter/GameSounds.h"
#include "Core/Presenter/GameplayController.h"
#include "Core/Presenter/RelaxedClock.h"

#include "engine/app/Engine.h"
#include "engine/audio/AudioMixer.h"
#include "engine/camera/Camera.h"
#include "engine/feedback/FeedbackPlayer.h"
#include "engine/feedback/ParticleEffect.h"
#include "engine/log/Trace.h"
#include "engine/render/Material.h"
#include "engine/ui/Image.h"
#include "engine/ui/Text.h"
#include "engine/ui/UIManager.h"

#include <algorithm>
#include <cmath>

namespace trayful {

namespace {

void PlaySound(std::string_view name) {
    if (auto* mixer = engine::AudioMixer::current()) mixer->Play(name);
}

}  // namespace

std::string GameFeel::ComboText(int chain) {
    if (chain < 2) return "";
    if (chain == 2) return "Great!";
    return "Combo x" + std::to_string(chain);
}

std::string GameFeel::ClockText(float secondsLeft) {
    // NaN and negative values both read as no time left.
    const double whole = secondsLeft > 0 ? std::ceil(static_cast<double>(secondsLeft)) : 0.0;
    // The cap keeps the cast in range for huge or infinite times, which read as 166666:39.
    const long total = whole < 1e7 ? static_cast<long>(whole) : 9999999L;
    const long seconds = total % 60;
    return std::to_string(total / 60) + (seconds < 10 ? ":0" : ":") + std::to_string(seconds);
}

void GameFeel::LateUpdate() {
    GameplayController* gc = controller.Get();
    engine::Text* t = timerText.Get();
    if (!gc || !t) return;
    const RelaxedClock* r = relaxed.Get();
    // The text changes once a second: build it only then.
    const bool holding = r && r->holding();
    // Clamping at 0 keeps real seconds apart from the two negative markers: -1 before the first
    // text and -2 for the held clock. The first frame therefore always writes.
    const int shown = holding ? -2 : static_cast<int>(std::ceil(std::max(0.f, gc->timer())));
    if (shown == m_clockShown && !t->text.empty()) return;
    m_clockShown = shown;
    t->text = holding ? "\u221E" : ClockText(gc->timer());
}

void GameFeel::Start() {
    auto* ui = engine::UIManager::current();
    if (!ui) return;
    engine::Ref<GameFeel> self(this);
    // Ties a signal to a member function through a Ref, so a signal arriving after this component
    // is gone is dropped.
    auto on = [&](const char* category, const char* name, void (GameFeel::*fn)()) {
        ui->Subscribe(category, name, [self, fn](const engine::Signal&) {
            if (GameFeel* me = self.Get()) (me->*fn)();
        }, gameObject().Handle());
    };
    on("Gameplay", "MMFSelection", &GameFeel::OnSelection);
    on("Gameplay", "MMFMatch", &GameFeel::OnMatch);
    on("Gameplay", "MMFTimer", &GameFeel::OnTimer);
    if (comboText) comboText->gameObject().SetActive(false);
}

void GameFeel::OnSelection() { PlaySound(GameSounds::kTap); }

// Swells the target and returns it, with 40% of the time going out and 60% coming back. An amount
// of 0.22 over 0.18 s peaks at 1.22 times the size after 0.072 s. The scale at the call is taken
// as rest, so call it when no other scaling is under way.
void GameFeel::Pop(engine::GameObject& target, float amount, float seconds) {
    auto& tw = engine().tweens();
    const engine::Vec3 rest = target.transform.localScale;
    auto seq = tw.Sequence();
    seq.Append(tw.LocalScale(target, rest * (1 + amount), seconds * 0.4f).SetEase(engine::Ease::OutQuad));
    seq.Append(tw.LocalScale(target, rest, seconds * 0.6f).SetEase(engine::Ease::InQuad));
}

void GameFeel::OnMatch() {
    GameplayController* gc = controller.Get();
    if (!gc) return;
    // The matched items are the ones gone inactive since the last match.
    std::string kind;
    engine::Vec4 colour{1, 0.9f, 0.4f, 1};
    for (auto& ref : gc->_levelObjects) {
        SelectItemTest* item = ref.Get();
        if (!item || item->gameObject().activeSelf() || m_gone.count(item->InstanceId())) continue;
        // Every newly inactive item is marked, or the rest of this match would be taken for part
        // of the next one. Only the first gives the kind and colour.
        m_gone.insert(item->InstanceId());
        if (kind.empty()) {
            kind = KindName(item->gameObject());
            if (item->normalMaterial) colour = item->normalMaterial->color;
        }
    }
    const double now = engine().time().unscaledTime;
    // With a window of 3 s, matches at 10, 12 and 16 s give chains of 1, 2 and 1. Unscaled time
    // keeps the window the same when game time is slowed or stopped.
    m_chain = now - m_lastMatchAt <= comboWindow ? m_chain + 1 : 1;
    m_lastMatchAt = now;
    PlaySound(GameSounds::kMatch);
    if (m_chain >= 2) {
        PlaySound(GameSounds::kCombo);
        ShowCombo(ComboText(m_chain));
    }
    engine::ParticleEffect* burst = matchBurst.Get();
    engine::Camera* cam = camera.Get();
    if (burst && cam && gc->spawnParticlesPosition) {
        const engine::Vec3 at = cam->WorldToScreenPoint(gc->spawnParticlesPosition->transform.position());
        burst->startColor = {colour.x, colour.y, colour.z, 1};
        // The burst fades out towards a lighter tint: 0.4 ends at 0.7, and 0.9 is held at 1.
        burst->endColor = {std::min(1.f, colour.x + 0.3f), std::min(1.f, colour.y + 0.3f), std::min(1.f, colour.z + 0.3f), 0};
        burst->PlayAt({at.x, at.y});
    }
    for (auto& ref : gc->objectivesList()) {
        TemplateObjective* w = ref.Get();
        if (!w || w->dataName != kind || !w->icon) continue;
        // The icon's own punch restarts from rest when matches come quickly.
        if (auto* punch = w->icon->gameObject().GetComponent<engine::FeedbackPlayer>()) punch->Play();
        break;
    }
    engine::Trace::Emit("feedback", {{"what", "match"}, {"item", kind}, {"chain", m_chain}});
}

void GameFeel::ShowCombo(const std::string& text) {
    engine::Text* t = comboText.Get();
    if (!t || text.empty()) return;
    // Each combo takes a new serial. The delayed hide and the fade below compare theirs with it,
    // so an older combo cannot fade a newer text.
    const int serial = ++m_comboSerial;
    t->text = text;
    engine::GameObject& go = t->gameObject();
    go.SetActive(true);
    go.transform.localScale = engine::Vec3(0.6f, 0.6f, 1);
    // Alpha is set back to 1 because an earlier fade may have left the text partly or fully
    // transparent.
    const engine::Vec4 base{t->color.x, t->color.y, t->color.z, 1};
    t->color = base;
    auto& tw = engine().tweens();
    tw.LocalScale(go, engine::Vec3(1, 1, 1), 0.25f).SetEase(engine::Ease::OutBack);
    // After a moment on screen the text fades and hides; a newer combo takes over instead.
    engine::Ref<GameFeel> self(this);
    // The text stays solid for 0.7 s and then fades over 0.35 s, so it is hidden after about 1.05
    // s.
    tw.DelayedCall(0.7f, [self, serial, base] {
        GameFeel* me = self.Get();
        if (!me || me->m_comboSerial != serial || !me->comboText) return;
        me->engine().tweens().Value(1, 0, 0.35f, [self, serial, base](float a) {
            GameFeel* m = self.Get();
            if (!m || m->m_comboSerial != serial) return;
            if (engine::Text* tt = m->comboText.Get()) {
                tt->color = {base.x, base.y, base.z, a};
                if (a <= 0) tt->gameObject().SetActive(false);
            }
        }, me->gameObject().Handle());
    });
    engine::Trace::Emit("combo", {{"text", text}});
}

void GameFeel::OnTimer() {
    GameplayController* gc = controller.Get();
    if (!gc) return;
    m_warning = true;
    // While the frost is active its colours stay, but the tick and pulse below still run.
    const bool frosted = frost && frost->activeSelf();
    if (!frosted) {
        if (engine::Image* bg = timerBackground.Get()) bg->color = warningBackground;
        if (engine::Text* t = timerText.Get()) t->color = warningText;
    }
    // Several signals within one second tick once: 9.8 and 9.2 both round up to 10.
    const int second = static_cast<int>(std::ceil(gc->timer()));
    if (second == m_lastTickSecond) return;
    m_lastTickSecond = second;
    PlaySound(GameSounds::kTick);
    if (engine::FeedbackPlayer* pulse = timerPulse.Get()) pulse->Play();
}

// Follows each tray item by id from arrival to landing. An item new to the tray and moving joins
// m_flying, and the first frame it is still it leaves the list and pops. One that is already still
// when first seen never pops.
void GameFeel::Update() {
    GameplayController* gc = controller.Get();
    if (!gc) return;
    // Items newly in the tray are on their flight; the frame their flight ends they pop.
    auto has = [](const std::vector<uint64_t>& ids, uint64_t id) { return std::find(ids.begin(), ids.end(), id) != ids.end(); };
    m_seen.clear();
    for (auto& slot : gc->objectInPanel) {
        SelectItemTest* item = slot.selectedItem.Get();
        if (!item || slot.isFree) continue;
        const uint64_t id = item->InstanceId();
        m_seen.push_back(id);
        if (!has(m_inTray, id) && gc->IsItemMoving(*item) && !has(m_flying, id)) m_flying.push_back(id);
        if (has(m_flying, id) && !gc->IsItemMoving(*item)) {
            std::erase(m_flying, id);
            // An item hidden by the time its flight ends is dropped without pop or sound.
            if (item->gameObject().activeInHierarchy()) {
                Pop(item->gameObject(), 0.22f, 0.18f);
                PlaySound(GameSounds::kLand);
            }
        }
    }
    // Ids that left the tray in mid-flight are forgotten, so a later return counts as a new
    // arrival.
    std::erase_if(m_flying, [&](uint64_t id) { return !has(m_seen, id); });
    // Done after the loop, which needs last frame's tray for comparison. Swapping keeps both
    // buffers' storage for reuse.
    m_inTray.swap(m_seen);

    // The flag lets the end be answered once, although levelEnded is polled each frame. A level
    // that ended with no lose reason counts as won.
    if (!m_endAnswered && gc->levelEnded()) {
        m_endAnswered = true;
        const bool won = gc->loseReason() == LoseReason::None;
        PlaySound(won ? GameSounds::kWin : GameSounds::kLose);
        if (won)
            for (auto& ref : confetti)
                if (engine::ParticleEffect* p = ref.Get(); p && !p->IsPlaying()) p->Play();
    }
}

}  // namespace trayful
