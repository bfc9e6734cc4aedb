/*
 * Runs one level, from building the heap of items to the win or the loss. Start loads the level
 * data, which fills _prefabList and _objectives, spawns the items and, after a delay, starts the
 * clock. A pick goes through SelectItem, MoveObject and CheckMatches, which gathers three or more
 * landed items of a kind and may end in GameWin. Moves and matches are coroutines that overlap
 * across frames, so they meet in shared state: the slots, _tray, matchDictionary, _flights and
 * _matchesRunning. Whichever of GameWin and GameOver comes first sets _levelEnded and shuts out
 * the other.
 */
#include "Core/Presenter/GameplayController.h"

#include "Core/Presenter/LevelController.h"
#include "Core/Presenter/PrefabLibrary.h"
#include "Core/Presenter/Progression.h"

#include "engine/app/Engine.h"
#include "engine/async/Awaitables.h"
#include "engine/core/Scene.h"
#include "engine/feedback/TextFeedback.h"
#include "engine/input/Input.h"
#include "engine/log/Log.h"
#include "engine/log/Trace.h"
#include "engine/physics/Collider.h"
#include "engine/physics/Rigidbody.h"
#include "engine/platform/ApplicationInfo.h"
#include "engine/platform/Random.h"
#include "engine/ui/EventSystem.h"
#include "engine/ui/Popup.h"
#include "engine/ui/UIManager.h"

#include <algorithm>
#include <cmath>
#include <memory>
#include <stdexcept>

