/*
 * Builds and queries the level index while letting single entries fail. Both the index build and
 * the problem report fetch records through Entry, which remembers a failure by position. A
 * repeated Index instead breaks the catalogue as a whole, and its stored message then answers
 * every problem report.
 */
#include "Core/Data/LevelList.h"

#include "engine/log/Log.h"

#include <algorithm>
#include <limits>
#include <map>
#include <string>

namespace trayful {

LevelData* LevelList::Entry(size_t i, std::string* why) {
    if (auto known = _unplayable.find(i); known != _unplayable.end()) {
        *why = known->second;
        return nullptr;
    }
    try {
        return RecordAt(i);
    } catch (const CatalogueError& e) {
        // Said once per entry: a failed load is not cached by the database, and every lookup
        // would read and report the file again.
        std::string reason = e.what();
        const engine::Resources* resources = BcScriptableObject<>::GetResources();
        // The database's last error may concern another file, so it is added only when it quotes
        // this entry's path.
        if (resources && !Items[i].IsEmpty() && resources->LastError().find("'" + Items[i].Path() + "'") != std::string::npos)
            reason += " (" + resources->LastError() + ")";
        engine::Log::Error(reason + "; that level cannot be played");
        *why = _unplayable.emplace(i, std::move(reason)).first->second;
        return nullptr;
    }
}

void LevelList::Init() {
    // With an empty map in place first, a throw below leaves the index present but empty, and
    // later lookups do not build it again.
    ItemsDictionary.emplace();
    _catalogueError.clear();
    IndexMap built;
    for (size_t i = 0; i < Items.size(); ++i) {
        std::string why;
        // One damaged level file costs that level only; the others stay playable.
        LevelData* level = Entry(i, &why);
        if (!level) continue;
        auto [slot, added] = built.emplace(std::to_string(level->Index), level);
        if (!added) {
            _catalogueError = Where() + ": Items[" + std::to_string(i) + "] '" + Items[i].Path() + "' repeats Index " +
                              std::to_string(level->Index) + " of '" + slot->second->path + "'";
            throw CatalogueError(_catalogueError);
        }
    }
    ItemsDictionary = std::move(built);
}

std::string LevelList::LevelProblem(int32_t level) {
    // Answered from the entries themselves: the index is built by the first lookup, as ever.
    if (!_catalogueError.empty()) return _catalogueError;
    std::string brokenHere;
    for (size_t i = 0; i < Items.size(); ++i) {
        std::string why;
        LevelData* record = Entry(i, &why);
        if (record && record->Index == level) return {};
        // A failed entry has no readable Index, so its position stands in for it. The walk
        // continues because a later entry may still carry the wanted Index.
        if (!record && level >= 0 && i == static_cast<size_t>(level)) brokenHere = why;
    }
    if (!brokenHere.empty()) return brokenHere;
    return Where() + ": no level has Index " + std::to_string(level);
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
    // The cap keeps the cast below in range. With 10 items, level 25 asks for Index 10 and level 7
    // stays 7.
    const size_t count = std::min<size_t>(Items.size(), std::numeric_limits<int32_t>::max());
    LoadItemDataById(std::min(level, static_cast<int32_t>(count)), callback);
}

}  // namespace trayful
