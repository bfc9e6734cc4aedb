/*
 * Tests tag membership by comparing resolved record addresses, stopping at the first match.
 */
#include "Core/Data/ObjectData.h"

namespace trayful {

bool ObjectData::HasTag(const TagData* tag) const {
    if (!tag) return false;
    for (const engine::AssetRef<TagData>& own : tags)
        if (own.Get() == tag) return true;
    return false;
}

}  // namespace trayful
