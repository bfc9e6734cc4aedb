#pragma once
// A level: its number, its time limit and its item plan.
#include "Core/Data/BaseData.h"
#include "Core/Data/Items.h"
#include "Core/Data/Vector2.h"

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace trayful {

class LevelData : public BaseData {
public:
    /// The most items one level may spawn, counting every entry at its largest draw. A heap much
    /// bigger than the box holds no playable level, and the physics of a few thousand items would
    /// take minutes a frame.
    static constexpr int64_t kMaxItems = 500;


    int32_t Index = 0;          ///< level number; the level catalogue is keyed by its decimal text
    int32_t seconds = 0;        ///< time limit, seconds
    Vector2 TotalObjects;       ///< stored; nothing reads it
    std::vector<Items> items;   ///< the item plan, handled in order
    /// Uses of each booster in this level, by the booster's dataName. Absent (null), or a booster
    /// not listed: unlimited uses, as in records written before allowances existed.
    std::optional<std::map<std::string, int32_t>> boosterCharges;

    template <class V>
    void Fields(V& v) {
        BaseData::Fields(v);
        v("Index", Index);
        v("seconds", seconds);
        v("TotalObjects", TotalObjects);
        v("items", items);
        v("boosterCharges", boosterCharges);
    }

    /// Refuses a plan that can spawn more than kMaxItems items, naming the entry and member that
    /// does it. Warns (naming the member) about a time limit of 0 or less and about counts no play
    /// can meet: negative counts, an empty count range, a goal of no items, and DEFINED counts
    /// that are not a multiple of three (some items could never be matched).
    std::string CheckLoaded() override;
};

}  // namespace trayful
