#pragma once
// One item kind: its icon, its template and how its items rest in the tray.
#include "Core/Data/BaseData.h"
#include "Core/Data/PrefabRef.h"
#include "Core/Data/SpriteRef.h"
#include "Core/Data/TagData.h"
#include "Core/Data/Vector3.h"
#include "engine/resources/AssetRef.h"

#include <vector>

namespace trayful {

/// An item kind. Its template's object name equals `dataName`: spawned items carry that name and
/// objectives are keyed by it.
class ObjectData : public BaseData {
public:
    SpriteRef icon;                                 ///< picture of the kind's objective widget
    PrefabRef prefab;                               ///< template cloned for every spawned item of the kind
    std::vector<engine::AssetRef<TagData>> tags;    ///< tags of the kind (read by tag-pool entries)
    Vector3 position;                               ///< offset from a tray slot's anchor, world units
    Vector3 rotation;                               ///< rotation in the tray, Euler angles in degrees
    Vector3 scale{1, 1, 1};                         ///< scale in the tray

    /// True when `tags` holds this very record (identity, not text); false for nullptr.
    bool HasTag(const TagData* tag) const;

    template <class V>
    void Fields(V& v) {
        BaseData::Fields(v);
        v("icon", icon);
        v("prefab", prefab);
        v("tags", tags);
        v("position", position);
        v("rotation", rotation);
        v("scale", scale);
    }
};

}  // namespace trayful
