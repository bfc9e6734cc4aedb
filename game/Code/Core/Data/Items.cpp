/*
 * Supports authoring of an item plan entry: one function turns the catalogue into named choices,
 * and the other brings an entry's dependent fields into line with its selection type.
 */
#include "Core/Data/Items.h"

#include "Core/Data/ObjectList.h"

namespace trayful {

std::vector<std::pair<std::string, ObjectData*>> Items::GetObjects() {
    std::vector<std::pair<std::string, ObjectData*>> choices;
    ObjectList* catalogue = ObjectList::Get();
    if (!catalogue) return choices;
    for (const engine::AssetRef<ObjectData>& entry : catalogue->Items)
        if (ObjectData* record = entry.Get()) choices.emplace_back(record->name, record);
    return choices;
}

void Items::CheckObjectData() {
    if (selectionType == ObjectSelectionType::DEFINED) {
        const ObjectData* kind = objectData.Get();
        // Returning before any write keeps the previous icon and tags.
        if (!kind || kind->icon.IsEmpty()) return;
        icon = kind->icon;
        tags.clear();
        return;
    }
    objectData = {};
    icon = {};
}

}  // namespace trayful
