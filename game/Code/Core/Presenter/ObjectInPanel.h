#pragma once
// One tray slot: its anchor, whether it is free, and the item resting in it (or flying to it).
#include "engine/core/GameObject.h"

#include <cstdint>

namespace trayful {

class SelectItemTest;

struct ObjectInPanel {
    int32_t index = 0;                             ///< slot number; nothing reads it
    engine::Ref<engine::GameObject> gameObject;    ///< the slot's anchor
    bool isFree = true;                            ///< true while the slot holds no item
    engine::Ref<SelectItemTest> selectedItem;      ///< the item in the slot, or none

    template <class V>
    void Fields(V& v) {
        v("index", index);
        v("gameObject", gameObject);
        v("isFree", isFree);
        v("selectedItem", selectedItem);
    }
};

}  // namespace trayful
