/*
 * Tracks the remaining uses of each booster in a level and shows them on the registered views.
 * Load copies the level's allowances into m_left, TrySpend takes from them, and Refresh repaints
 * the views; a booster missing from the map is unlimited. The level may not exist yet at Start, so
 * loading can also happen on the level-spawned event or at a query, with m_loaded recording that
 * it has. A refusal is explained in a notice that hides itself.
 */
#include "Core/Presenter/BoosterCharges.h"

#include "Core/Data/BoosterData.h"
#include "Core/Data/BoosterUndo.h"
#include "Core/Data/LevelData.h"
#include "Core/Presenter/GameSounds.h"
#include "Core/Presenter/GameplayController.h"

#include "engine/app/Engine.h"
#include "engine/audio/AudioMixer.h"
#include "engine/log/Log.h"
#include "engine/log/Trace.h"
#include "engine/ui/Image.h"
#include "engine/ui/Text.h"

#include <algorithm>
#include <cctype>

namespace trayful {

namespace {

const engine::Vec4 kGreyFace{0.70f, 0.71f, 0.74f, 1};
const engine::Vec4 kGreyInk{0.42f, 0.43f, 0.47f, 1};

bool TrayHasItem(const GameplayController& gc) {
    for (const ObjectInPanel& slot : gc.objectInPanel)
        if (!slot.isFree && slot.selectedItem) return true;
    return false;
}

}  // namespace

std::string BoosterCharges::NoMoreText(const std::string& booster) {
    std::string plural = booster;
    // The parameter is unsigned char because std::tolower is undefined for negative values other
    // than EOF.
    std::transform(plural.begin(), plural.end(), plural.begin(), [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    // Endings that hiss take "es": "Brush" becomes "brushes", while "Magnet" becomes "magnets".
    const bool sibilant = !plural.empty() && (plural.back() == 's' || plural.back() == 'x' || plural.back() == 'z' ||
                                              (plural.size() > 1 && plural.compare(plural.size() - 2, 2, "ch") == 0) ||
                                              (plural.size() > 1 && plural.compare(plural.size() - 2, 2, "sh") == 0));
    plural += sibilant ? "es" : "s";
    return "No more " + plural + " in this level";
}

void BoosterCharges::AddView(View view) {
    m_views.push_back(std::move(view));
    Refresh();
}

void BoosterCharges::Start() {
    if (GameplayController* gc = controller.Get()) {
        if (gc->currentLevel) {
            Load(gc->currentLevel);
        } else {
            // The level is built when the controller starts, which may come after this.
            engine::Ref<BoosterCharges> self(this);
            engine::Ref<GameplayController> owner(gc);
            gc->AddLevelSpawnedListener([self, owner] {
                BoosterCharges* me = self.Get();
                // Either component may be gone when the event fires. The m_loaded test matters
                // too: a query may already have loaded the level, and loading again would give
                // back uses already spent.
                if (me && owner && !me->m_loaded) me->Load(owner->currentLevel);
            });
        }
    }
    if (engine::GameObject* root = NoticeObject()) root->SetActive(false);
    Refresh();
}

void BoosterCharges::Load(const LevelData* level) {
    // Set even when the level lists no allowances, so later queries do not load again.
    m_loaded = true;
    m_left.clear();
    if (level && level->boosterCharges) {
        for (const auto& [name, count] : *level->boosterCharges) {
            if (count < 0) {
                engine::Log::Error("level '" + level->dataName + "': boosterCharges." + name + " is " + std::to_string(count) +
                                   ", not a number of uses; the booster is unlimited in this level");
                // Leaving the name out of the map is what makes the booster unlimited.
                continue;
            }
            m_left[name] = count;
        }
    }
    Refresh();
}

int BoosterCharges::Remaining(const std::string& booster) {
    // The controller may load its level after this component started.
    if (!m_loaded)
        if (GameplayController* gc = controller.Get(); gc && gc->currentLevel) Load(gc->currentLevel);
    auto it = m_left.find(booster);
    return it == m_left.end() ? kUnlimited : it->second;
}

bool BoosterCharges::TrySpend(const BoosterData& booster) {
    const std::string& name = booster.dataName;
    const int left = Remaining(name);
    // The unlimited marker must be handled before any arithmetic on the count.
    if (left == kUnlimited) return true;
    if (left == 0) {
        Explain(NoMoreText(name));
        engine::Trace::Emit("booster_refused", {{"booster", name}});
        if (auto* mixer = engine::AudioMixer::current()) mixer->Play(GameSounds::kDenied);
        return false;
    }
    GameplayController* gc = controller.Get();
    // A missing behaviour casts to null as well, so such a booster is charged like any other that
    // is not an undo.
    const bool undo = dynamic_cast<const BoosterUndo*>(booster.behaviour.Get()) != nullptr;
    if (undo && gc && !TrayHasItem(*gc)) return true;  // nothing to take back: nothing spent
    // Zero has already returned and Load admits no negative counts, so the result is at least 0.
    m_left[name] = left - 1;
    engine::Trace::Emit("booster_spent", {{"booster", name}, {"left", left - 1}});
    Refresh();
    return true;
}

void BoosterCharges::Explain(const std::string& text) {
    engine::Text* t = notice.Get();
    if (!t) return;
    t->text = text;
    if (engine::GameObject* root = NoticeObject()) root->SetActive(true);
    // Each notice takes a new serial, and a delayed hide acts only while its own is the latest. If
    // a second notice comes 1.0 s after the first, the first timer does nothing at 1.8 s and the
    // second hides the notice at 2.8 s.
    const int serial = ++m_noticeSerial;
    engine::Ref<BoosterCharges> self(this);
    engine().tweens().DelayedCall(1.8f, [self, serial] {
        BoosterCharges* me = self.Get();
        if (me && me->m_noticeSerial == serial)
            if (engine::GameObject* root = me->NoticeObject()) root->SetActive(false);
    });
}

engine::GameObject* BoosterCharges::NoticeObject() const {
    if (engine::GameObject* root = noticeRoot.Get()) return root;
    engine::Text* t = notice.Get();
    // Without a separate root, the text's own object is shown and hidden.
    return t ? &t->gameObject() : nullptr;
}

void BoosterCharges::Refresh() {
    for (View& v : m_views) {
        // Reads the map directly, since Remaining could call Load and so re-enter this method.
        auto it = m_left.find(v.booster);
        const int left = it == m_left.end() ? kUnlimited : it->second;
        const bool out = left == 0;
        if (engine::GameObject* badge = v.badge.Get()) badge->SetActive(left != kUnlimited);
        if (engine::Text* count = v.count.Get()) count->text = std::to_string(std::max(0, left));
        if (engine::Image* face = v.face.Get()) face->color = out ? kGreyFace : v.faceColor;
        // Only the alpha changes, so the icon keeps its colours.
        if (engine::Image* icon = v.icon.Get()) icon->color.w = out ? 0.35f : 1.f;
        if (engine::Text* caption = v.caption.Get()) caption->color = out ? kGreyInk : v.captionColor;
    }
}

}  // namespace trayful
