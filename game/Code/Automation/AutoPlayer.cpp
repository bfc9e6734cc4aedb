#include "Automation/AutoPlayer.h"

#include "Core/Presenter/GameplayController.h"
#include "Core/Presenter/SelectItemTest.h"
#include "Scenes/ItemTemplates.h"

#include "engine/app/Engine.h"
#include "engine/camera/Camera.h"
#include "engine/camera/Screen.h"
#include "engine/input/InjectedInput.h"
#include "engine/log/Trace.h"
#include "engine/physics/Physics.h"
#include "engine/physics/RaycastHit.h"
#include "engine/ui/Button.h"
#include "engine/ui/EventSystem.h"
#include "engine/ui/RectTransform.h"

#include <map>

namespace trayful {

std::optional<engine::Vec2> AutoPlayer::VisiblePoint(const SelectItemTest& item) {
    engine::Camera* cam = engine::Camera::main();
    if (!cam || !item.gameObject().activeInHierarchy()) return std::nullopt;
    // Try the centre first, then a few points around it: a neighbour may cover the middle.
    engine::Vec3 c = item.transform().position();
    float r = item.transform().lossyScale().x * 0.3f;
    const engine::Vec3 probes[] = {c, c + engine::Vec3(r, 0, 0), c - engine::Vec3(r, 0, 0), c + engine::Vec3(0, 0, r),
                                   c - engine::Vec3(0, 0, r), c + engine::Vec3(0, r, 0)};
    for (const engine::Vec3& p : probes) {
        engine::Vec3 s = cam->WorldToScreenPoint(p);
        if (s.z <= 0 || s.x < 0 || s.y < 0 || s.x > engine::Screen::width() || s.y > engine::Screen::height()) continue;
        // A point under the HUD belongs to the HUD's buttons, not to the item behind them.
        if (engine::EventSystem* ui = engine::EventSystem::current(); ui && ui->IsPointerOverGameObject(engine::Vec2(s.x, s.y)))
            continue;
        engine::RaycastHit hit;
        if (engine::Physics::Raycast(cam->ScreenPointToRay(s), hit, 100.f, 1u << kItemLayer) &&
            hit.gameObject == &item.gameObject())
            return engine::Vec2(s.x, s.y);
    }
    return std::nullopt;
}

SelectItemTest* AutoPlayer::Choose(GameplayController& gc) const {
    // What the tray holds, per kind, and how much room is left.
    std::map<int32_t, int> inTray;
    int free = 0;
    for (auto& slot : gc.objectInPanel) {
        if (slot.isFree) ++free;
        else if (SelectItemTest* it = slot.selectedItem.Get()) ++inTray[it->id];
    }
    if (free == 0) return nullptr;
    struct Candidate {
        SelectItemTest* item;
        int score;
    };
    std::optional<Candidate> best;
    std::map<int32_t, int> visibleOfKind;
    std::vector<SelectItemTest*> visible;
    for (auto& ref : gc._levelObjects) {
        SelectItemTest* item = ref.Get();
        if (!item || !item->gameObject().activeInHierarchy()) continue;
        auto* col = item->gameObject().GetComponent<engine::Collider>();
        if (!col || !col->enabled()) continue;  // flying, in the tray or matched
        if (!VisiblePoint(*item)) continue;
        visible.push_back(item);
        ++visibleOfKind[item->id];
    }
    for (SelectItemTest* item : visible) {
        int have = inTray[item->id];
        bool goal = item->objectData && gc.objectives().count(item->objectData->dataName) != 0;
        int reach = have + visibleOfKind[item->id];  // items of the kind we could gather now
        // Room rule: after this pick the tray must still be able to finish a triple.
        int needed = 3 - (have % 3);
        if (needed > free) continue;
        if (have % 3 == 0 && free < 3 && reach < 3) continue;
        int score = have * 100 + (goal ? 50 : 0) + std::min(reach, 3) * 10;
        if (reach < 3 && have == 0) score -= 40;  // a kind we cannot complete yet
        if (!best || score > best->score) best = Candidate{item, score};
    }
    return best ? best->item : nullptr;
}

std::optional<engine::Vec2> AutoPlayer::StormTarget(GameplayController& gc) {
    if (std::uniform_real_distribution<double>(0, 1)(m_random) < stormBoosterShare) {
        static const char* const kBoosters[] = {"Fan", "Freeze", "Magnet", "Undo"};
        const char* name = kBoosters[std::uniform_int_distribution<int>(0, 3)(m_random)];
        engine::GameObject* go = gc.engine().Find(name);
        auto* button = go ? go->GetComponent<engine::Button>() : nullptr;
        auto* rect = go ? go->GetComponent<engine::RectTransform>() : nullptr;
        if (button && rect && button->isActiveAndEnabled()) {
            engine::Rect r = rect->WorldRect();
            ++m_boosterTaps;
            engine::Trace::Emit("storm_booster", {{"booster", name}});
            return engine::Vec2(r.x + r.width / 2, r.y + r.height / 2);
        }
    }
    // A player goes for kinds already in the tray, then objective kinds, then anything.
    std::map<int32_t, int> inTray;
    for (auto& slot : gc.objectInPanel)
        if (SelectItemTest* it = slot.selectedItem.Get()) ++inTray[it->id];
    std::vector<std::pair<engine::Vec2, int>> candidates;
    int total = 0;
    for (auto& ref : gc._levelObjects) {
        SelectItemTest* item = ref.Get();
        if (!item || gc.StateOf(*item) != TrayState::Heap) continue;
        auto at = VisiblePoint(*item);
        if (!at) continue;
        bool goal = item->objectData && gc.objectives().count(item->objectData->dataName) != 0;
        int weight = 1 + (goal ? 2 : 0) + (inTray.count(item->id) ? 3 : 0);
        candidates.emplace_back(*at, weight);
        total += weight;
    }
    if (candidates.empty()) return std::nullopt;
    int pick = std::uniform_int_distribution<int>(0, total - 1)(m_random);
    for (auto& [at, weight] : candidates)
        if ((pick -= weight) < 0) return at;
    return candidates.back().first;
}

void AutoPlayer::Tick() {
    GameplayController* gc = GameplayController::Instance();
    // The careful bot plays while the clock runs; a storm also taps through freezes and the start.
    const bool playing = gc && !gc->levelEnded() && (m_storm ? gc->currentLevel != nullptr : gc->timerIsRunning());
    if (!playing) {
        if (m_phase == Phase::Release || m_phase == Phase::Press) {
            m_input.PointerUp(m_at);
            m_phase = Phase::Idle;
        }
        return;
    }
    switch (m_phase) {
        case Phase::Idle: {
            // Like a careful player: the next tap waits until the last one has landed and any
            // match has been packed away. A storm does not wait.
            if (!m_storm && gc->movesInProgress() > 0) return;
            if (m_wait > 0) {
                --m_wait;
                return;
            }
            std::optional<engine::Vec2> at;
            if (m_storm) at = StormTarget(*gc);
            else if (SelectItemTest* item = Choose(*gc)) at = VisiblePoint(*item);
            if (!at) return;
            m_at = *at;
            m_input.SetPointer(m_at);
            m_phase = Phase::Hover;
            return;
        }
        case Phase::Hover:
            m_input.PointerDown(m_at);
            m_phase = Phase::Press;
            return;
        case Phase::Press:
            m_input.PointerUp(m_at);
            ++m_taps;
            engine::Trace::Emit("tap", {{"x", m_at.x}, {"y", m_at.y}, {"by", m_storm ? "storm" : "autoplay"}});
            m_phase = Phase::Idle;
            m_wait = m_storm ? std::uniform_int_distribution<int>(stormMinFrames, stormMaxFrames)(m_random) - 1 : pauseFrames;
            return;
        case Phase::Release: m_phase = Phase::Idle; return;
    }
}

}  // namespace trayful
