/*
 * Picks heap items of one drawn objective kind and passes them to the controller's SelectItem, the
 * controller supplying the kind, the slots and the item list. Choosing is finished before the
 * first selection, so changes made by selecting cannot disturb the scan.
 */
#include "Core/Data/BoosterMagnet.h"

#include "Core/Presenter/GameplayController.h"

#include "engine/log/Trace.h"

#include <algorithm>
#include <vector>

namespace trayful {

namespace {

// Only items in the heap can be pulled: the tray's own, flying, returning and matched ones are out.
bool InHeap(const GameplayController& gc, const SelectItemTest& item) {
    return item.gameObject().activeInHierarchy() && gc.StateOf(item) == TrayState::Heap;
}

}  // namespace

void BoosterMagnet::Play() {
    GameplayController* gc = GameplayController::Instance();
    if (!gc) return;
    const std::string kind = gc->GetRandomObjective();
    int freeSlots = 0;
    for (const ObjectInPanel& slot : gc->objectInPanel)
        if (slot.isFree) ++freeSlots;
    // Two free slots give min(3, 2) = 2; a full tray gives 0, and the scan stops before taking
    // anything.
    const size_t limit = static_cast<size_t>(std::min(kMaxItems, freeSlots));
    std::vector<engine::Ref<SelectItemTest>> taken;
    // An empty kind means there is no objective to serve; without this check it would match
    // objects that have an empty name.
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
