#pragma once
// The tag catalogue, indexed by dataName, with the "Default" tag as fallback.
#include "Core/Data/BcScriptableObject.h"
#include "Core/Data/TagData.h"

#include <string>

namespace trayful {

class TagList : public BcScriptableObject<TagData> {
public:
    static constexpr const char* kClassName = "TagList";

    /// The installed database's "Resources/TagList", cached; nullptr when it does not load.
    static TagList* Get() { return BcScriptableObject::Get<TagList>(); }

    /// The tag named `item`, else the "Default" tag; never nullptr. Throws CatalogueError when
    /// neither is indexed, and propagates the CatalogueError of a first lookup into broken data.
    TagData* LoadItemDataById(const std::string& item);
};

}  // namespace trayful
