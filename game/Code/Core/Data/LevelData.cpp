/*
 * Checks a level's item plan by adding up the most items its entries could spawn. A non-empty
 * return refuses the level and ends the checks at once, while warnings only go to the log and let
 * the walk go on. Each entry contributes either its fixed count or the largest draw of its random
 * picks.
 */
#include "Core/Data/LevelData.h"

#include "engine/log/Log.h"

#include <algorithm>
#include <string>

namespace trayful {

namespace {

// The largest raw count a range (x inclusive, y exclusive) can draw, rounded down to triples as
// the level builder does. Widened so no authored pair of numbers can overflow.
int64_t LargestDraw(const Vector2Int& range) {
    // An empty range still yields x: {5, 5} gives max(5, 4) = 5, rounded down to 3. The range {3,
    // 33} gives 32, rounded down to 30.
    const int64_t top = std::max<int64_t>(range.x, int64_t{range.y} - 1);
    return top <= 0 ? 0 : (top / 3) * 3;
}

}  // namespace

std::string LevelData::CheckLoaded() {
    const std::string where = "level '" + path + "': ";
    auto warn = [&](const std::string& what) { engine::Log::Warning(where + what); };
    auto bound = [](const std::string& member, int64_t count) {
        return member + " can spawn " + std::to_string(count) + " items, more than the " + std::to_string(kMaxItems) +
               " a level may spawn";
    };

    if (seconds <= 0) warn("seconds is " + std::to_string(seconds) + ": the clock runs out as the level starts");

    int64_t total = 0;
    for (size_t i = 0; i < items.size(); ++i) {
        const Items& entry = items[i];
        const std::string at = "items[" + std::to_string(i) + "].";
        int64_t spawns = 0;
        if (entry.selectionType == ObjectSelectionType::DEFINED) {
            if (entry.numberOfObjects > kMaxItems) return bound(at + "numberOfObjects " + std::to_string(entry.numberOfObjects), entry.numberOfObjects);
            if (entry.objectData.IsEmpty()) warn(at + "objectData is null: a DEFINED entry needs an item kind");
            if (entry.numberOfObjects < 0)
                warn(at + "numberOfObjects is " + std::to_string(entry.numberOfObjects) + ": nothing is spawned");
            else if (entry.isGameGoal && entry.numberOfObjects == 0)
                warn(at + "numberOfObjects is 0 on a goal: the objective can never be met");
            else if (entry.numberOfObjects % 3 != 0)
                warn(at + "numberOfObjects is " + std::to_string(entry.numberOfObjects) +
                     ", not a multiple of three: some items can never be matched");
            // A negative count is taken as zero, so it cannot offset the items of other entries in
            // the total.
            spawns = std::max<int32_t>(entry.numberOfObjects, 0);
        } else {
            struct Picks {
                const char* picks;
                int32_t count;
                const char* range;
                const Vector2Int& spawn;
                bool used;
            };
            const Picks kinds[] = {
                {"goalObjects", entry.goalObjects, "numberOfGoalsObjectsToSpawn", entry.numberOfGoalsObjectsToSpawn,
                 entry.isGameGoal},
                {"noGoalsObjects", entry.noGoalsObjects, "numberOfObjectsToSpawn", entry.numberOfObjectsToSpawn, true},
            };
            for (const Picks& k : kinds) {
                // Goal picks of an entry that is not a goal are neither warned about nor counted.
                if (!k.used) continue;
                if (k.count < 0) warn(at + k.picks + " is " + std::to_string(k.count) + ": no kind is picked");
                if (k.spawn.y <= k.spawn.x)
                    warn(at + k.range + " is {" + std::to_string(k.spawn.x) + ", " + std::to_string(k.spawn.y) +
                         "}: an empty range (y is exclusive), every pick spawns " + std::to_string(LargestDraw(k.spawn)) +
                         " items");
                // Three picks of up to 30 items make 90. Both factors fit in 31 bits, so the
                // 64-bit product cannot overflow.
                const int64_t most = std::max<int64_t>(k.count, 0) * LargestDraw(k.spawn);
                if (most > kMaxItems)
                    return bound(at + k.picks + " " + std::to_string(k.count) + " with up to " +
                                     std::to_string(LargestDraw(k.spawn)) + " items each (" + k.range + ")",
                                 most);
                spawns += most;
            }
        }
        total += spawns;
        // Entries that pass alone can still be too many together: six of 90 items make 540, above
        // the limit of 500.
        if (total > kMaxItems) return bound("items[0] to items[" + std::to_string(i) + "] together", total);
    }
    return {};
}

}  // namespace trayful
