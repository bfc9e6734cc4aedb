/*
 * Resolves a booster's behaviour reference and plays it, or logs why it cannot.
 */
#include "Core/Data/BoosterData.h"

#include "engine/log/Log.h"

namespace trayful {

void BoosterData::Play() {
    if (BoosterBehaviour* played = behaviour.Get()) {
        played->Play();
        return;
    }
    const std::string& where = path.empty() ? dataName : path;
    // Get returned null either way; IsEmpty separates a reference that was left blank from a
    // target that failed to load.
    if (behaviour.IsEmpty())
        engine::Log::Error("booster '" + where + "' has no behaviour; nothing played");
    else
        engine::Log::Error("booster '" + where + "': behaviour '" + behaviour.Path() + "' cannot be loaded; nothing played");
}

}  // namespace trayful
