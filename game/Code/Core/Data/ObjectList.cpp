/*
 * Looks up an item kind by name in an index built on first use, falls back to "Default", and
 * throws when both are missing.
 */
#include "Core/Data/ObjectList.h"

namespace trayful {

ObjectData* ObjectList::LoadItemDataById(const std::string& item) {
    if (!ItemsDictionary) Init();
    if (auto found = ItemsDictionary->find(item); found != ItemsDictionary->end()) return found->second;
    if (auto fallback = ItemsDictionary->find("Default"); fallback != ItemsDictionary->end()) return fallback->second;
    throw CatalogueError(Where() + ": no record '" + item + "' and no \"Default\" record");
}

}  // namespace trayful
