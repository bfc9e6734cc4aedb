/*
 * Makes the four booster behaviours loadable under their class names.
 */
#include "Core/Data/BoosterAssetTypes.h"

#include "Core/Data/BoosterFan.h"
#include "Core/Data/BoosterFreeze.h"
#include "Core/Data/BoosterMagnet.h"
#include "Core/Data/BoosterUndo.h"

namespace trayful {

bool RegisterBoosterTypes(engine::Resources& resources) {
    // Each &= still evaluates its right side after a failure, so one refused name does not keep
    // the others from registering.
    bool ok = true;
    ok &= resources.Register<BoosterFan>("BoosterFan");
    ok &= resources.Register<BoosterFreeze>("BoosterFreeze");
    ok &= resources.Register<BoosterMagnet>("BoosterMagnet");
    ok &= resources.Register<BoosterUndo>("BoosterUndo");
    return ok;
}

}  // namespace trayful
