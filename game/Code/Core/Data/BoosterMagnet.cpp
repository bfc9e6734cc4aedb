#include "Core/Data/BoosterMagnet.h"

#include "Core/Presenter/GameplayController.h"

#include "engine/log/Trace.h"
#include "engine/physics/Collider.h"
#include "engine/physics/Rigidbody.h"

#include <algorithm>
#include <vector>

namespace trayful {

namespace {

// Items in the tray, flying to it, on their way back from it, or picked while the tray was full
// are out of the heap: selecting them again would count them twice.
bool InHeap(const GameplayController& gc, const SelectItemTest& item) {
    const engine::GameObject& go = item.gameObject();
    if (!go.activeInHierarchy()) return false;
    if (gc.GetObjectIndex(item) != -1) return false;
    if (auto* collider = go.GetComponent<engine::Collider>(); collider && !collider->enabled()) return false;
    if (auto* body = go.GetComponent<engine::Rigidbody>(); body && body->isKinematic) return false;
    return true;
}

}  // namespace

void BoosterMagnet::Play() {
    GameplayController* gc = GameplayController::Instance();
    if (!gc) return;
    const std::string kind = gc->GetRandomObjective();
    int freeSlots = 0;
    for (const ObjectInPanel& slot : gc->objectInPanel)
        if (slot.isFree) ++freeSlots;
    const size_t limit = static_cast<size_t>(std::min(kMaxItems, freeSlots));
    std::vector<engine::Ref<SelectItemTest>> taken;
    if (!kind.empty()) {
        for (const engine::Ref<SelectItemTest>& ref : gc->_levelObjects) {
            if (taken.size() >= limit) break;
            SelectItemTest* item = ref.Get();
            if (item && item->gameObject().name == kind && InHeap(*gc, *item)) taken.push_back(ref);
        }
    }
    for (const engine::Ref<SelectItemTest>& ref : taken)
        if (SelectItemTest* item = ref.Get()) gc->SelectItem(*item);
    engine::Trace::Emit("booster", {{"booster", "Magnet"}, {"item", kind}, {"pulled", taken.size()}, {"freeSlots", freeSlots}});
}

}  // namespace trayful
