#pragma once
// The booster catalogue, indexed by dataName; its numbered lookups find a booster whose dataName
// is the number's decimal text.
#include "Core/Data/BcScriptableObject.h"
#include "Core/Data/BoosterData.h"
#include "Core/Data/LoadBoosterCallback.h"

#include <cstdint>
#include <functional>

namespace trayful {

class BoosterList : public BcScriptableObject<BoosterData> {
public:
    static constexpr const char* kClassName = "BoosterList";
    using BoosterCallback = std::function<void(LoadBoosterCallback)>;

    /// The installed database's "Resources/BoosterList", cached; nullptr when it does not load.
    static BoosterList* Get() { return BcScriptableObject::Get<BoosterList>(); }

    /// Finds the booster whose dataName is the decimal text of `item` and answers `level` with
    /// {true, record} or {false, nullptr}; without a callback nothing is answered, but the index is
    /// still built. Propagates the CatalogueError of a first lookup into broken data.
    void LoadItemDataById(int32_t item, const BoosterCallback& level);

    /// LoadItemDataById with the smaller of `item` and the number of Items.
    void LoadLevelData(int32_t item, const BoosterCallback& callback);
};

}  // namespace trayful
