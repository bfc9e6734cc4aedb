#pragma once
// The level catalogue, indexed by the decimal text of each level's Index.
#include "Core/Data/BcScriptableObject.h"
#include "Core/Data/LevelData.h"
#include "Core/Data/LoadLevelCallback.h"

#include <cstdint>
#include <functional>
#include <map>
#include <string>

namespace trayful {

class LevelList : public BcScriptableObject<LevelData> {
public:
    static constexpr const char* kClassName = "LevelList";
    using LevelCallback = std::function<void(LoadLevelCallback)>;

    /// The installed database's "Resources/LevelList", cached; nullptr when it does not load.
    static LevelList* Get() { return BcScriptableObject::Get<LevelList>(); }

    /// Finds the level whose Index is `item` and answers `level` with {true, record} or
    /// {false, nullptr}; without a callback nothing is answered, but the index is still built.
    /// Propagates the CatalogueError of a first lookup into broken data.
    void LoadItemDataById(int32_t item, const LevelCallback& level);

    /// LoadItemDataById with the smaller of `level` and the number of Items (so any number past
    /// the end asks for the level whose Index equals the count).
    void LoadLevelData(int32_t level, const LevelCallback& callback);

    /// Why the level numbered `level` cannot be played, or "" when it can: the error of the entry
    /// at that position when its file is empty, damaged or refused, else "no level has Index N".
    /// Once a lookup has found the catalogue broken as a whole (a repeated Index), every level
    /// answers that error. Does not build the index.
    std::string LevelProblem(int32_t level);

protected:
    /// Index by the decimal text of Index. An empty or unloadable entry is logged and left out
    /// (LevelProblem names it), so every other level stays playable. A repeated Index throws
    /// CatalogueError and leaves the index empty, so later lookups find nothing.
    void Init() override;

private:
    /// The record of Items[i], or nullptr with the reason (the entry's error and the database's
    /// reason for it) in *why. A failing entry is logged once and remembered.
    LevelData* Entry(size_t i, std::string* why);

    std::map<size_t, std::string> _unplayable;  // Items position -> why it did not load
    std::string _catalogueError;                // why Init failed as a whole
};

}  // namespace trayful
