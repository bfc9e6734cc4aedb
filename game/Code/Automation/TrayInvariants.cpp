/*
 * Rebuilds the tray's bookkeeping from the controller's slots and level objects, then compares it
 * with the counts and objectives the controller keeps. The slot pass runs first because the item
 * pass needs its slots-per-item map; the item pass in turn fills the tallies that the count,
 * objective and winnable rules read. Nothing in the controller is changed, and a broken rule adds
 * a line without stopping the later ones. Only the starting quantities survive from one call to
 * the next.
 */
#include "Automation/TrayInvariants.h"

#include "Core/Presenter/GameplayController.h"
#include "Core/Presenter/SelectItemTest.h"

#include "engine/physics/Collider.h"
#include "engine/physics/Rigidbody.h"

#include <unordered_map>

namespace trayful {

namespace {

const char* Name(TrayState s) {
    switch (s) {
        case TrayState::Heap: return "heap";
        case TrayState::Flying: return "flying";
        case TrayState::Resting: return "resting";
        case TrayState::Gathering: return "gathering";
        case TrayState::Returning: return "returning";
        case TrayState::Gathered: return "gathered";
    }
    return "?";
}

}  // namespace

std::vector<std::string> TrayInvariants::Check(const GameplayController& gc) {
    std::vector<std::string> broken;
    // A different controller means a different level, so the old quantities must go before they
    // are compared with new objectives.
    if (m_level != gc.Handle()) {
        m_level = gc.Handle();
        m_quantity.clear();
    }
    // The first check has to run before an objective moves: a quantity of 6 first seen at 3 would
    // be remembered as 3 and weaken the completion rule below.
    if (m_quantity.empty())
        for (auto& [name, remaining] : gc.objectives()) m_quantity[name] = remaining;

    // Slots: a free slot holds nothing, an occupied one an item; no item in two slots.
    std::unordered_map<const SelectItemTest*, int> slotsOf;
    for (size_t i = 0; i < gc.objectInPanel.size(); ++i) {
        const ObjectInPanel& slot = gc.objectInPanel[i];
        const SelectItemTest* item = slot.selectedItem.Get();
        if (slot.isFree != (item == nullptr))
            broken.push_back("slot " + std::to_string(i) + (slot.isFree ? " is free but holds an item" : " is taken but holds nothing"));
        // Comparing with exactly 2 reports an item once, even if it sits in three slots.
        if (item && ++slotsOf[item] == 2) broken.push_back(item->gameObject().name + " holds two slots");
    }

    // Items: each in exactly one place, its physics matching it.
    std::map<int32_t, int> counted;
    // These tallies use the object's name as key, the same key the objectives use, while the tray
    // counts use the item's id.
    std::map<std::string, int> gathered, left, toPick;
    for (const auto& ref : gc._levelObjects) {
        const SelectItemTest* item = ref.Get();
        if (!item) continue;
        const engine::GameObject& go = item->gameObject();
        const TrayState state = gc.StateOf(*item);
        const int slots = slotsOf.count(item) ? slotsOf[item] : 0;
        // Flying, resting, gathering and returning items all own a slot, so a slot is held from
        // take-off until the item is back in the heap or gathered.
        const bool inTray = state != TrayState::Heap && state != TrayState::Gathered;
        const std::string what = go.name + " (" + Name(state) + ")";
        if (inTray != (slots == 1)) broken.push_back(what + " is in " + std::to_string(slots) + " slots");
        // Equality is the broken case here: a gathered item must be inactive, and an item in
        // another state active.
        if ((state == TrayState::Gathered) == go.activeSelf()) broken.push_back(what + (go.activeSelf() ? " is still shown" : " is hidden"));
        const auto* collider = go.GetComponent<engine::Collider>();
        const auto* body = go.GetComponent<engine::Rigidbody>();
        // A missing collider or body passes, so only a disabled collider or a kinematic body takes
        // an item out of physics.
        const bool physical = (!collider || collider->enabled()) && (!body || !body->isKinematic);
        if (state == TrayState::Heap && !physical) broken.push_back(what + " is out of physics");
        if (inTray && collider && collider->enabled()) broken.push_back(what + " can still be tapped");
        // With three items of a kind gathering and a fourth resting, the expected count is 1.
        if (inTray && state != TrayState::Gathering) ++counted[item->id];
        if (state == TrayState::Gathered) ++gathered[go.name];
        else ++left[go.name];
        if (state == TrayState::Heap || state == TrayState::Flying) ++toPick[go.name];
    }

    // Counts: the tray's count of a kind is what its slots hold, less what a match is taking.
    for (auto& [id, count] : gc.matchDictionary) {
        // A kind may stay in the dictionary at 0 once its items have left; the loop after this one
        // catches the reverse, items whose kind has no entry.
        int actual = counted.count(id) ? counted[id] : 0;
        if (count != actual)
            broken.push_back("kind " + std::to_string(id) + " is counted " + std::to_string(count) + " but the tray holds " +
                             std::to_string(actual));
    }
    for (auto& [id, actual] : counted)
        if (!gc.matchDictionary.count(id)) broken.push_back("kind " + std::to_string(id) + " is in the tray but not counted");

    // Objectives: never below 0; one completes only once its quantity has been gathered.
    for (auto& [name, remaining] : gc.objectives())
        if (remaining < 0) broken.push_back("objective " + name + " is at " + std::to_string(remaining));
    // An objective that is gone from the controller's list is taken as completed.
    for (auto& [name, quantity] : m_quantity)
        if (!gc.objectives().count(name) && gathered[name] < quantity)
            broken.push_back("objective " + name + " completed with " + std::to_string(gathered[name]) + " of " +
                             std::to_string(quantity) + " gathered");

    // Winnable: what an open objective still needs must be there to pick (or already flying),
    // and an open objective needs its kind somewhere other than gathered.
    if (!gc.levelEnded())
        for (auto& [name, remaining] : gc.objectives()) {
            // Needing 3 with two in the heap and one flying passes; resting items do not count
            // towards it.
            if (remaining > toPick[name])
                broken.push_back("objective " + name + " needs " + std::to_string(remaining) + " but " +
                                 std::to_string(toPick[name]) + " are left to pick");
            // Moves still under way may yet close the objective, so this waits until none are
            // left.
            if (left[name] == 0 && gc.movesInProgress() == 0)
                broken.push_back("objective " + name + " is open but no " + name + " is left");
        }
    return broken;
}

}  // namespace trayful
