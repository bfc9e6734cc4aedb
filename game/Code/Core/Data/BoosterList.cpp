/*
 * Answers numbered booster lookups through the catalogue's text index.
 */
#include "Core/Data/BoosterList.h"

#include <algorithm>
#include <limits>
#include <string>

namespace trayful {

void BoosterList::LoadItemDataById(int32_t item, const BoosterCallback& level) {
    if (!ItemsDictionary) Init();
    auto found = ItemsDictionary->find(std::to_string(item));
    if (!level) return;
    if (found != ItemsDictionary->end())
        level(LoadBoosterCallback{true, found->second});
    else
        level(LoadBoosterCallback{false, nullptr});
}

void BoosterList::LoadLevelData(int32_t item, const BoosterCallback& callback) {
    // Capped before the cast so that a huge count cannot turn negative.
    const size_t count = std::min<size_t>(Items.size(), std::numeric_limits<int32_t>::max());
    // With 4 Items, 9 looks up "4" and 2 looks up "2"; there is no lower bound, so -1 looks up
    // "-1" as it is.
    LoadItemDataById(std::min(item, static_cast<int32_t>(count)), callback);
}

}  // namespace trayful
