#include "Core/Data/BoosterUndo.h"

#include "Core/Data/ObjectData.h"
#include "Core/Presenter/GameplayController.h"
#include "Core/Presenter/PrefabLibrary.h"

#include "engine/app/Engine.h"
#include "engine/log/Trace.h"
#include "engine/physics/Collider.h"
#include "engine/physics/Rigidbody.h"
#include "engine/platform/Random.h"

namespace trayful {

namespace {

void TraceNothing(const char* why) {
    engine::Trace::Emit("booster", {{"booster", "Undo"}, {"returned", false}, {"reason", why}});
}

// Runs when the return flight ends: the item leaves the tray and is handed back to physics.
void FinishReturn(engine::Ref<GameplayController> controller, engine::Ref<SelectItemTest> returning, engine::Vec3 target) {
    GameplayController* gc = controller.Get();
    SelectItemTest* item = returning.Get();
    if (!gc || !item) return;
    engine::GameObject& go = item->gameObject();
    gc->UpdateObjectInPanel(*item, true);
    if (item->objectData) gc->UpdateObjectives(item->objectData->dataName, true);
    // A tray move made during the flight (room for a newly picked item) may have carried the item
    // to another slot: free the slot that holds it now, and close the gap it leaves.
    const int slot = gc->GetObjectIndex(*item);
    if (slot >= 0) {
        gc->objectInPanel[static_cast<size_t>(slot)].isFree = true;
        gc->objectInPanel[static_cast<size_t>(slot)].selectedItem = nullptr;
        gc->CloseGaps();
    }
    gc->SetReturning(*item, false);
    // Pickable and under physics only now that it is back over the box: a tap on its way back
    // would have put it in two slots at once.
    item->engine().tweens().KillTweensOf(go);
    go.transform.SetPosition(target);
    if (auto* collider = go.GetComponent<engine::Collider>()) collider->SetEnabled(true);
    if (auto* body = go.GetComponent<engine::Rigidbody>()) {
        body->isKinematic = false;
        body->SetVelocity(engine::Vec3(0));
        body->SetAngularVelocity(engine::Vec3(0));
    }
    engine::Trace::Emit("booster", {{"booster", "Undo"},
                                    {"item", go.name},
                                    {"slot", slot},
                                    {"returned", true},
                                    {"at", {target.x, target.y, target.z}}});
}

}  // namespace

void BoosterUndo::Play() {
    GameplayController* gc = GameplayController::Instance();
    if (!gc) return;
    std::vector<ObjectInPanel>& tray = gc->objectInPanel;
    if (tray.empty()) return TraceNothing("no tray");
    int s = static_cast<int>(tray.size()) - 1;
    while (s >= 0 && tray[static_cast<size_t>(s)].isFree) --s;
    if (s < 0) return TraceNothing("empty tray");
    SelectItemTest* item = tray[static_cast<size_t>(s)].selectedItem.Get();
    if (!item) return TraceNothing("empty slot");
    // The rightmost item must have landed: its landing and any match it starts are still to come.
    if (gc->IsItemMoving(*item)) return TraceNothing("item still moving");
    if (gc->StateOf(*item) == TrayState::Returning) return TraceNothing("item already returning");
    engine::GameObject& go = item->gameObject();
    engine::GameObject* spawn = gc->spawnpoint.Get();
    auto* area = spawn ? spawn->GetComponent<engine::Collider>() : nullptr;
    if (!area) return TraceNothing("no spawn area");

    gc->SetReturning(*item, true);
    // The spawn area's collider is switched off after spawning; its bounds still say where it is.
    const engine::Bounds b = area->bounds();
    const float x = engine::Random::Range(b.center.x - b.extents.x, b.center.x + b.extents.x);
    const float z = engine::Random::Range(b.center.z - b.extents.z, b.center.z + b.extents.z);
    const engine::Vec3 target(x, kReturnHeight, z);
    engine::Vec3 scale = go.transform.localScale;
    if (item->objectData)
        if (engine::GameObject* tpl = PrefabLibrary::FindTemplate(item->objectData->prefab.name)) scale = tpl->transform.localScale;

    auto& tweens = item->engine().tweens();
    // A slide that made room for another item may still run on it; the flight replaces it.
    tweens.KillTweensOf(go);
    const float t = gc->timeToLeft;
    engine::Ref<GameplayController> controller(gc);
    engine::Ref<SelectItemTest> returning(item);
    tweens.Sequence()
        .Append(tweens.Move(go, target, t))
        .Join(tweens.Rotate(go, engine::Vec3(0), t))
        .Join(tweens.LocalScale(go, scale, t))
        .OnComplete([controller, returning, target] { FinishReturn(controller, returning, target); });
    engine::Trace::Emit("booster", {{"booster", "Undo"}, {"item", go.name}, {"slot", s}, {"returning", true}});
}

}  // namespace trayful
