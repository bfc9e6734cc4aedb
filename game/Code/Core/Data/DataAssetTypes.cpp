/*
 * Registers the record types and the catalogues that list them, so that the database can create
 * both by class name.
 */
#include "Core/Data/DataAssetTypes.h"

#include "Core/Data/BoosterData.h"
#include "Core/Data/BoosterList.h"
#include "Core/Data/LevelData.h"
#include "Core/Data/LevelList.h"
#include "Core/Data/ObjectData.h"
#include "Core/Data/ObjectList.h"
#include "Core/Data/TagData.h"
#include "Core/Data/TagList.h"

namespace trayful {

bool RegisterDataAssetTypes(engine::Resources& resources) {
    bool ok = true;
    ok &= resources.Register<ObjectData>("ObjectData");
    ok &= resources.Register<TagData>("TagData");
    ok &= resources.Register<LevelData>("LevelData");
    ok &= resources.Register<BoosterData>("BoosterData");
    // Catalogues register under the same constant that their Get passes to Load, which keeps the
    // two names from drifting apart.
    ok &= resources.Register<LevelList>(LevelList::kClassName);
    ok &= resources.Register<ObjectList>(ObjectList::kClassName);
    ok &= resources.Register<TagList>(TagList::kClassName);
    ok &= resources.Register<BoosterList>(BoosterList::kClassName);
    return ok;
}

}  // namespace trayful
