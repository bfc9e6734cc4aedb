#pragma once
// The item catalogue, indexed by dataName, with the "Default" kind as fallback.
#include "Core/Data/BcScriptableObject.h"
#include "Core/Data/ObjectData.h"

#include <string>
#include <vector>

namespace trayful {

class ObjectList : public BcScriptableObject<ObjectData> {
public:
    static constexpr const char* kClassName = "ObjectList";

    std::vector<engine::AssetRef<ObjectData>> filterItems;  ///< authoring filter; nothing reads it

    /// The installed database's "Resources/ObjectList", cached; nullptr when it does not load.
    static ObjectList* Get() { return BcScriptableObject::Get<ObjectList>(); }

    /// The kind named `item`, else the "Default" kind; never nullptr. Throws CatalogueError when
    /// neither is indexed, and propagates the CatalogueError of a first lookup into broken data.
    ObjectData* LoadItemDataById(const std::string& item);

    template <class V>
    void Fields(V& v) {
        BcScriptableObject::Fields(v);
        v("filterItems", filterItems);
    }
};

}  // namespace trayful
