#pragma once
// The level catalogue, indexed by the decimal text of each level's Index.
#include "Core/Data/BcScriptableObject.h"
#include "Core/Data/LevelData.h"
#include "Core/Data/LoadLevelCallback.h"

#include <cstdint>
#include <functional>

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

protected:
    /// Index by the decimal text of Index. An empty or unloadable entry, or a repeated Index,
    /// throws CatalogueError and leaves the index empty, so later lookups find nothing.
    void Init() override;
};

}  // namespace trayful