namespace trayful {

using engine::Log;
using engine::Ref;
using engine::Vec3;

// Without an event system the pointer counts as off the UI, so picking still works.
static bool PointerOverUi() {
    engine::EventSystem* events = engine::EventSystem::current();
    return events && events->IsPointerOverGameObject();
}

// Strips each "(Clone)", so "Apple(Clone)(Clone)" gives "Apple". The result is looked up in
// _objectives, which is keyed by dataName, so a goal's item template must be named like its
// dataName for landings to count.
std::string KindName(const engine::GameObject& item) {
    std::string name = item.name;
    const std::string clone = "(Clone)";
    for (size_t p; (p = name.find(clone)) != std::string::npos;) name.erase(p, clone.size());
    return name;
}

// ---- notifications ----------------------------------------------------------------------------

void GameplayController::OnLevelWin() {
    onLevelWin.Invoke();
    onLevelWinEvent.Invoke();
}
void GameplayController::OnLevelLose() {
    onLevelLose.Invoke();
    onLevelLoseEvent.Invoke();
}
void GameplayController::OnLevelSpawned() {
    onLevelSpawned.Invoke();
    onLevelSpawnedEvent.Invoke();
}

// Without a UI manager the signal is dropped, so game logic must not depend on its being received.
void GameplayController::SendGameplaySignal(const char* name) {
    if (auto* ui = engine::UIManager::current()) ui->SendSignal("Gameplay", name, "");
}

// ---- level start ------------------------------------------------------------------------------

void GameplayController::Start() {
    _levelObjects.clear();
    _objectivesList.clear();
    matchDictionary.clear();
    for (auto& slot : objectInPanel) slot.isFree = true;
    // A level already assigned to currentLevel takes precedence over the LevelController's index;
    // with neither, level 0 is loaded.
    int level = 0;
    if (currentLevel) {
        level = currentLevel->Index;
    } else if (LevelController* lc = LevelController::Instance()) {
        level = lc->_currentLevelIndex;
    }
    LoadLevelData(level);
}

void GameplayController::LoadLevelData(int level) {
    if (!levelList) {
        Log::Info("Level not found");
        return;
    }
    int count = static_cast<int>(levelList->Items.size());
    levelList->LoadLevelData(std::min(level, count), [this](LoadLevelCallback result) {
        // A failed load ends here: nothing is spawned and the clock is not started.
        if (!result.IsSuccess || !result.levelData) {
            Log::Info("Level not found");
            return;
        }
        currentLevel = result.levelData;
        _timer = static_cast<float>(currentLevel->seconds);
        DisplayTime(_timer);
        engine::Trace::Emit("level_started", {{"level", currentLevel->Index}, {"seconds", currentLevel->seconds}});
        // The launch is handed over as a callback so that it begins after the attempt to build the
        // level.
        SetLevelObjects([this] { engine::Detach(LaunchContinuation()); });
    });
}

// The scene may be reloaded during the two-second wait, so the controller is tested through its
// Ref before any member is touched. The clock starts after the wait, so loading time is not taken
// from the player.
engine::Task<> GameplayController::LaunchContinuation() {
    Ref<GameplayController> self(this);
    co_await engine::Delay(2000);
    if (!self) co_return;
    SendGameplaySignal("HideLoadingView");
    StartTimer();
}

// Each stage has its own catch. If choosing the kinds throws halfway, the kinds gathered so far
// are still spawned, and the message stays in _levelBuildErrors as well as in the log.
void GameplayController::SetLevelObjects(const std::function<void()>& callback) {
    _objectives.clear();
    _levelBuildErrors.clear();
    try {
        GetObjectsToSpawn();
    } catch (const std::exception& e) {
        _levelBuildErrors.push_back(std::string("GetObjectsToSpawn: ") + e.what());
        Log::Info(_levelBuildErrors.back());
    }
    try {
        SpawnObjects();
    } catch (const std::exception& e) {
        _levelBuildErrors.push_back(std::string("SpawnObjects: ") + e.what());
        Log::Info(_levelBuildErrors.back());
    }
    // Runs even when a stage failed, so the loading view is still told to hide.
    if (callback) callback();
    OnLevelSpawned();
}

void GameplayController::GetObjectsToSpawn() {
    _prefabList.clear();
    std::set<int32_t> used;
    // A test level takes each catalogue kind once and makes no objectives.
    if (testObjects) {
        GetRandomObjectsForTest();
        return;
    }
    if (!currentLevel) return;
    for (const Items& entry : currentLevel->items) {
        switch (entry.selectionType) {
            case ObjectSelectionType::DEFINED:
                GetDefinedObjects(entry);
                // A kind the level names outright is taken: no random pick may draw it again.
                if (int32_t index = CatalogueIndex(entry.objectData.Get()); index >= 0) used.insert(index);
                break;
            case ObjectSelectionType::RANDOM_BY_COLLECTION: GetRandomObjectsByTag(entry, used); break;
            case ObjectSelectionType::RANDOM: GetRandomObjects(entry, used); break;
            default:
                throw std::out_of_range("selectionType " + std::to_string(static_cast<int>(entry.selectionType)) +
                                        " is not a selection type");
        }
    }
}

void GameplayController::GetRandomObjectsForTest() {
    if (!objectList) return;
    for (auto& ref : objectList->Items)
        if (ObjectData* kind = ref.Get()) _prefabList.push_back(kind);
}

// Adds the goal to _objectives and, if there is a template, shows it in a widget cloned beside
// that template. The dataName is the key, so a kind can be a goal once per level; a second attempt
// throws, which ends the selection in SetLevelObjects.
void GameplayController::MakeObjective(ObjectData& kind, int32_t quantity) {
    TemplateObjective* tpl = templateObjective.Get();
    if (tpl) {
        engine::GameObject* clone = engine::Instantiate(tpl->gameObject(), tpl->gameObject().parent());
        auto* widget = clone->GetComponent<TemplateObjective>();
        widget->dataName = kind.dataName;
        if (widget->icon) widget->icon->texture = PrefabLibrary::FindIcon(kind.icon.key);
        if (widget->quantityText) widget->quantityText->text = std::to_string(quantity);
        _objectivesList.push_back(widget);
        clone->SetActive(true);
    }
    if (!_objectives.emplace(kind.dataName, int32_t{quantity}).second)
        throw std::invalid_argument("An item with the same key has already been added. Key: " + kind.dataName);
}

// Takes the count as the level gives it, without rounding to triples: a goal of 6 makes an
// objective of 6 and queues six items. Level data must therefore use multiples of three here.
void GameplayController::GetDefinedObjects(const Items& entry) {
    ObjectData* kind = entry.objectData.Get();
    if (!kind) throw std::invalid_argument("a DEFINED entry has no objectData");
    if (entry.isGameGoal) MakeObjective(*kind, entry.numberOfObjects);
    for (int i = 0; i < entry.numberOfObjects; ++i) _prefabList.push_back(kind);
}

// Integer division drops the remainder, so 8 becomes 6 and 2 becomes 0. A match needs three items,
// and a leftover one or two could not be matched.
static int32_t RoundToTriples(int32_t raw) { return (raw / 3) * 3; }

// Compares kinds by pointer and returns the position that the used-index set stores. The result is
// -1 without a catalogue or for a kind outside it; such a kind is not recorded as used.
int32_t GameplayController::CatalogueIndex(const ObjectData* kind) const {
    if (!objectList) return -1;
    for (size_t i = 0; i < objectList->Items.size(); ++i)
        if (objectList->Items[i].Get() == kind) return static_cast<int32_t>(i);
    return -1;
}

void GameplayController::PickFromPool(const Items& entry, const std::vector<ObjectData*>& pool, std::set<int32_t>& used) {
    // The used-index set holds the catalogue index of every kind this level has picked, so kinds
    // stay distinct across entries and pools. A pick redraws while it lands on a used kind and an
    // unused one is left; once the pool is used up, a goal pick is skipped (a kind can be a goal
    // only once) and a non-goal pick takes any kind.
    auto unusedLeft = [&] {
        for (ObjectData* k : pool)
            if (!used.count(CatalogueIndex(k))) return true;
        return false;
    };
    // With allowUsed false the redraw loop ends only if the pool still holds an unused kind, so
    // the caller must check unusedLeft first. An empty pool throws before the loop, since index 0
    // is not below size 0.
    auto draw = [&](bool allowUsed) -> ObjectData* {
        int size = static_cast<int>(pool.size());
        int index = engine::Random::Range(0, size);
        if (index >= size) throw std::out_of_range("Index was out of range: a pick from an empty pool");
        while (!allowUsed && used.count(CatalogueIndex(pool[static_cast<size_t>(index)]))) index = engine::Random::Range(0, size);
        return pool[static_cast<size_t>(index)];
    };
    if (entry.isGameGoal) {
        for (int g = 0; g < entry.goalObjects; ++g) {
            // An empty pool passes this test on purpose of the condition's first half, so that
            // draw reports it by throwing instead of the pick being skipped.
            if (!pool.empty() && !unusedLeft()) {
                Log::Info("GetObjectsToSpawn: every kind of the pool is already in use; a goal pick is skipped");
                continue;
            }
            ObjectData* kind = draw(false);
            int32_t count = RoundToTriples(engine::Random::Range(entry.numberOfGoalsObjectsToSpawn.x, entry.numberOfGoalsObjectsToSpawn.y));
            // The kind is marked before the count is checked. If the range gives 2, which rounds
            // to 0, no objective is made, yet the kind stays reserved.
            used.insert(CatalogueIndex(kind));
            if (count <= 0) continue;  // an objective of 0 could never be completed
            MakeObjective(*kind, count);
            for (int i = 0; i < count; ++i) _prefabList.push_back(kind);
        }
    }
    for (int n = 0; n < entry.noGoalsObjects; ++n) {
        // Decided anew for each pick, because the pick before may have used up the last free kind.
        // Reusing a goal kind adds items without raising its objective; UpdateObjectives stops at
        // 0 for the surplus.
        bool allowUsed = !pool.empty() && !unusedLeft();
        ObjectData* kind = draw(allowUsed);
        int32_t count = RoundToTriples(engine::Random::Range(entry.numberOfObjectsToSpawn.x, entry.numberOfObjectsToSpawn.y));
        used.insert(CatalogueIndex(kind));
        for (int i = 0; i < count; ++i) _prefabList.push_back(kind);
    }
}

/// The grey placeholder kind: a level may name it, but no random pick draws it.
static bool IsPlaceholder(const ObjectData* kind) { return kind->dataName == "Default"; }

// Without a catalogue the pool stays empty, and draw throws as soon as the entry asks for a pick.
void GameplayController::GetRandomObjects(const Items& entry, std::set<int32_t>& used) {
    std::vector<ObjectData*> pool;
    if (objectList)
        for (auto& ref : objectList->Items)
            if (ObjectData* kind = ref.Get(); kind && !IsPlaceholder(kind)) pool.push_back(kind);
    PickFromPool(entry, pool, used);
}

// A kind enters the pool once for each of the entry's tags it carries, so a kind with two matching
// tags takes two of the places that draw chooses from.
void GameplayController::GetRandomObjectsByTag(const Items& entry, std::set<int32_t>& used) {
    std::vector<ObjectData*> pool;
    if (objectList) {
        for (auto& ref : objectList->Items) {
            ObjectData* kind = ref.Get();
            if (!kind || IsPlaceholder(kind)) continue;
            for (auto& tagRef : entry.tags)
                if (kind->HasTag(tagRef.Get())) pool.push_back(kind);
        }
    }
    PickFromPool(entry, pool, used);
}

// Scatters the items over the spawn point's collider area, all at the height of its transform. A
// kind without a template throws out of the loop and ends the spawning, whereas a failure while
// setting up a single clone is logged and the next item follows.
void GameplayController::SpawnObjects() {
    engine::GameObject* sp = spawnpoint.Get();
    if (!sp) throw std::runtime_error("no spawnpoint");
    auto* area = sp->GetComponent<engine::Collider>();
    if (!area) throw std::runtime_error("the spawnpoint '" + sp->name + "' has no collider");
    engine::Bounds b = area->bounds();
    Vec3 c = b.center, e = b.extents;
    float height = sp->transform.position().y;
    for (ObjectData* kind : _prefabList) {
        engine::GameObject* tpl = kind ? PrefabLibrary::FindTemplate(kind->prefab.name) : nullptr;
        if (!tpl)
            throw std::runtime_error("Object reference not set to an instance of an object: the kind '" +
                                     (kind ? kind->dataName : std::string("?")) + "' has no item template");
        try {
            // Centre plus or minus extent spans the area: with a centre of 1 and an extent of 2, x
            // falls between -1 and 3.
            float x = engine::Random::Range(c.x - e.x, c.x + e.x);
            float z = engine::Random::Range(c.z - e.z, c.z + e.z);
            float ax = static_cast<float>(engine::Random::Range(0, 360));
            float ay = static_cast<float>(engine::Random::Range(0, 360));
            float az = static_cast<float>(engine::Random::Range(0, 360));
            engine::GameObject* clone =
                engine::Instantiate(*tpl, sp, Vec3(x, height, z), engine::QuatFromEuler(Vec3(ax, ay, az)));
            clone->SetActive(true);
            // The clean name is what the objective lookup and the trace lines work with later.
            clone->name = KindName(*clone);
            auto* item = clone->GetComponent<SelectItemTest>();
            if (!item) throw std::runtime_error("the template '" + tpl->name + "' has no SelectItemTest");
            // The kind travels with the item: RestPosition and FlyTo read the slot offset,
            // rotation and scale from it.
            item->objectData = kind;
            _levelObjects.emplace_back(item);
        } catch (const std::exception& ex) {
            Log::Error(tpl->name + " not found");
            Log::Error(ex.what());
        }
    }
    // The collider has served its purpose once the bounds are read and the items placed; switched
    // off, it does not stay among them as an obstacle.
    area->SetEnabled(false);
}

std::string GameplayController::GetRandomObjective() {
    // Completed objectives leave _objectives (their widgets stay): draw among the open ones.
    if (_objectives.empty()) return "";
    // The index counts down along the map: with three open goals and an index of 2, two names are
    // passed over and the third is returned.
    int index = engine::Random::Range(0, static_cast<int>(_objectives.size()));
    for (auto& [name, remaining] : _objectives)
        if (index-- == 0) return name;
    return "";
}

// ---- tray -------------------------------------------------------------------------------------
//
// Every item that leaves the heap has a TrayEntry saying where it is (flying, resting, gathering,
// returning, gathered). Slots say which item holds them; the entry says how it moves. A match
// takes only landed items and finds their slots through the items themselves, so landings,
// shifts and packing during a match can never make it remove another item.

GameplayController::TrayEntry* GameplayController::EntryOf(const SelectItemTest& item) {
    // A null result means the item has no entry, which StateOf reports as Heap.
    auto it = _tray.find(item.InstanceId());
    return it == _tray.end() ? nullptr : &it->second;
}

TrayState GameplayController::StateOf(const SelectItemTest& item) const {
    auto it = _tray.find(item.InstanceId());
    return it == _tray.end() ? TrayState::Heap : it->second.state;
}

// Starting a return kills the tray motion, so it cannot pull against the movement back. Ending it
// erases the entry, which makes the item count as Heap and so pickable again. The slot and the
// matchDictionary count are not touched here and remain the caller's task.
void GameplayController::SetReturning(SelectItemTest& item, bool returning) {
    if (returning) {
        TrayEntry& e = _tray[item.InstanceId()];
        e.state = TrayState::Returning;
        e.motion.Kill();
    } else {
        _tray.erase(item.InstanceId());
    }
}

void GameplayController::SelectItem(SelectItemTest& item) {
    // An item with any tray state has been picked already, so a second release on it is ignored.
    if (_levelEnded || !item.gameObject().activeInHierarchy() || StateOf(item) != TrayState::Heap) return;
    if (GetEmptySlotIndex() == -1) {
        // Nowhere to go: the item stays in the heap, free to be picked later.
        engine::Trace::Emit("pick_refused", {{"item", KindName(item.gameObject())}, {"reason", "tray full"}});
        return;
    }
    // From here on tweens place the item: the collider goes off so it stops touching the heap, and
    // a kinematic body is not moved by forces or gravity.
    if (auto* col = item.gameObject().GetComponent<engine::Collider>()) col->SetEnabled(false);
    if (auto* body = item.gameObject().GetComponent<engine::Rigidbody>()) body->isKinematic = true;
    // Counted at the pick, before the item lands. matchDictionary therefore includes items in
    // flight, which is why CheckMatches asks LandedCount as well.
    UpdateObjectInPanel(item, false);
    engine::Trace::Emit("pick", {{"item", KindName(item.gameObject())}, {"id", item.id}});
    engine::Detach(MoveObject(Ref<SelectItemTest>(&item)));
}

// Subtracting an id that has no count does nothing, so no negative entry is created for it.
void GameplayController::UpdateObjectInPanel(SelectItemTest& item, bool subtract) {
    if (!subtract) {
        matchDictionary[item.id] += 1;
    } else if (auto count = matchDictionary.find(item.id); count != matchDictionary.end()) {
        count->second -= 1;
    }
}

int GameplayController::GetEmptySlotIndex() const {
    for (size_t i = 0; i < objectInPanel.size(); ++i)
        if (objectInPanel[i].isFree) return static_cast<int>(i);
    return -1;
}

// Shifts and packing change an item's slot at any time, so code that resumes after a wait looks
// the slot up here rather than keeping an old index.
int GameplayController::GetObjectIndex(const SelectItemTest& selectedObject) const {
    for (size_t i = 0; i < objectInPanel.size(); ++i)
        if (objectInPanel[i].selectedItem.Get() == &selectedObject) return static_cast<int>(i);
    return -1;
}

// In a tray A A B _ the answer for A is 2, right after its last item. If the last slot holds the
// kind, the result equals the number of slots, so callers must check the range. A kind not in the
// tray gets the first free slot, or -1 when there is none.
int GameplayController::GetNextSlotIndexToId(int32_t id) const {
    for (int i = static_cast<int>(objectInPanel.size()) - 1; i >= 0; --i) {
        SelectItemTest* item = objectInPanel[static_cast<size_t>(i)].selectedItem.Get();
        if (item && item->id == id) return i + 1;
    }
    return GetEmptySlotIndex();
}

Vec3 GameplayController::RestPosition(const SelectItemTest& item, size_t slot) const {
    Vec3 offset = item.objectData ? item.objectData->position.ToVec3() : Vec3(0);
    return objectInPanel[slot].gameObject->transform.position() + offset;
}

// Starts or redirects a flight to a slot. MoveObject polls the entry's arrived flag and motion
// handle, so a redirect in mid-air needs no word to the waiting coroutine.
void GameplayController::FlyTo(SelectItemTest& item, size_t slot) {
    TrayEntry& e = _tray[item.InstanceId()];
    e.motion.Kill();
    e.arrived = false;
    // Numbers the flight so that a completion belongs to one target. If flight 1 is redirected as
    // flight 2, a late completion carrying 1 no longer matches and cannot mark the item as
    // arrived.
    const uint32_t flight = ++e.flight;
    ObjectData* kind = item.objectData;
    Vec3 rot = kind ? kind->rotation.ToVec3() : Vec3(0);
    Vec3 scale = kind ? kind->scale.ToVec3() : Vec3(1);
    auto& tw = engine().tweens();
    auto seq = tw.Sequence();
    Ref<GameplayController> self(this);
    seq.Append(tw.Move(item.gameObject(), RestPosition(item, slot), timeToLeft))
        .Join(tw.Rotate(item.gameObject(), Vec3(rot.x, rot.y, rot.z + 180), timeToLeft))
        .Join(tw.LocalScale(item.gameObject(), scale, timeToLeft))
        .OnComplete([self, id = item.InstanceId(), flight] {
            if (!self) return;
            auto it = self->_tray.find(id);
            if (it != self->_tray.end() && it->second.flight == flight) it->second.arrived = true;
        });
    // The handle is kept so that others can kill the motion and MoveObject can notice when it has
    // stopped.
    e.motion = seq.handle();
}

// Writes the slot and then moves the item according to its state. Items that are gathering or
// returning keep the motion they have, since a slide to the new slot would break it off. The slot
// the item came from is not cleared; the caller overwrites or frees it.
void GameplayController::PlaceInSlot(size_t slot, SelectItemTest& item) {
    objectInPanel[slot].selectedItem = &item;
    objectInPanel[slot].isFree = false;
    TrayEntry* e = EntryOf(item);
    // An item without an entry is treated as resting and slides over, but there is nowhere to keep
    // its motion handle.
    TrayState state = e ? e->state : TrayState::Resting;
    if (state == TrayState::Flying) {
        FlyTo(item, slot);
    } else if (state == TrayState::Resting || state == TrayState::Heap) {
        if (e) e->motion.Kill();
        auto h = engine().tweens().Move(item.gameObject(), RestPosition(item, slot), timeToLeft);
        if (e) e->motion = h;
    }
}

// Carries one picked item from the heap to its slot and waits, frame by frame, until it lands. The
// waiting is done by polling, because the item may be redirected, stopped or destroyed on the way.
engine::Task<> GameplayController::MoveObject(Ref<SelectItemTest> selectedObject) {
    Ref<GameplayController> self(this);
    SelectItemTest& item = *selectedObject;
    const int slots = static_cast<int>(objectInPanel.size());
    const int free = GetEmptySlotIndex();
    if (free == -1) {
        // SelectItem checks for room; should a slot still be missing, the item goes back.
        if (auto* col = item.gameObject().GetComponent<engine::Collider>()) col->SetEnabled(true);
        if (auto* body = item.gameObject().GetComponent<engine::Rigidbody>()) body->isKinematic = false;
        UpdateObjectInPanel(item, true);
        co_return;
    }
    // The item goes just right of the last item of its kind; the items from there up to the next
    // free slot shift one slot right. Between a match's removal and the packing the kind's last
    // slot can be the tray's last one, or have no free slot after it: take the first free slot.
    int target = GetNextSlotIndexToId(item.id);
    // In A A B _ a new A has target 2 and room 3, so B moves to slot 3 and A takes slot 2. In B _
    // A the target is 3, past the end; no room is found and both fall back to the free slot 1.
    int room = -1;
    for (int i = std::max(target, 0); i < slots && room == -1; ++i)
        if (objectInPanel[static_cast<size_t>(i)].isFree) room = i;
    if (room == -1) target = room = free;
    // Works from right to left, so each item is copied onward before its own slot is overwritten.
    // The last one copied leaves the target slot to the new item.
    for (int i = room; i > target; --i)
        if (SelectItemTest* shifted = objectInPanel[static_cast<size_t>(i - 1)].selectedItem.Get())
            PlaceInSlot(static_cast<size_t>(i), *shifted);
    SendGameplaySignal("MMFSelection");
    // Must be set before the first wait: a later pick may shift this item, and PlaceInSlot
    // redirects it as a flight only in this state.
    _tray[item.InstanceId()].state = TrayState::Flying;
    objectInPanel[static_cast<size_t>(target)].selectedItem = &item;
    objectInPanel[static_cast<size_t>(target)].isFree = false;
    FlyTo(item, static_cast<size_t>(target));
    // While this is above 0, CheckMatches does not declare a full tray lost. Each way out of the
    // loop with the controller alive lowers it once.
    ++_flights;
    // Copied because the item can be destroyed during the wait, and its entry must still be found
    // and erased.
    const uint64_t id = item.InstanceId();
    for (;;) {
        co_await engine::NextFrame();
        if (!self) co_return;
        if (!selectedObject) {
            --_flights;
            _tray.erase(id);
            co_return;
        }
        // Looked up afresh each frame, since other code may change _tray between frames.
        TrayEntry& e = _tray[id];
        if (e.arrived) break;
        if (!e.motion.IsActive()) {
            // The flight was cut short from outside: the item is where its slot is all the same.
            int slot = GetObjectIndex(item);
            if (slot >= 0) item.transform().SetPosition(RestPosition(item, static_cast<size_t>(slot)));
            break;
        }
    }
    // The flight is closed and the item set to Resting before CheckMatches starts. Otherwise the
    // item would be missing from LandedCount, and the last landing in a full tray would still look
    // like a move under way.
    --_flights;
    _tray[id].state = TrayState::Resting;
    engine::Trace::Emit("landed", {{"item", KindName(item.gameObject())}, {"slot", GetObjectIndex(item)}});
    // Goals count down at the landing, not at the match, so a goal can stand at 0 while its items
    // still wait in the tray. CheckMatches decides when it is complete.
    UpdateObjectives(KindName(item.gameObject()), false);
    engine::Detach(CheckMatches());
}

// Moves the item only when the first free slot lies to its left: from slot 4 with slot 2 free it
// goes to 2, and 4 becomes free. An item that is in no slot has from == -1 and is left alone.
void GameplayController::MoveObjectToLeft(SelectItemTest& selectedObject) {
    int from = GetObjectIndex(selectedObject);
    int to = GetEmptySlotIndex();
    if (to == -1 || from < to) return;
    objectInPanel[static_cast<size_t>(from)].selectedItem = nullptr;
    objectInPanel[static_cast<size_t>(from)].isFree = true;
    PlaceInSlot(static_cast<size_t>(to), selectedObject);
}

// Going from left to right keeps the order: in A _ _ B C, B moves to slot 1 and then C to slot 2.
void GameplayController::CloseGaps() {
    for (size_t i = 0; i < objectInPanel.size(); ++i) {
        SelectItemTest* item = objectInPanel[i].selectedItem.Get();
        if (item && !objectInPanel[i].isFree) MoveObjectToLeft(*item);
    }
}

void GameplayController::MoveAllObjectsToLeft() {
    CloseGaps();
    SendGameplaySignal("MMFMatch");
}

// Slides an item along x while it keeps its own y and z. The callback runs only with disableItem
// set, after the item has been hidden and its slot freed.
void GameplayController::MoveItemToPosition(size_t slotIndex, Vec3 position, float time, bool disableItem,
                                            std::function<void()> callback) {
    SelectItemTest* item = objectInPanel[slotIndex].selectedItem.Get();
    if (!item) return;
    Vec3 p = item->transform().position();
    TrayEntry* e = EntryOf(*item);
    // An earlier slide or flight would otherwise go on moving the same item towards its slot.
    if (e) e->motion.Kill();
    auto h = engine().tweens().Move(item->gameObject(), Vec3(position.x, p.y, p.z), time).SetEase(engine::Ease::OutQuint);
    if (e) e->motion = h;
    if (!disableItem) return;
    Ref<GameplayController> self(this);
    Ref<SelectItemTest> gathered(item);
    h.OnComplete([self, gathered, callback] {
        if (!self) return;
        // The item may have changed slot while it moved (a shift or packing): free the one it
        // holds now.
        if (SelectItemTest* it = gathered.Get()) {
            int slot = self->GetObjectIndex(*it);
            if (slot >= 0) self->DisableItem(static_cast<size_t>(slot));
            else it->gameObject().SetActive(false);
            // The entry stays as Gathered instead of being erased, because an item without one
            // would count as Heap.
            self->_tray[it->InstanceId()].state = TrayState::Gathered;
        }
        // Comes last, so by the time CheckMatches has counted this item its slot is already free
        // for packing.
        if (callback) callback();
    });
}

// Hides the item without destroying it, then frees the slot by clearing both the flag and the
// reference, which the slot searches read separately.
void GameplayController::DisableItem(size_t slotIndex) {
    ObjectInPanel& slot = objectInPanel[slotIndex];
    if (SelectItemTest* item = slot.selectedItem.Get()) item->gameObject().SetActive(false);
    slot.isFree = true;
    slot.selectedItem = nullptr;
}

// ---- matching, objectives, timer --------------------------------------------------------------

int GameplayController::LandedCount(int32_t id) const {
    // Counts Resting items only, so those in flight, already gathering or on their way back cannot
    // complete a set.
    int n = 0;
    for (const ObjectInPanel& slot : objectInPanel)
        if (SelectItemTest* item = slot.selectedItem.Get(); item && item->id == id && StateOf(*item) == TrayState::Resting) ++n;
    return n;
}

// Runs after each landing and again after a match that does not win the level. It takes one kind
// per call; other complete sets are left to the calls that follow, and several matches may be
// gathering at once.
engine::Task<> GameplayController::CheckMatches() {
    Ref<GameplayController> self(this);
    // A kind gathers once three of its items have landed; items still flying join a later match.
    int32_t kind = -1;
    for (auto& [id, count] : matchDictionary)
        if (count > 2 && LandedCount(id) > 2) {
            kind = id;
            break;
        }
    if (kind == -1) {
        // The tray is lost only when nothing still under way can free a slot or make a match.
        bool returning = std::any_of(objectInPanel.begin(), objectInPanel.end(), [this](const ObjectInPanel& slot) {
            return slot.selectedItem && StateOf(*slot.selectedItem) == TrayState::Returning;
        });
        if (GetEmptySlotIndex() == -1 && _flights == 0 && _matchesRunning == 0 && !returning) GameOver(LoseReason::TrayFull);
        co_return;
    }
    // These slot indices stay valid because nothing is awaited between collecting them and
    // starting the moves. All landed items of the kind are taken, so a match can hold more than
    // three.
    std::vector<size_t> matchList;
    for (size_t i = 0; i < objectInPanel.size(); ++i) {
        SelectItemTest* item = objectInPanel[i].selectedItem.Get();
        if (item && item->id == kind && StateOf(*item) == TrayState::Resting) matchList.push_back(i);
    }
    std::vector<Ref<SelectItemTest>> gathered;
    for (size_t slot : matchList) {
        SelectItemTest& item = *objectInPanel[slot].selectedItem;
        // Takes the item out of LandedCount at once, so another CheckMatches during the gathering
        // cannot claim it a second time.
        _tray[item.InstanceId()].state = TrayState::Gathering;
        gathered.emplace_back(&item);
    }
    // Lowered now rather than after the animation, so picks made meanwhile add to a count without
    // the items being removed.
    if (auto count = matchDictionary.find(kind); count != matchDictionary.end())
        count->second -= static_cast<int32_t>(matchList.size());
    // Shared with the move callbacks, which may outlive this coroutine if the controller goes
    // away.
    auto counter = std::make_shared<int>(0);
    std::string kindName = KindName(gathered[0]->gameObject());
    // Slots were collected from left to right, so this is the second item from the left, and the
    // others close in on its x. At least three landed items were found, so indices 0 and 1 exist.
    Vec3 gather = gathered[1]->transform().position();
    if (spawnParticlesPosition) spawnParticlesPosition->transform.SetPosition(gather);
    ++_matches;
    // Keeps a full tray from being judged lost during the gathering, because this match is about
    // to free slots.
    ++_matchesRunning;
    engine::Trace::Emit("match", {{"item", kindName}, {"count", matchList.size()}});
    for (size_t slot : matchList) MoveItemToPosition(slot, gather, timeWhenMatch, true, [counter] { ++*counter; });
    while (*counter < static_cast<int>(matchList.size())) {
        co_await engine::NextFrame();
        if (!self) co_return;
        // An item destroyed on the way never completes its move.
        if (std::none_of(gathered.begin(), gathered.end(), [](const Ref<SelectItemTest>& r) { return static_cast<bool>(r); }))
            break;
    }
    --_matchesRunning;
    MoveAllObjectsToLeft();
    // Recounts from the slots after packing. Items in flight hold a slot and are included; those
    // gathering for another match are left out, as their count was already taken off.
    nlohmann::ordered_map<int32_t, int32_t> rebuilt;
    for (auto& slot : objectInPanel)
        if (SelectItemTest* item = slot.selectedItem.Get(); item && StateOf(*item) != TrayState::Gathering) rebuilt[item->id] += 1;
    matchDictionary = std::move(rebuilt);
    // An objective is met once its count is down to 0 and this match took the last of its kind
    // from the tray: items of the kind still there belong to a match yet to come.
    bool kindLeftInTray = std::any_of(objectInPanel.begin(), objectInPanel.end(), [kind](const ObjectInPanel& slot) {
        return slot.selectedItem && slot.selectedItem->id == kind;
    });
    // With a goal of 6 and six items landed, the count is already 0 while the first three gather.
    // The other three are still in the tray, so the goal stays open until their own match removes
    // them.
    if (auto remaining = _objectives.find(kindName); remaining != _objectives.end() && remaining->second <= 0 && !kindLeftInTray) {
        _objectives.erase(remaining);
        engine::Trace::Emit("objective_completed", {{"item", kindName}});
        if (_objectives.empty()) {
            // Returns after the win without another CheckMatches, since the level is over.
            co_await GameWin();
            co_return;
        }
    }
    // Another kind may have reached three while this one gathered, or the tray may have filled.
    engine::Detach(CheckMatches());
}

// Changes a goal's count by one and shows it in its widget. Kinds that are not goals, or whose
// goal is complete, are ignored.
void GameplayController::UpdateObjectives(const std::string& dataName, bool add) {
    auto found = _objectives.find(dataName);
    if (found == _objectives.end()) return;
    int32_t* remaining = &found->second;
    // More items of a kind than its objective asks for never take it below 0.
    *remaining = add ? *remaining + 1 : std::max(0, *remaining - 1);
    for (auto& ref : _objectivesList) {
        TemplateObjective* w = ref.Get();
        if (!w || w->dataName != dataName) continue;
        std::string shown = std::to_string(*remaining);
        if (w->mmfPlayer) {
            // The new text is handed to the feedback before it is played; without a feedback
            // player the label is written directly.
            if (auto* tf = w->mmfPlayer->GetFeedback<engine::TextFeedback>()) tf->newText = shown;
            w->mmfPlayer->Play();
        } else if (w->quantityText) {
            w->quantityText->text = shown;
        }
        // MakeObjective allows a name once, so the first widget that matches is the right one.
        break;
    }
}

void GameplayController::Update() {
    if (engine::Input::GetKey(engine::KeyCode::Escape)) engine::Application::RequestQuit();
    if (engine::Input::GetKey(engine::KeyCode::R)) RestartGame();
    // A release over the HUD belongs to the button there, not to the item highlighted before.
    if (engine::Input::GetMouseButtonUp(0) && !PointerOverUi())
        if (SelectItemTest* item = selectItem.Get()) SelectItem(*item);
    // Stops only the clock work below; the input above is handled before the clock is looked at.
    if (!_timerIsRunning || _paused) return;
    // Tested before the time is taken off, so the frame that crosses zero still updates the
    // display and the loss follows on the next frame. A level with 0 seconds is lost on the first
    // tick.
    if (!(_timer > 0)) {
        GameOver(LoseReason::TimeUp);
        return;
    }
    // Sent on each frame of the last ten seconds, not once a second.
    if (_timer <= 10) SendGameplaySignal("MMFTimer");
    _timer -= static_cast<float>(engine().time().deltaTime);
    DisplayTime(_timer);
}

std::string GameplayController::FormatTime(float timeToDisplay) {
    // One second is added so the display reaches zero only when the time is up: 59.5 shows "1:00",
    // and 0.5 shows "01" rather than "00".
    float t = timeToDisplay + 1;
    int minutes = static_cast<int>(std::floor(t / 60));
    int seconds = static_cast<int>(std::floor(std::fmod(t, 60.f)));
    // Pads to two digits and keeps a minus sign outside the padding, so -5 becomes "-05".
    auto two = [](int n) {
        std::string digits = std::to_string(n < 0 ? -n : n);
        if (digits.size() < 2) digits.insert(0, 2 - digits.size(), '0');
        return (n < 0 ? "-" : "") + digits;
    };
    std::string text = two(minutes) + ":" + two(seconds);
    // 125 seconds first gives "02:06" and loses the leading zero to become "2:06". With no
    // minutes, 9.2 gives "00:10", then "0:10", and the next step cuts it to "10".
    if (!text.empty() && text[0] == '0') text.erase(0, 1);
    if (minutes == 0) text.erase(0, std::min<size_t>(2, text.size()));
    return text;
}

void GameplayController::DisplayTime(float timeToDisplay) {
    if (_timerText) _timerText->text = FormatTime(timeToDisplay);
}

// Ends the level as won. The flags, the saved progress and onLevelEnded come at once, while the
// popup and OnLevelWin follow after two seconds, so listeners to the latter hear of the win late.
engine::Task<> GameplayController::GameWin() {
    // A second goal completed, or a loss that came first, must not announce or record another
    // ending.
    if (_levelEnded) co_return;
    _levelEnded = true;
    _levelWon = true;
    Ref<GameplayController> self(this);
    _timerIsRunning = false;
    if (holdercube) holdercube->SetActive(true);
    if (VictoryParticle) VictoryParticle->Play();
    // The win is saved before it is announced: a kill after "level_won" keeps it.
    if (currentLevel) Progression::RecordWin(currentLevel->Index);
    engine::Trace::Emit("level_won", {{"level", currentLevel ? currentLevel->Index : -1}, {"timeLeft", _timer}});
    onLevelEnded.Invoke();
    co_await engine::Delay(2000);
    // The scene can be reloaded during the wait, which leaves no controller to show a popup for.
    if (!self) co_return;
    if (auto* ui = engine::UIManager::current())
        if (engine::Popup* popup = ui->GetPopup("GameWInPopup")) {
            popup->SetButtonAction([self] {
                if (self) self->RestartGame();
            });
            popup->Show();
        }
    OnLevelWin();
}

// Unlike GameWin this has no wait: the popup and OnLevelLose follow within the same call.
// OnLevelLose is sent even when there is no popup to show.
void GameplayController::GameOver(LoseReason reason) {
    if (_levelEnded) return;
    _levelEnded = true;
    _loseReason = reason;
    _timer = 0;
    _timerIsRunning = false;
    engine::Trace::Emit("level_lost", {{"level", currentLevel ? currentLevel->Index : -1},
                                       {"reason", reason == LoseReason::TimeUp ? "time up" : "tray full"}});
    onLevelEnded.Invoke();
    Ref<GameplayController> self(this);
    if (auto* ui = engine::UIManager::current())
        if (engine::Popup* popup = ui->GetPopup("GameOverPopup")) {
            // The popup may outlast this controller, so the button action tests the Ref before
            // using it.
            popup->SetButtonAction([self] {
                if (self) self->RestartGame();
            });
            popup->Show();
        }
    OnLevelLose();
}

// Starts over by reloading the scene rather than resetting fields. Callbacks and coroutines from
// the old round may still fire afterwards, which is why they hold a Ref and test it.
void GameplayController::RestartGame() { engine().scenes().ReloadActiveScene(); }

void GameplayController::GoToMainMenu() { SendGameplaySignal("GoToMainMenu"); }

// Returning to the application does not restart the clock; closing the settings popup does. A
// level that is not loaded or has ended has no clock to hold.
void GameplayController::OnApplicationPause(bool paused) {
    if (paused && currentLevel && !_levelEnded) OpenSettings();
}

void GameplayController::OpenSettings() {
    auto* ui = engine::UIManager::current();
    engine::Popup* popup = ui ? ui->GetPopup("PopupSettings") : nullptr;
    // Without the popup the clock is left running, since its closing is what would start it again.
    if (!popup) return;
    // The popup says "Paused": the clock stands still until it closes, whichever way it does.
    if (!_paused) {
        // Set before the popup shows, and checked first, so opening the settings twice adds a
        // single listener and writes a single pause line.
        _paused = true;
        engine::Trace::Emit("level_paused", {{"timeLeft", _timer}});
        Ref<GameplayController> self(this);
        // The listener removes itself when it fires, but its id is known only once AddListener
        // returns. The shared holder lets the lambda be created first and read the id later.
        auto listener = std::make_shared<engine::UiListenerId>();
        *listener = popup->onHidden.AddListener([self, listener, p = Ref<engine::Popup>(popup)] {
            if (p) p->onHidden.RemoveListener(*listener);
            if (!self || !self->_paused) return;
            self->_paused = false;
            engine::Trace::Emit("level_resumed", {{"timeLeft", self->_timer}});
        });
    }
    popup->Show();
}

}  // namespace trayful
