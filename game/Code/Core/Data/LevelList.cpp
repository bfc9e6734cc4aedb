#include "Core/Data/LevelList.h"

#include <algorithm>
#include <limits>
#include <string>

namespace trayful {

void LevelList::Init() {
    ItemsDictionary.emplace();
    IndexMap built;
    for (size_t i = 0; i < Items.size(); ++i) {
        LevelData* level = RecordAt(i);
        auto [slot, added] = built.emplace(std::to_string(level->Index), level);
        if (!added)
            throw CatalogueError(Where() + ": Items[" + std::to_string(i) + "] '" + Items[i].Path() +
                                 "' repeats Index " + std::to_string(level->Index) + " of '" + slot->second->path + "'");
    }
    ItemsDictionary = std::move(built);
}

void LevelList::LoadItemDataById(int32_t item, const LevelCallback& level) {
    if (!ItemsDictionary) Init();
    auto found = ItemsDictionary->find(std::to_string(item));
    if (!level) return;
    if (found != ItemsDictionary->end())
        level(LoadLevelCallback{true, found->second});
    else
        level(LoadLevelCallback{false, nullptr});
}

void LevelList::LoadLevelData(int32_t level, const LevelCallback& callback) {
    const size_t count = std::min<size_t>(Items.size(), std::numeric_limits<int32_t>::max());
    LoadItemDataById(std::min(level, static_cast<int32_t>(count)), callback);
}

}  // namespace trayful
